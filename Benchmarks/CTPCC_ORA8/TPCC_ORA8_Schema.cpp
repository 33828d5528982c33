/*
 * Keeps the Oracle CREATE TABLE and CREATE INDEX texts in two constant arrays of nine and hands
 * them to the schema jobs. A job knows its statement only by position: the set-up functions look
 * the text up and pass it, with the job and the same position, to the shared TPCC_SetUp helpers.
 * The arrays must therefore stay in the order of the shared table and index lists. The text that
 * drops an index is not stored but built from the name at the same position in TPCC_INDEX_ORDER.
 */
#include "TPCC_ORA8_Schema.h"

namespace {

// By position in the table order.
const wchar_t* const kTables[9] = {
    L"CREATE TABLE C_Warehouse (w_id\t\tNUMBER, w_ytd\t\tNUMBER, w_tax\t\tNUMBER, w_name\t\tVARCHAR2(10), "
    L"w_street_1\tVARCHAR2(20), w_street_2\tVARCHAR2(20), w_city\t\tVARCHAR2(20), w_state\t\tCHAR(2), "
    L"w_zip\t\tCHAR(9) )",
    L"CREATE TABLE C_District (d_id\t\tNUMBER, d_w_id\t\tNUMBER, d_ytd\t\tNUMBER, d_tax\t\tNUMBER, "
    L"d_next_o_id\tNUMBER, d_name\t\tVARCHAR2(10), d_street_1\tVARCHAR2(20), d_street_2\tVARCHAR2(20), "
    L"d_city\t\tVARCHAR2(20), d_state\t\tCHAR(2), d_zip\t\tCHAR(9) )",
    L"CREATE TABLE C_Customer (c_id\t\t\tNUMBER, c_d_id\t\t\tNUMBER, c_w_id\t\t\tNUMBER, "
    L"c_first\t\t\tVARCHAR2(16), c_middle\t\tCHAR(2), c_last\t\t\tVARCHAR2(16), c_street_1\t\tVARCHAR2(20), "
    L"c_street_2\t\tVARCHAR2(20), c_city\t\t\tVARCHAR2(20), c_state\t\t\tCHAR(2), c_zip\t\t\tCHAR(9), "
    L"c_phone\t\t\tCHAR(16), c_since\t\t\tDATE, c_credit\t\tCHAR(2), c_credit_lim\tNUMBER, "
    L"c_discount\t\tNUMBER, c_balance\t\tNUMBER, c_ytd_payment\tNUMBER, c_payment_cnt\tNUMBER, "
    L"c_delivery_cnt\tNUMBER, c_data\t\t\tVARCHAR2(500) )",
    L"CREATE TABLE C_History (h_c_id\t\tNUMBER, h_c_d_id\tNUMBER, h_c_w_id\tNUMBER, h_d_id\t\tNUMBER, "
    L"h_w_id\t\tNUMBER, h_date\t\tDATE, h_amount\tNUMBER, h_data\t\tVARCHAR2(24) )",
    L"CREATE TABLE C_New_Order (no_o_id\t\tNUMBER, no_d_id\t\tNUMBER, no_w_id\t\tNUMBER )",
    L"CREATE TABLE C_Order (o_id\t\t\tNUMBER, o_d_id\t\t\tNUMBER, o_w_id\t\t\tNUMBER, o_c_id\t\t\tNUMBER, "
    L"o_entry_d\t\tDATE,o_carrier_id\tNUMBER, o_ol_cnt\t\tNUMBER, o_all_local\t\tNUMBER) ",
    L"CREATE TABLE C_Order_Line (ol_o_id\t\t\tNUMBER, ol_d_id\t\t\tNUMBER, ol_w_id\t\t\tNUMBER, "
    L"ol_number\t\tNUMBER, ol_delivery_d\tDATE, ol_i_id\t\t\tNUMBER, ol_supply_w_id\tNUMBER, "
    L"ol_quantity\t\tNUMBER, ol_amount\t\tNUMBER, ol_dist_info\tCHAR(24) )",
    L"CREATE TABLE C_Item (i_id\t\tNUMBER, i_im_id\t\tNUMBER, i_name\t\tVARCHAR2(24), i_price\t\tNUMBER, "
    L"i_data\t\tVARCHAR2(50) )",
    L"CREATE TABLE C_Stock (s_i_id\t\t\tNUMBER, s_w_id\t\t\tNUMBER, s_quantity\t\tNUMBER, "
    L"s_dist_01\t\tCHAR(24), s_dist_02\t\tCHAR(24), s_dist_03\t\tCHAR(24), s_dist_04\t\tCHAR(24), "
    L"s_dist_05\t\tCHAR(24), s_dist_06\t\tCHAR(24), s_dist_07\t\tCHAR(24), s_dist_08\t\tCHAR(24), "
    L"s_dist_09\t\tCHAR(24), s_dist_10\t\tCHAR(24), s_ytd\t\t\tNUMBER, s_order_cnt\t\tNUMBER, "
    L"s_remote_cnt\tNUMBER, s_data\t\t\tVARCHAR2(50) )",
};

// By position in the index order.
const wchar_t* const kIndexes[9] = {
    L"CREATE UNIQUE INDEX C_Warehouse_I1 ON C_Warehouse(w_id)",
    L"CREATE UNIQUE INDEX C_District_I1 ON C_District(d_w_id, d_id)",
    L"CREATE UNIQUE INDEX C_Customer_I1 ON C_Customer(c_w_id, c_d_id, c_id)",
    L"CREATE INDEX C_Customer_I2 ON C_Customer(c_last, c_w_id, c_d_id, c_first)",
    L"CREATE UNIQUE INDEX C_New_Order_I1 ON C_New_Order(no_w_id, no_d_id, no_o_id)",
    L"CREATE UNIQUE INDEX C_Order_I1 ON C_Order(o_id, o_w_id, o_d_id)",
    L"CREATE UNIQUE INDEX C_Order_Line_I1 ON C_Order_Line(ol_o_id, ol_w_id, ol_d_id, ol_number)",
    L"CREATE UNIQUE INDEX C_Item_I1 ON C_Item(i_id)",
    L"CREATE UNIQUE INDEX C_Stock_I1 ON C_Stock(s_i_id, s_w_id)",
};

}  // namespace

// Nothing checks the range, so nTable must be 0 to 8. The pointer leads to a string literal, which
// the caller must not free. Position 4, for example, gives the C_New_Order statement.
const wchar_t* TPCC_ORA8_CreateTableSQL(int nTable) { return kTables[nTable]; }

// An index position is not a table position: C_Customer has two indexes and C_History has none, so
// index 3 is C_Customer_I2 while table 3 is C_History. The valid range is again 0 to 8, unchecked.
const wchar_t* TPCC_ORA8_CreateIndexSQL(int nIndex) { return kIndexes[nIndex]; }

void TPCC_ORA8_SetUpCreateTable(CXact_CreateTableBase_ORA8& job, int nTable)
{
    TPCC_SetUpCreateTable(job, nTable, TPCC_ORA8_CreateTableSQL(nTable));
}

void TPCC_ORA8_SetUpCreateIndex(CXact_CreateIndexBase_ORA8& job, int nIndex)
{
    TPCC_SetUpCreateIndex(job, nIndex, TPCC_ORA8_CreateIndexSQL(nIndex));
}

void TPCC_ORA8_SetUpDropIndex(CXact_DropObjectBase_ORA8& job, int nIndex)
{
    // The KXString on the left makes the plus a string concatenation. The name must be that of the
    // index created at the same position, or the drop job would remove a different index from the
    // one its create job made.
    TPCC_SetUpDropIndex(job, nIndex, KXString(L"DROP INDEX ") + TPCC_INDEX_ORDER[nIndex]);
}
