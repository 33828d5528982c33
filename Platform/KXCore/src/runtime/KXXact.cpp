/*
 * Provides the base of all jobs here: their stored description, the links and values they get for
 * a test, and a tree of owned children with a pointer back to the parent. The execution and phase
 * steps do nothing and succeed, so derived jobs override just those they need. Scripts are
 * prepared through the engine set beforehand, and their errors go to the driver. A cancel is
 * looked up along the parent pointers, so it reaches a whole branch of the tree.
 */
#include "KXXact.h"

#include "KXArchive.h"
#include "KXBenchmark.h"
#include "KXCoreFunctions.h"
#include "KXDriverBase.h"
#include "KXScriptEngine.h"


wxIMPLEMENT_DYNAMIC_CLASS(CXact, CKXObject);

CXact::CXact()
    : m_nXactID(0), m_nXactKind(0), m_nSQLType(0), m_nDriverType(0), m_nImageNumber(0), m_nStatementFlag(0),
      m_nWeight(1), m_pDriver(nullptr), m_pBenchmark(nullptr), m_pScriptEngine(nullptr), m_pParentXact(nullptr),
      m_nUserID(1), m_nUserLoad(1), m_nMaxUserLoad(1), m_nRunID(0), m_nProfileID(0), m_nVirtualStationID(0),
      m_hTestEvent(nullptr), m_nTestValue1(0), m_nTestValue2(0), m_nScriptMode(0), m_dScale(1.0),
      m_dRefreshFromScale(0.0), m_dRefreshToScale(0.0), m_nBenchmarkID(0), m_nDriverID(0),
      m_bUseCreationSQLMappings(FALSE), m_bUsePartitioning(FALSE), m_bBackupMode(FALSE), m_bReloadObjects(FALSE),
      m_bUseLastBackup(FALSE), m_nXactSetNumber(1), m_nXactSetCount(1), m_nXactRows(0), m_nXactBytes(0),
      m_nRowsProcessed(0), m_nElapsedTime(0), m_dBaseXactResponseTime(0.0), m_pRandom(&m_Random),
      m_pUniqueRandom(&m_UniqueRandom), m_pResultsFile(nullptr), m_bOutputResults(FALSE), m_nCancel(0)
{
}

CXact::~CXact() { DeleteChildXacts(); }

// Loading and storing name the same elements in the same order, so a new field has to be added to
// both branches.
void CXact::Serialize(CKXArchive& ar)
{
    CKXObject::Serialize(ar);
    if (ar.IsLoading()) {
        ar >> CElement(L"NAME") >> m_szXactName;
        ar >> CElement(L"DESCRIPTION") >> m_szXactDescription;
        ar >> CElement(L"XACTID") >> m_nXactID;
        ar >> CElement(L"XACTKIND") >> m_nXactKind;
        ar >> CElement(L"XACTTYPE") >> m_nSQLType;
        ar >> CElement(L"WEIGHT") >> m_nWeight;
        ar >> CElement(L"STATEMENT") >> m_szStatementText;
        ar >> CElement(L"BASEXACTRESPONSETIME") >> m_dBaseXactResponseTime;
        ar >> CElement(L"LATENCY") >> m_Latency;
    } else {
        ar << CElement(L"NAME") << m_szXactName;
        ar << CElement(L"DESCRIPTION") << m_szXactDescription;
        ar << CElement(L"XACTID") << m_nXactID;
        ar << CElement(L"XACTKIND") << m_nXactKind;
        ar << CElement(L"XACTTYPE") << m_nSQLType;
        ar << CElement(L"WEIGHT") << m_nWeight;
        ar << CElement(L"STATEMENT") << m_szStatementText;
        ar << CElement(L"BASEXACTRESPONSETIME") << m_dBaseXactResponseTime;
        ar << CElement(L"LATENCY") << m_Latency;
    }
}

// Keys are compared without regard to case, and an unknown key goes on to the base class. Derived
// jobs do the same, so a key is tried from the most derived class downwards.
void CXact::SetProperty(KXString& key, KXString& value)
{
    if (key.IsEmpty())
        return;
    if (key.CompareNoCase(L"NAME") == 0)
        m_szXactName = value;
    else if (key.CompareNoCase(L"DESCRIPTION") == 0)
        m_szXactDescription = value;
    else if (key.CompareNoCase(L"XACTID") == 0)
        m_nXactID = CoreFunctions::LeadingInt(value);
    else if (key.CompareNoCase(L"WEIGHT") == 0)
        m_nWeight = CoreFunctions::LeadingInt(value);
    else
        CKXObject::SetProperty(key, value);
}

BOOL CXact::Execute() { return TRUE; }
BOOL CXact::PreExecute() { return TRUE; }
BOOL CXact::PostExecute() { return TRUE; }

void CXact::SetDriver(CDriverBase* pDriver) { m_pDriver = pDriver; }

void CXact::SetBenchmark(PDNBenchmark* pBenchmark)
{
    m_pBenchmark = pBenchmark;
    // A null benchmark clears the pointer but leaves the IDs of the previous one.
    if (pBenchmark) {
        m_nBenchmarkID = pBenchmark->GetBenchmarkID();
        m_nDriverID = pBenchmark->GetDriverID();
    }
}

void CXact::SetScriptEngine(CKXScriptEngine* pEngine) { m_pScriptEngine = pEngine; }

void CXact::InitializeForTest(KXEvent hTestEvent, int nUserID, int nTestValue1, int nTestValue2)
{
    m_hTestEvent = hTestEvent;
    m_nUserID = nUserID;
    m_nTestValue1 = nTestValue1;
    m_nTestValue2 = nTestValue2;
}

BOOL CXact::PreBenchmark() { return TRUE; }
BOOL CXact::PostBenchmark() { return TRUE; }
BOOL CXact::PreIteration() { return TRUE; }
BOOL CXact::PostIteration() { return TRUE; }

// Copies the description and the test settings. Driver, benchmark, engine, parent and results file
// are copied as pointers, so both jobs then share them. Children, row and byte counters, elapsed
// time, the cancel flag and the random generators are left out; m_pRandom and m_pUniqueRandom keep
// pointing where they did in this object.
void CXact::CopyObject(const CXact* pOther)
{
    if (!pOther || pOther == this)
        return;
    const CXact& o = *pOther;
    m_szXactName = o.m_szXactName;
    m_szXactDescription = o.m_szXactDescription;
    m_nXactID = o.m_nXactID;
    m_nXactKind = o.m_nXactKind;
    m_nSQLType = o.m_nSQLType;
    m_nDriverType = o.m_nDriverType;
    m_szModuleName = o.m_szModuleName;
    m_szUnits = o.m_szUnits;
    m_nImageNumber = o.m_nImageNumber;
    m_szStatementText = o.m_szStatementText;
    m_nStatementFlag = o.m_nStatementFlag;
    m_nWeight = o.m_nWeight;

    m_pDriver = o.m_pDriver;
    m_pBenchmark = o.m_pBenchmark;
    m_pScriptEngine = o.m_pScriptEngine;
    m_pParentXact = o.m_pParentXact;
    m_nUserID = o.m_nUserID;
    m_nUserLoad = o.m_nUserLoad;
    m_nMaxUserLoad = o.m_nMaxUserLoad;
    m_nRunID = o.m_nRunID;
    m_nProfileID = o.m_nProfileID;
    m_nVirtualStationID = o.m_nVirtualStationID;
    m_hTestEvent = o.m_hTestEvent;
    m_nTestValue1 = o.m_nTestValue1;
    m_nTestValue2 = o.m_nTestValue2;
    m_nScriptMode = o.m_nScriptMode;

    m_dScale = o.m_dScale;
    m_dRefreshFromScale = o.m_dRefreshFromScale;
    m_dRefreshToScale = o.m_dRefreshToScale;
    m_nBenchmarkID = o.m_nBenchmarkID;
    m_nDriverID = o.m_nDriverID;
    m_CreationSQLMappings = o.m_CreationSQLMappings;
    m_bUseCreationSQLMappings = o.m_bUseCreationSQLMappings;
    m_bUsePartitioning = o.m_bUsePartitioning;
    m_bBackupMode = o.m_bBackupMode;
    m_bReloadObjects = o.m_bReloadObjects;
    m_bUseLastBackup = o.m_bUseLastBackup;
    m_BenchmarkProperties = o.m_BenchmarkProperties;
    m_nXactSetNumber = o.m_nXactSetNumber;
    m_nXactSetCount = o.m_nXactSetCount;

    m_dBaseXactResponseTime = o.m_dBaseXactResponseTime;
    m_Latency = o.m_Latency;
    m_pResultsFile = o.m_pResultsFile;
    m_bOutputResults = o.m_bOutputResults;
}

void CXact::CopyObject(CXact* pDst, const CXact* pSrc)
{
    // The qualified call bypasses the virtual override, so only the base fields are copied, even
    // when both are derived jobs; a CUserXact keeps its user name and children.
    if (pDst)
        pDst->CXact::CopyObject(pSrc);
}

void CXact::GetPropertyTable(REST_PROPERTY_TABLE& table)
{
    CRestObject::GetPropertyTable(table);
    // The table holds the addresses of this job's fields, so it must not be used after the job is
    // gone.
    table.push_back(KXStringProperty("NAME", &m_szXactName));
    table.push_back(KXStringProperty("DESCRIPTION", &m_szXactDescription));
    table.push_back(KXIntProperty("XACTID", &m_nXactID));
    table.push_back(KXIntProperty("WEIGHT", &m_nWeight));
}

// Success with a handle of 0 means that the text has no calls and can be used as it stands. On
// failure *pHandle is left untouched; a missing engine or handle pointer gives FALSE without a
// message.
BOOL CXact::InitializeScript(const KXString& text, int* pHandle)
{
    if (!pHandle || !m_pScriptEngine)
        return FALSE;
    auto report = [this](const KXString& error) {
        if (m_pDriver)
            m_pDriver->HandleCriticalMsg(KXString(L"SCRIPT ERROR> ") + error);
        return FALSE;
    };
    int handle = 0;
    if (m_pScriptEngine->PrepareStatement(text, &handle) == CKXScriptEngine::SCRIPT_FAILURE)
        return report(m_pScriptEngine->GetErrorMsg());
    // The text's functions are set up (seeded, data files opened) once prepared.
    if (handle != 0 && m_pScriptEngine->PreBenchmark(this, handle) == CKXScriptEngine::SCRIPT_FAILURE) {
        // The message is fetched before RemoveStatement, which can set an error of its own.
        const KXString error = m_pScriptEngine->GetErrorMsg();
        m_pScriptEngine->RemoveStatement(handle);
        return report(error);
    }
    *pHandle = handle;
    return TRUE;
}

std::wofstream& CXact::GetResultsFile()
{
    if (m_pResultsFile)
        return *m_pResultsFile;
    // A file stream with no file open fails every write.
    thread_local std::wofstream discard;
    // One stream per thread lets jobs on different threads write here without sharing stream
    // state.
    return discard;
}

BOOL CXact::CancelXact() const
{
    // The own flag is tested first, then the parent's and so on up to the root. Cancelling a
    // parent therefore stops its children, while cancelling a child leaves the parent running.
    if (m_nCancel.load() != 0)
        return TRUE;
    return m_pParentXact ? m_pParentXact->CancelXact() : FALSE;
}

// The job takes ownership and deletes the child later, so the child must come from new and be
// added to one parent only. Null and the job itself are ignored.
void CXact::AddChildXact(CXact* pXact)
{
    if (!pXact || pXact == this)
        return;
    pXact->m_pParentXact = this;
    m_Xacts.Add(pXact);
}

void CXact::DeleteChildXacts()
{
    // Deleting a child deletes its own children through its destructor, so the whole branch goes.
    for (CXact* child : m_Xacts)
        delete child;
    m_Xacts.RemoveAll();
}

void CXact::SetBenchmarkProperties(const CBenchmarkProperties& properties)
{
    m_BenchmarkProperties = properties;
    m_dScale = properties.GetScale();
    m_dRefreshFromScale = properties.GetRefreshFromScale();
    m_dRefreshToScale = properties.GetRefreshToScale();
    m_bBackupMode = properties.IsCreateUseBackup();
    m_bReloadObjects = properties.GetReloadObjects();
    m_bUseLastBackup = properties.GetUseLastBackup();
    // An ID of 0 counts as not set and keeps the one already here, for example from SetBenchmark;
    // the other values are overwritten in any case.
    if (properties.GetBenchmarkID() != 0)
        m_nBenchmarkID = properties.GetBenchmarkID();
}
