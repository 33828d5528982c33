/*
 * Keeps a queue, m_Sent, in step with the libpq pipeline: what is sent gets an entry at the back,
 * and reading takes the front entry with the next pipeline result, so results are matched by order
 * alone. The reading loops stop at a COMMIT entry, which Commit alone consumes. A failure before
 * the item sought rolls back at once, while the sought item's own failure is left to the caller.
 * m_bEnded makes later calls of Fail and RollBack do nothing until the next Begin or BeginNow.
 */
#include "KXC_PostgreSQL_Transaction.h"

#include "CPostgreSQLDriver.h"
#include "KXDriverSupport.h"

namespace {

// Queue entries are compared with kCommit by address, not by text, so a COMMIT entry must carry
// this very pointer to stop the reading loops.
const char* const kBegin = "BEGIN";
const char* const kCommit = "COMMIT";

}  // namespace

void CKXC_PG_Transaction::SetDriver(CPostgreSQLDriver* pPG, const KXString& szJob)
{
    Finish();
    m_pPG = pPG;
    m_szJob = szJob;
}

bool CKXC_PG_Transaction::Begin()
{
    m_bEnded = false;
    Finish();
    PGconn* connection = m_pPG ? m_pPG->GetConnection() : nullptr;
    if (connection && m_Pipeline.Send(connection, kBegin)) {
        // BEGIN's result stays unread here; the first Read, ReadSent or Commit meets this entry at
        // the front and reports a refused BEGIN then.
        Push({0, COMMAND, nullptr, nullptr, kBegin, KXString(), true});
        return true;
    }
    if (connection)
        m_pPG->TransactionCommandDone(nullptr, kBegin, L"BeginTransaction");
    return BeginFailed();
}

bool CKXC_PG_Transaction::BeginNow()
{
    m_bEnded = false;
    Finish();
    // No entry is queued, because the driver has already handled BEGIN's result; the first entry
    // will be the first statement sent.
    return (m_pPG && m_pPG->BeginTransaction()) || BeginFailed();
}

bool CKXC_PG_Transaction::BeginFailed()
{
    Finish();
    m_bEnded = true;
    KXString text;
    text.Format(L"%s: the database transaction could not begin.", m_szJob);
    if (m_pPG)
        m_pPG->HandleErrorMsg(text, FALSE);
    return false;
}

CKXC_PG_Transaction::Ticket CKXC_PG_Transaction::Push(Sent sent)
{
    // Replaces the placeholder 0 of the callers. Finish does not reset the counter, so a ticket
    // from an earlier batch does not match an entry of a later one.
    sent.nTicket = m_nNextTicket++;
    m_Sent.push_back(std::move(sent));
    return m_Sent.back().nTicket;
}

CKXC_PG_Transaction::Ticket CKXC_PG_Transaction::Send(CStatement* pStatement, const wchar_t* szError)
{
    Sent sent = {0, STATEMENT, pStatement, szError, nullptr, KXString(), pStatement != nullptr};
    // A statement that could not be sent still gets an entry, so its error is reported in its
    // turn, after the results of what went before. The message is copied now because later calls
    // on the connection can overwrite it.
    if (pStatement && !m_Pipeline.Send(*pStatement)) {
        PGconn* connection = pStatement->Connection();
        sent.szSendError = KXString(connection ? PQerrorMessage(connection) : "No connection to the database.");
    }
    return Push(std::move(sent));
}

CKXC_PG_Transaction::Ticket CKXC_PG_Transaction::Send(const char* szSQL, const std::vector<std::string>& params,
                                                      const wchar_t* szContext)
{
    PGconn* connection = m_pPG ? m_pPG->GetConnection() : nullptr;
    const bool piped = connection && m_Pipeline.Send(connection, szSQL, params);
    // With piped false, ReadNext takes no result from the pipeline for this entry, which keeps the
    // later entries matched to their own results.
    return Push({0, TEXT, nullptr, szContext, nullptr, KXString(), piped});
}

void CKXC_PG_Transaction::SendCommit()
{
    // Commit reports a COMMIT that could not be sent, as it reports a failed one.
    m_Pipeline.Send(m_pPG ? m_pPG->GetConnection() : nullptr, kCommit);
    Push({0, COMMAND, nullptr, nullptr, kCommit, KXString(), true});
}

void CKXC_PG_Transaction::ReportFailure(const Sent& sent, const kxpg::Result& result)
{
    // A missing result counts as PGRES_NONFATAL_ERROR, which is not "failed" below, so nothing is
    // read from the null result.
    const ExecStatusType status = result ? kxpg::Status(result) : PGRES_NONFATAL_ERROR;
    const bool failed = status == PGRES_BAD_RESPONSE || status == PGRES_FATAL_ERROR;
    if (sent.eKind == TEXT) {
        // As a text run alone reports it.
        if (failed)
            m_pPG->HandleError(result.get(), sent.szError ? sent.szError : L"");
        else
            m_pPG->HandleError(sent.szError ? sent.szError : L"");
        return;
    }
    // A null statement enters neither branch: it was not piped, so it has no result, and its
    // szSendError is empty. Only szError is reported for it.
    if (failed) {
        // As the statement reports a failed execution.
        CError error = kxdriver::ErrorRecord(ERROR_LEVEL, kxpg::SqlState(result.get()), nullptr,
                                             KXString(PQresultErrorMessage(result.get())));
        sent.pStatement->HandleError(&error);
    } else if (!sent.szSendError.IsEmpty()) {
        CError error;
        error.m_eErrorLevel = ERROR_LEVEL;
        error.m_szErrorMessage = sent.szSendError;
        sent.pStatement->HandleError(&error);
    }
    if (sent.szError)
        m_pPG->HandleErrorMsg(sent.szError, FALSE);
}

bool CKXC_PG_Transaction::ReadNext(bool bSought, kxpg::Result* pResult)
{
    // Moved out before anything else, because BeginFailed and Fail call Finish, which clears
    // m_Sent; a reference to the front entry would dangle.
    const Sent sent = std::move(m_Sent.front());
    m_Sent.pop_front();
    kxpg::Result result = sent.bPiped ? m_Pipeline.Next() : kxpg::Result();
    if (sent.eKind == COMMAND) {
        // BEGIN: COMMIT is read by Commit only.
        return m_pPG->TransactionCommandDone(result.get(), sent.szCommand, L"BeginTransaction") || BeginFailed();
    }
    switch (result ? kxpg::Status(result) : PGRES_NONFATAL_ERROR) {
    case PGRES_EMPTY_QUERY:
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_COPY_OUT:
    case PGRES_COPY_IN:
    case PGRES_COPY_BOTH:
        if (bSought && pResult)
            *pResult = std::move(result);
        return true;
    default:
        break;
    }
    ReportFailure(sent, result);
    // Runs after the report, so the statement's message precedes anything the rollback reports.
    if (!bSought)
        Fail();
    return false;
}

template <class Sought>
bool CKXC_PG_Transaction::ReadUntil(Sought bSought, kxpg::Result* pResult)
{
    while (!m_Sent.empty() && m_Sent.front().szCommand != kCommit) {
        // Decided before ReadNext, which removes the entry. If no entry matches, all entries
        // before COMMIT get read and the answer is false without a report.
        const bool sought = bSought(m_Sent.front());
        if (!ReadNext(sought, pResult))
            return false;
        if (sought)
            return true;
    }
    return false;
}

bool CKXC_PG_Transaction::Read(CStatement* pStatement, kxpg::Result* pResult)
{
    if (!pStatement)
        return ReadSent();
    // Takes the oldest match, so a statement sent twice needs two calls, which return its results
    // in the order sent.
    return ReadUntil([pStatement](const Sent& s) { return s.eKind == STATEMENT && s.pStatement == pStatement; },
                     pResult);
}

bool CKXC_PG_Transaction::Read(Ticket nItem, kxpg::Result* pResult)
{
    return ReadUntil([nItem](const Sent& s) { return s.nTicket == nItem; }, pResult);
}

bool CKXC_PG_Transaction::ReadSent()
{
    while (!m_Sent.empty() && m_Sent.front().szCommand != kCommit)
        if (!ReadNext(false, nullptr))
            return false;
    return true;
}

bool CKXC_PG_Transaction::RunTogether(const std::vector<KXC_PG_TEXT>& texts)
{
    std::vector<Ticket> sent;
    for (const KXC_PG_TEXT& text : texts)
        sent.push_back(Send(text.szSQL, text.params, text.szContext));
    bool read = true;
    // Stops at the first failure; Finish then drops the unread rest. A BEGIN still queued is read
    // by the first Read.
    for (size_t i = 0; read && i < texts.size(); ++i)
        read = Read(sent[i], texts[i].pResult);
    Finish();
    return read;
}

void CKXC_PG_Transaction::RollBack()
{
    if (m_bEnded)
        return;
    // The pipeline is left first, since the rollback goes through the driver and not through
    // m_Pipeline.
    Finish();
    if (m_pPG)
        m_pPG->RollBackTransaction();
    m_bEnded = true;
}

bool CKXC_PG_Transaction::Fail(const wchar_t* szError)
{
    if (m_bEnded)
        return false;
    if (szError && m_pPG)
        m_pPG->HandleErrorMsg(szError, FALSE);
    RollBack();
    return false;
}

bool CKXC_PG_Transaction::Commit()
{
    if (m_Sent.empty() || m_Sent.back().szCommand != kCommit)
        SendCommit();
    if (!ReadSent())
        return false;
    // ReadSent succeeded, so the front entry is the COMMIT and the next pipeline result belongs to
    // it.
    m_Sent.pop_front();
    const kxpg::Result result = m_Pipeline.Next();
    Finish();
    m_bEnded = true;
    return m_pPG->TransactionCommandDone(result.get(), kCommit, L"CommitTransaction");
}

void CKXC_PG_Transaction::Finish()
{
    // Pipeline and queue are emptied together; an entry left behind would be matched to a result
    // of the next batch.
    m_Pipeline.Finish();
    m_Sent.clear();
}
