/*
 * Keeps named texts between script calls, either in the variable store of the user or among the
 * global variables. The four setters differ only in the two flags they pass to StoreVariable:
 * which place to write to and whether to return the value. The getters read the same places back.
 * The user counter is an ordinary entry in the user's store, created by PreBenchmark and advanced
 * by each Execute, so PreBenchmark has to run before the first call.
 */
#include "KXScriptVariables.h"

#include <cwchar>

KX_SCRIPT_IMPLEMENT(SetVar)
KX_SCRIPT_IMPLEMENT(SetVarRtn)
KX_SCRIPT_IMPLEMENT(GetVar)
KX_SCRIPT_IMPLEMENT(SetGlobalVar)
KX_SCRIPT_IMPLEMENT(SetGlobalVarRtn)
KX_SCRIPT_IMPLEMENT(GetGlobalVar)
KX_SCRIPT_IMPLEMENT(UserCounter)

namespace {

// The counter shares its store with $KXSetVar and $KXGetVar, so a script that uses this name reads
// or changes the counter.
const wchar_t kUserCounter[] = L"KXUserCounter";

void AddSetterParms(CScriptObject& object)
{
    KXAddScriptParms(object, {{1, CScriptObject::str_string, L"Variable Name:"},
                              {2, CScriptObject::str_string, L"Text to Store:"},
                              {102, CScriptObject::str_string, L"Type the appropriate text and stored text parameter."}});
}

void AddGetterParms(CScriptObject& object)
{
    KXAddScriptParms(object, {{1, CScriptObject::str_string, L"Variable:"},
                              {102, CScriptObject::str_string, L"Type the variable to be retrieved."}});
}

// Stores string 1 under the name in string 0, in the user's variables or in
// the shared ones; the result is the value when returnValue is set, else
// empty. A call needs both strings and a name.
int StoreVariable(CScriptObject& object, KXString* pResult, bool global, bool returnValue)
{
    if (object.GetStrCnt() < 2) {
        object.SetErrorMsg(L"A variable name and a value are needed.");
        return CScriptObject::SCRIPT_FAILURE;
    }
    const KXString name = object.GetStrParm(0);
    const KXString value = object.GetStrParm(1);
    // An empty name fails before anything is stored, and without setting a message.
    if (name.IsEmpty())
        return CScriptObject::SCRIPT_FAILURE;
    if (global) {
        object.SetGlobalVarValue(name, value);
    } else {
        CZRVMapStringToString* pStore = object.GetVarStore();
        if (!pStore)
            return CScriptObject::SCRIPT_FAILURE;
        pStore->SetAt(name, value);
    }
    if (returnValue)
        *pResult = value;
    else
        pResult->Empty();
    return CScriptObject::SCRIPT_SUCCESS;
}

}  // namespace

void CKXSetVar::LoadScriptData() { AddSetterParms(*this); }
void CKXSetVarRtn::LoadScriptData() { AddSetterParms(*this); }
void CKXSetGlobalVar::LoadScriptData() { AddSetterParms(*this); }
void CKXSetGlobalVarRtn::LoadScriptData() { AddSetterParms(*this); }
void CKXGetVar::LoadScriptData() { AddGetterParms(*this); }
void CKXGetGlobalVar::LoadScriptData() { AddGetterParms(*this); }

int CKXSetVar::Execute(KXString* pResult) { return StoreVariable(*this, pResult, false, false); }
int CKXSetVarRtn::Execute(KXString* pResult) { return StoreVariable(*this, pResult, false, true); }
int CKXSetGlobalVar::Execute(KXString* pResult) { return StoreVariable(*this, pResult, true, false); }
int CKXSetGlobalVarRtn::Execute(KXString* pResult) { return StoreVariable(*this, pResult, true, true); }

int CKXGetVar::Execute(KXString* pResult)
{
    CZRVMapStringToString* pStore = GetVarStore();
    if (GetStrCnt() == 0 || !pStore)
        return SCRIPT_FAILURE;
    // Looked up into a local first, so an unknown name fails with pResult untouched.
    KXString value;
    if (!pStore->Lookup(GetStrParm(0), value))
        return SCRIPT_FAILURE;
    *pResult = value;
    return SCRIPT_SUCCESS;
}

int CKXGetGlobalVar::Execute(KXString* pResult)
{
    // Only a missing argument fails here. Unlike $KXGetVar, an unknown name is not told apart:
    // whatever GetGlobalVarValue gives is returned as a success.
    if (GetStrCnt() == 0)
        return SCRIPT_FAILURE;
    *pResult = GetGlobalVarValue(GetStrParm(0));
    return SCRIPT_SUCCESS;
}

int CKXUserCounter::PreBenchmark()
{
    CZRVMapStringToString* pStore = GetVarStore();
    KXString value;
    // Starts the counter at 1 only if it is absent, so a further counter object on the same store
    // does not set it back. A null store is passed over here and makes Execute fail later.
    if (pStore && !pStore->Lookup(kUserCounter, value))
        pStore->SetAt(kUserCounter, L"1");
    return SCRIPT_NORMAL;
}

int CKXUserCounter::Execute(KXString* pResult)
{
    CZRVMapStringToString* pStore = GetVarStore();
    if (!pStore)
        return SCRIPT_FAILURE;
    const KXString value = pStore->GetValue(kUserCounter);
    // Text that does not begin with a number reads as 0, so the count goes on from there with 1.
    const int counter = static_cast<int>(std::wcstol(value, nullptr, 10));
    pResult->Format(L"%d", counter);
    KXString next;
    // Returns the value before the increase: the first call gives 1 and stores 2. The addition is
    // unsigned because signed overflow at INT_MAX would be undefined; the count wraps to the
    // negative end instead.
    next.Format(L"%d", static_cast<int>(static_cast<unsigned int>(counter) + 1u));
    pStore->SetAt(kUserCounter, next);
    return SCRIPT_SUCCESS;
}
