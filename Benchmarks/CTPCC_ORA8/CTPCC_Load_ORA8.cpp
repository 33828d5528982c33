/*
 * Loads the nine tables through array inserts. For each table a static definition pairs the INSERT
 * text with its bound columns, and a FillRow overload copies a generated record into one row of
 * the column arrays. The base class drives the load and calls back: InitializeDataSet selects the
 * generator, BindColumns attaches the arrays to the statement, and SetRowData makes one record and
 * stores it at the given array row. The macro at the end instantiates the template and registers a
 * job class for each loader.
 */
#include "KXCoreStatics.h"

#include "CTPCC_Load_ORA8.h"

#include "COracle8Driver.h"
#include "TPCC_JobIDs.h"

#include <cstdio>

namespace {

// Rows per array execution unless configured, and at most (the arrays' rows).
const int kDefaultRowsPerCommit = 50;
const int kMaxRowsPerCommit = 1000;

// Orders above this id are undelivered: no carrier, no delivery date.
const int kLastDeliveredOrder = 2100;

const ub2 I = SQLT_INT;
const ub2 F = SQLT_FLT;
const ub2 S = SQLT_STR;

// One table's INSERT and the columns bound to it. The placeholder names must match those in the
// text, and the column order must match the calls in the table's FillRow. Values are filled by
// position, so two swapped columns of the same type would load into the wrong places without an
// error.
struct TableDef {
    const wchar_t* insert;
    std::vector<KXC_ORA8_COLUMN> columns;   // in the order they are bound and filled
};

// By table in id order. Integers are 4 bytes, reals 8, texts as wide as
// given (one byte for the terminator).
const TableDef& Table(int nTable)
{
    // Built on the first call and shared by all loaders afterwards. nTable must be 0 to 8.
    static const TableDef tables[9] = {
        {L"INSERT INTO C_Warehouse(w_id,w_ytd,w_tax,w_name,w_street_1,w_street_2,w_city,w_state,w_zip) VALUES "
         L"(:w_id,:w_ytd,:w_tax,:w_name,:w_street_1,:w_street_2,:w_city,:w_state,:w_zip)",
         {{":w_id", I, 4}, {":w_ytd", F, 8}, {":w_tax", F, 8}, {":w_name", S, 15}, {":w_street_1", S, 25},
          {":w_street_2", S, 25}, {":w_city", S, 25}, {":w_state", S, 7}, {":w_zip", S, 14}}},
        {L"INSERT INTO C_District (d_id,d_w_id,d_ytd,d_tax,d_next_o_id,d_name,d_street_1,d_street_2,d_city,d_state,"
         L"d_zip) VALUES (:d_id,:d_w_id,:d_ytd,:d_tax,:d_next_o_id,:d_name,:d_street_1,:d_street_2,:d_city,:d_state,"
         L":d_zip)",
         {{":d_id", I, 4}, {":d_w_id", I, 4}, {":d_ytd", F, 8}, {":d_tax", F, 8}, {":d_next_o_id", I, 4},
          {":d_name", S, 15}, {":d_street_1", S, 25}, {":d_street_2", S, 25}, {":d_city", S, 25},
          {":d_state", S, 7}, {":d_zip", S, 14}}},
        {L"INSERT INTO C_Customer(c_id,c_d_id,c_w_id, c_first,c_middle,c_last,c_street_1,c_street_2, "
         L"c_city,c_state,c_zip,c_phone,c_since,c_credit,c_credit_lim,c_discount,c_balance,c_ytd_payment,"
         L"c_payment_cnt,c_delivery_cnt,c_data) "
         L"VALUES (:c_id,:c_d_id,:c_w_id,:c_first,:c_middle,:c_last,:c_street_1,:c_street_2,:c_city,:c_state,:c_zip,"
         L":c_phone,TO_DATE(:c_since,'mm/dd/YYYY'),:c_credit,:c_credit_lim,:c_discount,:c_balance,:c_ytd_payment,"
         L":c_payment_cnt,:c_delivery_cnt,:c_data)",
         {{":c_id", I, 4}, {":c_d_id", I, 4}, {":c_w_id", I, 4}, {":c_first", S, 21}, {":c_middle", S, 7},
          {":c_last", S, 21}, {":c_street_1", S, 25}, {":c_street_2", S, 25}, {":c_city", S, 25},
          {":c_state", S, 7}, {":c_zip", S, 14}, {":c_phone", S, 21}, {":c_since", S, 50}, {":c_credit", S, 7},
          {":c_credit_lim", F, 8}, {":c_discount", F, 8}, {":c_balance", F, 8}, {":c_ytd_payment", F, 8},
          {":c_payment_cnt", I, 4}, {":c_delivery_cnt", I, 4}, {":c_data", S, 505}}},
        {L"INSERT INTO C_History(h_c_id,h_c_d_id,h_c_w_id,h_d_id,h_w_id,h_date,h_amount,h_data) VALUES "
         L"(:h_c_id,:h_c_d_id,:h_c_w_id,:h_d_id,:h_w_id,TO_DATE(:h_date,'mm/dd/YYYY'),:h_amount,:h_data)",
         {{":h_c_id", I, 4}, {":h_c_d_id", I, 4}, {":h_c_w_id", I, 4}, {":h_d_id", I, 4}, {":h_w_id", I, 4},
          {":h_date", S, 50}, {":h_amount", F, 8}, {":h_data", S, 29}}},
        {L"INSERT INTO C_New_Order(no_o_id,no_d_id,no_w_id) VALUES (:no_o_id,:no_d_id,:no_w_id)",
         {{":no_o_id", I, 4}, {":no_d_id", I, 4}, {":no_w_id", I, 4}}},
        {L"INSERT INTO C_Order(o_id,o_d_id,o_w_id,o_c_id,o_entry_d,o_carrier_id,o_ol_cnt,o_all_local) VALUES "
         L"(:o_id,:o_d_id,:o_w_id,:o_c_id,TO_DATE(:o_entry_d,'mm/dd/YYYY'),:o_carrier_id,:o_ol_cnt,:o_all_local)",
         {{":o_id", I, 4}, {":o_d_id", I, 4}, {":o_w_id", I, 4}, {":o_c_id", I, 4}, {":o_entry_d", S, 50},
          {":o_carrier_id", S, 10}, {":o_ol_cnt", I, 4}, {":o_all_local", I, 4}}},
        {L"INSERT INTO C_Order_Line(ol_o_id,ol_d_id,ol_w_id,ol_number,ol_delivery_d,ol_i_id,ol_supply_w_id,"
         L"ol_quantity,ol_amount,ol_dist_info) VALUES "
         L"(:ol_o_id,:ol_d_id,:ol_w_id,:ol_number,TO_DATE(:ol_delivery_d,'mm/dd/YYYY'),:ol_i_id,:ol_supply_w_id,"
         L":ol_quantity,:ol_amount,:ol_dist_info)",
         {{":ol_o_id", I, 4}, {":ol_d_id", I, 4}, {":ol_w_id", I, 4}, {":ol_number", I, 4},
          {":ol_delivery_d", S, 50}, {":ol_i_id", I, 4}, {":ol_supply_w_id", I, 4}, {":ol_quantity", I, 4},
          {":ol_amount", F, 8}, {":ol_dist_info", S, 29}}},
        {L"INSERT INTO C_Item(i_id,i_im_id,i_name,i_price,i_data) VALUES (:i_id,:i_im_id,:i_name,:i_price,:i_data)",
         {{":i_id", I, 4}, {":i_im_id", I, 4}, {":i_name", S, 29}, {":i_price", F, 8}, {":i_data", S, 55}}},
        {L"INSERT INTO C_Stock(s_i_id,s_w_id,s_quantity,s_dist_01,s_dist_02,s_dist_03,s_dist_04,"
         L"s_dist_05,s_dist_06,s_dist_07,s_dist_08,s_dist_09,s_dist_10,s_ytd,s_order_cnt,s_remote_cnt,s_data) VALUES "
         L"(:s_i_id,:s_w_id,:s_quantity,:s_dist_01,:s_dist_02,:s_dist_03,:s_dist_04,:s_dist_05,:s_dist_06,:s_dist_07,"
         L":s_dist_08,:s_dist_09,:s_dist_10,:s_ytd,:s_order_cnt,:s_remote_cnt,:s_data)",
         {{":s_i_id", I, 4}, {":s_w_id", I, 4}, {":s_quantity", I, 4}, {":s_dist_01", S, 29},
          {":s_dist_02", S, 29}, {":s_dist_03", S, 29}, {":s_dist_04", S, 29}, {":s_dist_05", S, 29},
          {":s_dist_06", S, 29}, {":s_dist_07", S, 29}, {":s_dist_08", S, 29}, {":s_dist_09", S, 29},
          {":s_dist_10", S, 29}, {":s_ytd", I, 4}, {":s_order_cnt", I, 4}, {":s_remote_cnt", I, 4},
          {":s_data", S, 55}}},
    };
    return tables[nTable];
}

// The overloads take Row&& because they are handed the temporary that m_Columns.At returns. The
// calls chain, and each supplies the value for the next column.
typedef CKXOraColumnArrays::Row Row;

// One array row per table, the values in the order of the table's columns.
void FillRow(const TPCC_WAREHOUSE_ROW& r, Row&& a)
{
    a.Int(r.W_ID).Real(r.W_YTD).Real(r.W_TAX).Text(r.W_NAME).Text(r.W_STREET_1).Text(r.W_STREET_2).Text(r.W_CITY);
    a.Text(r.W_STATE).Text(r.W_ZIP);
}

void FillRow(const TPCC_DISTRICT_ROW& r, Row&& a)
{
    // D_ID goes before D_W_ID, as in the column list. Both are 4-byte integers, so nothing would
    // reveal an exchange.
    a.Int(r.D_ID).Int(r.D_W_ID).Real(r.D_YTD).Real(r.D_TAX).Int(r.D_NEXT_O_ID).Text(r.D_NAME).Text(r.D_STREET_1);
    a.Text(r.D_STREET_2).Text(r.D_CITY).Text(r.D_STATE).Text(r.D_ZIP);
}

void FillRow(const TPCC_CUSTOMER_ROW& r, Row&& a)
{
    a.Int(r.C_ID).Int(r.C_D_ID).Int(r.C_W_ID).Text(r.C_FIRST).Text(r.C_MIDDLE).Text(r.C_LAST).Text(r.C_STREET_1);
    // C_SINCE is bound as text and parsed by TO_DATE with 'mm/dd/YYYY', so Date has to deliver
    // that form. The same holds for the other dates in these overloads.
    a.Text(r.C_STREET_2).Text(r.C_CITY).Text(r.C_STATE).Text(r.C_ZIP).Text(r.C_PHONE).Date(r.C_SINCE);
    a.Text(r.C_CREDIT).Real(r.C_CREDIT_LIM).Real(r.C_DISCOUNT).Real(r.C_BALANCE).Real(r.C_YTD_PAYMENT);
    a.Int(r.C_PAYMENT_CNT).Int(r.C_DELIVERY_CNT).Text(r.C_DATA);
}

void FillRow(const TPCC_HISTORY_ROW& r, Row&& a)
{
    // Five integers in a row: the customer's own id, district and warehouse, then H_D_ID and
    // H_W_ID.
    a.Int(r.H_C_ID).Int(r.H_C_D_ID).Int(r.H_C_W_ID).Int(r.H_D_ID).Int(r.H_W_ID).Date(r.H_DATE).Real(r.H_AMOUNT);
    a.Text(r.H_DATA);
}

void FillRow(const TPCC_NEW_ORDER_ROW& r, Row&& a) { a.Int(r.NO_O_ID).Int(r.NO_D_ID).Int(r.NO_W_ID); }

void FillRow(const TPCC_ORDER_ROW& r, Row&& a)
{
    a.Int(r.O_ID).Int(r.O_D_ID).Int(r.O_W_ID).Int(r.O_C_ID).Date(r.O_ENTRY_D);
    // The carrier is bound as text so that it can be absent: Oracle stores an empty string as
    // null. Carrier 7 becomes "7", while 0 leaves the text empty. The column is 10 bytes wide with
    // its terminator, which leaves room for nine characters.
    char carrier[16] = "";
    if (r.O_CARRIER_ID != 0)
        std::snprintf(carrier, sizeof carrier, "%d", r.O_CARRIER_ID);
    a.Text(carrier).Int(r.O_OL_CNT).Int(r.O_ALL_LOCAL);
}

void FillRow(const TPCC_ORDER_LINE_ROW& r, Row&& a)
{
    a.Int(r.OL_O_ID).Int(r.OL_D_ID).Int(r.OL_W_ID).Int(r.OL_NUMBER);
    // Order 2100 still gets its date and order 2101 gets none. Empty takes the date's turn in the
    // column order, so the values after it stay in their own columns; TO_DATE of an empty text
    // gives null.
    if (r.OL_O_ID <= kLastDeliveredOrder)
        a.Date(r.OL_DELIVERY_D);
    else
        a.Empty();
    a.Int(r.OL_I_ID).Int(r.OL_SUPPLY_W_ID).Int(r.OL_QUANTITY).Real(r.OL_AMOUNT).Text(r.OL_DIST_INFO);
}

void FillRow(const TPCC_ITEM_ROW& r, Row&& a)
{
    a.Int(r.I_ID).Int(r.I_IM_ID).Text(r.I_NAME).Real(r.I_PRICE).Text(r.I_DATA);
}

void FillRow(const TPCC_STOCK_ROW& r, Row&& a)
{
    a.Int(r.S_I_ID).Int(r.S_W_ID).Int(r.S_QUANTITY);
    // S_DIST must hold exactly ten texts, one for each of :s_dist_01 to :s_dist_10, or S_YTD and
    // the values after it would land in the wrong columns.
    for (const char* dist : r.S_DIST)
        a.Text(dist);
    a.Int(r.S_YTD).Int(r.S_ORDER_CNT).Int(r.S_REMOTE_CNT).Text(r.S_DATA);
}

}  // namespace

// nTable and TABLE are separate numberings: nTable picks the definition and name in id order,
// TABLE the generator in the data set. The arrays get the maximum number of rows at once, so a
// configured batch size up to that limit needs no new allocation.
template <class ROW, int TABLE>
CTPCC_Load_ORA8<ROW, TABLE>::CTPCC_Load_ORA8(int nTable)
    : CXact_LoadTableBaseEx_ORA8(kDefaultRowsPerCommit, kMaxRowsPerCommit),
      m_Columns(Table(nTable).columns, kMaxRowsPerCommit)
{
    TPCC_SetUpLoad(*this, nTable);
    m_szTableName = TPCC_TABLE_ORDER[nTable];
    m_szSQL = Table(nTable).insert;
}

// Passes TABLE and not nTable, which makes the cast in SetRowData valid.
template <class ROW, int TABLE>
BOOL CTPCC_Load_ORA8<ROW, TABLE>::InitializeDataSet(double fScale)
{
    return UseDataSetTable(TABLE, fScale);
}

// The statement refers to the memory of m_Columns, so this object must outlive its use.
template <class ROW, int TABLE>
BOOL CTPCC_Load_ORA8<ROW, TABLE>::BindColumns(OCIStmt* pStmt)
{
    return m_Columns.BindForLoad(*this, pStmt);
}

// Fills array row nRowIndex with the record for nKey. The index must be below kMaxRowsPerCommit,
// the size of the arrays. When the generator makes no record, the array row is left untouched and
// FALSE is returned.
template <class ROW, int TABLE>
BOOL CTPCC_Load_ORA8<ROW, TABLE>::SetRowData(int nRowIndex, __int64 nKey)
{
    // The data set puts the generator of this row type at position TABLE.
    CDS_TPCC_Table<ROW>* table = static_cast<CDS_TPCC_Table<ROW>*>(m_pTable);
    if (!table->MakeRow(nKey))
        return FALSE;
    FillRow(table->GetRow(), m_Columns.At(nRowIndex));
    return TRUE;
}

// The template's members are defined in this file and not in the header, so each combination has
// to be instantiated here for other files to link. The wx macro registers the class for creation
// by name, with CXact as its base instead of the template.
#define TPCC_ORA8_IMPLEMENT_LOADER(name, n, ROW, TABLE) \
    template class CTPCC_Load_ORA8<ROW, TABLE>;          \
    wxIMPLEMENT_DYNAMIC_CLASS(CXact_Load_##name##_ORA8, CXact);
TPCC_LOADERS(TPCC_ORA8_IMPLEMENT_LOADER)
