// The bases of the script functions ($KX<Name>(...)) and of the library that
// holds them. A function object belongs to one script engine (one virtual
// user) and is used by one thread at a time.
//
// Arguments of a call reach a function on three stacks, one per kind
// (integers, floating-point numbers, strings), each numbered from 0 in order
// of appearance. Which stack an argument goes to is decided by the
// function's argument codes (SetParmDef): "n"/"N" integers, "F" floats,
// "s"/"S"/"k"/"K"/"p" strings; an uppercase letter repeats to the end of the
// list. A string argument may carry a modifier after a colon.
#pragma once

#include "ZRVCollections.h"

#include <wx/dynlib.h>
#include <wx/object.h>

#include <cstddef>
#include <unordered_map>
#include <vector>

class CKXScriptEngine;
class CKXScriptDLL;
class CTestParms;
class CXact;

// One line of a function's input dialog.
class KX_EXPORT CKXScriptParmProperties : public wxObject {
public:
    enum { null_type = 0, s_short, l_long, str_string, f_float, d_double, dt_date, c_constant, lst_listctrl };

    CKXScriptParmProperties() : m_iFieldNumber(0), m_iFieldDataType(null_type) {}
    CKXScriptParmProperties(int nField, int nType, const KXString& text)
        : m_iFieldNumber(nField), m_iFieldDataType(nType), m_csFieldText(text) {}
    ~CKXScriptParmProperties() override {}

    void SetFieldNum(int n) { m_iFieldNumber = n; }
    int GetFieldNum() const { return m_iFieldNumber; }
    void SetFieldType(int type) { m_iFieldDataType = type; }
    int GetFieldType() const { return m_iFieldDataType; }
    void SetFieldText(const KXString& text) { m_csFieldText = text; }
    const KXString& GetFieldText() const { return m_csFieldText; }

    bool IsFieldTypeNull() const { return m_iFieldDataType == null_type; }
    bool IsFieldTypeShort() const { return m_iFieldDataType == s_short; }
    bool IsFieldTypeLong() const { return m_iFieldDataType == l_long; }
    bool IsFieldTypeString() const { return m_iFieldDataType == str_string; }
    bool IsFieldTypeFloat() const { return m_iFieldDataType == f_float; }
    bool IsFieldTypeDouble() const { return m_iFieldDataType == d_double; }
    bool IsFieldTypeDate() const { return m_iFieldDataType == dt_date; }
    bool IsFieldTypeConstant() const { return m_iFieldDataType == c_constant; }
    bool IsFieldTypeListctrl() const { return m_iFieldDataType == lst_listctrl; }

    int m_iFieldNumber;
    int m_iFieldDataType;
    KXString m_csFieldText;
};

class KX_EXPORT CScriptObject : public wxObject {
    wxDECLARE_ABSTRACT_CLASS(CScriptObject);

public:
    enum { null_type = 0, s_short, l_long, str_string, f_float, d_double, dt_date, c_constant, lst_listctrl };
    // Results: lifecycle calls answer SCRIPT_NORMAL, Execute SCRIPT_SUCCESS;
    // SCRIPT_FAILURE from either is a failure.
    enum { SCRIPT_SUCCESS = 1, SCRIPT_NORMAL = -1, SCRIPT_FAILURE = -100 };

    CScriptObject();
    // Deletes what is left in the parameter list.
    ~CScriptObject() override;
    CScriptObject(const CScriptObject&) = delete;
    CScriptObject& operator=(const CScriptObject&) = delete;

    // ---- Virtual operations, in table order.

    virtual int PreBenchmark() { return SCRIPT_NORMAL; }
    virtual int PreIteration() { return SCRIPT_NORMAL; }
    // Evaluates one call with the arguments on the stacks into *pResult.
    virtual int Execute(KXString* pResult) = 0;
    virtual int PostIteration() { return SCRIPT_NORMAL; }
    virtual int PostBenchmark() { return SCRIPT_NORMAL; }
    // Appends the function's argument descriptors to the parameter list.
    virtual void LoadScriptData() {}

    // ---- What the function is.

    void SetName(const KXString& text) { m_szName = text; }
    const KXString& GetName() const { return m_szName; }
    void SetDescription(const KXString& text) { m_szDescription = text; }
    const KXString& GetDescription() const { return m_szDescription; }
    void SetParameterDesc(const KXString& text) { m_szParameterDesc = text; }
    const KXString& GetParameterDesc() const { return m_szParameterDesc; }
    void SetParmDef(const KXString& codes) { m_szParmDef = codes; }
    const KXString& GetParmDef() const { return m_szParmDef; }
    void SetCategory(const KXString& text) { m_szCategory = text; }
    const KXString& GetCategory() const { return m_szCategory; }
    void SetType(int type) { m_nType = type; }
    int GetType() const { return m_nType; }
    void SetReturnType(int type) { m_nReturnType = type; }
    int GetReturnType() const { return m_nReturnType; }

    // The argument descriptors (CKXScriptParmProperties); the object owns them.
    CZRVObList* GetScriptParmList() { return &m_ScriptParmList; }
    // Deletes the descriptors, from the last to the first.
    void DeleteScriptParms();

    // ---- Arguments of the current call. An index beyond a stack gives 0,
    // 0.0 or an empty text.

    void ClearStack();
    int GetIntCnt() const { return static_cast<int>(m_IntStack.size()); }
    int GetFltCnt() const { return static_cast<int>(m_FltStack.size()); }
    int GetStrCnt() const { return static_cast<int>(m_StrStack.size()); }
    int GetIntParm(int i) const;
    double GetFltParm(int i) const;
    KXString GetStrParm(int i) const;
    KXString GetStrModifier(int i) const;

    // Filled by the engine before each call.
    void PushIntParm(int value) { m_IntStack.push_back(value); }
    void PushFltParm(double value) { m_FltStack.push_back(value); }
    void PushStrParm(const KXString& text, const KXString& modifier);
    void PushStrParm(KXString&& text, KXString&& modifier);
    void SetXact(CXact* pXact) { m_pXact = pXact; }

    // ---- The context of the engine.

    // A seed for one of the function's generators (0 without an engine).
    int GetSeed();
    // The virtual user's test parameters; null without an engine.
    CTestParms* GetTestParms() const;
    // The job that evaluates the call; null outside a job.
    CXact* GetXact() const { return m_pXact; }
    // The virtual user's variables; null without an engine.
    CZRVMapStringToString* GetVarStore() const;
    // The longest text the engine makes (its default without an engine).
    size_t GetMaxTextLength() const;
    CKXScriptEngine* GetParent() const { return m_pParent; }
    wxDllType GetDLL() const { return m_hDLL; }

    // Variables shared by every virtual user of the process (locked). A name
    // that was never set gives an empty text.
    KXString GetGlobalVarValue(const KXString& name);
    void SetGlobalVarValue(const KXString& name, const KXString& value);

    // The text the engine reports when Execute fails.
    void SetErrorMsg(const KXString& text) { m_szErrorMsg = text; }
    const KXString& GetErrorMsg() const { return m_szErrorMsg; }
    void ClearErrorMsg() { m_szErrorMsg.Empty(); }

protected:
    CKXScriptEngine* m_pParent;     // not owned
    wxDllType m_hDLL;               // the library the object comes from

private:
    KXString m_szName;
    KXString m_szDescription;
    KXString m_szParameterDesc;
    KXString m_szParmDef;
    KXString m_szCategory;
    int m_nType;
    int m_nReturnType;
    CZRVObList m_ScriptParmList;
    KXString m_szErrorMsg;
    CXact* m_pXact;

    std::vector<int> m_IntStack;
    std::vector<double> m_FltStack;
    std::vector<KXString> m_StrStack;
    std::vector<KXString> m_ModifierStack;
};

// Base of a script library's registry: the library announces its functions
// to the loading CKXScriptDLL through RegisterScriptObjects.
class KX_EXPORT CKXScriptRegistryBase : public wxObject {
public:
    CKXScriptRegistryBase() : m_nVersion(0), m_nExtType(0) {}
    ~CKXScriptRegistryBase() override {}

    // Announces the names (CKXScriptDLL::AddObject); answers their number.
    virtual int RegisterScriptObjects(CKXScriptDLL* pDLL)
    {
        (void)pDLL;
        return 0;
    }

    void SetVersion(int version) { m_nVersion = version; }
    int GetVersion() const { return m_nVersion; }
    void SetExtType(int type) { m_nExtType = type; }
    int GetExtType() const { return m_nExtType; }

protected:
    int m_nVersion;
    int m_nExtType;
};

// A loaded script library: its handle and, for every announced name, the
// exported factory pair CreateCKX<Name>/DeleteCKX<Name>.
class KX_EXPORT CKXScriptDLL {
public:
    typedef CScriptObject* (*PFN_CreateScriptObject)(CKXScriptEngine* pParent, wxDllType hDLL);
    typedef void (*PFN_DeleteScriptObject)(CScriptObject* pObj);
    typedef CKXScriptRegistryBase* (*PFN_CreateRegistry)();
    typedef void (*PFN_DeleteRegistry)(CKXScriptRegistryBase* pObj);

    struct Function {
        KXString name;                      // as announced
        PFN_CreateScriptObject pCreate;
        PFN_DeleteScriptObject pDelete;
    };

    CKXScriptDLL();
    // Unloads the library: every object made from it must be gone by then.
    ~CKXScriptDLL();
    CKXScriptDLL(const CKXScriptDLL&) = delete;
    CKXScriptDLL& operator=(const CKXScriptDLL&) = delete;

    // Loads lib<baseName>.so and has its registry announce the functions.
    // FALSE (see GetErrorMsg) when the library or its registry is missing; an
    // announced name without its factory pair stays unknown.
    BOOL Load(const KXString& baseName);
    // Records an announced function; FALSE when the library lacks its pair.
    BOOL AddObject(KXString name);

    // The function of that name (letter case ignored); null when unknown.
    const Function* Find(const KXString& name) const;
    int GetCount() const { return static_cast<int>(m_Functions.size()); }
    const Function& GetAt(int i) const { return m_Functions[static_cast<size_t>(i)]; }
    wxDllType GetHandle() const { return m_hDLL; }
    const KXString& GetErrorMsg() const { return m_szErrorMsg; }

private:
    wxDllType m_hDLL;
    std::vector<Function> m_Functions;
    std::unordered_map<std::wstring, size_t> m_Index;   // upper-case name -> function
    KXString m_szErrorMsg;
};
