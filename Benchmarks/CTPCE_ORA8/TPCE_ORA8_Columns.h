// The column tables of the TPC-E loaders on Oracle: per table its INSERT
// and, in the INSERT's order, X(kind, field of the row record, placeholder,
// element bytes). Kinds: INT (4-byte int), REAL (double), ID (64-bit id sent
// as a double), TEXT (cut to the element less its terminator), DATE
// ("%m/%d/%Y", no time of day), YN ("Y"/"N") and BIT ("1"/"0") flags.
#pragma once

// The INSERTs of the holdings, also written by the holding-history loader.
#define TPCE_ORA8_HOLDING_INSERT                                                                          \
    "INSERT INTO E_HOLDING(H_T_ID, H_CA_ID, H_S_SYMB, H_DTS, H_PRICE, H_QTY) VALUES (:h_t_id, :h_ca_id, " \
    ":h_s_symb, TO_DATE(:h_dts,'mm/dd/YYYY'), :h_price, :h_qty)"
// Two column lists supply these placeholders from different records:
// TPCE_ORA8_E_HOLDING_SUMMARY_COLUMNS and TPCE_ORA8_HOLDING_SUMMARY_COLUMNS. A placeholder renamed
// here has to be renamed in both.
#define TPCE_ORA8_HOLDING_SUMMARY_INSERT \
    "INSERT INTO E_HOLDING_SUMMARY(HS_CA_ID, HS_S_SYMB, HS_QTY) VALUES (:hs_ca_id, :hs_s_symb, :hs_qty)"

// The loaders that copy their generator's rows, one array row each:
// X(table, job id, array rows, INSERT).
#define TPCE_ORA8_ROW_LOADERS(X) \
    X(E_CHARGE, 412, 15, \
      "INSERT INTO E_CHARGE(CH_TT_ID,CH_C_TIER, CH_CHRG) VALUES (:ch_tt_id,:ch_c_tier,:ch_chrg)") \
    X(E_COMMISSION_RATE, 413, 240, \
      "INSERT INTO E_COMMISSION_RATE(CR_C_TIER, CR_TT_ID, CR_EX_ID, CR_FROM_QTY, CR_TO_QTY, CR_RATE) VALUES (:cr_c_tier, :cr_tt_id, :cr_ex_id, :cr_from_qty, :cr_to_qty, :cr_rate)") \
    X(E_TRADE_TYPE, 418, 5, \
      "INSERT INTO E_TRADE_TYPE(TT_ID,TT_NAME, TT_IS_SELL, TT_IS_MRKT) VALUES (:tt_id,:tt_name,:tt_is_sell,:tt_is_mrkt)") \
    X(E_EXCHANGE, 422, 4, \
      "INSERT INTO E_EXCHANGE(EX_ID, EX_NAME, EX_NUM_SYMB, EX_OPEN, EX_CLOSE, EX_DESC, EX_AD_ID) VALUES (:ex_id, :ex_name, :ex_num_symb, :ex_open, :ex_close, :ex_desc, :ex_ad_id)") \
    X(E_INDUSTRY, 424, 102, \
      "INSERT INTO E_INDUSTRY(IN_ID, IN_NAME, IN_SC_ID) VALUES (:in_id, :in_name, :in_sc_id)") \
    X(E_SECTOR, 428, 12, \
      "INSERT INTO E_SECTOR(SC_ID,SC_NAME) VALUES (:sc_id, :sc_name)") \
    X(E_STATUS_TYPE, 431, 5, \
      "INSERT INTO E_STATUS_TYPE(ST_ID,ST_NAME) VALUES (:st_id,:st_name)") \
    X(E_TAXRATE, 432, 320, \
      "INSERT INTO E_TAXRATE(TX_ID, TX_NAME, TX_RATE) VALUES (:tx_id, :tx_name, :tx_rate)") \
    X(E_ZIP_CODE, 433, 1000, \
      "INSERT INTO E_ZIP_CODE(ZC_CODE, ZC_TOWN, ZC_DIV) VALUES (:zc_code, :zc_town, :zc_div)") \
    X(E_CUSTOMER, 402, 1000, \
      "INSERT INTO E_CUSTOMER(C_ID, C_TAX_ID, C_ST_ID, C_L_NAME, C_F_NAME, C_M_NAME, C_GNDR, C_TIER, C_DOB, C_AD_ID, C_CTRY_1, C_AREA_1, C_LOCAL_1, C_EXT_1, C_CTRY_2, C_AREA_2, C_LOCAL_2, C_EXT_2, C_CTRY_3, C_AREA_3, C_LOCAL_3, C_EXT_3, C_EMAIL_1, C_EMAIL_2) VALUES (:c_id, :c_tax_id, :c_st_id, :c_l_name, :c_f_name, :c_m_name, :c_gndr, :c_tier, TO_DATE(:c_dob,'mm/dd/YYYY'), :c_ad_id, :c_ctry_1, :c_area_1, :c_local_1, :c_ext_1, :c_ctry_2, :c_area_2, :c_local_2, :c_ext_2, :c_ctry_3, :c_area_3, :c_local_3, :c_ext_3, :c_email_1, :c_email_2)") \
    X(E_CUSTOMER_TAXRATE, 404, 1000, \
      "INSERT INTO E_CUSTOMER_TAXRATE(CX_TX_ID, CX_C_ID) VALUES (:cx_tx_id, :cx_c_id )") \
    X(E_ACCOUNT_PERMISSION, 401, 1000, \
      "INSERT INTO E_ACCOUNT_PERMISSION(AP_CA_ID, AP_ACL, AP_TAX_ID, AP_L_NAME, AP_F_NAME) VALUES (:ap_ca_id, :ap_acl, :ap_tax_id, :ap_lname, :ap_fname)") \
    X(E_ADDRESS, 430, 1000, \
      "INSERT INTO E_ADDRESS(AD_ID, AD_LINE1, AD_LINE2, AD_ZC_CODE, AD_CTRY) VALUES (:ad_id, :ad_line1, :ad_line2, :ad_zc_code, :ad_ctry)") \
    X(E_BROKER, 410, 1000, \
      "INSERT INTO E_BROKER(B_ID, B_ST_ID, B_NAME, B_NUM_TRADES, B_COMM_TOTAL) VALUES (:b_id, :b_st_id, :b_name, :b_num_trades, :b_comm_total)") \
    X(E_COMPANY, 419, 1000, \
      "INSERT INTO E_COMPANY(CO_ID, CO_ST_ID, CO_NAME, CO_IN_ID, CO_SP_RATE, CO_CEO, CO_AD_ID, CO_DESC, CO_OPEN_DATE) VALUES (:co_id, :co_st_id, :co_name, :co_in_id, :co_sp_rate, :co_ceo, :co_ad_id, :co_desc, TO_DATE(:co_open_date,'mm/dd/YYYY'))") \
    X(E_COMPANY_COMPETITOR, 420, 1000, \
      "INSERT INTO E_COMPANY_COMPETITOR(CP_CO_ID, CP_COMP_CO_ID, CP_IN_ID) VALUES (:cp_co_id, :cp_comp_co_id, :cp_in_id)") \
    X(E_FINANCIAL, 423, 1000, \
      "INSERT INTO E_FINANCIAL(FI_CO_ID, FI_YEAR, FI_QTR, FI_QTR_START_DATE, FI_REVENUE, FI_NET_EARN, FI_BASIC_EPS, FI_DILUT_EPS, FI_MARGIN, FI_INVENTORY, FI_ASSETS, FI_LIABILITY, FI_OUT_BASIC, FI_OUT_DILUT) VALUES (:fi_co_id, :fi_year, :fi_qtr, TO_DATE(:fi_qtr_start_date,'mm/dd/YYYY'), :fi_revenue, :fi_net_earn, :fi_basic_eps, :fi_dilut_eps, :fi_margin, :fi_inventory, :fi_assets, :fi_liability, :fi_out_basic, :fi_out_dilut)") \
    X(E_LAST_TRADE, 425, 1000, \
      "INSERT INTO E_LAST_TRADE(LT_S_SYMB, LT_DTS, LT_PRICE, LT_OPEN_PRICE, LT_VOL)  VALUES (:lt_s_symb, TO_DATE(:lt_dts,'mm/dd/YYYY'), :lt_price, :lt_open_price, :lt_vol)") \
    X(E_NEWS_ITEM, 426, 1000, \
      "INSERT INTO E_NEWS_ITEM(NI_ID, NI_HEADLINE, NI_SUMMARY, NI_ITEM, NI_DTS, NI_SOURCE, NI_AUTHOR)  VALUES (:ni_id,  :ni_headline, :ni_summary, :ni_item, TO_DATE(:ni_dts,'mm/dd/YYYY'), :ni_source, :ni_author)") \
    X(E_NEWS_XREF, 427, 1000, \
      "INSERT INTO E_NEWS_XREF(NX_NI_ID, NX_CO_ID) VALUES (:nx_ni_id,  :nx_co_id)") \
    X(E_SECURITY, 429, 1000, \
      "INSERT INTO E_SECURITY(S_SYMB, S_ISSUE, S_ST_ID, S_NAME, S_EX_ID, S_CO_ID, S_NUM_OUT, S_START_DATE, S_EXCH_DATE, S_PE, S_52WK_HIGH, S_52WK_HIGH_DATE, S_52WK_LOW, S_52WK_LOW_DATE, S_DIVIDEND, S_YIELD )  VALUES (:s_symb,  :s_issue, :s_st_id, :s_name, :s_ex_id, :s_co_id, :s_num_out, TO_DATE(:s_start_date,'mm/dd/YYYY'), TO_DATE(:s_exch_date,'mm/dd/YYYY'), :s_pe, :s_52wk_high, TO_DATE(:s_52wk_high_date,'mm/dd/YYYY'), :s_52wk_low, TO_DATE(:s_52wk_low_date,'mm/dd/YYYY'), :s_dividend, :s_yield)") \
    X(E_WATCH_ITEM, 408, 1000, \
      "INSERT INTO E_WATCH_ITEM(WI_WL_ID, WI_S_SYMB) VALUES (:wi_wl_id, :wi_s_symb)") \
    X(E_HOLDING, 405, 1000, \
      TPCE_ORA8_HOLDING_INSERT) \
    X(E_HOLDING_SUMMARY, 407, 1000, \
      TPCE_ORA8_HOLDING_SUMMARY_INSERT) \
    X(E_SETTLEMENT, 414, 1000, \
      "INSERT INTO E_SETTLEMENT(SE_T_ID, SE_CASH_TYPE, SE_CASH_DUE_DATE, SE_AMT) VALUES (:se_t_id, :se_cash_type, TO_DATE(:se_cash_due_date,'mm/dd/YYYY'), :se_amt)") \
    X(E_TRADE, 415, 1000, \
      "INSERT INTO E_TRADE(T_ID, T_DTS, T_ST_ID, T_TT_ID, T_IS_CASH, T_S_SYMB, T_QTY, T_BID_PRICE, T_CA_ID, T_EXEC_NAME, T_TRADE_PRICE, T_CHRG, T_COMM, T_TAX, T_LIFO) VALUES (:t_id, TO_DATE(:t_dts,'mm/dd/YYYY'), :t_st_id, :t_tt_id, :t_is_cash, :t_s_symb, :t_qty, :t_bid_price, :t_ca_id, :t_exec_name, :t_trade_price, :t_chrg, :t_comm, :t_tax, :t_lifo)")

// The list produces nothing by itself; the X passed in decides what becomes of a column, so one
// list can serve several expansions. The placeholder is written without the colon it has in the
// INSERT and must otherwise match it. One row takes 4 + 4 + 8 = 16 bytes, so the 15 array rows
// take 240.
#define TPCE_ORA8_E_CHARGE_COLUMNS(X) \
    X(TEXT, CH_TT_ID, "ch_tt_id", 4) \
    X(INT, CH_C_TIER, "ch_c_tier", 4) \
    X(REAL, CH_CHRG, "ch_chrg", 8)

// CR_TT_ID and CR_EX_ID have the element sizes of TT_ID and EX_ID in their own tables, so a code
// is cut at the same length on both sides. Both belong to the unique key PK_E_COMMISSION_RATE,
// where codes cut shorter could collide.
#define TPCE_ORA8_E_COMMISSION_RATE_COLUMNS(X) \
    X(INT, CR_C_TIER, "cr_c_tier", 4) \
    X(TEXT, CR_TT_ID, "cr_tt_id", 4) \
    X(TEXT, CR_EX_ID, "cr_ex_id", 7) \
    X(INT, CR_FROM_QTY, "cr_from_qty", 4) \
    X(INT, CR_TO_QTY, "cr_to_qty", 4) \
    X(REAL, CR_RATE, "cr_rate", 8)

// The two flags travel as one character and a terminator, hence 2 bytes. They are stored as "1" or
// "0", while the flags of E_TRADE are stored as "Y" or "N", so a query has to compare with the
// right pair.
#define TPCE_ORA8_E_TRADE_TYPE_COLUMNS(X) \
    X(TEXT, TT_ID, "tt_id", 4) \
    X(TEXT, TT_NAME, "tt_name", 13) \
    X(BIT, TT_IS_SELL, "tt_is_sell", 2) \
    X(BIT, TT_IS_MRKT, "tt_is_mrkt", 2)

// EX_OPEN and EX_CLOSE are sent as plain integers, not as DATE, and the INSERT accordingly has no
// TO_DATE around them.
#define TPCE_ORA8_E_EXCHANGE_COLUMNS(X) \
    X(TEXT, EX_ID, "ex_id", 7) \
    X(TEXT, EX_NAME, "ex_name", 101) \
    X(INT, EX_NUM_SYMB, "ex_num_symb", 4) \
    X(INT, EX_OPEN, "ex_open", 4) \
    X(INT, EX_CLOSE, "ex_close", 4) \
    X(TEXT, EX_DESC, "ex_desc", 151) \
    X(INT, EX_AD_ID, "ex_ad_id", 4)

// Both ids keep 2 characters. IN_SC_ID must stay as wide as SC_ID in E_SECTOR, and CO_IN_ID and
// CP_IN_ID as wide as IN_ID, for the values to match between the tables.
#define TPCE_ORA8_E_INDUSTRY_COLUMNS(X) \
    X(TEXT, IN_ID, "in_id", 3) \
    X(TEXT, IN_NAME, "in_name", 51) \
    X(TEXT, IN_SC_ID, "in_sc_id", 3)

// SC_ID keeps 2 characters and SC_NAME 30; the last byte of an element is the terminator.
#define TPCE_ORA8_E_SECTOR_COLUMNS(X) \
    X(TEXT, SC_ID, "sc_id", 3) \
    X(TEXT, SC_NAME, "sc_name", 31)

// The 4 characters of ST_ID are also what the status columns of customers, brokers, companies,
// securities, trades and trade history hold. Widening it here alone would leave longer codes cut
// in those tables.
#define TPCE_ORA8_E_STATUS_TYPE_COLUMNS(X) \
    X(TEXT, ST_ID, "st_id", 5) \
    X(TEXT, ST_NAME, "st_name", 11)

// TX_ID has the same 5 bytes as CX_TX_ID in E_CUSTOMER_TAXRATE, which refers to it. TX_RATE is a
// double, so a fractional rate is kept.
#define TPCE_ORA8_E_TAXRATE_COLUMNS(X) \
    X(TEXT, TX_ID, "tx_id", 5) \
    X(TEXT, TX_NAME, "tx_name", 51) \
    X(REAL, TX_RATE, "tx_rate", 8)

// The code is text, so leading zeros survive. Its 12 characters match AD_ZC_CODE in E_ADDRESS.
#define TPCE_ORA8_E_ZIP_CODE_COLUMNS(X) \
    X(TEXT, ZC_CODE, "zc_code", 13) \
    X(TEXT, ZC_TOWN, "zc_town", 81) \
    X(TEXT, ZC_DIV, "zc_div", 81)

// The three telephone numbers are groups of four columns with equal sizes, 4, 4, 11 and 6 bytes,
// so a field put into the wrong group would still compile. C_M_NAME and C_GNDR keep a single
// character. C_DOB needs 10 characters and a terminator for a date such as 01/31/1970, which fits
// the 12 bytes.
#define TPCE_ORA8_E_CUSTOMER_COLUMNS(X) \
    X(INT, C_ID, "c_id", 4) \
    X(TEXT, C_TAX_ID, "c_tax_id", 21) \
    X(TEXT, C_ST_ID, "c_st_id", 5) \
    X(TEXT, C_L_NAME, "c_l_name", 31) \
    X(TEXT, C_F_NAME, "c_f_name", 31) \
    X(TEXT, C_M_NAME, "c_m_name", 2) \
    X(TEXT, C_GNDR, "c_gndr", 2) \
    X(INT, C_TIER, "c_tier", 4) \
    X(DATE, C_DOB, "c_dob", 12) \
    X(INT, C_AD_ID, "c_ad_id", 4) \
    X(TEXT, C_CTRY_1, "c_ctry_1", 4) \
    X(TEXT, C_AREA_1, "c_area_1", 4) \
    X(TEXT, C_LOCAL_1, "c_local_1", 11) \
    X(TEXT, C_EXT_1, "c_ext_1", 6) \
    X(TEXT, C_CTRY_2, "c_ctry_2", 4) \
    X(TEXT, C_AREA_2, "c_area_2", 4) \
    X(TEXT, C_LOCAL_2, "c_local_2", 11) \
    X(TEXT, C_EXT_2, "c_ext_2", 6) \
    X(TEXT, C_CTRY_3, "c_ctry_3", 4) \
    X(TEXT, C_AREA_3, "c_area_3", 4) \
    X(TEXT, C_LOCAL_3, "c_local_3", 11) \
    X(TEXT, C_EXT_3, "c_ext_3", 6) \
    X(TEXT, C_EMAIL_1, "c_email_1", 51) \
    X(TEXT, C_EMAIL_2, "c_email_2", 51)

// The tax id comes first, as in the INSERT, although the primary key starts with CX_C_ID.
#define TPCE_ORA8_E_CUSTOMER_TAXRATE_COLUMNS(X) \
    X(TEXT, CX_TX_ID, "cx_tx_id", 5) \
    X(INT, CX_C_ID, "cx_c_id", 4)

// The field names are those of the row record and differ from the columns, so the placeholder is
// what links a field to its column. The name placeholders are ap_lname and ap_fname, not spelled
// like AP_L_NAME and AP_F_NAME. AP_TAX_ID is as wide as C_TAX_ID in E_CUSTOMER.
#define TPCE_ORA8_E_ACCOUNT_PERMISSION_COLUMNS(X) \
    X(INT, nCAID, "ap_ca_id", 4) \
    X(TEXT, szACL, "ap_acl", 5) \
    X(TEXT, strTaxID, "ap_tax_id", 21) \
    X(TEXT, strLName, "ap_lname", 31) \
    X(TEXT, strFName, "ap_fname", 31)

// AD_ID is a 4-byte integer, as are the C_AD_ID, CO_AD_ID and EX_AD_ID columns that carry address
// ids.
#define TPCE_ORA8_E_ADDRESS_COLUMNS(X) \
    X(INT, AD_ID, "ad_id", 4) \
    X(TEXT, AD_LINE1, "ad_line1", 81) \
    X(TEXT, AD_LINE2, "ad_line2", 81) \
    X(TEXT, AD_ZC_CODE, "ad_zc_code", 13) \
    X(TEXT, AD_CTRY, "ad_ctry", 81)

// B_NAME may repeat between brokers: both secondary indexes on it also contain B_ID, which keeps
// them unique.
#define TPCE_ORA8_E_BROKER_COLUMNS(X) \
    X(INT, B_ID, "b_id", 4) \
    X(TEXT, B_ST_ID, "b_st_id", 5) \
    X(TEXT, B_NAME, "b_name", 101) \
    X(INT, B_NUM_TRADES, "b_num_trades", 4) \
    X(REAL, B_COMM_TOTAL, "b_comm_total", 8)

// CO_SP_RATE is a text of up to 4 characters, unlike CR_RATE and TX_RATE, which are doubles.
#define TPCE_ORA8_E_COMPANY_COLUMNS(X) \
    X(INT, CO_ID, "co_id", 4) \
    X(TEXT, CO_ST_ID, "co_st_id", 5) \
    X(TEXT, CO_NAME, "co_name", 61) \
    X(TEXT, CO_IN_ID, "co_in_id", 3) \
    X(TEXT, CO_SP_RATE, "co_sp_rate", 5) \
    X(TEXT, CO_CEO, "co_ceo", 101) \
    X(INT, CO_AD_ID, "co_ad_id", 4) \
    X(TEXT, CO_DESC, "co_desc", 151) \
    X(DATE, CO_OPEN_DATE, "co_open_date", 12)

// The first two columns are both company ids of the same kind and size, so exchanging their fields
// would compile and silently reverse the relation. A company can have several rows:
// PK_E_COMPANY_COMPETITOR is unique only over the three columns together, and the index on
// CP_CO_ID alone is not unique.
#define TPCE_ORA8_E_COMPANY_COMPETITOR_COLUMNS(X) \
    X(INT, CP_CO_ID, "cp_co_id", 4) \
    X(INT, CP_COMP_CO_ID, "cp_comp_co_id", 4) \
    X(TEXT, CP_IN_ID, "cp_in_id", 3)

// The amounts are doubles, while the two share counts are 4-byte integers and so end at
// 2147483647. fi_qtr is also the beginning of fi_qtr_start_date; they are separate placeholders,
// which matters to anyone who edits the INSERT by search and replace.
#define TPCE_ORA8_E_FINANCIAL_COLUMNS(X) \
    X(INT, FI_CO_ID, "fi_co_id", 4) \
    X(INT, FI_YEAR, "fi_year", 4) \
    X(INT, FI_QTR, "fi_qtr", 4) \
    X(DATE, FI_QTR_START_DATE, "fi_qtr_start_date", 12) \
    X(REAL, FI_REVENUE, "fi_revenue", 8) \
    X(REAL, FI_NET_EARN, "fi_net_earn", 8) \
    X(REAL, FI_BASIC_EPS, "fi_basic_eps", 8) \
    X(REAL, FI_DILUT_EPS, "fi_dilut_eps", 8) \
    X(REAL, FI_MARGIN, "fi_margin", 8) \
    X(REAL, FI_INVENTORY, "fi_inventory", 8) \
    X(REAL, FI_ASSETS, "fi_assets", 8) \
    X(REAL, FI_LIABILITY, "fi_liability", 8) \
    X(INT, FI_OUT_BASIC, "fi_out_basic", 4) \
    X(INT, FI_OUT_DILUT, "fi_out_dilut", 4)

// LT_DTS carries only the day, so Oracle stores it with the time 00:00:00. The 16 bytes of
// LT_S_SYMB, 15 characters and the terminator, are the size of the symbol columns in the other
// lists as well; they have to change together.
#define TPCE_ORA8_E_LAST_TRADE_COLUMNS(X) \
    X(TEXT, LT_S_SYMB, "lt_s_symb", 16) \
    X(DATE, LT_DTS, "lt_dts", 12) \
    X(REAL, LT_PRICE, "lt_price", 8) \
    X(REAL, LT_OPEN_PRICE, "lt_open_price", 8) \
    X(INT, LT_VOL, "lt_vol", 4)

// Longer texts are shortened, not refused: NI_HEADLINE after 80 characters, NI_SUMMARY after 255
// and NI_ITEM after 49. The element sizes add up to 465 bytes a row, or 465000 for the 1000 array
// rows.
#define TPCE_ORA8_E_NEWS_ITEM_COLUMNS(X) \
    X(INT, NI_ID, "ni_id", 4) \
    X(TEXT, NI_HEADLINE, "ni_headline", 81) \
    X(TEXT, NI_SUMMARY, "ni_summary", 256) \
    X(TEXT, NI_ITEM, "ni_item", 50) \
    X(DATE, NI_DTS, "ni_dts", 12) \
    X(TEXT, NI_SOURCE, "ni_source", 31) \
    X(TEXT, NI_AUTHOR, "ni_author", 31)

// Both ids have the same kind and size, so a swap would go unnoticed by the compiler. The news id
// comes first here, while PK_E_NEWS_XREF starts with the company.
#define TPCE_ORA8_E_NEWS_XREF_COLUMNS(X) \
    X(INT, NX_NI_ID, "nx_ni_id", 4) \
    X(INT, NX_CO_ID, "nx_co_id", 4)

// The four DATE columns are exactly the ones wrapped in TO_DATE in the INSERT; changing a kind
// here means changing the INSERT too. s_52wk_high and s_52wk_low are numbers, and the similar
// names ending in _date are the days belonging to them.
#define TPCE_ORA8_E_SECURITY_COLUMNS(X) \
    X(TEXT, S_SYMB, "s_symb", 16) \
    X(TEXT, S_ISSUE, "s_issue", 7) \
    X(TEXT, S_ST_ID, "s_st_id", 5) \
    X(TEXT, S_NAME, "s_name", 71) \
    X(TEXT, S_EX_ID, "s_ex_id", 7) \
    X(INT, S_CO_ID, "s_co_id", 4) \
    X(INT, S_NUM_OUT, "s_num_out", 4) \
    X(DATE, S_START_DATE, "s_start_date", 12) \
    X(DATE, S_EXCH_DATE, "s_exch_date", 12) \
    X(REAL, S_PE, "s_pe", 8) \
    X(REAL, S_52WK_HIGH, "s_52wk_high", 8) \
    X(DATE, S_52WK_HIGH_DATE, "s_52wk_high_date", 12) \
    X(REAL, S_52WK_LOW, "s_52wk_low", 8) \
    X(DATE, S_52WK_LOW_DATE, "s_52wk_low_date", 12) \
    X(REAL, S_DIVIDEND, "s_dividend", 8) \
    X(REAL, S_YIELD, "s_yield", 8)

// nWLID carries a WL_ID of E_WATCH_LIST and has the same INT kind. The field names come from the
// row record, not from the table.
#define TPCE_ORA8_E_WATCH_ITEM_COLUMNS(X) \
    X(INT, nWLID, "wi_wl_id", 4) \
    X(TEXT, strSymb, "wi_s_symb", 16)

// The trade id goes out as a double, which represents whole numbers exactly only up to 2 to the
// power of 53, that is 9007199254740992; two larger ids could become equal. H_DTS keeps no time,
// so holdings of one account, symbol and day are told apart in E_HOLDING_INDX1 by H_T_ID alone.
#define TPCE_ORA8_E_HOLDING_COLUMNS(X) \
    X(ID, iTID, "h_t_id", 8) \
    X(INT, iCAID, "h_ca_id", 4) \
    X(TEXT, strSymb, "h_s_symb", 16) \
    X(DATE, mtDTS, "h_dts", 12) \
    X(REAL, fPrice, "h_price", 8) \
    X(INT, iQTY, "h_qty", 4)

// These fields belong to the summary generator's own row. The same three placeholders are filled
// from holding records by TPCE_ORA8_HOLDING_SUMMARY_COLUMNS, so kinds and sizes have to agree
// between the two lists.
#define TPCE_ORA8_E_HOLDING_SUMMARY_COLUMNS(X) \
    X(INT, HS_CA_ID, "hs_ca_id", 4) \
    X(TEXT, HS_S_SYMB, "hs_s_symb", 16) \
    X(INT, HS_QTY, "hs_qty", 4)

// SE_T_ID is sent like T_ID of E_TRADE, as a double, so both tables receive the same value for a
// trade.
#define TPCE_ORA8_E_SETTLEMENT_COLUMNS(X) \
    X(ID, SE_T_ID, "se_t_id", 8) \
    X(TEXT, SE_CASH_TYPE, "se_cash_type", 41) \
    X(DATE, SE_CASH_DUE_DATE, "se_cash_due_date", 12) \
    X(INT, SE_AMT, "se_amt", 4)

// T_IS_CASH and T_LIFO are stored as "Y" or "N"; using BIT instead would fit the 2 bytes just as
// well but store other characters. T_DTS loses its time of day, so trades of one day are equal in
// it, and the unique indexes on account or symbol and date rely on T_ID as their last column. A
// row takes 162 bytes, so 1000 array rows take 162000.
#define TPCE_ORA8_E_TRADE_COLUMNS(X) \
    X(ID, T_ID, "t_id", 8) \
    X(DATE, T_DTS, "t_dts", 12) \
    X(TEXT, T_ST_ID, "t_st_id", 5) \
    X(TEXT, T_TT_ID, "t_tt_id", 4) \
    X(YN, T_IS_CASH, "t_is_cash", 2) \
    X(TEXT, T_S_SYMB, "t_s_symb", 16) \
    X(INT, T_QTY, "t_qty", 4) \
    X(REAL, T_BID_PRICE, "t_bid_price", 8) \
    X(INT, T_CA_ID, "t_ca_id", 4) \
    X(TEXT, T_EXEC_NAME, "t_exec_name", 65) \
    X(REAL, T_TRADE_PRICE, "t_trade_price", 8) \
    X(REAL, T_CHRG, "t_chrg", 8) \
    X(REAL, T_COMM, "t_comm", 8) \
    X(REAL, T_TAX, "t_tax", 8) \
    X(YN, T_LIFO, "t_lifo", 2)

// The rows the compound loaders write.
#define TPCE_ORA8_E_CUSTOMER_ACCOUNT_COLUMNS(X) \
    X(INT, CA_ID, "ca_id", 4) \
    X(INT, CA_B_ID, "ca_b_id", 4) \
    X(INT, CA_C_ID, "ca_c_id", 4) \
    X(TEXT, CA_NAME, "ca_name", 51) \
    X(INT, CA_TAX_ST, "ca_tax_st", 4) \
    X(REAL, CA_BAL, "ca_bal", 8)

// WL_ID is the value that E_WATCH_ITEM repeats as WI_WL_ID, and WL_C_ID is sent as the same 4-byte
// integer as C_ID.
#define TPCE_ORA8_E_WATCH_LIST_COLUMNS(X) \
    X(INT, WL_ID, "wl_id", 4) \
    X(INT, WL_C_ID, "wl_c_id", 4)

// A date without a time is enough for the key here: PK_E_DAILY_MARKET is unique over symbol and
// date, so it allows one row per symbol and day.
#define TPCE_ORA8_E_DAILY_MARKET_COLUMNS(X) \
    X(DATE, DM_DATE, "dm_date", 12) \
    X(TEXT, DM_S_SYMB, "dm_s_symb", 16) \
    X(REAL, DM_CLOSE, "dm_close", 8) \
    X(REAL, DM_HIGH, "dm_high", 8) \
    X(REAL, DM_LOW, "dm_low", 8) \
    X(INT, DM_VOL, "dm_vol", 4)

// CT_T_ID alone is the primary key, so a trade can have at most one cash transaction. CT_NAME is
// cut after 100 characters.
#define TPCE_ORA8_E_CASH_TRANSACTION_COLUMNS(X) \
    X(ID, CT_T_ID, "ct_t_id", 8) \
    X(DATE, CT_DTS, "ct_dts", 12) \
    X(REAL, CT_AMT, "ct_amt", 8) \
    X(TEXT, CT_NAME, "ct_name", 101)

// With only the day in th_dts, several states that a trade reaches on one day have equal dates,
// and their order cannot be read back from it. The primary key tells them apart by th_st_id.
#define TPCE_ORA8_E_TRADE_HISTORY_COLUMNS(X) \
    X(ID, nTradeID, "th_t_id", 8) \
    X(DATE, dtDate, "th_dts", 12) \
    X(TEXT, szType, "th_st_id", 5)

// The two trade ids have the same kind and size, so exchanging the fields would compile and store
// them the wrong way round. HH_H_T_ID comes first, as in the primary key; E_HOLDING_HISTORY_INDX1
// has the opposite order.
#define TPCE_ORA8_E_HOLDING_HISTORY_COLUMNS(X) \
    X(ID, HH_H_T_ID, "hh_h_t_id", 8) \
    X(ID, HH_T_ID, "hh_t_id", 8) \
    X(INT, HH_BEFORE_QTY, "hh_before_qty", 4) \
    X(INT, HH_AFTER_QTY, "hh_after_qty", 4)

// E_HOLDING_SUMMARY from the holdings the history builds.
#define TPCE_ORA8_HOLDING_SUMMARY_COLUMNS(X) \
    X(INT, iCAID, "hs_ca_id", 4) \
    X(TEXT, strSymb, "hs_s_symb", 16) \
    X(INT, iQTY, "hs_qty", 4)
