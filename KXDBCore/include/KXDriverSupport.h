// Steps the SQL drivers share: the profile texts evaluated as scripts, the
// statement a statement job runs with, the job's timed execution through the
// driver's current statement, the managers' statements, and (as templates
// over the driver's class) the current statement's preparation and
// execution and the backup tables.
#pragma once

#include "KXCoreFunctions.h"
#include "KXDatabaseDriver.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class CBenchmarkObjectArray;
class CXact;

namespace kxdriver {

typedef KXTextRows Rows;

// "context CR LF message": the drivers' error texts. A null part is left out
// with its line break; an empty one is kept.
KX_EXPORT KXString ContextMessage(const wchar_t* lpContext, const wchar_t* lpMessage);
// An error record of the level and number whose text is ContextMessage.
KX_EXPORT CError ErrorRecord(eErrorLevel level, const KXString& number, const wchar_t* lpContext,
                             const wchar_t* lpMessage);
// The record's number when its text is a whole decimal integer of an int
// (a sign allowed, blanks around it); false for any other text ("42P01", "").
KX_EXPORT bool ErrorNumberOf(const CError& error, int& number);
// Sets the driver's error status, last error number and message as its
// HandleError does for a failure, without passing the record on: a call
// that failed in a way that is no error of the run.
KX_EXPORT void KeepErrorStatus(CDriverBase& driver, const CError& error);

// The text after script evaluation for the driver's test parameters; a
// script error is reported as a warning "SCRIPT ERROR> " + the engine's text
// and the text is used as the engine left it.
KX_EXPORT KXString EvaluateProfileText(CDriverBase& driver, const KXString& text);

// The statement handle a statement job (CSQLStatementXact) runs with: for
// type -1002 the one registered under the job's prepared name, else the
// job's own (0: none yet), and the job's row limit. false for any other job,
// and for a name not registered (reported as "Could not find prepared stmt
// '<name>'").
KX_EXPORT bool JobStatement(CDatabaseDriver& driver, CXact* pXact, int& nMaxRowCount, __int64& nHandle);

// Executes the driver's current statement under the job's timer and walks
// its rows: into the job's result page when it outputs results, else up to
// the row limit; then reads off what the statement still holds (readRest:
// the rows past the limit, the results after them), and only then ends the
// page, whose status so counts an error found there. true when the
// statement ran without an error, also among what was read off.
KX_EXPORT bool RunJob(CDatabaseDriver& driver, CXact& xact, int nMaxRowCount, const std::function<void()>& readRest);

// SQLCancelled of the SQL drivers: while the driver runs a job
// (DynamicSQL), whether the job was asked to stop; otherwise whether
// CancelSQL came since the current statement started.
KX_EXPORT BOOL StatementCancelled(CXact* pCurrentXact, const long& nCancelled);
// CancelSQL of the SQL drivers (any thread): counts the request in
// nCancelled and sends it with send, which answers false with the reason
// when it could not; that is reported to the driver as a warning.
KX_EXPORT void CancelStatement(CDriverBase& driver, long& nCancelled, const std::function<bool(std::string&)>& send);
// Clears the count of CancelSQL requests when a statement starts.
inline void ClearCancelRequests(long& nCancelled) { __atomic_exchange_n(&nCancelled, 0L, __ATOMIC_SEQ_CST); }

// Sets the existence flag of every object whose kind (table, view, index)
// nMask asks for, to exists(kind, name). FALSE for a null or empty array.
KX_EXPORT BOOL CheckObjects(CBenchmarkObjectArray* pObjects, int nMask,
                            const std::function<BOOL(unsigned int nKind, const KXString& name)>& exists);
// Stores the row count of every table object, counted through the current
// statement with the name as quote gives it, until the driver's stop event
// is set (FALSE). A failed count calls reportFailure and answers FALSE.
KX_EXPORT BOOL CountTableRows(CDatabaseDriver& driver, CBenchmarkObjectArray* pObjects,
                              const std::function<KXString(const KXString&)>& quote,
                              const std::function<void()>& reportFailure);

// ---- Waiting for a connection's socket.

typedef std::chrono::steady_clock Clock;

// Whether the driver's stop event is set.
KX_EXPORT bool StopSignalled(CDriverBase& driver);

// How long after the run's stop a command has for the server to end it (the
// stop's cancel request) before its connection is given up.
constexpr std::chrono::seconds StopGrace(2);

// The moment the driver gives up a connection whose command has not ended:
// StopGrace after the stop's moment (CDriverBase::StopMoment), the same for
// every wait of the command however many it makes; Clock::time_point::max()
// while there is no stop.
KX_EXPORT Clock::time_point GiveUpMoment(const CDriverBase& driver);

// How a wait on a database ended, the same for every wait of the drivers
// (a socket, a log-on, a call of a client library).
enum class WaitEnd {
    Done,        // the socket is ready, or the call finished (its own result says how)
    TimedOut,    // the deadline passed first
    Stopped,     // stopped() answered true first
};

// Waits until the socket is ready for the poll events (revents: those it is
// ready for, errors included), the deadline passes (Clock::time_point::max():
// never), or stopped() answers true; stopped is asked first and then about
// every 100 ms. A socket that cannot be waited for counts as ready: the
// caller's next call on it finds the fault.
KX_EXPORT WaitEnd WaitForSocket(int fd, short events, Clock::time_point deadline,
                                const std::function<bool()>& stopped, short& revents);

// The one answer of a statement: reads off what it still holds with
// readRest (closing it, or the rows and results a job's statement leaves),
// then answers whether it ran (ran: it executed) and no error came, also
// among what was read off.
KX_EXPORT bool AnswerWhenRead(CDatabaseDriver& driver, bool ran, const std::function<void()>& readRest);
// SetSQL, ExecuteSQL, CloseSQL; true when the statement executed and no
// error came, also while it was closed.
KX_EXPORT bool Execute(CDatabaseDriver& driver, const KXString& sql);
// The same as a BOOL.
KX_EXPORT BOOL RunStatement(CDatabaseDriver& driver, const KXString& sql);
// Appends up to nMaxRows rows, whole (all for a negative count); false when
// the statement fails, also while rows are read or among those left.
KX_EXPORT bool Query(CDatabaseDriver& driver, const KXString& sql, Rows& rows, int nMaxRows);

// ---- Steps over a driver's own members: its current statement
// m_pStatement (made by CreateStatement, prepared from the UTF-8 text
// m_szSQL, run by Execute), its counts m_nRows, m_nBytes and
// m_nNumberColumns, and its names (static QuoteName and BackupName).

// PrepareSQL: a new current statement prepared from the text with the
// binds; none when preparing fails. The counts start again.
template <class Driver>
bool PrepareCurrent(Driver& driver, CBindParameterArray* pBinds)
{
    driver.m_nBytes = 0;
    driver.m_nRows = 0;
    driver.m_pStatement = driver.CreateStatement();
    if (!driver.m_pStatement->Prepare(driver.m_szSQL.c_str(), pBinds)) {
        delete driver.m_pStatement;
        driver.m_pStatement = nullptr;
        return false;
    }
    return true;
}

// PrepareStatement: the statement PrepareSQL made, handed to the caller.
template <class Driver>
BOOL PrepareHandle(Driver& driver, CBindParameterArray* pBinds, __int64* pHandle)
{
    wxASSERT_MSG(pBinds, "pBindParameters");
    if (!pHandle || !driver.PrepareSQL(pBinds))
        return FALSE;
    *pHandle = reinterpret_cast<__int64>(driver.m_pStatement);
    // The caller owns the statement: it is not the driver's current one.
    driver.m_pStatement = nullptr;
    return TRUE;
}

// ExecuteSQL: runs the current statement, made from the text when there is
// none.
template <class Driver>
BOOL ExecuteCurrent(Driver& driver)
{
    ClearCancelRequests(driver.m_nCancelled);
    driver.ResetErrorStatus();
    driver.m_nRows = 0;
    driver.m_nBytes = 0;
    driver.m_nNumberColumns = 0;
    if (!driver.m_pStatement && !driver.PrepareSQL(nullptr))
        return FALSE;
    return driver.m_pStatement->Execute() ? TRUE : FALSE;
}

// CreateBackupTable: an empty copy of base's columns (the table's own when
// base is empty) under the table's backup name. FALSE for an empty name.
template <class Driver>
BOOL CreateBackupTable(Driver& driver, const KXString& table, KXString base)
{
    if (table.IsEmpty())
        return FALSE;
    if (base.IsEmpty())
        base = table;
    return RunStatement(driver, KXString(L"CREATE TABLE ") + Driver::QuoteName(Driver::BackupName(table))
                                    + L" as SELECT * from " + Driver::QuoteName(base) + L" WHERE 1 = 2");
}

// ChangeTableName: renames the table to its backup name or back; back is a
// success at once when the table exists. FALSE for an empty name.
template <class Driver>
BOOL RenameToBackup(Driver& driver, const KXString& table, BOOL bToBackup)
{
    wxASSERT_MSG(!table.IsEmpty(), "!szTableName.IsEmpty()");
    if (table.IsEmpty())
        return FALSE;
    if (!bToBackup && driver.TableExist(table))
        return TRUE;
    const KXString name = Driver::QuoteName(table), backup = Driver::QuoteName(Driver::BackupName(table));
    KXString sql;
    sql.Format(L"ALTER TABLE %s RENAME TO %s", bToBackup ? name : backup, bToBackup ? backup : name);
    return RunStatement(driver, sql);
}

// DropTableBackup: drops the table's backup. FALSE for an empty name.
template <class Driver>
BOOL DropTableBackup(Driver& driver, const KXString& table)
{
    return table.IsEmpty() ? FALSE : driver.DropTable(Driver::BackupName(table));
}

// CreateTableFromBackup: drops the table and creates it again as a copy of
// its backup. FALSE for an empty name.
template <class Driver>
BOOL CreateTableFromBackup(Driver& driver, const KXString& table)
{
    if (table.IsEmpty())
        return FALSE;
    driver.DropTable(table);
    return RunStatement(driver, KXString(L"CREATE TABLE ") + Driver::QuoteName(table) + L" AS SELECT * from "
                                    + Driver::QuoteName(Driver::BackupName(table)));
}

}  // namespace kxdriver

// The backup-table operations of a SQL driver class over the steps above,
// defined in the driver's source: DropTableBackup, CreateBackupTable,
// CreateTableFromBackup and ChangeTableName.
#define KX_SQL_DRIVER_BACKUP_TABLES(Driver)                                                              \
    BOOL Driver::DropTableBackup(KXString szTableName) { return kxdriver::DropTableBackup(*this, szTableName); } \
    BOOL Driver::CreateBackupTable(KXString szBackupTableName, KXString szBaseTableName)                   \
    {                                                                                                      \
        return kxdriver::CreateBackupTable(*this, szBackupTableName, szBaseTableName);                     \
    }                                                                                                      \
    BOOL Driver::CreateTableFromBackup(KXString szTableName)                                               \
    {                                                                                                      \
        return kxdriver::CreateTableFromBackup(*this, szTableName);                                        \
    }                                                                                                      \
    BOOL Driver::ChangeTableName(KXString szTableName, BOOL bChangeToBackup)                               \
    {                                                                                                      \
        return kxdriver::RenameToBackup(*this, szTableName, bChangeToBackup);                              \
    }
