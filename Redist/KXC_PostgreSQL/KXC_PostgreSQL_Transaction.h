// A database transaction whose statements go to the server through a libpq
// pipeline: BEGIN and the statements whose results the job does not need
// before it sends the next one go out together, with COMMIT after the last
// of them. Results are read in the order sent; the first failure among them
// ends the transaction just as it would have ended had each statement been
// run alone, with the same messages, and the server has skipped everything
// sent after it.
//
// Between batches the job may run statements outside the pipeline once
// Finish has left it (everything sent having been read).
#pragma once

#include "KXString.h"
#include "Pipeline.h"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

class CPostgreSQLDriver;

// A text sent with others: its values (parameters $1, $2, ... sent as
// texts), the context a failure is reported with, and where its result
// goes (null: only checked).
struct KXC_PG_TEXT {
    const char* szSQL;
    std::vector<std::string> params;
    const wchar_t* szContext;
    kxpg::Result* pResult;
};

class CKXC_PG_Transaction {
public:
    // What was sent, to read its result by.
    using Ticket = std::size_t;

    CKXC_PG_Transaction() = default;
    CKXC_PG_Transaction(const CKXC_PG_Transaction&) = delete;
    CKXC_PG_Transaction& operator=(const CKXC_PG_Transaction&) = delete;

    // The driver whose connection carries the transactions, and the job's
    // name for the messages.
    void SetDriver(CPostgreSQLDriver* pPG, const KXString& szJob);

    // Queues BEGIN, to go out with the first statement. false when it could
    // not be queued (reported; the transaction has ended).
    bool Begin();
    // Runs BEGIN at once, for a transaction whose first statements run
    // outside the pipeline; false (reported, ended) when it failed.
    bool BeginNow();

    // Queues an execution of the statement with the values its members hold
    // now. szError is what a failure reports after the statement's own
    // report.
    Ticket Send(CStatement* pStatement, const wchar_t* szError);
    // Queues a text whose values travel as parameters ($1, $2, ...); a
    // failure is reported with the server's message after szContext.
    Ticket Send(const char* szSQL, const std::vector<std::string>& params, const wchar_t* szContext);
    // Queues COMMIT after what was sent; Commit reads its result.
    void SendCommit();

    // Reads the results sent so far, in order, up to the oldest unread one
    // of pStatement, which goes to *pResult (when given). false when one
    // failed (reported): a failure before pStatement's (or of BEGIN) also
    // ends the transaction, while the caller ends it after pStatement's own
    // failure (Fail).
    bool Read(CStatement* pStatement, kxpg::Result* pResult = nullptr);
    // The same up to the result of what was sent as nItem.
    bool Read(Ticket nItem, kxpg::Result* pResult = nullptr);
    // Reads every result sent before the COMMIT; false (the transaction
    // ended) when one failed.
    bool ReadSent();
    // Sends the texts together, reads their results in order and leaves
    // the pipeline; false (reported) when one failed, which the caller
    // rolls back.
    bool RunTogether(const std::vector<KXC_PG_TEXT>& texts);

    // Reports szError (when given) and rolls back: false. Once the
    // transaction has ended, only false.
    bool Fail(const wchar_t* szError = nullptr);
    // Rolls back, unless the transaction has ended.
    void RollBack();
    // Commits (sending COMMIT when it was not sent); false when that or a
    // statement before it failed (reported; the transaction has ended).
    bool Commit();
    // Rolled back, committed or failed to begin.
    bool Ended() const { return m_bEnded; }

    // Reads and drops what is left and leaves pipeline mode.
    void Finish();

private:
    enum Kind { STATEMENT, TEXT, COMMAND };
    // What was sent and is not read yet.
    struct Sent {
        Ticket nTicket;
        Kind eKind;
        CStatement* pStatement;
        const wchar_t* szError;         // STATEMENT: its message; TEXT: the context
        const char* szCommand;          // COMMAND: BEGIN or COMMIT
        KXString szSendError;           // why it could not be sent
        bool bPiped;                    // handed to the pipeline (false: no statement)
    };
    Ticket Push(Sent sent);
    // Reads up to the first result for which bSought is true; see Read.
    template <class Sought>
    bool ReadUntil(Sought bSought, kxpg::Result* pResult);
    // Reads the oldest result sent; false (reported) when it failed.
    bool ReadNext(bool bSought, kxpg::Result* pResult);
    void ReportFailure(const Sent& sent, const kxpg::Result& result);
    bool BeginFailed();

    CPostgreSQLDriver* m_pPG = nullptr;
    KXString m_szJob;
    kxpg::CPipeline m_Pipeline;
    std::deque<Sent> m_Sent;
    Ticket m_nNextTicket = 0;
    bool m_bEnded = false;
};
