// The TPC-E benchmark on Oracle (benchmark 15, driver 9). It owns the TPC-E
// data set from which the loaders generate rows. The plug-in's entry point
// GetBenchmarkClassInfo creates it.
#pragma once

#include "CDS_TPCE.h"
#include "KXBenchmark.h"

class CTPCE_ORA8 : public PDNBenchmark {
    wxDECLARE_DYNAMIC_CLASS(CTPCE_ORA8);

public:
    // Creates the TPC-E data set.
    CTPCE_ORA8();
    // Deletes the data set.
    ~CTPCE_ORA8() override;

    // Adds the transactions and the refresh jobs; with all non-zero also the
    // create-table, load, index, type and drop jobs.
    BOOL RegisterTransactions(int all) override;
};

extern "C" KX_EXPORT BOOL GetBenchmarkClassInfo(PDNBenchmark** ppBenchmark);
