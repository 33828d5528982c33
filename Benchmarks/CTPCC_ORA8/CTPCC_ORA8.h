// The TPC-C benchmark on Oracle (benchmark 10, driver 9). The plug-in's
// entry point GetBenchmarkClassInfo creates it.
#pragma once

#include "CDS_TPCC.h"
#include "KXBenchmark.h"

class CTPCC_ORA8 : public PDNBenchmark {
    wxDECLARE_DYNAMIC_CLASS(CTPCC_ORA8);

public:
    // Creates the TPC-C data set and declares the nine tables, nine indexes
    // and seven stored procedures.
    CTPCC_ORA8();
    // Deletes the data set.
    ~CTPCC_ORA8() override;

    // Adds the five transactions and the nine refresh jobs; with all
    // non-zero also the create-table, create-procedure, load, create-index,
    // drop-table, drop-procedure and drop-index jobs.
    BOOL RegisterTransactions(int all) override;
};

extern "C" KX_EXPORT BOOL GetBenchmarkClassInfo(PDNBenchmark** ppBenchmark);
