// The driver object, its entry point, the profile's connection values, the
// phase hooks and the probes run at log-on.
#include "COracle8Driver.h"

#include "COracle8BindTable.h"
#include "COracle8Column.h"
#include "KXCoreStatics.h"
#include "KXDBResults.h"
#include "KXProfile.h"
#include "KXScriptEngine.h"
#include "KXSecretMask.h"

#include <cwchar>
#include <set>

// The abstract form of the wx macro registers run-time type information without a factory, so
// wxWidgets cannot create the driver by class name. In this code instances come from
// GetVendorClassInfo.
wxIMPLEMENT_ABSTRACT_CLASS(COracle8Driver, CDatabaseDriver);

namespace {

// Oracle error numbers without the "ORA-" prefix or leading zeros. The constructor registers each
// list with the inherited error handling, so a number added here takes effect for every driver
// object.
const int kIgnoredErrors[] = {1403, 24347};
const int kDeadlockErrors[] = {60};
const int kReconnectErrors[] = {1012, 1033, 1034, 1041, 1089, 3113, 3114, 3135, 12203, 12500, 12537, 12560, 12571};

// Parsing stops at the first character that is not part of a decimal number, and text without
// leading digits gives 0. Callers therefore cannot tell an unreadable value from a real 0.
int DecimalValue(const KXString& text) { return static_cast<int>(std::wcstol(text, nullptr, 10)); }

}  // namespace

// The entry point has C linkage, so its exported name is not mangled by C++. The new driver
// belongs to the caller. It has no session yet, because the constructor makes no OCI call.
extern "C" KX_EXPORT BOOL GetVendorClassInfo(CDriverBase** pDriver, BOOL bFlag)
{
    (void)bFlag;
    if (!pDriver)
        return FALSE;
    *pDriver = new COracle8Driver;
    return TRUE;
}

COracle8Driver::COracle8Driver()
    : m_nRows(0), m_nNumberColumns(0), m_nBytes(0), m_pCurrentXact(nullptr), m_nNodeNumber(1),
      m_nClusterDatabase(-1), m_bPartitionEnable(false), m_bDisplayClearWarning(0), m_nRowSize(0), m_pEnv(nullptr),
      m_pSession(nullptr), m_pServer(nullptr), m_pSvcCtx(nullptr), m_pError(nullptr), m_pStmt(nullptr),
      m_nCancelled(0), m_bResultsChecked(0), m_bSyntaxCheck(1), m_nDBVersion(0), m_nDBMajorVersion(0),
      m_pBindTable(new COracle8BindTable), m_bStatementLent(false)
{
    // These registrations have to precede any statement, since they determine how the driver's
    // error handling classes an Oracle error number.
    for (int number : kIgnoredErrors)
        AddIgnoreError(number);
    for (int number : kDeadlockErrors)
        AddDeadlockError(number);
    for (int number : kReconnectErrors)
        AddReconnectError(number);
    SetNoErrorStatus(0);
}

// The statement is closed before the log-off because closing it may still need the session and
// error handles that logoff releases. Virtual calls made here resolve to this class, so an
// override in a derived class would not run.
COracle8Driver::~COracle8Driver()
{
    CloseSQL();
    logoff();
}

// ---- Connection values of the profile.

COracleProfile* COracle8Driver::GetOracleProfile() { return wxDynamicCast(GetProfile(), COracleProfile); }

// All three conditions must hold: the switch, the Statspack option and a non-empty password.
// GetUserName, GetUserPassword and GetMode each ask this method, which keeps the user, password
// and mode of one log-on consistent.
bool COracle8Driver::IsStatisticsLogon()
{
    COracleProfile* profile = GetOracleProfile();
    return profile && profile->GetStatisticsLogon() && profile->GetStatspackOption() &&
           !profile->GetStatspackPassword().IsEmpty();
}

// The text is both the script and the starting result, so without an engine it comes back
// unchanged. A script failure is only a warning, and the caller still gets whatever the result
// then holds. The message is masked because passwords are evaluated here too, and an engine error
// can quote its source.
KXString COracle8Driver::EvaluateProfileText(const KXString& text)
{
    KXString value = text;
    const KXScriptEnginePtr engine = KXCreateScriptEngine(m_pCTestParms, text);
    if (!engine)
        return value;
    if (engine->ExecuteImmediate(nullptr, value, &value) == CKXScriptEngine::SCRIPT_FAILURE)
        HandleWarningMsg(KXMaskDriverSecret(KXString(L"SCRIPT ERROR> ") + engine->GetErrorMsg(), this));
    return value;
}

KXString COracle8Driver::GetUserName()
{
    if (IsStatisticsLogon())
        return L"PERFSTAT";
    COracleProfile* profile = GetOracleProfile();
    return profile ? EvaluateProfileText(profile->GetUserName()) : KXString();
}

// The Statspack password is used literally, while the ordinary one goes through the script engine.
// A password that happens to be valid script text is therefore evaluated.
KXString COracle8Driver::GetUserPassword()
{
    COracleProfile* profile = GetOracleProfile();
    if (!profile)
        return KXString();
    if (IsStatisticsLogon())
        return profile->GetStatspackPassword();
    return EvaluateProfileText(profile->GetPassword());
}

// The statistics log-on ignores the profile's SYSDBA or SYSOPER choice, since that choice was made
// for the ordinary user.
long COracle8Driver::GetMode()
{
    COracleProfile* profile = GetOracleProfile();
    wxASSERT_MSG(profile, "pOraProfile");
    if (!profile || IsStatisticsLogon())
        return OCI_DEFAULT;
    switch (profile->GetConnectAs()) {
    case eSysDBA:
        return OCI_SYSDBA;
    case eSysOper:
        return OCI_SYSOPER;
    default:
        return OCI_DEFAULT;
    }
}

BOOL COracle8Driver::IsDirectConnect()
{
    COracleProfile* profile = GetOracleProfile();
    wxASSERT_MSG(profile, "pOraProfile");
    return profile && profile->GetConnectionMethod() == eConnectDirect;
}

// Gives an empty string unless the profile connects directly. IsDirectConnect is true only with a
// profile present, which is why the pointer is used below without another check.
KXString COracle8Driver::GetDirectConnectString()
{
    KXString text;
    if (!IsDirectConnect())
        return text;
    COracleProfile* profile = GetOracleProfile();
    if (profile->GetUseServiceName())
        text.Format(L"(DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = %s)(PORT = %d)) (CONNECT_DATA = "
                    L"(SERVICE_NAME = %s)))",
                    profile->GetHost(), profile->GetPort(), profile->GetServiceName());
    else
        text.Format(L"(DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = %s)(PORT = %d)) (CONNECT_DATA = (SID = %s)))",
                    profile->GetHost(), profile->GetPort(), profile->GetSID());
    return text;
}

// With clustering, the node number is appended to the alias: "ORCL" on node 2 becomes "ORCL2". The
// client's naming configuration needs an entry for each such name.
KXString COracle8Driver::GetDatabaseAlias()
{
    COracleProfile* profile = GetOracleProfile();
    if (!profile)
        return KXString();
    if (!profile->GetEnableClustering())
        return profile->GetDatabaseAlias();
    // A node of -1 means none has been chosen yet. Later calls reuse the chosen node until
    // PreIteration selects again.
    if (m_nCurrentNode == -1)
        SetNode();
    KXString alias;
    alias.Format(L"%s%d", profile->GetDatabaseAlias(), m_nCurrentNode);
    return alias;
}

KXString COracle8Driver::GetConnectTarget() { return IsDirectConnect() ? GetDirectConnectString() : GetDatabaseAlias(); }

// Returns a pointer to a member, so the caller must not free it, and a later call refreshes the
// same object. A direct connection is shown as host:port/service, for example "db1:1521/SALES",
// and any other as the alias.
CProfileInfo* COracle8Driver::GetProfileInfo()
{
    COracleProfile* profile = GetOracleProfile();
    if (!profile)
        return &m_ProfileInfo;
    m_ProfileInfo.m_szVendor = profile->GetVendor();
    KXString database;
    if (IsDirectConnect())
        database.Format(L"%s:%d/%s", profile->GetHost(), profile->GetPort(),
                        profile->GetUseServiceName() ? profile->GetServiceName() : profile->GetSID());
    else
        database = GetDatabaseAlias();
    m_ProfileInfo.AddToProfileMap(L"Database", database);
    return &m_ProfileInfo;
}

// ---- Phase hooks.

BOOL COracle8Driver::PreBenchmark()
{
    if (!CDriverBase::PreBenchmark())
        return FALSE;
    m_nStatspackIDArray.RemoveAll();
    m_nAWRIDArray.RemoveAll();
    return TRUE;
}

// Moves a clustered run to its next node. When the node changes, the jobs are shut down, the
// session is replaced and the jobs are set up again. Node number and partitioning are read
// afterwards, so they describe the new session.
BOOL COracle8Driver::PreIteration()
{
    if (!CDriverBase::PreIteration())
        return FALSE;
    CProfile* profile = GetProfile();
    if (!profile || !profile->GetEnableClustering())
        return TRUE;
    const int previousNode = m_nCurrentNode;
    SetNode();
    if (m_nCurrentNode != previousNode) {
        // PostBenchmark must run while the old session is open, because jobs may hold OCI
        // resources that belong to it. PreBenchmark must wait for the new log-on. If that fails,
        // the jobs stay shut down and the iteration is refused.
        CXactArray* jobs = m_pCTestParms ? &m_pCTestParms->GetXactList() : nullptr;
        if (jobs)
            for (CXact* job : *jobs)
                if (job)
                    job->PostBenchmark();
        logoff();
        if (!logon())
            return FALSE;
        if (jobs)
            for (CXact* job : *jobs)
                if (job)
                    job->PreBenchmark();
    }
    GetDBNodeNumber();
    GetPartitionEnable();
    return TRUE;
}

BOOL COracle8Driver::PreUserSession(CUserXact* pUserXact)
{
    if (!CDriverBase::PreUserSession(pUserXact))
        return FALSE;
    if (!pUserXact || pUserXact->GetUserName().IsEmpty())
        return TRUE;
    return SetCurrentSchema(pUserXact->GetUserName());
}

// Several names can refer to one statement handle, and the set makes sure it is freed once. If
// names A and B both hold handle 500, A frees it and B only loses its info object. A handle of 0
// means nothing was prepared.
BOOL COracle8Driver::PostUserSession()
{
    std::set<__int64> freed;
    for (auto& entry : m_PreparedStatementsMap.m_ZRVMap) {
        auto* info = static_cast<CPreparedStatementInfo*>(entry.second);
        if (!info)
            continue;
        if (info->m_nStatementData != 0 && freed.insert(info->m_nStatementData).second)
            FreeStatement(info->m_nStatementData, info->m_pBindParameters);
        delete info;
    }
    // The map still holds pointers to the deleted info objects at this point, so it must be
    // emptied before anything looks up a name again.
    m_PreparedStatementsMap.RemoveAll();
    return CDriverBase::PostUserSession();
}

// ---- Probes.

BOOL COracle8Driver::QueryFirstValue(KXString& value)
{
    BOOL found = FALSE;
    if (ExecuteSQL(0) && FetchRow()) {
        CDBResultRow row;
        // Truncation is switched off so that a long first column arrives whole.
        row.SetTruncateData(FALSE);
        RetrieveOneRow(row);
        if (row.GetColumnCount() > 0) {
            value = row.GetColumnData(0);
            found = TRUE;
        }
    }
    CloseSQL();
    return found;
}

// Joins major and minor as digits, not as a sum: "11.2.0.4.0" gives 112 and "19.0.0.0.0" gives
// 190. A positive result is kept, while a failed query leaves the old value, so the next call asks
// again.
int COracle8Driver::GetDBVersion()
{
    if (m_nDBVersion > 0)
        return m_nDBVersion;
    m_szSQL = L"SELECT version FROM product_component_version WHERE product LIKE '%Oracle%'";
    KXString version;
    if (!QueryFirstValue(version))
        return m_nDBVersion;
    m_szDBVersionInfo = version;
    if (version.IsEmpty())
        return m_nDBVersion;
    const int firstDot = version.Find(L'.');
    const int major = firstDot > 0 ? DecimalValue(version.Left(firstDot)) : 0;
    int minor = 0;
    if (firstDot >= 0) {
        const KXString rest = version.Mid(firstDot + 1);
        const int secondDot = rest.Find(L'.');
        minor = DecimalValue(secondDot >= 0 ? rest.Left(secondDot) : rest);
    }
    KXString digits;
    digits.Format(L"%d%d", major, minor);
    m_nDBVersion = DecimalValue(digits);
    // The statistics and cache flush code chooses its SQL by this member. It stays 0 until the
    // version has been read, and 0 selects the forms for release 9 and older.
    m_nDBMajorVersion = major;
    return m_nDBVersion;
}

int COracle8Driver::GetDBNodeNumber()
{
    if (!IsClusterDatabase()) {
        m_nNodeNumber = 1;
        return m_nNodeNumber;
    }
    SetSQL(L"Select sys_context('userenv', 'instance') From DUAL", nullptr);
    KXString value;
    // A failed query keeps the previous node number instead of resetting it.
    if (QueryFirstValue(value))
        m_nNodeNumber = DecimalValue(value);
    return m_nNodeNumber;
}

// A failed query counts as not enabled. The query itself maps 'TRUE' to 1 and other values to 0.
bool COracle8Driver::GetPartitionEnable()
{
    SetSQL(L"Select Decode(value, 'TRUE', 1, 0) From V$OPTION Where PARAMETER = 'Partitioning'", nullptr);
    KXString value;
    const int enabled = QueryFirstValue(value) ? DecimalValue(value) : 0;
    m_bPartitionEnable = enabled == 1;
    return m_bPartitionEnable;
}
