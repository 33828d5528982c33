/*
 * Loads three related tables as one job: the holding history, and the holdings and their summary
 * derived from it. The history generator is shared state, as making its rows yields the holdings
 * map that the other two tables are written from, so the history must go first. The job has a
 * single progress record, whose last count is held back until all three tables are committed. The
 * backup steps repeat the base class's work for each table through ForTable, with m_nFlag noting
 * which backups are missing.
 */
#include "KXCoreStatics.h"

#include "CTPCE_LoadTables_PostgreSQL.h"

#include "CPostgreSQLDriver.h"
#include "KXC_PostgreSQL_DDL.h"

namespace {

// The three tables in load order, with their bits of m_nFlag.
const struct {
    const wchar_t* name;
    int bit;
} kTables[3] = {{L"E_HOLDING_HISTORY", 2}, {L"E_HOLDING", 1}, {L"E_HOLDING_SUMMARY", 4}};

// Trade ids go into the COPY lines as doubles, exact up to 2 to the power of 53.
double Id(__int64 id) { return static_cast<double>(id); }

}  // namespace

CXact_Load_E_HOLDING_HISTORY_PostgreSQL::CXact_Load_E_HOLDING_HISTORY_PostgreSQL()
    : CXact_LoadTableBaseEx_PostgreSQL(1000), m_nFlag(0)
{
    TPCE_PG_SetUpLoad(*this, TPCE_T_E_HOLDING_HISTORY);
}

BOOL CXact_Load_E_HOLDING_HISTORY_PostgreSQL::InitializeDataSet(double fScale)
{
    // The history generator serves all three tables, since LoadHoldings takes its rows from the
    // same object.
    return UseDataSetTable(TPCE_E_HOLDING_HISTORY, fScale);
}

// Makes no row: this job builds its lines in LoadAll and LoadHoldings and sends them through
// CopyLines.
BOOL CXact_Load_E_HOLDING_HISTORY_PostgreSQL::SetRowData(int nRowIndex, __int64 nKey)
{
    (void)nRowIndex;
    (void)nKey;
    return TRUE;
}

// Runs the base check for each table and gathers the missing backups in m_nFlag. If E_HOLDING and
// E_HOLDING_SUMMARY lack theirs, the flag becomes 1 + 4 = 5 and m_bCreateBackup ends up true for
// the whole job.
BOOL CXact_Load_E_HOLDING_HISTORY_PostgreSQL::PreBenchmark()
{
    m_nFlag = 0;
    // E_HOLDING_HISTORY last: the version it notes is the job's.
    for (int i = 2; i >= 0; --i) {
        BOOL missing = FALSE;
        const BOOL ok = ForTable(kTables[i].name, FALSE, [&] {
            const BOOL prepared = CXact_LoadTableBaseEx_PostgreSQL::PreBenchmark();
            // Taken inside the ForTable call, while the base class's answer is the one for this
            // table.
            missing = m_bCreateBackup;
            return prepared;
        });
        if (!ok)
            return FALSE;
        if (missing)
            m_nFlag |= kTables[i].bit;
    }
    // The three are loaded together: when a backup is missing, the three
    // are loaded into their backups and recreated from them.
    m_bCreateBackup = m_nFlag != 0;
    return TRUE;
}

// Passes each table's own bit, so with m_nFlag at 4 only E_HOLDING_SUMMARY is prepared as missing
// its backup. RecreateFromBackup differs in passing the joint m_bCreateBackup for all three.
BOOL CXact_Load_E_HOLDING_HISTORY_PostgreSQL::PrepareBackup()
{
    for (const auto& table : kTables) {
        const BOOL missing = (m_nFlag & table.bit) != 0;
        if (!ForTable(table.name, missing, [&] { return CXact_LoadTableBaseEx_PostgreSQL::PrepareBackup(); }))
            return FALSE;
    }
    return TRUE;
}

BOOL CXact_Load_E_HOLDING_HISTORY_PostgreSQL::RecreateFromBackup()
{
    // A failure is remembered but does not end the loop, so the remaining tables are still
    // recreated.
    BOOL ok = TRUE;
    for (const auto& table : kTables)
        if (!ForTable(table.name, m_bCreateBackup,
                      [&] { return CXact_LoadTableBaseEx_PostgreSQL::RecreateFromBackup(); }))
            ok = FALSE;
    return ok;
}

// Uses the same bits as PrepareBackup, so each table is undone under the setting it was prepared
// with.
void CXact_Load_E_HOLDING_HISTORY_PostgreSQL::UndoBackup()
{
    for (const auto& table : kTables)
        ForTable(table.name, (m_nFlag & table.bit) != 0, [&] {
            CXact_LoadTableBaseEx_PostgreSQL::UndoBackup();
            return TRUE;
        });
}

// Answers 1 for a complete load, 0 for one to be done from the start and -1 for an error. The
// recorded count of the history stands for all three tables, because LoadAll records the full
// count last.
int CXact_Load_E_HOLDING_HISTORY_PostgreSQL::IsLoadComplete()
{
    CPostgreSQLLoadProgressManager& progress = m_LoadProgressManager;
    if (m_dRefreshToScale > 0 || !progress.AllObjectExist())
        return 0;
    if (!InitializeDataSet(m_dScale) || !m_pTable) {
        Error(L"Unable to set up the row generator of table " + m_szTableName);
        return -1;
    }
    const KXString name = ProgressName();
    const int hasRows = progress.HasRows(name);
    // Passes on both an empty record (0) and a failed query (negative).
    if (hasRows <= 0)
        return hasRows;
    const __int64 loaded = progress.GetLoadedRows(name);
    if (loaded < 0)
        return -1;
    // With 5000 history rows and 1000 per commit, a load interrupted among the holdings has at
    // most 4000 recorded, so it does not pass as complete.
    if (loaded == m_pTable->GetRowCount())
        return 1;
    // Started again from its first row only at the settings that made its
    // rows: the holdings name the trades of their scale.
    return HeldRowsFit(name) ? 0 : -1;
}

// Old progress records have to go before the base class prepares new ones. A restore course skips
// the check, as it copies from the backups instead of generating rows.
BOOL CXact_Load_E_HOLDING_HISTORY_PostgreSQL::PrepareProgress()
{
    int complete = 0;
    if (!IsRestoreCourse()) {
        complete = IsLoadComplete();
        if (complete < 0)
            return FALSE;
        // The records of a load that did not complete: it is done again.
        if (!complete && m_LoadProgressManager.AllObjectExist()
            && !m_LoadProgressManager.RemoveObject(ProgressName()))
            return FALSE;
    }
    // The preparation keeps a complete load's block handed out.
    return CXact_LoadTableBaseEx_PostgreSQL::PrepareProgress();
}

// Takes one of three ways: restore the tables from their backups, accept tables already loaded, or
// claim the job's block and load everything. m_bLoadCompleted is cleared first, so an early return
// leaves it false; a restore does not set it either.
BOOL CXact_Load_E_HOLDING_HISTORY_PostgreSQL::Execute()
{
    m_bLoadCompleted = FALSE;
    if (IsRestoreCourse()) {
        BOOL ok = TRUE;
        for (const auto& table : kTables)
            ForTable(table.name, FALSE, [&] {
                // The outcome is kept in ok and the callback returns TRUE, so one failed restore
                // does not keep the next table from being tried.
                BOOL restored = TRUE;
                ReloadFromBackup(restored);
                ok = ok && restored;
                return TRUE;
            });
        return ok;
    }
    // A set that found the three tables loaded.
    if (m_bNothingToLoad) {
        m_bLoadCompleted = TRUE;
        return TRUE;
    }
    CPostgreSQLDriver* driver = KXC_PostgreSQLDriver(*this);
    if (!driver)
        return FALSE;
    if (!StartLoad())
        return FALSE;
    if (!m_LoadProgressManager.SetProgress(ProgressName(), m_nVersion, m_nXactSetNumber))
        return FALSE;
    CLoadBlock block;
    // A negative result is an error and 0 means there was no block to take, which still ends as a
    // completed load below.
    const int claimed = GetNextBlock(block, 1);
    if (claimed < 0) {
        Error(L"Unable to get the next block of table " + m_szTableName);
        return FALSE;
    }
    // The block of a complete load (whatever hands it out) keeps its tables.
    if (claimed > 0 && !KXC_BlockIsComplete(block, m_nTableRows) && !LoadAll(*driver, block))
        return FALSE;
    m_Timer.SetEndTime(m_nRows, m_nBytes);
    m_bLoadCompleted = TRUE;
    return TRUE;
}

// Sends nCount lines to one table in batches, each with its own transaction and COPY stream.
// makeLine fills the buffer for a zero-based index; beforeCommit gets the total sent so far, not
// the batch size. With 2500 lines and 1000 per commit it is called with 1000, 2000 and 2500. A
// count of 0 opens no transaction and succeeds. On failure, batches already committed stay in the
// table.
template <class MakeLine, class BeforeCommit>
BOOL CXact_Load_E_HOLDING_HISTORY_PostgreSQL::CopyLines(CPostgreSQLDriver& driver, const KXString& table,
                                                        __int64 nCount, MakeLine makeLine, BeforeCommit beforeCommit)
{
    const int rowsPerCommit = m_nDefaultRowsPerCommit;
    // Counts the lines of the open transaction; 0 means none is open, so there is nothing to roll
    // back.
    int k = 0;
    for (__int64 i = 0; i < nCount; ++i) {
        if (CancelXact()) {
            m_Timer.Reset();
            if (k > 0)
                driver.RollBackTransaction();
            return FALSE;
        }
        m_szRowBuffer.Clear();
        if (!makeLine(i, m_szRowBuffer)) {
            m_Timer.Reset();
            if (k > 0)
                driver.RollBackTransaction();
            return FALSE;
        }
        m_szRowBuffer.Finish();
        if (k == 0) {
            if (!driver.BeginTransaction()) {
                Error(L"Unable to start transaction..");
                m_Timer.Reset();
                return FALSE;
            }
            if (!driver.StartCopyData(table))
                return FailTransaction(driver, L"StartCopyData");
        }
        if (!driver.CopyData(m_szRowBuffer.Data()))
            return FailTransaction(driver, L"CopyData");
        ++k;
        ++m_nRows;
        m_nBytes += static_cast<__int64>(m_szRowBuffer.GetLine().size());
        // The second test closes the last, shorter batch.
        if (k == rowsPerCommit || i + 1 == nCount) {
            // The stream is ended before the progress is written, so the count covers lines the
            // server has accepted, and the commit comes last.
            if (!driver.EndCopyData())
                return FailTransaction(driver, L"EndCopyData");
            if (!beforeCommit(i + 1))
                return FailTransaction(driver, L"UpdateProgress");
            if (!driver.CommitTransaction())
                return FailTransaction(driver, L"CommitTransaction");
            // Grows only after a commit, whereas m_nRows and m_nBytes already include lines of an
            // open batch.
            m_nRowsProcessed += k;
            m_nElapsedTime = m_Timer.Read();
            k = 0;
        }
    }
    return TRUE;
}

// Empties the tables, then writes the history, the holdings, the summary and finally the full
// progress count. Any failure returns before that last count, so the next run sees an incomplete
// load.
BOOL CXact_Load_E_HOLDING_HISTORY_PostgreSQL::LoadAll(CPostgreSQLDriver& driver, const CLoadBlock& block)
{
    // Rows in the tables are those of a load that did not complete.
    for (const auto& table : kTables)
        if (!driver.TruncateTable(TPCE_PG_LoadName(*this, table.name))) {
            m_Timer.Reset();
            return FALSE;
        }
    const KXString name = ProgressName();
    const __int64 rows = m_nTableRows;
    CTB_E_HOLDING_HISTORY& history = *static_cast<CTB_E_HOLDING_HISTORY*>(m_pTable);
    // Generation starts again from the first row, so the holdings map is built from exactly this
    // pass.
    history.Reset();
    Info(L"Started loading table E_HOLDING_HISTORY.");
    const auto makeHistory = [&](__int64 i, CCopyLine& line) {
        // The loop index starts at 0 and the generator's row numbers at 1.
        if (!history.MakeRow(i + 1)) {
            KXString text;
            text.Format(L"Unable to generate row %lld of table %s.", i + 1, m_szTableName);
            Error(text);
            return false;
        }
        const E_HOLDING_HISTORY_ROW& r = history.GetRow();
        line.Real(Id(r.HH_H_T_ID)).Real(Id(r.HH_T_ID)).Int(r.HH_BEFORE_QTY).Int(r.HH_AFTER_QTY);
        return true;
    };
    // The last batch's progress, which makes the load complete, waits for
    // the holdings.
    const auto progress = [&](__int64 sent) {
        return sent == rows
            || m_LoadProgressManager.UpdateProgress(name, block.m_nVersion, block.m_nSetNumber, block.m_nBlockID,
                                                    static_cast<int>(sent), sent);
    };
    // The order matters: the || chain starts the holdings once the whole history has been
    // generated, and stops at the first failure.
    if (!CopyLines(driver, name, rows, makeHistory, progress) || !LoadHoldings(driver, false)
        || !LoadHoldings(driver, true))
        return FALSE;
    // The withheld count gets a transaction of its own, as the batches before it are already
    // committed.
    if (!driver.BeginTransaction()) {
        Error(L"Unable to start transaction..");
        m_Timer.Reset();
        return FALSE;
    }
    if (!m_LoadProgressManager.UpdateProgress(name, block.m_nVersion, block.m_nSetNumber, block.m_nBlockID,
                                              static_cast<int>(rows), rows))
        return FailTransaction(driver, L"UpdateProgress");
    if (!driver.CommitTransaction())
        return FailTransaction(driver, L"CommitTransaction");
    Info(L"Completed loading table E_HOLDING_HISTORY.");
    return TRUE;
}

// Writes the holdings map to E_HOLDING, or with bSummary the entries of nonzero quantity to
// E_HOLDING_SUMMARY. Quantities of 100, 0 and 50 give three lines in the first table and two in
// the second.
BOOL CXact_Load_E_HOLDING_HISTORY_PostgreSQL::LoadHoldings(CPostgreSQLDriver& driver, bool bSummary)
{
    const CHoldingMap& holdings = static_cast<CTB_E_HOLDING_HISTORY*>(m_pTable)->GetHoldings();
    // CopyLines needs the exact number of lines in advance, so the entries are counted with the
    // same condition that makeLine uses to skip.
    __int64 count = 0;
    for (const auto& entry : holdings)
        count += !bSummary || entry.second.iQTY != 0;
    if (!bSummary)
        Info(L"Started loading table E_HOLDING.");
    CHoldingMap::const_iterator next = holdings.begin();
    const auto makeLine = [&](__int64, CCopyLine& line) {
        // Cannot run past the end, because makeLine is called once per counted entry and a nonzero
        // one is still ahead.
        while (bSummary && next->second.iQTY == 0)
            ++next;
        const E_HOLDING_ROW& h = (next++)->second;
        if (bSummary)
            line.Int(h.iCAID).Text(h.strSymb.c_str()).Int(h.iQTY);
        else
            line.Real(Id(h.iTID)).Int(h.iCAID).Text(h.strSymb.c_str()).Date(h.mtDTS).Real(h.fPrice).Int(h.iQTY);
        return true;
    };
    const wchar_t* table = bSummary ? L"E_HOLDING_SUMMARY" : L"E_HOLDING";
    // No progress is recorded here; LoadAll does that after both tables.
    if (!CopyLines(driver, TPCE_PG_LoadName(*this, table), count, makeLine, [](__int64) { return true; }))
        return FALSE;
    Info(KXString(L"Completed loading table ") + table + L".");
    return TRUE;
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Load_E_HOLDING_HISTORY_PostgreSQL, CXact);
