// The TPC-H benchmark on Oracle (benchmark 14, driver 9). The plug-in's entry
// point GetBenchmarkClassInfo creates it.
#pragma once

#include "CDS_TPCH.h"
#include "KXBenchmark.h"
#include "KXDateTime.h"

// 1 January 1992, the start of the TPC-H dates and of the monthly partitions.
extern const kxDateTime dtTPCHStartDate;

class CTPCH_ORA8 : public PDNBenchmark {
    wxDECLARE_DYNAMIC_CLASS(CTPCH_ORA8);

public:
    // Creates the TPC-H data set and declares the eight tables and four
    // indexes.
    CTPCH_ORA8();
    // Deletes the data set.
    ~CTPCH_ORA8() override;

    // Adds the 22 queries and the eight refresh jobs (H_Order's last); with
    // all non-zero also the create-table, load, create-index, drop-table and
    // drop-index jobs.
    BOOL RegisterTransactions(int all) override;
};

extern "C" KX_EXPORT BOOL GetBenchmarkClassInfo(PDNBenchmark** ppBenchmark);
