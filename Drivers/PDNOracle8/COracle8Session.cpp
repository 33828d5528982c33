// Log-on, reconnect, log-off and commit.
#include "COracle8Driver.h"

#include "COracle8BindTable.h"
#include "KXConfig.h"
#include "KXDriverSupport.h"
#include "KXProfile.h"
#include "OracleErrors.h"
#include "OracleText.h"

#include <string>

namespace {

// Narrow copies of the credentials for as long as OCI may read them.
struct Credentials {
    std::string user;
    std::string password;
};

Credentials MakeCredentials(const KXString& user, const KXString& password)
{
    return Credentials{ora::Narrow(user), ora::Narrow(password)};
}

}  // namespace

// Needs an allocated session handle and must run before OCISessionBegin, which reads both
// attributes from it. The lengths are passed along, so no terminator is needed; the const_cast is
// there because OCIAttrSet takes a plain pointer for reading and writing alike.
void COracle8Driver::SetCredentials(const std::string& szUser, const std::string& szPassword)
{
    OCIAttrSet(m_pSession, OCI_HTYPE_SESSION, const_cast<char*>(szUser.data()), static_cast<ub4>(szUser.size()),
               OCI_ATTR_USERNAME, m_pError);
    OCIAttrSet(m_pSession, OCI_HTYPE_SESSION, const_cast<char*>(szPassword.data()),
               static_cast<ub4>(szPassword.size()), OCI_ATTR_PASSWORD, m_pError);
}

// Returns the raw status and reports nothing, because the callers differ: logon treats a failure
// as critical, while Reconnect only warns and tries again.
sword COracle8Driver::Attach(const KXString& szTarget)
{
    const std::string target = ora::Narrow(szTarget);
    return OCIServerAttach(m_pServer, m_pError, reinterpret_cast<const OraText*>(target.c_str()),
                           static_cast<sb4>(target.size()), OCI_DEFAULT);
}

// Any failure is reported as critical, with szContext naming the handle concerned.
BOOL COracle8Driver::AllocateHandle(void** ppHandle, ub4 nType, const wchar_t* szContext)
{
    const sword status = OCIHandleAlloc(m_pEnv, ppHandle, nType, 0, nullptr);
    if (status == OCI_SUCCESS)
        return TRUE;
    HandleError(status, m_pError, szContext, 1, 0);
    return FALSE;
}

// Builds the handles in the order of their dependence: environment, error, server, service
// context, then the session once the server is attached. A failure returns at once and leaves the
// handles made so far in the members; the next logon or logoff frees them.
BOOL COracle8Driver::logon()
{
    // A new log-on starts from nothing; what an earlier one left is freed.
    if (m_pEnv)
        logoff();
    const KXString user = GetUserName();
    // Kept before the session begins because HandleError puts this name into its text for a
    // refused password. It has to follow the logoff above, which empties it.
    m_szLoggedInUsername = user;
    const Credentials credentials = MakeCredentials(user, GetUserPassword());
    const KXString target = GetConnectTarget();

    // OCI_THREADED asks the library to guard its handles for use by several threads; the mode must
    // be set before the environment is created.
    OCIInitialize(OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr, nullptr);
    OCIEnvInit(&m_pEnv, OCI_DEFAULT, 0, nullptr);
    if (!AllocateHandle(reinterpret_cast<void**>(&m_pError), OCI_HTYPE_ERROR,
                        L"Unable to allocate an error handle in logon().") ||
        !AllocateHandle(reinterpret_cast<void**>(&m_pServer), OCI_HTYPE_SERVER,
                        L"Unable to allocate a server handle in logon().") ||
        !AllocateHandle(reinterpret_cast<void**>(&m_pSvcCtx), OCI_HTYPE_SVCCTX,
                        L"Unable to allocate a service context handle in logon()."))
        return FALSE;

    sword status = Attach(target);
    if (!ora::Succeeded(status)) {
        HandleError(status, m_pError, L"Unable to attach to a server in logon().", 1, 0);
        return FALSE;
    }
    // OCISessionBegin reaches the server through the service context, so the server has to be set
    // there first.
    OCIAttrSet(m_pSvcCtx, OCI_HTYPE_SVCCTX, m_pServer, 0, OCI_ATTR_SERVER, m_pError);
    if (!AllocateHandle(reinterpret_cast<void**>(&m_pSession), OCI_HTYPE_SESSION,
                        L"Unable to allocate a user session handle in logon()."))
        return FALSE;
    SetCredentials(credentials.user, credentials.password);
    status = OCISessionBegin(m_pSvcCtx, m_pError, m_pSession, OCI_CRED_RDBMS, static_cast<ub4>(GetMode()));
    if (!ora::Succeeded(status)) {
        KXString text;
        text.Format(L"Unable to begin a session for user '%s'.", user);
        HandleCriticalMsg(text);
        HandleError(status, m_pError, 1, 0);
        return FALSE;
    }
    // Statements run through m_pSvcCtx, and this makes them run in the session just begun.
    OCIAttrSet(m_pSvcCtx, OCI_HTYPE_SVCCTX, m_pSession, 0, OCI_ATTR_SESSION, m_pError);
    m_bConnected = 1;
    GetDBVersion();
    GetDBNodeNumber();
    GetPartitionEnable();
    IsClusterDatabase();

    // The setting defaults to 0, and any value below 1 ends the log-on in the user's own schema.
    if (KXGetConfig()->GetProfileInt(L"Settings", L"EnableRACTesting", 0) < 1)
        return TRUE;
    KXString nodeUser;
    // User "bench" on node 2 gives "bench2", which then becomes the current schema; if that change
    // fails, logon returns its failure although the session is open.
    nodeUser.Format(L"%s%d", m_szLoggedInUsername, m_nNodeNumber);
    if (nodeUser.CompareNoCase(m_szLoggedInUsername) == 0)
        return TRUE;
    return SetCurrentSchema(nodeUser);
}

// Keeps all handles of the lost connection and only renews the attachment and the session in them.
// Failed attempts are warnings; the critical message comes once when the attempts run out, or at
// once when the profile allows none.
BOOL COracle8Driver::Reconnect()
{
    m_bReconnecting = 1;
    HandleWarningMsg(L"Starting reconnect.");
    const KXString target = GetConnectTarget();
    m_szLoggedInUsername = GetUserName();
    const Credentials credentials = MakeCredentials(m_szLoggedInUsername, GetUserPassword());

    for (int attempt = 1;; ++attempt) {
        COracleProfile* profile = GetOracleProfile();
        if (!profile || attempt > profile->GetReconnectAttempts())
            break;
        // The interval is in seconds, so 5 becomes 5000; a negative one counts as 0.
        const unsigned long waitMs = static_cast<unsigned long>(std::max(profile->GetReconnectInterval(), 0)) * 1000UL;
        // The pause before each attempt, the first included, is a wait on the stop event, so a
        // stop cuts it short. The method then returns FALSE without the critical message.
        if (KXWaitForEvent(m_hStopEvent, waitMs) == KX_WAIT_OBJECT_0) {
            m_bReconnecting = 0;
            return FALSE;
        }
        KXString text;
        text.Format(L"Performing reconnect #%d.", attempt);
        HandleWarningMsg(text);
        // The old session and attachment are ended before the same handles are used again. The
        // results are not looked at, since on a broken connection these calls can fail.
        OCISessionEnd(m_pSvcCtx, m_pError, m_pSession, OCI_DEFAULT);
        OCIServerDetach(m_pServer, m_pError, OCI_DEFAULT);
        sb4 code = 0;
        sword status = Attach(target);
        if (status != OCI_SUCCESS) {
            text = kxdriver::ContextMessage(L"Error reattaching to server.", ora::ErrorText(status, m_pError, code));
        } else {
            SetCredentials(credentials.user, credentials.password);
            // The service context still refers to these same server and session handles, so its
            // attributes need not be set again.
            status = OCISessionBegin(m_pSvcCtx, m_pError, m_pSession, OCI_CRED_RDBMS, static_cast<ub4>(GetMode()));
            if (status == OCI_SUCCESS) {
                HandleInfoMsg(L"Reconnected after disconnect.");
                m_bReconnecting = 0;
                ResetErrorStatus();
                return TRUE;
            }
            text = kxdriver::ContextMessage(L"Error reconnecting to server.", ora::ErrorText(status, m_pError, code));
        }
        HandleWarningMsg(text);
    }
    HandleCriticalMsg(L"Unable to reconnect to server.");
    m_bReconnecting = 0;
    return FALSE;
}

void COracle8Driver::logoff()
{
    // The current statement and every handle handed out die with the
    // environment.
    CloseSQL();
    m_pBindTable->Clear();
    // The handles are freed from the session down to the environment. The error handle is a
    // parameter of the end and detach calls, so it has to outlast them.
    if (m_pSession) {
        OCISessionEnd(m_pSvcCtx, m_pError, m_pSession, OCI_DEFAULT);
        OCIServerDetach(m_pServer, m_pError, OCI_DEFAULT);
        OCIHandleFree(m_pSession, OCI_HTYPE_SESSION);
        if (m_pServer)
            OCIHandleFree(m_pServer, OCI_HTYPE_SERVER);
        m_pSession = nullptr;
        m_pServer = nullptr;
        m_szLoggedInUsername.Empty();
    }
    // Reached with a server handle only when a log-on stopped before its session handle existed;
    // the block above has otherwise cleared the pointer.
    if (m_pServer) {
        OCIServerDetach(m_pServer, m_pError, OCI_DEFAULT);
        OCIHandleFree(m_pServer, OCI_HTYPE_SERVER);
        m_pServer = nullptr;
    }
    if (m_pSvcCtx) {
        OCIHandleFree(m_pSvcCtx, OCI_HTYPE_SVCCTX);
        m_pSvcCtx = nullptr;
    }
    if (m_pError) {
        OCIHandleFree(m_pError, OCI_HTYPE_ERROR);
        m_pError = nullptr;
    }
    if (m_pEnv) {
        OCIHandleFree(m_pEnv, OCI_HTYPE_ENV);
        m_pEnv = nullptr;
    }
    m_bConnected = 0;
}

// Without a log-on it returns FALSE, and a failure is not reported here. ExecuteSQL commits
// anything that is not a query by itself.
BOOL COracle8Driver::Commit()
{
    if (!m_pSvcCtx || !m_pError)
        return FALSE;
    return OCITransCommit(m_pSvcCtx, m_pError, OCI_DEFAULT) == OCI_SUCCESS;
}
