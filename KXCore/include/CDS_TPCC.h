// The TPC-C data set: nine row generators at fixed positions.
//
// Population (per warehouse): 10 districts, 3000 customers with one history
// row each and 3000 orders per district, 900 new orders per district (orders
// 2101-3000, which also have no carrier and no delivery date), 5 to 15 lines
// per order (two consecutive orders always have 20 lines together, so a
// district has 30000), 100000 stock rows; 100000 items in all.
//
// Texts are narrow, zero-terminated, letters and digits only (besides the
// fixed texts), and fit the widths of the TPC-C schema. Dates are one fixed
// load date, so that a row never depends on when it is made.
#pragma once

#include "PDNDataset.h"

#include <ctime>

enum enumTPCCTable {
    TPCC_ITEM = 0,
    TPCC_WAREHOUSE = 1,
    TPCC_STOCK = 2,
    TPCC_DISTRICT = 3,
    TPCC_CUSTOMER = 4,
    TPCC_HISTORY = 5,
    TPCC_ORDER = 6,
    TPCC_ORDER_LINE = 7,
    TPCC_NEW_ORDER = 8
};

// Row records; members in the generator's value order.
struct TPCC_WAREHOUSE_ROW {
    int W_ID;
    char W_NAME[11];
    char W_STREET_1[21];
    char W_STREET_2[21];
    char W_CITY[21];
    char W_STATE[3];
    char W_ZIP[10];
    double W_TAX;
    double W_YTD;
};

struct TPCC_DISTRICT_ROW {
    int D_ID;
    int D_W_ID;
    char D_NAME[11];
    char D_STREET_1[21];
    char D_STREET_2[21];
    char D_CITY[21];
    char D_STATE[3];
    char D_ZIP[10];
    double D_TAX;
    double D_YTD;
    int D_NEXT_O_ID;
};

struct TPCC_CUSTOMER_ROW {
    int C_ID;
    int C_D_ID;
    int C_W_ID;
    char C_FIRST[17];
    char C_MIDDLE[3];
    char C_LAST[17];
    char C_STREET_1[21];
    char C_STREET_2[21];
    char C_CITY[21];
    char C_STATE[3];
    char C_ZIP[10];
    char C_PHONE[17];
    struct tm C_SINCE;
    char C_CREDIT[3];
    double C_CREDIT_LIM;
    double C_DISCOUNT;
    double C_BALANCE;
    double C_YTD_PAYMENT;
    int C_PAYMENT_CNT;
    int C_DELIVERY_CNT;
    char C_DATA[501];
};

struct TPCC_HISTORY_ROW {
    int H_C_ID;
    int H_C_D_ID;
    int H_C_W_ID;
    int H_D_ID;
    int H_W_ID;
    struct tm H_DATE;
    double H_AMOUNT;
    char H_DATA[25];
};

struct TPCC_NEW_ORDER_ROW {
    int NO_O_ID;
    int NO_D_ID;
    int NO_W_ID;
};

struct TPCC_ORDER_ROW {
    int O_ID;
    int O_C_ID;
    int O_D_ID;
    int O_W_ID;
    struct tm O_ENTRY_D;
    int O_CARRIER_ID;      // 0: none (orders above 2100)
    int O_OL_CNT;
    int O_ALL_LOCAL;
};

struct TPCC_ORDER_LINE_ROW {
    int OL_O_ID;
    int OL_D_ID;
    int OL_W_ID;
    int OL_NUMBER;
    int OL_I_ID;
    int OL_SUPPLY_W_ID;
    int OL_QUANTITY;
    double OL_AMOUNT;
    char OL_DIST_INFO[25];
    // The order's entry date; lines of orders above 2100 are undelivered and
    // the loaders store no date for them.
    struct tm OL_DELIVERY_D;
};

struct TPCC_ITEM_ROW {
    int I_ID;
    int I_IM_ID;
    char I_NAME[25];
    double I_PRICE;
    char I_DATA[51];
};

struct TPCC_STOCK_ROW {
    int S_I_ID;
    int S_W_ID;
    int S_QUANTITY;
    char S_DIST[10][25];   // s_dist_01 .. s_dist_10
    int S_YTD;
    int S_ORDER_CNT;
    int S_REMOTE_CNT;
    char S_DATA[51];
};

class CDS_TPCC;

// A TPC-C table whose rows are records of type ROW.
template <class ROW>
class CDS_TPCC_Table : public PDNTable {
public:
    CDS_TPCC_Table(const CDS_TPCC* pDataSet, __int64 nBaseRows, bool bScaled);

    // Fills row with row nID; 0 (row untouched) when there is none. Keeps
    // no state: safe from any thread.
    BOOL Generate(__int64 nID, ROW& row) const;

    BOOL MakeRow(__int64 nID) override
    {
        Cursor& c = static_cast<Cursor&>(ThreadCursor());
        if (!Generate(nID, c.m_Row))
            return FALSE;
        c.m_nNextID = nID + 1;
        return TRUE;
    }
    __int64 GetRowCount() const override;
    // The row this thread made last.
    const ROW& GetRow() const { return static_cast<Cursor&>(ThreadCursor()).m_Row; }

protected:
    struct Cursor : PDNCursor {
        ROW m_Row{};
    };
    PDNCursor* NewCursor() const override { return new Cursor; }
    const CDS_TPCC* TPCC() const;
};

// The generator of each table (defined in the core library).
template <> KX_EXPORT BOOL CDS_TPCC_Table<TPCC_ITEM_ROW>::Generate(__int64, TPCC_ITEM_ROW&) const;
template <> KX_EXPORT BOOL CDS_TPCC_Table<TPCC_WAREHOUSE_ROW>::Generate(__int64, TPCC_WAREHOUSE_ROW&) const;
template <> KX_EXPORT BOOL CDS_TPCC_Table<TPCC_STOCK_ROW>::Generate(__int64, TPCC_STOCK_ROW&) const;
template <> KX_EXPORT BOOL CDS_TPCC_Table<TPCC_DISTRICT_ROW>::Generate(__int64, TPCC_DISTRICT_ROW&) const;
template <> KX_EXPORT BOOL CDS_TPCC_Table<TPCC_CUSTOMER_ROW>::Generate(__int64, TPCC_CUSTOMER_ROW&) const;
template <> KX_EXPORT BOOL CDS_TPCC_Table<TPCC_HISTORY_ROW>::Generate(__int64, TPCC_HISTORY_ROW&) const;
template <> KX_EXPORT BOOL CDS_TPCC_Table<TPCC_ORDER_ROW>::Generate(__int64, TPCC_ORDER_ROW&) const;
template <> KX_EXPORT BOOL CDS_TPCC_Table<TPCC_ORDER_LINE_ROW>::Generate(__int64, TPCC_ORDER_LINE_ROW&) const;
template <> KX_EXPORT BOOL CDS_TPCC_Table<TPCC_NEW_ORDER_ROW>::Generate(__int64, TPCC_NEW_ORDER_ROW&) const;

class KX_EXPORT CDS_TPCC_Item : public CDS_TPCC_Table<TPCC_ITEM_ROW> {
public:
    explicit CDS_TPCC_Item(const CDS_TPCC* pDataSet);
    // The number of items, whatever the scale.
    const int m_nItemCount;
};

using CDS_TPCC_Warehouse = CDS_TPCC_Table<TPCC_WAREHOUSE_ROW>;
using CDS_TPCC_Stock = CDS_TPCC_Table<TPCC_STOCK_ROW>;
using CDS_TPCC_District = CDS_TPCC_Table<TPCC_DISTRICT_ROW>;
using CDS_TPCC_Customer = CDS_TPCC_Table<TPCC_CUSTOMER_ROW>;
using CDS_TPCC_History = CDS_TPCC_Table<TPCC_HISTORY_ROW>;
using CDS_TPCC_Order = CDS_TPCC_Table<TPCC_ORDER_ROW>;
using CDS_TPCC_OrderLine = CDS_TPCC_Table<TPCC_ORDER_LINE_ROW>;
using CDS_TPCC_NewOrder = CDS_TPCC_Table<TPCC_NEW_ORDER_ROW>;

class KX_EXPORT CDS_TPCC : public PDNDataset {
public:
    CDS_TPCC();
    ~CDS_TPCC() override;

    // The scale truncated to whole warehouses; 0 below one warehouse.
    __int64 GetWarehouses() const;
};

template <class ROW>
CDS_TPCC_Table<ROW>::CDS_TPCC_Table(const CDS_TPCC* pDataSet, __int64 nBaseRows, bool bScaled)
    : PDNTable(pDataSet, nBaseRows, bScaled)
{
}

template <class ROW>
const CDS_TPCC* CDS_TPCC_Table<ROW>::TPCC() const
{
    return static_cast<const CDS_TPCC*>(m_pDataSet);
}

template <class ROW>
__int64 CDS_TPCC_Table<ROW>::GetRowCount() const
{
    return IsScaled() ? GetBaseRowCount() * TPCC()->GetWarehouses() : GetBaseRowCount();
}
