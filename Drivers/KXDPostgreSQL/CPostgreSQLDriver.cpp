/*
 * Runs the benchmark's work on one libpq connection: logging on, statements, jobs, catalog checks,
 * transactions and COPY loads. A statement goes from SetSQL through preparing and ExecuteSQL to
 * FetchRow, which holds one row at a time until RetrieveOneRow takes it, and CloseSQL frees the
 * connection for the next command. Short commands bypass this cycle and go straight through
 * kxpg::Exec or SendQuery. The calls share m_pgConn, m_pStatement and m_bConnected, so results
 * must be read to the end before anything else is sent. Failures end in HandleError, which
 * separates lost connections and stopped statements from real errors.
 */
#include "CPostgreSQLDriver.h"

#include "Connect.h"
#include "Results.h"
#include "KXCoreFunctions.h"
#include "KXDriverSupport.h"
#include "KXXact.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// One row with two columns: the readable version text and the version as an integer, read by
// position in GetDBVersion.
const KXString szVersionSQL(L"SELECT version(), current_setting('server_version_num');");

bool IsPlainIdentifierPart(const wchar_t* p, size_t len)
{
    // An empty part is not plain, which is what makes IsPlainName turn down "a..b", ".a" and "a.".
    if (len == 0 || !((p[0] >= L'a' && p[0] <= L'z') || (p[0] >= L'A' && p[0] <= L'Z') || p[0] == L'_'))
        return false;
    for (size_t i = 1; i < len; ++i) {
        const wchar_t c = p[i];
        if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_'
              || c == L'$'))
            return false;
    }
    return true;
}

bool IsPlainName(const KXString& name)
{
    const wchar_t* text = name;
    const size_t len = wcslen(text);
    size_t start = 0;
    // The loop runs one step past the last character so that the final part is checked as well.
    // For "public.t1" it checks "public" at the dot and "t1" at i == len.
    for (size_t i = 0; i <= len; ++i) {
        if (i == len || text[i] == L'.') {
            if (!IsPlainIdentifierPart(text + start, i - start))
                return false;
            start = i + 1;
        }
    }
    return true;
}

}  // namespace

CPostgreSQLDriver::CPostgreSQLDriver()
    : m_pgConn(nullptr), m_pCurrentXact(nullptr), m_bSyntaxCheck(false),
      m_pStatement(nullptr), m_nNumberColumns(0), m_nRows(0), m_nBytes(0), m_nCancelled(0), m_nDBVersion(0)
{
    m_nNoErrorStatus = 1;
    m_nErrorStatus = 1;
    SetExecuteDirect<CPostgreSQLDriver>();
    // SetConnection attaches this watch to each new connection. The callbacks capture this, so the
    // driver must not be moved or copied while they are in use.
    m_Watch.giveUpAt = [this] { return kxdriver::GiveUpMoment(*this); };
    m_Watch.onGivenUp = [this] { GiveUpConnection(); };
    m_Watch.onEndedByStop = [this] { NoteEndedByStop(); };
    m_Watch.onLost = [this] { NoteLostConnection(GetLastErrorMessage()); };
}

CPostgreSQLDriver::~CPostgreSQLDriver() { CPostgreSQLDriver::logoff(); }

// Each connection gets a fresh holder. Statements share the holder they were created with, so
// releasing the old one is how they learn that their connection is gone. Passing null detaches the
// driver without closing the old connection; logoff does that itself.
void CPostgreSQLDriver::SetConnection(PGconn* pConnection)
{
    if (m_pConnectionHolder)
        m_pConnectionHolder->Release();
    m_pConnectionHolder = std::make_shared<kxpg::ConnectionHolder>();
    m_pConnectionHolder->pConnection = pConnection;
    m_pConnectionHolder->bDeferDeallocate = true;
    m_CancelRequest.Attach(pConnection);
    m_Watch.bGivenUp.store(false);
    m_szLostReason.Empty();
    if (pConnection) {
        // The receiver keeps a raw pointer to this driver, so the connection must be finished
        // before the driver goes; the destructor sees to it through logoff.
        PQsetNoticeReceiver(pConnection, &CPostgreSQLDriver::ReceiveNotice, this);
        // Every wait on the server goes through kxpg's waits, with the stop in view.
        PQsetnonblocking(pConnection, 1);
        kxpg::AttachWatch(pConnection, &m_Watch);
    }
    m_pgConn = pConnection;
}

void CPostgreSQLDriver::GiveUpConnection()
{
    // From here ConnectionUsable refuses new work, while the PGconn itself stays allocated until
    // logoff.
    m_bConnected = 0;
    m_szLostReason = L"The connection was given up: the server did not end the statement after the stop.";
    HandleInfoMsg(m_szLostReason);
}

void CPostgreSQLDriver::NoteLostConnection(const KXString& reason)
{
    // Acts only on the change from connected to lost, so the first reason is kept and later errors
    // on the dead connection do not overwrite it.
    if (m_bConnected && m_pgConn && PQstatus(m_pgConn) == CONNECTION_BAD) {
        m_bConnected = 0;
        m_szLostReason = reason.IsEmpty() ? KXString(PQerrorMessage(m_pgConn)) : reason;
        m_szLostReason.TrimRight();
    }
}

bool CPostgreSQLDriver::ConnectionUsable()
{
    // m_bConnected may be out of date, as a loss can show up in libpq's status first; the status
    // is therefore looked at before each use.
    NoteLostConnection(GetLastErrorMessage());
    if (m_bConnected)
        return true;
    const CError reason = kxdriver::ErrorRecord(
        ERROR_LEVEL, KXString(), nullptr, m_szLostReason.IsEmpty() ? L"No connection to the database." : m_szLostReason);
    kxdriver::KeepErrorStatus(*this, reason);
    return false;
}

bool CPostgreSQLDriver::EndedByStop(const CError& error)
{
    // 57014 is the SQLSTATE for a cancelled query. A statement timeout on the server gives the
    // same code, so it counts as the stop's doing only while a stop is signalled.
    return kxdriver::StopSignalled(*this) && (m_Watch.bGivenUp.load() || error.m_szErrorNumber == L"57014");
}

void CPostgreSQLDriver::HandleError(CError* pError)
{
    if (pError && pError->m_eErrorLevel != INFO_LEVEL && pError->m_eErrorLevel != WARNING_LEVEL) {
        // Must come before the stop check, because that branch returns early and m_bConnected has
        // to be right in both cases.
        NoteLostConnection(pError->m_szErrorMessage);
        if (EndedByStop(*pError)) {
            // The call fails, but a statement the stop ended is no error
            // of the run; after the connection was given up (said once)
            // nothing more is said.
            kxdriver::KeepErrorStatus(*this, *pError);
            if (!m_Watch.bGivenUp.load()) {
                CError note = kxdriver::ErrorRecord(INFO_LEVEL, pError->m_szErrorNumber, nullptr,
                                                    L"The stop ended the statement.");
                // Calls the base class directly, so the note skips the checks of this override.
                CDriverBase::HandleError(&note);
            }
            return;
        }
    }
    CDriverBase::HandleError(pError);
}

void CPostgreSQLDriver::ReceiveNotice(void* pDriver, const PGresult* pNotice)
{
    // The plain severity field is translated to the server's message language; this one is always
    // English and can be compared. It may be null, and then the notice counts as information.
    const char* severity = PQresultErrorField(pNotice, PG_DIAG_SEVERITY_NONLOCALIZED);
    const eErrorLevel level = severity && std::strcmp(severity, "WARNING") == 0 ? WARNING_LEVEL : INFO_LEVEL;
    KXString text(PQresultErrorMessage(pNotice));
    text.TrimRight();
    CError record = kxdriver::ErrorRecord(level, kxpg::SqlState(pNotice), nullptr, text);
    static_cast<CPostgreSQLDriver*>(pDriver)->HandleError(&record);
}

// ---------------------------------------------------------------------------
// Connection

KXString CPostgreSQLDriver::GetServerName()
{
    const CPostgreSQLProfile* profile = wxDynamicCast(GetProfile(), CPostgreSQLProfile);
    return profile ? profile->GetServerName() : KXString();
}

KXString CPostgreSQLDriver::GetPort()
{
    const CPostgreSQLProfile* profile = wxDynamicCast(GetProfile(), CPostgreSQLProfile);
    return profile ? profile->GetPort() : KXString();
}

KXString CPostgreSQLDriver::GetDatabaseName()
{
    const CPostgreSQLProfile* profile = wxDynamicCast(GetProfile(), CPostgreSQLProfile);
    KXString name = profile ? profile->GetDefaultDatabase() : KXString();
    // Set explicitly because libpq would otherwise use the user name as the database name.
    return name.IsEmpty() ? KXString(L"postgres") : name;
}

KXString CPostgreSQLDriver::GetUserName()
{
    const CPostgreSQLProfile* profile = wxDynamicCast(GetProfile(), CPostgreSQLProfile);
    return kxdriver::EvaluateProfileText(*this, profile ? profile->GetUserName() : KXString());
}

KXString CPostgreSQLDriver::GetUserPassword()
{
    const CPostgreSQLProfile* profile = wxDynamicCast(GetProfile(), CPostgreSQLProfile);
    return kxdriver::EvaluateProfileText(*this, profile ? profile->GetPassword() : KXString());
}

CPostgreSQLDriver::ConnectionSettings CPostgreSQLDriver::BuildConnectionSettings()
{
    const CProfile* profile = GetProfile();
    const int timeout = profile ? profile->GetConnectionTimeout() : 0;
    // Without a profile there is no limit, as if an infinite timeout had been chosen.
    const bool infinite = !profile || profile->GetInfiniteConnectionTimeout();
    const KXString database = GetDatabaseName();
    const KXString password = GetUserPassword();
    const KXString user = GetUserName();
    const KXString port = GetPort();
    const KXString server = GetServerName();

    ConnectionSettings settings;
    // Adds to both lists together, since Open pairs keywords and values by index.
    auto add = [&settings](const char* keyword, const std::string& value) {
        settings.keywords.push_back(keyword);
        settings.values.push_back(value);
    };
    add("host", server.ToUTF8());
    add("port", port.ToUTF8());
    add("user", user.ToUTF8());
    add("password", password.ToUTF8());
    add("dbname", database.ToUTF8());
    if (!infinite)
        add("connect_timeout", std::to_string(timeout));
    // Statement texts are converted to UTF-8 before sending, so the session has to read them as
    // such whatever the client's environment says.
    add("client_encoding", "UTF8");
    // Zero stands for no limit in the wait of kxpg::Connect, matching the connect_timeout left out
    // above.
    settings.timeout = infinite ? 0 : timeout;
    return settings;
}

BOOL CPostgreSQLDriver::Open(const ConnectionSettings& settings)
{
    // These arrays only point into the strings of settings, which must stay unchanged until
    // Connect returns. libpq wants both closed by a null entry.
    std::vector<const char*> keywords, values;
    for (size_t i = 0; i < settings.keywords.size(); ++i) {
        // An empty setting takes libpq's default.
        if (settings.values[i].empty())
            continue;
        keywords.push_back(settings.keywords[i].c_str());
        values.push_back(settings.values[i].c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    m_bConnected = 0;
    const kxpg::ConnectOutcome outcome = kxpg::Connect(keywords.data(), values.data(), settings.timeout,
                                                       [this] { return kxdriver::StopSignalled(*this); });
    // Cut short by a stop: no error of the run.
    if (outcome.end == kxdriver::WaitEnd::Stopped) {
        NoteEndedByStop();
        return FALSE;
    }
    if (outcome.end == kxdriver::WaitEnd::Done)
        SetConnection(outcome.connection);
    // After a timeout no connection was set, so m_pgConn is still null from logoff and the text
    // comes from outcome.error alone. A connection that failed is kept in m_pgConn, which lets its
    // message be read here; the next logoff finishes it.
    if (outcome.end == kxdriver::WaitEnd::TimedOut || PQstatus(m_pgConn) != CONNECTION_OK) {
        // libpq's text: each address tried, in order.
        const std::string text = outcome.error + (m_pgConn ? PQerrorMessage(m_pgConn) : "");
        CError error = kxdriver::ErrorRecord(ERROR_LEVEL, KXString(), L"Connection to database failed",
                                             KXString(text.c_str()));
        HandleError(&error);
        return FALSE;
    }
    // Has to be set before SetDateStyle, whose statement runs through this driver and would be
    // refused by ConnectionUsable. It is taken back if the command fails.
    m_bConnected = 1;
    if (!SetDateStyle(L"ISO, MDY")) {
        HandleError(L"SET DATESTYLE");
        m_bConnected = 0;
        return FALSE;
    }
    return TRUE;
}

BOOL CPostgreSQLDriver::logon()
{
    wxASSERT_MSG(m_pCTestParms, "m_pCTestParms->IsKindOf(&wxObject::ms_classInfo)");
    srand(static_cast<unsigned>(time(nullptr)));
    // Ends any earlier session first, so a repeated logon does not leak its connection or
    // statement.
    logoff();
    return Open(BuildConnectionSettings());
}

void CPostgreSQLDriver::logoff()
{
    m_pgSingleResult.reset();
    // Saved because SetConnection(nullptr) clears m_pgConn. PQfinish comes last, after the row,
    // the holder and the statement have let go of the connection. With no connection at all the
    // whole method is harmless, so it can be called repeatedly.
    PGconn* conn = m_pgConn;
    SetConnection(nullptr);
    // Outside DynamicSQL the current statement is the driver's own.
    delete m_pStatement;
    m_pStatement = nullptr;
    if (conn)
        PQfinish(conn);
    m_bConnected = 0;
}

BOOL CPostgreSQLDriver::Connect(wxObject* pCTestParmsObj)
{
    wxASSERT_MSG(pCTestParmsObj && pCTestParmsObj->IsKindOf(wxCLASSINFO(wxObject)),
                 "m_pCTestParms->IsKindOf(&wxObject::ms_classInfo)");
    return CDriverBase::Connect(pCTestParmsObj);
}

BOOL CPostgreSQLDriver::SetDateStyle(const wchar_t* lpStyle)
{
    KXString sql;
    sql.Format(L"SET DATESTYLE TO %s", lpStyle);
    return kxdriver::Execute(*this, sql);
}

// ---------------------------------------------------------------------------
// Statement cycle

void CPostgreSQLDriver::SetSQL(const wchar_t* szSQL, CBindParameterArray* pBinds)
{
    (void)pBinds;
    // Straight to UTF-8: a long text is not copied wide first.
    m_szSQL = szSQL ? kxToUTF8(szSQL, std::wcslen(szSQL)) : std::string();
}

KXString CPostgreSQLDriver::GetSQL() { return KXString(m_szSQL.c_str()); }

CStatement* CPostgreSQLDriver::CreateStatement()
{
    CStatement* statement = new CStatement(m_pConnectionHolder);
    // Errors raised in the statement travel up to this driver's handler.
    statement->m_pNextHandler = static_cast<CErrorHandler*>(this);
    return statement;
}

bool CPostgreSQLDriver::PrepareSQL(CBindParameterArray* pBindParameters)
{
    return ConnectionUsable() && kxdriver::PrepareCurrent(*this, pBindParameters);
}

BOOL CPostgreSQLDriver::PrepareStatement(CBindParameterArray* pBinds, __int64* pHandle)
{
    return kxdriver::PrepareHandle(*this, pBinds, pHandle);
}

void CPostgreSQLDriver::FreeStatement(__int64 nHandle, CBindParameterArray* pBinds)
{
    (void)pBinds;
    if (!nHandle)
        return;
    CStatement* statement = reinterpret_cast<CStatement*>(nHandle);
    // A handle is the CStatement pointer as an integer. If it is also the current statement, the
    // member is cleared first so that no later CloseSQL frees it again.
    if (statement == m_pStatement)
        m_pStatement = nullptr;
    statement->FreeStatement();
    delete statement;
}

BOOL CPostgreSQLDriver::ExecuteSQL(BOOL bNonBlocking)
{
    (void)bNonBlocking;
    if (!ConnectionUsable())
        return FALSE;
    return kxdriver::ExecuteCurrent(*this);
}

void CPostgreSQLDriver::CancelSQL()
{
    kxdriver::CancelStatement(*this, m_nCancelled, [this](std::string& error) { return m_CancelRequest.Send(error); });
}

BOOL CPostgreSQLDriver::SQLCancelled() { return kxdriver::StatementCancelled(m_pCurrentXact, m_nCancelled); }

bool CPostgreSQLDriver::FetchRow()
{
    if (!m_pStatement)
        return false;
    // Taking the next result frees the previous row, so pointers from PQgetvalue do not survive a
    // fetch.
    m_pgSingleResult.reset(m_pStatement->GetResult());
    PGresult* res = m_pgSingleResult.get();
    if (!res)
        return false;
    switch (PQresultStatus(res)) {
    case PGRES_SINGLE_TUPLE: {
        ++m_nRows;
        const int fields = PQnfields(res);
        for (int i = 0; i < fields; ++i) {
            // A fixed-size column counts its storage size, a variable one (negative PQfsize) the
            // length of its text. A row with the integer 7 and the text "hello" adds 4 + 5 = 9
            // bytes; a NULL text adds 0.
            const int size = PQfsize(res, i);
            m_nBytes += size >= 0 ? size : static_cast<int>(strlen(PQgetvalue(res, 0, i)));
        }
        return true;
    }
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
        m_pgSingleResult.reset();
        // In single-row mode a result without rows marks the end of one command's rows. The call
        // goes on to the next command's result and ends when GetResult gives null.
        return FetchRow();
    case PGRES_BAD_RESPONSE:
    case PGRES_FATAL_ERROR:
        // Reported before the result is freed, since the message belongs to it. What is still
        // pending is then read off, so the connection can take another command.
        HandleError(res, L"FetchRow() failed");
        m_pgSingleResult.reset();
        m_pStatement->DiscardPendingResults();
        LoopResultUntilReturnNull();
        return false;
    default:
        return false;
    }
}

bool CPostgreSQLDriver::RetrieveOneRow(CDBResultRow& row)
{
    const PGresult* res = m_pgSingleResult.get();
    // No row held is not a failure; row is simply left as it was.
    if (!res)
        return true;
    const int fields = PQnfields(res);
    // SQL NULL arrives as an empty text, because PQgetvalue returns an empty string for it.
    for (int i = 0; i < fields; ++i)
        row.AddColumn(KXString(PQfname(res, i)), KXString(PQgetvalue(res, 0, i)));
    // The row is used up: a second call without a new FetchRow adds nothing.
    m_pgSingleResult.reset();
    return true;
}

void CPostgreSQLDriver::CloseSQL()
{
    m_pgSingleResult.reset();
    if (m_pStatement) {
        // Rows not read yet must go before the statement can be freed; a
        // failure among them is reported.
        m_pStatement->DiscardPendingResults();
        FreeStatement(reinterpret_cast<__int64>(m_pStatement), nullptr);
    }
    m_pStatement = nullptr;
    LoopResultUntilReturnNull();
}

// libpq accepts no new command until the last one's results have been read up to the closing null.
void CPostgreSQLDriver::LoopResultUntilReturnNull() { kxpg::DrainResults(m_pgConn); }

BOOL CPostgreSQLDriver::ExecuteDirect(const wchar_t* szSQL)
{
    if (!m_pgConn || !szSQL || !ConnectionUsable())
        return FALSE;
    const std::string sql = KXString(szSQL).ToChar();
    if (!kxpg::SendQuery(m_pgConn, sql.c_str())) {
        HandleError(static_cast<PGresult*>(nullptr), nullptr);
        return FALSE;
    }
    // Every result of the text, the first failure reported.
    const bool commits = kxpg::IsCommit(sql.c_str());
    bool any = false, ok = true;
    // Reads on after a failure too, or the connection would stay busy. The first failure sets ok
    // to false; later results are only noted in the holder and dropped.
    while (const kxpg::Result res = kxpg::NextCommandResult(m_pgConn)) {
        any = true;
        m_pConnectionHolder->NoteCommand(res.get());
        const ExecStatusType status = kxpg::Status(res);
        if (!ok)
            continue;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            HandleError(res.get(), nullptr);
            ok = false;
        } else if (commits && kxpg::RolledBack(res.get())) {
            HandleErrorMsg(kxpg::szRolledBack);
            ok = false;
        }
    }
    // Not even one result means the connection itself failed, so the message is taken from the
    // connection.
    if (!any) {
        HandleError(static_cast<PGresult*>(nullptr), nullptr);
        return FALSE;
    }
    return ok;
}

bool CPostgreSQLDriver::ExecCommand(const KXString& sql, const wchar_t* lpContext, ExecStatusType expected)
{
    if (!m_pgConn || !ConnectionUsable())
        return false;
    const kxpg::Result res = kxpg::Exec(m_pgConn, sql.ToChar().c_str());
    const bool ok = kxpg::Status(res) == expected;
    // Reported before the leftover results are drained: with a null result the text comes from the
    // connection, where later calls could replace it.
    if (!ok)
        HandleError(res.get(), lpContext);
    m_pConnectionHolder->NoteCommand(res.get());
    LoopResultUntilReturnNull();
    return ok;
}

bool CPostgreSQLDriver::QueryFirstRow(const KXString& sql, CDBResultRow& row)
{
    SetSQL(sql, nullptr);
    // The steps stop at the first that fails. An answer without rows makes FetchRow false, so ok
    // is false for an empty result as well as for an error.
    const bool ok = ExecuteSQL(FALSE) && FetchRow() && RetrieveOneRow(row);
    return kxdriver::AnswerWhenRead(*this, ok, [this] { CloseSQL(); });
}

// ---------------------------------------------------------------------------
// Jobs

bool CPostgreSQLDriver::SetPropertyByTestType(CXact* pBaseXact, int& nMaxRowCount)
{
    // Stays 0 when the job brings no statement of its own, which makes m_pStatement null below;
    // DynamicSQL tells the two cases apart by that.
    __int64 handle = 0;
    if (!kxdriver::JobStatement(*this, pBaseXact, nMaxRowCount, handle))
        return false;
    m_pStatement = reinterpret_cast<CStatement*>(handle);
    return true;
}

BOOL CPostgreSQLDriver::DynamicSQL(CXact* pBaseXact)
{
    wxASSERT_MSG(pBaseXact, "pBaseXact");
    if (!pBaseXact)
        return FALSE;
    int nMaxRowCount = -1;
    if (!SetPropertyByTestType(pBaseXact, nMaxRowCount))
        return FALSE;
    // Remembers whose statement this is. Null means that any statement found after the run was
    // prepared here and is freed by CloseSQL; otherwise only its unread rows are discarded.
    CStatement* const pTaken = m_pStatement;
    m_pCurrentXact = pBaseXact;
    // Rows left at the row limit are read off so the connection is free
    // again, and a failure among them fails the execution. A statement
    // prepared here goes; the job's own stays with the job.
    const bool ok = kxdriver::RunJob(*this, *pBaseXact, nMaxRowCount, [this, pTaken] {
        if (!pTaken && m_pStatement) {
            CloseSQL();
            return;
        }
        m_pgSingleResult.reset();
        if (m_pStatement)
            m_pStatement->DiscardPendingResults();
        LoopResultUntilReturnNull();
    });
    m_pCurrentXact = nullptr;
    // The job's statement belongs to the job, so the pointer is dropped without freeing; left in
    // place, the next CloseSQL or logoff would delete it.
    m_pStatement = nullptr;
    return ok ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Objects and tables

KXString CPostgreSQLDriver::QuoteName(const KXString& szName)
{
    // Plain names stay unquoted, so the server folds them to lower case and Orders finds orders.
    // Others are quoted with inner quotes doubled: my table becomes "my table", and a"b becomes
    // "a""b".
    if (IsPlainName(szName))
        return szName;
    KXString quoted(L"\"");
    const wchar_t* text = szName;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p == L'"')
            quoted += L'"';
        quoted += *p;
    }
    quoted += L'"';
    return quoted;
}

KXString CPostgreSQLDriver::QuoteLiteral(const KXString& szValue)
{
    const wchar_t* text = szValue;
    // With a backslash in the value the E'' form is used and backslashes are doubled, so the
    // result does not depend on the server's standard_conforming_strings setting. it's becomes
    // 'it''s', and a\b becomes E'a\\b'.
    const bool backslash = wcschr(text, L'\\') != nullptr;
    KXString quoted(backslash ? L"E'" : L"'");
    for (const wchar_t* p = text; *p; ++p) {
        if (*p == L'\'' || *p == L'\\')
            quoted += *p;
        quoted += *p;
    }
    quoted += L'\'';
    return quoted;
}

BOOL CPostgreSQLDriver::IsObjectExist(KXString szObjectName)
{
    if (szObjectName.IsEmpty())
        return FALSE;
    const KXString name = QuoteName(szObjectName);
    KXString sql;
    // Quoted twice, first as an identifier and then as a literal, because to_regclass parses its
    // argument like a name in SQL. It answers NULL for an unknown name instead of raising an
    // error.
    sql.Format(L"SELECT to_regclass(%s)", QuoteLiteral(name));
    CDBResultRow row;
    if (!QueryFirstRow(sql, row))
        return FALSE;
    const KXString found = row.GetColumnData(0);
    // The server returns the name folded and, where needed, in quotes. ORDERS comes back as orders
    // and matches without regard to case; my table comes back as "my table" and matches the quoted
    // form.
    return !found.IsEmpty() && (found.CompareNoCase(szObjectName) == 0 || found == name);
}

BOOL CPostgreSQLDriver::TableExist(KXString szTableName) { return IsObjectExist(szTableName); }

BOOL CPostgreSQLDriver::TableBackupExist(KXString szTableName) { return IsObjectExist(BackupName(szTableName)); }

BOOL CPostgreSQLDriver::CheckBenchmarkObjects(CBenchmarkObjectArray* pObjects, int nMask)
{
    // Tables, views and indexes share one name space.
    return kxdriver::CheckObjects(pObjects, nMask,
                                  [this](unsigned int, const KXString& name) { return IsObjectExist(name); });
}

BOOL CPostgreSQLDriver::CheckBenchmarkObjectRows(CBenchmarkObjectArray* pObjects)
{
    return kxdriver::CountTableRows(*this, pObjects, QuoteName,
                                    [this] { HandleError(static_cast<const wchar_t*>(nullptr)); });
}

BOOL CPostgreSQLDriver::DropTable(KXString szTableName)
{
    // Nothing to drop counts as success.
    if (szTableName.IsEmpty() || !TableExist(szTableName))
        return TRUE;
    KXString context;
    context.Format(L"Drop table '%s' failed.", szTableName);
    // CASCADE also drops objects that depend on the table, such as views.
    return ExecCommand(KXString(L"DROP TABLE ") + QuoteName(szTableName) + L" CASCADE", context);
}

KX_SQL_DRIVER_BACKUP_TABLES(CPostgreSQLDriver)

BOOL CPostgreSQLDriver::TruncateTable(KXString szTableName)
{
    if (szTableName.IsEmpty())
        return TRUE;
    if (!ConnectionUsable())
        return FALSE;
    const KXString sql = KXString(L"TRUNCATE  TABLE ") + QuoteName(szTableName) + L" CASCADE";
    // Sent directly and not through ExecCommand, which would report every failure, while one of
    // them is accepted below. CASCADE also empties tables whose foreign keys refer to this one.
    const kxpg::Result res = kxpg::Exec(m_pgConn, sql.ToChar().c_str());
    if (kxpg::Status(res) == PGRES_COMMAND_OK)
        return TRUE;
    const char* state = PQresultErrorField(res.get(), PG_DIAG_SQLSTATE);
    // 42P01 is the SQLSTATE for an undefined table: with no table there is nothing to empty.
    if (state && strcmp(state, "42P01") == 0)
        return TRUE;
    HandleError(res.get(), L"Truncate table failed");
    return FALSE;
}

// ---------------------------------------------------------------------------
// Server

int CPostgreSQLDriver::GetDBVersion()
{
    // The text and the number are stored together and only after a good answer, so a filled text
    // means the number is valid. A failed query is tried again on the next call.
    if (!m_szDBVersion.IsEmpty())
        return m_nDBVersion;
    CDBResultRow row;
    if (!QueryFirstRow(szVersionSQL, row))
        return 0;
    const KXString version = row.GetColumnData(0);
    const int number = std::atoi(row.GetColumnData(1).ToChar().c_str());
    if (version.IsEmpty() || number <= 0)
        return 0;
    m_szDBVersion = version;
    m_nDBVersion = number;
    return number;
}

BOOL CPostgreSQLDriver::GetServerProperties(CZRVMapStringToString& properties)
{
    properties.SetAt(L"Database Type", L"PostgreSQL");
    if (m_szDBVersion.IsEmpty())
        GetDBVersion();
    properties.SetAt(L"Version", m_szDBVersion);
    static const wchar_t* const queries[] = {
        L"SELECT 'Database Size', pg_database_size(current_database())",
        L"SELECT 'Database Total Size', SUM(pg_database_size(datname)) from pg_database",
    };
    BOOL any = FALSE;
    // One failing query does not end the loop; the result is TRUE if at least one of them gave a
    // value.
    for (const wchar_t* query : queries) {
        CDBResultRow row;
        QueryFirstRow(query, row);
        const KXString name = row.GetColumnData(0);
        KXString value = row.GetColumnData(1);
        if (!value.IsEmpty()) {
            if (name == L"Database Size" || name == L"Database Total Size") {
                value = CoreFunctions::FormatBytes(std::atof(value.ToChar().c_str()));
                value.TrimLeft();
            }
            any = TRUE;
        }
        if (!name.IsEmpty())
            properties.SetAt(name, value);
        properties.SetAt(L"Host Memory", L"Unknown");
        properties.SetAt(L"Host CPU Count", L"Unknown");
        properties.SetAt(L"Host Operating System", L"Unknown");
    }
    return any;
}

CProfileInfo* CPostgreSQLDriver::GetProfileInfo()
{
    const CProfile* profile = GetProfile();
    m_ProfileInfo.m_szVendor = profile ? profile->GetVendor() : KXString();
    m_ProfileInfo.m_ProfileMap.SetAt(L"Database", GetDatabaseName());
    m_ProfileInfo.m_ProfileMap.SetAt(L"Server", GetServerName());
    // Points to a member that the next call fills again; the caller must not free it.
    return &m_ProfileInfo;
}

// ---------------------------------------------------------------------------
// Transactions and COPY

BOOL CPostgreSQLDriver::ExecTransactionCommand(const char* lpCommand, const wchar_t* lpContext)
{
    if (!m_pgConn || !ConnectionUsable())
        return FALSE;
    const kxpg::Result res = kxpg::Exec(m_pgConn, lpCommand);
    // Checked before draining, while the connection's message still belongs to this command.
    const BOOL ok = TransactionCommandDone(res.get(), lpCommand, lpContext);
    LoopResultUntilReturnNull();
    return ok;
}

BOOL CPostgreSQLDriver::TransactionCommandDone(const PGresult* pResult, const char* lpCommand, const wchar_t* lpContext)
{
    // PQresultStatus gives a fatal error for a null result, so a command that got no answer lands
    // here too and takes its message from the connection.
    if (PQresultStatus(pResult) != PGRES_COMMAND_OK) {
        if (!m_pgConn)
            return FALSE;
        CError error = kxdriver::ErrorRecord(
            ERROR_LEVEL, KXString(), lpContext,
            KXString(pResult ? PQresultErrorMessage(pResult) : PQerrorMessage(m_pgConn)));
        HandleError(&error);
        return FALSE;
    }
    // The status alone is not enough: such a COMMIT is answered as a successful command, but with
    // the tag ROLLBACK.
    if (kxpg::IsCommit(lpCommand) && kxpg::RolledBack(pResult)) {
        // COMMIT of a failed transaction rolls it back.
        HandleErrorMsg(kxdriver::ContextMessage(lpContext, kxpg::szRolledBack));
        return FALSE;
    }
    return TRUE;
}

BOOL CPostgreSQLDriver::BeginTransaction() { return ExecTransactionCommand("BEGIN", L"BeginTransaction"); }
BOOL CPostgreSQLDriver::CommitTransaction() { return ExecTransactionCommand("COMMIT", L"CommitTransaction"); }
BOOL CPostgreSQLDriver::RollBackTransaction() { return ExecTransactionCommand("ROLLBACK", L"RollBackTransaction"); }

BOOL CPostgreSQLDriver::StartCopyData(KXString szTableName)
{
    if (!m_pgConn || szTableName.IsEmpty() || !ConnectionUsable())
        return FALSE;
    KXString sql;
    // No format is named, so the data must follow COPY's text format, with commas between columns
    // and a newline after each row.
    sql.Format(L"COPY %s FROM STDIN DELIMITER ',';", QuoteName(szTableName));
    // On success the results are not drained: the connection stays in copy mode for CopyData until
    // EndCopyData closes it.
    if (kxpg::Status(kxpg::Exec(m_pgConn, sql.ToChar().c_str())) == PGRES_COPY_IN)
        return TRUE;
    HandleError(L"StartCopyData failed");
    LoopResultUntilReturnNull();
    return FALSE;
}

BOOL CPostgreSQLDriver::CopyData(char* pBuffer)
{
    if (!m_pgConn || !pBuffer)
        return FALSE;
    // The data must end with a zero and cannot contain one. A buffer need not hold whole rows, as
    // COPY reads the data as one stream.
    const size_t length = strlen(pBuffer);
    // libpq keeps what the socket does not take: it goes out every 64 KiB,
    // so a server that stops reading does not make the buffer grow.
    m_nCopyUnsent += length;
    // With buffers of 40,000 bytes the first call only queues (40,000 is below 65,536); the second
    // reaches 80,000, resets the count and waits until the data is sent.
    const bool send = m_nCopyUnsent >= 64 * 1024;
    if (send)
        m_nCopyUnsent = 0;
    // The wait is entered only if the data was queued and the limit reached. A stop during it
    // fails the call.
    if (kxpg::PutCopyData(m_pgConn, pBuffer, static_cast<int>(length)) != 1 ||
        (send && kxpg::AwaitSent(m_pgConn) == kxdriver::WaitEnd::Stopped)) {
        HandleError(L"PQputCopyData failed");
        LoopResultUntilReturnNull();
        return FALSE;
    }
    return TRUE;
}

BOOL CPostgreSQLDriver::EndCopyData()
{
    if (!m_pgConn)
        return FALSE;
    if (kxpg::PutCopyEnd(m_pgConn) != 1) {
        HandleError(L"EndCopyData failed");
        LoopResultUntilReturnNull();
        return FALSE;
    }
    // PutCopyEnd only closes the data. Whether the server accepted the rows is told by the result
    // that follows, so errors in the data show up here.
    const BOOL ok = kxpg::Status(kxpg::NextResult(m_pgConn)) == PGRES_COMMAND_OK;
    if (!ok)
        HandleError(L"EndCopyData failed");
    LoopResultUntilReturnNull();
    return ok;
}

// ---------------------------------------------------------------------------
// Error reports

void CPostgreSQLDriver::HandleError(const wchar_t* lpMsg)
{
    if (!m_pgConn)
        return;
    // The record carries no SQLSTATE, so EndedByStop can recognise it only by the connection
    // having been given up.
    CError error = kxdriver::ErrorRecord(ERROR_LEVEL, KXString(), lpMsg, KXString(PQerrorMessage(m_pgConn)));
    HandleError(&error);
}

void CPostgreSQLDriver::HandleError(PGresult* pResult, const wchar_t* lpMsg)
{
    // A null result is allowed and means that the failure lies with the connection, whose message
    // is used instead.
    const KXString message(pResult ? PQresultErrorMessage(pResult) : (m_pgConn ? PQerrorMessage(m_pgConn) : ""));
    // Passing the SQLSTATE on is what lets HandleError recognise a statement cancelled by the
    // stop.
    CError error = kxdriver::ErrorRecord(ERROR_LEVEL, kxpg::SqlState(pResult), lpMsg, message);
    HandleError(&error);
}
