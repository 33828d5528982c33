// The nine TPC-C load jobs on Oracle: each binds one column array per
// placeholder of its INSERT and fills array rows from the data set's rows.
#pragma once

#include "CDS_TPCC.h"
#include "TPCC_Schema.h"
#include "KXC_ORA8_Columns.h"
#include "KXC_ORA8_Load.h"

// A loader of the TPC-C table at nTable (id order) whose rows come from
// generator TABLE of the data set as records of type ROW.
template <class ROW, int TABLE>
class CTPCC_Load_ORA8 : public CXact_LoadTableBaseEx_ORA8 {
public:
    explicit CTPCC_Load_ORA8(int nTable);

    // Refuses a scale of less than one warehouse before anything is written.
    BOOL PreBenchmark() override
    {
        return TPCC_LoadHasWarehouses(*this) && CXact_LoadTableBaseEx_ORA8::PreBenchmark();
    }

    BOOL SetRowData(int nRowIndex, __int64 nKey) override;
    BOOL BindColumns(OCIStmt* pStmt) override;
    BOOL InitializeDataSet(double fScale) override;

    CKXOraColumnArrays m_Columns;
};

#define TPCC_ORA8_DECLARE_LOADER(name, n, ROW, TABLE)                             \
    class CXact_Load_##name##_ORA8 : public CTPCC_Load_ORA8<ROW, TABLE> {         \
        wxDECLARE_DYNAMIC_CLASS(CXact_Load_##name##_ORA8);                        \
                                                                                  \
    public:                                                                       \
        CXact_Load_##name##_ORA8() : CTPCC_Load_ORA8<ROW, TABLE>(n) {}            \
    };

TPCC_LOADERS(TPCC_ORA8_DECLARE_LOADER)
