/*
 * Supplies the SQL text and the job settings for creating and dropping the TPC-E tables and
 * indexes on Oracle. The CREATE TABLE texts are stored whole in an array, while the other
 * statements are put together from shared names or shared builder functions. Each set-up function
 * takes a job and a position, has KXC_SetUpJob give the job its id, kind and caption, and then
 * stores the statement in it; the code here sends nothing to a database itself. The position is
 * the one key that ties everything together, so the array, TPCE_TABLE_NAMES and TPCE_INDEX_DEFS
 * depend on the shared order, and callers must pass a position inside it.
 */
#include "TPCE_ORA8_Schema.h"

namespace {

// By position in the table order; the texts are those of every schema this
// plug-in has created.
const char* const kCreateTableSQL[TPCE_SCHEMA_TABLE_COUNT] = {
    // 101 E_ACCOUNT_PERMISSION
    "CREATE TABLE E_ACCOUNT_PERMISSION ("
    "AP_CA_ID\t\tNUMBER(11) NOT NULL, "
    "AP_ACL\t\t\tCHAR(4) NOT NULL, "
    "AP_TAX_ID\t\tCHAR(20) NOT NULL, "
    "AP_L_NAME\t\tCHAR(30) NOT NULL, "
    "AP_F_NAME\t\tCHAR(30) NOT NULL )",
    // 102 E_CUSTOMER
    "CREATE TABLE E_CUSTOMER ("
    "C_ID\t\tNUMBER(11), "
    "C_TAX_ID\tCHAR(20) NOT NULL, "
    "C_ST_ID\t\tCHAR(4) NOT NULL, "
    "C_L_NAME\tCHAR(30) NOT NULL, "
    "C_F_NAME\tCHAR(30) NOT NULL, "
    "C_M_NAME\tCHAR(1), "
    "C_GNDR\t\tCHAR(1), "
    "C_TIER\t\tNUMBER(1) NOT NULL, "
    "C_DOB\t\tDATE NOT NULL, "
    "C_AD_ID\t\tNUMBER(11) NOT NULL, "
    "C_CTRY_1\tCHAR(3), "
    "C_AREA_1\tCHAR(3), "
    "C_LOCAL_1\tCHAR(10), "
    "C_EXT_1\t\tCHAR(5), "
    "C_CTRY_2\tCHAR(3), "
    "C_AREA_2\tCHAR(3), "
    "C_LOCAL_2\tCHAR(10), "
    "C_EXT_2\t\tCHAR(5), "
    "C_CTRY_3\tCHAR(3), "
    "C_AREA_3\tCHAR(3), "
    "C_LOCAL_3\tCHAR(10), "
    "C_EXT_3\t\tCHAR(5), "
    "C_EMAIL_1\tCHAR(50), "
    "C_EMAIL_2\tCHAR(50) ) ",
    // 103 E_CUSTOMER_ACCOUNT
    "CREATE TABLE E_CUSTOMER_ACCOUNT ("
    "CA_ID\t\tNUMBER(11) NOT NULL, "
    "CA_B_ID\t\tNUMBER(11) NOT NULL, "
    "CA_C_ID\t\tNUMBER(11) NOT NULL, "
    "CA_NAME\t\tCHAR(50) NOT NULL, "
    "CA_TAX_ST\tNUMBER(1) NOT NULL, "
    "CA_BAL\t\tNUMBER(12,2) NOT NULL )",
    // 104 E_CUSTOMER_TAXRATE
    "CREATE TABLE E_CUSTOMER_TAXRATE ("
    "CX_TX_ID\tCHAR(4) NOT NULL, "
    "CX_C_ID\t\tNUMBER(11) NOT NULL ) ",
    // 105 E_HOLDING
    "CREATE TABLE E_HOLDING ("
    "H_T_ID\t\tNUMBER(15) NOT NULL, "
    "H_CA_ID\t\tNUMBER(11) NOT NULL, "
    "H_S_SYMB\tCHAR(15) NOT NULL, "
    "H_DTS\t\tDATE NOT NULL, "
    "H_PRICE\t\tNUMBER(8,2) NOT NULL, "
    "H_QTY\t\tNUMBER(9) NOT NULL )",
    // 106 E_HOLDING_HISTORY
    "CREATE TABLE E_HOLDING_HISTORY ("
    "HH_H_T_ID\t\tNUMBER(15) NOT NULL, "
    "HH_T_ID\t\t\tNUMBER(15) NOT NULL, "
    "HH_BEFORE_QTY\tNUMBER(9) NOT NULL, "
    "HH_AFTER_QTY\tNUMBER(9) NOT NULL ) ",
    // 107 E_HOLDING_SUMMARY
    "CREATE TABLE E_HOLDING_SUMMARY ("
    "HS_CA_ID\tNUMBER(11) NOT NULL, "
    "HS_S_SYMB\tCHAR(15) NOT NULL, "
    "HS_QTY\t\tNUMBER(9) NOT NULL )",
    // 108 E_WATCH_ITEM
    "CREATE TABLE E_WATCH_ITEM ("
    "WI_WL_ID\t\tNUMBER(11) NOT NULL, "
    "WI_S_SYMB\t\tCHAR(15) NOT NULL )",
    // 109 E_WATCH_LIST
    "CREATE TABLE E_WATCH_LIST ("
    "WL_ID\t\tNUMBER(11) NOT NULL, "
    "WL_C_ID\t\tNUMBER(11) NOT NULL ) ",
    // 110 E_BROKER
    "CREATE TABLE E_BROKER ("
    "B_ID\t\tNUMBER(11) NOT NULL, "
    "B_ST_ID\t\tCHAR(4) NOT NULL, "
    "B_NAME\t\tCHAR(100) NOT NULL, "
    "B_NUM_TRADES\tNUMBER(9) NOT NULL, "
    "B_COMM_TOTAL\tNUMBER(12,2) NOT NULL ) ",
    // 111 E_CASH_TRANSACTION
    "CREATE TABLE E_CASH_TRANSACTION ("
    "CT_T_ID\t\tNUMBER(15) NOT NULL, "
    "CT_DTS\t\tDATE NOT NULL, "
    "CT_AMT\t\tNUMBER(10,2) NOT NULL, "
    "CT_NAME\t\tCHAR(100) )",
    // 112 E_CHARGE
    "CREATE TABLE E_CHARGE ("
    "CH_TT_ID\tCHAR(3) NOT NULL, "
    "CH_C_TIER\tNUMBER(1) NOT NULL, "
    "CH_CHRG\t\tNUMBER(10,2) NOT NULL )",
    // 113 E_COMMISSION_RATE
    "CREATE TABLE E_COMMISSION_RATE ("
    "CR_C_TIER\tNUMBER(1) NOT NULL, "
    "CR_TT_ID\tCHAR(3) NOT NULL, "
    "CR_EX_ID\tCHAR(6) NOT NULL, "
    "CR_FROM_QTY\tNUMBER(9) NOT NULL, "
    "CR_TO_QTY\tNUMBER(9) NOT NULL, "
    "CR_RATE\t\tNUMBER(5,2) NOT NULL )",
    // 114 E_SETTLEMENT
    "CREATE TABLE E_SETTLEMENT ("
    "SE_T_ID\t\tNUMBER(15) NOT NULL, "
    "SE_CASH_TYPE CHAR(40) NOT NULL, "
    "SE_CASH_DUE_DATE\tDATE NOT NULL, "
    "SE_AMT\t\tNUMBER(10,2) NOT NULL ) ",
    // 115 E_TRADE
    "CREATE TABLE E_TRADE ("
    "T_ID\t\tNUMBER(15) NOT NULL, "
    "T_DTS\t\tDATE NOT NULL, "
    "T_ST_ID\t\tCHAR(4) NOT NULL, "
    "T_TT_ID\t\tCHAR(3) NOT NULL, "
    "T_IS_CASH\tCHAR(1) NOT NULL, "
    "T_S_SYMB\tCHAR(15) NOT NULL, "
    "T_QTY\t\tNUMBER(9) NOT NULL, "
    "T_BID_PRICE\t\tNUMBER(8,2) NOT NULL, "
    "T_CA_ID\t\t\tNUMBER(11) NOT NULL, "
    "T_EXEC_NAME\t\tCHAR(64) NOT NULL, "
    "T_TRADE_PRICE\tNUMBER(8,2)  NULL, "
    "T_CHRG\t\tNUMBER(10,2) NOT NULL, "
    "T_COMM\t\tNUMBER(10,2) NOT NULL, "
    "T_TAX\t\tNUMBER(10,2) NOT NULL, "
    "T_LIFO\t\tCHAR(1) NOT NULL )",
    // 116 E_TRADE_HISTORY
    "CREATE TABLE E_TRADE_HISTORY ("
    "TH_T_ID\t\tNUMBER(15) NOT NULL, "
    "TH_DTS\t\tDATE NOT NULL, "
    "TH_ST_ID\tCHAR(4) NOT NULL )",
    // 117 E_TRADE_REQUEST
    "CREATE TABLE E_TRADE_REQUEST ("
    "TR_T_ID\t\tNUMBER(15) NOT NULL, "
    "TR_TT_ID\tCHAR(3) NOT NULL, "
    "TR_S_SYMB\tCHAR(15) NOT NULL, "
    "TR_QTY\t\tNUMBER(9) NOT NULL, "
    "TR_BID_PRICE\tNUMBER(8,2) NOT NULL, "
    "TR_B_ID\t\tNUMBER(11) NOT NULL ) ",
    // 118 E_TRADE_TYPE
    "CREATE TABLE E_TRADE_TYPE ("
    "TT_ID\t\tCHAR(3) NOT NULL, "
    "TT_NAME\t\tCHAR(12) NOT NULL, "
    "TT_IS_SELL\tCHAR(1) NOT NULL, "
    "TT_IS_MRKT\t\tCHAR(1) NOT NULL ) ",
    // 119 E_COMPANY
    "CREATE TABLE E_COMPANY ("
    "CO_ID\t\tNUMBER(11) NOT NULL, "
    "CO_ST_ID\tCHAR(4) NOT NULL, "
    "CO_NAME\t\tCHAR(60) NOT NULL, "
    "CO_IN_ID\tCHAR(2) NOT NULL, "
    "CO_SP_RATE\tCHAR(4) NOT NULL, "
    "CO_CEO\t\tCHAR(100) NOT NULL, "
    "CO_AD_ID\tNUMBER(11) NOT NULL, "
    "CO_DESC\t\tCHAR(150) NOT NULL, "
    "CO_OPEN_DATE DATE ) ",
    // 120 E_COMPANY_COMPETITOR
    "CREATE TABLE E_COMPANY_COMPETITOR ("
    "CP_CO_ID\tNUMBER(11) NOT NULL, "
    "CP_COMP_CO_ID\tNUMBER(11) NOT NULL, "
    "CP_IN_ID\tCHAR(2) NOT NULL )",
    // 121 E_DAILY_MARKET
    "CREATE TABLE E_DAILY_MARKET ("
    "DM_DATE\t\tDATE NOT NULL, "
    "DM_S_SYMB\tCHAR(15) NOT NULL, "
    "DM_CLOSE\tNUMBER(8,2) NOT NULL, "
    "DM_HIGH\t\tNUMBER(8,2) NOT NULL, "
    "DM_LOW\t\tNUMBER(8,2) NOT NULL, "
    "DM_VOL\t\tNUMBER(12) NOT NULL ) ",
    // 122 E_EXCHANGE
    "CREATE TABLE E_EXCHANGE ("
    "EX_ID\t\tCHAR(6) NOT NULL, "
    "EX_NAME\t\tCHAR(100) NOT NULL, "
    "EX_NUM_SYMB\tNUMBER(6) NOT NULL, "
    "EX_OPEN\t\tNUMBER(4) NOT NULL, "
    "EX_CLOSE\tNUMBER(4) NOT NULL, "
    "EX_DESC\t\tCHAR(150), "
    "EX_AD_ID\tNUMBER(11) NOT NULL ) ",
    // 123 E_FINANCIAL
    "CREATE TABLE E_FINANCIAL ("
    "FI_CO_ID\tNUMBER(11) NOT NULL, "
    "FI_YEAR\t\tNUMBER(4) NOT NULL, "
    "FI_QTR\t\tNUMBER(1) NOT NULL, "
    "FI_QTR_START_DATE\tDATE NOT NULL, "
    "FI_REVENUE\t\tNUMBER(15,2) NOT NULL, "
    "FI_NET_EARN\t\tNUMBER(15,2) NOT NULL, "
    "FI_BASIC_EPS\tNUMBER(10,2) NOT NULL, "
    "FI_DILUT_EPS\tNUMBER(10,2) NOT NULL, "
    "FI_MARGIN\t\tNUMBER(10,2) NOT NULL, "
    "FI_INVENTORY\tNUMBER(15,2) NOT NULL, "
    "FI_ASSETS\t\tNUMBER(15,2) NOT NULL, "
    "FI_LIABILITY\tNUMBER(15,2) NOT NULL, "
    "FI_OUT_BASIC\tNUMBER(12) NOT NULL, "
    "FI_OUT_DILUT\tNUMBER(12) NOT NULL ) ",
    // 124 E_INDUSTRY
    "CREATE TABLE E_INDUSTRY ("
    "IN_ID\t\tCHAR(2) NOT NULL, "
    "IN_NAME\t\tCHAR(50) NOT NULL, "
    "IN_SC_ID\tCHAR(2) NOT NULL ) ",
    // 125 E_LAST_TRADE
    "CREATE TABLE E_LAST_TRADE ("
    "LT_S_SYMB\tCHAR(15) NOT NULL, "
    "LT_DTS\t\tDATE NOT NULL, "
    "LT_PRICE\tNUMBER(8,2) NOT NULL, "
    "LT_OPEN_PRICE\tNUMBER(8,2) NOT NULL, "
    "LT_VOL\t\tNUMBER(12) NOT NULL ) ",
    // 126 E_NEWS_ITEM
    "CREATE TABLE E_NEWS_ITEM ("
    "NI_ID\t\tNUMBER(11) NOT NULL, "
    "NI_HEADLINE\tCHAR(80) NOT NULL, "
    "NI_SUMMARY\t\tCHAR(255) NOT NULL, "
    "NI_ITEM\t\tCLOB NOT NULL, "
    "NI_DTS\t\tDATE NOT NULL, "
    "NI_SOURCE\tCHAR(30) NOT NULL, "
    "NI_AUTHOR\tCHAR(30) ) ",
    // 127 E_NEWS_XREF
    "CREATE TABLE E_NEWS_XREF ("
    "NX_NI_ID\tNUMBER(11) NOT NULL, "
    "NX_CO_ID\tNUMBER(11) NOT NULL )",
    // 128 E_SECTOR
    "CREATE TABLE E_SECTOR ("
    "SC_ID\t\tCHAR(2) NOT NULL, "
    "SC_NAME\t\tCHAR(30) NOT NULL )",
    // 129 E_SECURITY
    "CREATE TABLE E_SECURITY ("
    "S_SYMB\t\tCHAR(15) NOT NULL, "
    "S_ISSUE\t\tCHAR(6) NOT NULL, "
    "S_ST_ID\t\tCHAR(4) NOT NULL, "
    "S_NAME\t\tCHAR(70) NOT NULL, "
    "S_EX_ID\t\tCHAR(6) NOT NULL, "
    "S_CO_ID\t\tNUMBER(11) NOT NULL, "
    "S_NUM_OUT\tNUMBER(12) NOT NULL, "
    "S_START_DATE\tDATE NOT NULL, "
    "S_EXCH_DATE\t\tDATE NOT NULL, "
    "S_PE\t\tNUMBER(10,2) NOT NULL, "
    "S_52WK_HIGH\tNUMBER(8,2) NOT NULL, "
    "S_52WK_HIGH_DATE\tDATE NOT NULL, "
    "S_52WK_LOW\tNUMBER(8,2) NOT NULL, "
    "S_52WK_LOW_DATE\tDATE NOT NULL, "
    "S_DIVIDEND\tNUMBER(10,2) NOT NULL, "
    "S_YIELD\t\tNUMBER(5,2) NOT NULL ) ",
    // 130 E_ADDRESS
    "CREATE TABLE E_ADDRESS ("
    "AD_ID\t\tNUMBER(11) NOT NULL, "
    "AD_LINE1\tCHAR(80), "
    "AD_LINE2\tCHAR(80), "
    "AD_ZC_CODE\tCHAR(12) NOT NULL, "
    "AD_CTRY\t\tCHAR(80) ) ",
    // 131 E_STATUS_TYPE
    "CREATE TABLE E_STATUS_TYPE ("
    "ST_ID\t\tCHAR(4) NOT NULL, "
    "ST_NAME\t\tCHAR(10) NOT NULL )",
    // 132 E_TAXRATE
    "CREATE TABLE E_TAXRATE ("
    "TX_ID\t\tCHAR(4) NOT NULL, "
    "TX_NAME\t\tCHAR(50) NOT NULL, "
    "TX_RATE\t\tNUMBER(6,5) NOT NULL )",
    // 133 E_ZIP_CODE
    "CREATE TABLE E_ZIP_CODE ("
    "ZC_CODE\t\tCHAR(12) NOT NULL, "
    "ZC_TOWN\t\tCHAR(80) NOT NULL, "
    "ZC_DIV\t\tCHAR(80) NOT NULL ) ",
};

}  // namespace

// Returns a pointer to a string literal, so the caller must not free or change it. Positions start
// at 0 and are the number in the array's comments less 101: position 0 is E_ACCOUNT_PERMISSION, 14
// is E_TRADE and 32 is E_ZIP_CODE. When editing the array, keep the comma after each text: without
// it the compiler joins two neighbouring statements, later tables move down by one position, and
// the last entry becomes a null pointer without a compile error.
const char* TPCE_ORA8_CreateTableSQL(int nTable) { return kCreateTableSQL[nTable]; }

// Takes the shared index text as it is, apart from one index whose spelling differs by a blank.
// Job set-up goes through this function as well, so the text a caller reads here is the text the
// create job holds.
KXString TPCE_ORA8_CreateIndexSQL(int nIndex)
{
    // The exception below is found by the index's id and not by its position, so reordering the
    // definitions does not move it to another index. Oracle reads one blank or two alike; the
    // change affects the statement's text and not the index it creates.
    KXString sql = TPCE_CreateIndexSQL(nIndex);
    // This index has always been created with two blanks before ON.
    if (TPCE_INDEX_DEFS[nIndex].id == 321)
        sql.Replace(L" ON ", L"  ON ");
    return sql;
}

// Prepares a create job from one position: id, caption, table name and statement all come from
// nTable, which keeps them from describing different tables.
void TPCE_ORA8_SetUpCreateTable(CXact_CreateTableBase_ORA8& job, int nTable)
{
    // The id is the base plus the position, so E_TRADE at 14 gets TPCE_ID_CREATE_TABLE + 14.
    // Moving a table within the order therefore changes the ids of its jobs, and a new table needs
    // a free id after the last one in both the create and the drop range.
    KXC_SetUpJob(job, TPCE_ID_CREATE_TABLE + nTable, CREATE_TABLE, TPCE_TableCaption(L"Create", nTable));
    job.m_szTableName = TPCE_TABLE_NAMES[nTable];
    // The text is stored with its tabs and, for some tables, a blank after the closing
    // parenthesis. Oracle treats these as plain white space, but code that compares statements as
    // text has to expect them.
    job.m_szSQL = kCreateTableSQL[nTable];
}

// The counterpart of the create set-up: the same position gives the same table, with an id from
// the drop range.
void TPCE_ORA8_SetUpDropTable(CXact_DropTableBase_ORA8& job, int nTable)
{
    KXC_SetUpJob(job, TPCE_ID_DROP_TABLE + nTable, DROP_TABLE, TPCE_TableCaption(L"Drop", nTable));
    // The KXString around the first literal makes + join strings; two bare character pointers
    // could not be added. The statement has no CASCADE CONSTRAINTS, so Oracle refuses to drop a
    // table while a foreign key of another table refers to it, and the order of the drops matters
    // once such keys exist.
    job.m_szSQL = KXString(L"DROP TABLE ") + TPCE_TABLE_NAMES[nTable];
    job.m_szTableName = TPCE_TABLE_NAMES[nTable];
}

// Prepares a create job for the index at nIndex. The name stored in the job and the name inside
// the statement both come from the shared definitions, so renaming an index is done there and not
// here.
void TPCE_ORA8_SetUpCreateIndex(CXact_CreateIndexBase_ORA8& job, int nIndex)
{
    // Unlike a table job, an index job takes its id from the definition itself, so the order of
    // the definitions can change without changing the ids.
    KXC_SetUpJob(job, TPCE_INDEX_DEFS[nIndex].id, CREATE_INDEX, TPCE_IndexCaption(L"Create", nIndex));
    job.m_szIndexName = TPCE_INDEX_DEFS[nIndex].name;
    // Taken from the Oracle function and not straight from TPCE_CreateIndexSQL, because the shared
    // text lacks the second blank of index 321.
    job.m_szSQL = TPCE_ORA8_CreateIndexSQL(nIndex);
}

// Prepares a drop job for the index at nIndex. The job is of the general drop-object class, and
// the statement is all it is given about the index besides its id and caption.
void TPCE_ORA8_SetUpDropIndex(CXact_DropObjectBase_ORA8& job, int nIndex)
{
    // The drop id is the create id moved by a fixed offset, so index 321 gets 321 +
    // TPCE_ID_DROP_OFFSET. The offset has to be larger than the span of the index ids, or a drop
    // id could equal the create id of another index.
    KXC_SetUpJob(job, TPCE_INDEX_DEFS[nIndex].id + TPCE_ID_DROP_OFFSET, DROP_INDEX,
                 TPCE_IndexCaption(L"Drop", nIndex));
    // The shared text is used unchanged: the blank that sets index 321 apart belongs to its CREATE
    // statement.
    job.m_szSQL = TPCE_DropIndexSQL(nIndex);
}
