// What the ten TPC-E transactions on PostgreSQL share: statements prepared
// in advance or on first use, rows read one at a time, counts, result lines,
// the timer, cancelling, queries whose values travel as parameters, checked
// transaction ends and the per-user trade-id stream.
//
// The read-write jobs run their database transaction through
// CKXC_PG_Transaction: statements whose results are not needed before the
// next one is sent go out together (a libpq pipeline) in the order they
// would have run one by one.
#pragma once

#include "KXC_PostgreSQL_Jobs.h"
#include "KXC_PostgreSQL_Transaction.h"
#include "KXXact.h"
#include "TPCE_Transactions.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>

class CPostgreSQLDriver;

class CTPCE_Tran_Base_PostgreSQL : public CXact {
public:
    // The job of the transaction at nTransaction (enumTPCETransaction).
    explicit CTPCE_Tran_Base_PostgreSQL(int nTransaction);

    // Takes the job's driver, refuses a scale above the loaded one
    // (KXC_LoadedScale.h), then PrepareStatements; 0 (reported) at the first
    // failure.
    BOOL PreBenchmark() override;
    // Frees every statement; 1.
    BOOL PostBenchmark() override;

    __int64 m_nRows;
    __int64 m_nBytes;

protected:
    // The statements prepared in advance; none by default.
    virtual BOOL PrepareStatements() { return TRUE; }

    // ---- Statements.

    // Creates a statement into slot, prepares szSQL and binds params as $1,
    // $2, ... A failed prepare reports szPrepError and frees the statement
    // again (slot null).
    bool Prepare(CStatement*& slot, const char* szSQL, std::initializer_list<KXC_PG_PARAM> params,
                 const wchar_t* szPrepError);
    // Prepare when slot is still null (a statement made on first use).
    bool Ensure(CStatement*& slot, const char* szSQL, std::initializer_list<KXC_PG_PARAM> params,
                const wchar_t* szPrepError)
    {
        return slot != nullptr || Prepare(slot, szSQL, params, szPrepError);
    }
    // Frees the statement of slot after a failure; it is prepared again on
    // its next use.
    void Drop(CStatement*& slot);

    // ---- One execution.

    // Clears the counts.
    void Begin();
    // Starts the timer; the first execution that succeeds afterwards
    // records the response time.
    void Start();
    // A statement succeeded: the first after Start records the response
    // time.
    void Responded();
    // Executes stmt; false when it failed (the statement reported why).
    bool Run(CStatement* stmt);
    // Run, and on a failure reports szError too.
    bool Run(CStatement* stmt, const wchar_t* szError);
    void Count(__int64 bytes)
    {
        ++m_nRows;
        m_nBytes += bytes;
    }
    // Ends the timer with the counts; bResult.
    BOOL End(BOOL bResult);
    // Reports text as an error: false.
    bool Error(const wchar_t* text);
    // Reports a failed result with the server's message: false.
    bool Error(PGresult* pResult, const wchar_t* szContext);
    // The run asks the job to stop: stmt's pending results (when given) are
    // read and dropped so that the connection stays usable.
    bool Cancelled(CStatement* stmt = nullptr);

    // How reading a statement's rows ended.
    enum Read { READ_END, READ_FAILED, READ_STOPPED };
    // Reads stmt's rows, at most nMax (0: all): onRow(row) for each, which
    // answers false to stop (READ_STOPPED). A result that is neither a row
    // nor the end is reported with szContext (READ_FAILED). The results left
    // are discarded in every case.
    template <class OnRow>
    Read ReadRows(CStatement& stmt, int nMax, const wchar_t* szContext, OnRow onRow)
    {
        int rows = 0;
        for (;;) {
            CKXC_PG_Row row(stmt);
            if (!row.Get() || row.Status() == PGRES_TUPLES_OK)
                break;
            if (!row.Present()) {
                Error(row.Get(), szContext);
                stmt.DiscardPendingResults();
                return READ_FAILED;
            }
            if (!onRow(row)) {
                stmt.DiscardPendingResults();
                return READ_STOPPED;
            }
            if (nMax > 0 && ++rows >= nMax)
                break;
        }
        stmt.DiscardPendingResults();
        return READ_END;
    }

    // Runs the statement of slot and reads its rows as ReadRows does; a
    // statement that failed to run or answered a failed result is freed (and
    // prepared again on its next use). true when all was read.
    template <class OnRow>
    bool RunRows(CStatement*& slot, const wchar_t* szExecError, const wchar_t* szFetchError, int nMax, OnRow onRow)
    {
        if (!Run(slot, szExecError)) {
            Drop(slot);
            return false;
        }
        const Read read = ReadRows(*slot, nMax, szFetchError, onRow);
        if (read == READ_FAILED)
            Drop(slot);
        return read == READ_END;
    }

    // ---- Texts run with their values as parameters (never pasted in).

    // Runs one statement with text parameters; null without a connection.
    kxpg::Result Query(const char* szSQL, std::initializer_list<std::string> params);
    // Query of a data change; false (reported with szContext) unless it
    // completed. pAffected receives the rows changed.
    bool Change(const char* szSQL, std::initializer_list<std::string> params, const wchar_t* szContext,
                long* pAffected = nullptr);
    // Query that must answer rows (PGRES_TUPLES_OK); else reported, null.
    kxpg::Result Select(const char* szSQL, std::initializer_list<std::string> params, const wchar_t* szContext);

    // ---- Database transactions (the read-write jobs).

    // BEGIN at once; false (reported) when it failed.
    bool BeginTransaction();
    // COMMIT after what was sent, and the timer's end: a failed statement
    // or commit is a failed execution.
    BOOL Commit();
    // ROLLBACK (unless the transaction has ended) and the timer's end: 0
    // (bResult when given).
    BOOL RollBack(BOOL bResult = FALSE);

    // Statements sent together: after a batch has been read, Finish leaves
    // the pipeline before the job runs statements on their own again.
    using Ticket = CKXC_PG_Transaction::Ticket;
    CKXC_PG_Transaction m_Transaction;

    // ---- Result lines.

    // One line of the fields, tab-separated, when results are on.
    template <class... Fields>
    void Result(const Fields&... fields)
    {
        if (!OutputResults())
            return;
        TPCE_WriteResultLine(GetResultsFile(), fields...);
    }

    // ---- Inputs.

    double Scale() const;
    // scale x 1000, scale x 500, scale x 685, truncated.
    int Customers() const { return static_cast<int>(Scale() * 1000); }
    int Companies() const { return static_cast<int>(Scale() * 500); }
    int Securities() const { return static_cast<int>(Scale() * 685); }
    CRandom& Random() { return GetRandomGenerator(); }
    // A trade of the loaded population.
    __int64 RandomTradeID() { return TPCE_RandomTradeID(Random(), Scale()); }
    // An account of a random customer.
    long RandomAccount() { return TPCE_RandomAccount(Random(), Random().GetRandomInt(1, Customers())); }
    // A random date of the trade history and a later one, "%Y-%m-%d".
    void RandomTradeDates(char (&start)[30], char (&end)[30]);
    // A random day of the daily-market history, "%Y-%m-%d".
    void RandomMarketDay(char (&day)[30]);
    // The symbol of security n, as the loaders write it at the scale.
    std::string Symbol(int n) const;

    // ---- The trade-id streams (Trade-Order, Trade-Result).
    //
    // Each user has two streams, nStream 0 and 1, and every stream of every
    // user its own class of ids modulo twice the number of users: no two
    // jobs of a run ever give out the same id.

    // Restarts the job's stream above nMax.
    void RestartTradeIDs(__int64 nMax, int nStream);
    __int64 GenNewTradeID();

    CPostgreSQLDriver* m_pPG;
    __int64 m_nNextTradeID;

private:
    CKXC_PG_Statements m_Statements;
    bool m_bAwaitResponse;
};

// The first value of a result with rows, or null.
inline const char* TPCE_First(const kxpg::Result& result)
{
    return result && PQntuples(result.get()) > 0 ? PQgetvalue(result.get(), 0, 0) : nullptr;
}

// An amount rounded to cents.
double TPCE_Cents(double amount);

// Parameter texts of Query: whole numbers, and reals with six decimals.
inline std::string TPCE_Num(long long value) { return std::to_string(value); }
std::string TPCE_Real(double value);

// Bytes of a text: its length.
inline __int64 TPCE_Length(const char* text) { return static_cast<__int64>(std::strlen(text)); }

// Copies text into a buffer of N bytes, cut to fit and NUL-terminated.
template <std::size_t N>
void TPCE_Copy(char (&buffer)[N], const char* text)
{
    std::snprintf(buffer, N, "%s", text);
}
template <std::size_t N>
void TPCE_Copy(char (&buffer)[N], const std::string& text)
{
    TPCE_Copy(buffer, text.c_str());
}
// TPCE_Copy without the blanks that pad a CHAR column's value.
template <std::size_t N>
void TPCE_CopyTrimmed(char (&buffer)[N], const char* text)
{
    TPCE_Copy(buffer, text);
    for (std::size_t n = std::strlen(buffer); n > 0 && buffer[n - 1] == ' '; --n)
        buffer[n - 1] = '\0';
}
