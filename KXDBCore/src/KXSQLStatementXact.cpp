/*
 * Prepares, registers, executes and frees SQL statements as jobs run by a driver. The state they
 * share is the driver's statement registry, keyed by name: a preparing job registers under its own
 * transaction name, and an executing job looks up the name it was given. CSQLStatementXact does
 * either, depending on its SQL type, while the other two classes do one each. PreBenchmark must
 * come before Execute for the script handle to exist, and an executing job must run before the
 * preparing job's PostIteration, which frees the statement.
 */
#include "KXSQLStatementXact.h"

#include "KXArchive.h"
#include "KXCoreFunctions.h"
#include "KXSQLJobUtil.h"
#include "KXSecretMask.h"

#include <wx/utils.h>

// These macros register each class with wxWidgets run-time type information, so objects can be
// created from a class name. They need a default constructor in each class.
wxIMPLEMENT_DYNAMIC_CLASS(CSQLStatementXact, CXact);
wxIMPLEMENT_DYNAMIC_CLASS(CPrepareSQLXact, CXact);
wxIMPLEMENT_DYNAMIC_CLASS(CExecutePreparedSQLXact, CXact);

namespace {

// Called from the constructor bodies, after the CXact constructor has run, so these values replace
// the base defaults.
void SetSQLJobValues(CXact& job, int sqlType, int image)
{
    job.m_nSQLType = sqlType;
    job.m_nDriverType = 1;
    job.m_szModuleName = L"KXDBCore.dll";
    job.m_szUnits = L"Rows";
    job.m_nImageNumber = image;
}

// Frees and unregisters the statement registered under name.
void FreeRegisteredStatement(const CXact& job, const wchar_t* name)
{
    CDatabaseDriver* driver = kxsql::DatabaseDriver(job);
    if (!driver || !name)
        return;
    CPreparedStatementInfo* info = driver->GetStatement(name);
    if (!info)
        return;
    // The handle and binds are read from the registry entry, so the driver has to free them before
    // the entry is removed. A zero handle skips the driver call, but the name is still
    // unregistered.
    if (info->m_nStatementData != 0)
        driver->FreeStatement(info->m_nStatementData, info->m_pBindParameters);
    driver->RemoveStatement(name);
}

// The report for a statement missing from the registry.
KXString MissingStatementText(const CXact& job, const KXString& name, const wchar_t* separator)
{
    CDriverBase* driver = job.GetDriver();
    CTestParms* parms = driver ? driver->GetTestParms() : nullptr;
    KXString text;
    // Without test parameters, or with a KX_DRIVER_SERVER_1 profile, the text leaves the name out.
    // Parameters without a profile fall through to the text that ends with the name.
    if (!parms || (parms->GetProfile() && parms->GetProfile()->GetDriverID() == KX_DRIVER_SERVER_1)) {
        text.LoadString(251);
        return text;
    }
    text.LoadString(250);
    return text + separator + name;
}

// "Executed '<name>'SQL : <text>" on the job's results stream.
void WritePreparationLine(CXact& job, const KXString& sql)
{
    if (!job.OutputResults())
        return;
    const KXString shown = KXMaskDriverSecret(sql, job.GetDriver());
    job.GetResultsFile() << L"Executed '" << static_cast<const wchar_t*>(job.m_szXactName) << L"'" << L"SQL : "
                         << static_cast<const wchar_t*>(shown) << std::endl;
}

// Prepares sql with binds under the job's name unless a statement is
// registered there. preparedNow tells which; FALSE when preparing failed.
BOOL PrepareUnlessRegistered(CXact& job, const KXString& sql, CBindParameterArray& binds, __int64& handle,
                             bool prepareBinds, bool& preparedNow)
{
    CDatabaseDriver* driver = kxsql::DatabaseDriver(job);
    preparedNow = false;
    if (!driver)
        return FALSE;
    // A registered statement is reused as it is: sql is not sent and handle is not touched. A
    // caller whose text may have changed must free the old statement first. The timer still starts
    // here, because the caller goes on to execute.
    if (driver->GetStatement(job.m_szXactName)) {
        job.m_Timer.SetStartTime();
        return TRUE;
    }
    // Done before the start time is taken, so preparing the binds is not part of the measured
    // time.
    if (prepareBinds)
        binds.PreBenchmark(&job, job.GetScriptEngine(), driver);
    job.m_Timer.SetStartTime();
    driver->SetSQL(sql, &binds);
    // On failure the timer is closed with zero counts and nothing is registered, so the next call
    // tries to prepare again.
    if (!driver->PrepareStatement(&binds, &handle)) {
        job.m_Timer.SetEndTime(0, 0);
        return FALSE;
    }
    job.m_Timer.SetResponseTime();
    WritePreparationLine(job, sql);
    // Registered only after the driver has accepted the statement, so ExecuteRegistered does not
    // find a name whose preparation failed.
    driver->SaveStatement(job.m_szXactName, handle, &binds);
    preparedNow = true;
    return TRUE;
}

// Evaluates the binds and hands the job to the driver; 0 when the binds fail.
BOOL ExecuteWithBinds(CXact& job, CBindParameterArray& binds)
{
    // PrepareUnlessRegistered has already started the timer, so a bind failure has to close it
    // here, as the driver is not called.
    if (!binds.Execute()) {
        job.m_Timer.SetEndTime(0, 0);
        return FALSE;
    }
    return kxsql::RunDynamicSQL(job);
}

// Executes the statement registered under name (statement jobs of type
// -1002 and CExecutePreparedSQLXact). values, when given, supply the bind
// values first.
BOOL ExecuteRegistered(CXact& job, const KXString& name, __int64& handle, CBindParameterArray* values,
                       const wchar_t* separator)
{
    CDatabaseDriver* driver = kxsql::DatabaseDriver(job);
    if (!driver)
        return FALSE;
    CPreparedStatementInfo* info = driver->GetStatement(name);
    if (!info) {
        kxsql::Report(job, ERROR_LEVEL, MissingStatementText(job, name, separator));
        return FALSE;
    }
    // The driver is handed only the job, so the registered handle must be put into the job's own
    // field before RunDynamicSQL.
    handle = info->m_nStatementData;
    if (info->m_pBindParameters) {
        // New values go in before Execute evaluates the binds; afterwards they would miss this
        // run. Without values the registered binds are evaluated with what they already hold.
        if (values)
            info->m_pBindParameters->UpdateBindParameters(values);
        if (!info->m_pBindParameters->Execute())
            return FALSE;
    }
    return kxsql::RunDynamicSQL(job);
}

// "SQL" text followed by every bind's base value.
KXString ScriptOf(const KXString& sql, const CBindParameterArray& binds)
{
    // Nothing separates the parts: the text "SELECT ?" with the base values "5" and "7" gives
    // "SELECT ?57".
    KXString script = sql;
    for (INT_PTR i = 0; i < binds.GetSize(); ++i)
        script += binds.GetAt(i)->GetBaseValue();
    return script;
}

// Creates a bind by its class name and adds it to binds. The returned pointer is the one now in
// the array, so the caller must not delete it. An empty or unknown class name gives null, and an
// object of another type is deleted before null is returned.
wxObject* CreateBindChild(CBindParameterArray& binds, const KXString& className)
{
    if (className.IsEmpty())
        return nullptr;
    wxObject* created = wxCreateDynamicObject(className.wx());
    if (!created)
        return nullptr;
    if (CBindParameter* parameter = dynamic_cast<CBindParameter*>(created)) {
        binds.Add(parameter);
        return parameter;
    }
    delete created;
    return nullptr;
}

// Phase steps shared by the preparing jobs.
BOOL PreparingPreBenchmark(CXact& job, const KXString& sql, int& hSQL, CBindParameterArray& binds)
{
    // The old script is removed before a new one is initialized, so repeated calls do not pile up
    // statements in the engine. If initialization fails, the binds are not prepared.
    if (job.GetScriptEngine()) {
        kxsql::RemoveScript(job, hSQL);
        if (!job.InitializeScript(sql, &hSQL))
            return FALSE;
    }
    if (job.GetDriver() && job.GetScriptEngine())
        binds.PreBenchmark(&job, job.GetScriptEngine(), job.GetDriver());
    return TRUE;
}

// The script's step runs before the binds' step, and a script failure skips the binds. Without a
// driver or an engine there is nothing to do, which counts as success.
BOOL PreparingPreIteration(CXact& job, int hSQL, CBindParameterArray& binds)
{
    if (!job.GetDriver() || !job.GetScriptEngine())
        return TRUE;
    if (!kxsql::RunScriptPhase(job, hSQL, kxsql::PHASE_PRE_ITERATION))
        return FALSE;
    return binds.PreIteration();
}

BOOL PreparingPostIteration(CXact& job, int hSQL, CBindParameterArray& binds)
{
    if (!kxsql::RunScriptPhase(job, hSQL, kxsql::PHASE_POST_ITERATION))
        return FALSE;
    if (job.GetDriver() && job.GetScriptEngine())
        binds.PostIteration();
    // Freeing by the job's name after each iteration makes the next Execute prepare the statement
    // again instead of finding it registered.
    FreeRegisteredStatement(job, job.m_szXactName);
    return TRUE;
}

// The binds are finished and the statement is freed before the script's last step, so both happen
// even if that step fails. In that case hSQL keeps its value, and the next PreparingPreBenchmark
// with an engine removes the script.
BOOL PreparingPostBenchmark(CXact& job, int& hSQL, CBindParameterArray& binds)
{
    if (job.GetDriver() && job.GetScriptEngine())
        binds.PostBenchmark();
    FreeRegisteredStatement(job, job.m_szXactName);
    if (!kxsql::RunScriptPhase(job, hSQL, kxsql::PHASE_POST_BENCHMARK))
        return FALSE;
    kxsql::RemoveScript(job, hSQL);
    return TRUE;
}

// The keys the preparing jobs share; false for any other key.
bool SetPreparingProperty(const KXString& key, const KXString& value, KXString& sql, BOOL& executeAfterPrepare,
                          int& maxRowCount)
{
    // Keys are compared without regard to case. The false answer lets the caller pass an unknown
    // key on to CXact::SetProperty.
    if (kxsql::IsKey(key, L"SQL"))
        sql = value;
    else if (kxsql::IsKey(key, L"EXECUTE_AFTER_PREPARE"))
        executeAfterPrepare = kxsql::LeadingInt(value);
    else if (kxsql::IsKey(key, L"MAXROWCOUNT"))
        maxRowCount = kxsql::LeadingInt(value);
    else
        return false;
    return true;
}

void ReplaceInStatement(KXString& sql, CBindParameterArray& binds, KXString& find, KXString& replace, BOOL option1,
                        BOOL option2)
{
    // The binds get the same replacement as the text, so a name used in both stays consistent.
    sql = SearchReplaceText(sql, find, replace, option1, option2);
    binds.GlobalSearchReplace(find, replace, option1, option2);
}

// The statement job a conversion starts from: a copy of job's base state.
CSQLStatementXact* NewStatementFrom(const CXact& job)
{
    // The object is returned as a raw pointer from new, so it passes to whoever called
    // ConvertToSQLStatement.
    CSQLStatementXact* converted = new CSQLStatementXact;
    CXact::CopyObject(converted, &job);
    return converted;
}

}  // namespace

// ---------------------------------------------------------------------------
// CSQLStatementXact

CSQLStatementXact::CSQLStatementXact()
    : m_nStatementData(0), m_bExecuteAfterPrepare(1), m_nMaxRowCount(-1), m_bFreeAfterExecute(0), m_hSQL(0)
{
    SetSQLJobValues(*this, KX_SQLTYPE_PREPARE, 5119);
    // This name is also the registry key. Two jobs with the same name on one driver share one
    // entry, so the second may find the first one's statement and run that.
    m_szXactName = L"SQLStatementStmt";
    m_nStatementFlag = 1;
}

// Delegating to the default constructor gives the members that CopyObject leaves alone, such as
// the statement and script handles, their zero values.
CSQLStatementXact::CSQLStatementXact(const CSQLStatementXact& other) : CSQLStatementXact() { CopyObject(&other); }

CSQLStatementXact& CSQLStatementXact::operator=(const CSQLStatementXact& other)
{
    CopyObject(&other);
    return *this;
}

// Loading must read the elements in the order in which saving writes them: SQL, binds, prepared
// name, row limit, then the execute flag.
void CSQLStatementXact::Serialize(CKXArchive& ar)
{
    CXact::Serialize(ar);
    if (ar.IsLoading()) {
        ar >> CElement(L"SQL") >> m_szSQL;
        m_BindParameters.ReadFrom(ar, L"BIND_PARAMETERS");
        ar >> CElement(L"PREPAREDSQLNAME") >> m_szPreparedSQLName;
        ar >> CElement(L"MAXROWCOUNT") >> m_nMaxRowCount;
        ar >> CElement(L"EXECUTE_AFTER_PREPARE") >> m_bExecuteAfterPrepare;
        return;
    }
    // Saving changes the job itself: the row limit in memory is replaced by the configured one
    // before it is written.
    m_nMaxRowCount = kxsql::ConfiguredRowCount();
    const bool prepares = m_nSQLType == KX_SQLTYPE_PREPARE;
    // The SQL type decides which half is stored. A preparing job writes its text and flag with an
    // empty prepared name; any other type writes the name with empty text and a flag of -1.
    ar << CElement(L"SQL") << (prepares ? m_szSQL : KXString());
    ar << CElement(L"BIND_PARAMETERS") << static_cast<const CZRVObArray&>(m_BindParameters);
    ar << CElement(L"PREPAREDSQLNAME") << (prepares ? KXString() : m_szPreparedSQLName);
    ar << CElement(L"MAXROWCOUNT") << m_nMaxRowCount;
    ar << CElement(L"EXECUTE_AFTER_PREPARE") << (prepares ? static_cast<int>(m_bExecuteAfterPrepare) : -1);
}

void CSQLStatementXact::SetProperty(KXString& key, KXString& value)
{
    if (key.IsEmpty())
        return;
    if (kxsql::IsKey(key, L"PREPAREDSQLNAME"))
        m_szPreparedSQLName = value;
    else if (!SetPreparingProperty(key, value, m_szSQL, m_bExecuteAfterPrepare, m_nMaxRowCount))
        CXact::SetProperty(key, value);
}

wxObject* CSQLStatementXact::SetChildObject(KXString& name, KXString& value)
{
    // Starting a bind list discards the present binds. Returning this job, not the array, lets the
    // ELEMENT children that follow come to this same method, where value is the class name to
    // create.
    if (kxsql::IsKey(name, L"BIND_PARAMETERS")) {
        m_BindParameters.DeleteAll();
        return this;
    }
    if (kxsql::IsKey(name, L"ELEMENT"))
        return CreateBindChild(m_BindParameters, value);
    return CXact::SetChildObject(name, value);
}

// Only KX_SQLTYPE_EXECUTE_PREPARED takes the lookup path; every other type value is prepared from
// the job's own text.
BOOL CSQLStatementXact::Execute()
{
    return m_nSQLType == KX_SQLTYPE_EXECUTE_PREPARED ? ExecutePreparedMethod() : PrepareExecuteMethod();
}

int CSQLStatementXact::PrepareExecuteMethod()
{
    // An empty statement counts as success: it gives a warning and returns 1, without touching the
    // driver's registry or the timer.
    if (m_szSQL.IsEmpty()) {
        KXString text;
        text.Format(L"Transaction '%s' was not executed because it contains no SQL.",
                    static_cast<const wchar_t*>(m_szXactName));
        kxsql::Report(*this, WARNING_LEVEL, text);
        return 1;
    }
    if (!m_pDriver || !m_pScriptEngine)
        return 1;
    // The script was initialized from m_szSQL in PreBenchmark, and its evaluation is given the
    // same member for its output. The text prepared below is therefore the evaluated one.
    if (!kxsql::EvaluateScript(*this, m_hSQL, m_szSQL))
        return 0;
    // Freeing the old statement forces a new preparation. It is skipped only when the job executes
    // after preparing and is outside a user transaction; there, a statement still registered is
    // reused and just executed.
    if (!m_bExecuteAfterPrepare || IsInUserXact())
        FreeOldStatement();
    bool preparedNow = false;
    if (!PrepareUnlessRegistered(*this, m_szSQL, m_BindParameters, m_nStatementData, false, preparedNow))
        return 0;
    // With the flag at 0, a statement prepared just now ends the job here and waits for another
    // job to execute it. With the flag at 1 the job always goes on to execute, inside a user
    // transaction too.
    if (!m_bExecuteAfterPrepare && (IsInUserXact() || preparedNow))
        return 1;
    const BOOL result = ExecuteWithBinds(*this, m_BindParameters);
    // The answer is already held in result, so the statement is freed after a failed run as well.
    if (m_bFreeAfterExecute)
        FreeOldStatement();
    return result;
}

int CSQLStatementXact::ExecutePreparedMethod()
{
    // This job's own binds act only as a source of values for the binds registered with the
    // statement.
    const BOOL result = ExecuteRegistered(*this, m_szPreparedSQLName, m_nStatementData, &m_BindParameters, L" ");
    // Freed under the prepared name, since this job registered nothing under its own transaction
    // name.
    if (m_bFreeAfterExecute)
        FreeOldStatement(m_szPreparedSQLName);
    return result;
}

void CSQLStatementXact::FreeOldStatement() { FreeRegisteredStatement(*this, m_szXactName); }

void CSQLStatementXact::FreeOldStatement(const wchar_t* szName) { FreeRegisteredStatement(*this, szName); }

BOOL CSQLStatementXact::PreBenchmark()
{
    // An executing job has no script or binds of its own to set up, so only the base step runs and
    // its answer is not used. The preparing path does not call the base step. The other three
    // phase methods split in the same way.
    if (m_nSQLType == KX_SQLTYPE_EXECUTE_PREPARED) {
        CXact::PreBenchmark();
        return 1;
    }
    return PreparingPreBenchmark(*this, m_szSQL, m_hSQL, m_BindParameters);
}

BOOL CSQLStatementXact::PreIteration()
{
    if (m_nSQLType == KX_SQLTYPE_EXECUTE_PREPARED) {
        CXact::PreIteration();
        return 1;
    }
    return PreparingPreIteration(*this, m_hSQL, m_BindParameters);
}

BOOL CSQLStatementXact::PostIteration()
{
    if (m_nSQLType == KX_SQLTYPE_EXECUTE_PREPARED) {
        CXact::PostIteration();
        return 1;
    }
    return PreparingPostIteration(*this, m_hSQL, m_BindParameters);
}

BOOL CSQLStatementXact::PostBenchmark()
{
    if (m_nSQLType == KX_SQLTYPE_EXECUTE_PREPARED) {
        CXact::PostBenchmark();
        return 1;
    }
    return PreparingPostBenchmark(*this, m_hSQL, m_BindParameters);
}

KXString CSQLStatementXact::GetScript() { return ScriptOf(m_szSQL, m_BindParameters); }

// Builds one sentence from the statement, its binds, the user and the surrounding jobs. Binds are
// listed as (parameter, type, base value): ":a" of type "INT" with value "5" gives "{ (:a, INT, 5)
// }", and further binds follow after a comma.
KXString CSQLStatementXact::GetDetailInformation()
{
    KXString text, piece;
    text.Format(L"The statement \"%s\"", static_cast<const wchar_t*>(m_szSQL));
    if (m_BindParameters.GetSize() > 0) {
        text += L" with bind parameter(s) { ";
        for (INT_PTR i = 0; i < m_BindParameters.GetSize(); ++i) {
            CBindParameter* bind = m_BindParameters.GetAt(i);
            piece.Format(L"(%s, %s, %s)", static_cast<const wchar_t*>(bind->GetBindParameter()),
                         static_cast<const wchar_t*>(bind->GetBindTypeText()),
                         static_cast<const wchar_t*>(bind->GetBaseValue()));
            if (i > 0)
                text += L", ";
            text += piece;
        }
        text += L" }";
    }
    piece.Format(L" which was running failed by virtual user %d", m_nUserID);
    text += piece;
    // The agent and host name appear only for a positive station number; zero or less leaves them
    // out.
    if (m_nVirtualStationID > 0) {
        piece.Format(L" in agent %d of %s", m_nVirtualStationID, static_cast<const wchar_t*>(KXString(wxGetHostName())));
        text += piece;
    }
    piece.Format(L" is included in transaction \"%s\"", static_cast<const wchar_t*>(m_szXactName));
    text += piece;
    if (m_pParentXact) {
        piece.Format(L" under user scenario \"%s\"", static_cast<const wchar_t*>(m_pParentXact->m_szXactName));
        text += piece;
    }
    // Masked once at the end, because the statement, the bind values and the names could each
    // contain the secret.
    return KXMaskDriverSecret(text, m_pDriver);
}

// Takes the base state from any job, but the statement fields only from another CSQLStatementXact.
// The statement and script handles are not copied, so a copy has to run its own PreBenchmark and
// preparation.
void CSQLStatementXact::CopyObject(const CXact* pOther)
{
    if (!pOther || pOther == this)
        return;
    CXact::CopyObject(pOther);
    const CSQLStatementXact* other = dynamic_cast<const CSQLStatementXact*>(pOther);
    if (!other)
        return;
    m_szSQL = other->m_szSQL;
    m_BindParameters = other->m_BindParameters;
    m_nMaxRowCount = other->m_nMaxRowCount;
    m_bExecuteAfterPrepare = other->m_bExecuteAfterPrepare;
    m_szPreparedSQLName = other->m_szPreparedSQLName;
    m_bFreeAfterExecute = other->m_bFreeAfterExecute;
}

void CSQLStatementXact::GlobalSearchReplace(KXString& find, KXString& replace, BOOL option1, BOOL option2)
{
    ReplaceInStatement(m_szSQL, m_BindParameters, find, replace, option1, option2);
    CXact::GlobalSearchReplace(find, replace, option1, option2);
}

void CSQLStatementXact::GetPropertyTable(REST_PROPERTY_TABLE& table)
{
    // The entries are given the addresses of the members, not their values. XACTTYPE refers to
    // m_nSQLType, the field by which Execute and the phase methods choose their path.
    table.push_back(KXStringProperty("SQL", &m_szSQL));
    table.push_back(KXStringProperty("PREPAREDSQLNAME", &m_szPreparedSQLName));
    table.push_back(KXIntProperty("EXECUTE_AFTER_PREPARE", &m_bExecuteAfterPrepare));
    table.push_back(KXIntProperty("XACTTYPE", &m_nSQLType));
    CXact::GetPropertyTable(table);
}

// ---------------------------------------------------------------------------
// CPrepareSQLXact

CPrepareSQLXact::CPrepareSQLXact() : m_nStatementData(0), m_bExecuteAfterPrepare(0), m_nMaxRowCount(-1), m_hSQL(0)
{
    SetSQLJobValues(*this, KX_SQLTYPE_PREPARE, 5119);
    // The same name is the default prepared name of CExecutePreparedSQLXact, so a default pair on
    // one driver works together without further setup.
    m_szXactName = L"PrepareStmt";
}

CPrepareSQLXact::CPrepareSQLXact(const CPrepareSQLXact& other) : CPrepareSQLXact() { CopyObject(&other); }

CPrepareSQLXact& CPrepareSQLXact::operator=(const CPrepareSQLXact& other)
{
    CopyObject(&other);
    return *this;
}

// The execute flag comes before the row limit here, the reverse of CSQLStatementXact, so the two
// element orders must not be mixed up.
void CPrepareSQLXact::Serialize(CKXArchive& ar)
{
    CXact::Serialize(ar);
    if (ar.IsLoading()) {
        ar >> CElement(L"SQL") >> m_szSQL;
        m_BindParameters.ReadFrom(ar, L"BIND_PARAMETERS");
        ar >> CElement(L"EXECUTE_AFTER_PREPARE") >> m_bExecuteAfterPrepare;
        ar >> CElement(L"MAXROWCOUNT") >> m_nMaxRowCount;
        return;
    }
    m_nMaxRowCount = kxsql::ConfiguredRowCount();
    ar << CElement(L"SQL") << m_szSQL;
    ar << CElement(L"BIND_PARAMETERS") << static_cast<const CZRVObArray&>(m_BindParameters);
    ar << CElement(L"EXECUTE_AFTER_PREPARE") << static_cast<int>(m_bExecuteAfterPrepare);
    ar << CElement(L"MAXROWCOUNT") << m_nMaxRowCount;
}

void CPrepareSQLXact::SetProperty(KXString& key, KXString& value)
{
    if (key.IsEmpty())
        return;
    if (!SetPreparingProperty(key, value, m_szSQL, m_bExecuteAfterPrepare, m_nMaxRowCount))
        CXact::SetProperty(key, value);
}

// Hands out the array itself for its children to be added to, and does not empty it first, unlike
// CSQLStatementXact.
wxObject* CPrepareSQLXact::SetChildObject(KXString& name, KXString& value)
{
    if (kxsql::IsKey(name, L"BIND_PARAMETERS"))
        return &m_BindParameters;
    return CXact::SetChildObject(name, value);
}

// Follows the same steps as CSQLStatementXact::PrepareExecuteMethod, but without the check for
// empty SQL and without freeing after execution. With the default flag of 0 it frees the old
// statement, prepares the new one and returns 1 without executing.
BOOL CPrepareSQLXact::Execute()
{
    if (!m_pDriver || !m_pScriptEngine)
        return 1;
    if (!kxsql::EvaluateScript(*this, m_hSQL, m_szSQL))
        return 0;
    if (!m_bExecuteAfterPrepare || IsInUserXact())
        FreeOldStatement();
    bool preparedNow = false;
    // The true argument runs the binds' PreBenchmark right before a new preparation, in addition
    // to the one in the job's own PreBenchmark. It is skipped when the statement is already
    // registered.
    if (!PrepareUnlessRegistered(*this, m_szSQL, m_BindParameters, m_nStatementData, true, preparedNow))
        return 0;
    if (!m_bExecuteAfterPrepare && (IsInUserXact() || preparedNow))
        return 1;
    return ExecuteWithBinds(*this, m_BindParameters);
}

void CPrepareSQLXact::FreeOldStatement() { FreeRegisteredStatement(*this, m_szXactName); }

BOOL CPrepareSQLXact::PreBenchmark() { return PreparingPreBenchmark(*this, m_szSQL, m_hSQL, m_BindParameters); }

BOOL CPrepareSQLXact::PreIteration() { return PreparingPreIteration(*this, m_hSQL, m_BindParameters); }

BOOL CPrepareSQLXact::PostIteration() { return PreparingPostIteration(*this, m_hSQL, m_BindParameters); }

BOOL CPrepareSQLXact::PostBenchmark() { return PreparingPostBenchmark(*this, m_hSQL, m_BindParameters); }

KXString CPrepareSQLXact::GetScript() { return ScriptOf(m_szSQL, m_BindParameters); }

CXact* CPrepareSQLXact::ConvertToSQLStatement()
{
    CSQLStatementXact* job = NewStatementFrom(*this);
    // The statement text keeps the SQL exactly as it stands; only the copy in m_szSQL, which is
    // the one that gets prepared, is trimmed.
    job->m_szStatementText = m_szSQL;
    job->m_szSQL = m_szSQL;
    job->m_szSQL.Trim();
    job->m_BindParameters = m_BindParameters;
    job->m_nMaxRowCount = m_nMaxRowCount;
    job->m_bExecuteAfterPrepare = m_bExecuteAfterPrepare;
    return job;
}

void CPrepareSQLXact::CopyObject(const CXact* pOther)
{
    if (!pOther || pOther == this)
        return;
    CXact::CopyObject(pOther);
    const CPrepareSQLXact* other = dynamic_cast<const CPrepareSQLXact*>(pOther);
    // The type is tested on this object after the base copy, not on the source. If it is not a
    // preparing type, only the base state has been taken over.
    if (!other || m_nSQLType != KX_SQLTYPE_PREPARE)
        return;
    m_szSQL = other->m_szSQL;
    m_BindParameters = other->m_BindParameters;
    m_bExecuteAfterPrepare = other->m_bExecuteAfterPrepare;
    m_nMaxRowCount = other->m_nMaxRowCount;
}

void CPrepareSQLXact::GlobalSearchReplace(KXString& find, KXString& replace, BOOL option1, BOOL option2)
{
    ReplaceInStatement(m_szSQL, m_BindParameters, find, replace, option1, option2);
    CXact::GlobalSearchReplace(find, replace, option1, option2);
}

// ---------------------------------------------------------------------------
// CExecutePreparedSQLXact

CExecutePreparedSQLXact::CExecutePreparedSQLXact()
    : m_szPreparedSQLName(L"PrepareStmt"), m_nStatementData(0), m_nMaxRowCount(-1)
{
    SetSQLJobValues(*this, KX_SQLTYPE_EXECUTE_PREPARED, 5120);
}

CExecutePreparedSQLXact::CExecutePreparedSQLXact(const CExecutePreparedSQLXact& other) : CExecutePreparedSQLXact()
{
    CopyObject(&other);
}

CExecutePreparedSQLXact& CExecutePreparedSQLXact::operator=(const CExecutePreparedSQLXact& other)
{
    CopyObject(&other);
    return *this;
}

// Only the name and the row limit are stored, because the SQL and its binds belong to the job that
// prepares the statement.
void CExecutePreparedSQLXact::Serialize(CKXArchive& ar)
{
    CXact::Serialize(ar);
    if (ar.IsLoading()) {
        ar >> CElement(L"PREPAREDSQLNAME") >> m_szPreparedSQLName;
        ar >> CElement(L"MAXROWCOUNT") >> m_nMaxRowCount;
        return;
    }
    m_nMaxRowCount = kxsql::ConfiguredRowCount();
    ar << CElement(L"PREPAREDSQLNAME") << m_szPreparedSQLName;
    ar << CElement(L"MAXROWCOUNT") << m_nMaxRowCount;
}

void CExecutePreparedSQLXact::SetProperty(KXString& key, KXString& value)
{
    if (key.IsEmpty())
        return;
    if (kxsql::IsKey(key, L"PREPAREDSQLNAME"))
        m_szPreparedSQLName = value;
    else if (kxsql::IsKey(key, L"MAXROWCOUNT"))
        m_nMaxRowCount = kxsql::LeadingInt(value);
    else
        CXact::SetProperty(key, value);
}

BOOL CExecutePreparedSQLXact::Execute()
{
    // Passing no values leaves the registered binds as the preparing job set them. The empty
    // separator puts the name directly after the message text if the statement is missing.
    return ExecuteRegistered(*this, m_szPreparedSQLName, m_nStatementData, nullptr, L"");
}

// A null name is stored as an empty string. The transaction name is derived from the prepared name
// only while it is empty, so a name already set is kept.
void CExecutePreparedSQLXact::SetPreparedSQLName(const wchar_t* szName)
{
    m_szPreparedSQLName = szName ? szName : L"";
    static const wchar_t kCursor[] = L"PrepCursor";
    const int at = m_szPreparedSQLName.Find(kCursor);
    if (!m_szXactName.IsEmpty() || at < 0)
        return;
    // For "PrepCursor12" the marker is found at 0 and is 10 characters long, so the rest is "12"
    // and the name becomes "Execute cursor #12".
    const KXString number = m_szPreparedSQLName.Mid(at + static_cast<int>(wcslen(kCursor)));
    m_szXactName.Format(L"Execute cursor #%I64d", kxsql::LeadingInt64(number));
}

CXact* CExecutePreparedSQLXact::ConvertToSQLStatement()
{
    CSQLStatementXact* job = NewStatementFrom(*this);
    // Nothing here sets the SQL type, so whether the new job looks up this name or prepares its
    // own text depends on the type it has after the base copy.
    job->m_szPreparedSQLName = m_szPreparedSQLName;
    job->m_nMaxRowCount = m_nMaxRowCount;
    return job;
}

void CExecutePreparedSQLXact::CopyObject(const CXact* pOther)
{
    if (!pOther || pOther == this)
        return;
    CXact::CopyObject(pOther);
    const CExecutePreparedSQLXact* other = dynamic_cast<const CExecutePreparedSQLXact*>(pOther);
    // As in CPrepareSQLXact, this object's own type has to match as well as the source's class
    // before the name and row limit are taken.
    if (!other || m_nSQLType != KX_SQLTYPE_EXECUTE_PREPARED)
        return;
    m_szPreparedSQLName = other->m_szPreparedSQLName;
    m_nMaxRowCount = other->m_nMaxRowCount;
}

// Gives null when the object read is not of the requested class. The pointer passed in is
// overwritten without being deleted, so the caller must not leave its only reference to a live job
// in it; this holds for the two operators below as well.
CKXArchive& operator>>(CKXArchive& ar, CSQLStatementXact*& pXact)
{
    pXact = dynamic_cast<CSQLStatementXact*>(ar.ReadObject(wxCLASSINFO(CSQLStatementXact)));
    return ar;
}

CKXArchive& operator>>(CKXArchive& ar, CPrepareSQLXact*& pXact)
{
    pXact = dynamic_cast<CPrepareSQLXact*>(ar.ReadObject(wxCLASSINFO(CPrepareSQLXact)));
    return ar;
}

CKXArchive& operator>>(CKXArchive& ar, CExecutePreparedSQLXact*& pXact)
{
    pXact = dynamic_cast<CExecutePreparedSQLXact*>(ar.ReadObject(wxCLASSINFO(CExecutePreparedSQLXact)));
    return ar;
}
