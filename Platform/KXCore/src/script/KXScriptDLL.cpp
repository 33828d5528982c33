// Loading of a script library and the look-up of its functions.
#include "KXLibrary.h"
#include "KXScriptObject.h"

namespace {

// Names are looked up in upper case, so "Date" and "DATE" find the same function.
std::wstring UpperKey(const KXString& name)
{
    KXString key(name);
    key.MakeUpper();
    return key.wx().ToStdWstring();
}

}  // namespace

CKXScriptDLL::CKXScriptDLL() : m_hDLL(0) {}

CKXScriptDLL::~CKXScriptDLL()
{
    if (m_hDLL)
        KXFreeLibrary(m_hDLL);
}

BOOL CKXScriptDLL::Load(const KXString& baseName)
{
    // One object holds one library for its whole life; the destructor frees it.
    if (m_hDLL) {
        m_szErrorMsg = L"A script library is loaded already.";
        return FALSE;
    }
    m_hDLL = KXLoadLibrary(baseName);
    if (!m_hDLL) {
        m_szErrorMsg = KXString(L"The script library ") + baseName + L" could not be loaded: " + KXGetLibraryError();
        return FALSE;
    }
    auto pCreate = reinterpret_cast<PFN_CreateRegistry>(KXGetProcAddress(m_hDLL, "CreateRegistry"));
    auto pDelete = reinterpret_cast<PFN_DeleteRegistry>(KXGetProcAddress(m_hDLL, "DeleteRegistry"));
    if (!pCreate || !pDelete) {
        m_szErrorMsg = KXString(L"The script library ") + baseName + L" has no registry.";
        return FALSE;
    }
    // The registry is given this object to register its functions with, and is deleted by the
    // library that created it.
    CKXScriptRegistryBase* pRegistry = pCreate();
    pRegistry->RegisterScriptObjects(this);
    pDelete(pRegistry);
    return TRUE;
}

BOOL CKXScriptDLL::AddObject(KXString name)
{
    // For the name "Foo" the library must export both CreateCKXFoo and DeleteCKXFoo; the exported
    // names are case-sensitive, unlike the later look-up.
    const std::string create = "CreateCKX" + name.ToUTF8();
    const std::string destroy = "DeleteCKX" + name.ToUTF8();
    Function function;
    function.name = name;
    function.pCreate = reinterpret_cast<PFN_CreateScriptObject>(KXGetProcAddress(m_hDLL, create.c_str()));
    function.pDelete = reinterpret_cast<PFN_DeleteScriptObject>(KXGetProcAddress(m_hDLL, destroy.c_str()));
    if (!function.pCreate || !function.pDelete) {
        m_szErrorMsg = KXString(L"The script library has no ") + KXString(create.c_str()) + L"/" +
                       KXString(destroy.c_str()) + L": $KX" + name + L" is not available.";
        return FALSE;
    }
    const std::wstring key = UpperKey(name);
    // A name registered twice, even in different case, keeps its first entry and still counts as
    // success.
    if (m_Index.count(key))
        return TRUE;
    // The index stores positions, not pointers, so it stays right while m_Functions grows. The
    // size before push_back is the position of the new entry.
    m_Index[key] = m_Functions.size();
    m_Functions.push_back(function);
    return TRUE;
}

const CKXScriptDLL::Function* CKXScriptDLL::Find(const KXString& name) const
{
    auto it = m_Index.find(UpperKey(name));
    // Null means an unknown name; otherwise the entry still belongs to this object.
    return it == m_Index.end() ? nullptr : &m_Functions[it->second];
}
