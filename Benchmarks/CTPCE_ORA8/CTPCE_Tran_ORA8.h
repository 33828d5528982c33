// What the ten TPC-E transactions on Oracle share: the driver's handles,
// statements owned by the job, binds and defines whose statuses are checked,
// row and byte counts, result lines, the timer, cancelling, the failure rules
// of read-only and read-write frames, literal statements and the per-user
// trade-id stream.
#pragma once

#include "KXC_ORA8_Binds.h"
#include "KXString.h"
#include "KXXact.h"
#include "TPCE_Transactions.h"

#include <oci.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

class COracle8Driver;

class CTPCE_Tran_Base_ORA8 : public CXact {
public:
    // The job of the transaction at nTransaction (enumTPCETransaction).
    explicit CTPCE_Tran_Base_ORA8(int nTransaction);

    // Takes the job's driver as the Oracle driver, refuses a scale above the
    // loaded one (KXC_LoadedScale.h), then PrepareStatements; 0 (reported)
    // on the first failure. Statements made so far stay for PostBenchmark.
    BOOL PreBenchmark() override;
    // Frees every statement of the job; 1.
    BOOL PostBenchmark() override;

    std::string m_szSQL;
    __int64 m_nRows;
    __int64 m_nBytes;

protected:
    virtual BOOL PrepareStatements() = 0;

    // The job's statements, freed by PostBenchmark in this order.
    void Own(std::initializer_list<CKXOraStatement*> statements);

    // ---- Preparing (PreBenchmark): a failure reports szError and the status.

    bool Allocate(CKXOraStatement& stmt, const wchar_t* szError);
    bool Prepare(CKXOraStatement& stmt, const std::string& text, const wchar_t* szError);
    // Allocates and prepares.
    bool Prepare(CKXOraStatement& stmt, const std::string& text, const wchar_t* szAlloc, const wchar_t* szPrepare);
    // Binds each buffer by name; a failed bind reports szError and its status.
    bool Bind(CKXOraStatement& stmt, std::initializer_list<KXC_ORA8_BIND> binds, const wchar_t* szError);
    // Reports szError (when given) and status (when not OCI_SUCCESS).
    void Report(const wchar_t* szError, sword status);

    // ---- Running.

    // Clears the counts.
    void Begin();
    // Starts the timer; the next execution that succeeds (or finds no row)
    // records the response time.
    void Start();
    // Executes stmt; the response time is recorded after the first execution
    // since Start that returned 0, 1 or 100.
    sword Run(CKXOraStatement& stmt, ub4 iters);
    void Count(__int64 bytes)
    {
        ++m_nRows;
        m_nBytes += bytes;
    }
    // Ends the timer with the counts: 1.
    BOOL Done();
    // Read-only failure: reports status, breaks the call when bBreak, ends
    // the timer: 0.
    BOOL ReadFailed(sword status, bool bBreak = true);
    // Read-only failure with a text of the job's own first.
    BOOL ReadFailed(const wchar_t* szText, sword status);
    // The run asks the job to stop: ends the timer, rolls back (read-write
    // jobs), breaks the call: 0.
    BOOL Cancel();
    // Polls the cancel request; true (Cancel done) when the job must stop.
    bool Cancelled() { return CancelXact() && !Cancel(); }

    // Fetches stmt row by row until OCI_NO_DATA (read-only), each fetch
    // judged by rule. Each row is counted with bytes(), then the cancel is
    // checked and result() called when results are on (result first when
    // bResultFirst). 1 at the end; 0 (reported, broken, timer ended) when a
    // fetch failed or on cancel.
    template <class Bytes, class Result>
    BOOL FetchAll(CKXOraStatement& stmt, KXC_OraRule rule, Bytes bytes, Result result, bool bResultFirst = false)
    {
        for (;;) {
            sword status = OCI_SUCCESS;
            switch (KXC_OraFetch(stmt, rule, status)) {
            case KXC_OraFetched::END:
                return TRUE;
            case KXC_OraFetched::FAILED:
                return ReadFailed(status);
            case KXC_OraFetched::ROW:
                break;
            }
            Count(bytes());
            if (bResultFirst && OutputResults())
                result();
            if (Cancelled())
                return FALSE;
            if (!bResultFirst && OutputResults())
                result();
        }
    }

    // ---- Read-write frames.

    // The write-status rule (KXC_OraRule::WRITE_FRAME): 0, 1 (a warning) and
    // 100 go on (true); any other status fails the transaction (Fail) and
    // gives false.
    bool Write(sword status, const wchar_t* szText);
    // Ends the timer, reports szText and status, rolls back and breaks: 0.
    BOOL Fail(const wchar_t* szText, sword status);
    // A failure that has no client status: ends the timer, reports szText
    // and rolls back: 0.
    BOOL Fail(const KXString& text);
    // Commits (bCommit) or rolls back by the write-status rule with szText.
    bool End(bool bCommit, const wchar_t* szText);

    // Sends a literal statement: text is prepared on stmt, bound by bind
    // (when given) and executed with iters; a status other than 0, 1 and 100
    // reports the text (when bReportText) and then fails by the write-status
    // rule with szExecute. true to go on.
    template <class BindFn>
    bool Literal(CKXOraStatement& stmt, const KXString& text, ub4 iters, const wchar_t* szExecute, BindFn bind,
                 bool bReportText = true)
    {
        m_szLiteral = KXC_OraText(text);
        sword status = stmt.Prepare(m_szLiteral);
        if (!KXC_OraFailed(status, KXC_OraRule::WRITE_FRAME))
            status = bind();
        if (!KXC_OraFailed(status, KXC_OraRule::WRITE_FRAME))
            status = Run(stmt, iters);
        if (KXC_OraFailed(status, KXC_OraRule::WRITE_FRAME) && bReportText)
            ReportText(m_szLiteral);
        return Write(status, szExecute);
    }
    bool Literal(CKXOraStatement& stmt, const KXString& text, ub4 iters, const wchar_t* szExecute)
    {
        return Literal(stmt, text, iters, szExecute, [] { return static_cast<sword>(OCI_SUCCESS); });
    }
    // A literal query of one row: sent as above with iterations 0, its
    // columns defined and one row fetched. 1 for a row, 0 for none, -1 when
    // the transaction failed (szExecute, or szFetch for the defines and the
    // fetch).
    int LiteralRow(CKXOraStatement& stmt, const KXString& text, std::initializer_list<KXC_ORA8_BUFFER> columns,
                   const wchar_t* szExecute, const wchar_t* szFetch);
    // The narrow text, widened, as information.
    void ReportText(const std::string& text);

    // ---- Results.

    // One result line of the fields, separated by tabs, when results are on.
    template <class... Fields>
    void Result(const Fields&... fields)
    {
        if (!OutputResults())
            return;
        TPCE_WriteResultLine(GetResultsFile(), fields...);
    }

    // ---- Inputs.

    double Scale() const;
    // (int)scale x factor.
    int ScaledInt(int factor) const { return static_cast<int>(Scale()) * factor; }
    // (int)(scale x factor).
    int ScaledProduct(double factor) const { return static_cast<int>(Scale() * factor); }
    CRandom& Random() { return GetRandomGenerator(); }

    // ---- The per-user trade-id stream (Trade-Order, Trade-Result).

    // Restarts the stream above nMax.
    void RestartTradeIDs(__int64 nMax);
    // The next id of the stream.
    __int64 GenNewTradeID();

    COracle8Driver* m_pOra;
    __int64 m_nNextTradeID;

private:
    std::vector<CKXOraStatement*> m_Owned;
    std::string m_szLiteral;
    bool m_bReadWrite;
    bool m_bAwaitResponse;
};

// Bytes of a text: its length.
inline __int64 TPCE_Length(const char* text) { return static_cast<__int64>(std::strlen(text)); }

// A statement text: the pieces one after the other.
template <std::size_t N>
std::string TPCE_Join(const char* const (&pieces)[N])
{
    std::string text;
    for (const char* piece : pieces)
        text += piece;
    return text;
}

// Copies text into a buffer of N bytes, cut to fit and NUL-terminated.
template <std::size_t N>
void TPCE_Copy(char (&buffer)[N], const std::string& text)
{
    std::snprintf(buffer, N, "%s", text.c_str());
}
template <std::size_t N>
void TPCE_Clear(char (&buffer)[N])
{
    std::memset(buffer, 0, N);
}
