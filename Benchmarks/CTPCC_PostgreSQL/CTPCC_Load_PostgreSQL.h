// The nine TPC-C load jobs: each turns a generated row into a COPY line.
#pragma once

#include "CDS_TPCC.h"
#include "TPCC_Schema.h"
#include "KXC_PostgreSQL_Load.h"

// A loader of the TPC-C table at nTable (id order) whose rows come from
// generator TABLE of the data set as records of type ROW.
template <class ROW, int TABLE>
class CTPCC_Load_PostgreSQL : public CXact_LoadTableBaseEx_PostgreSQL {
public:
    explicit CTPCC_Load_PostgreSQL(int nTable);

    // Refuses a scale of less than one warehouse before anything is written.
    BOOL PreBenchmark() override
    {
        return TPCC_LoadHasWarehouses(*this) && CXact_LoadTableBaseEx_PostgreSQL::PreBenchmark();
    }

    BOOL InitializeDataSet(double fScale) override;
    BOOL SetRowData(int nRowIndex, __int64 nKey) override;
};

#define TPCC_PG_DECLARE_LOADER(name, n, ROW, TABLE)                                  \
    class CXact_Load_##name##_PostgreSQL : public CTPCC_Load_PostgreSQL<ROW, TABLE> { \
        wxDECLARE_DYNAMIC_CLASS(CXact_Load_##name##_PostgreSQL);                     \
                                                                                     \
    public:                                                                          \
        CXact_Load_##name##_PostgreSQL() : CTPCC_Load_PostgreSQL<ROW, TABLE>(n) {}   \
    };

TPCC_LOADERS(TPCC_PG_DECLARE_LOADER)
