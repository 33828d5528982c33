// The TPC-H benchmark on PostgreSQL (benchmark 14, driver 21). The plug-in's
// entry point GetBenchmarkClassInfo creates it.
#pragma once

#include "CDS_TPCH.h"
#include "KXBenchmark.h"
#include "KXDateTime.h"

class CPostgreSQLDriver;

// 1 January 1992, the start of the TPC-H dates.
extern const kxDateTime dtTPCHStartDate;

class CTPCH_PostgreSQL : public PDNBenchmark {
    wxDECLARE_DYNAMIC_CLASS(CTPCH_PostgreSQL);

public:
    // Creates the TPC-H data set and declares the eight tables and sixteen
    // indexes.
    CTPCH_PostgreSQL();
    // Deletes the data set.
    ~CTPCH_PostgreSQL() override;

    // Adds the 22 queries and the eight refresh jobs (H_Order's last); with
    // all non-zero also the create-table, load, create-index, drop-table and
    // drop-index jobs.
    BOOL RegisterTransactions(int all) override;
};

extern "C" KX_EXPORT BOOL GetBenchmarkClassInfo(PDNBenchmark** ppBenchmark);

// Puts the value between single quotes in place of every placeholder of the
// text. The driver is not used.
KX_EXPORT void ReplaceDate(CPostgreSQLDriver* pDriver, KXString& szSQL, KXString szPlaceHolder,
                           KXString szValue);
