// The eight TPC-H load jobs on Oracle: each binds one column array per
// placeholder of its INSERT and fills array rows from the rows of the
// benchmark's TPC-H data set; the block loader base claims the blocks and
// sends the arrays.
#pragma once

#include "CDS_TPCH.h"
#include "KXC_ORA8_Columns.h"
#include "KXC_ORA8_Load.h"
#include "TPCH_Defs.h"

// The loader of the table at nTable (TPCH_TABLES order), whose generator
// makes records of type ROW.
template <class ROW>
class CTPCH_Load_ORA8 : public CXact_LoadTableBaseEx_ORA8 {
public:
    explicit CTPCH_Load_ORA8(int nTable);

    // Makes row nKey into array row nRowIndex; 0 when the generator has no
    // such row. A text cut to its column's width is reported once per
    // column and run.
    BOOL SetRowData(int nRowIndex, __int64 nKey) override;
    BOOL BindColumns(OCIStmt* pStmt) override;
    BOOL InitializeDataSet(double fScale) override;

    CKXOraColumnArrays m_Columns;

private:
    // Warns of the first cut text of each column in this load.
    void ReportCuts(__int64 nKey);

    const int m_nTable;
    std::vector<long long> m_CutsBefore;    // of each column, when this load began
    std::vector<bool> m_CutReported;
};

#define TPCH_ORA_DECLARE_LOADER(name, n, ROW)                              \
    class CXact_Init_H_##name##_ORA8 : public CTPCH_Load_ORA8<ROW> {       \
        wxDECLARE_DYNAMIC_CLASS(CXact_Init_H_##name##_ORA8);               \
                                                                           \
    public:                                                                \
        CXact_Init_H_##name##_ORA8() : CTPCH_Load_ORA8<ROW>(n) {}          \
    };
TPCH_LOADERS(TPCH_ORA_DECLARE_LOADER)
