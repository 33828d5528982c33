// The TPC-H data set: eight row generators at fixed positions (Region
// before Nation).
//
// Population at scale SF (each count rounded down): 200000 x SF parts with
// four suppliers each in Partsupp, 10000 x SF suppliers, 150000 x SF
// customers, 1500000 x SF orders with 1 to 7 lines each (two consecutive
// orders always have 8 lines together, so a pair of orders has 8 line items
// and an odd last order keeps the lines of its pair's first order), 25
// nations and 5 regions. Below the scale that gives one supplier (0.0001)
// Partsupp, Orders and Lineitem are empty.
//
// Keys: part, supplier and customer keys are the row ids; a part's Partsupp
// rows are consecutive; order i (from 1) has the sparse key
// TPCH_SparseOrderKey(i), eight keys out of every 32; nation keys are 0-24,
// region keys 0-4. Customers whose key is a multiple of three place no order.
//
// Values follow the TPC-H value domains (dates between 1992-01-01 and
// 1998-12-31, the current date 1995-06-17 deciding return flags and line
// status, prices from the part key, phone numbers "CC-LLL-LLL-LLLL" with
// country code nation key + 10). Comments are TPC-H text: words of the
// TPC-H grammar, among them the Q13 words, and "Customer ... Complaints" or
// "Customer ... Recommends" in about five supplier comments per unit of
// scale. No text holds a comma, a quote, a backslash, a tab or a line end,
// and every text fits its TPC-H column.
#pragma once

#include "KXDateTime.h"
#include "PDNDataset.h"

#include <string>

enum enumTPCHTable {
    TPCH_PART = 0,
    TPCH_SUPPLIER = 1,
    TPCH_PARTSUPP = 2,
    TPCH_CUSTOMER = 3,
    TPCH_ORDER = 4,
    TPCH_LINEITEM = 5,
    TPCH_REGION = 6,
    TPCH_NATION = 7
};

// Row records; members in the column order of the TPC-H tables. Comments
// are strings a loader may rewrite in its own row.
struct TPCH_PART_ROW {
    __int64 P_PARTKEY;
    char P_NAME[56];
    char P_MFGR[26];
    char P_BRAND[11];
    char P_TYPE[26];
    int P_SIZE;
    char P_CONTAINER[11];
    double P_RETAILPRICE;
    std::string P_COMMENT;
};

struct TPCH_SUPPLIER_ROW {
    __int64 S_SUPPKEY;
    char S_NAME[26];
    char S_ADDRESS[41];
    int S_NATIONKEY;
    char S_PHONE[16];
    double S_ACCTBAL;
    std::string S_COMMENT;
};

struct TPCH_PARTSUPP_ROW {
    __int64 PS_PARTKEY;
    __int64 PS_SUPPKEY;
    int PS_AVAILQTY;
    double PS_SUPPLYCOST;
    std::string PS_COMMENT;
};

struct TPCH_CUSTOMER_ROW {
    __int64 C_CUSTKEY;
    char C_NAME[26];
    char C_ADDRESS[41];
    int C_NATIONKEY;
    char C_PHONE[16];
    double C_ACCTBAL;
    char C_MKTSEGMENT[11];
    std::string C_COMMENT;
};

struct TPCH_ORDER_ROW {
    __int64 O_ORDERKEY;
    __int64 O_CUSTKEY;
    char O_ORDERSTATUS;          // 'F', 'O' or 'P'
    double O_TOTALPRICE;
    kxDateTime O_ORDERDATE;
    char O_ORDERPRIORITY[16];
    char O_CLERK[16];
    int O_SHIPPRIORITY;
    std::string O_COMMENT;
};

struct TPCH_LINEITEM_ROW {
    __int64 L_ORDERKEY;
    __int64 L_PARTKEY;
    __int64 L_SUPPKEY;
    int L_LINENUMBER;
    int L_QUANTITY;
    double L_EXTENDEDPRICE;
    double L_DISCOUNT;
    double L_TAX;
    char L_RETURNFLAG[2];        // "R", "A" or "N"
    char L_LINESTATUS;           // 'O' or 'F'
    kxDateTime L_SHIPDATE;
    kxDateTime L_COMMITDATE;
    kxDateTime L_RECEIPTDATE;
    char L_SHIPINSTRUCT[26];
    char L_SHIPMODE[11];
    std::string L_COMMENT;
};

struct TPCH_NATION_ROW {
    int N_NATIONKEY;
    char N_NAME[26];
    int N_REGIONKEY;
    std::string N_COMMENT;
};

struct TPCH_REGION_ROW {
    int R_REGIONKEY;
    char R_NAME[26];
    std::string R_COMMENT;
};

// The key of the i-th order (i from 1): the first 8 keys of every 32.
inline __int64 TPCH_SparseOrderKey(__int64 i)
{
    return ((((i - 1) >> 3) << 5) | ((i - 1) & 7)) + 1;
}

class CDS_TPCH;

// A TPC-H table whose rows are records of type ROW.
template <class ROW>
class CDS_TPCH_Table : public PDNTable {
public:
    CDS_TPCH_Table(const CDS_TPCH* pDataSet, __int64 nBaseRows, bool bScaled);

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
    // Makes row nID when it is not above nLastID.
    BOOL MakeRow(__int64 nID, __int64 nLastID) { return nID <= nLastID ? MakeRow(nID) : FALSE; }
    __int64 GetRowCount() const override;
    // The row this thread made last; the caller may rewrite it.
    ROW& GetRow() const { return static_cast<Cursor&>(ThreadCursor()).m_Row; }

protected:
    struct Cursor : PDNCursor {
        ROW m_Row{};
    };
    PDNCursor* NewCursor() const override { return new Cursor; }
};

// The generator and row count of each table (defined in the core library).
#define TPCH_DECLARE_TABLE(ROW)                                                     \
    template <> KX_EXPORT BOOL CDS_TPCH_Table<ROW>::Generate(__int64, ROW&) const; \
    template <> KX_EXPORT __int64 CDS_TPCH_Table<ROW>::GetRowCount() const;
TPCH_DECLARE_TABLE(TPCH_PART_ROW)
TPCH_DECLARE_TABLE(TPCH_SUPPLIER_ROW)
TPCH_DECLARE_TABLE(TPCH_PARTSUPP_ROW)
TPCH_DECLARE_TABLE(TPCH_CUSTOMER_ROW)
TPCH_DECLARE_TABLE(TPCH_ORDER_ROW)
TPCH_DECLARE_TABLE(TPCH_LINEITEM_ROW)
TPCH_DECLARE_TABLE(TPCH_NATION_ROW)
TPCH_DECLARE_TABLE(TPCH_REGION_ROW)
#undef TPCH_DECLARE_TABLE

using CTB_H_Part = CDS_TPCH_Table<TPCH_PART_ROW>;
using CTB_H_Supplier = CDS_TPCH_Table<TPCH_SUPPLIER_ROW>;
using CTB_H_Partsupp = CDS_TPCH_Table<TPCH_PARTSUPP_ROW>;
using CTB_H_Customer = CDS_TPCH_Table<TPCH_CUSTOMER_ROW>;
using CTB_H_Order = CDS_TPCH_Table<TPCH_ORDER_ROW>;
using CTB_H_Lineitem = CDS_TPCH_Table<TPCH_LINEITEM_ROW>;
using CTB_H_Nation = CDS_TPCH_Table<TPCH_NATION_ROW>;
using CTB_H_Region = CDS_TPCH_Table<TPCH_REGION_ROW>;

class KX_EXPORT CDS_TPCH : public PDNDataset {
public:
    CDS_TPCH();
    ~CDS_TPCH() override;

    // Rows of the four base tables at the current scale.
    __int64 GetParts() const;
    __int64 GetSuppliers() const;
    __int64 GetCustomers() const;
    // 0 without a part, a supplier or a customer.
    __int64 GetOrders() const;
    // Suppliers of one part (4, fewer when there are fewer suppliers).
    int GetSuppliersPerPart() const;
};

template <class ROW>
CDS_TPCH_Table<ROW>::CDS_TPCH_Table(const CDS_TPCH* pDataSet, __int64 nBaseRows, bool bScaled)
    : PDNTable(pDataSet, nBaseRows, bScaled)
{
}
