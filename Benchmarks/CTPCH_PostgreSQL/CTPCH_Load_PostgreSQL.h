// The eight TPC-H load jobs: each turns a generated row into a COPY line.
#pragma once

#include "CDS_TPCH.h"
#include "KXC_PostgreSQL_Load.h"
#include "TPCH_Defs.h"

// A loader of the TPC-H table at nTable (id order) whose rows are records of
// type ROW.
template <class ROW>
class CTPCH_Load_PostgreSQL : public CXact_LoadTableBaseEx_PostgreSQL {
public:
    explicit CTPCH_Load_PostgreSQL(int nTable);

    // Takes the table's generator (Region at 6, Nation at 7), then sets the
    // scale and resets it.
    BOOL InitializeDataSet(double fScale) override;
    BOOL SetRowData(int nRowIndex, __int64 nKey) override;

private:
    const int m_nTable;
};

#define TPCH_PG_DECLARE_LOADER(name, n, ROW)                                     \
    class CXact_Init_H_##name##_PostgreSQL : public CTPCH_Load_PostgreSQL<ROW> { \
        wxDECLARE_DYNAMIC_CLASS(CXact_Init_H_##name##_PostgreSQL);               \
                                                                                 \
    public:                                                                      \
        CXact_Init_H_##name##_PostgreSQL() : CTPCH_Load_PostgreSQL<ROW>(n) {}    \
    };

TPCH_LOADERS(TPCH_PG_DECLARE_LOADER)
