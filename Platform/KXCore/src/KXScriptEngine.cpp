/*
 * Keeps prepared statement texts under integer handles and hands them back; nothing is run, and
 * the pXact arguments are unused. PrepareStatement gives out the handle the other calls take,
 * until RemoveStatement ends it. The four benchmark and iteration calls just check that the handle
 * is known; a failure leaves its reason in m_szErrorMsg.
 */
#include "KXScriptEngine.h"

#include <map>

// Prepared texts by handle. Texts are handed back as they were prepared.
struct KXScriptEngineState {
    std::map<int, KXString> texts;
    // Counts up and is never set back, so a removed handle stays unknown instead of naming a later
    // text.
    int nextHandle = 1;
};

CKXScriptEngine::CKXScriptEngine(CTestParms* pTestParms)
    : m_nLastResult(0), m_pTestParms(pTestParms), m_pState(new KXScriptEngineState)
{
}

CKXScriptEngine::~CKXScriptEngine() { delete m_pState; }

int CKXScriptEngine::PrepareStatement(const KXString& text, int* pHandle)
{
    if (!pHandle) {
        SetErrorMsg(L"No place for the statement handle.");
        return SCRIPT_FAILURE;
    }
    const int handle = m_pState->nextHandle++;
    m_pState->texts[handle] = text;
    *pHandle = handle;
    return SCRIPT_SUCCESS;
}

namespace {

int CheckHandle(const KXScriptEngineState& state, int handle, KXString& error)
{
    if (state.texts.count(handle))
        return CKXScriptEngine::SCRIPT_SUCCESS;
    error.Format(L"Unknown statement handle %d.", handle);
    return CKXScriptEngine::SCRIPT_FAILURE;
}

}  // namespace

int CKXScriptEngine::PreBenchmark(CXact* pXact, int hStatement)
{
    (void)pXact;
    return CheckHandle(*m_pState, hStatement, m_szErrorMsg);
}

int CKXScriptEngine::PreIteration(CXact* pXact, int hStatement)
{
    (void)pXact;
    return CheckHandle(*m_pState, hStatement, m_szErrorMsg);
}

int CKXScriptEngine::PostIteration(CXact* pXact, int hStatement)
{
    (void)pXact;
    return CheckHandle(*m_pState, hStatement, m_szErrorMsg);
}

int CKXScriptEngine::PostBenchmark(CXact* pXact, int hStatement)
{
    (void)pXact;
    return CheckHandle(*m_pState, hStatement, m_szErrorMsg);
}

int CKXScriptEngine::Execute(CXact* pXact, int hStatement, KXString* pResult)
{
    (void)pXact;
    // Checked first, because operator[] on the map would add an empty text for an unknown handle.
    if (CheckHandle(*m_pState, hStatement, m_szErrorMsg) != SCRIPT_SUCCESS)
        return SCRIPT_FAILURE;
    if (pResult)
        *pResult = m_pState->texts[hStatement];
    return SCRIPT_SUCCESS;
}

// Needs no handle and stores nothing; text goes straight to pResult, which may be null.
int CKXScriptEngine::ExecuteImmediate(CXact* pXact, KXString text, KXString* pResult)
{
    (void)pXact;
    if (pResult)
        *pResult = text;
    return SCRIPT_SUCCESS;
}

int CKXScriptEngine::RemoveStatement(int hStatement)
{
    if (CheckHandle(*m_pState, hStatement, m_szErrorMsg) != SCRIPT_SUCCESS)
        return SCRIPT_FAILURE;
    m_pState->texts.erase(hStatement);
    return SCRIPT_SUCCESS;
}
