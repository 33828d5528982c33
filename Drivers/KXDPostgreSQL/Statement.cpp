/*
 * Runs a prepared statement over a libpq connection. Prepare sends the text under a name of its
 * own and records the parameters; Execute formats the bound variables, sends them and keeps the
 * first result; GetResult hands results over one by one; FreeStatement drops the statement at the
 * server or queues that for a later Prepare. Statements made from the same ConnectionHolder share
 * its list of waiting deallocations and its epoch, which tells whether an earlier preparation
 * still stands. Prepare comes before Execute, and a command's results must be read or discarded
 * before the next command is sent.
 */
#include "Statement.h"

#include "BindValue.h"
#include "Results.h"

#include "KXBindParameter.h"
#include "KXDriverSupport.h"

#include <wx/thread.h>

#include <algorithm>
#include <cstring>

namespace kxpg {

// Both commands drop every prepared statement of the session. Raising the epoch makes IsPrepared
// answer false for the statements prepared before, and the waiting names no longer exist at the
// server, so a DEALLOCATE for them would fail.
void ConnectionHolder::NoteCommand(const PGresult* pResult)
{
    const char* tag = pResult ? PQcmdStatus(const_cast<PGresult*>(pResult)) : nullptr;
    if (tag && (std::strcmp(tag, "DISCARD ALL") == 0 || std::strcmp(tag, "DEALLOCATE ALL") == 0)) {
        ++nServerEpoch;
        pendingDeallocates.clear();
    }
}

namespace {

// Whether a DEALLOCATE may go now: not while another command runs (its
// results are not ours to drop), nor in a failed transaction, which refuses
// it; there it waits for the transaction's end.
bool CanDeallocate(PGconn* pConnection)
{
    const PGTransactionStatusType status = pConnection ? PQtransactionStatus(pConnection) : PQTRANS_UNKNOWN;
    return status == PQTRANS_IDLE || status == PQTRANS_INTRANS;
}

}  // namespace

void ConnectionHolder::Release()
{
    pConnection = nullptr;
    // Prepared statements live only as long as their session, so these names would mean nothing on
    // another connection.
    pendingDeallocates.clear();
}

void CStatement::BindParam::Cleanup()
{
    // A count of 0 makes the next InitializeBindParam build the arrays anew.
    nChParam = 0;
    values.clear();
    ppValues.clear();
    pParamLen.clear();
    pParamFmt.clear();
}

// Makes a holder of its own, so the epoch and the waiting deallocations aren't shared with other
// statements on the same connection.
CStatement::CStatement(PGconn* pConnection)
    : m_pConnection(pConnection), m_nAffectRows(0), m_pHolder(std::make_shared<ConnectionHolder>())
{
    m_pHolder->pConnection = pConnection;
    SetStatementName();
}

// A null holder is replaced by an empty one, so the other methods use m_pHolder without testing
// it.
CStatement::CStatement(std::shared_ptr<ConnectionHolder> pHolder)
    : m_pConnection(pHolder ? pHolder->pConnection : nullptr), m_nAffectRows(0),
      m_pHolder(pHolder ? std::move(pHolder) : std::make_shared<ConnectionHolder>())
{
    SetStatementName();
}

CStatement::~CStatement()
{
    FreeStatement();
}

void CStatement::SetStatementName()
{
    // The counter serves all statements of the process, hence the lock. Names run prepare_1,
    // prepare_2 and so on, so two statements on one connection don't collide.
    static wxCriticalSection CriticalSection;
    static long long nUniqueName = 1;
    long long n;
    {
        wxCriticalSectionLocker lock(CriticalSection);
        n = nUniqueName++;
    }
    m_strName = "prepare_" + std::to_string(n);
}

namespace {

const Oid kInt4Oid = 23;

// The types declared at preparation: int4 for each INTEGER parameter, up to
// the last of them; 0 (from the text) for the others.
std::vector<Oid> DeclaredTypes(const CBindParameterArray* pBindParameters)
{
    std::vector<Oid> types;
    for (INT_PTR i = 0; pBindParameters && i < pBindParameters->GetSize(); ++i) {
        const CBindParameter* p = pBindParameters->GetAt(i);
        if (p && p->GetBindType() == CBindParameter::BIND_INTEGER) {
            // Fills the gap since the last INTEGER with 0. For text, INTEGER, text, INTEGER, text
            // the list grows to {0, 23} and then {0, 23, 0, 23}; the fifth is left out, and the
            // server infers its type as it does for a 0.
            types.resize(static_cast<size_t>(i), 0);
            types.push_back(kInt4Oid);
        }
    }
    return types;
}

}  // namespace

bool CStatement::Prepare(const char* lpSQL, CBindParameterArray* pBindParameters)
{
    const char* sql = lpSQL ? lpSQL : "";
    m_ParamTypes = DeclaredTypes(pBindParameters);
    PGconn* conn = Connection();
    // Entering pipeline mode is the last condition because it changes the connection: it happens
    // only when names are waiting, they may go now, and nobody else has the connection in pipeline
    // mode already.
    const bool batched = !m_pHolder->pendingDeallocates.empty() && CanDeallocate(conn)
                         && PQpipelineStatus(conn) == PQ_PIPELINE_OFF && PQenterPipelineMode(conn);
    const bool ok = batched ? PrepareAfterDeallocates(sql) : SendPrepare(sql);
    if (!ok)
        return false;
    m_bPrepared = true;
    m_bCommits = IsCommit(sql);
    // Compared by IsPrepared: a DISCARD ALL noted later raises the holder's epoch above this one,
    // and the statement then counts as gone.
    m_nPreparedEpoch = m_pHolder->nServerEpoch;
    AddBindParameters(pBindParameters);
    return true;
}

bool CStatement::SendPrepare(const char* lpSQL)
{
    // Deallocations that could not go in a pipeline go one by one first,
    // when they can go now (see CanDeallocate).
    if (CanDeallocate(Connection())) {
        std::vector<std::string> pending;
        // Emptying the shared list first keeps a name from being sent a second time by a later
        // Prepare.
        pending.swap(m_pHolder->pendingDeallocates);
        for (const std::string& name : pending)
            Deallocate(name);
    }
    if (!PQsendPrepare(Connection(), m_strName.c_str(), lpSQL, static_cast<int>(m_ParamTypes.size()),
                       m_ParamTypes.empty() ? nullptr : m_ParamTypes.data())) {
        HandleError(Connection());
        return false;
    }
    bool ok = true;
    // Reads on to the null even after a failure, since libpq accepts no new command before it;
    // only the first failure is reported.
    while (Result res = NextResult(Connection())) {
        if (ok && Status(res) != PGRES_COMMAND_OK) {
            HandleError(res.get(), nullptr);
            ok = false;
        }
    }
    return ok;
}

// The waiting DEALLOCATEs and the preparation in one pipeline, sent at once
// and ended by one Sync. A failed DEALLOCATE skips what follows it up to the
// Sync: the skipped ones and the preparation are sent again on their own.
bool CStatement::PrepareAfterDeallocates(const char* lpSQL)
{
    PGconn* conn = Connection();
    std::vector<std::string> names;
    names.swap(m_pHolder->pendingDeallocates);
    bool sent = true;
    for (const std::string& name : names)
        sent = sent && PQsendQueryParams(conn, ("DEALLOCATE " + name).c_str(), 0, nullptr, nullptr, nullptr,
                                         nullptr, 0);
    sent = sent &&
           PQsendPrepare(conn, m_strName.c_str(), lpSQL, static_cast<int>(m_ParamTypes.size()),
                         m_ParamTypes.empty() ? nullptr : m_ParamTypes.data()) &&
           PQpipelineSync(conn);
    if (!sent) {
        HandleError(conn);
        PQexitPipelineMode(conn);
        return false;
    }
    // The first result of each command, then the null that ends it.
    auto next = [conn] {
        Result res = NextResult(conn);
        // A Sync's result isn't followed by a null, so there is nothing to drain after it.
        if (res && Status(res) != PGRES_PIPELINE_SYNC)
            DrainResults(conn);
        return res;
    };
    // Say prepare_3, prepare_5 and prepare_7 wait and the second fails. The first is done,
    // prepare_5 is reported unless the failure needs no notice, and prepare_7 comes back as
    // aborted and returns to the list. The preparation is aborted too, so SendPrepare below first
    // drops prepare_7, if CanDeallocate allows it, and then prepares.
    for (const std::string& name : names) {
        const Result res = next();
        if (Status(res) == PGRES_PIPELINE_ABORTED)
            m_pHolder->pendingDeallocates.push_back(name);
        else if (Status(res) != PGRES_COMMAND_OK)
            ReportDeallocateFailure(name, res.get());
    }
    const Result prepared = next();
    // Up to the Sync's result; two nulls in a row: nothing more comes.
    for (int nulls = 0; nulls < 2 && PQstatus(conn) != CONNECTION_BAD;) {
        const Result res = NextResult(conn);
        if (!res)
            ++nulls;
        else if (Status(res) == PGRES_PIPELINE_SYNC)
            break;
        else
            nulls = 0;
    }
    // Has to come after the Sync's result was read, because libpq won't leave pipeline mode with
    // results outstanding, and before SendPrepare, which works in normal mode.
    PQexitPipelineMode(conn);
    switch (Status(prepared)) {
    case PGRES_COMMAND_OK:
        return true;
    case PGRES_PIPELINE_ABORTED:
        return SendPrepare(lpSQL);
    default:
        if (prepared)
            HandleError(prepared.get(), nullptr);
        else
            HandleError(conn);
        return false;
    }
}

void CStatement::Bind(int nParamNumber, int nBindType, void* pBindValue, int nValueSize, int fmt,
                      const __int64* pNullIndicator)
{
    // Keeps addresses, not values: the variables are read at each execution and must live as long
    // as the binding.
    const _bind_info info = {nBindType, pBindValue, nValueSize, fmt, nParamNumber, pNullIndicator};
    // Binding a number again replaces its entry in place, so count and order stay and the arrays
    // of InitializeBindParam still fit. With three bound, binding $2 again leaves 3; binding $4
    // makes 4 and forces a rebuild.
    for (_bind_info& bind : m_Binds) {
        if (bind.nParamNumber == nParamNumber) {
            bind = info;
            return;
        }
    }
    m_Binds.push_back(info);
}

void CStatement::SetBindParameter(int nParamNumber, int nBindType, void* pBindValue, int nValueSize, int fmt)
{
    Bind(nParamNumber, nBindType, pBindValue, nValueSize, fmt, nullptr);
}

void CStatement::AddBindParameter(int nBindType, void* pBindValue, int nValueSize, int fmt)
{
    // Relies on the numbers bound so far running from 1 without gaps: after $1 and $2 the next is
    // $3.
    SetBindParameter(static_cast<int>(m_Binds.size()) + 1, nBindType, pBindValue, nValueSize, fmt);
}

void CStatement::AddBindParameters(CBindParameterArray* pBindParameters)
{
    if (!pBindParameters)
        return;
    for (INT_PTR i = 0; i < pBindParameters->GetSize(); ++i) {
        CBindParameter* p = pBindParameters->GetAt(i);
        if (!p)
            continue;
        // Parameter numbers start at 1 while the array starts at 0; DeclaredTypes uses the same
        // positions, so type and value meet at the same parameter.
        const int number = static_cast<int>(i) + 1;
        switch (p->GetBindType()) {
        case CBindParameter::BIND_INTEGER:
            Bind(number, KIND_INT, p->GetIntBindVar(), 4, 1, p->GetNullIndicatorVar());
            break;
        case CBindParameter::BIND_FLOAT:
            Bind(number, KIND_DOUBLE, p->GetFloatBindVar(), 50, 0, p->GetNullIndicatorVar());
            break;
        case CBindParameter::BIND_DATETIME:
            Bind(number, KIND_TIMESTAMP, p->GetTimeStampStruct(), 30, 0, p->GetNullIndicatorVar());
            break;
        default:
            Bind(number, KIND_WIDE_TEXT, p->GetStringBindVar(), CBindParameter::BUFFER_CHARS - 1, 1,
                 p->GetNullIndicatorVar());
            break;
        }
    }
}

void CStatement::ResetBindParameters()
{
    m_Binds.clear();
    m_BindParm.Cleanup();
}

bool CStatement::InitializeBindParam()
{
    const int count = static_cast<int>(m_Binds.size());
    if (count == 0) {
        m_BindParm.Cleanup();
        return true;
    }
    // The same count as last time means the entries are already sorted and the arrays sized; only
    // the values need refreshing, which UpdateBindValues does.
    if (m_BindParm.nChParam > 0 && m_BindParm.nChParam == count)
        return true;
    std::stable_sort(m_Binds.begin(), m_Binds.end(),
                     [](const _bind_info& a, const _bind_info& b) { return a.nParamNumber < b.nParamNumber; });
    m_BindParm.Cleanup();
    // Checked while nChParam is still 0, so after a refusal the next call checks again instead of
    // taking the early return above.
    for (const _bind_info& bind : m_Binds)
        if (bind.nType < KIND_INT || bind.nType > KIND_TIMESTAMP)
            return false;
    m_BindParm.values.resize(count);
    m_BindParm.ppValues.assign(count, nullptr);
    m_BindParm.pParamLen.assign(count, 0);
    m_BindParm.pParamFmt.assign(count, 0);
    m_BindParm.nChParam = count;
    return true;
}

bool CStatement::UpdateBindValues()
{
    for (int i = 0; i < m_BindParm.nChParam; ++i)
        if (!SetBindValue(i, m_Binds[i]))
            return false;
    return true;
}

bool CStatement::SetBindValue(int i, const _bind_info& bind)
{
    std::string& text = m_BindParm.values[i];
    int format = 0;
    bool isNull = false;
    if (!FormatBindValue(bind, text, format, isNull))
        return false;
    // An empty string and NULL both have length 0; only the null pointer tells them apart. The
    // text stays in m_BindParm.values, which isn't resized between here and the send.
    m_BindParm.ppValues[i] = isNull ? nullptr : text.c_str();
    m_BindParm.pParamLen[i] = isNull ? 0 : static_cast<int>(text.size());
    m_BindParm.pParamFmt[i] = format;
    return true;
}

void CStatement::ReportUnsentParameters()
{
    // This general text stands when each kind is known but a value couldn't be formatted;
    // otherwise the first unknown kind is named.
    KXString text(L"The statement was not sent: a parameter could not be bound.");
    for (const _bind_info& bind : m_Binds)
        if (bind.nType < KIND_INT || bind.nType > KIND_TIMESTAMP) {
            text.Format(L"The statement was not sent: parameter $%d has the unknown bind type %d.", bind.nParamNumber,
                        bind.nType);
            break;
        }
    HandleErrorMsg(text);
}

bool CStatement::Execute()
{
    // Values are prepared before anything is reset, so a binding failure leaves the previous
    // result and row count as they were.
    if (!InitializeBindParam() || !UpdateBindValues()) {
        ReportUnsentParameters();
        return false;
    }
    m_nAffectRows = 0;
    // Drops only the result read ahead. Further results of an earlier execution must have been
    // read or discarded by now, or libpq refuses the send.
    ClearResult();
    const int n = m_BindParm.nChParam;
    if (!PQsendQueryPrepared(Connection(), m_strName.c_str(), n, n ? m_BindParm.ppValues.data() : nullptr,
                             n ? m_BindParm.pParamLen.data() : nullptr, n ? m_BindParm.pParamFmt.data() : nullptr,
                             0)) {
        HandleError(Connection());
        return false;
    }
    // Has to follow the send directly, before any result is read. Rows then arrive one per result,
    // so a large answer isn't held in memory whole.
    PQsetSingleRowMode(Connection());
    m_pResult = NextCommandResult(Connection());
    // No result at all is mapped to PGRES_NONFATAL_ERROR, a status PQgetResult doesn't return,
    // which leads it to the default branch.
    switch (m_pResult ? Status(m_pResult) : PGRES_NONFATAL_ERROR) {
    case PGRES_TUPLES_OK:
    case PGRES_SINGLE_TUPLE:
        return true;
    case PGRES_EMPTY_QUERY:
    case PGRES_COMMAND_OK: {
        // A COPY's result is its end ("COPY 5").
        const Result done = std::move(m_pResult);
        m_nAffectRows = GetAffectRowCount(done.get());
        m_pHolder->NoteCommand(done.get());
        // The server answers COMMIT in a failed transaction with the tag ROLLBACK and an ordinary
        // success status; without this test the lost changes would pass for committed.
        if (m_bCommits && RolledBack(done.get())) {
            HandleErrorMsg(szRolledBack);
            DiscardPendingResults();
            return false;
        }
        // The command still fails when a later result is a failure.
        return DiscardPendingResults();
    }
    default: {
        // Moved out of m_pResult so that DiscardPendingResults, which looks there first, doesn't
        // report the same failure again.
        const Result failed = std::move(m_pResult);
        if (failed)
            HandleError(failed.get(), nullptr);
        else
            HandleError(Connection());
        DiscardPendingResults();
        return false;
    }
    }
}

// Passes ownership to the caller, who must PQclear the result, and reads the next one ahead. A
// query of two rows gives two single-row results, then a PGRES_TUPLES_OK without rows, then null.
PGresult* CStatement::GetResult()
{
    PGresult* res = m_pResult.release();
    if (res)
        m_pResult = NextCommandResult(Connection());
    return res;
}

// Reads the command to its end so that the connection can take another. The earliest failure is
// reported and makes the answer false; later ones are dropped.
bool CStatement::DiscardPendingResults()
{
    // The result read ahead comes first.
    Result failure = IsFailure(m_pResult.get()) ? std::move(m_pResult) : Result();
    ClearResult();
    Result drained = DrainResults(Connection());
    if (!failure)
        failure = std::move(drained);
    if (!failure)
        return true;
    HandleError(failure.get(), nullptr);
    return false;
}

int CStatement::GetAffectRowCount(PGresult* res)
{
    const char* text = res ? PQcmdTuples(res) : nullptr;
    // PQcmdTuples gives "5" for the tag "INSERT 0 5" and an empty text for commands that count no
    // rows, which becomes 0.
    return text && *text ? std::atoi(text) : 0;
}

void CStatement::ClearResult() { m_pResult.reset(); }

// Goes by local state without asking the server; IsPrepareStatementExist is the one that asks.
bool CStatement::IsPrepared() const
{
    return m_bPrepared && Connection() && PQstatus(Connection()) == CONNECTION_OK
           && m_nPreparedEpoch == m_pHolder->nServerEpoch;
}

void CStatement::FreeStatement()
{
    // Asked before m_bPrepared is cleared. With the connection lost or the epoch past, there is
    // nothing to drop at the server and only the local state goes.
    if (IsPrepared()) {
        if (m_pHolder->bDeferDeallocate) {
            m_pHolder->pendingDeallocates.push_back(m_strName);
            // Deferring sends nothing, so results are read off only when one is still held here.
            if (m_pResult)
                DiscardPendingResults();
        } else {
            Deallocate(m_strName);
        }
    }
    m_bPrepared = false;
    ClearResult();
    ResetBindParameters();
}

void CStatement::Deallocate(const std::string& name)
{
    const std::string sql = "DEALLOCATE " + name;
    const Result res = Exec(Connection(), sql.c_str());
    if (Status(res) != PGRES_COMMAND_OK)
        ReportDeallocateFailure(name, res.get());
    DiscardPendingResults();
}

void CStatement::ReportDeallocateFailure(const std::string& name, const PGresult* pResult)
{
    // A connection lost meanwhile (or ending: the server said so) took the
    // statement with it; a statement
    // the server no longer knows (dropped by a command the driver did not
    // see) needs nothing either.
    const char* severity = PQresultErrorField(pResult, PG_DIAG_SEVERITY_NONLOCALIZED);
    // The non-localized severity is in English whatever the server's message language, so it can
    // be compared with fixed words.
    const bool ending = severity && (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0);
    if (ending || PQstatus(Connection()) != CONNECTION_OK || SqlState(pResult) == L"26000")
        return;
    KXString context;
    context.Format(L"Could not deallocate prepared statement '%s'", KXString(name.c_str()));
    HandleWarningMsg(kxdriver::ContextMessage(context, KXString(PQresultErrorMessage(pResult))));
}

bool CStatement::IsPrepareStatementExist()
{
    const std::string sql = "Select Count(*) From pg_prepared_statements Where name = '" + m_strName + "'";
    const Result res = Exec(Connection(), sql.c_str());
    // No result answers false, like a statement that isn't there, and reports nothing here.
    if (!res)
        return false;
    if (Status(res) != PGRES_TUPLES_OK) {
        HandleError(res.get(), nullptr);
        return false;
    }
    return PQntuples(res.get()) > 0 && std::atoll(PQgetvalue(res.get(), 0, 0)) > 0;
}

void CStatement::HandleError(PGconn* pConnection)
{
    const char* text = pConnection ? PQerrorMessage(pConnection) : "No connection to the database.";
    CError error;
    error.m_eErrorLevel = ERROR_LEVEL;
    // An empty libpq message would leave the user with a blank error, so a fixed text takes its
    // place.
    error.m_szErrorMessage = KXString(*text ? text : "The server sent no result for the statement.");
    HandleError(&error);
}

void CStatement::HandleError(PGresult* pResult, const wchar_t* lpContext)
{
    KXString text(PQresultErrorMessage(pResult));
    // A result that isn't an error carries no message; its status name is shown instead, such as
    // PGRES_TUPLES_OK.
    if (text.IsEmpty())
        text = KXString("The server answered with the status ") + KXString(PQresStatus(PQresultStatus(pResult)));
    CError error = kxdriver::ErrorRecord(ERROR_LEVEL, SqlState(pResult), lpContext, text);
    HandleError(&error);
}

}  // namespace kxpg
