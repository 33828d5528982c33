// CXact: the job base. The core drives a job in this order: SetBenchmark and
// SetDriver, PreBenchmark, then per iteration PreIteration, Execute and
// PostIteration, then PostBenchmark. Lifecycle steps answer non-zero for
// success. One job object serves one virtual user on one thread; only
// RequestCancel may come from another thread.
#pragma once

#include "KXBenchmarkObjects.h"
#include "KXBenchmarkProperties.h"
#include "KXEvents.h"
#include "KXLatency.h"
#include "KXObject.h"
#include "KXRandom.h"
#include "KXRestObject.h"
#include "KXTimer.h"
#include "KXXactTypes.h"

#include <atomic>
#include <fstream>

class CDriverBase;
class CKXArchive;
class CKXScriptEngine;
class CXact;
class PDNBenchmark;

// Jobs in order. The array does not own them; a job owns the jobs of its
// own child array (see CXact::AddChildXact).
class KX_EXPORT CXactArray : public CZRVArray<CXact*, CXact*> {};

class KX_EXPORT CXact : public CKXObject, public CRestObject {
    wxDECLARE_DYNAMIC_CLASS(CXact);

public:
    CXact();
    // Deletes the jobs of the child array.
    ~CXact() override;
    CXact(const CXact&) = delete;
    CXact& operator=(const CXact&) = delete;

    // ---- Virtual operations, in table order.

    // Archive keys: "NAME", "DESCRIPTION", "XACTID", "XACTKIND", "XACTTYPE"
    // (the SQL type), "WEIGHT", "STATEMENT", "BASEXACTRESPONSETIME",
    // "LATENCY".
    void Serialize(CKXArchive& ar) override;
    // Keys (letter case ignored): "NAME", "DESCRIPTION", "XACTID", "WEIGHT";
    // integers are read in base 10 from their leading digits.
    void SetProperty(KXString& key, KXString& value) override;

    virtual BOOL Execute();
    virtual BOOL PreExecute();
    virtual BOOL PostExecute();
    virtual void SetDriver(CDriverBase* pDriver);
    // Also takes the benchmark's number and driver number.
    virtual void SetBenchmark(PDNBenchmark* pBenchmark);
    virtual void SetScriptEngine(CKXScriptEngine* pEngine);
    // The run's test event, the user number and two further run values.
    virtual void InitializeForTest(KXEvent hTestEvent, int nUserID, int nTestValue1, int nTestValue2);
    virtual int GetDriverType() { return m_nDriverType; }
    virtual BOOL CanSearchReplace() { return FALSE; }
    virtual BOOL PreBenchmark();
    virtual BOOL PostBenchmark();
    virtual BOOL PreIteration();
    virtual BOOL PostIteration();
    virtual BOOL IsUserXact() { return FALSE; }
    virtual BOOL IsInUserXact() { return m_pParentXact ? m_pParentXact->IsUserXact() : FALSE; }
    // The next job of a user scenario; null when there is none.
    virtual CXact* GetNextXactToExecute() { return nullptr; }
    virtual __int64 GetXactCount() { return m_Xacts.GetSize(); }
    virtual CXactArray& GetXacts() { return m_Xacts; }
    virtual KXString GetFileName() { return KXString(); }
    virtual KXString GetScript() { return KXString(); }
    virtual CXact* ConvertToSQLStatement() { return nullptr; }
    virtual KXString GetPreparedSQLName() { return KXString(); }
    virtual void SetFreeAfterExecute(BOOL bFree) { (void)bFree; }
    virtual BOOL IsFreeAfterExecute() { return FALSE; }
    virtual KXString GetExecuteSQL() { return KXString(); }
    virtual KXString GetDetailInformation() { return KXString(); }
    // Copies the job-base state of pOther (its child jobs, timer readings,
    // counters, generators and cancel request excepted).
    virtual void CopyObject(const CXact* pOther);
    // Rows "NAME", "DESCRIPTION" (strings) and "XACTID", "WEIGHT" (ints).
    void GetPropertyTable(REST_PROPERTY_TABLE& table) override;

    // CXact::CopyObject(dst, src): the job-base copy, whatever dst's class.
    static void CopyObject(CXact* pDst, const CXact* pSrc);

    // ---- Scripts, results and cancelling.

    // Prepares text in the job's script engine, sets its functions up (the
    // engine's PreBenchmark) and stores the handle; FALSE without an engine
    // or when the engine fails (reported to the driver).
    BOOL InitializeScript(const KXString& text, int* pHandle);

    // Result lines are written only when output is on and a stream is set.
    BOOL OutputResults() const { return m_bOutputResults && m_pResultsFile != nullptr; }
    // The wide results file; without one, a stream that discards everything.
    std::wofstream& GetResultsFile();
    void SetResultsFile(std::wofstream* pStream) { m_pResultsFile = pStream; }
    void SetOutputResults(BOOL bOutput) { m_bOutputResults = bOutput; }

    // Non-zero once the run asks the job, or its parent job, to stop.
    BOOL CancelXact() const;
    // Thread-safe.
    void RequestCancel() { m_nCancel.store(1); }
    void ResetCancel() { m_nCancel.store(0); }

    // ---- Child jobs.

    // Appends pXact to the child array, makes this job its parent and takes
    // ownership.
    void AddChildXact(CXact* pXact);
    void DeleteChildXacts();

    // ---- Accessors.

    void SetName(const KXString& name) { m_szXactName = name; }
    const KXString& GetName() const { return m_szXactName; }
    void SetDescription(const KXString& text) { m_szXactDescription = text; }
    const KXString& GetDescription() const { return m_szXactDescription; }
    void SetXactID(int id) { m_nXactID = id; }
    int GetXactID() const { return m_nXactID; }
    // The kind code (an enumXactType value).
    void SetTransactionType(int kind) { m_nXactKind = kind; }
    int GetTransactionType() const { return m_nXactKind; }
    // The SQL type of the SQL transactions (-1000 plain SQL, ...).
    void SetSQLType(int type) { m_nSQLType = type; }
    int GetSQLType() const { return m_nSQLType; }
    void SetStatementText(const KXString& text) { m_szStatementText = text; }
    const KXString& GetStatementText() const { return m_szStatementText; }
    void SetWeight(int weight) { m_nWeight = weight; }
    int GetWeight() const { return m_nWeight; }

    CDriverBase* GetDriver() const { return m_pDriver; }
    PDNBenchmark* GetBenchmark() const { return m_pBenchmark; }
    CKXScriptEngine* GetScriptEngine() const { return m_pScriptEngine; }
    void SetParentXact(CXact* pParent) { m_pParentXact = pParent; }
    CXact* GetParentXact() const { return m_pParentXact; }

    void SetUserID(int id) { m_nUserID = id; }
    int GetUserID() const { return m_nUserID; }
    void SetUserLoad(int n) { m_nUserLoad = n; }
    int GetUserLoad() const { return m_nUserLoad; }
    void SetMaxUserLoad(int n) { m_nMaxUserLoad = n; }
    int GetMaxUserLoad() const { return m_nMaxUserLoad; }
    void SetRunID(int id) { m_nRunID = id; }
    int GetRunID() const { return m_nRunID; }
    void SetProfileID(int id) { m_nProfileID = id; }
    int GetProfileID() const { return m_nProfileID; }
    void SetVirtualStationID(int id) { m_nVirtualStationID = id; }
    int GetVirtualStationID() const { return m_nVirtualStationID; }
    KXEvent GetTestEvent() const { return m_hTestEvent; }
    int GetTestValue1() const { return m_nTestValue1; }
    int GetTestValue2() const { return m_nTestValue2; }

    double GetScale() const { return m_dScale; }
    double GetRefreshFromScale() const { return m_dRefreshFromScale; }
    double GetRefreshToScale() const { return m_dRefreshToScale; }
    int GetBenchmarkID() const { return m_nBenchmarkID; }
    void SetBenchmarkID(int id) { m_nBenchmarkID = id; }
    int GetDriverID() const { return m_nDriverID; }
    BOOL IsUseCreationSQLMappings() const { return m_bUseCreationSQLMappings; }
    BOOL IsUsePartitioning() const { return m_bUsePartitioning; }
    BOOL IsCreateUseBackup() const { return m_bBackupMode; }
    BOOL GetReloadObjects() const { return m_bReloadObjects; }
    BOOL GetUseLastBackup() const { return m_bUseLastBackup; }
    int GetXactSetNumber() const { return m_nXactSetNumber; }
    void SetXactSetNumber(int n) { m_nXactSetNumber = n; }
    int GetXactSetCount() const { return m_nXactSetCount; }
    void SetXactSetCount(int n) { m_nXactSetCount = n; }

    // Takes the run's properties and the job-base values they carry (scale,
    // refresh fractions, backup and reload options, benchmark number).
    void SetBenchmarkProperties(const CBenchmarkProperties& properties);
    int GetIntAttribute1() const { return m_BenchmarkProperties.GetIntAttribute1(); }
    int GetIntAttribute2() const { return m_BenchmarkProperties.GetIntAttribute2(); }
    int GetIntAttribute3() const { return m_BenchmarkProperties.GetIntAttribute3(); }
    CRepBenchmarkProperties& GetRepBenchmarkProperties() { return *m_BenchmarkProperties.GetRepBenchmarkProperties(); }

    CTimer& GetTimer() { return m_Timer; }
    CLatency& GetLatency() { return m_Latency; }
    // The generators the job draws from: its own m_Random and m_UniqueRandom
    // unless a test put others in their place (not owned).
    CRandom& GetRandomGenerator() { return *m_pRandom; }
    CUniqueRandom& GetUniqueGenerator() { return *m_pUniqueRandom; }
    void SetRandomGenerator(CRandom* pRandom) { m_pRandom = pRandom ? pRandom : &m_Random; }
    void SetUniqueGenerator(CUniqueRandom* pRandom) { m_pUniqueRandom = pRandom ? pRandom : &m_UniqueRandom; }

    // ---- Job-base values.

    // Identity, set by the constructors of the jobs.
    KXString m_szXactName;          // first caption: the job name
    KXString m_szXactDescription;   // second caption
    int m_nXactID;
    int m_nXactKind;                // enumXactType; UNKNOWN (0) unless set
    int m_nSQLType;                 // 0 unless a SQL transaction
    int m_nDriverType;
    KXString m_szModuleName;
    KXString m_szUnits;
    int m_nImageNumber;
    KXString m_szStatementText;     // the job's statement text
    int m_nStatementFlag;           // 1 on statement jobs
    int m_nWeight;                  // share of the job in a mix; above 0

    // The run.
    CDriverBase* m_pDriver;
    PDNBenchmark* m_pBenchmark;     // the benchmark that registered the job
    CKXScriptEngine* m_pScriptEngine;
    CXact* m_pParentXact;
    CXactArray m_Xacts;
    int m_nUserID;                  // virtual users count from 1
    int m_nUserLoad;
    int m_nMaxUserLoad;
    int m_nRunID;
    int m_nProfileID;
    int m_nVirtualStationID;
    KXEvent m_hTestEvent;
    int m_nTestValue1;
    int m_nTestValue2;
    // 1: an SQL-file job prepares the scripts of its plain statements anew
    // for every statement when the test parameters ask for it too.
    int m_nScriptMode;

    // The benchmark run.
    double m_dScale;
    double m_dRefreshFromScale;
    double m_dRefreshToScale;
    int m_nBenchmarkID;
    int m_nDriverID;
    CBenchmarkCreationSQLMappingsArray m_CreationSQLMappings;
    BOOL m_bUseCreationSQLMappings;
    BOOL m_bUsePartitioning;
    BOOL m_bBackupMode;
    BOOL m_bReloadObjects;          // first reload option
    BOOL m_bUseLastBackup;          // second reload option
    CBenchmarkProperties m_BenchmarkProperties;
    int m_nXactSetNumber;           // 1..m_nXactSetCount
    int m_nXactSetCount;

    // Counts and timings of an execution.
    __int64 m_nXactRows;
    __int64 m_nXactBytes;
    __int64 m_nRowsProcessed;
    int m_nElapsedTime;             // milliseconds, the last CTimer::Read
    double m_dBaseXactResponseTime;
    CTimer m_Timer;
    CRandom m_Random;
    CUniqueRandom m_UniqueRandom;
    CLatency m_Latency;

private:
    CRandom* m_pRandom;
    CUniqueRandom* m_pUniqueRandom;
    std::wofstream* m_pResultsFile;
    BOOL m_bOutputResults;
    std::atomic<int> m_nCancel;
};
