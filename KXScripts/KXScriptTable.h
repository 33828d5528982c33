// The frame every script function of the library shares: the master table of
// the functions, the construction protocol and the macros that declare a
// function class and define its class record, constructor, destructor and
// exported factory pair CreateCKX<Name>/DeleteCKX<Name>.
//
// A function family declares its classes with KX_SCRIPT_DECLARE(Name) and
// defines them with KX_SCRIPT_IMPLEMENT(Name) (one line per class); the texts
// come from the table below.
#pragma once

#include "KXScriptEngine.h"
#include "KXScriptObject.h"

#include <initializer_list>
#include <type_traits>

// X(place, Name, category, argument codes or nullptr, syntax, description).
// Place is the order in which the registry announces the name; 0: never
// announced.
#define KX_SCRIPT_TABLE(X) \
    X(1, SetGlobalVar, L"Test Info", L"ss", L"$KXSetGlobalVar(\"VarName\",\"Value\")", \
      L"Stores an identifier with a value for later use by $KXGetGlobalVar.") \
    X(2, SetGlobalVarRtn, L"Test Info", L"ss", L"$KXSetGlobalVarRtn(\"VarKey\",\"Value\")", \
      L"Set variable to Value with Value returned.") \
    X(3, GetGlobalVar, L"Test Info", L"s", L"$KXGetGlobalVar(\"VarName\")", \
      L"Retrieves a previously stored value using $KXSetGlobalVar.") \
    X(4, SetVar, L"Test Info", L"ss", L"$KXSetVar(\"VarName\",\"Value\")", \
      L"Stores an identifier with a value for later use by $KXGetVar.") \
    X(5, SetVarRtn, L"Test Info", L"ss", L"$KXSetVarRtn(\"VarKey\",\"Value\")", \
      L"Set VarKey to Value with Value returned.") \
    X(6, GetVar, L"Test Info", L"s", L"$KXGetVar(\"VarName\")", \
      L"Retrieves a previously stored value using $KXSetVar.") \
    X(7, Rand, L"Random Numbers", L"n", L"$KXRand(nMax)", \
      L"Generates a random number between zero and nMax.") \
    X(8, URand, L"Random Numbers", L"n", L"$KXURand(nMax)", \
      L"Generates a non repeating random number between 1 and nMax.") \
    X(9, RandRange, L"Random Numbers", L"nn", L"$KXRandRange( nMin, nMax)", \
      L"Generates a random integer between nMin and nMax.") \
    X(10, URandRange, L"Random Numbers", L"nn", L"$KXURandRange(nMin, nMax)", \
      L"Generates a unique random integer between nMin and nMax.") \
    X(11, List, L"Random Strings", L"kS", L"$KXList(Mode, string1, string2, ..., stringN)", \
      L"Selects an item from a list.") \
    X(12, RandList, L"Random Strings", L"S", L"$KXRandList(string1, string2, ..., stringN)", \
      L"Randomly selects an item from a list.") \
    X(13, RandMultiList, L"Random Strings", L"S", L"$KXRandMultiList( string1:20, string2:20, ..., stringN:60)", \
      L"Randomly selects multiple items based on probabilities from a list.") \
    X(14, URandList, L"Random Strings", L"S", L"$KXURandList( string1, string2, ..., stringN)", \
      L"Randomly selects unique items from a list.") \
    X(15, RandStr, L"Random Strings", L"nK", L"$KXRandStr( n, constant, [1..255], [1..255] )", \
      L"Generates a random string of length n.") \
    X(16, UserID, L"Test Info", nullptr, L"$KXUserID()", \
      L"Generates the current virtual user ID.") \
    X(17, NumberOfIterations, L"Test Info", nullptr, L"$KXNumberOfIterations()", \
      L"Generates the current number of iterations for the test executing.") \
    X(18, Userload, L"Test Info", nullptr, L"$KXUserload()", \
      L"Generates the current user load.") \
    X(19, PrevUserload, L"Test Info", nullptr, L"$KXPrevUserload()", \
      L"Generates the previous user load.") \
    X(20, NextUserload, L"Test Info", nullptr, L"$KXNextUserload()", \
      L"Generates the next user load.") \
    X(21, MaxUserload, L"Test Info", nullptr, L"$KXMaxUserload()", \
      L"Generates the maximum user load.") \
    X(22, Date, L"Dates and Numbers", L"S", L"$KXDate(\"mm/dd/yyyy\", \"mm/dd/yyyy\")", \
      L"Generates a random date between a start and an end date.") \
    X(23, CurrentDate, L"Dates and Numbers", L"S", L"$KXCurrentDate(format)", \
      L"Generates the current date.") \
    X(24, CurrentDateTime, L"Dates and Numbers", L"S", L"$KXCurrentDateTime(format)", \
      L"Generates the current date and time.") \
    X(25, UserCounter, L"Test Info", nullptr, L"$KXUserCounter()", \
      L"Generates the counter for each user.") \
    X(26, RunID, L"Test Info", nullptr, L"$KXRunID()", \
      L"Returns the current run number ID.") \
    X(27, Profile, L"Test Info", L"k", L"$KXProfile(CONSTANT)", \
      L"Retrieves a profile item.") \
    X(28, FullName, L"Names and Addresses", nullptr, L"$KXFullname()", \
      L"Generates a random full name string.") \
    X(29, FirstName, L"Names and Addresses", nullptr, L"$KXFirstName()", \
      L"Generates a first name string.") \
    X(30, LastName, L"Names and Addresses", nullptr, L"$KXLastName()", \
      L"Generates a last name string.") \
    X(31, MiddleInitial, L"Names and Addresses", nullptr, L"$KXMiddleInitial()", \
      L"Generates a middle initial string.") \
    X(32, EMail, L"Names and Addresses", nullptr, L"$KXEmail()", \
      L"Generates an e-mail address string.") \
    X(33, Company, L"Names and Addresses", nullptr, L"$KXCompany()", \
      L"Generates a company name string.") \
    X(34, Address, L"Names and Addresses", nullptr, L"$KXAddress()", \
      L"Randomly generates a street address.") \
    X(35, Address2, L"Names and Addresses", nullptr, L"$KXAddress2()", \
      L"Randomly generates a line 2 street address.") \
    X(36, City, L"Names and Addresses", nullptr, L"$KXCity()", \
      L"Randomly generates a city name.") \
    X(37, State, L"Names and Addresses", nullptr, L"$KXState()", \
      L"Randomly generates a state name.") \
    X(38, ZipCode, L"Names and Addresses", nullptr, L"$KXZipCode()", \
      L"Randomly generates a zipcode.") \
    X(39, Country, L"Names and Addresses", nullptr, L"$KXCountry()", \
      L"Randomly generates a country name.") \
    X(40, Phone, L"Names and Addresses", nullptr, L"$KXPhone", \
      L"Randomly generates a phone number.") \
    X(41, CreditCard, L"Random Strings", nullptr, L"$KXCreditCard()", \
      L"Generates a random credit card number.") \
    X(42, CreditCardExp, L"Dates and Numbers", nullptr, L"$KXCreditCardExp()", \
      L"Generates a credit card expiration date.") \
    X(43, FileArray, L"File Access", L"pkN", L"$KXFileArray(Filename, Mode, [,nColumn],[,nRow])", \
      L"Selects an item from a list in a file.") \
    X(44, Node, L"Test Info", nullptr, L"test", \
      L"Generates node number of the current user.") \
    X(45, MaxNode, L"Test Info", nullptr, L"$KXMaxNode", \
      L"Generates the total number of nodes.") \
    X(46, Asc, L"String Manipulation", L"s", L"$KXAsc(string)", \
      L"Generates the ANSI value of the first character of a string.") \
    X(47, Chr, L"String Manipulation", L"n", L"$KXChr(n)", \
      L"Generates the character associated with the specified numeric ANSI value.") \
    X(48, Len, L"String Manipulation", L"s", L"$KXLen(string)", \
      L"Generates the length of a string.") \
    X(49, Left, L"String Manipulation", L"sn", L"$KXLeft(string, length)", \
      L"Generates the left most n characters of a string.") \
    X(50, Lower, L"String Manipulation", L"s", L"$KXLower(string)", \
      L"Generates a string in all lowercase.") \
    X(51, TrimLeft, L"String Manipulation", L"s", L"$KXTrimLeft(string)", \
      L"Removes leading spaces from a string.") \
    X(52, Mid, L"String Manipulation", L"snn", L"$KXMid(string, nStart, nCount)", \
      L"Generates nCount characters in a string starting with the nStart character.") \
    X(53, Right, L"String Manipulation", L"sn", L"$KXRight(string, nCount)", \
      L"Generates the right nCount characters of a string.") \
    X(54, TrimRight, L"String Manipulation", L"s", L"$KXTrimRight(string)", \
      L"Removes trailing spaces from a string.") \
    X(55, Trim, L"String Manipulation", L"s", L"$KXTrim(string)", \
      L"Trims leading and trailing spaces from a string.") \
    X(56, Upper, L"String Manipulation", L"s", L"$KXUpper(string)", \
      L"Generates a string in all uppercase.") \
    X(57, Format, L"Numerical Manipulation", L"sN", L"$KXFormat(Format string, n1, n2, ..., n16)", \
      L"Formats a series of numbers.") \
    X(58, Concat, L"String Manipulation", L"S", L"$KXConcat(string1, string2, ..., stringN)", \
      L"Concatenates a series of strings.") \
    X(59, Sum, L"Numerical Manipulation", L"F", L"$KXSum(f1, f2, f3, ...)", \
      L"Totals a series of numbers.") \
    X(60, Prod, L"Numerical Manipulation", L"F", L"$KXProd(f1, f2, f3, ...)", \
      L"Multiplies a series of numbers.") \
    X(0, Scale, L"Test Info", nullptr, L"$KXScale()", \
      L"Generates the scale factor for the current transaction.")

// One row of the master table, built by KX_SCRIPT_INFO_ROW as an aggregate, so the members must
// stay in the order of that macro's braces. The five texts share one pointer type: swapping two of
// them would still compile and put, say, the category where the name belongs. The texts are string
// literals, which live as long as the library is loaded, so nothing owns or frees them.
// RegisterScriptObjects reads place and name; KXInitScriptObject reads the texts.
struct KXScriptInfo {
    // RegisterScriptObjects only tests this for 0 and does not sort by it: the names go out in the
    // order of the rows. The numbers match that order as long as a new row is put where its number
    // belongs, and a row inserted in the middle shifts every later announcement whatever number it
    // carries.
    int place;
    // The bare Name, such as L"Left", without the CKX of the class and its factories or the $KX of
    // the syntax text. AddObject and SetName both get this one text, so the announced name and the
    // name of the object cannot drift apart.
    const wchar_t* name;
    const wchar_t* category;
    // Null where the row describes no arguments; KXInitScriptObject then does not call SetParmDef.
    // Otherwise the codes have to agree with what Execute reads: Left has L"sn" and reads string 0
    // and integer 0, Mid has L"snn" and reads string 0 and integers 0 and 1. Each kind counts from
    // 0 on its own, so a change of codes means checking the indexes in Execute too.
    const wchar_t* codes;
    const wchar_t* syntax;
    const wchar_t* description;
};

// Pastes L onto the argument exactly as it is spelled: "Left" becomes L"Left".
#define KX_SCRIPT_WIDEN2(x) L##x
// The extra level lets an argument that is itself a macro expand first. Operands of ## are not
// expanded, so the inner macro used directly on such an argument would paste L onto the macro's
// name instead of its text.
#define KX_SCRIPT_WIDEN(x) KX_SCRIPT_WIDEN2(x)
// Turns a table row into one initializer of KXScriptInfo. Name is only stringized here, so even a
// macro of the same name would not alter the text. The trailing comma separates the rows, and a
// braced initializer list allows it after the last one.
#define KX_SCRIPT_INFO_ROW(place, Name, category, codes, syntax, description) \
    {place, KX_SCRIPT_WIDEN(#Name), category, codes, syntax, description},
// Turns the same row into one enumerator and ignores all but Name. It must take all six
// parameters, because the table passes six to whichever macro it is given.
#define KX_SCRIPT_INDEX_ROW(place, Name, category, codes, syntax, description) KX_SCRIPT_INDEX_##Name,

// Being inline, this is one array for the whole library although many source files include the
// header. Being constexpr, it is filled before any code runs, so a script object or registry built
// during static initialization already finds its rows.
inline constexpr KXScriptInfo kKXScriptTable[] = {KX_SCRIPT_TABLE(KX_SCRIPT_INFO_ROW)};
// Positions in kKXScriptTable, made from the same rows and so in step with it by construction.
// They count from 0 and have nothing to do with place: Rand has place 7 but index 6, and Scale has
// place 0 but index 60. KX_SCRIPT_COUNT follows the last row and is therefore the number of rows,
// 61. Two rows with the same Name would fail to compile here.
enum { KX_SCRIPT_TABLE(KX_SCRIPT_INDEX_ROW) KX_SCRIPT_COUNT };

// One argument descriptor: (field number, data type, text).
struct KXScriptParm {
    // Not unique within an object: Concat gives field 1 both a string and a list descriptor. In
    // the string functions field 102 carries the sentence that tells the user what to type, next
    // to the labels in fields 1 to 3.
    int field;
    // One of the type constants of CScriptObject, such as str_string or lst_listctrl.
    int type;
    // Handed to CKXScriptParmProperties as a bare pointer. Pass a literal or a static array, as
    // the callers do, so that the text is valid however long the descriptor refers to it.
    const wchar_t* text;
};

// Appends descriptors to the object's parameter list, in order.
void KXAddScriptParms(CScriptObject& object, std::initializer_list<KXScriptParm> parms);
// Steps of construction after the members: descriptors, constructor data,
// empty stacks.
void KXInitScriptObject(CScriptObject& object, const KXScriptInfo& info);

// The part of a function class that every function has.
#define KX_SCRIPT_DECLARE(Name)                                                  \
    wxDECLARE_DYNAMIC_CLASS(CKX##Name);                                          \
                                                                                 \
public:                                                                          \
    explicit CKX##Name(CKXScriptEngine* pParent = nullptr, wxDllType hDLL = 0); \
    ~CKX##Name() override;                                                       \
    int Execute(KXString* pResult) override;

// Needs a table row of the same Name, or KX_SCRIPT_INDEX_Name does not exist and the build stops.
// The members are set before KXInitScriptObject, so LoadScriptData can already use the parent; an
// override in a class derived further would not run, as that part is not yet built. The factory
// definitions take C linkage from the declarations above them, which keeps exported names plain:
// CreateCKXLeft, DeleteCKXLeft. Objects are deleted by the library that allocated them, which
// matters where modules have separate heaps. Deleting null does nothing.
#define KX_SCRIPT_IMPLEMENT(Name)                                                        \
    wxIMPLEMENT_DYNAMIC_CLASS(CKX##Name, CScriptObject);                                 \
    CKX##Name::CKX##Name(CKXScriptEngine* pParent, wxDllType hDLL)                       \
    {                                                                                    \
        m_pParent = pParent;                                                             \
        m_hDLL = hDLL;                                                                   \
        KXInitScriptObject(*this, kKXScriptTable[KX_SCRIPT_INDEX_##Name]);              \
    }                                                                                    \
    CKX##Name::~CKX##Name() { DeleteScriptParms(); }                                     \
    /* Declared with the types the core calls them through. */                           \
    extern "C" KX_EXPORT std::remove_pointer_t<CKXScriptDLL::PFN_CreateScriptObject> CreateCKX##Name; \
    extern "C" KX_EXPORT std::remove_pointer_t<CKXScriptDLL::PFN_DeleteScriptObject> DeleteCKX##Name; \
    CScriptObject* CreateCKX##Name(CKXScriptEngine* pParent, wxDllType hDLL)            \
    {                                                                                    \
        return new CKX##Name(pParent, hDLL);                                             \
    }                                                                                    \
    void DeleteCKX##Name(CScriptObject* pObj) { delete pObj; }
