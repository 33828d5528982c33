// Function objects made straight from the library's factory pairs, for
// tests that call a function without an engine.
#pragma once

#include "KXScriptObject.h"

#include <gtest/gtest.h>

#include <memory>

namespace kxtest {

struct ScriptObjectDeleter {
    CKXScriptDLL::PFN_DeleteScriptObject pDelete;
    void operator()(CScriptObject* p) const { pDelete(p); }
};
typedef std::unique_ptr<CScriptObject, ScriptObjectDeleter> ScriptObjectPtr;

// The function of that name, bound to pEngine; null (with a test failure)
// when the library or the function is missing.
inline ScriptObjectPtr MakeScriptObject(const wchar_t* name, CKXScriptEngine* pEngine = nullptr)
{
    static CKXScriptDLL* pLibrary = [] {
        auto* p = new CKXScriptDLL;    // kept for the process
        EXPECT_TRUE(p->Load(L"KXScripts")) << p->GetErrorMsg().ToUTF8();
        return p;
    }();
    const CKXScriptDLL::Function* pFunction = pLibrary->Find(name);
    EXPECT_NE(nullptr, pFunction) << KXString(name).ToUTF8();
    if (!pFunction)
        return ScriptObjectPtr(nullptr, ScriptObjectDeleter{nullptr});
    return ScriptObjectPtr(pFunction->pCreate(pEngine, pLibrary->GetHandle()), ScriptObjectDeleter{pFunction->pDelete});
}

}  // namespace kxtest
