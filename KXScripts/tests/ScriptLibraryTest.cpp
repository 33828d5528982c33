// The library frame: registry, exported factory pairs, class records and the
// constructor data of every function.
#include "KXLibrary.h"
#include "KXScriptTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// These types must match the exported functions exactly. The addresses are cast to them unchecked,
// so a different signature would still compile and go wrong only when called.
typedef CScriptObject* (*CreateFn)(CKXScriptEngine*, wxDllType);
typedef void (*DeleteFn)(CScriptObject*);

std::string Narrow(const wchar_t* text) { return KXString(text).ToUTF8(); }

// (field, type, text) of each descriptor, in list order.
std::vector<std::tuple<int, int, std::wstring>> Descriptors(CScriptObject& object)
{
    // Plain tuples let two objects be compared as a whole, in order, with a readable difference if
    // they disagree.
    std::vector<std::tuple<int, int, std::wstring>> out;
    for (wxObject* p : object.GetScriptParmList()->m_listimpl) {
        auto* parm = dynamic_cast<CKXScriptParmProperties*>(p);
        // An entry of the wrong type is recorded as a failure and then skipped, so that the
        // remaining entries are still read.
        EXPECT_NE(nullptr, parm);
        if (parm)
            out.emplace_back(parm->GetFieldNum(), parm->GetFieldType(), parm->GetFieldText().wx().ToStdWstring());
    }
    return out;
}

class ScriptLibrary : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so the tests can rely on a loaded
    // library.
    void SetUp() override { ASSERT_TRUE(m_Library.Load(L"KXScripts")) << m_Library.GetErrorMsg().ToUTF8(); }
    CKXScriptDLL m_Library;
};

TEST_F(ScriptLibrary, RegistryAnnouncesSixtyNamesInTableOrder)
{
    // The count is asserted because the reads below go up to index 59.
    ASSERT_EQ(60, m_Library.GetCount()) << m_Library.GetErrorMsg().ToUTF8();
    EXPECT_EQ(KXString(L"SetGlobalVar"), m_Library.GetAt(0).name);
    EXPECT_EQ(KXString(L"FileArray"), m_Library.GetAt(42).name);
    EXPECT_EQ(KXString(L"Prod"), m_Library.GetAt(59).name);
    // Scale has an exported factory pair but is not announced, so a search by name must not find
    // it.
    EXPECT_EQ(nullptr, m_Library.Find(L"Scale"));
    // The search takes no notice of case.
    EXPECT_NE(nullptr, m_Library.Find(L"fullname"));

    auto create = reinterpret_cast<CKXScriptRegistryBase* (*)()>(KXGetProcAddress(m_Library.GetHandle(), "CreateRegistry"));
    auto destroy = reinterpret_cast<void (*)(CKXScriptRegistryBase*)>(KXGetProcAddress(m_Library.GetHandle(), "DeleteRegistry"));
    ASSERT_TRUE(create && destroy);
    CKXScriptRegistryBase* pRegistry = create();
    EXPECT_EQ(1, pRegistry->GetVersion());
    EXPECT_EQ(1, pRegistry->GetExtType());
    EXPECT_EQ(std::wstring(L"CKXScriptRegistry"), pRegistry->GetClassInfo()->GetClassName());
    EXPECT_EQ(std::wstring(L"wxObject"), pRegistry->GetClassInfo()->GetBaseClassName1());
    // The names are registered already from loading. Doing it again reports all 60, yet the count
    // stays at 60, so a known name is not entered twice.
    EXPECT_EQ(60, pRegistry->RegisterScriptObjects(&m_Library));
    EXPECT_EQ(60, m_Library.GetCount());
    destroy(pRegistry);
    // The delete function must accept a null pointer.
    destroy(nullptr);
}

TEST_F(ScriptLibrary, EveryFunctionHasItsPairRecordAndConstructorData)
{
    // Counts the functions of each category while the loop runs; the totals are checked once at
    // the end.
    std::map<std::wstring, int> categories;
    CKXScriptEngine engine;
    for (const KXScriptInfo& info : kKXScriptTable) {
        SCOPED_TRACE(Narrow(info.name));
        const std::string name = Narrow(info.name);
        // The exported names are built from the table name: RandStr gives CreateCKXRandStr and
        // DeleteCKXRandStr. A table row without a matching pair stops the test here, before a null
        // address is called.
        auto create = reinterpret_cast<CreateFn>(KXGetProcAddress(m_Library.GetHandle(), ("CreateCKX" + name).c_str()));
        auto destroy = reinterpret_cast<DeleteFn>(KXGetProcAddress(m_Library.GetHandle(), ("DeleteCKX" + name).c_str()));
        ASSERT_TRUE(create && destroy);
        destroy(nullptr);

        CScriptObject* pObject = create(&engine, m_Library.GetHandle());
        EXPECT_EQ(&engine, pObject->GetParent());
        EXPECT_EQ(m_Library.GetHandle(), pObject->GetDLL());
        EXPECT_EQ(KXString(info.name), pObject->GetName());
        EXPECT_EQ(KXString(info.description), pObject->GetDescription());
        EXPECT_EQ(KXString(info.syntax), pObject->GetParameterDesc());
        // The table may leave the codes null; the object then has an empty text, so both are
        // compared in that form.
        EXPECT_EQ(KXString(info.codes ? info.codes : L""), pObject->GetParmDef());
        EXPECT_EQ(KXString(info.category), pObject->GetCategory());
        EXPECT_EQ(1, pObject->GetType());
        EXPECT_EQ(0, pObject->GetReturnType());
        // A new object holds no argument values yet.
        EXPECT_EQ(0, pObject->GetIntCnt() + pObject->GetFltCnt() + pObject->GetStrCnt());
        ++categories[info.category];

        const std::wstring className = L"CKX" + std::wstring(info.name);
        const wxClassInfo* pClass = wxClassInfo::FindClass(className);
        ASSERT_NE(nullptr, pClass);
        EXPECT_EQ(std::wstring(L"CScriptObject"), pClass->GetBaseClassName1());
        // The record found by name must be the very one the object reports, not merely one with
        // the same name.
        EXPECT_EQ(pClass, pObject->GetClassInfo());
        // Creates the object through its class record, which passes neither engine nor library
        // handle. Both must therefore be empty, while the constructor data has to agree with that
        // of the object from the factory.
        auto* pByName = dynamic_cast<CScriptObject*>(pClass->CreateObject());
        ASSERT_NE(nullptr, pByName);
        EXPECT_EQ(nullptr, pByName->GetParent());
        EXPECT_EQ(0, pByName->GetDLL());
        EXPECT_EQ(pObject->GetName(), pByName->GetName());
        EXPECT_EQ(pObject->GetParmDef(), pByName->GetParmDef());
        EXPECT_EQ(Descriptors(*pObject), Descriptors(*pByName));
        // The two objects go back by different ways: this one came from the class record and is
        // deleted here, the other is returned to the library's delete function.
        delete pByName;
        destroy(pObject);
    }
    // The counts add up to 61, one more than the 60 names the registry announces.
    EXPECT_EQ((std::map<std::wstring, int>{{L"Test Info", 18},
                                           {L"Names and Addresses", 13},
                                           {L"String Manipulation", 12},
                                           {L"Random Strings", 6},
                                           {L"Random Numbers", 4},
                                           {L"Dates and Numbers", 4},
                                           {L"Numerical Manipulation", 3},
                                           {L"File Access", 1}}),
              categories);
}

TEST_F(ScriptLibrary, ConstructorTextsAreThoseOfTheMasterTable)
{
    // Rows written out as the table states them, apart from the library's
    // own table.
    const struct {
        // Counted from 1, unlike the index of GetAt, so one is taken off below: Phone, at place
        // 40, is read at index 39.
        int place;
        const char* name;
        const wchar_t* category;
        const wchar_t* codes;
        const wchar_t* syntax;
        const wchar_t* description;
    } rows[] = {
        {1, "SetGlobalVar", L"Test Info", L"ss", L"$KXSetGlobalVar(\"VarName\",\"Value\")",
         L"Stores an identifier with a value for later use by $KXGetGlobalVar."},
        {15, "RandStr", L"Random Strings", L"nK", L"$KXRandStr( n, constant, [1..255], [1..255] )",
         L"Generates a random string of length n."},
        {22, "Date", L"Dates and Numbers", L"S", L"$KXDate(\"mm/dd/yyyy\", \"mm/dd/yyyy\")",
         L"Generates a random date between a start and an end date."},
        {40, "Phone", L"Names and Addresses", L"", L"$KXPhone", L"Randomly generates a phone number."},
        {44, "Node", L"Test Info", L"", L"test", L"Generates node number of the current user."},
        {57, "Format", L"Numerical Manipulation", L"sN", L"$KXFormat(Format string, n1, n2, ..., n16)",
         L"Formats a series of numbers."},
        {60, "Prod", L"Numerical Manipulation", L"F", L"$KXProd(f1, f2, f3, ...)", L"Multiplies a series of numbers."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(KXString(row.name), m_Library.GetAt(row.place - 1).name);
        const std::string name(row.name);
        auto create = reinterpret_cast<CreateFn>(KXGetProcAddress(m_Library.GetHandle(), ("CreateCKX" + name).c_str()));
        auto destroy = reinterpret_cast<DeleteFn>(KXGetProcAddress(m_Library.GetHandle(), ("DeleteCKX" + name).c_str()));
        ASSERT_TRUE(create && destroy);
        // Neither an engine nor a library handle is given, as the texts must not depend on them.
        CScriptObject* pObject = create(nullptr, 0);
        EXPECT_EQ(KXString(row.category), pObject->GetCategory());
        EXPECT_EQ(KXString(row.codes), pObject->GetParmDef());
        EXPECT_EQ(KXString(row.syntax), pObject->GetParameterDesc());
        EXPECT_EQ(KXString(row.description), pObject->GetDescription());
        destroy(pObject);
    }
}

TEST_F(ScriptLibrary, DescriptorsFollowTheirOrder)
{
    auto create = reinterpret_cast<CreateFn>(KXGetProcAddress(m_Library.GetHandle(), "CreateCKXRandStr"));
    auto destroy = reinterpret_cast<DeleteFn>(KXGetProcAddress(m_Library.GetHandle(), "DeleteCKXRandStr"));
    ASSERT_TRUE(create && destroy);
    CScriptObject* pObject = create(nullptr, 0);
    const auto parms = Descriptors(*pObject);
    // The size is asserted first because the checks read up to index 5. Each tuple holds field
    // number, type and text, in that order; only three of the six entries are compared.
    ASSERT_EQ(6u, parms.size());
    EXPECT_EQ(std::make_tuple(2, 3, std::wstring(L"Mode:")), parms[1]);
    // The choices of the mode field stand in one text, separated by semicolons.
    EXPECT_EQ(std::make_tuple(5, 7, std::wstring(L"ANY;ALPHA;ALPHA_NUM;ALPHA_UPPER;ALPHA_LOWER;NUM;RANGE")), parms[4]);
    EXPECT_EQ(std::make_tuple(102, 3, std::wstring(L"Type the length and retrieval criteria.")), parms[5]);
    destroy(pObject);
}

}  // namespace
