// The TPC-E benchmark on PostgreSQL (benchmark 15, driver 21). The plug-in's
// entry point GetBenchmarkClassInfo creates it.
#pragma once

#include "KXBenchmark.h"

class CTPCE_PostgreSQL : public PDNBenchmark {
    wxDECLARE_DYNAMIC_CLASS(CTPCE_PostgreSQL);

public:
    // Creates the TPC-E data set; declares no benchmark objects.
    CTPCE_PostgreSQL();
    // Deletes the data set.
    ~CTPCE_PostgreSQL() override;

    // Adds the transactions and the 31 refresh jobs; with all non-zero also
    // the create-table, index, drop-index, load and drop-table jobs.
    BOOL RegisterTransactions(int all) override;
};

extern "C" KX_EXPORT BOOL GetBenchmarkClassInfo(PDNBenchmark** ppBenchmark);
