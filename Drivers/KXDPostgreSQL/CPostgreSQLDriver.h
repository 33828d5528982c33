// CPostgreSQLDriver: the driver contract over libpq. All SQL of the
// contract runs through one current statement (a named prepared statement
// read in single-row mode, see Statement.h): SetSQL, ExecuteSQL(FALSE),
// FetchRow and RetrieveOneRow per row, CloseSQL.
//
// The PostgreSQL plug-ins also use the public non-virtual operations
// (statements, transactions, COPY, renames, error reports) and run libpq
// calls on m_pgConn, the first member after the base part.
//
// Every wait on the server watches the driver's stop (see Wait.h): a
// statement the server has not ended StopGrace after the stop's moment
// gives its connection up. A statement the stop ended is no error of the
// run: its call fails (SQLErrored) and the run gets at most an information
// message; the waits record it with the driver (NoteEndedByStop), and so
// does a log-on the stop cut short.
//
// A connection found lost (a call failed and libpq reports it broken) or
// given up clears m_bConnected; from then on the statements, commands and
// transactions of the driver fail at once, without a word to the server or
// the log, with the reason of the loss as their error message. Reconnect
// does nothing: a new log-on (logon) connects again.
//
// Names of tables, views and indexes are put into SQL as they are when they
// are plain identifiers (letters, digits, "_", "$", parts joined by "."), so
// the server folds their letter case as usual; any other name is quoted as
// an identifier. Values are quoted as literals.
#pragma once

#include "CancelRequest.h"
#include "KXDBResults.h"
#include "KXDatabaseDriver.h"
#include "Statement.h"

#include <libpq-fe.h>

#include <string>
#include <vector>

class CXact;

class KX_EXPORT CPostgreSQLDriver : public CDatabaseDriver {
public:
    CPostgreSQLDriver();
    // Logs off: frees the held row and a statement of its own.
    ~CPostgreSQLDriver() override;

    using CDatabaseDriver::HandleError;
    // Notes a lost connection; a failure the stop caused sets the error
    // status but goes on as information (see the top of this file).
    void HandleError(CError* pError) override;

    // ---- Contract operations, in slot order.

    // Connects with the profile's server, port, database ("postgres" when
    // empty), user and password (both evaluated as scripts) and sets the
    // date style "ISO, MDY". A list of servers is tried in turn, the
    // connection time-out holding for each host and address. The stop
    // event ends the connecting at once, without an error report (FALSE).
    BOOL logon() override;
    // Answers 1 and does nothing.
    BOOL Reconnect() override { return TRUE; }
    // Finishes the connection; the held row and a current statement of the
    // driver's own go with it.
    void logoff() override;
    BOOL CheckBenchmarkObjects(CBenchmarkObjectArray* pObjects, int nMask) override;
    // Runs a statement job (CSQLStatementXact); 0 for any other job.
    BOOL DynamicSQL(CXact* pBaseXact) override;
    BOOL CheckBenchmarkObjectRows(CBenchmarkObjectArray* pObjects) override;
    BOOL GetServerProperties(CZRVMapStringToString& properties) override;
    BOOL DropTable(KXString szTableName) override;
    BOOL CreateBackupTable(KXString szBackupTableName, KXString szBaseTableName) override;
    BOOL CreateTableFromBackup(KXString szTableName) override;
    BOOL TableBackupExist(KXString szTableName) override;
    BOOL DropTableBackup(KXString szTableName) override;
    void SetSQL(const wchar_t* szSQL, CBindParameterArray* pBinds) override;
    KXString GetSQL() override;
    void CloseSQL() override;
    int GetRows() override { return m_nRows; }
    int GetBytes() override { return m_nBytes; }
    // Prepares the current text; the statement (its address in *pHandle)
    // belongs to the caller, who frees it with FreeStatement.
    BOOL PrepareStatement(CBindParameterArray* pBinds, __int64* pHandle) override;
    void FreeStatement(__int64 nHandle, CBindParameterArray* pBinds) override;
    BOOL ExecuteSQL(BOOL bNonBlocking) override;
    // Asks the server to stop the statement the connection runs (libpq's
    // cancel request); callable from any thread. The statement then fails
    // with the server's cancel error.
    void CancelSQL() override;
    // The job's cancel request while DynamicSQL runs it; otherwise whether
    // CancelSQL came since the current statement started.
    BOOL SQLCancelled() override;
    BOOL SQLErrored() override { return IsErrorStatusSet(); }
    KXString ErrorMessage() override { return GetLastErrorMessage(); }
    int SQLReturnedRows() override { return GetRows(); }
    bool FetchRow() override;
    bool RetrieveOneRow(CDBResultRow& row) override;
    CProfileInfo* GetProfileInfo() override;
    BOOL Connect(wxObject* pCTestParmsObj) override;
    BOOL IsSyntaxCheckSuppored() override { return m_bSyntaxCheck; }
    // The server's version number (server_version_num); 0 on failure.
    int GetDBVersion() override;

    virtual BOOL TableExist(KXString szTableName);

    // ---- Operations of the plug-ins and managers.

    // Runs a text on the connection and reads every result of it (a COPY
    // ended, see Results.h); TRUE when none failed. The first failure is
    // reported, and so is a COMMIT or END the server answered with
    // ROLLBACK (the driver base's Commit sends COMMIT).
    BOOL ExecuteDirect(const wchar_t* szSQL);

    // A new statement on the connection reporting to this driver; the
    // caller deletes it.
    CStatement* CreateStatement();
    // Reads off and drops what the running command has left (a COPY
    // ended), without a report.
    void LoopResultUntilReturnNull();
    PGconn* GetConnection() const { return m_pgConn; }

    BOOL BeginTransaction();
    BOOL CommitTransaction();
    BOOL RollBackTransaction();
    // Whether the transaction command (BEGIN, COMMIT, ROLLBACK) answered
    // with pResult succeeded; a failure is reported with the context and the
    // result's message (the connection's without a result), and so is a
    // COMMIT the server answered with ROLLBACK (the transaction had failed).
    BOOL TransactionCommandDone(const PGresult* pResult, const char* lpCommand, const wchar_t* lpContext);
    // COPY <table> FROM STDIN with comma-separated lines, one per CopyData.
    BOOL StartCopyData(KXString szTableName);
    BOOL CopyData(char* pBuffer);
    BOOL EndCopyData();
    // Renames the table to its backup name (<table>_BAK) or back; back is a
    // success at once when the table exists.
    BOOL ChangeTableName(KXString szTableName, BOOL bChangeToBackup);
    // 1 also when the table does not exist.
    BOOL TruncateTable(KXString szTableName);

    // Error reports (level 3): context, CR LF and the connection's or the
    // result's message (the message alone without context). Both set the
    // driver's error status; the connection form does nothing without a
    // connection.
    void HandleError(const wchar_t* lpMsg);
    void HandleError(PGresult* pResult, const wchar_t* lpMsg);

    // Runs the text on the connection and drains it; true when the result
    // has the expected status, else the result is reported with the context
    // (HandleError(result, context)). false without a report when there is
    // no connection.
    bool ExecCommand(const KXString& sql, const wchar_t* lpContext, ExecStatusType expected = PGRES_COMMAND_OK);

    bool PrepareSQL(CBindParameterArray* pBindParameters);
    bool SetPropertyByTestType(CXact* pBaseXact, int& nMaxRowCount);
    BOOL IsObjectExist(KXString szObjectName);
    BOOL SetDateStyle(const wchar_t* lpStyle);

    KXString GetServerName();
    KXString GetPort();
    KXString GetDatabaseName();
    KXString GetUserName();
    KXString GetUserPassword();

    // A table, view or index name as SQL text (see the top of this file).
    static KXString QuoteName(const KXString& szName);
    // A value as an SQL string literal.
    static KXString QuoteLiteral(const KXString& szValue);
    static KXString BackupName(const KXString& szTableName) { return szTableName + L"_BAK"; }

    // ---- State; the order of the first members is read by the plug-ins.

    PGconn* m_pgConn;
    kxpg::Result m_pgSingleResult;
    std::string m_szSQL;
    KXString m_szDBVersion;
    CXact* m_pCurrentXact;
    bool m_bSyntaxCheck;
    CStatement* m_pStatement;
    short m_nNumberColumns;
    int m_nRows;
    int m_nBytes;
    long m_nCancelled;
    CProfileInfo m_ProfileInfo;

private:
    // Connection settings as libpq keywords and values (the password among
    // them stays in memory only).
    struct ConnectionSettings {
        std::vector<std::string> keywords;
        std::vector<std::string> values;
        int timeout = 0;      // seconds a log-on may take; 0: no limit
    };
    ConnectionSettings BuildConnectionSettings();
    BOOL Open(const ConnectionSettings& settings);
    BOOL ExecTransactionCommand(const char* lpCommand, const wchar_t* lpContext);
    bool QueryFirstRow(const KXString& sql, CDBResultRow& row);
    // Whether a statement may go to the server; when not, the call's error
    // status carries the reason, and nothing is reported.
    bool ConnectionUsable();
    // Clears m_bConnected when libpq reports the connection broken.
    void NoteLostConnection(const KXString& reason);
    // The waits gave the connection up after the stop.
    void GiveUpConnection();
    bool EndedByStop(const CError& error);
    // Makes pConnection the connection (null: none); statements made for the
    // previous one lose it. The server's notices on it go to this driver's
    // error handler (information, warnings as warnings), not to standard
    // error.
    void SetConnection(PGconn* pConnection);
    static void ReceiveNotice(void* pDriver, const PGresult* pNotice);

    std::shared_ptr<kxpg::ConnectionHolder> m_pConnectionHolder;
    kxpg::Watch m_Watch;          // attached to every connection of the driver
    KXString m_szLostReason;      // why m_bConnected went to 0
    size_t m_nCopyUnsent = 0;     // COPY bytes queued since libpq last sent all
    kxpg::CancelRequest m_CancelRequest;
    int m_nDBVersion;
};
