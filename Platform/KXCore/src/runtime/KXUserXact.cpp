/*
 * Runs a user's jobs as an ordered list of child jobs that this object owns. Driver, benchmark,
 * script engine and test values are handed down to the children present at the time of the call,
 * so children added later do not get them from here. Execute walks the list through a position
 * that PreExecute sets back to the start. The benchmark and iteration steps run on the job itself
 * and on its children, and one failure does not keep the others from running.
 */
#include "KXUserXact.h"

#include "KXArchive.h"

wxIMPLEMENT_DYNAMIC_CLASS(CUserXact, CXact);

CUserXact::CUserXact() : m_nNextXact(0) {}

void CUserXact::Serialize(CKXArchive& ar)
{
    CXact::Serialize(ar);
    if (ar.IsLoading()) {
        ar >> CElement(L"USERNAME") >> m_szUserName;
        CZRVObArray children;
        ar >> CElement(L"XACTS") >> children;
        // Children already present are replaced only when the archive brings some; an empty list
        // leaves them as they are.
        if (!children.IsEmpty())
            DeleteChildXacts();
        for (wxObject* object : children) {
            if (CXact* child = wxDynamicCast(object, CXact))
                AddChildXact(child);
            else
                delete object;
        }
    } else {
        ar << CElement(L"USERNAME") << m_szUserName;
        CZRVObArray children;
        for (CXact* child : m_Xacts)
            children.Add(child);
        ar << CElement(L"XACTS") << children;
    }
}

void CUserXact::SetProperty(KXString& key, KXString& value)
{
    if (key.IsEmpty())
        return;
    if (key.CompareNoCase(L"USERNAME") == 0)
        m_szUserName = value;
    else
        CXact::SetProperty(key, value);
}

// When PreExecute fails, PostExecute is not run. A failing child makes the result FALSE but the
// next child still runs; a cancel, checked before each child, ends the loop and still leads to
// PostExecute.
BOOL CUserXact::Execute()
{
    if (!PreExecute())
        return FALSE;
    BOOL result = TRUE;
    while (!CancelXact()) {
        CXact* job = GetNextXactToExecute();
        if (!job)
            break;
        if (!job->Execute())
            result = FALSE;
    }
    if (!PostExecute())
        result = FALSE;
    return result;
}

BOOL CUserXact::PreExecute()
{
    m_nNextXact = 0;
    return CXact::PreExecute();
}

CXact* CUserXact::GetNextXactToExecute()
{
    if (m_nNextXact < 0 || m_nNextXact >= m_Xacts.GetSize())
        return nullptr;
    return m_Xacts[m_nNextXact++];
}

void CUserXact::SetDriver(CDriverBase* pDriver)
{
    CXact::SetDriver(pDriver);
    for (CXact* child : m_Xacts)
        child->SetDriver(pDriver);
}

void CUserXact::SetBenchmark(PDNBenchmark* pBenchmark)
{
    CXact::SetBenchmark(pBenchmark);
    for (CXact* child : m_Xacts)
        child->SetBenchmark(pBenchmark);
}

void CUserXact::SetScriptEngine(CKXScriptEngine* pEngine)
{
    CXact::SetScriptEngine(pEngine);
    for (CXact* child : m_Xacts)
        child->SetScriptEngine(pEngine);
}

void CUserXact::InitializeForTest(KXEvent hTestEvent, int nUserID, int nTestValue1, int nTestValue2)
{
    CXact::InitializeForTest(hTestEvent, nUserID, nTestValue1, nTestValue2);
    for (CXact* child : m_Xacts)
        child->InitializeForTest(hTestEvent, nUserID, nTestValue1, nTestValue2);
}

BOOL CUserXact::EachChild(BOOL (CXact::*step)())
{
    BOOL result = TRUE;
    for (CXact* child : m_Xacts)
        if (!(child->*step)())
            result = FALSE;
    return result;
}

BOOL CUserXact::PreBenchmark()
{
    const BOOL own = CXact::PreBenchmark();
    // EachChild stands first because && would skip it after a failure of the job's own step. The
    // job prepares before its children and, in the Post steps, finishes after them.
    return EachChild(&CXact::PreBenchmark) && own;
}

BOOL CUserXact::PostBenchmark()
{
    const BOOL children = EachChild(&CXact::PostBenchmark);
    return CXact::PostBenchmark() && children;
}

BOOL CUserXact::PreIteration()
{
    const BOOL own = CXact::PreIteration();
    return EachChild(&CXact::PreIteration) && own;
}

BOOL CUserXact::PostIteration()
{
    const BOOL children = EachChild(&CXact::PostIteration);
    return CXact::PostIteration() && children;
}

void CUserXact::CopyObject(const CXact* pOther)
{
    if (!pOther || pOther == this)
        return;
    CXact::CopyObject(pOther);
    const CUserXact* other = wxDynamicCast(pOther, CUserXact);
    if (!other)
        return;
    m_szUserName = other->m_szUserName;
    DeleteChildXacts();
    for (CXact* child : other->m_Xacts) {
        // The class information creates the child's real class, so the virtual CopyObject below
        // copies the derived fields too.
        wxObject* object = child->GetClassInfo()->CreateObject();
        CXact* copy = wxDynamicCast(object, CXact);
        if (!copy) {
            delete object;
            continue;
        }
        // The copy must come before AddChildXact: CopyObject also copies the parent pointer, which
        // would otherwise lead back to the source job instead of this one.
        copy->CopyObject(child);
        AddChildXact(copy);
    }
}

void CUserXact::ChangeXactLatencies(CLatency& latency)
{
    for (CXact* child : m_Xacts) {
        child->m_Latency.m_nLatencyType = latency.m_nLatencyType;
        child->m_Latency.m_nMinimum = latency.m_nMinimum;
        child->m_Latency.m_nMaximum = latency.m_nMaximum;
    }
}
