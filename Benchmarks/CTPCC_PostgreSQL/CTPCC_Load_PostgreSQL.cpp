/*
 * Turns generated TPC-C rows into lines of column values for bulk loading. For a key, SetRowData
 * has the data set's generator make the row, and the FormatRow overload chosen by the ROW type
 * appends its fields to m_szRowBuffer. Two numbers steer a loader: nTable selects the table name
 * and insert text, while TABLE selects the generator, and both must mean the same table. The
 * values carry no column names, so the order of the calls in FormatRow must follow the column
 * lists in kInsertSQL.
 */
#include "KXCoreStatics.h"

#include "CTPCC_Load_PostgreSQL.h"

#include "TPCC_JobIDs.h"

#include <cstring>

namespace {

// The INSERT texts name the column order of the lines; loading never runs them.
const wchar_t* const kInsertSQL[9] = {
    L"INSERT INTO C_Warehouse (w_id, w_name, w_street_1, w_street_2, w_city, w_state, w_zip, w_tax, w_ytd) "
    L"VALUES (?,?,?,?,?,?,?,?,?) ",
    L"INSERT INTO C_District (d_id, d_w_id, d_name, d_street_1, d_street_2, d_city, d_state, d_zip, d_tax, "
    L"d_ytd, d_next_o_id) VALUES (?,?,?,?,?,?,?,?,?,?,?) ",
    L"INSERT INTO C_Customer (c_id, c_d_id, c_w_id, c_first, c_middle, c_last, c_street_1, c_street_2, c_city, "
    L"c_state, c_zip, c_phone, c_since, c_credit, c_credit_lim, c_discount, c_balance, c_ytd_payment, "
    L"c_payment_cnt, c_delivery_cnt, c_data1, c_data2) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) ",
    L"INSERT INTO C_History (h_c_id, h_c_d_id, h_c_w_id, h_d_id, h_w_id, h_date, h_amount, h_data) "
    L"VALUES (?,?,?,?,?,?,?,?) ",
    L"INSERT INTO C_New_Order (no_o_id, no_d_id, no_w_id) VALUES (?,?,?) ",
    L"INSERT INTO C_Order (o_id, o_d_id, o_w_id, o_c_id, o_entry_d, o_carrier_id, o_ol_cnt, o_all_local) "
    L"VALUES (?,?,?,?,?,?,?,?) ",
    L"INSERT INTO C_Order_Line (ol_o_id, ol_d_id, ol_w_id, ol_number, ol_i_id, ol_supply_w_id, ol_delivery_d, "
    L"ol_quantity, ol_amount, ol_dist_info) VALUES (?,?,?,?,?,?,?,?,?,?) ",
    L"INSERT INTO C_Item (i_id, i_im_id, i_name, i_price, i_data) VALUES (?,?,?,?,?) ",
    L"INSERT INTO C_Stock (s_i_id, s_w_id, s_quantity, s_dist_01, s_dist_02, s_dist_03, s_dist_04, s_dist_05, "
    L"s_dist_06, s_dist_07, s_dist_08, s_dist_09, s_dist_10, s_ytd, s_order_cnt, s_remote_cnt, s_data) "
    L"VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) ",
};

// Orders above this id are undelivered: no carrier, no delivery date.
const int kLastDeliveredOrder = 2100;
// c_data is stored in two columns of this width.
const size_t kCustomerDataPart = 250;

// One line per table, the values in the column order of the table.
void FormatRow(const TPCC_WAREHOUSE_ROW& r, CCopyLine& l)
{
    l.Int(r.W_ID).Text(r.W_NAME).Text(r.W_STREET_1).Text(r.W_STREET_2).Text(r.W_CITY).Text(r.W_STATE);
    l.Text(r.W_ZIP).Real(r.W_TAX).Real(r.W_YTD);
}

void FormatRow(const TPCC_DISTRICT_ROW& r, CCopyLine& l)
{
    l.Int(r.D_ID).Int(r.D_W_ID).Text(r.D_NAME).Text(r.D_STREET_1).Text(r.D_STREET_2).Text(r.D_CITY);
    l.Text(r.D_STATE).Text(r.D_ZIP).Real(r.D_TAX).Real(r.D_YTD).Int(r.D_NEXT_O_ID);
}

// One record fills 22 columns, as C_DATA is written as two.
void FormatRow(const TPCC_CUSTOMER_ROW& r, CCopyLine& l)
{
    l.Int(r.C_ID).Int(r.C_D_ID).Int(r.C_W_ID).Text(r.C_FIRST).Text(r.C_MIDDLE).Text(r.C_LAST);
    l.Text(r.C_STREET_1).Text(r.C_STREET_2).Text(r.C_CITY).Text(r.C_STATE).Text(r.C_ZIP).Text(r.C_PHONE);
    l.Date(r.C_SINCE).Text(r.C_CREDIT).Real(r.C_CREDIT_LIM).Real(r.C_DISCOUNT).Real(r.C_BALANCE);
    l.Real(r.C_YTD_PAYMENT).Int(r.C_PAYMENT_CNT).Int(r.C_DELIVERY_CNT);
    // Split on a character boundary; a shorter text leaves the second part empty.
    const size_t length = strnlen(r.C_DATA, sizeof(r.C_DATA));
    size_t split = length < kCustomerDataPart ? length : kCustomerDataPart;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the split moves back until it
    // stands on a first byte. With 300 bytes and a two-byte character at 249 and 250, split goes
    // from 250 to 249 and the parts hold 249 and 51 bytes. With 200 bytes, split equals length,
    // the loop does not run and the second part has length 0.
    while (split > 0 && split < length && (static_cast<unsigned char>(r.C_DATA[split]) & 0xC0) == 0x80)
        --split;
    l.Text(r.C_DATA, split).Text(r.C_DATA + split, length - split);
}

void FormatRow(const TPCC_HISTORY_ROW& r, CCopyLine& l)
{
    l.Int(r.H_C_ID).Int(r.H_C_D_ID).Int(r.H_C_W_ID).Int(r.H_D_ID).Int(r.H_W_ID).Date(r.H_DATE);
    l.Real(r.H_AMOUNT).Text(r.H_DATA);
}

void FormatRow(const TPCC_NEW_ORDER_ROW& r, CCopyLine& l) { l.Int(r.NO_O_ID).Int(r.NO_D_ID).Int(r.NO_W_ID); }

void FormatRow(const TPCC_ORDER_ROW& r, CCopyLine& l)
{
    l.Int(r.O_ID).Int(r.O_D_ID).Int(r.O_W_ID).Int(r.O_C_ID).Date(r.O_ENTRY_D);
    // A carrier id of 0 stands for no carrier and is stored as NULL rather than as a number.
    if (r.O_CARRIER_ID == 0)
        l.Null();
    else
        l.Int(r.O_CARRIER_ID);
    l.Int(r.O_OL_CNT).Int(r.O_ALL_LOCAL);
}

void FormatRow(const TPCC_ORDER_LINE_ROW& r, CCopyLine& l)
{
    l.Int(r.OL_O_ID).Int(r.OL_D_ID).Int(r.OL_W_ID).Int(r.OL_NUMBER).Int(r.OL_I_ID).Int(r.OL_SUPPLY_W_ID);
    // The order id decides, not the date in the row: lines of order 2100 get their date, those of
    // 2101 get NULL.
    if (r.OL_O_ID <= kLastDeliveredOrder)
        l.Date(r.OL_DELIVERY_D);
    else
        l.Null();
    l.Int(r.OL_QUANTITY).Real(r.OL_AMOUNT).Text(r.OL_DIST_INFO);
}

void FormatRow(const TPCC_ITEM_ROW& r, CCopyLine& l)
{
    l.Int(r.I_ID).Int(r.I_IM_ID).Text(r.I_NAME).Real(r.I_PRICE).Text(r.I_DATA);
}

void FormatRow(const TPCC_STOCK_ROW& r, CCopyLine& l)
{
    l.Int(r.S_I_ID).Int(r.S_W_ID).Int(r.S_QUANTITY);
    // Writes the values for s_dist_01 to s_dist_10 in array order, so S_DIST must hold exactly ten
    // texts.
    for (const char* dist : r.S_DIST)
        l.Text(dist);
    l.Int(r.S_YTD).Int(r.S_ORDER_CNT).Int(r.S_REMOTE_CNT).Text(r.S_DATA);
}

}  // namespace

// nTable indexes the nine entries of kInsertSQL, so it must lie between 0 and 8.
template <class ROW, int TABLE>
CTPCC_Load_PostgreSQL<ROW, TABLE>::CTPCC_Load_PostgreSQL(int nTable) : CXact_LoadTableBaseEx_PostgreSQL(1000)
{
    TPCC_SetUpLoad(*this, nTable);
    m_szTableName = TPCC_TABLE_ORDER[nTable];
    m_szSQL = kInsertSQL[nTable];
}

template <class ROW, int TABLE>
BOOL CTPCC_Load_PostgreSQL<ROW, TABLE>::InitializeDataSet(double fScale)
{
    return UseDataSetTable(TABLE, fScale);
}

template <class ROW, int TABLE>
BOOL CTPCC_Load_PostgreSQL<ROW, TABLE>::SetRowData(int nRowIndex, __int64 nKey)
{
    (void)nRowIndex;
    // The data set puts the generator of this row type at position TABLE.
    CDS_TPCC_Table<ROW>* table = static_cast<CDS_TPCC_Table<ROW>*>(m_pTable);
    // A FALSE from the generator is passed on before anything is formatted.
    if (!table->MakeRow(nKey))
        return FALSE;
    FormatRow(table->GetRow(), m_szRowBuffer);
    return TRUE;
}

// The template's members are defined here and not in the header, so each loader class needs this
// explicit instantiation to link.
#define TPCC_PG_IMPLEMENT_LOADER(name, n, ROW, TABLE) \
    template class CTPCC_Load_PostgreSQL<ROW, TABLE>;  \
    wxIMPLEMENT_DYNAMIC_CLASS(CXact_Load_##name##_PostgreSQL, CXact);
TPCC_LOADERS(TPCC_PG_IMPLEMENT_LOADER)
