/*
 * Turns generated table rows into COPY lines and defines the load jobs that send them. A job's
 * SetRowData makes the row for a key and picks the FormatRow overload by row type, which appends
 * the values to the row buffer. Parent loads also collect child rows while generating and write
 * them in EndBatch, and they repeat the backup steps for the child table. Loads keyed by trade id
 * may yield no line or several per key, so they judge completeness by blocks instead of row
 * counts.
 */
#include "KXCoreStatics.h"

#include "CTPCE_LoadTables_PostgreSQL.h"

#include "CPostgreSQLDriver.h"
#include "TPCE_Refresh.h"
#include "TPCE_TradeRows.h"

namespace {

// Texts of the flags: E_TRADE_TYPE's "1"/"0", E_TRADE's "Y"/"N".
const char* Digit(int flag) { return flag ? "1" : "0"; }
const char* YesNo(int flag) { return flag ? "Y" : "N"; }
// Trade ids read as doubles: 1234 is 1234.000000.
double Id(__int64 id) { return static_cast<double>(id); }

// One line per row, the values in the column order of the table.
void FormatRow(const E_ACCOUNT_PERMISSION_ROW& r, CCopyLine& l)
{
    // This row type is a child of the customer accounts and reaches the table through
    // LoadChildren, as do the watch items.
    l.Int(r.nCAID).Text(r.szACL).Text(r.strTaxID.c_str()).Text(r.strLName.c_str()).Text(r.strFName.c_str());
}

void FormatRow(const E_CUSTOMER_ROW& r, CCopyLine& l)
{
    // COPY matches values to columns by position, so moving or dropping one call shifts all the
    // values after it.
    l.Int(r.C_ID).Text(r.C_TAX_ID).Text(r.C_ST_ID).Text(r.C_L_NAME).Text(r.C_F_NAME).Text(r.C_M_NAME);
    l.Text(r.C_GNDR).Int(r.C_TIER).Date(r.C_DOB).Int(r.C_AD_ID);
    l.Text(r.C_CTRY_1).Text(r.C_AREA_1).Text(r.C_LOCAL_1).Text(r.C_EXT_1);
    l.Text(r.C_CTRY_2).Text(r.C_AREA_2).Text(r.C_LOCAL_2).Text(r.C_EXT_2);
    l.Text(r.C_CTRY_3).Text(r.C_AREA_3).Text(r.C_LOCAL_3).Text(r.C_EXT_3);
    l.Text(r.C_EMAIL_1).Text(r.C_EMAIL_2);
}

void FormatRow(const E_CUSTOMER_ACCOUNT_ROW& r, CCopyLine& l)
{
    l.Int(r.CA_ID).Int(r.CA_B_ID).Int(r.CA_C_ID).Text(r.CA_NAME).Int(r.CA_TAX_ST).Real(r.CA_BAL);
}

void FormatRow(const E_CUSTOMER_TAXRATE_ROW& r, CCopyLine& l) { l.Text(r.CX_TX_ID).Int(r.CX_C_ID); }

void FormatRow(const E_HOLDING_ROW& r, CCopyLine& l)
{
    l.Int(r.iTID).Int(r.iCAID).Text(r.strSymb.c_str()).Date(r.mtDTS).Real(r.fPrice).Int(r.iQTY);
}

void FormatRow(const E_HOLDING_SUMMARY_ROW& r, CCopyLine& l) { l.Int(r.HS_CA_ID).Text(r.HS_S_SYMB).Int(r.HS_QTY); }

void FormatRow(const WATCH_ITEM_ROW& r, CCopyLine& l) { l.Int(r.nWLID).Text(r.strSymb.c_str()); }

void FormatRow(const E_WATCH_LIST_ROW& r, CCopyLine& l) { l.Int(r.WL_ID).Int(r.WL_C_ID); }

void FormatRow(const E_BROKER_ROW& r, CCopyLine& l)
{
    l.Int(r.B_ID).Text(r.B_ST_ID).Text(r.B_NAME).Int(r.B_NUM_TRADES).Real(r.B_COMM_TOTAL);
}

void FormatRow(const E_CHARGE_ROW& r, CCopyLine& l) { l.Text(r.CH_TT_ID).Int(r.CH_C_TIER).Real(r.CH_CHRG); }

void FormatRow(const E_COMMISSION_RATE_ROW& r, CCopyLine& l)
{
    l.Int(r.CR_C_TIER).Text(r.CR_TT_ID).Text(r.CR_EX_ID).Int(r.CR_FROM_QTY).Int(r.CR_TO_QTY).Real(r.CR_RATE);
}

void FormatRow(const E_SETTLEMENT_ROW& r, CCopyLine& l)
{
    // The trade id goes through Id and Real, as in the other tables that carry one, so its text
    // form agrees between them.
    l.Real(Id(r.SE_T_ID)).Text(r.SE_CASH_TYPE).Date(r.SE_CASH_DUE_DATE).Int(r.SE_AMT);
}

void FormatRow(const E_TRADE_ROW& r, CCopyLine& l)
{
    // The cash and LIFO flags are written as Y or N here, unlike the 1 or 0 of the trade type
    // table.
    l.Real(Id(r.T_ID)).Date(r.T_DTS).Text(r.T_ST_ID).Text(r.T_TT_ID).Text(YesNo(r.T_IS_CASH)).Text(r.T_S_SYMB);
    l.Int(r.T_QTY).Real(r.T_BID_PRICE).Int(r.T_CA_ID).Text(r.T_EXEC_NAME).Real(r.T_TRADE_PRICE).Real(r.T_CHRG);
    l.Real(r.T_COMM).Real(r.T_TAX).Text(YesNo(r.T_LIFO));
}

void FormatRow(const E_TRADE_TYPE_ROW& r, CCopyLine& l)
{
    l.Text(r.TT_ID).Text(r.TT_NAME).Text(Digit(r.TT_IS_SELL)).Text(Digit(r.TT_IS_MRKT));
}

void FormatRow(const E_COMPANY_ROW& r, CCopyLine& l)
{
    l.Int(r.CO_ID).Text(r.CO_ST_ID).Text(r.CO_NAME).Text(r.CO_IN_ID).Text(r.CO_SP_RATE).Text(r.CO_CEO);
    l.Int(r.CO_AD_ID).Text(r.CO_DESC).Date(r.CO_OPEN_DATE);
}

void FormatRow(const E_COMPANY_COMPETITOR_ROW& r, CCopyLine& l)
{
    l.Int(r.CP_CO_ID).Int(r.CP_COMP_CO_ID).Text(r.CP_IN_ID);
}

void FormatRow(const E_DAILY_MARKET_ROW& r, CCopyLine& l)
{
    l.Date(r.DM_DATE).Text(r.DM_S_SYMB).Real(r.DM_CLOSE).Real(r.DM_HIGH).Real(r.DM_LOW).Int(r.DM_VOL);
}

void FormatRow(const E_EXCHANGE_ROW& r, CCopyLine& l)
{
    l.Text(r.EX_ID).Text(r.EX_NAME).Int(r.EX_NUM_SYMB).Int(r.EX_OPEN).Int(r.EX_CLOSE).Text(r.EX_DESC);
    l.Int(r.EX_AD_ID);
}

void FormatRow(const E_FINANCIAL_ROW& r, CCopyLine& l)
{
    l.Int(r.FI_CO_ID).Int(r.FI_YEAR).Int(r.FI_QTR).Date(r.FI_QTR_START_DATE).Real(r.FI_REVENUE);
    l.Real(r.FI_NET_EARN).Real(r.FI_BASIC_EPS).Real(r.FI_DILUT_EPS).Real(r.FI_MARGIN).Real(r.FI_INVENTORY);
    l.Real(r.FI_ASSETS).Real(r.FI_LIABILITY).Int(r.FI_OUT_BASIC).Int(r.FI_OUT_DILUT);
}

void FormatRow(const E_INDUSTRY_ROW& r, CCopyLine& l) { l.Text(r.IN_ID).Text(r.IN_NAME).Text(r.IN_SC_ID); }

void FormatRow(const E_LAST_TRADE_ROW& r, CCopyLine& l)
{
    l.Text(r.LT_S_SYMB).Date(r.LT_DTS).Real(r.LT_PRICE).Real(r.LT_OPEN_PRICE).Int(r.LT_VOL);
}

void FormatRow(const E_NEWS_ITEM_ROW& r, CCopyLine& l)
{
    l.Int(r.NI_ID).Text(r.NI_HEADLINE).Text(r.NI_SUMMARY).Text(r.NI_ITEM).Date(r.NI_DTS).Text(r.NI_SOURCE);
    l.Text(r.NI_AUTHOR);
}

void FormatRow(const E_NEWS_XREF_ROW& r, CCopyLine& l) { l.Int(r.NX_NI_ID).Int(r.NX_CO_ID); }

void FormatRow(const E_SECTOR_ROW& r, CCopyLine& l) { l.Text(r.SC_ID).Text(r.SC_NAME); }

void FormatRow(const E_SECURITY_ROW& r, CCopyLine& l)
{
    l.Text(r.S_SYMB).Text(r.S_ISSUE).Text(r.S_ST_ID).Text(r.S_NAME).Text(r.S_EX_ID).Int(r.S_CO_ID);
    l.Int(r.S_NUM_OUT).Date(r.S_START_DATE).Date(r.S_EXCH_DATE).Real(r.S_PE).Real(r.S_52WK_HIGH);
    l.Date(r.S_52WK_HIGH_DATE).Real(r.S_52WK_LOW).Date(r.S_52WK_LOW_DATE).Real(r.S_DIVIDEND).Real(r.S_YIELD);
}

void FormatRow(const E_ADDRESS_ROW& r, CCopyLine& l)
{
    l.Int(r.AD_ID).Text(r.AD_LINE1).Text(r.AD_LINE2).Text(r.AD_ZC_CODE).Text(r.AD_CTRY);
}

void FormatRow(const E_STATUS_TYPE_ROW& r, CCopyLine& l) { l.Text(r.ST_ID).Text(r.ST_NAME); }

void FormatRow(const E_TAXRATE_ROW& r, CCopyLine& l) { l.Text(r.TX_ID).Text(r.TX_NAME).Real(r.TX_RATE); }

void FormatRow(const E_ZIP_CODE_ROW& r, CCopyLine& l) { l.Text(r.ZC_CODE).Text(r.ZC_TOWN).Text(r.ZC_DIV); }

void FormatRow(const E_CASH_TRANSACTION_ROW& r, CCopyLine& l)
{
    l.Real(Id(r.CT_T_ID)).Date(r.CT_DTS).Real(r.CT_AMT).Text(r.CT_NAME);
}

// One trade gives several of these rows, so the line ends are added by the caller, not here.
void FormatRow(const TRADE_HISTORY_ROW& r, CCopyLine& l) { l.Real(Id(r.nTradeID)).Date(r.dtDate).Text(r.szType); }

// The child rows of the open transaction's parent rows into child (its load
// name in backup mode), in COPY streams of at most nRowsPerCommit lines; the
// array is emptied once all are sent. FALSE (reported; the caller rolls
// back) leaves the array as it was.
template <class ROW>
BOOL LoadChildren(CXact_LoadTableBaseEx_PostgreSQL& job, CPostgreSQLDriver& driver, const KXString& child,
                  CZRVArray<ROW, ROW>& rows, int nRowsPerCommit)
{
    // A null context stands for a cancel, where there is no driver error to report. The timer is
    // reset in both cases.
    const auto fail = [&](const wchar_t* lpContext) {
        if (lpContext)
            driver.HandleError(lpContext);
        job.m_Timer.Reset();
        return FALSE;
    };
    // A buffer of its own keeps the job's m_szRowBuffer, which belongs to the parent rows,
    // untouched.
    CCopyLine line;
    int count = 0;
    for (const ROW& row : rows) {
        if (job.CancelXact())
            return fail(nullptr);
        line.Clear();
        FormatRow(row, line);
        // The stream opens with the first line of a group, so an empty array opens none.
        if (count == 0 && !driver.StartCopyData(child))
            return fail(L"StartCopyData");
        if (!driver.CopyData(line.End()))
            return fail(L"CopyData");
        job.m_nRows += 1;
        job.m_nBytes += static_cast<__int64>(line.GetLine().size());
        // With 2500 child rows and a limit of 1000, the streams carry 1000, 1000 and 500 lines. No
        // commit happens between them, so parents and children stay in one transaction.
        if (++count == nRowsPerCommit) {
            if (!driver.EndCopyData())
                return fail(L"EndCopyData");
            count = 0;
        }
    }
    // Closes the shorter last stream. After an exact multiple of the limit the count is 0 and no
    // stream is open.
    if (count > 0 && !driver.EndCopyData())
        return fail(L"EndCopyData");
    rows.RemoveAll();
    return TRUE;
}

}  // namespace

// In backup mode the rows go to the backup table, so E_TRADE becomes E_TRADE_BAK. Code that names
// a load target directly would miss that switch.
KXString TPCE_PG_LoadName(const CXact& job, const KXString& table)
{
    return job.m_bBackupMode ? table + L"_BAK" : table;
}

// Gives a job its identity from the table number, which selects the caption and table name and is
// added to TPCE_ID_LOAD for the job id. The numbering and TPCE_TABLE_NAMES must therefore stay in
// step.
void TPCE_PG_SetUpLoad(CXact_LoadTableBase_PostgreSQL& job, int nTable)
{
    const KXString caption = TPCE_LoadCaption(nTable);
    job.m_szXactName = caption;
    job.m_szXactDescription = caption;
    job.m_szTableName = TPCE_TABLE_NAMES[nTable];
    job.m_nXactKind = LOAD_TABLE;
    job.m_nXactID = TPCE_ID_LOAD + nTable;
}

template <class TABLE>
CTPCE_Load_PostgreSQL<TABLE>::CTPCE_Load_PostgreSQL(int nTable) : CXact_LoadTableBaseEx_PostgreSQL(1000)
{
    TPCE_PG_SetUpLoad(*this, nTable);
}

// The generator is chosen by the template argument, while the constructor's nTable chooses the
// name and id; both must mean the same table.
template <class TABLE>
BOOL CTPCE_Load_PostgreSQL<TABLE>::InitializeDataSet(double fScale)
{
    return UseDataSetTable(TABLE::kTable, fScale);
}

// Asks the generator for the row of nKey and appends it to the row buffer. If no row can be made
// it returns FALSE before anything is written.
template <class TABLE>
BOOL CTPCE_Load_PostgreSQL<TABLE>::SetRowData(int nRowIndex, __int64 nKey)
{
    (void)nRowIndex;
    if (!Table().MakeRow(nKey))
        return FALSE;
    FormatRow(Table().GetRow(), m_szRowBuffer);
    return TRUE;
}

// Instantiates the loader for a table here, where its FormatRow overload is visible, and registers
// the job class for creation by name.
#define TPCE_PG_IMPLEMENT_ROW_LOADER(T)           \
    template class CTPCE_Load_PostgreSQL<CTB_##T>; \
    wxIMPLEMENT_DYNAMIC_CLASS(CXact_Load_##T##_PostgreSQL, CXact);
TPCE_PG_ROW_LOADERS(TPCE_PG_IMPLEMENT_ROW_LOADER)
template class CTPCE_Load_PostgreSQL<CTB_E_CUSTOMER_ACCOUNT>;
// These loaders serve as bases of the hand-written classes below, so they are instantiated
// separately from the list.
template class CTPCE_Load_PostgreSQL<CTB_E_WATCH_LIST>;
template class CTPCE_Load_PostgreSQL<CTB_E_DAILY_MARKET>;

// ---------------------------------------------------------------------------

CXact_Load_E_DAILY_MARKET_PostgreSQL::CXact_Load_E_DAILY_MARKET_PostgreSQL()
    : CTPCE_Load_PostgreSQL(TPCE_T_E_DAILY_MARKET)
{
}

// When the table is reloaded for a refresh, its blocks are restarted so that they can be handed
// out again. The base step runs first, and its failure leaves the blocks alone.
BOOL CXact_Load_E_DAILY_MARKET_PostgreSQL::PreIteration()
{
    if (!CTPCE_Load_PostgreSQL::PreIteration())
        return FALSE;
    if (ReloadsForRefresh())
        TPCE_RestartBlocks(m_LoadProgressManager, ProgressName());
    return TRUE;
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Load_E_DAILY_MARKET_PostgreSQL, CXact);

// ---------------------------------------------------------------------------

CXact_Load_E_TRADE_REQUEST_PostgreSQL::CXact_Load_E_TRADE_REQUEST_PostgreSQL()
{
    // Sets the identity only; the way rows are made comes from the base class.
    TPCE_PG_SetUpLoad(*this, TPCE_T_E_TRADE_REQUEST);
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Load_E_TRADE_REQUEST_PostgreSQL, CXact);

// ---------------------------------------------------------------------------
// Parents with child rows.

template <class TABLE>
CTPCE_ParentLoad_PostgreSQL<TABLE>::CTPCE_ParentLoad_PostgreSQL(int nTable, const wchar_t* lpChild)
    : CTPCE_Load_PostgreSQL<TABLE>(nTable), m_szChildTable(lpChild)
{
}

// The child follows the parent into backup mode, so both are written to their backup tables or
// both to the real ones.
template <class TABLE>
KXString CTPCE_ParentLoad_PostgreSQL<TABLE>::ChildLoadName() const
{
    return TPCE_PG_LoadName(*this, m_szChildTable);
}

// ReloadFromBackup tells by its result whether this run restores, and through its argument whether
// that worked. If it does not restore, the normal load runs and writes the children batch by
// batch. Otherwise the child is restored too, even when the parent failed, and both must succeed.
template <class TABLE>
BOOL CTPCE_ParentLoad_PostgreSQL<TABLE>::Execute()
{
    BOOL restored = TRUE;
    if (!this->ReloadFromBackup(restored))
        return CTPCE_Load_PostgreSQL<TABLE>::Execute();
    BOOL childRestored = TRUE;
    this->ForTable(m_szChildTable, this->m_bCreateBackup, [&] { return this->ReloadFromBackup(childRestored); });
    return restored && childRestored;
}

// The parent's backup is prepared first, and the child is left alone if that fails. The child uses
// the parent's m_bCreateBackup, so the pair is created or kept together.
template <class TABLE>
BOOL CTPCE_ParentLoad_PostgreSQL<TABLE>::PrepareBackup()
{
    if (!CTPCE_Load_PostgreSQL<TABLE>::PrepareBackup())
        return FALSE;
    return this->ForTable(m_szChildTable, this->m_bCreateBackup,
                          [&] { return CTPCE_Load_PostgreSQL<TABLE>::PrepareBackup(); });
}

template <class TABLE>
BOOL CTPCE_ParentLoad_PostgreSQL<TABLE>::RecreateFromBackup()
{
    // Both results are stored before they are combined, so a failure of the parent does not skip
    // the child.
    const BOOL parent = CTPCE_Load_PostgreSQL<TABLE>::RecreateFromBackup();
    const BOOL child = this->ForTable(m_szChildTable, this->m_bCreateBackup,
                                      [&] { return CTPCE_Load_PostgreSQL<TABLE>::RecreateFromBackup(); });
    return parent && child;
}

// Undoes both tables under the same setting that PrepareBackup used; the result of ForTable is not
// needed.
template <class TABLE>
void CTPCE_ParentLoad_PostgreSQL<TABLE>::UndoBackup()
{
    CTPCE_Load_PostgreSQL<TABLE>::UndoBackup();
    this->ForTable(m_szChildTable, this->m_bCreateBackup, [&] {
        CTPCE_Load_PostgreSQL<TABLE>::UndoBackup();
        return TRUE;
    });
}

// An explicit instantiation covers the members defined so far, so these lines have to stay below
// the definitions above.
template class CTPCE_ParentLoad_PostgreSQL<CTB_E_CUSTOMER_ACCOUNT>;
template class CTPCE_ParentLoad_PostgreSQL<CTB_E_WATCH_LIST>;

CXact_Load_E_CUSTOMER_ACCOUNT_PostgreSQL::CXact_Load_E_CUSTOMER_ACCOUNT_PostgreSQL()
    : CTPCE_ParentLoad_PostgreSQL<CTB_E_CUSTOMER_ACCOUNT>(TPCE_T_E_CUSTOMER_ACCOUNT, L"E_ACCOUNT_PERMISSION")
{
}

// Writes the permissions collected while the batch's accounts were generated. An account and its
// permissions thus share a transaction, and a rollback removes both.
BOOL CXact_Load_E_CUSTOMER_ACCOUNT_PostgreSQL::EndBatch(CPostgreSQLDriver& driver)
{
    return LoadChildren(*this, driver, ChildLoadName(), Table().GetAccountPermissions(), m_nDefaultRowsPerCommit);
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Load_E_CUSTOMER_ACCOUNT_PostgreSQL, CXact);

CXact_Load_E_WATCH_LIST_PostgreSQL::CXact_Load_E_WATCH_LIST_PostgreSQL()
    : CTPCE_ParentLoad_PostgreSQL<CTB_E_WATCH_LIST>(TPCE_T_E_WATCH_LIST, L"E_WATCH_ITEM")
{
}

// A watch list brings several items, so a batch also ends when the pending items reach the limit.
// At a limit of 1000 and 50 items per list, 20 lists fill it. This bounds both the array and the
// transaction.
bool CXact_Load_E_WATCH_LIST_PostgreSQL::IsBatchFull(int k)
{
    return CTPCE_ParentLoad_PostgreSQL::IsBatchFull(k) || Table().GetWatchItems().GetSize() >= m_nDefaultRowsPerCommit;
}

// Sends the pending items and empties the array, which also makes IsBatchFull start from zero
// items for the next batch.
BOOL CXact_Load_E_WATCH_LIST_PostgreSQL::EndBatch(CPostgreSQLDriver& driver)
{
    return LoadChildren(*this, driver, ChildLoadName(), Table().GetWatchItems(), m_nDefaultRowsPerCommit);
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Load_E_WATCH_LIST_PostgreSQL, CXact);

// ---------------------------------------------------------------------------
// Rows derived from trade ids.

CTPCE_LoadTrades_PostgreSQL::CTPCE_LoadTrades_PostgreSQL(int nTable) : CXact_LoadTableBaseEx_PostgreSQL(1000)
{
    TPCE_PG_SetUpLoad(*this, nTable);
}

// The row count cannot be compared with the number of keys, because a trade may give no cash
// transaction or several history rows. The load is complete once all blocks are recorded.
bool CTPCE_LoadTrades_PostgreSQL::IsRecordedComplete(__int64 nLoadedRows)
{
    (void)nLoadedRows;
    return EveryBlockRecorded();
}

CXact_Load_E_CASH_TRANSACTION_PostgreSQL::CXact_Load_E_CASH_TRANSACTION_PostgreSQL()
    : CTPCE_LoadTrades_PostgreSQL(TPCE_T_E_CASH_TRANSACTION)
{
}

BOOL CXact_Load_E_CASH_TRANSACTION_PostgreSQL::InitializeDataSet(double fScale)
{
    // Its keys are the trade ids.
    return UseDataSetTable(TPCE_E_CASH_TRANSACTION, fScale);
}

// Some trades have no cash transaction. Their key leaves the buffer without a row and still
// returns TRUE, so the load moves on instead of failing.
BOOL CXact_Load_E_CASH_TRANSACTION_PostgreSQL::SetRowData(int nRowIndex, __int64 nKey)
{
    (void)nRowIndex;
    E_CASH_TRANSACTION_ROW row;
    if (TPCE_MakeCashTransaction(nKey, m_dScale, row))
        FormatRow(row, m_szRowBuffer);
    return TRUE;
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Load_E_CASH_TRANSACTION_PostgreSQL, CXact);

CXact_Load_E_TRADE_HISTORY_PostgreSQL::CXact_Load_E_TRADE_HISTORY_PostgreSQL()
    : CTPCE_LoadTrades_PostgreSQL(TPCE_T_E_TRADE_HISTORY)
{
}

BOOL CXact_Load_E_TRADE_HISTORY_PostgreSQL::InitializeDataSet(double fScale)
{
    // The keys are the trade ids: the trades' generator counts them.
    return UseDataSetTable(TPCE_E_TRADE, fScale);
}

// Writes all history rows of one trade, three at most, for a single key. End is called after each
// so that they become separate lines: a trade with two history rows adds two lines to the buffer.
BOOL CXact_Load_E_TRADE_HISTORY_PostgreSQL::SetRowData(int nRowIndex, __int64 nKey)
{
    (void)nRowIndex;
    TRADE_HISTORY_ROW rows[3];
    const int n = TPCE_GenerateTradeHistory(nKey, rows);
    for (int i = 0; i < n; ++i) {
        FormatRow(rows[i], m_szRowBuffer);
        m_szRowBuffer.End();
    }
    return TRUE;
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Load_E_TRADE_HISTORY_PostgreSQL, CXact);
