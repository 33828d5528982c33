/*
 * Runs connections, statements and transactions through the client library's non-blocking calls,
 * so that a stop can end a call waiting on the server. Open prepares the one MYSQL structure and
 * the cancel request that belongs to it. SQL then travels either through a CStatement, from SetSQL
 * over execution and FetchRow to CloseSQL, or as plain text through RunText, which the catalog
 * checks and table commands use. DynamicSQL runs a whole job and borrows the job's own statement
 * if it has one. HandleError closes a lost connection and tells errors of the run from calls ended
 * by a stop.
 */
#include "CMySQLDriver.h"

#include "KXDriverSupport.h"
#include "KXEvents.h"
#include "KXXact.h"
#include "NonBlocking.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>

namespace {

const int kNoErrorStatus = 0;

// Reads the digits at the start and ignores the rest. Text without leading digits, such as an
// empty cell, counts as 0.
int LeadingNumber(const KXString& text) { return std::atoi(text.ToUTF8().c_str()); }

// A missing row or column reads as empty text, so callers can ask for the first cell of an empty
// result.
KXString Cell(const CMySQLDriver::Rows& rows, size_t row, size_t column)
{
    return row < rows.size() && column < rows[row].size() ? rows[row][column] : KXString();
}

}  // namespace

CMySQLDriver::CMySQLDriver()
    : m_Row(nullptr), m_pCurrentXact(nullptr), m_bSyntaxCheck(false), m_pStatement(nullptr), m_nNumberColumns(0),
      m_nRows(0), m_nBytes(0), m_nCancelled(0)
{
    // The client library is set up once per process, before any thread of
    // the process uses it.
    static const bool libraryReady = mysql_library_init(0, nullptr, nullptr) == 0;
    (void)libraryReady;
    // Initialized before any connection exists, so that the destructor and the error functions
    // find a valid structure even if Open is never called.
    mysql_init(&m_MySQL);
    kxmy::EnableNonBlocking(&m_MySQL);
    m_nNoErrorStatus = kNoErrorStatus;
    m_nErrorStatus = kNoErrorStatus;
    // The callbacks capture this driver, and CreateStatement copies them into its statements. A
    // statement must therefore not outlive the driver that made it.
    m_Watch.stopped = [this] { return kxdriver::StopSignalled(*this); };
    m_Watch.giveUpAt = [this] { return kxdriver::GiveUpMoment(*this); };
    m_Watch.onEnded = [this] { NoteEndedByStop(); };
    SetExecuteDirect<CMySQLDriver>();
}

CMySQLDriver::~CMySQLDriver()
{
    // Outside DynamicSQL the current statement is the driver's own.
    delete m_pStatement;
    // Closed after the statement is deleted, because the statement was built on this structure.
    mysql_close(&m_MySQL);
}

// ---------------------------------------------------------------------------
// Connection

KXString CMySQLDriver::GetHostName()
{
    // wxDynamicCast gives null for a missing profile and for one of another class. The getters
    // then fall back to empty text, or to 0 for the port.
    const CMySQLProfile* profile = wxDynamicCast(GetProfile(), CMySQLProfile);
    return profile ? profile->GetHostName() : KXString();
}

int CMySQLDriver::GetPort()
{
    const CMySQLProfile* profile = wxDynamicCast(GetProfile(), CMySQLProfile);
    return profile ? profile->GetPort() : 0;
}

KXString CMySQLDriver::GetDatabaseName()
{
    const CMySQLProfile* profile = wxDynamicCast(GetProfile(), CMySQLProfile);
    return profile ? profile->GetDefaultDatabase() : KXString();
}

KXString CMySQLDriver::GetUserName()
{
    const CMySQLProfile* profile = wxDynamicCast(GetProfile(), CMySQLProfile);
    return kxdriver::EvaluateProfileText(*this, profile ? profile->GetUserName() : KXString());
}

KXString CMySQLDriver::GetUserPassword()
{
    const CMySQLProfile* profile = wxDynamicCast(GetProfile(), CMySQLProfile);
    return kxdriver::EvaluateProfileText(*this, profile ? profile->GetPassword() : KXString());
}

void CMySQLDriver::CloseConnection()
{
    // The cancel request is detached first, so that it no longer names a connection that is about
    // to go. The structure is then set up anew, which also wipes its last error: read the error
    // before calling this.
    m_CancelRequest.Attach(kxmy::CancelRequest::Target());
    mysql_close(&m_MySQL);
    mysql_init(&m_MySQL);
    kxmy::EnableNonBlocking(&m_MySQL);
    m_bConnected = 0;
}

bool CMySQLDriver::ConnectionLost()
{
    // Looks at the last error held in the structure, so it has to be asked before CloseConnection
    // resets it.
    switch (mysql_errno(&m_MySQL)) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case ER_CONNECTION_KILLED:
    // The server closes the connection after a statement over its
    // max_allowed_packet.
    case ER_NET_PACKET_TOO_LARGE:
        return true;
    default:
        // The client drops the socket of a connection it found broken.
        return mysql_get_socket(&m_MySQL) == MARIADB_INVALID_SOCKET;
    }
}

BOOL CMySQLDriver::NotConnected()
{
    // The error is kept as the driver's status without passing through HandleError. The FALSE lets
    // callers return this call's result directly.
    kxdriver::KeepErrorStatus(*this, kxmy::ClientError(CR_SERVER_GONE_ERROR,
                                      "The statement was not sent: the driver is not connected to the server.",
                                      nullptr));
    return FALSE;
}

BOOL CMySQLDriver::Open()
{
    // A structure that held a connection, even a lost one, cannot connect
    // again: it starts afresh.
    CloseConnection();
    const CProfile* profile = GetProfile();
    unsigned int timeout = 0;
    // With an infinite timeout the option is left unset and the cancel request gets 0. A negative
    // setting is raised to 0.
    if (profile && !profile->GetInfiniteConnectionTimeout()) {
        timeout = static_cast<unsigned int>(std::max(profile->GetConnectionTimeout(), 0));
        mysql_options(&m_MySQL, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    }
    // The driver converts its texts to UTF-8 before sending, so the connection has to use the
    // matching character set.
    mysql_options(&m_MySQL, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // A fetch that cuts a value says so (the result set then grows).
    const my_bool reportTruncation = 1;
    mysql_options(&m_MySQL, MYSQL_REPORT_DATA_TRUNCATION, &reportTruncation);
    const int port = GetPort();
    // These strings must live until Connect returns, since the endpoint below holds pointers into
    // them.
    const std::string database = GetDatabaseName().ToUTF8();
    const std::string password = GetUserPassword().ToUTF8();
    const std::string user = GetUserName().ToUTF8();
    const std::string host = GetHostName().ToUTF8();
    kxmy::Endpoint to;
    to.host = host.empty() ? nullptr : host.c_str();
    to.user = user.c_str();
    to.password = password.c_str();
    // Without a database the session has no default schema. DATABASE() is then NULL and the
    // catalog checks find nothing.
    to.database = database.empty() ? nullptr : database.c_str();
    to.port = static_cast<unsigned int>(port);
    // Lets one text carry several statements, as the load-progress updates do. The price is that
    // the results of all of them must be taken before the next command.
    to.flags = CLIENT_MULTI_STATEMENTS;
    // A log-on has no grace: the stop ends it.
    kxmy::Watch connecting;
    connecting.stopped = m_Watch.stopped;
    connecting.onEnded = m_Watch.onEnded;
    bool connected = false;
    const kxmy::WaitEnd end = kxmy::Connect(&m_MySQL, to, connecting, connected);
    if (end != kxmy::WaitEnd::Done) {
        // Cut short by a stop: no error of the run.
        CloseConnection();
        return FALSE;
    }
    if (!connected) {
        // m_bConnected is still 0 here, so HandleError reports the refused log-on without looking
        // for a lost connection.
        HandleError(static_cast<const char*>(nullptr));
        return FALSE;
    }
    m_bConnected = 1;
    // A busy connection cannot carry its own cancel, so the request gets what a separate log-on
    // needs, plus the server's thread id. That id changes with each connection, hence the new
    // target after each successful Open.
    kxmy::CancelRequest::Target target;
    target.host = host;
    target.user = user;
    target.password = password;
    target.port = static_cast<unsigned int>(port);
    target.connectTimeout = timeout;
    target.id = mysql_thread_id(&m_MySQL);
    m_CancelRequest.Attach(target);
    return TRUE;
}

BOOL CMySQLDriver::logon()
{
    wxASSERT_MSG(m_pCTestParms, "m_pCTestParms->IsKindOf(&wxObject::ms_classInfo)");
    // Also deletes a statement left from the earlier connection, which Open by itself does not do.
    logoff();
    return Open();
}

BOOL CMySQLDriver::Reconnect()
{
    // A stop is no failure to reconnect: nothing to report.
    if (kxdriver::StopSignalled(*this))
        return FALSE;
    // Stays set through the attempts and has to be cleared on each way out below.
    m_bReconnecting = 1;
    HandleWarningMsg(L"Starting reconnect.");
    const CProfile* profile = GetProfile();
    const int attempts = profile ? profile->GetReconnectAttempts() : 0;
    // The profile gives seconds and the wait takes milliseconds: 5 becomes 5000, and a negative
    // value becomes 0.
    const unsigned long interval =
        profile ? static_cast<unsigned long>(std::max(profile->GetReconnectInterval(), 0)) * 1000UL : 0;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        // The pause comes before the first attempt too, and a stop ends it at once. Three attempts
        // at 5 seconds start no earlier than 5, 10 and 15 seconds in.
        if (KXWaitForEvent(m_hStopEvent, interval) == KX_WAIT_OBJECT_0) {
            m_bReconnecting = 0;
            return FALSE;
        }
        KXString text;
        text.Format(L"Performing reconnect #%d.", attempt);
        HandleWarningMsg(text);
        const BOOL opened = Open();
        if (!opened && kxdriver::StopSignalled(*this)) {
            m_bReconnecting = 0;
            return FALSE;
        }
        if (opened) {
            text.Format(L"Reconnected to server after %d attempts.", attempt);
            HandleInfoMsg(text);
            // Earlier failed attempts may have left an error status, which must not count against
            // the restored connection.
            ResetErrorStatus();
            m_bReconnecting = 0;
            return TRUE;
        }
    }
    // With no attempts configured the loop is skipped and this message follows straight away.
    HandleCriticalMsg(L"Unable to reconnect to server.");
    m_bReconnecting = 0;
    return FALSE;
}

void CMySQLDriver::logoff()
{
    // The statement goes before its connection. The pointer is cleared so that the destructor does
    // not delete it again.
    delete m_pStatement;
    m_pStatement = nullptr;
    CloseConnection();
}

BOOL CMySQLDriver::Connect(wxObject* pCTestParmsObj)
{
    wxASSERT_MSG(pCTestParmsObj && pCTestParmsObj->IsKindOf(wxCLASSINFO(wxObject)),
                 "m_pCTestParms->IsKindOf(&wxObject::ms_classInfo)");
    return CDriverBase::Connect(pCTestParmsObj);
}

// ---------------------------------------------------------------------------
// Statement cycle

void CMySQLDriver::SetSQL(const wchar_t* szSQL, CBindParameterArray* pBinds)
{
    (void)pBinds;
    // Straight to UTF-8: a long text is not copied wide first.
    m_szSQL = szSQL ? kxToUTF8(szSQL, std::wcslen(szSQL)) : std::string();
}

KXString CMySQLDriver::GetSQL() { return KXString(m_szSQL); }

CStatement* CMySQLDriver::CreateStatement()
{
    CStatement* statement = new CStatement(&m_MySQL);
    // The caller owns the new statement. Its errors are passed on to this driver, and it works
    // with a copy of the watch as it is now.
    statement->m_pNextHandler = static_cast<CErrorHandler*>(this);
    statement->m_Watch = m_Watch;
    return statement;
}

bool CMySQLDriver::PrepareSQL(CBindParameterArray* pBindParameters)
{
    if (!m_bConnected)
        return NotConnected();
    return kxdriver::PrepareCurrent(*this, pBindParameters);
}

BOOL CMySQLDriver::PrepareStatement(CBindParameterArray* pBinds, __int64* pHandle)
{
    return kxdriver::PrepareHandle(*this, pBinds, pHandle);
}

void CMySQLDriver::FreeStatement(__int64 nHandle, CBindParameterArray* pBinds)
{
    (void)pBinds;
    if (!nHandle)
        return;
    // A handle is the statement's address as an integer, so it is invalid once freed. If it was
    // the current statement, the pointer is cleared to keep CloseSQL and the destructor from
    // deleting it twice.
    CStatement* statement = reinterpret_cast<CStatement*>(nHandle);
    if (statement == m_pStatement)
        m_pStatement = nullptr;
    delete statement;
}

BOOL CMySQLDriver::ExecuteSQL(BOOL bNonBlocking)
{
    (void)bNonBlocking;
    if (!m_bConnected) {
        // The counters are zeroed so that the numbers of the previous statement are not taken for
        // this one's.
        m_nRows = 0;
        m_nBytes = 0;
        m_nNumberColumns = 0;
        return NotConnected();
    }
    const BOOL executed = kxdriver::ExecuteCurrent(*this);
    // A statement not executed is a failure, told or not.
    if (!executed && !SQLErrored())
        HandleErrorMsg(L"The statement was not executed.");
    return executed;
}

void CMySQLDriver::CancelSQL()
{
    // Marks the cancel in m_nCancelled, which SQLCancelled consults, and sends it through the
    // separate request, since this connection may be waiting on the server.
    kxdriver::CancelStatement(*this, m_nCancelled, [this](std::string& error) { return m_CancelRequest.Send(error); });
}

BOOL CMySQLDriver::SQLCancelled() { return kxdriver::StatementCancelled(m_pCurrentXact, m_nCancelled); }

bool CMySQLDriver::FetchRow()
{
    if (!m_pStatement)
        return false;
    CResultSet* results = m_pStatement->m_pResultSet.get();
    // With a result set m_nRows counts fetched rows; without one it takes the affected rows. A
    // select of three rows returns true three times and ends at 3. An update of five rows returns
    // false at once with m_nRows at 5.
    if (results && results->FetchRow()) {
        ++m_nRows;
        for (int i = 0; i < results->GetColumnCount(); ++i)
            m_nBytes += static_cast<int>(results->GetColumnDataLen(i));
        return true;
    }
    if (!results)
        m_nRows = m_pStatement->m_nAffectRows;
    // The rows are taken: the statement's further results follow.
    EndResults();
    return false;
}

void CMySQLDriver::EndResults()
{
    // After a failure the statement's first error is told already.
    if (m_pStatement)
        m_pStatement->EndResults(!SQLErrored());
}

bool CMySQLDriver::RetrieveOneRow(CDBResultRow& row)
{
    if (!m_pStatement || !m_pStatement->m_pResultSet)
        return false;
    // Copies the row the result set stands on without moving ahead; FetchRow does the moving.
    const CResultSet& results = *m_pStatement->m_pResultSet;
    for (int i = 0; i < results.GetColumnCount(); ++i)
        row.AddColumn(results.GetColumnName(i), results.GetColumnData(i));
    return true;
}

void CMySQLDriver::CloseSQL()
{
    // Pending results are taken before the statement is freed, because the client library refuses
    // a new command while results are outstanding.
    EndResults();
    if (m_pStatement)
        FreeStatement(reinterpret_cast<__int64>(m_pStatement), nullptr);
    m_pStatement = nullptr;
}

void CMySQLDriver::Failed(const char* lpContext, bool bReport)
{
    // An unreported failure still has to notice a lost connection; otherwise m_bConnected would
    // stay set. The reporting path does this inside HandleError.
    if (bReport)
        HandleError(lpContext);
    else if (m_bConnected && ConnectionLost())
        CloseConnection();
}

bool CMySQLDriver::RunText(const KXString& sql, Rows* pRows, const char* lpContext, bool bReport)
{
    if (!m_bConnected)
        return NotConnected();
    int failed = 0;
    // Two ways to fail: the wait was cut short, or it finished and the server answered with an
    // error.
    if (kxmy::Query(&m_MySQL, sql.ToUTF8(), m_Watch, failed) != kxmy::WaitEnd::Done || failed) {
        Failed(lpContext, bReport);
        return false;
    }
    // Goes through the results of all statements in the text, although pRows receives rows from
    // the first alone. Stopping early would leave the connection unable to take its next command.
    for (bool first = true;; first = false) {
        MYSQL_RES* result = nullptr;
        if (kxmy::Call(m_Watch, &m_MySQL, result, mysql_store_result_start, mysql_store_result_cont, &m_MySQL) !=
            kxmy::WaitEnd::Done) {
            Failed(lpContext, bReport);
            return false;
        }
        if (result) {
            const unsigned int fields = mysql_num_fields(result);
            // For later results, or when no rows are wanted, the condition gives null at once. The
            // result is already stored on the client, so freeing it is enough.
            while (MYSQL_ROW row = first && pRows ? mysql_fetch_row(result) : nullptr) {
                // The lengths belong to the row just fetched and are needed because a value may
                // contain zero bytes. SQL NULL becomes empty text, so callers cannot tell the two
                // apart.
                const unsigned long* lengths = mysql_fetch_lengths(result);
                std::vector<KXString> columns;
                for (unsigned int i = 0; i < fields; ++i)
                    columns.push_back(row[i] ? KXString(row[i], lengths[i]) : KXString());
                pRows->push_back(columns);
            }
            mysql_free_result(result);
        } else if (mysql_field_count(&m_MySQL) != 0) {
            // Columns were announced but no result arrived, so storing it failed. A field count of
            // 0 is the normal case for a statement without rows, such as an update.
            Failed(lpContext, bReport);
            return false;
        }
        if (!mysql_more_results(&m_MySQL))
            return true;
        int status = 0;
        // A status of 0 means another result is ready; above 0 the next statement of the text
        // failed, even though earlier ones may have taken effect.
        if (kxmy::Call(m_Watch, &m_MySQL, status, mysql_next_result_start, mysql_next_result_cont, &m_MySQL) !=
                kxmy::WaitEnd::Done ||
            status > 0) {
            Failed(lpContext, bReport);
            return false;
        }
    }
}

BOOL CMySQLDriver::ExecuteDirect(const wchar_t* szSQL)
{
    return szSQL && RunText(szSQL, nullptr, nullptr) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Jobs

bool CMySQLDriver::SetPropertyByTestType(CXact* pBaseXact, int& nMaxRowCount)
{
    // A handle left at 0 makes m_pStatement null, which tells DynamicSQL that the job brought no
    // statement of its own.
    __int64 handle = 0;
    if (!kxdriver::JobStatement(*this, pBaseXact, nMaxRowCount, handle))
        return false;
    m_pStatement = reinterpret_cast<CStatement*>(handle);
    return true;
}

BOOL CMySQLDriver::DynamicSQL(CXact* pBaseXact)
{
    wxASSERT_MSG(pBaseXact, "pBaseXact");
    if (!pBaseXact)
        return FALSE;
    int nMaxRowCount = -1;
    if (!SetPropertyByTestType(pBaseXact, nMaxRowCount))
        return FALSE;
    // Remembered now because m_pStatement may change while the job runs. It decides at the end
    // between closing the statement and merely finishing its results.
    CStatement* const pTaken = m_pStatement;
    m_pCurrentXact = pBaseXact;
    // Rows past the job's row limit, and the results after them. A
    // statement prepared here goes; the job's own stays with the job.
    const bool ok = kxdriver::RunJob(*this, *pBaseXact, nMaxRowCount, [this, pTaken] {
        if (!pTaken)
            CloseSQL();
        else
            EndResults();
    });
    // The pointers are dropped without a delete: a statement taken from the job still belongs to
    // the job, and logoff or the destructor would otherwise destroy it.
    m_pCurrentXact = nullptr;
    m_pStatement = nullptr;
    return ok ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Objects and tables

KXString CMySQLDriver::QuoteName(const KXString& szName)
{
    KXString quoted(L"`");
    // A backtick inside the name is doubled, so a`b becomes `a``b` and cannot end the quoted name
    // early.
    for (const wchar_t* p = szName; *p; ++p) {
        if (*p == L'`')
            quoted += L'`';
        quoted += *p;
    }
    quoted += L'`';
    return quoted;
}

KXString CMySQLDriver::QuoteLiteral(const KXString& szValue)
{
    const std::string text = szValue.ToUTF8();
    // Escaping can double each byte and adds a terminator, which is the buffer size
    // mysql_real_escape_string requires.
    std::string escaped(text.size() * 2 + 1, '\0');
    // The connection knows whether backslashes escape; without one they do.
    unsigned long length = static_cast<unsigned long>(-1);
    if (m_bConnected)
        length = mysql_real_escape_string(&m_MySQL, &escaped[0], text.data(), text.size());
    // Reached without a connection or when the library could not escape. Here it's becomes
    // 'it''s', backslashes are doubled, and a zero byte turns into a backslash and the digit 0.
    if (length == static_cast<unsigned long>(-1)) {
        escaped.clear();
        for (char c : text) {
            if (c == '\\' || c == '\'')
                escaped += c;
            escaped += c == '\0' ? std::string("\\0") : std::string(1, c);
        }
        length = static_cast<unsigned long>(escaped.size());
    }
    return KXString("'" + escaped.substr(0, length) + "'");
}

BOOL CMySQLDriver::CatalogHas(const wchar_t* lpView, const wchar_t* lpColumn, const KXString& szName,
                              bool bStoredCase)
{
    // The view and column names are fixed texts from the callers below and go in as they are. The
    // object name is the variable part and is quoted as a literal.
    if (szName.IsEmpty())
        return FALSE;
    const KXString name = QuoteLiteral(szName);
    KXString sql;
    sql.Format(L"SELECT COUNT(*) FROM information_schema.%s WHERE TABLE_SCHEMA = DATABASE() AND %s = %s", lpView,
               lpColumn, name);
    // Such names compare as the server stores them: exactly, unless it
    // folds their case.
    if (bStoredCase)
        sql += KXString(L" AND (@@lower_case_table_names <> 0 OR BINARY ") + lpColumn + L" = " + name + L")";
    Rows rows;
    if (!RunText(sql, &rows, nullptr))
        return FALSE;
    return LeadingNumber(Cell(rows, 0, 0)) > 0;
}

BOOL CMySQLDriver::TableExist(KXString szTableName) { return CatalogHas(L"TABLES", L"TABLE_NAME", szTableName, true); }

BOOL CMySQLDriver::ViewExist(KXString szViewName) { return CatalogHas(L"VIEWS", L"TABLE_NAME", szViewName, true); }

BOOL CMySQLDriver::IndexExist(KXString szIndexName)
{
    // MySQL compares index names without regard to case, so the stored-case test is left off.
    // STATISTICS has one row per indexed column, so a two-column index counts 2 and still passes.
    // The table is not part of the test.
    return CatalogHas(L"STATISTICS", L"INDEX_NAME", szIndexName, false);
}

BOOL CMySQLDriver::TableBackupExist(KXString szTableName) { return TableExist(BackupName(szTableName)); }

BOOL CMySQLDriver::CheckBenchmarkObjects(CBenchmarkObjectArray* pObjects, int nMask)
{
    return kxdriver::CheckObjects(pObjects, nMask, [this](unsigned int nKind, const KXString& name) {
        // A kind that is neither table nor view is looked up as an index.
        if (nKind == BENCHMARK_OBJECT_TABLE)
            return TableExist(name);
        return nKind == BENCHMARK_OBJECT_VIEW ? ViewExist(name) : IndexExist(name);
    });
}

BOOL CMySQLDriver::CheckBenchmarkObjectRows(CBenchmarkObjectArray* pObjects)
{
    return kxdriver::CountTableRows(*this, pObjects, QuoteName,
                                    [this] { HandleError(static_cast<const char*>(nullptr)); });
}

BOOL CMySQLDriver::DropTable(KXString szTableName)
{
    // Dropping a table that is not there counts as success, so a drop can be repeated.
    if (szTableName.IsEmpty() || !TableExist(szTableName))
        return TRUE;
    return RunText(KXString(L"DROP TABLE ") + QuoteName(szTableName) + L" CASCADE", nullptr, nullptr);
}

KX_SQL_DRIVER_BACKUP_TABLES(CMySQLDriver)

BOOL CMySQLDriver::TruncateTable(KXString szTableName)
{
    if (szTableName.IsEmpty())
        return TRUE;
    // Unlike DropTable this makes no check first, so a missing table is reported as an error.
    return RunText(KXString(L"TRUNCATE  TABLE ") + QuoteName(szTableName), nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Server

int CMySQLDriver::GetDBVersion()
{
    Rows rows;
    // A failure goes unreported and gives 0. Otherwise the full text is kept in m_szDBVersion and
    // the number before the first dot is returned.
    if (!RunText(L"SELECT VERSION()", &rows, nullptr, false) || rows.empty())
        return 0;
    m_szDBVersion = Cell(rows, 0, 0);
    return LeadingNumber(m_szDBVersion);
}

BOOL CMySQLDriver::GetServerProperties(CZRVMapStringToString& properties)
{
    properties.SetAt(L"Database Type", L"MySQL");
    properties.SetAt(L"Host CPU Count", L"Unknown");
    properties.SetAt(L"Host Memory", L"Unknown");
    static const wchar_t* const queries[] = {
        L"select 'Version', version() ",
        L"SELECT 'Database Size', CONCAT(ROUND(SUM(data_length + index_length) / 1024 / 1024, 1), ' MB') "
        L"FROM information_schema.tables WHERE table_schema = database()",
        L"SELECT 'Is Cluster Database', variable_value FROM INFORMATION_SCHEMA.GLOBAL_VARIABLES "
        L"WHERE VARIABLE_NAME = 'have_ndbcluster'",
        L"select 'Host', @@hostname",
        L"SELECT 'Host Operating System', variable_value FROM INFORMATION_SCHEMA.GLOBAL_VARIABLES "
        L"WHERE VARIABLE_NAME = 'version_compile_os'",
    };
    // Each query returns its own label and the value, which become key and value of the entry. One
    // that the server rejects is skipped without a report, so the entry is simply absent.
    for (const wchar_t* query : queries) {
        Rows rows;
        if (RunText(query, &rows, nullptr, false) && !rows.empty())
            properties.SetAt(Cell(rows, 0, 0), Cell(rows, 0, 1));
    }
    return TRUE;
}

CProfileInfo* CMySQLDriver::GetProfileInfo()
{
    const CProfile* profile = GetProfile();
    m_ProfileInfo.m_szVendor = profile ? profile->GetVendor() : KXString();
    m_ProfileInfo.m_ProfileMap.SetAt(L"Database", GetDatabaseName());
    m_ProfileInfo.m_ProfileMap.SetAt(L"Hostname", GetHostName());
    // Points to a member of the driver: the caller must not delete it, and the next call
    // overwrites its contents.
    return &m_ProfileInfo;
}

// ---------------------------------------------------------------------------
// Transactions

BOOL CMySQLDriver::EndTransaction(EndTransactionStart start, EndTransactionCont resume)
{
    if (!m_bConnected)
        return NotConnected();
    my_bool failed = 0;
    // Commit and rollback differ only in the pair of functions passed in: one starts the call, the
    // other resumes it after a wait. Success needs both a finished wait and a zero result.
    if (kxmy::Call(m_Watch, &m_MySQL, failed, start, resume, &m_MySQL) == kxmy::WaitEnd::Done && !failed)
        return TRUE;
    HandleError(static_cast<const char*>(nullptr));
    return FALSE;
}

BOOL CMySQLDriver::BeginTransaction() { return RunText(L"START TRANSACTION", nullptr, nullptr) ? TRUE : FALSE; }
BOOL CMySQLDriver::CommitTransaction() { return EndTransaction(mysql_commit_start, mysql_commit_cont); }
BOOL CMySQLDriver::RollBackTransaction() { return EndTransaction(mysql_rollback_start, mysql_rollback_cont); }

// ---------------------------------------------------------------------------
// Error reports

void CMySQLDriver::HandleError(const char* lpMsg)
{
    // Number and message are copied into the error object first, since closing a lost connection
    // further on resets the structure they come from.
    CError error = kxmy::ClientError(mysql_errno(&m_MySQL), mysql_error(&m_MySQL), lpMsg);
    HandleError(&error);
}

void CMySQLDriver::HandleError(CError* pError)
{
    const bool failure = pError && pError->m_eErrorLevel != INFO_LEVEL && pError->m_eErrorLevel != WARNING_LEVEL;
    int number = -1;
    const bool numbered = failure && kxdriver::ErrorNumberOf(*pError, number);
    // The server ended the statement for the stop's cancel request.
    if (numbered && number == ER_QUERY_INTERRUPTED && kxdriver::StopSignalled(*this))
        NoteEndedByStop();
    // Messages, warnings and errors on the ignore list go straight to the base class, without a
    // look at the connection.
    if (!failure || (numbered && IsIgnoreError(number))) {
        CDatabaseDriver::HandleError(pError);
        return;
    }
    // Determined before closing, because the test reads the structure that CloseConnection resets.
    const bool lost = m_bConnected && ConnectionLost();
    if (lost)
        CloseConnection();
    // A stop excuses only what it can have caused: an interrupted statement or a lost connection.
    // A duplicate key during a stop is still reported, and so is a connection lost without one.
    if (!kxdriver::StopSignalled(*this) || (!lost && number != ER_QUERY_INTERRUPTED)) {
        CDatabaseDriver::HandleError(pError);
        return;
    }
    // Ended by the stop: the call failed, but that is no error of the run.
    kxdriver::KeepErrorStatus(*this, *pError);
    // An interrupted statement leaves just the status behind. A closed connection is also noted,
    // at information level, on a copy so that the caller's error keeps its own level.
    if (lost) {
        CError note = *pError;
        note.m_eErrorLevel = INFO_LEVEL;
        note.m_szErrorMessage = KXString(L"The stop ended a statement; its connection was closed.\r\n") +
                                pError->m_szErrorMessage;
        CDatabaseDriver::HandleError(&note);
    }
}
