// The nine TPC-C load jobs: each turns a generated row into a COPY line.
#pragma once

#include "CDS_TPCC.h"
#include "KXC_PostgreSQL_Load.h"

// A loader of the TPC-C table at nTable (id order) whose rows come from
// generator TABLE of the data set as records of type ROW.
template <class ROW, int TABLE>
class CTPCC_Load_PostgreSQL : public CXact_LoadTableBaseEx_PostgreSQL {
public:
    explicit CTPCC_Load_PostgreSQL(int nTable);

    BOOL InitializeDataSet(double fScale) override;
    BOOL SetRowData(int nRowIndex, __int64 nKey) override;
};

// Loaders in id order: X(class part, position, row type, generator).
#define TPCC_PG_LOADERS(X)                                   \
    X(Warehouse, 0, TPCC_WAREHOUSE_ROW, TPCC_WAREHOUSE)      \
    X(District, 1, TPCC_DISTRICT_ROW, TPCC_DISTRICT)         \
    X(Customer, 2, TPCC_CUSTOMER_ROW, TPCC_CUSTOMER)         \
    X(History, 3, TPCC_HISTORY_ROW, TPCC_HISTORY)            \
    X(New_Order, 4, TPCC_NEW_ORDER_ROW, TPCC_NEW_ORDER)      \
    X(Order, 5, TPCC_ORDER_ROW, TPCC_ORDER)                  \
    X(Order_Line, 6, TPCC_ORDER_LINE_ROW, TPCC_ORDER_LINE)   \
    X(Item, 7, TPCC_ITEM_ROW, TPCC_ITEM)                     \
    X(Stock, 8, TPCC_STOCK_ROW, TPCC_STOCK)

#define TPCC_PG_DECLARE_LOADER(name, n, ROW, TABLE)                                  \
    class CXact_Load_##name##_PostgreSQL : public CTPCC_Load_PostgreSQL<ROW, TABLE> { \
        wxDECLARE_DYNAMIC_CLASS(CXact_Load_##name##_PostgreSQL);                     \
                                                                                     \
    public:                                                                          \
        CXact_Load_##name##_PostgreSQL() : CTPCC_Load_PostgreSQL<ROW, TABLE>(n) {}   \
    };

TPCC_PG_LOADERS(TPCC_PG_DECLARE_LOADER)
