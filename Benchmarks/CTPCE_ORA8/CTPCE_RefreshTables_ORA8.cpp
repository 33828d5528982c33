/*
 * Runs the refresh jobs, each as one Execute that checks the refresh values and then calls the
 * virtual Refresh. The base version hands the job's definition and key range to TPCE_RunRefresh,
 * which calls back through CRefreshSteps; the overrides truncate, and two of them then run an
 * embedded loader. The statements a job sends itself go through Execute(const char*), on one
 * reused handle and with commit on success. The first of them in a run triggers CheckSession,
 * because its commit would also make permanent whatever the session had left open.
 */
#include "KXCoreStatics.h"

#include "CTPCE_RefreshTables_ORA8.h"

#include "KXC_EmbeddedJob.h"
#include "COraBenchmarkPropertyManager.h"
#include "COracle8Driver.h"
#include "KXC_LoadedScale.h"

namespace {

// Oracle answers null here when the session has no open transaction, and asking this way does not
// start one.
const char kPendingWorkSQL[] = "SELECT DBMS_TRANSACTION.LOCAL_TRANSACTION_ID FROM DUAL";

// A job's statements, run through the job.
class CRefreshSteps : public CTPCE_RefreshSteps {
public:
    CRefreshSteps(CTPCE_Refresh_Base_ORA8& job, bool (*run)(CTPCE_Refresh_Base_ORA8&, const KXString&))
        : m_job(job), m_run(run)
    {
    }
    bool Run(const KXString& sql) override { return m_run(m_job, sql); }
    // Goes through m_run as well, so a truncate gets the same session check, commit and m_strSQL
    // entry as any other step.
    bool Truncate(const char* lpTable) override { return m_run(m_job, KXString(L"TRUNCATE TABLE ") + lpTable); }
    void Info(const KXString& text) override
    {
        // The job's own Info is protected and out of reach here, so the driver is called directly.
        if (m_job.m_pDriver)
            m_job.m_pDriver->HandleInfoMsg(text, FALSE);
    }
    bool Cancelled() override { return m_job.CancelXact() != FALSE; }

private:
    CTPCE_Refresh_Base_ORA8& m_job;
    bool (*m_run)(CTPCE_Refresh_Base_ORA8&, const KXString&);
};

}  // namespace

CTPCE_Refresh_Base_ORA8::CTPCE_Refresh_Base_ORA8() : m_iRowsPerBatch(5000), m_pDef(nullptr), m_bSessionChecked(false)
{
}

void CTPCE_Refresh_Base_ORA8::SetUp(int nID)
{
    // For an id without a definition m_pDef becomes null and the other members keep their values;
    // Refresh and GetRowInfo test for that.
    m_pDef = TPCE_RefreshDef(nID);
    if (!m_pDef)
        return;
    const bool truncateJob = m_pDef->group == TPCE_REFRESH_TRUNCATE_JOB;
    m_szXactName = m_pDef->caption;
    m_nXactID = nID;
    m_nXactKind = truncateJob ? LOAD_TABLE : TRANSACTION;
    // A truncate job gets its statement text but no table name, which is why CheckSession falls
    // back on m_pDef->table.
    if (truncateJob) {
        m_strSQL = KXString(L"TRUNCATE TABLE ") + m_pDef->table;
    } else {
        m_strTableName = m_pDef->table;
        m_strColumnName = m_pDef->column;
    }
    m_iRowsPerBatch = m_pDef->rowsPerBatch;
}

void CTPCE_Refresh_Base_ORA8::Info(const KXString& text)
{
    if (m_pDriver)
        m_pDriver->HandleInfoMsg(text, FALSE);
}

void CTPCE_Refresh_Base_ORA8::CheckSession()
{
    // Set before the check is made, so that a check that fails is not repeated for the later
    // statements of the run.
    m_bSessionChecked = true;
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return;
    // The check only informs: when it cannot be made, the refresh goes on.
    CKXOraStatement stmt;
    char szTransaction[64] = {};
    // -1 is OCI's mark for a null column. Starting with it means that a null answer and an
    // indicator left unset both give no warning.
    sb2 nIndicator = -1;
    sword status = stmt.Allocate(*driver);
    if (status == OCI_SUCCESS)
        status = stmt.Prepare(kPendingWorkSQL);
    if (status == OCI_SUCCESS)
        status = stmt.DefineByPos(1, szTransaction, sizeof szTransaction, SQLT_STR, &nIndicator);
    if (status == OCI_SUCCESS)
        status = stmt.Execute(1);
    if (status == OCI_SUCCESS && nIndicator != -1 && szTransaction[0]) {
        const KXString table = m_strTableName.IsEmpty() && m_pDef ? KXString(m_pDef->table) : m_strTableName;
        driver->HandleWarningMsg(
            L"The session holds uncommitted work, which the refresh of " + table + L" commits with its first statement.",
            FALSE);
    }
}

BOOL CTPCE_Refresh_Base_ORA8::Execute(const char* lpSQL)
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return FALSE;
    // Has to come before the statement: afterwards the pending work is committed and can no longer
    // be seen. A TRUNCATE commits it too, as Oracle does for DDL.
    if (!m_bSessionChecked)
        CheckSession();
    return KXC_OraEnsureStatement(m_hstmt, *driver) &&
                   KXC_OraRunText(m_hstmt, lpSQL, KXC_OraRule::INFO_SUCCEEDS, OCI_COMMIT_ON_SUCCESS)
               ? TRUE
               : FALSE;
}

BOOL CTPCE_Refresh_Base_ORA8::Truncate(const KXString& table)
{
    m_strSQL = L"TRUNCATE TABLE " + table;
    return Execute(m_strSQL.c_str());
}

int CTPCE_Refresh_Base_ORA8::GetRowInfo(long& iStartRows, long& iTotalRows)
{
    // A negative countTable marks a job without a key range.
    if (!m_pDef || m_pDef->countTable < 0)
        return 0;
    const TPCE_KEY_RANGE range = TPCE_RefreshRange(*m_pDef, m_dRefreshFromScale, m_dRefreshToScale);
    iStartRows = static_cast<long>(range.start);
    iTotalRows = static_cast<long>(range.end);
    return 1;
}

BOOL CTPCE_Refresh_Base_ORA8::PreBenchmark()
{
    return KXC_OracleDriver(*this) &&
           KXC_LoadedScaleFits<COraBenchmarkPropertyManager>(*this, KXC_SCALE_REFRESH_LOADED);
}

BOOL CTPCE_Refresh_Base_ORA8::Execute()
{
    // Each run looks afresh, since the session may have been used for other work in between.
    m_bSessionChecked = false;
    // Refused values refuse every job of the refresh before it sends
    // anything: the fixed-table, truncate and reload jobs too.
    if (!TPCE_RefreshValuesFit(*this))
        return FALSE;
    return Refresh();
}

BOOL CTPCE_Refresh_Base_ORA8::Refresh()
{
    if (!m_pDef)
        return Truncate(m_strTableName);
    long start = 0, end = 0;
    // The result is not tested: without a key range both values stay 0, and TPCE_RunRefresh gets
    // that pair.
    GetRowInfo(start, end);
    // The text is stored in m_strSQL and run from there, so the member still shows the statement
    // after a failure.
    CRefreshSteps steps(*this, [](CTPCE_Refresh_Base_ORA8& job, const KXString& sql) {
        job.m_strSQL = sql;
        return job.Execute(job.m_strSQL.c_str()) != FALSE;
    });
    return TPCE_RunRefresh(*m_pDef, {start, end}, m_dRefreshToScale, steps) == TPCE_REFRESH_DONE;
}

BOOL CTPCE_Refresh_Base_ORA8::PostBenchmark()
{
    m_hstmt.Free();
    return TRUE;
}

BOOL CTPCE_Refresh_Base_ORA8::RunLoader(CXact& loader) { return KXC_RunEmbeddedJob(*this, loader); }

wxIMPLEMENT_DYNAMIC_CLASS(CTPCE_Refresh_Base_ORA8, CXact);

BOOL CTPCE_Refresh_FixedTable_ORA8::Refresh()
{
    // Formatted before the test, so m_strSQL holds the statement even when the start fraction is
    // not 0 and nothing is sent.
    m_strSQL = L"TRUNCATE TABLE " + m_strTableName;
    if (m_dRefreshFromScale != 0.0)
        return TRUE;
    return Execute(m_strSQL.c_str());
}

wxIMPLEMENT_DYNAMIC_CLASS(CTPCE_Refresh_FixedTable_ORA8, CTPCE_Refresh_Base_ORA8);

// Expanded over the same lists from which the header declares the classes, so a new list entry
// gets its declaration, its class information and its case in TPCE_ORA8_NewRefreshJob together.
#define TPCE_ORA8_IMPLEMENT_FIXED_REFRESH(name, id) \
    wxIMPLEMENT_DYNAMIC_CLASS(CTPCE_Refresh_##name##_ORA8, CTPCE_Refresh_FixedTable_ORA8);
#define TPCE_ORA8_IMPLEMENT_RANGE_REFRESH(name, id) \
    wxIMPLEMENT_DYNAMIC_CLASS(CTPCE_Refresh_##name##_ORA8, CTPCE_Refresh_Base_ORA8);
TPCE_REFRESH_FIXED_JOBS(TPCE_ORA8_IMPLEMENT_FIXED_REFRESH)
TPCE_REFRESH_RANGE_JOBS(TPCE_ORA8_IMPLEMENT_RANGE_REFRESH)

BOOL CTPCE_Refresh_E_Dialy_Market_ORA8::Refresh()
{
    if (!Truncate(L"E_DAILY_MARKET"))
        return FALSE;
    // The emptied table's progress records go with its rows, so the loader
    // hands out every block again.
    return RunLoader(m_DailyMarketLoader);
}

wxIMPLEMENT_DYNAMIC_CLASS(CTPCE_Refresh_E_Dialy_Market_ORA8, CTPCE_Refresh_Base_ORA8);

BOOL CTPCE_Refresh_E_HoldingHistory_ORA8::Refresh()
{
    // Each truncate is final once it has run: if E_HOLDING fails, E_HOLDING_HISTORY is already
    // empty and the loader does not start.
    for (const wchar_t* table : {L"E_HOLDING_HISTORY", L"E_HOLDING", L"E_HOLDING_SUMMARY"})
        if (!Truncate(table))
            return FALSE;
    return RunLoader(m_HoldingHistoryLoader);
}

wxIMPLEMENT_DYNAMIC_CLASS(CTPCE_Refresh_E_HoldingHistory_ORA8, CTPCE_Refresh_Base_ORA8);

CXact_Truncate_E_Holding_History_ORA8::CXact_Truncate_E_Holding_History_ORA8()
{
    SetUp(TPCE_ID_TRUNCATE_HOLDING_HISTORY);
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Truncate_E_Holding_History_ORA8, CTPCE_Refresh_Base_ORA8);

CXact_Truncate_E_Holding_ORA8::CXact_Truncate_E_Holding_ORA8() { SetUp(TPCE_ID_TRUNCATE_HOLDING); }

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Truncate_E_Holding_ORA8, CTPCE_Refresh_Base_ORA8);

CXact* TPCE_ORA8_NewRefreshJob(int nID)
{
    switch (nID) {
#define TPCE_ORA8_NEW_REFRESH(name, id) \
    case id:                            \
        return new CTPCE_Refresh_##name##_ORA8;
        TPCE_REFRESH_FIXED_JOBS(TPCE_ORA8_NEW_REFRESH)
        TPCE_REFRESH_RANGE_JOBS(TPCE_ORA8_NEW_REFRESH)
#undef TPCE_ORA8_NEW_REFRESH
    case 918:
        // Jobs 918 and 932 have classes of their own that carry a loader. Adding either id to one
        // of the two lists would give a duplicate case label, which does not compile.
        return new CTPCE_Refresh_E_Dialy_Market_ORA8;
    case 932:
        return new CTPCE_Refresh_E_HoldingHistory_ORA8;
    case TPCE_ID_TRUNCATE_HOLDING:
        return new CXact_Truncate_E_Holding_ORA8;
    case TPCE_ID_TRUNCATE_HOLDING_HISTORY:
        return new CXact_Truncate_E_Holding_History_ORA8;
    default:
        // RegisterTransactions passes the result straight to AddXact, so each id in
        // TPCE_REFRESH_ORDER needs a case above.
        return nullptr;
    }
}
