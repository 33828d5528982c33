/*
 * Turns static tables of columns and indexes into CREATE statements, captions and job identities
 * for the TPC-C schema. A position from 0 to 8 ties everything together: it selects the entry in
 * the column, index and size tables here and in the name arrays of TPCC_JobIDs.h, and is added to
 * the first id of a job range. Those arrays must therefore keep the same order, and a position is
 * used as a subscript without a bounds check. The functions keep no state between calls; they
 * return text or fill in the job or benchmark passed to them.
 */
#include "TPCC_Schema.h"

#include "KXBenchmark.h"
#include "KXDriverBase.h"
#include "TPCC_Inputs.h"

#include <vector>

namespace {

// One column clause of a CREATE TABLE text. The tab counts only align the text; they carry no
// meaning for the column.
struct Column {
    const char* name;
    const char* type;
    int nameTabs;   // tabs after the name
    int typeTabs;   // tabs after the type
};

typedef std::vector<Column> Columns;

// Columns of each table in the order of TPCC_TABLE_ORDER.
const Columns& TableColumns(int nTable)
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. Reordering columns changes the created table, and the COPY lines follow this
    // order.
    static const Columns tables[TPCC_TABLE_COUNT] = {
        {{"w_id", "INTEGER", 2, 3}, {"w_name", "CHAR(10)", 2, 2}, {"w_street_1", "CHAR(20)", 1, 2},
         {"w_street_2", "CHAR(20)", 1, 2}, {"w_city", "CHAR(20)", 2, 2}, {"w_state", "CHAR(2)", 2, 3},
         {"w_zip", "CHAR(9)", 2, 3}, {"w_tax", "FLOAT", 2, 3}, {"w_ytd", "FLOAT", 2, 3}},
        {{"d_id", "INTEGER", 2, 3}, {"d_w_id", "INTEGER", 2, 3}, {"d_name", "CHAR(10)", 2, 2},
         {"d_street_1", "CHAR(20)", 1, 2}, {"d_street_2", "CHAR(20)", 1, 2}, {"d_city", "CHAR(20)", 2, 2},
         {"d_state", "CHAR(2)", 2, 3}, {"d_zip", "CHAR(9)", 2, 3}, {"d_tax", "FLOAT", 2, 3},
         {"d_ytd", "FLOAT", 2, 3}, {"d_next_o_id", "INTEGER", 1, 3}},
        {{"c_id", "INTEGER", 3, 3}, {"c_d_id", "INTEGER", 3, 3}, {"c_w_id", "INTEGER", 3, 3},
         {"c_first", "CHAR(16)", 3, 2}, {"c_middle", "CHAR(2)", 2, 3}, {"c_last", "CHAR(16)", 3, 2},
         {"c_street_1", "CHAR(20)", 2, 2}, {"c_street_2", "CHAR(20)", 2, 2}, {"c_city", "CHAR(20)", 3, 2},
         {"c_state", "CHAR(2)", 3, 3}, {"c_zip", "CHAR(9)", 3, 3}, {"c_phone", "CHAR(16)", 3, 2},
         {"c_since", "TIMESTAMP", 3, 2}, {"c_credit", "CHAR(2)", 2, 3}, {"c_credit_lim", "FLOAT", 1, 3},
         {"c_discount", "FLOAT", 2, 3}, {"c_balance", "FLOAT", 2, 3}, {"c_ytd_payment", "FLOAT", 1, 3},
         {"c_payment_cnt", "INTEGER", 1, 3}, {"c_delivery_cnt", "INTEGER", 1, 3}, {"c_data1", "CHAR(250)", 3, 2},
         {"c_data2", "CHAR(250)", 3, 2}},
        {{"h_c_id", "INTEGER", 2, 3}, {"h_c_d_id", "INTEGER", 1, 3}, {"h_c_w_id", "INTEGER", 1, 3},
         {"h_d_id", "INTEGER", 2, 3}, {"h_w_id", "INTEGER", 2, 3}, {"h_date", "TIMESTAMP", 2, 2},
         {"h_amount", "FLOAT", 1, 3}, {"h_data", "CHAR(24)", 2, 2}},
        {{"no_o_id", "INTEGER", 2, 2}, {"no_d_id", "INTEGER", 2, 2}, {"no_w_id", "INTEGER", 2, 2}},
        {{"o_id", "INTEGER", 3, 2}, {"o_d_id", "INTEGER", 3, 2}, {"o_w_id", "INTEGER", 3, 2},
         {"o_c_id", "INTEGER", 3, 2}, {"o_entry_d", "TIMESTAMP", 2, 1}, {"o_carrier_id", "INTEGER", 1, 2},
         {"o_ol_cnt", "INTEGER", 2, 2}, {"o_all_local", "INTEGER", 2, 2}},
        {{"ol_o_id", "INTEGER", 3, 3}, {"ol_d_id", "INTEGER", 3, 3}, {"ol_w_id", "INTEGER", 3, 3},
         {"ol_number", "INTEGER", 2, 3}, {"ol_i_id", "INTEGER", 3, 3}, {"ol_supply_w_id", "INTEGER", 1, 3},
         {"ol_delivery_d", "TIMESTAMP", 1, 2}, {"ol_quantity", "INTEGER", 2, 3}, {"ol_amount", "FLOAT", 2, 3},
         {"ol_dist_info", "CHAR(24)", 1, 2}},
        {{"i_id", "INTEGER", 2, 3}, {"i_im_id", "INTEGER", 2, 3}, {"i_name", "CHAR(24)", 2, 2},
         {"i_price", "FLOAT", 2, 3}, {"i_data", "CHAR(50)", 2, 2}},
        {{"s_i_id", "INTEGER", 3, 2}, {"s_w_id", "INTEGER", 3, 2}, {"s_quantity", "INTEGER", 2, 2},
         {"s_dist_01", "CHAR(24)", 2, 1}, {"s_dist_02", "CHAR(24)", 2, 1}, {"s_dist_03", "CHAR(24)", 2, 1},
         {"s_dist_04", "CHAR(24)", 2, 1}, {"s_dist_05", "CHAR(24)", 2, 1}, {"s_dist_06", "CHAR(24)", 2, 1},
         {"s_dist_07", "CHAR(24)", 2, 1}, {"s_dist_08", "CHAR(24)", 2, 1}, {"s_dist_09", "CHAR(24)", 2, 1},
         {"s_dist_10", "CHAR(24)", 2, 1}, {"s_ytd", "INTEGER", 3, 2}, {"s_order_cnt", "INTEGER", 2, 2},
         {"s_remote_cnt", "INTEGER", 1, 2}, {"s_data", "CHAR(50)", 3, 1}},
    };
    return tables[nTable];
}

// Index and table positions are not interchangeable: C_History has no index and C_Customer has
// two. Index 3 therefore belongs to table 2, while index 4 belongs to table 4. The second customer
// index ends in c_id, which keeps its key unique when customers of a district share both names.
struct IndexDef {
    int table;            // position in TPCC_TABLE_ORDER
    int number;           // the index's digit
    const char* columns;
};

// Indexes in the order of TPCC_INDEX_ORDER; all are unique.
const IndexDef kIndexes[TPCC_TABLE_COUNT] = {
    {0, 1, "w_id"},
    {1, 1, "d_w_id, d_id"},
    {2, 1, "c_w_id, c_d_id, c_id"},
    {2, 2, "c_w_id, c_d_id, c_last, c_first, c_id"},
    {4, 1, "no_w_id, no_d_id, no_o_id"},
    {5, 1, "o_w_id, o_d_id, o_id"},
    {6, 1, "ol_w_id, ol_d_id, ol_o_id, ol_number"},
    {7, 1, "i_id"},
    {8, 1, "s_i_id, s_w_id"},
};

// Both table values contain 0x40; the scaled one adds 0x40000000.
const unsigned int kScaledTable = 0x40000040;
const unsigned int kFixedTable = 0x40;
const unsigned int kIndex = 128;
// C_Item has no warehouse column, so its size does not grow with the scale and it alone is
// declared with kFixedTable.
const int kItemTable = 7;

// Rows per warehouse and average row bytes of the tables, in id order.
const struct {
    int rows;
    int bytes;
} kTableSizes[TPCC_TABLE_COUNT] = {{1, 89}, {10, 95}, {30000, 655}, {30000, 46}, {9000, 8},
                                   {30000, 24}, {300000, 54}, {100000, 82}, {100000, 306}};

// The character comes first and the count second, the reverse of std::wstring's constructor.
KXString Tabs(int n) { return KXString(L'\t', n); }

}  // namespace

KXString TPCC_CreateTableSQL(int nTable)
{
    KXString sql = KXString(L"CREATE TABLE ") + TPCC_TABLE_ORDER[nTable] + L" (";
    const Columns& columns = TableColumns(nTable);
    for (size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        // The first column of C_Warehouse gives w_id, two tabs, INTEGER, three tabs, NULL. Every
        // column is declared nullable.
        sql += KXString(c.name) + Tabs(c.nameTabs) + c.type + Tabs(c.typeTabs) + L"NULL";
        // The last column closes the list instead of adding a comma, so a table needs at least one
        // column to get its closing parenthesis.
        sql += i + 1 < columns.size() ? L", " : L" )";
    }
    return sql;
}

// The index name comes from nIndex directly, the table through kIndexes: 3 gives "CREATE UNIQUE
// INDEX C_Customer_I2 ON C_Customer (c_w_id, c_d_id, c_last, c_first, c_id)".
KXString TPCC_CreateIndexSQL(int nIndex)
{
    return KXString(L"CREATE UNIQUE INDEX ") + TPCC_INDEX_ORDER[nIndex] + L" ON " + TPCC_IndexTable(nIndex) + L" ("
        + kIndexes[nIndex].columns + L")";
}

const char* TPCC_IndexTable(int nIndex) { return TPCC_TABLE_ORDER[kIndexes[nIndex].table]; }

void TPCC_AddBenchmarkObjects(PDNBenchmark& benchmark)
{
    // The ids are range start plus position: C_Stock, at 8, gets create 109, drop 509 and load
    // 409.
    for (int n = 0; n < TPCC_TABLE_COUNT; ++n)
        benchmark.AddBenchmarkObject(KXString(TPCC_TABLE_ORDER[n]), kTableSizes[n].rows, kTableSizes[n].bytes,
                                     n == kItemTable ? kFixedTable : kScaledTable, TPCC_ID_CREATE_TABLE + n,
                                     TPCC_ID_DROP_TABLE + n, TPCC_ID_LOAD + n, 0.0, 0.0);
    // Indexes pass no row or size figures, and -1 in place of a load job id. C_Customer_I2, at 3,
    // gets create 304 and drop 704.
    for (int n = 0; n < TPCC_TABLE_COUNT; ++n)
        benchmark.AddBenchmarkObject(KXString(TPCC_INDEX_ORDER[n]), 0, 0, kIndex, TPCC_ID_CREATE_INDEX + n,
                                     TPCC_ID_DROP_INDEX + n, -1, 0.0, 0.0);
}

KXString TPCC_TableCaption(const wchar_t* verb, int nTable)
{
    return KXString(verb) + L" " + TPCC_TABLE_ORDER[nTable] + L" Table";
}

// Shows the table and the index's digit, not the index name: position 3 leads to table 2 and digit
// 2.
KXString TPCC_IndexCaption(const wchar_t* verb, int nIndex)
{
    KXString caption;
    caption.Format(L"%s %s Index %d", verb, TPCC_IndexTable(nIndex), kIndexes[nIndex].number);
    return caption;
}

void TPCC_SetUpLoad(CXact& job, int nTable)
{
    // The caption ends in a blank, unlike that of TPCC_TableCaption, so it is put together here.
    TPCC_SetUpSchemaJob(job, TPCC_ID_LOAD + nTable, LOAD_TABLE,
                        KXString(L"Load ") + TPCC_TABLE_ORDER[nTable] + L" Table ");
}

bool TPCC_LoadHasWarehouses(CXact& job)
{
    // The scale is truncated before the test: 0.9 gives 0 and is refused, 1.9 gives 1 and passes.
    if (TPCC_WarehousesOfScale(job.m_dScale) >= 1)
        return true;
    KXString text;
    text.Format(L"The TPC-C load needs at least one warehouse; the benchmark scale is %g.", job.m_dScale);
    // Without a driver the load is still refused, just without a message.
    if (CDriverBase* driver = job.GetDriver())
        driver->HandleErrorMsg(text);
    return false;
}

void TPCC_SetUpTransaction(CXact& job, int nPosition)
{
    // Name and description by position; they differ only for Stock-Level.
    static const wchar_t* const captions[5][2] = {
        {L"New Order Transaction", L"New Order Transaction"},
        {L"Payment Transaction", L"Payment Transaction"},
        {L"Order-Status Transaction", L"Order-Status Transaction"},
        {L"Delivery Transaction", L"Delivery Transaction"},
        {L"Stock-Level Transaction", L"Stock-Level Order Transaction"},
    };
    job.m_szXactName = captions[nPosition][0];
    job.m_szXactDescription = captions[nPosition][1];
    job.m_nXactKind = randomTRANSACTION;
    // Relies on the five transaction ids being consecutive in the order of the captions: position
    // 3 gives 804, Delivery.
    job.m_nXactID = TPCC_ID_NEW_ORDER + nPosition;
}
