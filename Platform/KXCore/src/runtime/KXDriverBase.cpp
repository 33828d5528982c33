/*
 * Behaviour that database drivers share: connection state, error status, node choice and the stop
 * signal. An error enters through HandleError, which drops it if its number is on the ignore list;
 * otherwise an error-level one sets the status, last number and message that callers poll, and
 * every kept record goes on to CErrorHandler. ConnectDriver starts a connection through a hook of
 * the statement layer if there is one, else through Connect and logon. The error state and the
 * number lists have separate locks, and the status counts as set when it differs from a
 * configurable no-error value.
 */
#include "KXDriverBase.h"

#include <cwctype>

wxIMPLEMENT_ABSTRACT_CLASS(CDriverBase, wxObject);

namespace {

// Every level except info and warning counts, so an unfamiliar level sets the error status too.
bool IsErrorLevel(eErrorLevel level) { return level != INFO_LEVEL && level != WARNING_LEVEL; }

// The record's number when its text is a whole decimal integer of an int,
// blanks around it allowed.
bool ErrorNumberOf(const CError& error, int& number)
{
    const wchar_t* p = error.m_szErrorNumber;
    while (std::iswspace(*p))
        ++p;
    const bool negative = *p == L'-';
    if (*p == L'-' || *p == L'+')
        ++p;
    if (!std::iswdigit(*p))
        return false;
    // The magnitude of INT_MIN is one more than INT_MAX.
    const long long limit = negative ? 0x80000000LL : 0x7fffffffLL;
    long long magnitude = 0;
    while (std::iswdigit(*p)) {
        magnitude = magnitude * 10 + (*p++ - L'0');
        // Checked after each digit, so the long long cannot overflow however long the text is.
        // "2147483648" is refused at its last digit, while "-2147483648" passes.
        if (magnitude > limit)
            return false;
    }
    while (std::iswspace(*p))
        ++p;
    // Trailing text makes the record unnumbered: "12a" is not read as 12.
    if (*p != L'\0')
        return false;
    number = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

}  // namespace

// Node -1 means none chosen yet. The stop event is manual-reset, so once set it releases every
// waiter until ClearStop.
CDriverBase::CDriverBase()
    : m_pCTestParms(nullptr), m_nCurrentNode(-1), m_hStopEvent(KXCreateEvent(nullptr, TRUE, FALSE, nullptr)),
      m_bReconnecting(0), m_bConnected(0), m_nErrorStatus(0), m_nNoErrorStatus(0), m_nLastErrorNumber(0),
      m_StatementLayer{nullptr, nullptr, nullptr}
{
}

CDriverBase::~CDriverBase()
{
    if (m_hStopEvent)
        KXCloseEvent(m_hStopEvent);
}

int CDriverBase::GetNodeNumber() { return m_nCurrentNode > 0 ? m_nCurrentNode : 1; }

void CDriverBase::HandleError(CError* pError)
{
    if (!pError)
        return;
    int number = 0;
    const bool numbered = ErrorNumberOf(*pError, number);
    // Looked up before the error lock is taken, so the two locks are not held together here. A
    // record without a number cannot be ignored.
    if (numbered && IsIgnoreError(number))
        return;
    {
        wxCriticalSectionLocker lock(m_ErrorHandlerCriticalSection);
        if (IsErrorLevel(pError->m_eErrorLevel)) {
            m_nLastErrorNumber = numbered ? number : 0;
            int status = numbered ? number : -1;
            // The status must differ from the no-error value, or IsErrorStatusSet would miss the
            // error. With a no-error value of 0, error number 0 gives status 1, and an unnumbered
            // error gives -1.
            if (status == m_nNoErrorStatus)
                status = m_nNoErrorStatus + 1;
            m_nErrorStatus = status;
            m_szLastErrorMessage = pError->m_szErrorMessage;
        }
    }
    // Called outside the lock, so a slow handler does not hold up threads that read or reset the
    // status. Infos and warnings arrive here too.
    CErrorHandler::HandleError(pError);
}

BOOL CDriverBase::logon() { return FALSE; }

// The result is that of logon alone; if it fails, the old session has already been given up.
BOOL CDriverBase::Reconnect()
{
    logoff();
    return logon();
}

BOOL CDriverBase::Commit()
{
    return m_StatementLayer.pfnExecuteDirect ? m_StatementLayer.pfnExecuteDirect(*this, L"COMMIT") : FALSE;
}

void CDriverBase::logoff() { m_bConnected = 0; }

BOOL CDriverBase::CancelQuery()
{
    if (m_StatementLayer.pfnCancelSQL)
        m_StatementLayer.pfnCancelSQL(*this);
    // TRUE even without a cancel hook, so the result does not tell whether anything was cancelled.
    return TRUE;
}

BOOL CDriverBase::PreBenchmark()
{
    ResetErrorStatus();
    return TRUE;
}

BOOL CDriverBase::PostBenchmark() { return TRUE; }

BOOL CDriverBase::PreIteration()
{
    // Errors of an earlier iteration must not count against this one.
    ResetErrorStatus();
    return TRUE;
}

BOOL CDriverBase::PostIteration() { return TRUE; }

BOOL CDriverBase::PreUserSession(CUserXact* pUserXact)
{
    (void)pUserXact;
    return TRUE;
}

BOOL CDriverBase::PostUserSession() { return TRUE; }

// Spreads users over the nodes in turn: with 3 nodes, users 1, 2, 3 and 4 get nodes 1, 2, 3 and 1.
// A user number below 1 gets node 1. GetMaxNodesNumber returns at least 1, so the remainder is
// always defined.
int CDriverBase::SetNode()
{
    const int nodes = GetMaxNodesNumber();
    const int user = m_pCTestParms ? m_pCTestParms->GetUserID() : 1;
    m_nCurrentNode = (user >= 1 ? (user - 1) % nodes : 0) + 1;
    return m_nCurrentNode;
}

// These three test the last recorded number, which is 0 after a reset or an unnumbered error.
BOOL CDriverBase::IgnoreError() { return IsIgnoreError(GetLastErrorNumber()); }
BOOL CDriverBase::DeadlockError() { return IsDeadlockError(GetLastErrorNumber()); }
BOOL CDriverBase::ReconnectError() { return IsReconnectError(GetLastErrorNumber()); }

BOOL CDriverBase::IsDDL(KXString szSQL)
{
    static const wchar_t* const kWords[] = {L"CREATE", L"ALTER", L"DROP", L"TRUNCATE",
                                            L"RENAME", L"GRANT", L"REVOKE", L"COMMENT"};
    szSQL.TrimLeft();
    const int end = szSQL.FindOneOf(L" \t\r\n(");
    // The first word ends at a blank or a bracket; without either, the whole text is the word. "
    // create table t" yields "create", which matches regardless of case.
    KXString word = end < 0 ? szSQL : szSQL.Left(end);
    for (const wchar_t* w : kWords)
        if (word.CompareNoCase(w) == 0)
            return TRUE;
    return FALSE;
}

BOOL CDriverBase::ConnectDriver(wxObject* pCTestParmsObj)
{
    // The hook replaces Connect, so m_pCTestParms is not set from here in that case.
    if (m_StatementLayer.pfnConnect)
        return m_StatementLayer.pfnConnect(*this, pCTestParmsObj);
    return Connect(pCTestParmsObj);
}

BOOL CDriverBase::Connect(wxObject* pCTestParmsObj)
{
    // Null if the object is of another class. The pointer is borrowed: SetNode reads it later, so
    // the parameters must outlive that use.
    m_pCTestParms = wxDynamicCast(pCTestParmsObj, CTestParms);
    if (!m_pCTestParms)
        return FALSE;
    return logon();
}

BOOL CDriverBase::SQLcall(int nCall)
{
    switch (nCall) {
    case SQLCALL_LOGON:
        return logon();
    default:
        return FALSE;
    }
}

int CDriverBase::GetMaxNodesNumber() const
{
    const CProfile* profile = GetProfile();
    if (!profile || !profile->GetEnableClustering() || profile->GetNodeCount() < 1)
        return 1;
    return profile->GetNodeCount();
}

void CDriverBase::ResetErrorStatus()
{
    wxCriticalSectionLocker lock(m_ErrorHandlerCriticalSection);
    m_nErrorStatus = m_nNoErrorStatus;
    m_szLastErrorMessage.Empty();
    m_nLastErrorNumber = 0;
}

BOOL CDriverBase::IsErrorStatusSet() const { return m_nErrorStatus != m_nNoErrorStatus; }

KXString CDriverBase::GetLastErrorMessage() const
{
    wxCriticalSectionLocker lock(const_cast<wxCriticalSection&>(m_ErrorHandlerCriticalSection));
    return m_szLastErrorMessage;
}

int CDriverBase::GetLastErrorNumber() const { return m_nLastErrorNumber; }

void CDriverBase::SetNoErrorStatus(int value)
{
    wxCriticalSectionLocker lock(m_ErrorHandlerCriticalSection);
    // Both change together, so a new no-error value does not itself look like an error.
    m_nNoErrorStatus = m_nErrorStatus = value;
}

void CDriverBase::EditList(std::multiset<int>& list, int nError, bool add)
{
    wxCriticalSectionLocker lock(m_ListLock);
    if (add) {
        list.insert(nError);
        return;
    }
    // Erases a single copy: a number added twice stays listed until it is removed twice.
    auto it = list.find(nError);
    if (it != list.end())
        list.erase(it);
}

BOOL CDriverBase::IsListed(const std::multiset<int>& list, int nError) const
{
    wxCriticalSectionLocker lock(m_ListLock);
    return list.count(nError) > 0;
}

void CDriverBase::AddIgnoreError(int nError) { EditList(m_IgnoreErrors, nError, true); }
void CDriverBase::RemoveIgnoreError(int nError) { EditList(m_IgnoreErrors, nError, false); }
BOOL CDriverBase::IsIgnoreError(int nError) const { return IsListed(m_IgnoreErrors, nError); }
void CDriverBase::AddDeadlockError(int nError) { EditList(m_DeadlockErrors, nError, true); }
void CDriverBase::RemoveDeadlockError(int nError) { EditList(m_DeadlockErrors, nError, false); }
BOOL CDriverBase::IsDeadlockError(int nError) const { return IsListed(m_DeadlockErrors, nError); }
void CDriverBase::AddReconnectError(int nError) { EditList(m_ReconnectErrors, nError, true); }
void CDriverBase::RemoveReconnectError(int nError) { EditList(m_ReconnectErrors, nError, false); }
BOOL CDriverBase::IsReconnectError(int nError) const { return IsListed(m_ReconnectErrors, nError); }

void CDriverBase::SignalStop(std::chrono::steady_clock::time_point moment)
{
    // Kept before the event is set: a wait that sees the event finds it.
    std::chrono::steady_clock::rep none = kNoStop;
    // Succeeds only while no stop is recorded, so the first moment holds until ClearStop.
    m_StopMoment.compare_exchange_strong(none, moment.time_since_epoch().count());
    if (m_hStopEvent)
        KXSetEvent(m_hStopEvent);
}

void CDriverBase::ClearStop()
{
    // The reverse of SignalStop's order: the event goes first, then the moment it announced.
    if (m_hStopEvent)
        KXResetEvent(m_hStopEvent);
    m_StopMoment.store(kNoStop);
}

std::chrono::steady_clock::time_point CDriverBase::StopMoment() const
{
    const std::chrono::steady_clock::rep moment = m_StopMoment.load();
    if (moment == kNoStop)
        return std::chrono::steady_clock::time_point::max();
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(moment));
}
