// Classes that override every virtual operation of the driver contract, the
// result views and the seeded generator, each override recording its name.
// They are built into a library of their own, so a test reaches them only
// through the virtual tables that library holds.
#pragma once

#include "KXDBResults.h"
#include "KXDatabaseDriver.h"
#include "KXRandom.h"

// A declaration is enough: this header uses the type just for a reference parameter, which needs
// neither its size nor its members.
class CBenchmarkProperties;

// A call through a CDatabaseDriver pointer finds one of these bodies by its position in the
// virtual table. If the calling code and this library disagreed about the order of the base
// class's virtual functions, the call would land in another body and m_pLastCall would hold an
// unexpected name.
class KX_EXPORT CSlotProbeDriver : public CDatabaseDriver {
public:
    // Points to a string literal and owns no memory. It holds the latest call alone. Compare its
    // text rather than the pointer, because an equal literal in another library can have another
    // address.
    const char* m_pLastCall = "";

    // The override keyword makes the compiler match each signature with the base. An override
    // takes the slot its base declaration has, so the order of the lines here does not move it.
    bool IsClusterDatabase() override;
    int GetNodeNumber() override;
    void HandleError(CError* pError) override;
    BOOL logon() override;
    BOOL Reconnect() override;
    BOOL Commit() override;
    void logoff() override;
    BOOL CancelQuery() override;
    BOOL PreBenchmark() override;
    BOOL PostBenchmark() override;
    BOOL PreIteration() override;
    BOOL PostIteration() override;
    BOOL PreUserSession(CUserXact* pUserXact) override;
    BOOL PostUserSession() override;
    int SetNode() override;
    BOOL IgnoreError() override;
    BOOL DeadlockError() override;
    BOOL ReconnectError() override;
    BOOL CheckBenchmarkObjects(CBenchmarkObjectArray* pObjects, int nMask) override;
    BOOL PerformCheckpoint() override;
    BOOL DynamicSQL(CXact* pXact) override;
    BOOL IsDDL(KXString szSQL) override;
    BOOL Flush() override;
    void CollectStatistics() override;
    void ProcessStatistics(CTestRunHistory* pHistory) override;
    BOOL CheckDumpFolder(KXString szDumpFolder, KXString szCaptureName) override;
    BOOL CheckBenchmarkObjectRows(CBenchmarkObjectArray* pObjects) override;
    // The results travel through references, so the types must match the base exactly; a double&
    // here would not override.
    HRESULT PerformanceProbe(float& fRead, float& fWrite) override;
    BOOL GetServerProperties(CZRVMapStringToString& properties) override;
    BOOL UpdateBenchmarkObjectStatistics(CBenchmarkObjectArray* pObjects) override;
    BOOL DropTable(KXString szTableName) override;
    BOOL CreateHistoryTable(KXString szTableName, int nHistoryCount) override;
    BOOL CreateBackupTable(KXString szTableName, KXString szSourceTable) override;
    BOOL CreateTableFromBackup(KXString szTableName) override;
    BOOL TableBackupExist(KXString szTableName) override;
    BOOL DropTableBackup(KXString szTableName) override;
    BOOL GetBenchmarkProperties(const wchar_t* lpTableName, CBenchmarkProperties& properties) override;
    void SetSQL(const wchar_t* szSQL, CBindParameterArray* pBinds) override;
    KXString GetSQL() override;
    void CloseSQL() override;
    int GetRows() override;
    int GetBytes() override;
    BOOL PrepareStatement(CBindParameterArray* pBinds, __int64* pHandle) override;
    void FreeStatement(__int64 nHandle, CBindParameterArray* pBinds) override;
    BOOL SaveStatement(KXString szName, __int64 nHandle, CBindParameterArray* pBinds) override;
    void RemoveStatement(const wchar_t* szName) override;
    BOOL ExecuteNonQuery() override;
    BOOL ExecuteSQL(BOOL bNonBlocking) override;
    void CancelSQL() override;
    BOOL SQLCancelled() override;
    BOOL SQLErrored() override;
    KXString ErrorMessage() override;
    int SQLReturnedRows() override;
    bool FetchRow() override;
    bool RetrieveOneRow(CDBResultRow& row) override;
    CProfileInfo* GetProfileInfo() override;
    BOOL Connect(wxObject* pCTestParmsObj) override;
    BOOL IsSyntaxCheckSuppored() override;
    KXString SQLSyntaxCheck(BOOL* pbOK) override;
    int GetDBVersion() override;
    void GetMappingDevices(CZRVStringArray& devices) override;
    // A driver's own operation, after the contract's.
    virtual BOOL TableExist(KXString szTableName);
};

// Does for the result views what the driver probe does for the driver. Its m_pLastCall is a field
// of its own, unrelated to the driver probe's.
class KX_EXPORT CSlotProbeResults : public CDBResults {
public:
    const char* m_pLastCall = "";

    void SetDriver(CDatabaseDriver* pDriver) override;
    void FetchRows(int n) override;
};

// Covers the seeded generator's setters. They record and return, so an object of this class is for
// checking calls, not for drawing repeatable numbers.
class KX_EXPORT CSlotProbeRandGen : public CRandGen {
public:
    const char* m_pLastCall = "";

    void SetSeed(long long seed) override;
    void SetMaxSkips(int n) override;
    void SetStartingRow(long long row) override;
    void SetRndEnd(long long end) override;
};
