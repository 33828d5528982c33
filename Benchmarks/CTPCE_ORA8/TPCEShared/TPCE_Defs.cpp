/*
 * Turns table positions, index positions and job ids into the captions, SQL texts and definitions
 * that the TPC-E jobs work from. Tables and indexes are addressed by position but refresh jobs by
 * id, so the two kinds of number must not be mixed. The index functions read TPCE_INDEX_DEFS,
 * whose table field leads on to TPCE_TABLE_NAMES; refresh jobs are found in TPCE_REFRESH_DEFS. The
 * tables are constant and the functions only read them, so no call has to come before another. The
 * caption and SQL functions do not check the position they are given, while TPCE_DataSetTable and
 * TPCE_RefreshDef answer -1 and null for a number they do not know.
 */
#include "TPCE_Defs.h"

#include "CDS_TPCE.h"

// The macro drops n and keeps only the name, so a name's place comes from its line in TPCE_TABLES.
// The lines must therefore stay in ascending position without gaps, or the names no longer agree
// with the TPCE_T_ values.
const char* const TPCE_TABLE_NAMES[TPCE_SCHEMA_TABLE_COUNT] = {
#define TPCE_TABLE_NAME(T, n) #T,
    TPCE_TABLES(TPCE_TABLE_NAME)
#undef TPCE_TABLE_NAME
};

// A position out of range also gives -1, so a caller has to test the result before using it as a
// generator number.
int TPCE_DataSetTable(int nTable)
{
    // The data set keeps the table order without E_TRADE_REQUEST.
    if (nTable < 0 || nTable >= TPCE_SCHEMA_TABLE_COUNT || nTable == TPCE_T_E_TRADE_REQUEST)
        return -1;
    // Tables behind the gap at 16 move down by one: E_TRADE_HISTORY stays 15, E_TRADE_TYPE goes
    // from 17 to 16 and E_ZIP_CODE from 32 to 31.
    return nTable < TPCE_T_E_TRADE_REQUEST ? nTable : nTable - 1;
}

// nTable must be 0 to 32, since it indexes the names directly. It is a position in TPCE_TABLES,
// not the result of TPCE_DataSetTable, which is one lower from E_TRADE_TYPE on.
KXString TPCE_TableCaption(const wchar_t* verb, int nTable)
{
    // The verb is made a KXString first because two plain character pointers cannot be joined with
    // +.
    return KXString(verb) + L" " + TPCE_TABLE_NAMES[nTable] + L" Table";
}

// The trailing blank is part of the caption, so an exact comparison with "Load E_TRADE Table"
// fails for the text returned here.
KXString TPCE_LoadCaption(int nTable)
{
    const KXString caption = TPCE_TableCaption(L"Load", nTable);
    return nTable == TPCE_T_E_TRADE_REQUEST ? caption : caption + L" ";
}

// ---------------------------------------------------------------------------
// Indexes

const TPCE_INDEX_DEF TPCE_INDEX_DEFS[TPCE_INDEX_COUNT] = {
    {301, TPCE_T_E_INDUSTRY, 1, "E_INDUSTRY_INDX1", "IN_NAME, IN_ID", true},
    {302, TPCE_T_E_INDUSTRY, 2, "E_INDUSTRY_INDX2", "IN_SC_ID, IN_ID", true},
    {303, TPCE_T_E_SECTOR, 1, "E_SECTOR_INDX1", "SC_NAME, SC_ID", true},
    {304, TPCE_T_E_TRADE_TYPE, 1, "E_TRADE_TYPE_INDX", "TT_ID, TT_IS_MRKT, TT_IS_SELL, TT_NAME", true},
    {305, TPCE_T_E_TRADE, 1, "E_TRADE_INDX1", "T_CA_ID, T_DTS, T_ID", true},
    {306, TPCE_T_E_TRADE, 2, "E_TRADE_INDX2", "T_S_SYMB, T_DTS, T_ID", true},
    {307, TPCE_T_E_BROKER, 1, "E_BROKER_INDX1", "B_NAME, B_ID", true},
    {308, TPCE_T_E_BROKER, 2, "E_BROKER_INDX2", "B_ID, B_NAME", true},
    {309, TPCE_T_E_HOLDING, 1, "E_HOLDING_INDX1", "H_CA_ID, H_S_SYMB, H_DTS, H_T_ID", true},
    {310, TPCE_T_E_HOLDING_HISTORY, 1, "E_HOLDING_HISTORY_INDX1", "HH_T_ID, HH_H_T_ID", true},
    {311, TPCE_T_E_TRADE_REQUEST, 1, "E_TRADE_REQUEST_INDX1", "TR_B_ID, TR_S_SYMB, TR_T_ID", true},
    {312, TPCE_T_E_TRADE_REQUEST, 2, "E_TRADE_REQUEST_INDX2", "TR_S_SYMB, TR_T_ID, TR_TT_ID, TR_BID_PRICE, TR_QTY",
     true},
    {313, TPCE_T_E_COMPANY, 1, "E_COMPANY_INDX1", "CO_NAME, CO_ID", true},
    {314, TPCE_T_E_COMPANY, 2, "E_COMPANY_INDX2", "CO_IN_ID, CO_ID", true},
    {315, TPCE_T_E_COMPANY_COMPETITOR, 1, "E_COMPANY_COMPETITOR_INDX1", "CP_CO_ID", false},
    {316, TPCE_T_E_CUSTOMER, 1, "E_CUSTOMER_INDX1", "C_TAX_ID, C_ID", true},
    {317, TPCE_T_E_CUSTOMER, 2, "E_CUSTOMER_INDX2", "C_ID, C_TIER", true},
    {318, TPCE_T_E_CUSTOMER_ACCOUNT, 1, "E_CUSTOMER_ACCOUNT_INDX1", "CA_C_ID, CA_ID", true},
    {319, TPCE_T_E_CUSTOMER_ACCOUNT, 2, "E_CUSTOMER_ACCOUNT_INDX2", "CA_B_ID, CA_ID, CA_C_ID", true},
    {320, TPCE_T_E_CUSTOMER_ACCOUNT, 3, "E_CUSTOMER_ACCOUNT_INDX3", "CA_ID, CA_B_ID, CA_C_ID, CA_TAX_ST, CA_NAME",
     true},
    {321, TPCE_T_E_DAILY_MARKET, 1, "E_DAILY_MARKET_INDX1", "DM_DATE, DM_S_SYMB", true},
    {322, TPCE_T_E_SECURITY, 1, "E_SECURITY_INDX1", "S_CO_ID, S_ISSUE, S_EX_ID, S_SYMB", true},
    {323, TPCE_T_E_SECURITY, 2, "E_SECURITY_INDX2", "S_CO_ID, S_NUM_OUT, S_SYMB", true},
    {324, TPCE_T_E_WATCH_LIST, 1, "E_WATCH_LIST_INDX1", "WL_C_ID, WL_ID", true},
    {325, TPCE_T_E_TRADE, 3, "E_TRADE_INDX3", "T_CA_ID", false},
    {330, TPCE_T_E_CHARGE, 0, "PK_E_CHARGE", "CH_TT_ID, CH_C_TIER", true},
    {331, TPCE_T_E_COMMISSION_RATE, 0, "PK_E_COMMISSION_RATE", "CR_C_TIER, CR_TT_ID, CR_EX_ID, CR_FROM_QTY", true},
    {332, TPCE_T_E_EXCHANGE, 0, "PK_E_EXCHANGE", "EX_ID", true},
    {333, TPCE_T_E_INDUSTRY, 0, "PK_E_INDUSTRY", "IN_ID", true},
    {334, TPCE_T_E_SECTOR, 0, "PK_E_SECTOR", "SC_ID", true},
    {335, TPCE_T_E_STATUS_TYPE, 0, "PK_E_STATUS_TYPE", "ST_ID", true},
    {336, TPCE_T_E_TAXRATE, 0, "PK_E_TAXRATE", "TX_ID", true},
    {337, TPCE_T_E_TRADE_TYPE, 0, "PK_E_TRADE_TYPE", "TT_ID", true},
    {338, TPCE_T_E_ZIP_CODE, 0, "PK_E_ZIP_CODE", "ZC_CODE", true},
    {339, TPCE_T_E_BROKER, 0, "PK_E_BROKER", "B_ID", true},
    {340, TPCE_T_E_TRADE_HISTORY, 0, "PK_E_TRADE_HISTORY", "TH_T_ID, TH_ST_ID", true},
    {341, TPCE_T_E_CASH_TRANSACTION, 0, "PK_E_CASH_TRANSACTION", "CT_T_ID", true},
    {342, TPCE_T_E_SETTLEMENT, 0, "PK_E_SETTLEMENT", "SE_T_ID", true},
    {343, TPCE_T_E_HOLDING, 0, "PK_E_HOLDING", "H_T_ID", true},
    {344, TPCE_T_E_HOLDING_HISTORY, 0, "PK_E_HOLDING_HISTORY", "HH_H_T_ID, HH_T_ID", true},
    {345, TPCE_T_E_HOLDING_SUMMARY, 0, "PK_E_HOLDING_SUMMARY", "HS_CA_ID, HS_S_SYMB", true},
    {346, TPCE_T_E_TRADE, 0, "PK_E_TRADE", "T_ID", true},
    {347, TPCE_T_E_TRADE_REQUEST, 0, "PK_E_TRADE_REQUEST", "TR_T_ID", true},
    {348, TPCE_T_E_ACCOUNT_PERMISSION, 0, "PK_E_ACCOUNT_PERMISSION", "AP_CA_ID, AP_TAX_ID", true},
    {349, TPCE_T_E_ADDRESS, 0, "PK_E_ADDRESS", "AD_ID", true},
    {350, TPCE_T_E_COMPANY, 0, "PK_E_COMPANY", "CO_ID", true},
    {351, TPCE_T_E_COMPANY_COMPETITOR, 0, "PK_E_COMPANY_COMPETITOR", "CP_CO_ID, CP_COMP_CO_ID, CP_IN_ID", true},
    {352, TPCE_T_E_CUSTOMER, 0, "PK_E_CUSTOMER", "C_ID", true},
    {353, TPCE_T_E_CUSTOMER_ACCOUNT, 0, "PK_E_CUSTOMER_ACCOUNT", "CA_ID", true},
    {354, TPCE_T_E_CUSTOMER_TAXRATE, 0, "PK_E_CUSTOMER_TAXRATE", "CX_C_ID, CX_TX_ID", true},
    {355, TPCE_T_E_DAILY_MARKET, 0, "PK_E_DAILY_MARKET", "DM_S_SYMB, DM_DATE", true},
    {356, TPCE_T_E_FINANCIAL, 0, "PK_E_FINANCIAL", "FI_CO_ID, FI_YEAR, FI_QTR", true},
    {357, TPCE_T_E_LAST_TRADE, 0, "PK_E_LAST_TRADE", "LT_S_SYMB", true},
    {358, TPCE_T_E_NEWS_ITEM, 0, "PK_E_NEWS_ITEM", "NI_ID", true},
    {359, TPCE_T_E_NEWS_XREF, 0, "PK_E_NEWS_XREF", "NX_CO_ID, NX_NI_ID", true},
    {360, TPCE_T_E_SECURITY, 0, "PK_E_SECURITY", "S_SYMB", true},
    {361, TPCE_T_E_WATCH_ITEM, 0, "PK_E_WATCH_ITEM", "WI_WL_ID, WI_S_SYMB", true},
    {362, TPCE_T_E_WATCH_LIST, 0, "PK_E_WATCH_LIST", "WL_ID", true},
};

// The entries are positions in TPCE_INDEX_DEFS, not job ids: 24 is E_TRADE_INDX3 (id 325), placed
// after 5 (id 306) and before 6 (id 307). Each position from 0 to 24 occurs once; the primary
// keys, from 25 on, are left out. A new secondary index needs an entry here as well as a higher
// count.
const int TPCE_SECONDARY_INDEX_ORDER[TPCE_SECONDARY_INDEX_COUNT] = {0,  1,  2,  3,  4,  5,  24, 6,  7,
                                                                     8,  9,  10, 11, 12, 13, 14, 15, 16,
                                                                     17, 18, 19, 20, 21, 22, 23};

// Primary keys are created as plain unique indexes too, not as constraints. Position 25 gives
// "CREATE UNIQUE INDEX PK_E_CHARGE ON E_CHARGE(CH_TT_ID, CH_C_TIER)" and position 24 gives "CREATE
// INDEX E_TRADE_INDX3 ON E_TRADE(T_CA_ID)". nIndex is the position and is not checked.
KXString TPCE_CreateIndexSQL(int nIndex)
{
    const TPCE_INDEX_DEF& def = TPCE_INDEX_DEFS[nIndex];
    return KXString(def.unique ? L"CREATE UNIQUE INDEX " : L"CREATE INDEX ") + def.name + L" ON "
        + TPCE_TABLE_NAMES[def.table] + L"(" + def.columns + L")";
}

// The index name alone identifies what is dropped, without its table. It comes from the same entry
// that TPCE_CreateIndexSQL uses, so a renamed entry no longer matches an index created under the
// old name.
KXString TPCE_DropIndexSQL(int nIndex) { return KXString(L"DROP INDEX ") + TPCE_INDEX_DEFS[nIndex].name; }

// With the verb "Create", position 5 gives "Create E_TRADE Index 2" and position 25 gives "Create
// E_CHARGE Primary Index".
KXString TPCE_IndexCaption(const wchar_t* verb, int nIndex)
{
    const TPCE_INDEX_DEF& def = TPCE_INDEX_DEFS[nIndex];
    KXString caption;
    // Number 0 marks a primary key, so a secondary index has to be numbered from 1 within its
    // table.
    if (def.number > 0)
        caption.Format(L"%s %s Index %d", verb, TPCE_TABLE_NAMES[def.table], def.number);
    else
        caption.Format(L"%s %s Primary Index", verb, TPCE_TABLE_NAMES[def.table]);
    return caption;
}

// ---------------------------------------------------------------------------
// Refresh jobs

namespace {

// N of the E_CASH_TRANSACTION job (926) only; the other trade-id jobs, 927 to 929, take N from a
// generator.
constexpr __int64 kTradesPerUnit = 17280000;
// N of the customer-key jobs 912, 913 and 925, counted in customers. Their keysPerCustomer says
// how many keys belong to one: 1, 10 and 1.
constexpr __int64 kCustomersPerUnit = 1000;

}  // namespace

// N counts keys, which need not be rows of the table itself: E_CUSTOMER_TAXRATE takes it from the
// E_CUSTOMER generator, E_FINANCIAL from E_COMPANY and E_TRADE_HISTORY from E_TRADE. countTable
// holds TPCE_E_ numbers of the data set, not TPCE_T_ positions. An entry gives either a generator
// or a count; where it has -1 and 0, as for the fixed, truncating and reloading jobs, there is no
// N. Job 926 is the only one whose tail keeps the start of the range.
const TPCE_REFRESH_DEF TPCE_REFRESH_DEFS[TPCE_REFRESH_JOB_COUNT] = {
    {901, "Refresh E_CHARGE", "E_CHARGE", "", TPCE_REFRESH_FIXED, -1, 0, 5000, 0, false},
    {902, "Refresh E_COMMISSION_RATE", "E_COMMISSION_RATE", "", TPCE_REFRESH_FIXED, -1, 0, 5000, 0, false},
    {903, "Refresh E_EXCHANGE", "E_EXCHANGE", "", TPCE_REFRESH_FIXED, -1, 0, 5000, 0, false},
    {904, "Refresh E_INDUSTRY", "E_INDUSTRY", "", TPCE_REFRESH_FIXED, -1, 0, 5000, 0, false},
    {905, "Refresh E_SECTOR", "E_SECTOR", "", TPCE_REFRESH_FIXED, -1, 0, 5000, 0, false},
    {906, "Refresh E_STATUS_TYPE", "E_STATUS_TYPE", "", TPCE_REFRESH_FIXED, -1, 0, 5000, 0, false},
    {907, "Refresh E_TAXRATE", "E_TAXRATE", "", TPCE_REFRESH_FIXED, -1, 0, 5000, 0, false},
    {908, "Refresh E_TRADE_TYPE", "E_TRADE_TYPE", "", TPCE_REFRESH_FIXED, -1, 0, 5000, 0, false},
    {909, "Refresh E_ZIP_CODE", "E_ZIP_CODE", "", TPCE_REFRESH_FIXED, -1, 0, 5000, 0, false},
    {910, "Refresh E_CUSTOMER", "E_CUSTOMER", "C_ID", TPCE_REFRESH_KEYS, TPCE_E_CUSTOMER, 0, 5000, 0, false},
    {911, "Refresh E_CUSTOMER_TAXRATE", "E_CUSTOMER_TAXRATE", "CX_C_ID", TPCE_REFRESH_KEYS, TPCE_E_CUSTOMER, 0, 2000,
     0, false},
    {912, "Refresh E_CUSTOMER_ACCOUNT", "E_CUSTOMER_ACCOUNT", "CA_C_ID", TPCE_REFRESH_CUSTOMER_KEYS, -1,
     kCustomersPerUnit, 1000, 1, false},
    {913, "Refresh E_ACCOUNT_PERMISSION", "E_ACCOUNT_PERMISSION", "AP_CA_ID", TPCE_REFRESH_CUSTOMER_KEYS, -1,
     kCustomersPerUnit, 5000, 10, false},
    {914, "Refresh E_ADDRESS", "E_ADDRESS", "AD_ID", TPCE_REFRESH_KEYS, TPCE_E_ADDRESS, 0, 5000, 0, false},
    {915, "Refresh E_BROKER", "E_BROKER", "B_ID", TPCE_REFRESH_KEYS, TPCE_E_BROKER, 0, 5000, 0, false},
    {916, "Refresh E_COMPANY", "E_COMPANY", "CO_ID", TPCE_REFRESH_KEYS, TPCE_E_COMPANY, 0, 5000, 0, false},
    {917, "Refresh E_COMPANY_COMPETITOR", "E_COMPANY_COMPETITOR", "CP_CO_ID", TPCE_REFRESH_KEYS, TPCE_E_COMPANY, 0,
     1500, 0, false},
    {918, "Refresh E_DAILY_MARKET", "E_DAILY_MARKET", "DM_S_SYMB", TPCE_REFRESH_RELOAD, -1, 0, 5000, 0, false},
    {919, "Refresh E_FINANCIAL", "E_FINANCIAL", "FI_CO_ID", TPCE_REFRESH_KEYS, TPCE_E_COMPANY, 0, 250, 0, false},
    {920, "Refresh E_LAST_TRADE", "E_LAST_TRADE", "LT_S_SYMB", TPCE_REFRESH_SYMBOLS, TPCE_E_LAST_TRADE, 0, 5000, 0,
     false},
    {921, "Refresh E_NEWS_ITEM", "E_NEWS_ITEM", "NI_ID", TPCE_REFRESH_KEYS, TPCE_E_NEWS_ITEM, 0, 5000, 0, false},
    {922, "Refresh E_NEWS_XREF", "E_NEWS_XREF", "NX_NI_ID", TPCE_REFRESH_KEYS, TPCE_E_NEWS_XREF, 0, 5000, 0, false},
    {923, "Refresh E_SECURITY", "E_SECURITY", "S_SYMB", TPCE_REFRESH_SYMBOLS, TPCE_E_SECURITY, 0, 5000, 0, false},
    {924, "Refresh E_WATCH_LIST", "E_WATCH_LIST", "WL_ID", TPCE_REFRESH_KEYS, TPCE_E_WATCH_LIST, 0, 5000, 0, false},
    {925, "Refresh E_WATCH_ITEM", "E_WATCH_ITEM", "WI_WL_ID", TPCE_REFRESH_CUSTOMER_KEYS, -1, kCustomersPerUnit, 50,
     1, false},
    {926, "Refresh E_CASH_TRANSACTION", "E_CASH_TRANSACTION", "CT_T_ID", TPCE_REFRESH_TRADES, -1, kTradesPerUnit,
     5000, 0, true},
    {927, "Refresh E_SETTLEMENT", "E_SETTLEMENT", "SE_T_ID", TPCE_REFRESH_TRADES, TPCE_E_SETTLEMENT, 0, 5000, 0,
     false},
    {928, "Refresh E_TRADE", "E_TRADE", "T_ID", TPCE_REFRESH_TRADES, TPCE_E_TRADE, 0, 5000, 0, false},
    {929, "Refresh E_TRADE_HISTORY", "E_TRADE_HISTORY", "TH_T_ID", TPCE_REFRESH_TRADES, TPCE_E_TRADE, 0, 5000, 0,
     false},
    {930, "Refresh E_HOLDING_SUMMARY", "E_HOLDING_SUMMARY", "HS_CA_ID", TPCE_REFRESH_TRUNCATE, -1, 0, 5000, 0, false},
    {931, "Refresh E_TRADE_REQUEST", "E_TRADE_REQUEST", "TR_T_ID", TPCE_REFRESH_TRUNCATE, -1, 0, 5000, 0, false},
    {932, "Refresh E_HOLDING_HISOTRY", "", "", TPCE_REFRESH_RELOAD, -1, 0, 5000, 0, false},
    {451, "Truncate E_HOLDING Table", "E_HOLDING", "", TPCE_REFRESH_TRUNCATE_JOB, -1, 0, 5000, 0, false},
    {452, "Truncate E_HOLDING_HISTORY Table", "E_HOLDING_HISTORY", "", TPCE_REFRESH_TRUNCATE_JOB, -1, 0, 5000, 0,
     false},
};

// Searches by id, so the truncate jobs 451 and 452 are found although they stand last. The pointer
// leads into the constant table: it stays valid for the whole run and must not be freed.
const TPCE_REFRESH_DEF* TPCE_RefreshDef(int nID)
{
    // The loop variable has to be a reference. With a copy, &def would point to a local that is
    // gone once the function returns.
    for (const TPCE_REFRESH_DEF& def : TPCE_REFRESH_DEFS)
        if (def.id == nID)
            return &def;
    return nullptr;
}

// These are job ids, unlike the positions in TPCE_SECONDARY_INDEX_ORDER. The order departs from
// the ids in two places: 918 and 925 come before 914, and 932 comes before 931. If an id were
// removed without lowering the count, the array would end in a 0, for which TPCE_RefreshDef gives
// null.
const int TPCE_REFRESH_ORDER[TPCE_ADDED_REFRESH_COUNT] = {901, 902, 903, 904, 905, 906, 907, 908, 909, 910, 911,
                                                          912, 913, 918, 925, 914, 915, 916, 917, 919, 920, 921,
                                                          922, 923, 924, 926, 927, 928, 929, 932, 931};
