/*
 * Builds the PL/SQL texts of the TPC-C stored procedures and sets up and runs the jobs that create
 * and drop them. Each procedure is a list of text pieces; ProcedurePieces picks the list for a
 * position, ByName derives the by-name variants from the by-number ones, and Bounded adds a limit
 * to the retry loop before TPCC_ORA8_ProcedureSQL joins the pieces. The set-up functions store
 * text, names and ids in a job, and TPCC_ORA8_ExecuteProcedureJob runs it later. One position
 * number ties the switch, the kJobs table and the job ids together.
 */
#include "TPCC_ORA8_Procedures.h"

#include "KXDriverBase.h"
#include "TPCC_JobIDs.h"

#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A piece is the unit that ByName counts and Bounded searches for. Splitting, joining or rewording
// one can therefore break those edits. The pieces are joined with nothing between them and hold no
// line breaks, so a "--" comment inside one would swallow the rest of the procedure.
typedef std::vector<std::wstring> Pieces;

// Takes the next order number of the district and inserts the order and its new-order row; it does
// not commit, so the caller can add the order lines to the same transaction. The number is read
// without a lock. Two sessions may both read 3001, and the later insert then breaks a unique key,
// if one covers it. That is why integrity_viol is retried here: the rollback undoes the pass and
// the next one reads the number again.
const wchar_t* const kNewOrder[] = {
    L"CREATE PROCEDURE C_SP_New_Order ( \tware_id\t\t\tNUMBER, \tdist_id\t\t\tNUMBER, "
    L"\tcust_id\t\t\tNUMBER, \tord_ol_cnt\t\tNUMBER, \tord_all_local\tNUMBER, "
    L"\tcust_discount\tOUT\tNUMBER, \tcust_last\t\tOUT VARCHAR2, \tcust_credit\t\tOUT VARCHAR2, "
    L"\tdist_tax\t\tOUT NUMBER, \tware_tax\t\tOUT NUMBER, \tord_id\t\t\tIN OUT NUMBER, \tretry\t\t\tIN "
    L"OUT NUMBER, \tcur_date\t\tIN DATE ) AS ",
    L"dist_rowid\t\t\trowid; ",
    L"not_serializable\tEXCEPTION; ",
    L"PRAGMA EXCEPTION_INIT(not_serializable,-8177); ",
    L"deadlock\t\t\tEXCEPTION; ",
    L"PRAGMA EXCEPTION_INIT(deadlock,-60); ",
    L"snapshot_too_old\tEXCEPTION; ",
    L"PRAGMA EXCEPTION_INIT(snapshot_too_old,-1555); ",
    L"integrity_viol\t\tEXCEPTION; ",
    L"PRAGMA EXCEPTION_INIT(integrity_viol,-1); ",
    L"BEGIN ",
    L"LOOP BEGIN ",
    L"\tSELECT C_District.rowid, d_tax, d_next_o_id, w_tax \tINTO dist_rowid, dist_tax, ord_id, ware_tax "
    L"\tFROM C_District, C_Warehouse \tWHERE d_id = dist_id \tAND d_w_id = w_id \tAND w_id = ware_id; ",
    L"\tUPDATE C_District SET d_next_o_id = ord_id + 1 \tWHERE rowid = dist_rowid; ",
    L"\tSELECT c_discount, c_last, c_credit \tINTO cust_discount, cust_last, cust_credit \tFROM "
    L"C_Customer \tWHERE c_id = cust_id \tAND c_d_id = dist_id \tAND c_w_id = ware_id; ",
    L"\tINSERT INTO C_New_Order (no_o_id,no_d_id,no_w_id) \tVALUES (ord_id, dist_id, ware_id);",
    L"\tINSERT INTO C_Order (o_id,o_d_id,o_w_id,o_c_id,o_entry_d,\t\to_carrier_id,o_ol_cnt,o_all_local) "
    L"\tVALUES (ord_id, dist_id, ware_id, cust_id, cur_date, 11, \t\tord_ol_cnt, ord_all_local); ",
    L"\tEXIT; ",
    L"\tEXCEPTION ",
    L"\t\tWHEN not_serializable OR deadlock OR snapshot_too_old OR integrity_viol THEN ",
    L"\t\t\tROLLBACK; ",
    L"\t\t\tretry := retry +1; ",
    L"\tEND; ",
    L"END LOOP; ",
    L"END; ",
};

// Pays by customer number and commits itself. The new balance and totals are computed in the
// SELECT and written back by rowid. cust_rowid is used twice, first for the customer and then for
// the district, so the customer update must stay ahead of the second SELECT. For credit 'BC' a new
// entry is put in front of the customer's data, the result is cut to 500 characters and the first
// 200 are returned; for other customers cust_data is a single blank.
const wchar_t* const kPaymentID[] = {
    L"CREATE PROCEDURE C_SP_Payment_ID ( \tware_id\t\t\tNUMBER, \tdist_id\t\t\tNUMBER, "
    L"\tcust_w_id\t\tNUMBER, \tcust_d_id\t\tNUMBER, \tcust_id\t\t\tIN OUT NUMBER, \tbylastname\t\tNUMBER, "
    L"\thist_amount\t\tNUMBER, \tcust_last\t\tIN OUT VARCHAR2, \tware_street_1\tOUT VARCHAR2, "
    L"\tware_street_2\tOUT VARCHAR2, \tware_city\t\tOUT VARCHAR2, \tware_state\t\tOUT VARCHAR2, "
    L"\tware_zip\t\tOUT VARCHAR2, \tdist_street_1\tOUT VARCHAR2, \tdist_street_2\tOUT VARCHAR2, "
    L"\tdist_city\t\tOUT VARCHAR2, \tdist_state\t\tOUT VARCHAR2, \tdist_zip\t\tOUT VARCHAR2, "
    L"\tcust_first\t\tOUT VARCHAR2, \tcust_middle\t\tOUT VARCHAR2, \tcust_street_1\tOUT VARCHAR2, "
    L"\tcust_street_2\tOUT VARCHAR2, \tcust_city\t\tOUT VARCHAR2, \tcust_state\t\tOUT VARCHAR2, "
    L"\tcust_zip\t\tOUT VARCHAR2, \tcust_phone\t\tOUT VARCHAR2, \tcust_since\t\tOUT DATE, "
    L"\tcust_credit\t\tIN OUT VARCHAR2, \tcust_credit_lim\tOUT NUMBER, \tcust_discount\tOUT NUMBER, "
    L"\tcust_balance\tIN OUT NUMBER, \tcust_data\t\tOUT VARCHAR2, \tretry\t\t\tIN OUT NUMBER, "
    L"\tcur_date\t\tIN DATE ) AS ",
    L"TYPE rowidarray IS TABLE OF ROWID INDEX BY BINARY_INTEGER; ",
    L"cust_rowid\t\t\tROWID; ",
    L"ware_rowid\t\t\tROWID; ",
    L"dist_ytd\t\t\tNUMBER; ",
    L"dist_name\t\t\tVARCHAR2(11); ",
    L"ware_ytd\t\t\tNUMBER; ",
    L"ware_name\t\t\tVARCHAR2(11); ",
    L"c_num\t\t\t\tBINARY_INTEGER; ",
    L"row_id\t\t\t\trowidarray; ",
    L"cust_payments\t\tPLS_INTEGER; ",
    L"cust_ytd\t\t\tNUMBER; ",
    L"cust_data_temp\t\tVARCHAR2(500); ",
    L"not_serializable\tEXCEPTION; ",
    L"PRAGMA EXCEPTION_INIT(not_serializable,-8177); ",
    L"deadlock\t\t\tEXCEPTION; ",
    L"PRAGMA EXCEPTION_INIT(deadlock,-60); ",
    L"snapshot_too_old\tEXCEPTION; ",
    L"PRAGMA EXCEPTION_INIT(snapshot_too_old,-1555); ",
    L"BEGIN ",
    L"LOOP BEGIN ",
    L"\tSELECT rowid, c_first, c_middle, c_last, c_street_1, \t\tc_street_2, c_city, c_state, c_zip, "
    L"c_phone, \t\tc_since, c_credit, c_credit_lim, \t\tc_discount, c_balance-hist_amount, c_payment_cnt, "
    L"\t\tc_ytd_payment+hist_amount, DECODE(c_credit,'BC',c_data,' ') \tINTO cust_rowid, cust_first, "
    L"cust_middle, cust_last, \t\tcust_street_1, cust_street_2, cust_city, cust_state, \t\tcust_zip, "
    L"cust_phone, cust_since, cust_credit, \t\tcust_credit_lim, cust_discount, cust_balance, "
    L"cust_payments, \t\tcust_ytd, cust_data_temp \tFROM C_Customer \tWHERE c_id = cust_id \tAND c_d_id = "
    L"cust_d_id \tAND c_w_id = cust_w_id; ",
    L"\tcust_payments := cust_payments +1; ",
    L"\tIF cust_credit = 'BC' THEN ",
    L"\t\tcust_data_temp := substr(( \t\t\tto_char(cust_id) || ' ' || \t\t\tto_char(cust_d_id) || ' ' || "
    L"\t\t\tto_char(cust_w_id) || ' ' || \t\t\tto_char(dist_id) || ' ' || \t\t\tto_char(ware_id) || ' ' "
    L"|| \t\t\tto_char(hist_amount,'9999.99') || '|') \t\t\t|| cust_data_temp, 1, 500); ",
    L"\t\tUPDATE C_Customer SET c_balance = cust_balance, \t\t\tc_ytd_payment = cust_ytd, "
    L"\t\t\tc_payment_cnt = cust_payments, \t\t\tc_data = cust_data_temp \t\tWHERE rowid = cust_rowid; ",
    L"\t\tcust_data := substr(cust_data_temp,1,200); ",
    L"\tELSE ",
    L"\t\tUPDATE C_Customer SET c_balance = cust_balance, \t\t\tc_ytd_payment = cust_ytd, "
    L"\t\t\tc_payment_cnt = cust_payments \t\tWHERE rowid = cust_rowid; ",
    L"\t\tcust_data := cust_data_temp; ",
    L"\tEND IF; ",
    L"\tSELECT C_District.rowid, d_name, d_street_1, d_street_2, d_city, \t\td_state, d_zip, "
    L"d_ytd+hist_amount, \t\tC_Warehouse.rowid, w_name, w_street_1, w_street_2, w_city, \t\tw_state, "
    L"w_zip, w_ytd+hist_amount \tINTO cust_rowid, dist_name, dist_street_1, dist_street_2, dist_city, "
    L"\t\tdist_state, dist_zip, dist_ytd, \t\tware_rowid, ware_name, ware_street_1, ware_street_2, "
    L"ware_city, \t\tware_state, ware_zip, ware_ytd \tFROM C_District, C_Warehouse \tWHERE d_id = dist_id "
    L"\tAND d_w_id = w_id \tAND w_id = ware_id; ",
    L"\tUPDATE C_District SET d_ytd = dist_ytd \tWHERE rowid = cust_rowid; ",
    L"\tUPDATE C_Warehouse SET w_ytd = ware_ytd \tWHERE rowid = ware_rowid; ",
    L"\tINSERT INTO C_History (h_c_id,h_c_d_id,h_c_w_id,h_d_id,\t\th_w_id,h_date,h_amount,h_data) VALUES "
    L"(cust_id, cust_d_id, cust_w_id, \t\tdist_id, ware_id, cur_date, hist_amount, ware_name || '$$$$' || "
    L"dist_name); ",
    L"\tCOMMIT; ",
    L"\tEXIT; ",
    L"\tEXCEPTION ",
    L"\t\tWHEN not_serializable OR deadlock OR snapshot_too_old THEN ",
    L"\t\t\tROLLBACK; ",
    L"\t\t\tretry := retry +1; ",
    L"\tEND; ",
    L"END LOOP; ",
    L"END; ",
};

// The by-name payment: the cursor of the customers with the last name, and
// the pick of the middle one in place of the read by number.
const wchar_t* const kPaymentNameCursor[] = {
    L"CURSOR c_cur IS ",
    L"\tSELECT rowid \tFROM C_Customer \tWHERE c_d_id = cust_d_id \tAND c_w_id = cust_w_id \tAND c_last = "
    L"cust_last \tORDER BY c_w_id, c_d_id, c_last, c_first; ",
};

// Collects the rowids in the order of c_first and reads the middle one: with three customers,
// (3+1)/2 picks row_id(2). c_num starts again at 0 because a retry repeats the whole pick. Unlike
// the read by number, this SELECT also fills cust_id, which the history insert needs later.
const wchar_t* const kPaymentNamePick[] = {
    L"\tc_num := 0; ",
    L"\tFOR c_id_rec IN c_cur LOOP ",
    L"\t\tc_num := c_num +1; ",
    L"\t\trow_id(c_num) := c_id_rec.rowid; ",
    L"\tEND LOOP; ",
    L"\tcust_rowid := row_id((c_num+1)/2); ",
    L"\tSELECT c_id, c_first, c_middle, c_last, c_street_1, \t\tc_street_2, c_city, c_state, c_zip, "
    L"c_phone, \t\tc_since, c_credit, c_credit_lim, \t\tc_discount, c_balance-hist_amount, c_payment_cnt, "
    L"\t\tc_ytd_payment+hist_amount, DECODE(c_credit,'BC',c_data,' ') \tINTO cust_id, cust_first, "
    L"cust_middle, cust_last, \t\tcust_street_1, cust_street_2, cust_city, cust_state, \t\tcust_zip, "
    L"cust_phone, cust_since, cust_credit, \t\tcust_credit_lim, cust_discount, cust_balance, "
    L"cust_payments, \t\tcust_ytd, cust_data_temp \tFROM C_Customer \tWHERE rowid = cust_rowid; ",
};

// Reads the customer and the latest order; mo_cur sorts by o_id descending, so one fetch is
// enough. A customer without orders raises nothing: the fetch leaves its targets unchanged, so
// ord_id keeps the caller's value and the other order outputs stay NULL. An unknown customer
// raises NO_DATA_FOUND, which the handler does not catch. There is no commit, and no retry counter
// for the caller.
const wchar_t* const kOrderStatusID[] = {
    L"CREATE PROCEDURE C_SP_Order_Status_ID ( \tware_id\t\t\tNUMBER, \tdist_id\t\t\tNUMBER, "
    L"\tcust_id\t\t\tIN OUT NUMBER, \tbylastname\t\tNUMBER, \tcust_last\t\tIN OUT VARCHAR2, "
    L"\tcust_first\t\tOUT VARCHAR2, \tcust_middle\t\tOUT VARCHAR2, \tcust_balance\tOUT NUMBER, "
    L"\tord_id\t\t\tIN OUT NUMBER, \tord_entry_d\t\tOUT DATE, \tord_carrier_id\tOUT NUMBER, "
    L"\tord_ol_cnt\t\tOUT NUMBER ) IS ",
    L"TYPE rowidarray IS TABLE OF ROWID INDEX BY BINARY_INTEGER; ",
    L"cust_rowid\t\t\tROWID; ",
    L"ol\t\t\t\t\tBINARY_INTEGER; ",
    L"c_num\t\t\t\tBINARY_INTEGER; ",
    L"row_id\t\t\t\trowidarray; ",
    L"not_serializable\tEXCEPTION; ",
    L"PRAGMA EXCEPTION_INIT(not_serializable,-8177); ",
    L"deadlock\t\t\tEXCEPTION; ",
    L"PRAGMA EXCEPTION_INIT(deadlock,-60); ",
    L"snapshot_too_old\tEXCEPTION; ",
    L"PRAGMA EXCEPTION_INIT(snapshot_too_old,-1555); ",
    L"CURSOR mo_cur IS ",
    L"\tSELECT o_id, o_entry_d, o_carrier_id, o_ol_cnt \tFROM C_Order \tWHERE o_d_id = dist_id \tAND "
    L"o_w_id = ware_id \tAND o_c_id = cust_id \tORDER BY o_w_id, o_d_id, o_c_id, o_id DESC; ",
    L"BEGIN ",
    L"LOOP BEGIN ",
    L"\tSELECT c_balance, c_first, c_middle, c_last \tINTO cust_balance, cust_first, cust_middle, "
    L"cust_last \tFROM C_Customer \tWHERE c_id = cust_id \tAND c_d_id = dist_id \tAND c_w_id = ware_id; ",
    L"\tOPEN mo_cur; ",
    L"\tFETCH mo_cur INTO ord_id, ord_entry_d, ord_carrier_id, ord_ol_cnt; ",
    L"\tCLOSE mo_cur; ",
    L"\tEXIT; ",
    L"\tEXCEPTION ",
    L"\t\tWHEN not_serializable OR deadlock OR snapshot_too_old THEN ",
    L"\t\t\tROLLBACK; ",
    L"\tEND; ",
    L"END LOOP; ",
    L"END; ",
};

// Same cursor as for the payment, but the customer is looked up in ware_id and dist_id, as this
// procedure has no separate customer warehouse and district.
const wchar_t* const kOrderStatusNameCursor[] = {
    L"CURSOR c_cur IS ",
    L"\tSELECT rowid \tFROM C_Customer \tWHERE c_d_id = dist_id \tAND c_w_id = ware_id \tAND c_last = "
    L"cust_last \tORDER BY c_w_id, c_d_id, c_last, c_first; ",
};

// Must run before mo_cur is opened: that cursor selects by cust_id, and its value is taken at the
// OPEN.
const wchar_t* const kOrderStatusNamePick[] = {
    L"\tc_num := 0; ",
    L"\tFOR c_id_rec IN c_cur LOOP ",
    L"\t\tc_num := c_num +1; ",
    L"\t\trow_id(c_num) := c_id_rec.rowid; ",
    L"\tEND LOOP; ",
    L"\tcust_rowid := row_id((c_num+1)/2); ",
    L"\tSELECT c_id, c_balance, c_first, c_middle, c_last \tINTO cust_id, cust_balance, cust_first, "
    L"cust_middle, cust_last \tFROM C_Customer \tWHERE rowid = cust_rowid; ",
};

// Delivers the oldest new order of each of ten districts, the first row of o_cur in the order of
// no_o_id. Each district commits separately, so a rollback repeats only the current one, and an
// error raised in district 5 leaves 1 to 4 delivered. A district with no new order gets order
// number 0 and is skipped; the EXIT there leaves the inner loop only. The order numbers go back
// through ten single parameters.
const wchar_t* const kDelivery[] = {
    L"CREATE PROCEDURE C_SP_Delivery ( \tware_id\t\t\tNUMBER, \tcarrier_id\t\tNUMBER, \torder_1\t\t\tIN "
    L"OUT NUMBER, \torder_2\t\t\tIN OUT NUMBER, \torder_3\t\t\tIN OUT NUMBER, \torder_4\t\t\tIN OUT "
    L"NUMBER, \torder_5\t\t\tIN OUT NUMBER, \torder_6\t\t\tIN OUT NUMBER, \torder_7\t\t\tIN OUT NUMBER, "
    L"\torder_8\t\t\tIN OUT NUMBER, \torder_9\t\t\tIN OUT NUMBER, \torder_10\t\tIN OUT NUMBER, "
    L"\tretry\t\t\tIN OUT NUMBER, \tcur_date\t\tIN DATE ) AS ",
    L"TYPE intarray IS TABLE OF INTEGER INDEX BY BINARY_INTEGER; ",
    L"order_id\t\tintarray; ",
    L"dist_id\t\t\tINTEGER; ",
    L"cust_id\t\t\tINTEGER; ",
    L"amount_sum\t\tNUMBER; ",
    L"no_rowid\t\tROWID; ",
    L"not_serializable\tEXCEPTION; ",
    L"PRAGMA EXCEPTION_INIT(not_serializable,-8177); ",
    L"deadlock\t\t\tEXCEPTION; ",
    L"PRAGMA EXCEPTION_INIT(deadlock,-60); ",
    L"snapshot_too_old\tEXCEPTION; ",
    L"PRAGMA EXCEPTION_INIT(snapshot_too_old,-1555); ",
    L"CURSOR o_cur IS ",
    L"\tSELECT no_o_id, rowid \tFROM C_New_Order \tWHERE no_w_id = ware_id \tAND no_d_id = dist_id "
    L"\tORDER BY no_w_id,no_d_id,no_o_id; ",
    L"BEGIN ",
    L"FOR i IN 1 .. 10 LOOP ",
    L"\tdist_id := i; ",
    L"\tLOOP BEGIN ",
    L"\tOPEN o_cur; ",
    L"\tFETCH o_cur INTO order_id(i), no_rowid; ",
    L"\tIF (o_cur%NOTFOUND) THEN ",
    L"\t\tCLOSE o_cur; ",
    L"\t\tCOMMIT; ",
    L"\t\torder_id(i) := 0; ",
    L"\t\tEXIT; ",
    L"\tEND IF; ",
    L"\tCLOSE o_cur; ",
    L"\tDELETE FROM C_New_Order \tWHERE rowid = no_rowid; ",
    L"\tUPDATE C_Order SET o_carrier_id = carrier_id \tWHERE o_d_id = dist_id \tAND o_w_id = ware_id "
    L"\tAND o_id = order_id(i); ",
    L"\tSELECT o_c_id INTO cust_id \tFROM C_Order \tWHERE o_d_id = dist_id \tAND o_w_id = ware_id \tAND "
    L"o_id = order_id(i); ",
    L"\tUPDATE C_Order_Line \tSET ol_delivery_d = cur_date \tWHERE ol_d_id = dist_id \tAND ol_w_id = "
    L"ware_id \tAND ol_o_id = order_id(i); ",
    L"\tSELECT SUM(ol_amount) \tINTO amount_sum \tFROM C_Order_Line \tWHERE ol_d_id = dist_id \tAND "
    L"ol_w_id = ware_id \tAND ol_o_id = order_id(i); ",
    L"\tUPDATE C_Customer \tSET c_balance = c_balance + amount_sum, \t\tc_delivery_cnt = c_delivery_cnt "
    L"+1 \tWHERE c_id = cust_id \tAND c_d_id = dist_id \tAND c_w_id = ware_id; ",
    L"\tCOMMIT; ",
    L"\tEXIT; ",
    L"\tEXCEPTION ",
    L"\t\tWHEN not_serializable OR deadlock OR snapshot_too_old THEN ",
    L"\t\t\tROLLBACK; ",
    L"\t\t\tretry := retry +1; ",
    L"\tEND; ",
    L"END LOOP; ",
    L"END LOOP; ",
    L"order_1 := order_id(1); ",
    L"order_2 := order_id(2); ",
    L"order_3 := order_id(3); ",
    L"order_4 := order_id(4); ",
    L"order_5 := order_id(5); ",
    L"order_6 := order_id(6); ",
    L"order_7 := order_id(7); ",
    L"order_8 := order_id(8); ",
    L"order_9 := order_id(9); ",
    L"order_10 := order_id(10); ",
    L"END; ",
};

// Counts the different items below the threshold among the last 20 orders of the district: with
// d_next_o_id at 3001 these are orders 2981 to 3000. DISTINCT counts an item once even if several
// orders hold it. COUNT returns a row even when nothing matches, so the result is then 0.
const wchar_t* const kStockLevel[] = {
    L"CREATE PROCEDURE C_SP_Stock_Level ( \tware_id\t\t\tNUMBER, \tdist_id\t\t\tNUMBER, "
    L"\tthreshold\t\tNUMBER, \tlow_stock\t\tOUT NUMBER ) IS ",
    L"not_serializable\tEXCEPTION; ",
    L"PRAGMA EXCEPTION_INIT(not_serializable,-8177); ",
    L"deadlock\t\t\tEXCEPTION; ",
    L"PRAGMA EXCEPTION_INIT(deadlock,-60); ",
    L"snapshot_too_old\tEXCEPTION; ",
    L"PRAGMA EXCEPTION_INIT(snapshot_too_old,-1555); ",
    L"BEGIN ",
    L"LOOP BEGIN ",
    L"\tSELECT COUNT(DISTINCT s_i_id) INTO low_stock \tFROM C_Order_Line, C_Stock, C_District \tWHERE "
    L"d_id = dist_id \tAND d_w_id = ware_id \tAND d_id = ol_d_id \tAND d_w_id = ol_w_id \tAND ol_i_id = "
    L"s_i_id \tAND ol_w_id = s_w_id \tAND s_quantity < threshold \tAND ol_o_id BETWEEN (d_next_o_id-20) "
    L"AND (d_next_o_id-1); ",
    L"\tCOMMIT; ",
    L"\tEXIT; ",
    L"\tEXCEPTION ",
    L"\t\tWHEN not_serializable OR deadlock OR snapshot_too_old THEN ",
    L"\t\t\tROLLBACK; ",
    L"\tEND; ",
    L"END LOOP; ",
    L"END; ",
};


// Each retry loop gives up after this many passes and raises the error
// that ended the last one.
const wchar_t kTriesDeclaration[] = L"tries\t\t\t\tPLS_INTEGER := 0; ";
// Counted apart from the caller's retry, which starts at whatever the caller passed and does not
// exist in two of the procedures.
const wchar_t kTriesCount[] = L"\t\t\ttries := tries +1; ";
// The tenth failed pass brings tries to 10 and raises, so there are at most nine retries. A RAISE
// without a name is valid only inside an exception handler, which fixes where this piece may go.
const wchar_t kTriesLimit[] = L"\t\t\tIF tries >= 10 THEN RAISE; END IF; ";
// A last name no customer has: the pick would read an element never set.
const wchar_t kNoCustomer[] = L"\tIF c_num = 0 THEN RAISE NO_DATA_FOUND; END IF; ";

// Copies the array into strings, so the edits for one variant leave the shared constants as they
// are.
template <size_t N>
Pieces Of(const wchar_t* const (&pieces)[N])
{
    return Pieces(std::begin(pieces), std::end(pieces));
}

// The by-name variant: another name, the cursor after the declarations at
// nCursorAfter, the pick in place of the read by number at nRead.
template <size_t C, size_t P>
Pieces ByName(Pieces pieces, const wchar_t* id, const wchar_t* name, size_t nCursorAfter, size_t nRead,
              const wchar_t* const (&cursor)[C], const wchar_t* const (&pick)[P])
{
    std::wstring& first = pieces[0];
    // The old name must occur in the first piece; otherwise find returns npos and replace throws.
    first.replace(first.find(id), std::wcslen(id), name);
    // The later position is edited first. Inserting the two cursor pieces ahead of it would move
    // the payment's read from 21 to 23, and nRead would hit the wrong piece.
    pieces.erase(pieces.begin() + nRead);
    pieces.insert(pieces.begin() + nRead, std::begin(pick), std::end(pick));
    pieces.insert(pieces.begin() + nCursorAfter + 1, std::begin(cursor), std::end(cursor));
    return pieces;
}

// Compares whole pieces, tabs and trailing space included, so a changed literal in the arrays must
// be changed in the callers too. Returns the size of the list when nothing matches.
size_t Find(const Pieces& pieces, const wchar_t* piece, size_t from = 0)
{
    for (size_t i = from; i < pieces.size(); ++i)
        if (pieces[i] == piece)
            return i;
    return pieces.size();
}

// Bounds the retry loop: the counter is declared with the variables (before
// any cursor and the body), counted
// in the handler after the rollback (and the caller's counter), and reset
// per district in a loop over the districts.
Pieces Bounded(Pieces pieces)
{
    size_t handler = Find(pieces, L"\t\t\tROLLBACK; ");
    // New order, payment and delivery count retry right after the rollback; order status and stock
    // level do not.
    if (handler < pieces.size() && pieces[handler + 1] == L"\t\t\tretry := retry +1; ")
        ++handler;
    // Behind the rollback, because a RAISE leaves the handler at once and would skip it.
    pieces.insert(pieces.begin() + handler + 1, {kTriesCount, kTriesLimit});
    // Only the delivery has this piece. Without the reset, failures in the first districts would
    // use up the passes of the later ones.
    const size_t district = Find(pieces, L"\tdist_id := i; ");
    if (district < pieces.size())
        pieces.insert(pieces.begin() + district + 1, L"\ttries := 0; ");
    // Finds the start of the procedure body; the loop's "LOOP BEGIN " is a different piece and
    // does not match.
    size_t declared = Find(pieces, L"BEGIN ");
    // Moves the place up to the first piece that starts with "CURSOR ", if one comes before the
    // body. In the delivery the counter thus goes ahead of o_cur.
    for (size_t i = 0; i < declared; ++i)
        if (pieces[i].rfind(L"CURSOR ", 0) == 0) {
            declared = i;
            break;
        }
    pieces.insert(pieces.begin() + declared, kTriesDeclaration);
    // Present only in the by-name texts. The retry handler does not catch NO_DATA_FOUND, so an
    // unknown name ends the call on the first pass with the same error as an unknown number.
    const size_t pick = Find(pieces, L"\tcust_rowid := row_id((c_num+1)/2); ");
    if (pick < pieces.size())
        pieces.insert(pieces.begin() + pick, kNoCustomer);
    return pieces;
}

// The positions are those of kJobs. Position 1 has no text; TPCC_ORA8_ProcedureSQL returns before
// asking for it, as Bounded needs a list that holds the handler's rollback.
Pieces ProcedurePieces(int nPosition)
{
    switch (nPosition) {
    case 0:
        return Of(kNewOrder);
    case 2:
        return Of(kPaymentID);
    case 3:
        return ByName(Of(kPaymentID), L"C_SP_Payment_ID", L"C_SP_Payment_Name", 18, 21, kPaymentNameCursor,
                      kPaymentNamePick);
    case 4:
        return Of(kOrderStatusID);
    case 5:
        return ByName(Of(kOrderStatusID), L"C_SP_Order_Status_ID", L"C_SP_Order_Status_Name", 11, 16,
                      kOrderStatusNameCursor, kOrderStatusNamePick);
    case 6:
        return Of(kDelivery);
    case 7:
        return Of(kStockLevel);
    default:
        return Pieces();
    }
}

// Must be the row of kJobs whose procedure is null: the create and run paths test the position,
// the drop text tests the pointer.
const int kPlaceholder = 1;

// One row serves both the create and the drop job. The procedure name is used for the drop text
// only, so it must match the name written in the create text.
struct JobDef {
    const wchar_t* procedure;   // null: the placeholder
    const wchar_t* createName;
    const wchar_t* createDescription;
    const wchar_t* dropName;
    const wchar_t* dropDescription;
};

// The index is the position and also the offset of the job id, so reordering rows changes ids and
// must be matched in ProcedurePieces.
const JobDef kJobs[8] = {
    {L"C_SP_New_Order", L"Create New Order Procedure 1", L"Create New Order Procedure",
     L"Delete New Order Procedure 1", L"Delete New Order Procedure"},
    {nullptr, L"Create New Order Procedure 2", L"Create New Order Procedure (Not Used)",
     L"Delete New Order Procedure 2", L"Delete New Order Procedure"},
    {L"C_SP_Payment_ID", L"Create Payment Procedure 1", L"Create Payment Procedure (by ID)",
     L"Delete Payment Procedure 1", L"Delete Payment Procedure (by ID)"},
    {L"C_SP_Payment_Name", L"Create Payment Procedure 2", L"Create Payment Procedure (by name)",
     L"Delete Payment Procedure 2", L"Delete Payment Procedure (by Name)"},
    {L"C_SP_Order_Status_ID", L"Create Order Status Procedure 1", L"Create Order Status Procedure (by ID)",
     L"Delete Order Status Procedure 1", L"Delete Order Status Procedure (by ID)"},
    {L"C_SP_Order_Status_Name", L"Create Order Status Procedure 2", L"Create Order Status Procedure (by name)",
     L"Delete Order Status Procedure 2", L"Delete Order Status Procedure (by Name)"},
    {L"C_SP_Delivery", L"Create Delivery Procedure", L"Create Delivery Procedure", L"Delete Delivery Procedure",
     L"Delete Delivery Procedure"},
    {L"C_SP_Stock_Level", L"Create Stock Level Procedure", L"Create Stock Level Procedure",
     L"Delete Stock Level Procedure", L"Delete Stock Level Procedure"},
};

}  // namespace

// Gives the full CREATE PROCEDURE text, or an empty one for the placeholder. It has no OR REPLACE,
// so creation fails while a procedure of that name exists.
KXString TPCC_ORA8_ProcedureSQL(int nPosition)
{
    if (nPosition == kPlaceholder)
        return KXString();
    std::wstring text;
    for (const std::wstring& piece : Bounded(ProcedurePieces(nPosition)))
        text += piece;
    return KXString(text.c_str());
}

// Expects a position from 0 to 7, which is not checked. The text is built here once and kept in
// the job; position 3, for instance, gets the by-name payment and the id TPCC_ID_CREATE_SP + 3.
void TPCC_ORA8_SetUpCreateProcedure(CXact_StatementBase_ORA8& job, int nPosition)
{
    job.m_szXactName = kJobs[nPosition].createName;
    job.m_szXactDescription = kJobs[nPosition].createDescription;
    job.m_szSQL = TPCC_ORA8_ProcedureSQL(nPosition);
    job.m_nXactKind = CREATE_SP;
    job.m_nXactID = TPCC_ID_CREATE_SP + nPosition;
}

void TPCC_ORA8_SetUpDropProcedure(CXact_StatementBase_ORA8& job, int nPosition)
{
    const JobDef& def = kJobs[nPosition];
    job.m_szXactName = def.dropName;
    job.m_szXactDescription = def.dropDescription;
    // Position 6 gives "DROP PROCEDURE C_SP_Delivery "; the placeholder gets an empty text.
    job.m_szSQL = def.procedure ? KXString(L"DROP PROCEDURE ") + def.procedure + L" " : KXString();
    job.m_nXactKind = DROP_SP;
    job.m_nXactID = TPCC_ID_DROP_SP + nPosition;
}

BOOL TPCC_ORA8_ExecuteProcedureJob(CXact_StatementBase_ORA8& job, int nPosition, bool bDrop,
                                   std::atomic<bool>& reported)
{
    // The qualified name bypasses virtual dispatch. A plain Execute() would go to the job's own
    // override and could come straight back here.
    if (nPosition != kPlaceholder)
        return bDrop ? job.ExecuteIgnoringMissing() : job.CXact_StatementBase_ORA8::Execute();
    // The exchange returns the old value in one atomic step, so of several users sharing the flag
    // only the first sees false and warns.
    if (!reported.exchange(true) && job.m_pDriver)
        job.m_pDriver->HandleWarningMsg(
            L"Transaction " + job.m_szXactName + L" is not used in this driver's version of this benchmark.", FALSE);
    // The placeholder still starts and ends its timer, with no rows and no bytes, and counts as a
    // successful run.
    job.m_Timer.SetStartTime();
    job.m_Timer.SetEndTime(0, 0);
    return TRUE;
}
