// The eight TPC-H load jobs: each turns a generated row into a COPY line.
#pragma once

#include "CDS_TPCH.h"
#include "KXC_PostgreSQL_Load.h"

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

// Loaders in id order: X(class part, position, row type).
#define TPCH_PG_LOADERS(X)                 \
    X(Part, 0, TPCH_PART_ROW)              \
    X(Supplier, 1, TPCH_SUPPLIER_ROW)      \
    X(Partsupp, 2, TPCH_PARTSUPP_ROW)      \
    X(Customer, 3, TPCH_CUSTOMER_ROW)      \
    X(Order, 4, TPCH_ORDER_ROW)            \
    X(Lineitem, 5, TPCH_LINEITEM_ROW)      \
    X(Nation, 6, TPCH_NATION_ROW)          \
    X(Region, 7, TPCH_REGION_ROW)

#define TPCH_PG_DECLARE_LOADER(name, n, ROW)                                     \
    class CXact_Init_H_##name##_PostgreSQL : public CTPCH_Load_PostgreSQL<ROW> { \
        wxDECLARE_DYNAMIC_CLASS(CXact_Init_H_##name##_PostgreSQL);               \
                                                                                 \
    public:                                                                      \
        CXact_Init_H_##name##_PostgreSQL() : CTPCH_Load_PostgreSQL<ROW>(n) {}    \
    };

TPCH_PG_LOADERS(TPCH_PG_DECLARE_LOADER)
