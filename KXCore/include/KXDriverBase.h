// CDriverBase: the base of the database drivers. A driver library exports
// GetVendorClassInfo(CDriverBase**, BOOL); the core connects the new driver
// with ConnectDriver(test parameters) and drives it through the virtual
// operations below. A driver object serves one virtual user's thread; only
// CancelQuery may come from another thread.
//
// Error status. Every record reported to the driver's error handler passes
// HandleError: a record whose number (a decimal integer text) is on the
// ignore list is dropped, neither recorded nor passed on. Otherwise an error
// or critical record (level 3, 4 or unknown) sets the error status (its
// number, or a value that differs from the no-error value) and the last
// error message; information and warnings leave them. Then the record goes
// to the next handler. ResetErrorStatus makes the status equal the no-error
// value again.
#pragma once

#include "KXBenchmarkObjects.h"
#include "KXError.h"
#include "KXEvents.h"
#include "KXTestParms.h"

#include <atomic>
#include <chrono>
#include <set>

class CBenchmarkProperties;
class CTestRunHistory;
class CUserXact;
class CXact;

class KX_EXPORT CDriverBase : public wxObject, public CErrorHandler {
    wxDECLARE_ABSTRACT_CLASS(CDriverBase);

public:
    enum { SQLCALL_LOGON = 8 };
    static const HRESULT E_NOT_IMPLEMENTED = 0x80004001L;

    CDriverBase();
    // Closes the stop event; the test parameters are not owned.
    ~CDriverBase() override;

    // ---- Core-level virtual operations, in slot order.

    virtual bool IsClusterDatabase() { return false; }
    // The node of the current connection: the chosen node, 1 before one is.
    virtual int GetNodeNumber();
    void HandleError(CError* pError) override;
    // The base has no connection: logon answers FALSE, logoff only clears
    // the connected flag, Reconnect is logoff then logon.
    virtual BOOL logon();
    virtual BOOL Reconnect();
    // Ends the connection's transaction: the statement layer's
    // ExecuteDirect("COMMIT"); FALSE without one.
    virtual BOOL Commit();
    virtual void logoff();
    // Asks the running query to stop: the statement layer's CancelSQL. May
    // come from another thread.
    virtual BOOL CancelQuery();
    // Phase hooks; the base's clear the error status and answer TRUE.
    virtual BOOL PreBenchmark();
    virtual BOOL PostBenchmark();
    virtual BOOL PreIteration();
    virtual BOOL PostIteration();
    virtual BOOL PreUserSession(CUserXact* pUserXact);
    virtual BOOL PostUserSession();
    // Chooses the node of a clustered database for this user (the user's
    // number spread over the profile's nodes; 1 without clustering) and
    // answers it.
    virtual int SetNode();
    // Whether the number of the last error is on the list.
    virtual BOOL IgnoreError();
    virtual BOOL DeadlockError();
    virtual BOOL ReconnectError();
    virtual BOOL CheckBenchmarkObjects(CBenchmarkObjectArray* pObjects, int nMask)
    {
        (void)pObjects;
        (void)nMask;
        return FALSE;
    }
    virtual BOOL PerformCheckpoint() { return FALSE; }
    virtual BOOL DynamicSQL(CXact* pXact)
    {
        (void)pXact;
        return FALSE;
    }
    // Whether the statement's first word is CREATE, ALTER, DROP, TRUNCATE,
    // RENAME, GRANT, REVOKE or COMMENT.
    virtual BOOL IsDDL(KXString szSQL);
    virtual BOOL Flush() { return FALSE; }
    virtual void CollectStatistics() {}
    virtual void ProcessStatistics(CTestRunHistory* pHistory) { (void)pHistory; }
    virtual BOOL CheckDumpFolder(KXString szDumpFolder, KXString szCaptureName)
    {
        (void)szDumpFolder;
        (void)szCaptureName;
        return FALSE;
    }
    virtual BOOL CheckBenchmarkObjectRows(CBenchmarkObjectArray* pObjects)
    {
        (void)pObjects;
        return FALSE;
    }
    virtual HRESULT PerformanceProbe(float& fRead, float& fWrite)
    {
        (void)fRead;
        (void)fWrite;
        return E_NOT_IMPLEMENTED;
    }
    virtual BOOL GetServerProperties(CZRVMapStringToString& properties)
    {
        (void)properties;
        return FALSE;
    }
    virtual BOOL UpdateBenchmarkObjectStatistics(CBenchmarkObjectArray* pObjects)
    {
        (void)pObjects;
        return FALSE;
    }
    virtual BOOL DropTable(KXString szTableName)
    {
        (void)szTableName;
        return FALSE;
    }
    virtual BOOL CreateHistoryTable(KXString szTableName, int nHistoryCount)
    {
        (void)szTableName;
        (void)nHistoryCount;
        return FALSE;
    }
    virtual BOOL CreateBackupTable(KXString szTableName, KXString szSourceTable)
    {
        (void)szTableName;
        (void)szSourceTable;
        return FALSE;
    }
    virtual BOOL CreateTableFromBackup(KXString szTableName)
    {
        (void)szTableName;
        return FALSE;
    }
    virtual BOOL TableBackupExist(KXString szTableName)
    {
        (void)szTableName;
        return FALSE;
    }
    virtual BOOL DropTableBackup(KXString szTableName)
    {
        (void)szTableName;
        return FALSE;
    }
    virtual BOOL GetBenchmarkProperties(const wchar_t* lpTableName, CBenchmarkProperties& properties)
    {
        (void)lpTableName;
        (void)properties;
        return FALSE;
    }

    // ---- The statement layer, as far as the core needs it. The driver
    // contract (CDatabaseDriver) declares Connect and CancelSQL in its own
    // slots, after the base's, and ExecuteDirect is a driver's own; a driver
    // hands the core its way to them in m_StatementLayer.
    struct StatementLayer {
        BOOL (*pfnConnect)(CDriverBase& driver, wxObject* pCTestParmsObj);
        void (*pfnCancelSQL)(CDriverBase& driver);
        BOOL (*pfnExecuteDirect)(CDriverBase& driver, const wchar_t* szSQL);
    };

    // Connects the new driver with the test parameters: the statement
    // layer's Connect, else Connect of the base.
    BOOL ConnectDriver(wxObject* pCTestParmsObj);

    // ---- Non-virtual operations.

    // Gives the driver other test parameters (not owned); null keeps none.
    void UpdateTestParms(CTestParms* pTestParms) { m_pCTestParms = pTestParms; }
    CTestParms* GetTestParms() const { return m_pCTestParms; }
    CProfile* GetProfile() const { return m_pCTestParms ? m_pCTestParms->GetProfile() : nullptr; }
    // 8 (SQLCALL_LOGON): logon(). Other codes: FALSE.
    BOOL SQLcall(int nCall);
    // Nodes of the database: the profile's node count with clustering, else 1.
    int GetMaxNodesNumber() const;

    void ResetErrorStatus();
    BOOL IsErrorStatusSet() const;
    KXString GetLastErrorMessage() const;
    int GetLastErrorNumber() const;
    void SetNoErrorStatus(int value);

    // Error-number lists. A number may be listed several times; a remove
    // takes one entry away, so an add/remove pair restores the list.
    void AddIgnoreError(int nError);
    void RemoveIgnoreError(int nError);
    BOOL IsIgnoreError(int nError) const;
    void AddDeadlockError(int nError);
    void RemoveDeadlockError(int nError);
    BOOL IsDeadlockError(int nError) const;
    void AddReconnectError(int nError);
    void RemoveReconnectError(int nError);
    BOOL IsReconnectError(int nError) const;

    // Sets the stop event that ends waits of the driver, keeping the moment
    // the run's stop came: the first one given, until ClearStop clears both.
    // Any thread.
    void SignalStop(std::chrono::steady_clock::time_point moment = std::chrono::steady_clock::now());
    void ClearStop();
    // The moment of the stop (time_point::max() while there is none): every
    // bound the driver keeps once the stop came counts from it.
    std::chrono::steady_clock::time_point StopMoment() const;
    // Records that the stop ended a command of the driver (a wait it ended,
    // a statement the server cancelled for it, a connection given up), where
    // that happens; any thread. The runner compares the count before and
    // after each execution.
    void NoteEndedByStop() { m_nEndedByStop.fetch_add(1); }
    long long EndedByStopCount() const { return m_nEndedByStop.load(); }

    // ---- State kept for the drivers.

    CTestParms* m_pCTestParms;      // the connection object, not owned
    int m_nCurrentNode;             // -1 until SetNode chose one
    KXEvent m_hStopEvent;           // manual reset; set when the run stops
    int m_bReconnecting;
    int m_bConnected;
    int m_nErrorStatus;             // differs from m_nNoErrorStatus after an error
    int m_nNoErrorStatus;
    KXString m_szLastErrorMessage;
    int m_nLastErrorNumber;

protected:
    // Stores the test parameters (a CTestParms; anything else is not kept)
    // and logs on; FALSE without test parameters. The drivers' Connect.
    BOOL Connect(wxObject* pCTestParmsObj);

    StatementLayer m_StatementLayer;   // entries null until a driver sets them

private:
    void EditList(std::multiset<int>& list, int nError, bool add);
    BOOL IsListed(const std::multiset<int>& list, int nError) const;

    // The stop's moment as steady_clock ticks; kNoStop while there is none.
    static constexpr std::chrono::steady_clock::rep kNoStop = std::chrono::steady_clock::rep(-1);
    std::atomic<std::chrono::steady_clock::rep> m_StopMoment{kNoStop};
    std::atomic<long long> m_nEndedByStop{0};

    std::multiset<int> m_IgnoreErrors;
    std::multiset<int> m_DeadlockErrors;
    std::multiset<int> m_ReconnectErrors;
    mutable wxCriticalSection m_ListLock;
};

// Signature of a driver library's entry point.
extern "C" typedef BOOL (*PFN_GetVendorClassInfo)(CDriverBase** ppDriver, BOOL bFlag);
