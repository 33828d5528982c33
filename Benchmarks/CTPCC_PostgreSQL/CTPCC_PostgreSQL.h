// The TPC-C benchmark on PostgreSQL (benchmark 10, driver 21). The plug-in's
// entry point GetBenchmarkClassInfo creates it.
#pragma once

#include "KXBenchmark.h"

class CTPCC_PostgreSQL : public PDNBenchmark {
    wxDECLARE_DYNAMIC_CLASS(CTPCC_PostgreSQL);

public:
    // Creates the TPC-C data set and declares the nine tables and nine
    // indexes.
    CTPCC_PostgreSQL();
    // Deletes the data set.
    ~CTPCC_PostgreSQL() override;

    // Adds the five transactions and the nine refresh jobs; with all
    // non-zero also the create-table, load, create-index, drop-table and
    // drop-index jobs.
    BOOL RegisterTransactions(int all) override;
};

extern "C" KX_EXPORT BOOL GetBenchmarkClassInfo(PDNBenchmark** ppBenchmark);
