// Bodies of the script-function base and the process-wide variables.
#include "KXScriptObject.h"

#include "KXScriptEngine.h"

#include <map>
#include <mutex>
#include <utility>

// Keeps the arguments of a script call on separate stacks for integers, numbers and strings, and
// reads them back by index. Seed, test parameters, variable store and text limit are asked of
// m_pParent, with a fixed default where there is no parent. Global variables belong to no object:
// they sit in one map, reached under its mutex.
wxIMPLEMENT_ABSTRACT_CLASS(CScriptObject, wxObject);

namespace {

// The variables every virtual user of the process shares.
struct GlobalVars {
    std::mutex lock;
    std::map<KXString, KXString> values;
};

GlobalVars& TheGlobalVars()
{
    // Built on the first call, and only once even if several threads arrive together.
    static GlobalVars vars;
    return vars;
}

}  // namespace

CScriptObject::CScriptObject()
    : m_pParent(nullptr), m_hDLL(0), m_nType(0), m_nReturnType(0), m_pXact(nullptr)
{
}

CScriptObject::~CScriptObject()
{
    DeleteScriptParms();
}

void CScriptObject::DeleteScriptParms()
{
    // The list owns its entries; each is unlinked before it is deleted.
    while (!m_ScriptParmList.IsEmpty())
        delete m_ScriptParmList.RemoveTail();
}

void CScriptObject::ClearStack()
{
    m_IntStack.clear();
    m_FltStack.clear();
    m_StrStack.clear();
    m_ModifierStack.clear();
}

int CScriptObject::GetIntParm(int i) const
{
    // The range test comes before the cast, since -1 as size_t would be a huge index. With two
    // integers stacked, i = 2 gives 0, just like a stored 0.
    return i >= 0 && i < GetIntCnt() ? m_IntStack[static_cast<size_t>(i)] : 0;
}

double CScriptObject::GetFltParm(int i) const
{
    return i >= 0 && i < GetFltCnt() ? m_FltStack[static_cast<size_t>(i)] : 0.0;
}

KXString CScriptObject::GetStrParm(int i) const
{
    return i >= 0 && i < GetStrCnt() ? m_StrStack[static_cast<size_t>(i)] : KXString();
}

KXString CScriptObject::GetStrModifier(int i) const
{
    // Bounded by the string count, so both stacks must grow in step.
    return i >= 0 && i < GetStrCnt() ? m_ModifierStack[static_cast<size_t>(i)] : KXString();
}

void CScriptObject::PushStrParm(const KXString& text, const KXString& modifier)
{
    m_StrStack.push_back(text);
    m_ModifierStack.push_back(modifier);
}

void CScriptObject::PushStrParm(KXString&& text, KXString&& modifier)
{
    m_StrStack.push_back(std::move(text));
    m_ModifierStack.push_back(std::move(modifier));
}

int CScriptObject::GetSeed()
{
    return m_pParent ? m_pParent->GetSeed() : 0;
}

CTestParms* CScriptObject::GetTestParms() const
{
    return m_pParent ? m_pParent->GetTestParms() : nullptr;
}

CZRVMapStringToString* CScriptObject::GetVarStore() const
{
    return m_pParent ? m_pParent->GetVarStore() : nullptr;
}

size_t CScriptObject::GetMaxTextLength() const
{
    return m_pParent ? m_pParent->GetMaxTextLength() : CKXScriptEngine::MAX_TEXT_LENGTH;
}

KXString CScriptObject::GetGlobalVarValue(const KXString& name)
{
    GlobalVars& vars = TheGlobalVars();
    std::lock_guard<std::mutex> guard(vars.lock);
    // find() keeps a read of an unknown name from adding an entry.
    auto it = vars.values.find(name);
    // The result is copied before the guard releases the lock.
    return it == vars.values.end() ? KXString() : it->second;
}

void CScriptObject::SetGlobalVarValue(const KXString& name, const KXString& value)
{
    GlobalVars& vars = TheGlobalVars();
    std::lock_guard<std::mutex> guard(vars.lock);
    vars.values[name] = value;
}
