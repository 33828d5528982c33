/*
 * Loads the TPC-H tables by formatting generated rows as COPY lines. InitializeDataSet selects the
 * generator, then SetRowData makes the row for a key and passes it to the FormatRow overload for
 * its type, which appends the values to m_szRowBuffer. The values carry no column names, so their
 * order must match the CREATE TABLE texts.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Load_PostgreSQL.h"

#include "TPCH_Defs.h"

#include <ctime>

namespace {

// Month/day/year as the COPY line writes it (the connection's date style
// reads month first).
struct tm Day(const kxDateTime& date)
{
    // struct tm counts years from 1900 and months from 0, so 1 January 1992 becomes 92, 0, 1. The
    // zeroed rest gives midnight.
    struct tm t = {};
    t.tm_year = date.GetYear() - 1900;
    t.tm_mon = date.GetMonth() - 1;
    t.tm_mday = date.GetDay();
    return t;
}

// The replacement edits the string in place, which is why the FormatRow overloads take their row
// by non-const reference.
CCopyLine& Comment(CCopyLine& l, std::string& comment)
{
    CXact_LoadTableBaseEx_PostgreSQL::ReplaceCommaWithPeriod(comment);
    return l.Text(comment.c_str(), comment.size());
}

// A single char has no terminating zero, so its length is passed explicitly.
CCopyLine& Char(CCopyLine& l, char c) { return l.Text(&c, 1); }

// One line per table, the values in the column order of the table; keys of
// the large tables go out as decimals ("42.000000").
void FormatRow(TPCH_PART_ROW& r, CCopyLine& l)
{
    l.Real(static_cast<double>(r.P_PARTKEY)).Text(r.P_NAME).Text(r.P_MFGR).Text(r.P_BRAND).Text(r.P_TYPE);
    l.Int(r.P_SIZE).Text(r.P_CONTAINER).Real(r.P_RETAILPRICE);
    Comment(l, r.P_COMMENT);
}

void FormatRow(TPCH_SUPPLIER_ROW& r, CCopyLine& l)
{
    l.Int(r.S_SUPPKEY).Text(r.S_NAME).Text(r.S_ADDRESS).Int(r.S_NATIONKEY).Text(r.S_PHONE).Real(r.S_ACCTBAL);
    Comment(l, r.S_COMMENT);
}

void FormatRow(TPCH_PARTSUPP_ROW& r, CCopyLine& l)
{
    // PS_PARTKEY fills a NUMERIC(18) column and may go out as a decimal; PS_SUPPKEY fills an
    // INTEGER column, which would reject "42.000000".
    l.Real(static_cast<double>(r.PS_PARTKEY)).Int(r.PS_SUPPKEY).Int(r.PS_AVAILQTY).Real(r.PS_SUPPLYCOST);
    Comment(l, r.PS_COMMENT);
}

void FormatRow(TPCH_CUSTOMER_ROW& r, CCopyLine& l)
{
    l.Real(static_cast<double>(r.C_CUSTKEY)).Text(r.C_NAME).Text(r.C_ADDRESS).Int(r.C_NATIONKEY).Text(r.C_PHONE);
    l.Real(r.C_ACCTBAL).Text(r.C_MKTSEGMENT);
    Comment(l, r.C_COMMENT);
}

void FormatRow(TPCH_ORDER_ROW& r, CCopyLine& l)
{
    l.Real(static_cast<double>(r.O_ORDERKEY)).Real(static_cast<double>(r.O_CUSTKEY));
    Char(l, r.O_ORDERSTATUS).Real(r.O_TOTALPRICE).Date(Day(r.O_ORDERDATE)).Text(r.O_ORDERPRIORITY).Text(r.O_CLERK);
    l.Int(r.O_SHIPPRIORITY);
    Comment(l, r.O_COMMENT);
}

void FormatRow(TPCH_LINEITEM_ROW& r, CCopyLine& l)
{
    l.Real(static_cast<double>(r.L_ORDERKEY)).Real(static_cast<double>(r.L_PARTKEY)).Int(r.L_SUPPKEY);
    l.Int(r.L_LINENUMBER).Int(r.L_QUANTITY).Real(r.L_EXTENDEDPRICE).Real(r.L_DISCOUNT).Real(r.L_TAX);
    Char(l.Text(r.L_RETURNFLAG), r.L_LINESTATUS);
    l.Date(Day(r.L_SHIPDATE)).Date(Day(r.L_COMMITDATE)).Date(Day(r.L_RECEIPTDATE));
    l.Text(r.L_SHIPINSTRUCT).Text(r.L_SHIPMODE);
    Comment(l, r.L_COMMENT);
}

void FormatRow(TPCH_NATION_ROW& r, CCopyLine& l)
{
    l.Int(r.N_NATIONKEY).Text(r.N_NAME).Int(r.N_REGIONKEY);
    Comment(l, r.N_COMMENT);
}

void FormatRow(TPCH_REGION_ROW& r, CCopyLine& l)
{
    l.Int(r.R_REGIONKEY).Text(r.R_NAME);
    Comment(l, r.R_COMMENT);
}

}  // namespace

template <class ROW>
CTPCH_Load_PostgreSQL<ROW>::CTPCH_Load_PostgreSQL(int nTable)
    : CXact_LoadTableBaseEx_PostgreSQL(1000), m_nTable(nTable)
{
    const KXString table(TPCH_TABLES[nTable].name);
    m_szXactName = L"Load " + table + L" Table";
    m_szXactDescription = m_szXactName;
    m_szTableName = table;
    m_nXactID = TPCH_ID_LOAD + nTable;
    m_nXactKind = LOAD_TABLE;
}

template <class ROW>
BOOL CTPCH_Load_PostgreSQL<ROW>::InitializeDataSet(double fScale)
{
    // The generator's position can differ from the table's: H_Nation is table 6 but generator 7,
    // and H_Region the reverse.
    return UseDataSetTable(TPCH_TABLES[m_nTable].generator, fScale);
}

// The cast below is unchecked, so ROW must be the record type of the generator chosen in
// InitializeDataSet, which has to run first. If no row can be made, the line buffer is left
// untouched here.
template <class ROW>
BOOL CTPCH_Load_PostgreSQL<ROW>::SetRowData(int nRowIndex, __int64 nKey)
{
    (void)nRowIndex;
    // The data set keeps the generator of this row type at the table's position.
    CDS_TPCH_Table<ROW>* table = static_cast<CDS_TPCH_Table<ROW>*>(m_pTable);
    if (!table->MakeRow(nKey, nKey))
        return FALSE;
    FormatRow(table->GetRow(), m_szRowBuffer);
    return TRUE;
}

// The template's members are defined in this source file, so each row type needs an explicit
// instantiation for other files to link.
#define TPCH_PG_IMPLEMENT_LOADER(name, n, ROW) \
    template class CTPCH_Load_PostgreSQL<ROW>;  \
    wxIMPLEMENT_DYNAMIC_CLASS(CXact_Init_H_##name##_PostgreSQL, CXact);
TPCH_LOADERS(TPCH_PG_IMPLEMENT_LOADER)
