/*
 * Loads the TPC-H tables into Oracle through array inserts. For each table a definition gives the
 * INSERT, the array size and the bind columns; the loader template allocates column arrays from it
 * and binds them to the statement. SetRowData then has the data set generate the row for a key and
 * copies it into one array position through the FillRow overload for that row type. The INSERT's
 * placeholders, the column list and the FillRow calls must agree, since values are matched to
 * columns by order. Texts too long for their array column are cut and reported as warnings.
 */
#include "KXCoreStatics.h"

#include "CTPCH_Load_ORA8.h"

#include "COracle8Driver.h"
#include "TPCH_Defs.h"

#include <cstdio>

namespace {

// Rows per array execution unless configured, and at most (the rows of the
// arrays; Nation and Region hold their whole tables).
const int kDefaultRowsPerCommit = 500;
// Must not exceed the arrayRows of the large tables, since a batch is filled into arrays of that
// length.
const int kMaxRowsPerCommit = 1000;

const ub2 I = SQLT_INT;
const ub2 F = SQLT_FLT;
// SQLT_STR is a null-terminated string, which is why the widths below include a byte for the
// terminator.
const ub2 S = SQLT_STR;

// What sets one table's loader apart from another's. The arrays are allocated with arrayRows
// positions, so a row index must stay below it.
struct LoaderDef {
    int arrayRows;
    const char* insert;
    std::vector<KXC_ORA8_COLUMN> columns;   // in the order they are bound and filled
};

// By table in TPCH_TABLES order. Keys are 8-byte integers (order keys
// doubles), other whole numbers 4 bytes, texts as wide as given (one byte
// for the terminator).
const LoaderDef& Loader(int nTable)
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for the loaders.
    static const LoaderDef loaders[TPCH_TABLE_COUNT] = {
        {1000,
         "INSERT INTO H_Part (p_partkey,p_name,p_mfgr,p_brand,p_type,p_size,p_container,p_retailprice,p_comment) "
         "VALUES (:p_partkey,:p_name,:p_mfgr,:p_brand,:p_type,:p_size,:p_container,:p_retailprice,:p_comment)",
         {{":p_partkey", I, 8}, {":p_name", S, 60}, {":p_mfgr", S, 30}, {":p_brand", S, 15}, {":p_type", S, 30},
          {":p_size", I, 4}, {":p_container", S, 15}, {":p_retailprice", F, 8}, {":p_comment", S, 28}}},
        {1000,
         "INSERT INTO H_Supplier (s_suppkey,s_name,s_address,s_nationkey,s_phone,s_acctbal,s_comment) VALUES "
         "(:s_suppkey,:s_name,:s_address,:s_nationkey,:s_phone,:s_acctbal,:s_comment)",
         {{":s_suppkey", I, 8}, {":s_name", S, 30}, {":s_address", S, 45}, {":s_nationkey", I, 4},
          {":s_phone", S, 20}, {":s_acctbal", F, 8}, {":s_comment", S, 106}}},
        {1000,
         "INSERT INTO H_Partsupp (ps_partkey,ps_suppkey,ps_availqty,ps_supplycost,ps_comment) VALUES "
         "(:ps_partkey,:ps_suppkey,:ps_availqty,:ps_supplycost,:ps_comment)",
         {{":ps_partkey", I, 8}, {":ps_suppkey", I, 8}, {":ps_availqty", I, 4}, {":ps_supplycost", F, 8},
          {":ps_comment", S, 204}}},
        {1000,
         "INSERT INTO H_Customer (c_custkey,c_name,c_address,c_nationkey,c_phone,c_acctbal,c_mktsegment,c_comment) "
         "VALUES (:c_custkey,:c_name,:c_address,:c_nationkey,:c_phone,:c_acctbal,:c_mktsegment,:c_comment)",
         {{":c_custkey", I, 8}, {":c_name", S, 29}, {":c_address", S, 45}, {":c_nationkey", I, 4},
          {":c_phone", S, 20}, {":c_acctbal", F, 8}, {":c_mktsegment", S, 15}, {":c_comment", S, 122}}},
        {1000,
         "INSERT INTO H_Order (o_orderkey,o_custkey,o_orderstatus,o_totalprice,o_orderdate,o_orderpriority,o_clerk,"
         "o_shippriority,o_comment) VALUES (:o_orderkey,:o_custkey,:o_orderstatus,:o_totalprice,"
         "TO_DATE(:o_orderdate,'mm/dd/YYYY'),:o_orderpriority,:o_clerk,:o_shippriority,:o_comment)",
         {{":o_orderkey", F, 8}, {":o_custkey", I, 8}, {":o_orderstatus", S, 6}, {":o_totalprice", F, 8},
          {":o_orderdate", S, 35}, {":o_orderpriority", S, 20}, {":o_clerk", S, 20}, {":o_shippriority", I, 4},
          {":o_comment", S, 84}}},
        {1000,
         "INSERT INTO H_Lineitem (l_orderkey,l_partkey,l_suppkey,l_linenumber,l_quantity,l_extendedprice,l_discount,"
         "l_tax,l_returnflag,l_linestatus,l_shipdate,l_commitdate,l_receiptdate,l_shipinstruct,l_shipmode,l_comment) "
         "VALUES (:l_orderkey,:l_partkey,:l_suppkey,:l_linenumber,:l_quantity,:l_extendedprice,:l_discount,:l_tax,"
         ":l_returnflag,:l_linestatus,TO_DATE(:l_shipdate,'mm/dd/YYYY'),TO_DATE(:l_commitdate,'mm/dd/YYYY'),"
         "TO_DATE(:l_receiptdate,'mm/dd/YYYY'),:l_shipinstruct,:l_shipmode,:l_comment)",
         {{":l_orderkey", F, 8}, {":l_partkey", I, 8}, {":l_suppkey", I, 8}, {":l_linenumber", I, 4},
          {":l_quantity", I, 4}, {":l_extendedprice", F, 8}, {":l_discount", F, 8}, {":l_tax", F, 8},
          {":l_returnflag", S, 6}, {":l_linestatus", S, 6}, {":l_shipdate", S, 35}, {":l_commitdate", S, 35},
          {":l_receiptdate", S, 35}, {":l_shipinstruct", S, 30}, {":l_shipmode", S, 15}, {":l_comment", S, 49}}},
        {25,
         "INSERT INTO H_Nation (n_nationkey,n_name,n_regionkey,n_comment) VALUES "
         "(:n_nationkey,:n_name,:n_regionkey,:n_comment)",
         {{":n_nationkey", I, 4}, {":n_name", S, 30}, {":n_regionkey", I, 4}, {":n_comment", S, 156}}},
        {5, "INSERT INTO H_Region (r_regionkey,r_name,r_comment) VALUES (:r_regionkey,:r_name,:r_comment)",
         {{":r_regionkey", I, 4}, {":r_name", S, 30}, {":r_comment", S, 156}}},
    };
    return loaders[nTable];
}

typedef CKXOraColumnArrays::Row Row;

// "%m/%d/%Y", for the INSERT's TO_DATE(..., 'mm/dd/YYYY').
Row& Date(Row& a, const kxDateTime& date)
{
    // Ten characters and the terminator fit: 5 March 1995 becomes "03/05/1995". The leading zeros
    // keep the text at the mask's fixed width.
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.GetMonth(), date.GetDay(), date.GetYear());
    return a.Text(text);
}

Row& Char(Row& a, char c)
{
    // A single character has no terminator of its own, so it is wrapped in a two-byte string
    // before being bound as text.
    const char text[2] = {c, '\0'};
    return a.Text(text);
}

// One array row per table, the values in the order of the table's columns.
void FillRow(const TPCH_PART_ROW& r, Row& a)
{
    // Each call fills the next column and returns the row, so the order of the chain decides where
    // a value lands. Swapping two calls of the same type would load wrong data without an error.
    a.BigInt(r.P_PARTKEY).Text(r.P_NAME).Text(r.P_MFGR).Text(r.P_BRAND).Text(r.P_TYPE).Int(r.P_SIZE);
    a.Text(r.P_CONTAINER).Real(r.P_RETAILPRICE).Text(r.P_COMMENT.c_str());
}

void FillRow(const TPCH_SUPPLIER_ROW& r, Row& a)
{
    a.BigInt(r.S_SUPPKEY).Text(r.S_NAME).Text(r.S_ADDRESS).Int(r.S_NATIONKEY).Text(r.S_PHONE).Real(r.S_ACCTBAL);
    a.Text(r.S_COMMENT.c_str());
}

void FillRow(const TPCH_PARTSUPP_ROW& r, Row& a)
{
    a.BigInt(r.PS_PARTKEY).BigInt(r.PS_SUPPKEY).Int(r.PS_AVAILQTY).Real(r.PS_SUPPLYCOST).Text(r.PS_COMMENT.c_str());
}

void FillRow(const TPCH_CUSTOMER_ROW& r, Row& a)
{
    a.BigInt(r.C_CUSTKEY).Text(r.C_NAME).Text(r.C_ADDRESS).Int(r.C_NATIONKEY).Text(r.C_PHONE).Real(r.C_ACCTBAL);
    a.Text(r.C_MKTSEGMENT).Text(r.C_COMMENT.c_str());
}

void FillRow(const TPCH_ORDER_ROW& r, Row& a)
{
    // Order keys are bound as 8-byte floats; a double holds whole numbers exactly up to 2^53.
    a.Real(static_cast<double>(r.O_ORDERKEY)).BigInt(r.O_CUSTKEY);
    Char(a, r.O_ORDERSTATUS).Real(r.O_TOTALPRICE);
    Date(a, r.O_ORDERDATE).Text(r.O_ORDERPRIORITY).Text(r.O_CLERK).Int(r.O_SHIPPRIORITY).Text(r.O_COMMENT.c_str());
}

void FillRow(const TPCH_LINEITEM_ROW& r, Row& a)
{
    // The key is converted as for H_Order, so the two tables receive equal values for the same
    // order.
    a.Real(static_cast<double>(r.L_ORDERKEY)).BigInt(r.L_PARTKEY).BigInt(r.L_SUPPKEY).Int(r.L_LINENUMBER);
    a.Int(r.L_QUANTITY).Real(r.L_EXTENDEDPRICE).Real(r.L_DISCOUNT).Real(r.L_TAX).Text(r.L_RETURNFLAG);
    // The line status is a single character, unlike the return flag above, which is already a
    // string.
    Char(a, r.L_LINESTATUS);
    Date(a, r.L_SHIPDATE);
    Date(a, r.L_COMMITDATE);
    Date(a, r.L_RECEIPTDATE).Text(r.L_SHIPINSTRUCT).Text(r.L_SHIPMODE).Text(r.L_COMMENT.c_str());
}

void FillRow(const TPCH_NATION_ROW& r, Row& a)
{
    a.Int(r.N_NATIONKEY).Text(r.N_NAME).Int(r.N_REGIONKEY).Text(r.N_COMMENT.c_str());
}

void FillRow(const TPCH_REGION_ROW& r, Row& a) { a.Int(r.R_REGIONKEY).Text(r.R_NAME).Text(r.R_COMMENT.c_str()); }

}  // namespace

// Both batch limits are capped by the array length: Nation gets 25 and 25, Region 5 and 5, the
// larger tables 500 by default and 1000 at most. The two vectors hold one entry per bind column.
template <class ROW>
CTPCH_Load_ORA8<ROW>::CTPCH_Load_ORA8(int nTable)
    : CXact_LoadTableBaseEx_ORA8(std::min(kDefaultRowsPerCommit, Loader(nTable).arrayRows),
                                 std::min(kMaxRowsPerCommit, Loader(nTable).arrayRows)),
      m_Columns(Loader(nTable).columns, Loader(nTable).arrayRows), m_nTable(nTable),
      m_CutsBefore(Loader(nTable).columns.size(), 0), m_CutReported(Loader(nTable).columns.size(), false)
{
    const KXString name(TPCH_TABLES[nTable].name);
    const KXString caption = L"Load " + name + L" Table";
    SetName(caption);
    SetDescription(caption);
    m_szSQL = Loader(nTable).insert;
    m_szTableName = name;
    SetTransactionType(LOAD_TABLE);
    SetXactID(TPCH_ID_LOAD + nTable);
}

// Prepares a load: it records the present cut counts and clears the reported flags, then selects
// the table's generator at the given scale.
template <class ROW>
BOOL CTPCH_Load_ORA8<ROW>::InitializeDataSet(double fScale)
{
    for (size_t c = 0; c < m_CutsBefore.size(); ++c) {
        // The counts are not reset here, so comparing with this snapshot keeps cuts from an
        // earlier load of the same job out of the new one's warnings.
        m_CutsBefore[c] = m_Columns.CutTexts(c);
        m_CutReported[c] = false;
    }
    return UseDataSetTable(TPCH_TABLES[m_nTable].generator, fScale);
}

// Warns about texts cut since the load began, once per column. It runs after every filled row, so
// nKey names the first row in which that column was cut.
template <class ROW>
void CTPCH_Load_ORA8<ROW>::ReportCuts(__int64 nKey)
{
    for (size_t c = 0; c < m_CutsBefore.size(); ++c) {
        if (m_CutReported[c] || m_Columns.CutTexts(c) == m_CutsBefore[c])
            continue;
        const KXC_ORA8_COLUMN& column = m_Columns.Columns()[c];
        KXString text;
        // The name is printed without its leading colon and the width without the terminator:
        // {":p_name", S, 60} is reported as p_name, cut to 59 characters.
        text.Format(L"Row %lld of table %s: the value of %s was cut to %d characters to fit its column.", nKey,
                    m_szTableName, column.name + 1, static_cast<int>(column.width - 1));
        Warning(text);
        // Keeps a column that is cut in many rows from producing a warning for each of them.
        m_CutReported[c] = true;
    }
}

template <class ROW>
BOOL CTPCH_Load_ORA8<ROW>::BindColumns(OCIStmt* pStmt)
{
    return m_Columns.BindForLoad(*this, pStmt);
}

template <class ROW>
BOOL CTPCH_Load_ORA8<ROW>::SetRowData(int nRowIndex, __int64 nKey)
{
    // The cast is unchecked. It relies on the generator listed for m_nTable producing rows of type
    // ROW, so the table number and row type paired in TPCH_LOADERS have to match.
    CDS_TPCH_Table<ROW>* table = static_cast<CDS_TPCH_Table<ROW>*>(m_pTable);
    // MakeRow has to come before GetRow, which hands over the row just generated. Without a table
    // or a row the method returns FALSE and leaves the arrays as they were.
    if (!table || !table->MakeRow(nKey))
        return FALSE;
    Row row = m_Columns.At(nRowIndex);
    // ROW selects the overload at compile time. The cuts happen while the texts are stored, so
    // ReportCuts can find them only afterwards.
    FillRow(table->GetRow(), row);
    ReportCuts(nKey);
    return TRUE;
}

// The template's methods are defined in this source file, so each row type is instantiated
// explicitly here for code elsewhere to link against. The second line registers the concrete
// loader class with wxWidgets.
#define TPCH_ORA_IMPLEMENT_LOADER(name, n, ROW)                         \
    template class CTPCH_Load_ORA8<ROW>;                                \
    wxIMPLEMENT_DYNAMIC_CLASS(CXact_Init_H_##name##_ORA8, CXact);
TPCH_LOADERS(TPCH_ORA_IMPLEMENT_LOADER)
