// The TPC-C benchmark on MySQL (benchmark 10, driver 20): the schema and the
// refresh jobs; no load jobs and no transactions. The plug-in's entry point
// GetBenchmarkClassInfo creates it.
#pragma once

#include "CDS_TPCC.h"
#include "KXBenchmark.h"

class CTPCC_MySQL : public PDNBenchmark {
    wxDECLARE_DYNAMIC_CLASS(CTPCC_MySQL);

public:
    // Creates the TPC-C data set and declares the nine tables and nine
    // indexes.
    CTPCC_MySQL();
    // Deletes the data set.
    ~CTPCC_MySQL() override;

    // Adds the nine refresh jobs; with all non-zero also the create-table,
    // create-index, drop-table and drop-index jobs.
    BOOL RegisterTransactions(int all) override;
};

extern "C" KX_EXPORT BOOL GetBenchmarkClassInfo(PDNBenchmark** ppBenchmark);
