// Bind parameters: placeholders of a statement whose values an expression
// (usually a script such as "$KXRand(100)") produces anew for every
// execution. After each evaluation the value stands in the buffers the
// drivers bind: an integer, a double, a wide text, three date forms.
//
// Types: 1 "INTEGER", 2 "FLOAT", 3 "STRING", 4 "DATETIME",
// 5 "CURSOR/RECORDSET". A value "NULL" (any letter case) makes the
// parameter null: IsNull() is TRUE, the indicator is -1 and the buffers are
// cleared; drivers send NULL for it.
//
// A value that cannot be sent as it is fails the evaluation with an error
// that names the parameter and says why: one longer than 32767 characters
// or holding a zero character (the buffer would end there),
// an INTEGER that is not wholly a whole number within 32 bits, a FLOAT that
// is not wholly a number a double holds (an empty value is 0 for both), a
// DATETIME that is no real date. A DATETIME is read as the wall-clock
// time it names ("YYYY-MM-DD[ HH:MM[:SS]]", "MM/DD/YY[YY][ HH:MM[:SS]]" or
// another form the toolkit reads), never through the local time zone; the
// timestamp record and the Oracle and days-and-ticks forms hold it as
// written, m_DateTime as the local time it is.
#pragma once

#include "KXError.h"
#include "KXObject.h"
#include "ZRVCollections.h"

#include <wx/datetime.h>

class CErrorHandler;
class CKXArchive;
class CKXScriptEngine;
class CXact;

// Date and time record of the ODBC interface.
struct TIMESTAMP_STRUCT {
    short year;
    unsigned short month;
    unsigned short day;
    unsigned short hour;
    unsigned short minute;
    unsigned short second;
    unsigned int fraction;
};

// Days since 1900-01-01 and 1/300-second ticks since midnight.
struct myCS_DATETIME {
    int dtdays;
    int dttime;
};

class KX_EXPORT CBindParameter : public CKXObject {
    wxDECLARE_DYNAMIC_CLASS(CBindParameter);

public:
    enum {
        BIND_INTEGER = 1,
        BIND_FLOAT = 2,
        BIND_STRING = 3,
        BIND_DATETIME = 4,
        BIND_CURSOR = 5,
    };
    enum { NULL_INDICATOR_NULL = -1, NULL_INDICATOR_NTS = -3 };
    // Characters of the text buffer, terminator included.
    static const int BUFFER_CHARS = 32768;

    CBindParameter();
    CBindParameter(const CBindParameter& other);
    CBindParameter& operator=(const CBindParameter& other);
    ~CBindParameter() override;

    // Keys "BIND_PARAMETER", "BASE_VALUE", "BIND_TYPE", "NULL_INDICATOR",
    // "NATIVE_DATATYPE", "ARRAY_LENGTH", "MAX_VALUE_LENGTH".
    void Serialize(CKXArchive& ar) override;
    void SetProperty(KXString& key, KXString& value) override;
    void GlobalSearchReplace(KXString& szFind, KXString& szReplace, BOOL bMatchCase, BOOL bMatchWholeWord) override;
    // Copies name, base value, type, indicator, native type, array length,
    // values, maximum length and text; not the script state.
    virtual void CopyObject(const CBindParameter* pOther);

    // ---- Phases and evaluation (TRUE on success).

    BOOL PreBenchmark(CXact* pXact, CKXScriptEngine* pEngine, CErrorHandler* pHandler);
    BOOL PreIteration();
    void PostIteration();
    void PostBenchmark();
    // Evaluates the base value into the buffers.
    BOOL Execute();
    // Takes pOther's base value and prepares it anew.
    void UpdateBindParameter(CBindParameter* pOther);

    // ---- Types.

    void SetBindType(int type);
    int GetBindType() const { return m_nBindType; }
    // Bytes the driver binds for the type (see the type table).
    int GetBindSize() const;
    KXString GetBindTypeText() const;
    static int GetBindTypeFromText(const KXString& text);
    static void GetAllBindTypeText(CZRVStringArray* pList);
    // Whether the base value holds script.
    BOOL HasScript() const;

    // ---- Accessors.

    const KXString& GetBindParameter() const { return m_szParameter; }
    void SetBindParameter(const KXString& name) { m_szParameter = name; }
    const KXString& GetBaseValue() const { return m_szBaseValue; }
    void SetBaseValue(const KXString& value);
    int GetNativeBindType() const { return m_nNativeBindType; }
    void SetNativeBindType(int code) { m_nNativeBindType = code; }
    void SetMaxLength(int n) { m_nMaxValueLength = n; }
    int GetMaxLength() const { return m_nMaxValueLength; }
    int GetArrayLength() const { return m_nArrayLength; }
    void SetArrayLength(int n) { m_nArrayLength = n; }
    __int64 GetNullIndicator() const { return m_nNullIndicator; }
    void SetNullIndicator(__int64 n) { m_nNullIndicator = n; }
    // The last evaluation gave NULL.
    BOOL IsNull() const { return m_nNullIndicator == NULL_INDICATOR_NULL; }
    int GetBindHandle() const { return m_nBindHandle; }
    void SetBindHandle(int h) { m_nBindHandle = h; }
    int GetScriptHandle() const { return m_hScript; }

    // Buffers, for binding by address.
    wchar_t* GetStringBindVar() { return m_szBindVar; }
    int* GetIntBindVar() { return &m_nBindVar; }
    double* GetFloatBindVar() { return &m_fBindVar; }
    wxDateTime* GetDateTime() { return &m_DateTime; }
    unsigned char* GetOracleDate() { return m_OracleDate; }
    TIMESTAMP_STRUCT* GetTimeStampStruct() { return m_pTimeStampStruct; }
    myCS_DATETIME* GetSybaseDate() { return &m_SybaseDate; }
    // A driver's own value buffer, owned (deleted with operator delete[] on
    // a char array) from here on.
    void SetNativeBindVar(void* p);
    void* GetNativeBindVar() { return m_pNativeBindVar; }
    int* GetBindSizeVar() { return &m_nBindSize; }
    __int64* GetNullIndicatorVar() { return &m_nNullIndicator; }

    // ---- State.

    CKXScriptEngine* m_pScriptEngine;   // not owned
    CXact* m_pXact;                     // not owned
    CErrorHandler* m_pErrorHandler;     // not owned
    KXString m_szParameter;             // ":name", "@name" or a position "0", "1", ...
    KXString m_szBaseValue;
    int m_nBindType;
    int m_nNativeBindType;
    int m_nArrayLength;
    __int64 m_nNullIndicator;           // 0 value, -1 null, -3 null-terminated text
    int m_nBindHandle;
    int m_hScript;                      // 0: no script prepared
    int m_nBindVar;
    wchar_t* m_szBindVar;               // BUFFER_CHARS characters, always terminated
    double m_fBindVar;
    int m_nBindSize;                    // bytes of the current value
    int m_nMaxValueLength;              // characters; 0 = none given
    wxDateTime m_DateTime;
    unsigned char m_OracleDate[7];
    myCS_DATETIME m_SybaseDate;
    TIMESTAMP_STRUCT* m_pTimeStampStruct;
    void* m_pNativeBindVar;

private:
    void Report(eErrorLevel level, const KXString& text) const;
    void ReportScriptError(eErrorLevel level) const;
    // Reports that the value in the text buffer cannot be sent, and why;
    // FALSE.
    BOOL RefuseValue(const wchar_t* lpWhy) const;
    void ClearValue();
    // Fills the date forms from a date and time on the wall clock.
    void SetDateValue(int year, int month, int day, int hour, int minute, int second);
};

KX_EXPORT CKXArchive& operator>>(CKXArchive& ar, CBindParameter*& pParameter);

// The parameters of one statement; owns them.
class KX_EXPORT CBindParameterArray : public CZRVObArray {
    wxDECLARE_DYNAMIC_CLASS(CBindParameterArray);

public:
    CBindParameterArray() {}
    CBindParameterArray(const CBindParameterArray&) = delete;
    ~CBindParameterArray() override;
    // Replaces the elements with copies of other's (same classes).
    CBindParameterArray& operator=(const CBindParameterArray& other);

    virtual void GlobalSearchReplace(KXString& szFind, KXString& szReplace, BOOL bMatchCase, BOOL bMatchWholeWord);
    // "CHILDREN": the array itself; otherwise a new parameter of the class
    // named by value, added and returned (null for other classes).
    virtual wxObject* SetChildObject(KXString& name, KXString& value);

    INT_PTR Add(CBindParameter* pParameter) { return CZRVObArray::Add(pParameter); }
    CBindParameter* GetAt(INT_PTR i) const { return static_cast<CBindParameter*>(CZRVObArray::GetAt(i)); }
    CBindParameter* operator[](INT_PTR i) const { return GetAt(i); }
    void DeleteAll();

    // In order, stopping at the first failure; TRUE for an empty array.
    BOOL PreBenchmark(CXact* pXact, CKXScriptEngine* pEngine, CErrorHandler* pHandler);
    BOOL PreIteration();
    BOOL Execute();
    void PostIteration();
    void PostBenchmark();

    // The first parameter of that name (letter case ignored), or null.
    CBindParameter* GetBindByParameter(const KXString& name) const;
    // Each parameter of other updates the one of the same name here.
    void UpdateBindParameters(CBindParameterArray* pOther);
    // Finds the placeholders of sql (see the source for the rules).
    void SetParametersFromSQL(const KXString& sql);

    // Reads an object array from the archive in place of the elements;
    // only bind parameters are kept.
    void ReadFrom(CKXArchive& ar, const KXString& tag);
};
