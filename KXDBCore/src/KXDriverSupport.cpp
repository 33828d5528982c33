/*
 * Shared work of the database drivers: error records and status, running jobs and queries,
 * checking objects, and waiting on sockets. Statements follow one course: SetSQL, ExecuteSQL,
 * fetching, then reading off or closing the rest. The answer is taken from SQLErrored after that
 * last step, because an error can still arrive behind the rows already read. Cancelling goes
 * through a counter that CancelStatement raises and StatementCancelled reads, both atomically.
 */
#include "KXDriverSupport.h"

#include "KXBenchmarkObjects.h"
#include "KXDBResults.h"
#include "KXEvents.h"
#include "KXSQLStatementXact.h"
#include "KXScriptEngine.h"
#include "KXXact.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwctype>

namespace kxdriver {

KXString ContextMessage(const wchar_t* lpContext, const wchar_t* lpMessage)
{
    // The line break is put in only when both parts are there; two null parts give an empty text.
    if (!lpContext)
        return KXString(lpMessage ? lpMessage : L"");
    if (!lpMessage)
        return KXString(lpContext);
    return KXString(lpContext) + L"\r\n" + lpMessage;
}

CError ErrorRecord(eErrorLevel level, const KXString& number, const wchar_t* lpContext, const wchar_t* lpMessage)
{
    CError error;
    error.m_eErrorLevel = level;
    error.m_szErrorNumber = number;
    error.m_szErrorMessage = ContextMessage(lpContext, lpMessage);
    return error;
}

bool ErrorNumberOf(const CError& error, int& number)
{
    // Takes a whole decimal number with blanks around it: " 1205 " gives 1205, while "42S02" stops
    // at the S and fails, as do an empty text and 3000000000, which is beyond an int. On failure
    // number is left alone.
    const wchar_t* text = error.m_szErrorNumber;
    errno = 0;
    wchar_t* end = nullptr;
    const long long value = std::wcstoll(text, &end, 10);
    if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return false;
    while (std::iswspace(*end))
        ++end;
    if (*end != L'\0')
        return false;
    number = static_cast<int>(value);
    return true;
}

void KeepErrorStatus(CDriverBase& driver, const CError& error)
{
    int number = 0;
    const bool numbered = ErrorNumberOf(error, number);
    // One lock covers all the fields, so a reader holding it does not see the number of one error
    // with the message of another.
    wxCriticalSectionLocker lock(driver.m_ErrorHandlerCriticalSection);
    driver.m_nLastErrorNumber = numbered ? number : 0;
    int status = numbered ? number : -1;
    // An error must not look like success: if the number is 0 and 0 is also the no-error status,
    // the status becomes 1.
    if (status == driver.m_nNoErrorStatus)
        status = driver.m_nNoErrorStatus + 1;
    driver.m_nErrorStatus = status;
    driver.m_szLastErrorMessage = error.m_szErrorMessage;
}

KXString EvaluateProfileText(CDriverBase& driver, const KXString& text)
{
    KXString value = text;
    const KXScriptEnginePtr engine = KXCreateScriptEngine(driver.m_pCTestParms, value);
    if (!engine)
        return value;
    // A failed script gives a warning only, and the caller gets the value as it stands then.
    if (engine->ExecuteImmediate(nullptr, value, &value) == CKXScriptEngine::SCRIPT_FAILURE)
        driver.HandleWarningMsg(KXString(L"SCRIPT ERROR> ") + engine->GetErrorMsg());
    return value;
}

bool JobStatement(CDatabaseDriver& driver, CXact* pXact, int& nMaxRowCount, __int64& nHandle)
{
    wxASSERT_MSG(pXact, "pBaseXact");
    CSQLStatementXact* xact = wxDynamicCast(pXact, CSQLStatementXact);
    if (!xact) {
        // A null job fails without a message; a job of another class is named in one.
        if (pXact)
            driver.HandleErrorMsg(KXString(L"The driver runs SQL jobs of the class CSQLStatementXact only; the job '") +
                                  pXact->GetName() + L"' (" + pXact->GetClassInfo()->GetClassName() +
                                  L") is not one.");
        return false;
    }
    nMaxRowCount = xact->m_nMaxRowCount;
    // Other kinds carry their handle themselves. This kind has just a name, and the handle is the
    // one SaveStatement stored under it.
    if (xact->GetSQLType() != KX_SQLTYPE_EXECUTE_PREPARED) {
        nHandle = xact->m_nStatementData;
        return true;
    }
    const KXString name = xact->GetPreparedSQLName();
    CPreparedStatementInfo* info = driver.GetStatement(name);
    if (!info) {
        driver.HandleErrorMsg(KXString(L"Could not find prepared stmt '") + name + L"'");
        return false;
    }
    nHandle = info->m_nStatementData;
    return true;
}

void CancelStatement(CDriverBase& driver, long& nCancelled, const std::function<bool(std::string&)>& send)
{
    // Raised before the request is sent, so whoever sees the statement break off because of it
    // already finds the count above 0.
    __atomic_add_fetch(&nCancelled, 1L, __ATOMIC_SEQ_CST);
    std::string error;
    if (!send(error))
        driver.HandleWarningMsg(KXString(L"The running statement could not be cancelled: ") + KXString(error.c_str()));
}

BOOL StatementCancelled(CXact* pCurrentXact, const long& nCancelled)
{
    // With a current job its own flag decides, and the counter is not looked at.
    if (pCurrentXact)
        return pCurrentXact->CancelXact();
    return __atomic_load_n(&nCancelled, __ATOMIC_SEQ_CST) > 0 ? TRUE : FALSE;
}

bool RunJob(CDatabaseDriver& driver, CXact& xact, int nMaxRowCount, const std::function<void()>& readRest)
{
    CTimer& timer = xact.GetTimer();
    timer.SetStartTime();
    // The result is not tested here; a failure shows in SQLErrored, which AnswerWhenRead asks at
    // the end.
    driver.ExecuteSQL(FALSE);
    timer.SetResponseTime();
    bool ok = false;
    if (xact.OutputResults()) {
        CDBResultsToHTML view;
        view.SetDriver(&driver);
        view.SetRequestedRows(nMaxRowCount);
        std::wofstream& page = xact.GetResultsFile();
        view.FetchRowsToHTML(page);
        // The end time is taken before the remaining rows are read, so that reading does not count
        // in the job's time.
        timer.SetEndTime(driver.GetRows(), driver.GetBytes());
        // The page says how the statement ended: an error among the rows
        // past the row limit too.
        ok = AnswerWhenRead(driver, true, readRest);
        view.EndHTML(page);
    } else {
        CDBResults view;
        view.SetDriver(&driver);
        view.SetRequestedRows(nMaxRowCount);
        view.FetchRows(nMaxRowCount);
        timer.SetEndTime(driver.GetRows(), driver.GetBytes());
        ok = AnswerWhenRead(driver, true, readRest);
    }
    return ok;
}

BOOL CheckObjects(CBenchmarkObjectArray* pObjects, int nMask,
                  const std::function<BOOL(unsigned int nKind, const KXString& name)>& exists)
{
    if (!pObjects || pObjects->GetSize() == 0)
        return FALSE;
    static const unsigned int kinds[] = {BENCHMARK_OBJECT_TABLE, BENCHMARK_OBJECT_VIEW, BENCHMARK_OBJECT_INDEX};
    for (INT_PTR i = 0; i < pObjects->GetSize(); ++i) {
        CBenchmarkObject* object = pObjects->GetAt(i);
        if (!object)
            continue;
        // An object that matches no kind in nMask keeps its m_nExists; with several matches the
        // last answer stands.
        for (unsigned int kind : kinds)
            if ((nMask & kind) && object->IsType(kind))
                object->m_nExists = exists(kind, object->GetName());
    }
    return TRUE;
}

BOOL CountTableRows(CDatabaseDriver& driver, CBenchmarkObjectArray* pObjects,
                    const std::function<KXString(const KXString&)>& quote, const std::function<void()>& reportFailure)
{
    if (!pObjects)
        return FALSE;
    for (INT_PTR i = 0; i < pObjects->GetSize(); ++i) {
        CBenchmarkObject* object = pObjects->GetAt(i);
        if (!object)
            continue;
        // A wait of 0 just looks at the event, so a stop is noticed between two tables. Counts
        // already stored stay.
        if (KXWaitForEvent(driver.m_hStopEvent, 0) == KX_WAIT_OBJECT_0)
            return FALSE;
        if (!object->IsType(BENCHMARK_OBJECT_TABLE))
            continue;
        KXString sql;
        sql.Format(L"SELECT COUNT(*) FROM %s", quote(object->GetName()));
        driver.SetSQL(sql, nullptr);
        if (!driver.ExecuteSQL(FALSE) || !driver.FetchRow()) {
            // Reported before closing, while the failed statement is still the driver's current
            // one.
            reportFailure();
            driver.CloseSQL();
            return FALSE;
        }
        CDBResultRow row;
        driver.RetrieveOneRow(row);
        if (row.GetColumnCount() > 0)
            object->m_nActualRows =
                static_cast<__int64>(std::strtoull(row.GetColumnData(0).ToUTF8().c_str(), nullptr, 10));
        driver.CloseSQL();
    }
    return TRUE;
}

bool StopSignalled(CDriverBase& driver) { return KXWaitForEvent(driver.m_hStopEvent, 0) == KX_WAIT_OBJECT_0; }

Clock::time_point GiveUpMoment(const CDriverBase& driver)
{
    // The comparison subtracts instead of adding, since a stop moment near the clock's maximum
    // would overflow with the grace added.
    const Clock::time_point stop = driver.StopMoment();
    return stop > Clock::time_point::max() - StopGrace ? Clock::time_point::max() : stop + StopGrace;
}

WaitEnd WaitForSocket(int fd, short events, Clock::time_point deadline, const std::function<bool()>& stopped,
                      short& revents)
{
    // The longest single wait, so stopped is asked about ten times a second: 250 ms left are
    // waited as roughly 100, 100 and 50.
    const Clock::duration slice = std::chrono::milliseconds(100);
    revents = 0;
    for (;;) {
        if (stopped())
            return WaitEnd::Stopped;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return WaitEnd::TimedOut;
        const Clock::duration left = deadline - now;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(std::min(left, slice)).count();
        // Without a descriptor there is nothing to poll; Done comes with revents 0, after the stop
        // and the deadline have had their turn.
        if (fd < 0)
            return WaitEnd::Done;
        pollfd socket = {fd, events, 0};
        // Less than a millisecond left is cut to 0 by the cast and raised to 1 here, so the loop
        // does not spin until the deadline.
        const int ready = poll(&socket, 1, static_cast<int>(std::max<long long>(wait, 1)));
        // A poll that failed for a reason other than a signal also ends as Done, so Done alone
        // does not prove that the socket is ready.
        if (ready > 0 || (ready < 0 && errno != EINTR)) {
            revents = socket.revents;
            return WaitEnd::Done;
        }
    }
}

bool AnswerWhenRead(CDatabaseDriver& driver, bool ran, const std::function<void()>& readRest)
{
    // Must come first: reading the rest can bring up an error that SQLErrored does not know of
    // yet.
    readRest();
    return ran && !driver.SQLErrored();
}

bool Execute(CDatabaseDriver& driver, const KXString& sql)
{
    driver.SetSQL(sql, nullptr);
    const bool ran = driver.ExecuteSQL(FALSE) == 1;
    return AnswerWhenRead(driver, ran, [&driver] { driver.CloseSQL(); });
}

BOOL RunStatement(CDatabaseDriver& driver, const KXString& sql) { return Execute(driver, sql) ? TRUE : FALSE; }

bool Query(CDatabaseDriver& driver, const KXString& sql, Rows& rows, int nMaxRows)
{
    driver.SetSQL(sql, nullptr);
    const bool ran = driver.ExecuteSQL(FALSE) == 1;
    // Rows are added to what the caller passed in, and those already there count towards nMaxRows.
    // A negative limit reads them all, 0 none.
    while (ran && (nMaxRows < 0 || static_cast<int>(rows.size()) < nMaxRows) && driver.FetchRow()) {
        CDBResultRow row;
        // The caller gets whole values here, unlike the page, which asks for truncated ones.
        row.SetTruncateData(FALSE);
        driver.RetrieveOneRow(row);
        std::vector<KXString> columns;
        for (INT_PTR i = 0; i < row.GetColumnCount(); ++i)
            columns.push_back(row.GetColumnData(static_cast<int>(i)));
        rows.push_back(columns);
    }
    // Closing reads off the rows beyond nMaxRows.
    return AnswerWhenRead(driver, ran, [&driver] { driver.CloseSQL(); });
}

}  // namespace kxdriver
