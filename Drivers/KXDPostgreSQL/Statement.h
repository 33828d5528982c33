// CStatement: one named server-side prepared statement on a libpq
// connection. It is prepared once and executed any number of times; the
// bound values are read from the caller's variables at every execution, and
// results come one row at a time (single-row mode): GetResult hands out a
// result per row, then the result that ends the set, then null. A failure
// among them ends them (a failed result, then null). The caller
// releases every result it gets (PQclear, or an owning kxpg::Result) and
// reads results until null, or discards them, before the next command on the
// connection.
//
// Bind kinds (BindKind) of AddBindParameter and SetBindParameter. A null
// address sends SQL NULL; so does a bind parameter whose last evaluation gave
// NULL, an invalid date and a timestamp record without a date.
//
// A statement made by the driver reaches the connection through the
// driver's holder: when the driver reconnects or logs off, the holder is
// emptied and the statement fails cleanly instead of using a finished
// connection.
//
// The statement remembers whether the server holds it: FreeStatement
// deallocates it only then, and never for a connection that is gone, lost,
// or whose prepared statements the server dropped (DISCARD ALL, DEALLOCATE
// ALL seen by the driver or a statement on it). On the driver's connection
// the DEALLOCATE goes with the next preparation (see ConnectionHolder); in a
// failed transaction, which would refuse it, it waits for the transaction's
// end.
//
// Errors go to the next handler (the creator sets it): connection failures
// with the connection's message, server failures with their SQLSTATE as the
// number and the server's message.
#pragma once

#include "KXError.h"
#include "PGResult.h"
#include "Wait.h"

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

class CBindParameterArray;

namespace kxpg {

// The driver's current connection, shared with the statements it made.
struct ConnectionHolder {
    PGconn* pConnection = nullptr;
    // Raised whenever the server drops every prepared statement of the
    // connection.
    unsigned long long nServerEpoch = 0;
    // When set, the DEALLOCATE of a freed statement waits here and goes to
    // the server with the next preparation on the connection, in the same
    // round trip (the first preparation after the transaction, when it
    // failed); a statement that sends it reports its failure.
    bool bDeferDeallocate = false;
    std::vector<std::string> pendingDeallocates;

    // Notes a command result that dropped the prepared statements.
    void NoteCommand(const PGresult* pResult);
    // The connection is gone: nothing is sent for it any more.
    void Release();
};

class KX_EXPORT CStatement : public CErrorHandler {
public:
    enum BindKind {
        // int at the address, sent as 4 bytes in network order (binary);
        // with size 8 a 64-bit integer, sent whole as decimal text
        KIND_INT = 1,
        // double, sent as the shortest text that reads back as the same
        // double
        KIND_DOUBLE = 2,
        // narrow (UTF-8) text: up to size characters, up to a NUL
        KIND_TEXT = 3,
        // wxDateTime, sent as local time "%Y-%m-%d %H:%M:%S"
        KIND_DATETIME = 4,
        // wide text: up to size characters, up to a NUL, sent as UTF-8
        KIND_WIDE_TEXT = 5,
        // 64-bit integer, sent as decimal text
        KIND_INT64 = 6,
        // TIMESTAMP_STRUCT, sent as the wall-clock time it holds
        // "YYYY-MM-DD HH:MM:SS"; a month 0 (no date) sends NULL
        KIND_TIMESTAMP = 7,
    };

    struct _bind_info {
        int nType;
        void* pValue;                   // the caller's variable
        int nSize;
        int fmt;                        // kept; the wire format follows from the type
        int nParamNumber;               // $n of the SQL text
        const __int64* pNullIndicator;  // a bind parameter's indicator, or null
    };

    // The parameter arrays handed to libpq, rebuilt only when the number of
    // bindings changes; the value texts are rewritten at every execution.
    struct BindParam {
        int nChParam = 0;
        std::vector<std::string> values;
        std::vector<const char*> ppValues;
        std::vector<int> pParamLen;
        std::vector<int> pParamFmt;
        void Cleanup();
    };

    explicit CStatement(PGconn* pConnection);
    explicit CStatement(std::shared_ptr<ConnectionHolder> pHolder);
    ~CStatement() override;
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    using CErrorHandler::HandleError;

    // Prepares the text under the statement's name, then binds the array's
    // parameters as $1, $2, ... An INTEGER parameter is declared int4, so
    // the server converts it to whatever its place takes; the types of the
    // others come from the text.
    bool Prepare(const char* lpSQL, CBindParameterArray* pBindParameters);
    // Binds the next parameter number (bindings so far + 1).
    void AddBindParameter(int nBindType, void* pBindValue, int nValueSize, int fmt);
    // Binds parameter nParamNumber, replacing an earlier binding of it.
    void SetBindParameter(int nParamNumber, int nBindType, void* pBindValue, int nValueSize, int fmt);
    void AddBindParameters(CBindParameterArray* pBindParameters);
    void ResetBindParameters();

    // Sends the current values and runs the statement; reads the first
    // result (a COPY ended first, see Results.h). false on every failure,
    // each reported: an invalid bind type (nothing is sent), the server's
    // failure, a COMMIT or END the server answered with ROLLBACK (its
    // transaction had failed), a failure among the results after a
    // statement without a result set.
    bool Execute();
    PGresult* GetResult();
    // Reads off what is left of the results, the one read ahead first; the
    // first failure among them is reported and answers false.
    bool DiscardPendingResults();
    // Rows changed by the last execution of a statement without a result set.
    int GetAffectRowCount() const { return m_nAffectRows; }
    static int GetAffectRowCount(PGresult* res);
    void ClearResult();
    // Deallocates the server-side statement when this statement prepared it
    // and the server still holds it; forgets the bindings. The statement
    // can be prepared again.
    void FreeStatement();
    // Asks the server whether it holds a statement of this name.
    bool IsPrepareStatementExist();
    // Whether the statement is prepared on its (still open) connection.
    bool IsPrepared() const;

    const std::string& GetName() const { return m_strName; }
    // The connection, null once the driver let it go.
    PGconn* Connection() const { return m_pHolder->pConnection; }

    std::string m_strName;
    PGconn* m_pConnection;              // borrowed from the driver
    std::vector<_bind_info> m_Binds;
    BindParam m_BindParm;
    Result m_pResult;                   // the result read ahead
    int m_nAffectRows;

private:
    std::shared_ptr<ConnectionHolder> m_pHolder;
    std::vector<Oid> m_ParamTypes;      // declared at preparation; 0: from the text
    bool m_bPrepared = false;
    bool m_bCommits = false;            // the text is a COMMIT or END
    unsigned long long m_nPreparedEpoch = 0;

    void SetStatementName();
    bool SendPrepare(const char* lpSQL);
    bool PrepareAfterDeallocates(const char* lpSQL);
    void Deallocate(const std::string& name);
    void ReportDeallocateFailure(const std::string& name, const PGresult* pResult);
    void Bind(int nParamNumber, int nBindType, void* pBindValue, int nValueSize, int fmt,
              const __int64* pNullIndicator);
    void ReportUnsentParameters();
    bool InitializeBindParam();
    bool UpdateBindValues();
    bool SetBindValue(int i, const _bind_info& bind);
    void HandleError(PGconn* pConnection);
    void HandleError(PGresult* pResult, const wchar_t* lpContext);
};

}  // namespace kxpg

using kxpg::CStatement;
