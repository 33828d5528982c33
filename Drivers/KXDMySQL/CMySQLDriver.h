// CMySQLDriver: the driver contract over the MariaDB client library. All SQL
// of the contract runs through one current statement (a prepared statement
// whose result set is stored on the client, see Statement.h): SetSQL,
// ExecuteSQL(FALSE), FetchRow and RetrieveOneRow per row, CloseSQL.
//
// The connection structure lives inside the driver from construction to
// destruction; logon and Reconnect connect it (several statements may be
// sent in one text), logoff and the destructor close it.
//
// Names of tables, views and indexes are put into SQL as quoted identifiers
// (`name`); values as string literals escaped for the connection.
//
// Every wait on the server (log-on, statements, results, transactions)
// watches the stop event. A log-on ends at the stop; a statement has until
// StopGrace after the stop's moment, however many calls it makes, for the
// server to end it (CancelSQL's request) and is then given up with its
// connection. A connection found lost, or given up, is closed and the
// connected flag cleared: from then on every statement fails at once,
// without a report, until Reconnect or logon connects again. A statement
// that the stop ended (interrupted by the server, or given up) fails
// without an error record, and is recorded with the driver
// (NoteEndedByStop).
#pragma once

#include "CancelRequest.h"
#include "KXCoreFunctions.h"
#include "KXDBResults.h"
#include "KXDatabaseDriver.h"
#include "Statement.h"

#include <mysql.h>

#include <string>
#include <vector>

class CXact;

class KX_EXPORT CMySQLDriver : public CDatabaseDriver {
public:
    typedef KXTextRows Rows;

    CMySQLDriver();
    // Closes the connection; a current statement of the driver's own goes
    // with it.
    ~CMySQLDriver() override;

    // ---- Contract operations, in slot order.

    // Connects with the profile's host, port, database (none when empty),
    // user and password (both evaluated as scripts). The stop event ends the
    // connecting at once, without an error report (FALSE).
    BOOL logon() override;
    // Connects again, up to the profile's reconnect attempts, waiting the
    // reconnect interval before each; the stop event ends the waiting and
    // the connecting, without a further report.
    BOOL Reconnect() override;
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
    // Asks the server to stop the statement the connection runs ("KILL
    // QUERY" on a connection of its own); callable from any thread. The
    // statement then fails with the server's interruption error.
    void CancelSQL() override;
    // The job's cancel request while DynamicSQL runs it; otherwise whether
    // CancelSQL came since the current statement started.
    BOOL SQLCancelled() override;
    BOOL SQLErrored() override { return IsErrorStatusSet(); }
    KXString ErrorMessage() override { return GetLastErrorMessage(); }
    int SQLReturnedRows() override { return GetRows(); }
    // The next row of the current statement. For a statement without rows,
    // GetRows becomes its affected-row count and the answer is false. Once
    // the rows are taken the statement's further results are read: an
    // error among them fails the statement.
    bool FetchRow() override;
    bool RetrieveOneRow(CDBResultRow& row) override;
    CProfileInfo* GetProfileInfo() override;
    BOOL Connect(wxObject* pCTestParmsObj) override;
    BOOL IsSyntaxCheckSuppored() override { return m_bSyntaxCheck; }
    // The server's major version; 0 on failure.
    int GetDBVersion() override;

    // Tables and views of the current database, by exact name.
    virtual BOOL TableExist(KXString szTableName);

    // ---- Operations of the plug-ins and managers.

    // Runs a text on the connection (the driver base's Commit sends COMMIT).
    BOOL ExecuteDirect(const wchar_t* szSQL);
    BOOL ViewExist(KXString szViewName);
    BOOL IndexExist(KXString szIndexName);
    // A new statement on the connection reporting to this driver; the
    // caller deletes it.
    CStatement* CreateStatement();
    MYSQL* GetConnection() { return &m_MySQL; }

    BOOL BeginTransaction();
    BOOL CommitTransaction();
    BOOL RollBackTransaction();
    // Renames the table to its backup name (<table>_BAK) or back; back is a
    // success at once when the table exists.
    BOOL ChangeTableName(KXString szTableName, BOOL bChangeToBackup);
    BOOL TruncateTable(KXString szTableName);

    // Error report (level 3): the client's error number, and lpMsg, CR LF
    // and the client's error text (the text alone without lpMsg).
    void HandleError(const char* lpMsg);
    // Every record reported to the driver: notes a lost connection (closes
    // it), and keeps a statement the stop ended from being an error record
    // (the error status is still set).
    void HandleError(CError* pError) override;

    bool PrepareSQL(CBindParameterArray* pBindParameters);
    bool SetPropertyByTestType(CXact* pBaseXact, int& nMaxRowCount);

    // Sends a text of one or more statements on the connection and reads
    // every result; with pRows, the rows of the first result set. A failure
    // is reported with the context (when bReport) and answers false.
    bool RunText(const KXString& sql, Rows* pRows, const char* lpContext, bool bReport = true);

    KXString GetHostName();
    int GetPort();
    KXString GetDatabaseName();
    KXString GetUserName();
    KXString GetUserPassword();

    // A table, view or index name as a quoted identifier.
    static KXString QuoteName(const KXString& szName);
    // A value as a string literal, escaped for the connection's settings.
    KXString QuoteLiteral(const KXString& szValue);
    static KXString BackupName(const KXString& szTableName) { return szTableName + L"_BAK"; }

    // ---- State.

    MYSQL m_MySQL;
    MYSQL_ROW m_Row;                    // not used
    std::string m_szSQL;
    CXact* m_pCurrentXact;
    bool m_bSyntaxCheck;
    KXString m_szDBVersion;
    CStatement* m_pStatement;
    short m_nNumberColumns;
    int m_nRows;
    int m_nBytes;
    long m_nCancelled;
    CProfileInfo m_ProfileInfo;

private:
    typedef int (*EndTransactionStart)(my_bool*, MYSQL*);
    typedef int (*EndTransactionCont)(my_bool*, MYSQL*, int);

    // Connects the structure anew (the previous connection, if any, is
    // closed first); reports a failure, but not a stop.
    BOOL Open();
    // Closes the connection and makes the structure ready for the next.
    void CloseConnection();
    // Whether the connection's last call found the server gone.
    bool ConnectionLost();
    // Ends the current statement's results (CStatement::EndResults): an
    // error among them is reported unless the statement failed already.
    void EndResults();
    // A failed call of RunText: reported (with the context) when bReport,
    // else only a lost connection is noted.
    void Failed(const char* lpContext, bool bReport);
    // The answer to a statement asked for while not connected: FALSE, with
    // the error status set and no report.
    BOOL NotConnected();
    // Commit or rollback through the client's call.
    BOOL EndTransaction(EndTransactionStart start, EndTransactionCont resume);
    // Whether the information schema's view lists the name in its column,
    // for the current database; a failure reports and answers 0.
    BOOL CatalogHas(const wchar_t* lpView, const wchar_t* lpColumn, const KXString& szName, bool bStoredCase);

    kxmy::CancelRequest m_CancelRequest;
    kxmy::Watch m_Watch;            // what the connection's calls watch
};
