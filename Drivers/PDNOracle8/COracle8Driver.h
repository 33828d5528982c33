// COracle8Driver: the driver contract over the Oracle Call Interface.
//
// The Oracle plug-ins are built against this class: they read the OCI
// environment, service-context and error handles (and the partitioning and
// version members) straight out of the object, run their own OCI calls on
// them and report failures through HandleError. The order and the types of
// the members up to and including m_pStmt are therefore part of the
// interface between this library and the plug-ins.
//
// One current statement at a time: SetSQL, ExecuteSQL(FALSE), FetchRow and
// RetrieveOneRow per row, CloseSQL. A statement handle handed out by
// PrepareStatement belongs to the caller (until FreeStatement) and is never
// the current statement; DynamicSQL lends it for one execution.
#pragma once

#include "KXDatabaseDriver.h"
#include "KXUserXact.h"

#include <oci.h>

#include <memory>
#include <string>

class CBindParameter;
class COracle8BindTable;
class COracle8Column;
class COracleProfile;
class CXact;

class KX_EXPORT COracle8Driver : public CDatabaseDriver {
    wxDECLARE_ABSTRACT_CLASS(COracle8Driver);

public:
    COracle8Driver();
    // Closes the current statement and logs off, freeing every handle.
    ~COracle8Driver() override;
    COracle8Driver(const COracle8Driver&) = delete;
    COracle8Driver& operator=(const COracle8Driver&) = delete;

    using CDatabaseDriver::HandleError;

    // ---- Contract operations, in slot order.

    int GetNodeNumber() override { return m_nNodeNumber; }
    BOOL logon() override;
    BOOL Reconnect() override;
    BOOL Commit() override;
    void logoff() override;
    BOOL PreBenchmark() override;
    BOOL PreIteration() override;
    // Switches to the scenario's schema, when it names one.
    BOOL PreUserSession(CUserXact* pUserXact) override;
    // Frees the named prepared statements and empties the registry.
    BOOL PostUserSession() override;
    // Runs an SQL job (-1000, -1001, -1002) and fetches or prints its rows;
    // FALSE when the job is of another kind or its statement failed.
    BOOL DynamicSQL(CXact* pBaseXact) override;
    BOOL DropTable(KXString szTableName) override;
    BOOL CreateBackupTable(KXString szBackupTableName, KXString szBaseTableName) override;
    BOOL CreateTableFromBackup(KXString szTableName) override;
    BOOL TableBackupExist(KXString szTableName) override;
    BOOL DropTableBackup(KXString szTableName) override;
    // Stores the text (tabs and carriage returns as blanks, trimmed, a single
    // trailing ";" removed); the binds are not used here.
    void SetSQL(const wchar_t* szSQL, CBindParameterArray* pBinds) override;
    KXString GetSQL() override { return m_szSQL; }
    void CloseSQL() override;
    int GetRows() override { return m_nRows; }
    int GetBytes() override { return m_nBytes; }
    // Prepares the current text and binds pBinds; the new handle goes to
    // *pStatement and belongs to the caller (FreeStatement).
    BOOL PrepareStatement(CBindParameterArray* pBinds, __int64* pStatement) override;
    void FreeStatement(__int64 nStatementData, CBindParameterArray* pBinds) override;
    // Executes the current statement (preparing the text when no handle is
    // open); a statement other than a query commits on success.
    BOOL ExecuteSQL(BOOL bCancelable) override;
    // Callable from any thread; takes effect at the next FetchRow, which
    // then answers false without a fetch, a report or an error status
    // (while the stop is signalled the driver records that the stop ended
    // the statement, NoteEndedByStop, as it does for an execution a break
    // ended after the stop, ORA-01013).
    void CancelSQL() override;
    BOOL SQLCancelled() override;
    BOOL SQLErrored() override { return IsErrorStatusSet(); }
    KXString ErrorMessage() override { return GetLastErrorMessage(); }
    int SQLReturnedRows() override { return GetRows(); }
    bool FetchRow() override;
    bool RetrieveOneRow(CDBResultRow& row) override;
    CProfileInfo* GetProfileInfo() override;
    BOOL Connect(wxObject* pCTestParmsObj) override { return CDriverBase::Connect(pCTestParmsObj); }
    BOOL IsSyntaxCheckSuppored() override { return m_bSyntaxCheck; }
    KXString SQLSyntaxCheck(BOOL* pResult) override;
    int GetDBVersion() override;

    // Benchmark objects, statistics, checkpoint, flush, dump folder and
    // history tables.
    BOOL CheckBenchmarkObjects(CBenchmarkObjectArray* pObjectArray, int nMask) override;
    BOOL PerformCheckpoint() override;
    BOOL Flush() override;
    BOOL CheckDumpFolder(KXString szDumpFolder, KXString szCaptureName) override;
    BOOL CheckBenchmarkObjectRows(CBenchmarkObjectArray* pObjArray) override;
    BOOL UpdateBenchmarkObjectStatistics(CBenchmarkObjectArray* pObjectArray) override;
    BOOL CreateHistoryTable(KXString szTableName, int nHistoryCount) override;
    void GetMappingDevices(CZRVStringArray& szDevicesArray) override;

    // Server and replication properties.
    bool IsClusterDatabase() override;
    HRESULT PerformanceProbe(float& fIORead, float& fIOWrite) override;
    BOOL GetServerProperties(CZRVMapStringToString& STSmapDBServerProperties) override;
    BOOL GetBenchmarkProperties(const wchar_t* lpTableName, CBenchmarkProperties& Properties) override;

    // Performance snapshots and their report scripts.
    void CollectStatistics() override;
    void ProcessStatistics(CTestRunHistory* pTestRunHistory) override;

    // Added after the contract's operations.
    virtual BOOL TableExist(KXString szTableName);

    // ---- Operations of this driver.

    BOOL PrepareSQL();
    void BindColumns();
    BOOL SetPropertyByTestType(CXact* pBaseXact, int& nMaxRowCount);
    // Reports error record 1 of pError (or, when the failed call left none,
    // the status) through the error chain: level 4 critical, 2 warning,
    // else 3; szMsg is the context put before the OCI text.
    void HandleError(sword status, OCIError* pError, KXString szMsg, BOOL bCritical, BOOL bWarning);
    void HandleError(sword wStatus, OCIError* pError, BOOL bCritical, BOOL bWarning);
    // Renames the table to its backup "<name>_BAK" or back; 1 when renamed
    // or when going back finds the table already there.
    BOOL ChangeTableName(KXString szTableName, BOOL bChangeToBackup);

    // Report kinds, also the file kinds of the test-run history.
    enum {
        eStatspackReportFile = 1,
        eStatspackComparisonFile = 2,
        eAWRReportFile = 3,
        eAWRComparisonFile = 4,
        eErrorLogFile = 5,
        eADDMReportFile = 6,
        eADDMComparisonReportFile = 7,
    };
    // One Statspack (false) or AWR (true) snapshot; its id, or -1.
    int PerformSnapshot(bool bAWRSnap);
    // Names the report of the two snapshots, writes its scripts and records
    // it in the history.
    void GenerateReport(int nBeginID, int nEndID, int nReportType, CTestRunHistory* pTestRunHistory);
    // Writes the batch file and the SQL*Plus script that produce the report.
    BOOL CreateReportFile(int nBeginID, int nEndID, int nReportType, const KXString& szReportName);

    int GetDBNodeNumber();
    bool GetPartitionEnable();
    BOOL IsDirectConnect();
    KXString GetDirectConnectString();
    KXString GetDatabaseAlias();
    KXString GetUserName();
    KXString GetUserPassword();
    long GetMode();

    OCIEnv* GetOCIEnvironment() { return m_pEnv; }
    OCISession* GetOCISession() { return m_pSession; }
    OCISvcCtx* GetOCIServerContext() { return m_pSvcCtx; }
    OCIError* GetOCIError() { return m_pError; }

    // ---- Members, in interface order.

    int m_nRows;
    short m_nNumberColumns;
    int m_nBytes;
    CZRVArray<COracle8Column*, COracle8Column*> m_column;
    CProfileInfo m_ProfileInfo;
    CXact* m_pCurrentXact;
    KXString m_szSQL;
    KXString m_szLoggedInUsername;
    CZRVUIntArray m_nStatspackIDArray;
    CZRVUIntArray m_nAWRIDArray;
    int m_nNodeNumber;
    int m_nClusterDatabase;
    bool m_bPartitionEnable;
    BOOL m_bDisplayClearWarning;
    int m_nRowSize;
    OCIEnv* m_pEnv;
    OCISession* m_pSession;
    OCIServer* m_pServer;
    OCISvcCtx* m_pSvcCtx;
    OCIError* m_pError;
    OCIStmt* m_pStmt;
    long m_nCancelled;
    BOOL m_bResultsChecked;
    BOOL m_bSyntaxCheck;
    int m_nDBVersion;
    int m_nDBMajorVersion;
    KXString m_szDBVersionInfo;
    KXString m_szReportFile;

protected:
    COracleProfile* GetOracleProfile();
    // Log-on as the statistics user (Statspack option, password and the
    // profile's statistics log-on switch).
    bool IsStatisticsLogon();
    // The direct descriptor or the alias.
    KXString GetConnectTarget();
    // The profile text evaluated through a script engine.
    KXString EvaluateProfileText(const KXString& text);
    BOOL AllocateHandle(void** ppHandle, ub4 nType, const wchar_t* szContext);
    sword Attach(const KXString& szTarget);
    void SetCredentials(const std::string& szUser, const std::string& szPassword);

    // Runs "ALTER SESSION SET CURRENT_SCHEMA=<schema>"; FALSE, reported,
    // for a name that is not an identifier.
    BOOL SetCurrentSchema(const KXString& szSchema);
    // Executes the current text and reads column 0 of its first row; the
    // statement is closed in every case. FALSE when nothing was read.
    BOOL QueryFirstValue(KXString& value);
    // Executes the current text and closes it; 1 exactly when it ran
    // without error.
    BOOL ExecuteChange();
    // Whether USER_OBJECTS lists the table (upper-case name).
    BOOL UserTableListed(const KXString& szUpperName);
    // Puts errors 942 and 4043 on the ignore list, or takes them off.
    void IgnoreMissingObjects(bool bIgnore);

    void DeleteColumns();
    BOOL BindParameter(OCIStmt* pStmt, CBindParameter* pParameter);
    // A new cursor statement or LOB locator in the parameter's holder (an
    // older one freed first); the holder's address, null on failure.
    void* NewNativeBind(CBindParameter* pParameter);
    void FreeNativeBind(CBindParameter* pParameter);
    // Makes a job's statement handle the current one for one execution.
    BOOL LendStatement(__int64 nStatementData);
    BOOL LendNamedStatement(const KXString& szName);

private:
    std::unique_ptr<COracle8BindTable> m_pBindTable;
    bool m_bStatementLent;      // m_pStmt belongs to the job DynamicSQL runs
};
