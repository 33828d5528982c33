/*
 * Turns the text of a bind parameter, which may hold script functions, into a value that a
 * database driver can bind. PreBenchmark prepares the base value with the job's script engine,
 * PreIteration opens a round, Execute evaluates the text and converts it to the bind type, and
 * PostIteration and PostBenchmark close the round and release the script. The script handle
 * m_hScript links these steps: 0 means plain text, and the engine is then left out. Failures go to
 * the error handler with the profile's passwords masked. The array owns its parameters, runs the
 * same steps over them in order and can build them from the placeholders of an SQL text.
 */
#include "KXBindParameter.h"

#include "KXArchive.h"
#include "KXCoreFunctions.h"
#include "KXDriverBase.h"
#include "KXError.h"
#include "KXSecretMask.h"
#include "KXScriptEngine.h"
#include "KXTestParms.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <cwctype>

// Registration by class name is what lets SetChildObject create a parameter from a name and the
// array's assignment create a copy through its class info.
wxIMPLEMENT_DYNAMIC_CLASS(CBindParameter, CKXObject);
wxIMPLEMENT_DYNAMIC_CLASS(CBindParameterArray, CZRVObArray);

namespace {

// Both tables are indexed by bind type minus 1, so their order has to follow the BIND_ constants
// from BIND_INTEGER to BIND_CURSOR.
const wchar_t* const kTypeTexts[] = {L"INTEGER", L"FLOAT", L"STRING", L"DATETIME", L"CURSOR/RECORDSET"};
const wchar_t* const kDefaultValues[] = {L"$KXRand(100)", L"$KXRand(100)", L"$KXRandStr(1,NUM)",
                                         L"$KXCurrentDateTime()", L""};

using CoreFunctions::LeadingInt;

bool IsCursorCode(int code) { return code == 116 || code == 102; }

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // The year is counted from March, so that a leap day is the last day of its year and needs no
    // special case. January and February therefore belong to the year before: 1970-01-01 is
    // handled as year 1969.
    y -= m <= 2;
    // An era is 400 years or 146097 days. The subtraction of 399 makes the division round down for
    // negative years too.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the era is 4 and the day within it 135080; 4 * 146097 + 135080 is 719468, so
    // the result is 0. 1900-01-01 gives -25567.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// ---- Reading values. Blanks around a value are ignored.

const wchar_t* SkipBlanks(const wchar_t* p)
{
    while (*p && std::iswspace(*p))
        ++p;
    return p;
}

bool OnlyBlanksFrom(const wchar_t* p) { return *SkipBlanks(p) == L'\0'; }

// A whole number within 32 bits, wholly; nothing at all is 0.
bool ReadInteger(const wchar_t* text, int& value)
{
    const wchar_t* start = SkipBlanks(text);
    if (!*start) {
        value = 0;
        return true;
    }
    // A sign must be followed directly by a digit, so "-" and "- 5" are refused.
    if (!std::iswdigit(start[*start == L'-' || *start == L'+' ? 1 : 0]))
        return false;
    wchar_t* end = nullptr;
    errno = 0;
    const long long number = std::wcstoll(start, &end, 10);
    // The number is read with 64 bits so that 2147483648 is seen as out of range and not wrapped.
    // "12.0" is refused because reading stops at the point.
    if (errno == ERANGE || number < INT_MIN || number > INT_MAX || !OnlyBlanksFrom(end))
        return false;
    value = static_cast<int>(number);
    return true;
}

// A number, wholly, that a double holds (a value too small for one becomes
// the nearest); nothing at all is 0.
bool ReadFloat(const wchar_t* text, double& value)
{
    const wchar_t* start = SkipBlanks(text);
    if (!*start) {
        value = 0.0;
        return true;
    }
    wchar_t* end = nullptr;
    errno = 0;
    const double number = std::wcstod(start, &end);
    // ERANGE is reported both for too large and too small numbers; only the infinite result is
    // refused. So "1e400" fails, while "1e-400" is taken as the nearest double.
    if (end == start || !OnlyBlanksFrom(end) || (errno == ERANGE && std::isinf(number)))
        return false;
    value = number;
    return true;
}

// A date and time on the wall clock, as written: no time zone applies.
struct WallClock {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsRealDateTime(const WallClock& w)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to be checked before it is used as an index into days.
    if (w.year < 1 || w.year > 9999 || w.month < 1 || w.month > 12 || w.day < 1)
        return false;
    const int last = days[w.month - 1] + (w.month == 2 && IsLeapYear(w.year) ? 1 : 0);
    return w.day <= last && w.hour >= 0 && w.hour <= 23 && w.minute >= 0 && w.minute <= 59 && w.second >= 0 &&
           w.second <= 59;
}

// Reads minDigits to maxDigits decimal digits at p.
bool ReadDigits(const wchar_t*& p, int minDigits, int maxDigits, int& value, int* pDigits = nullptr)
{
    int digits = 0;
    value = 0;
    // At most 9 digits are asked for in this code, and 999999999 still fits an int.
    while (digits < maxDigits && *p >= L'0' && *p <= L'9') {
        value = value * 10 + (*p++ - L'0');
        ++digits;
    }
    if (pDigits)
        *pDigits = digits;
    // One digit more than maxDigits is a failure and not the start of the next field: "123" read
    // with a limit of 2 is refused. p has moved even when the result is false.
    return digits >= minDigits && !(*p >= L'0' && *p <= L'9');
}

bool ReadSeparator(const wchar_t*& p, wchar_t separator)
{
    if (*p != separator)
        return false;
    ++p;
    return true;
}

// "HH:MM[:SS[.fraction]]"; the fraction is not kept.
bool ReadTime(const wchar_t*& p, WallClock& w)
{
    // The hour may have one digit, the minute must have two. Ranges are not checked here: "25:00"
    // is read and then refused by IsRealDateTime.
    if (!ReadDigits(p, 1, 2, w.hour) || !ReadSeparator(p, L':') || !ReadDigits(p, 2, 2, w.minute))
        return false;
    // Without seconds the field keeps the 0 that WallClock starts with.
    if (*p != L':')
        return true;
    ++p;
    if (!ReadDigits(p, 2, 2, w.second))
        return false;
    if (*p == L'.') {
        int fraction = 0, digits = 0;
        ++p;
        if (!ReadDigits(p, 1, 9, fraction, &digits))
            return false;
    }
    return true;
}

// Broken is kept apart from Other so that a malformed numeric date is refused at once, and only
// texts of another shape reach the toolkit's free-form reading.
enum class Form { Other, Read, Broken };

// The numeric forms "YYYY-MM-DD" and "MM/DD/YY" or "MM/DD/YYYY" (the
// form the default value's "%x" gives), each alone or followed by a time
// after a blank (or a "T" after the first form). A two-digit year is one of
// 1969 to 2068, as "%y" reads it. A text that starts as one of them and
// does not go on as it must is Broken; one that starts otherwise is Other.
Form ReadNumericDateTime(const wchar_t* text, WallClock& w)
{
    const wchar_t* p = SkipBlanks(text);
    int first = 0, digits = 0;
    // Up to four digits are read before it is known whether they are a year or a month; the digit
    // count and the next character decide. "20240315" has too many digits and is Other.
    if (!ReadDigits(p, 1, 4, first, &digits))
        return Form::Other;
    if (digits == 4 && *p == L'-') {
        w.year = first;
        ++p;
        if (!ReadDigits(p, 1, 2, w.month) || !ReadSeparator(p, L'-') || !ReadDigits(p, 1, 2, w.day))
            return Form::Broken;
        if (*p == L'T') {
            ++p;
            return ReadTime(p, w) && OnlyBlanksFrom(p) ? Form::Read : Form::Broken;
        }
    } else if (digits <= 2 && *p == L'/') {
        w.month = first;
        ++p;
        int yearDigits = 0;
        if (!ReadDigits(p, 1, 2, w.day) || !ReadSeparator(p, L'/') || !ReadDigits(p, 2, 4, w.year, &yearDigits) ||
            yearDigits == 3)
            return Form::Broken;
        // 68 becomes 2068 and 69 becomes 1969. Years written with four digits are left as they
        // are, so "01/02/0068" stays in the year 68.
        if (yearDigits == 2)
            w.year += w.year < 69 ? 2000 : 1900;
    } else {
        return Form::Other;
    }
    if (OnlyBlanksFrom(p))
        return Form::Read;
    if (!std::iswspace(*p))
        return Form::Broken;
    p = SkipBlanks(p);
    return ReadTime(p, w) && OnlyBlanksFrom(p) ? Form::Read : Form::Broken;
}

// Any other form the toolkit's free-form reading takes, wholly: a date and
// time, or a date alone.
bool ReadFreeFormDateTime(const KXString& text, WallClock& w)
{
    const wxString value = text.wx();
    wxDateTime parsed;
    wxString::const_iterator end = value.begin();
    // The parser may stop early and still succeed, so the rest after end must be blank. Otherwise
    // a date followed by other words would pass.
    bool read = parsed.ParseDateTime(value, &end) && OnlyBlanksFrom(wxString(end, value.end()).wc_str());
    if (!read) {
        // The first attempt may have moved end and changed parsed, so both are reset before the
        // date alone is tried.
        parsed = wxDateTime();
        end = value.begin();
        read = parsed.ParseDate(value, &end) && OnlyBlanksFrom(wxString(end, value.end()).wc_str());
    }
    if (!read || !parsed.IsValid())
        return false;
    const wxDateTime::Tm tm = parsed.GetTm();
    w.year = tm.year;
    // The toolkit counts months from 0, WallClock from 1.
    w.month = tm.mon + 1;
    w.day = tm.mday;
    w.hour = tm.hour;
    w.minute = tm.min;
    w.second = tm.sec;
    return true;
}

// The value's date and time; false for a text that is no date, or no real
// one.
bool ReadDateTime(const KXString& text, WallClock& w)
{
    const Form form = ReadNumericDateTime(text, w);
    const bool read = form == Form::Read || (form == Form::Other && ReadFreeFormDateTime(text, w));
    // Both ways of reading end in the same calendar check: "2024-02-30" has the right form but is
    // refused here, while "2024-02-29" passes.
    return read && IsRealDateTime(w);
}

}  // namespace

// ---------------------------------------------------------------------------
// CBindParameter

CBindParameter::CBindParameter()
    : m_pScriptEngine(nullptr), m_pXact(nullptr), m_pErrorHandler(nullptr), m_nBindType(0), m_nNativeBindType(0),
      m_nArrayLength(0), m_nNullIndicator(0), m_nBindHandle(0), m_hScript(0), m_nBindVar(0),
      m_szBindVar(new wchar_t[BUFFER_CHARS]()), m_fBindVar(0.0), m_nBindSize(0), m_nMaxValueLength(0),
      m_OracleDate(), m_SybaseDate(), m_pTimeStampStruct(new TIMESTAMP_STRUCT()), m_pNativeBindVar(nullptr)
{
    // The base value is still empty here, so this also gives a new parameter the default text for
    // strings.
    SetBindType(BIND_STRING);
}

// Delegating to the default constructor gives the copy its own text buffer and timestamp before
// CopyObject writes into them.
CBindParameter::CBindParameter(const CBindParameter& other) : CBindParameter() { CopyObject(&other); }

CBindParameter& CBindParameter::operator=(const CBindParameter& other)
{
    CopyObject(&other);
    return *this;
}

CBindParameter::~CBindParameter()
{
    delete m_pTimeStampStruct;
    delete[] static_cast<char*>(m_pNativeBindVar);
    delete[] m_szBindVar;
}

// Takes ownership of p, which must come from new char[] because it is released that way here and
// in the destructor. Passing the pointer already held keeps it; passing null releases the old
// buffer.
void CBindParameter::SetNativeBindVar(void* p)
{
    if (p != m_pNativeBindVar)
        delete[] static_cast<char*>(m_pNativeBindVar);
    m_pNativeBindVar = p;
}

void CBindParameter::SetBindType(int type)
{
    m_nBindType = type;
    // A default is filled in only when there is no text. The constructor has already set the one
    // for strings, so a later change of type leaves that text in place until the base value is
    // emptied.
    if (m_szBaseValue.IsEmpty() && type >= BIND_INTEGER && type <= BIND_CURSOR)
        m_szBaseValue = kDefaultValues[type - 1];
}

void CBindParameter::SetBaseValue(const KXString& value)
{
    m_szBaseValue = value;
    // The length of a script's result is not known beforehand, so it is stored as 0, and
    // GetBindSize then gives its general size.
    m_nMaxValueLength = HasScript() ? 0 : m_szBaseValue.GetLength();
}

int CBindParameter::GetBindSize() const
{
    switch (m_nBindType) {
    case BIND_INTEGER:
        return 4;
    case BIND_FLOAT:
        return 8;
    case BIND_STRING:
        // A fixed text of 10 characters gives 44 bytes: four for each character and four more.
        // Without a known length the size is 32767.
        return m_nMaxValueLength > 0 ? 4 * m_nMaxValueLength + 4 : 32767;
    default:
        return 0;
    }
}

KXString CBindParameter::GetBindTypeText() const
{
    if (m_nBindType >= BIND_INTEGER && m_nBindType <= BIND_CURSOR)
        return kTypeTexts[m_nBindType - 1];
    return KXString();
}

int CBindParameter::GetBindTypeFromText(const KXString& text)
{
    for (int type = BIND_INTEGER; type <= BIND_CURSOR; ++type)
        if (text == kTypeTexts[type - 1])
            return type;
    // An unknown text counts as a string, the type a new parameter has.
    return BIND_STRING;
}

void CBindParameter::GetAllBindTypeText(CZRVStringArray* pList)
{
    for (const wchar_t* text : kTypeTexts)
        pList->Add(text);
}

// Finds out by preparing the text with a temporary engine: a handle of 1 or more means that it
// holds script functions. An engine is created on each call with a non-empty text, so this is no
// check for a tight loop.
BOOL CBindParameter::HasScript() const
{
    if (m_szBaseValue.IsEmpty())
        return FALSE;
    // Declared before the engine so that it is destroyed after it; the engine is given its
    // address.
    CTestParms parms;
    const KXScriptEnginePtr engine = KXCreateScriptEngine(&parms, m_szBaseValue);
    if (!engine)
        return FALSE;
    int handle = 0;
    return engine->PrepareStatement(m_szBaseValue, &handle) != CKXScriptEngine::SCRIPT_FAILURE && handle >= 1;
}

// Without an error handler the message is dropped. When the handler is a driver, the cast makes
// its profile known to the masking.
void CBindParameter::Report(eErrorLevel level, const KXString& text) const
{
    if (!m_pErrorHandler)
        return;
    const KXString shown = KXMaskDriverSecret(text, dynamic_cast<const CDriverBase*>(m_pErrorHandler));
    if (level == CRITICAL_LEVEL)
        m_pErrorHandler->HandleCriticalMsg(shown, FALSE);
    else
        m_pErrorHandler->HandleErrorMsg(shown, FALSE);
}

void CBindParameter::ReportScriptError(eErrorLevel level) const
{
    if (m_pScriptEngine)
        Report(level, KXString(L"SCRIPT ERROR> ") + m_pScriptEngine->GetErrorMsg());
}

// Reads the refused text from m_szBindVar, so Execute must have filled the buffer before. It
// returns FALSE so that Execute can report and fail in one statement.
BOOL CBindParameter::RefuseValue(const wchar_t* lpWhy) const
{
    // A long value is shown by its start.
    const size_t kShown = 100;
    const size_t length = wcslen(m_szBindVar);
    KXString value(m_szBindVar, std::min<size_t>(length, kShown));
    // A value of 250 characters is shown as its first 100 followed by three dots.
    if (length > kShown)
        value += L"...";
    KXString text;
    text.Format(L"Bind parameter '%s': the value '%s' %s", static_cast<const wchar_t*>(m_szParameter),
                static_cast<const wchar_t*>(value), lpWhy);
    Report(ERROR_LEVEL, text);
    return FALSE;
}

BOOL CBindParameter::PreBenchmark(CXact* pXact, CKXScriptEngine* pEngine, CErrorHandler* pHandler)
{
    // A handle left from an earlier run belongs to the engine that prepared it. It must be
    // released before m_pScriptEngine is replaced below.
    if (m_hScript != 0) {
        if (CKXScriptEngine* owner = m_pScriptEngine ? m_pScriptEngine : pEngine)
            owner->RemoveStatement(m_hScript);
        m_hScript = 0;
    }
    m_pScriptEngine = pEngine;
    m_pXact = pXact;
    m_pErrorHandler = pHandler;
    if (!pEngine)
        return FALSE;
    int handle = 0;
    if (pEngine->PrepareStatement(m_szBaseValue, &handle) == CKXScriptEngine::SCRIPT_FAILURE) {
        ReportScriptError(CRITICAL_LEVEL);
        return FALSE;
    }
    m_hScript = handle;
    // Handle 0 means that the text holds no script functions; Execute then uses the base value as
    // it stands.
    if (m_hScript == 0)
        return TRUE;
    if (pEngine->PreBenchmark(pXact, m_hScript) == CKXScriptEngine::SCRIPT_FAILURE) {
        ReportScriptError(CRITICAL_LEVEL);
        return FALSE;
    }
    return TRUE;
}

BOOL CBindParameter::PreIteration()
{
    // Preparation works without an error handler, but from here on both pointers are required:
    // without a handler PreIteration and Execute return FALSE.
    if (!m_pScriptEngine || !m_pErrorHandler)
        return FALSE;
    if (m_hScript != 0 && m_pScriptEngine->PreIteration(m_pXact, m_hScript) == CKXScriptEngine::SCRIPT_FAILURE) {
        ReportScriptError(CRITICAL_LEVEL);
        return FALSE;
    }
    return TRUE;
}

void CBindParameter::PostIteration()
{
    if (!m_pScriptEngine || !m_pErrorHandler || m_hScript == 0)
        return;
    if (m_pScriptEngine->PostIteration(m_pXact, m_hScript) == CKXScriptEngine::SCRIPT_FAILURE)
        ReportScriptError(CRITICAL_LEVEL);
}

void CBindParameter::PostBenchmark()
{
    if (!m_pScriptEngine || !m_pErrorHandler || m_hScript == 0)
        return;
    if (m_pScriptEngine->PostBenchmark(m_pXact, m_hScript) == CKXScriptEngine::SCRIPT_FAILURE)
        ReportScriptError(CRITICAL_LEVEL);
    // The statement is removed even when the engine's PostBenchmark failed. Setting the handle to
    // 0 makes a second call do nothing.
    m_pScriptEngine->RemoveStatement(m_hScript);
    m_hScript = 0;
}

void CBindParameter::ClearValue()
{
    m_szBindVar[0] = L'\0';
    m_nBindVar = 0;
    m_fBindVar = 0.0;
    m_nBindSize = 0;
}

// Evaluates the base value and fills the buffer, the null indicator and the typed value the driver
// binds. It returns FALSE when the script fails or the result does not fit the type; apart from
// missing pointers, the reason is reported.
BOOL CBindParameter::Execute()
{
    if (!m_pScriptEngine || !m_pErrorHandler)
        return FALSE;
    // The engine writes its result into this copy, so m_szBaseValue keeps the script for the next
    // execution.
    KXString value = m_szBaseValue;
    if (m_hScript != 0 && m_pScriptEngine->Execute(m_pXact, m_hScript, &value) == CKXScriptEngine::SCRIPT_FAILURE) {
        ReportScriptError(ERROR_LEVEL);
        return FALSE;
    }
    CTestParms* parms = m_pScriptEngine->GetTestParms();
    const int databaseType = parms && parms->GetProfile() ? parms->GetProfile()->GetDatabaseType() : 0;

    // Reset each time, or a NULL from the execution before would still mark this value as null.
    m_nNullIndicator = 0;
    // The test runs on the evaluated text and for all bind types, so a string parameter whose
    // result is "null" in any case is sent as a database null too.
    if (value.CompareNoCase(L"NULL") == 0) {
        m_nNullIndicator = NULL_INDICATOR_NULL;
        ClearValue();
        return TRUE;
    }
    const int length = value.GetLength();
    // One character of the buffer is kept for the terminating zero.
    if (length > BUFFER_CHARS - 1) {
        KXString text;
        text.Format(L"Bind parameter '%s': its value of %d characters is longer than the limit of %d characters.",
                    static_cast<const wchar_t*>(m_szParameter), length, BUFFER_CHARS - 1);
        Report(ERROR_LEVEL, text);
        return FALSE;
    }
    // The buffer ends at its first zero character: a value holding one
    // would be sent cut there.
    if (const wchar_t* zero = std::wmemchr(static_cast<const wchar_t*>(value), L'\0', static_cast<size_t>(length))) {
        KXString text;
        text.Format(L"Bind parameter '%s': its value holds a zero character (character %d of %d), which a bind value "
                    L"cannot carry.",
                    static_cast<const wchar_t*>(m_szParameter),
                    static_cast<int>(zero - static_cast<const wchar_t*>(value)) + 1, length);
        Report(ERROR_LEVEL, text);
        return FALSE;
    }
    // The text is copied before it is converted, because both the readers below and RefuseValue
    // work on the buffer.
    std::wmemcpy(m_szBindVar, static_cast<const wchar_t*>(value), static_cast<size_t>(length));
    m_szBindVar[length] = L'\0';

    switch (m_nBindType) {
    case BIND_INTEGER:
        if (!ReadInteger(m_szBindVar, m_nBindVar))
            return RefuseValue(L"is not a whole number from -2147483648 to 2147483647.");
        m_nBindSize = 4;
        break;
    case BIND_FLOAT:
        if (!ReadFloat(m_szBindVar, m_fBindVar))
            return RefuseValue(L"is not a number a double holds.");
        m_nBindSize = 8;
        break;
    case BIND_STRING:
        m_nBindSize = 4 * length;
        // Databases that bind terminated text get the marker for it in place of a plain 0.
        if (KXTerminatedTextBinds(databaseType))
            m_nNullIndicator = NULL_INDICATOR_NTS;
        break;
    case BIND_DATETIME: {
        WallClock when;
        if (!ReadDateTime(KXString(m_szBindVar), when))
            return RefuseValue(L"is not a date and time.");
        SetDateValue(when.year, when.month, when.day, when.hour, when.minute, when.second);
        break;
    }
    default:
        break;
    }
    return TRUE;
}

// Stores one moment in four forms, so that each driver finds its own. The fields must already form
// a real date with a year from 1 to 9999, as ReadDateTime checks; the narrow casts below rely on
// it.
void CBindParameter::SetDateValue(int year, int month, int day, int hour, int minute, int second)
{
    m_DateTime = wxDateTime(static_cast<wxDateTime::wxDateTime_t>(day), static_cast<wxDateTime::Month>(month - 1),
                            year, static_cast<wxDateTime::wxDateTime_t>(hour),
                            static_cast<wxDateTime::wxDateTime_t>(minute), static_cast<wxDateTime::wxDateTime_t>(second));
    // Oracle's seven-byte date: century and year are stored plus 100, and hour, minute and second
    // plus 1. 2024-03-15 13:45:30 becomes 120, 124, 3, 15, 14, 46, 31.
    m_OracleDate[0] = static_cast<unsigned char>(year / 100 + 100);
    m_OracleDate[1] = static_cast<unsigned char>(year % 100 + 100);
    m_OracleDate[2] = static_cast<unsigned char>(month);
    m_OracleDate[3] = static_cast<unsigned char>(day);
    m_OracleDate[4] = static_cast<unsigned char>(hour + 1);
    m_OracleDate[5] = static_cast<unsigned char>(minute + 1);
    m_OracleDate[6] = static_cast<unsigned char>(second + 1);
    m_pTimeStampStruct->year = static_cast<short>(year);
    m_pTimeStampStruct->month = static_cast<unsigned short>(month);
    m_pTimeStampStruct->day = static_cast<unsigned short>(day);
    m_pTimeStampStruct->hour = static_cast<unsigned short>(hour);
    m_pTimeStampStruct->minute = static_cast<unsigned short>(minute);
    m_pTimeStampStruct->second = static_cast<unsigned short>(second);
    // Days since 1900-01-01, negative before it: 2024-03-15 gives 19797 + 25567 = 45364.
    m_SybaseDate.dtdays = static_cast<int>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                                           DaysFromCivil(1900, 1, 1));
    // The time counts in 300ths of a second: 13:45:30 is 49530 seconds and gives 14859000. The
    // last second of a day gives 25919700, well within an int.
    m_SybaseDate.dttime = (hour * 3600 + minute * 60 + second) * 300;
}

// Takes over only the base value, in the middle of a run. The old script is closed while its
// handle still exists, then the new text is prepared with the same job, engine and handler and
// brought to the state after PreIteration, ready for Execute.
void CBindParameter::UpdateBindParameter(CBindParameter* pOther)
{
    if (!pOther)
        return;
    PostIteration();
    PostBenchmark();
    m_szBaseValue = pOther->m_szBaseValue;
    PreBenchmark(m_pXact, m_pScriptEngine, m_pErrorHandler);
    PreIteration();
}

void CBindParameter::SetProperty(KXString& key, KXString& value)
{
    if (key.IsEmpty())
        return;
    if (key.CompareNoCase(L"BIND_PARAMETER") == 0) {
        m_szParameter = value;
    } else if (key.CompareNoCase(L"BASE_VALUE") == 0) {
        m_szBaseValue = value;
    } else if (key.CompareNoCase(L"BIND_TYPE") == 0) {
        m_nBindType = LeadingInt(value);
    } else if (key.CompareNoCase(L"NULL_INDICATOR") == 0) {
        m_nNullIndicator = LeadingInt(value);
    } else if (key.CompareNoCase(L"MAX_VALUE_LENGTH") == 0) {
        m_nMaxValueLength = LeadingInt(value);
    } else if (key.CompareNoCase(L"ARRAY_LENGTH") == 0) {
        m_nArrayLength = LeadingInt(value);
    } else if (key.CompareNoCase(L"NATIVE_DATATYPE") == 0) {
        m_nNativeBindType = LeadingInt(value);
        // A string parameter with a cursor's native code becomes a cursor; other types keep the
        // type they were given. Serialize applies the same rule after loading.
        if (m_nBindType == BIND_STRING && IsCursorCode(m_nNativeBindType))
            m_nBindType = BIND_CURSOR;
    }
}

// Loading and storing name the same seven fields in the same order; a new field has to be added to
// both branches.
void CBindParameter::Serialize(CKXArchive& ar)
{
    if (ar.IsLoading()) {
        ar >> CElement(L"BIND_PARAMETER") >> m_szParameter;
        ar >> CElement(L"BASE_VALUE") >> m_szBaseValue;
        ar >> CElement(L"BIND_TYPE") >> m_nBindType;
        ar >> CElement(L"NULL_INDICATOR") >> m_nNullIndicator;
        ar >> CElement(L"NATIVE_DATATYPE") >> m_nNativeBindType;
        ar >> CElement(L"ARRAY_LENGTH") >> m_nArrayLength;
        ar >> CElement(L"MAX_VALUE_LENGTH") >> m_nMaxValueLength;
        if (m_nBindType == BIND_STRING && IsCursorCode(m_nNativeBindType))
            m_nBindType = BIND_CURSOR;
    } else {
        ar << CElement(L"BIND_PARAMETER") << m_szParameter;
        ar << CElement(L"BASE_VALUE") << m_szBaseValue;
        ar << CElement(L"BIND_TYPE") << m_nBindType;
        ar << CElement(L"NULL_INDICATOR") << m_nNullIndicator;
        ar << CElement(L"NATIVE_DATATYPE") << m_nNativeBindType;
        ar << CElement(L"ARRAY_LENGTH") << m_nArrayLength;
        ar << CElement(L"MAX_VALUE_LENGTH") << m_nMaxValueLength;
    }
}

// Only the base value is searched. The parameter's name stays, since it ties the parameter to its
// placeholder.
void CBindParameter::GlobalSearchReplace(KXString& szFind, KXString& szReplace, BOOL bMatchCase, BOOL bMatchWholeWord)
{
    m_szBaseValue = SearchReplaceText(m_szBaseValue, szFind, szReplace, bMatchCase, bMatchWholeWord);
}

// Copies the definition and the last text and numbers, but not the engine, job, error handler or
// script handle. A new copy therefore has to go through PreBenchmark before it can be executed,
// and two parameters do not share one handle.
void CBindParameter::CopyObject(const CBindParameter* pOther)
{
    if (!pOther || pOther == this)
        return;
    m_szParameter = pOther->m_szParameter;
    m_szBaseValue = pOther->m_szBaseValue;
    m_nBindType = pOther->m_nBindType;
    m_nNullIndicator = pOther->m_nNullIndicator;
    m_nNativeBindType = pOther->m_nNativeBindType;
    m_nArrayLength = pOther->m_nArrayLength;
    m_nBindVar = pOther->m_nBindVar;
    m_fBindVar = pOther->m_fBindVar;
    m_nMaxValueLength = pOther->m_nMaxValueLength;
    // Clearing the whole buffer first leaves a zero after the copied text, which is at most
    // BUFFER_CHARS - 1 characters long.
    std::wmemset(m_szBindVar, L'\0', BUFFER_CHARS);
    std::wmemcpy(m_szBindVar, pOther->m_szBindVar, wcsnlen(pOther->m_szBindVar, BUFFER_CHARS - 1));
}

CKXArchive& operator>>(CKXArchive& ar, CBindParameter*& pParameter)
{
    // The result is null when the archive yields no object of this class.
    pParameter = dynamic_cast<CBindParameter*>(ar.ReadObject(wxCLASSINFO(CBindParameter)));
    return ar;
}

// ---------------------------------------------------------------------------
// CBindParameterArray

CBindParameterArray::~CBindParameterArray() { DeleteAll(); }

// The array owns its elements. They are deleted first and the pointers dropped after, so nothing
// outside may keep a pointer to one of them.
void CBindParameterArray::DeleteAll()
{
    for (wxObject* element : m_arrayimpl)
        delete element;
    RemoveAll();
}

CBindParameterArray& CBindParameterArray::operator=(const CBindParameterArray& other)
{
    // Without this check DeleteAll would destroy the very elements that are to be copied.
    if (&other == this)
        return *this;
    DeleteAll();
    for (INT_PTR i = 0; i < other.GetSize(); ++i) {
        CBindParameter* source = other.GetAt(i);
        if (!source)
            continue;
        // Creating the copy through the class info keeps the class of a derived parameter. Null
        // elements, and those whose class cannot be created, are left out, so the copy may be
        // shorter.
        wxObject* created = source->GetClassInfo()->CreateObject();
        CBindParameter* copy = dynamic_cast<CBindParameter*>(created);
        if (!copy) {
            delete created;
            continue;
        }
        copy->CopyObject(source);
        Add(copy);
    }
    return *this;
}

void CBindParameterArray::GlobalSearchReplace(KXString& szFind, KXString& szReplace, BOOL bMatchCase,
                                              BOOL bMatchWholeWord)
{
    for (INT_PTR i = 0; i < GetSize(); ++i)
        GetAt(i)->GlobalSearchReplace(szFind, szReplace, bMatchCase, bMatchWholeWord);
}

wxObject* CBindParameterArray::SetChildObject(KXString& name, KXString& value)
{
    // The "CHILDREN" node stands for the array itself. For other names the value is a class name,
    // and the new parameter is added and returned so that its properties can be set; the array
    // keeps ownership.
    if (name.CompareNoCase(L"CHILDREN") == 0)
        return this;
    if (value.IsEmpty())
        return nullptr;
    wxObject* created = wxCreateDynamicObject(value.wx());
    if (!created)
        return nullptr;
    if (CBindParameter* parameter = dynamic_cast<CBindParameter*>(created)) {
        Add(parameter);
        return parameter;
    }
    delete created;
    return nullptr;
}

// Stops at the first failure. Parameters before it stay prepared, and PostBenchmark releases their
// handles.
BOOL CBindParameterArray::PreBenchmark(CXact* pXact, CKXScriptEngine* pEngine, CErrorHandler* pHandler)
{
    for (INT_PTR i = 0; i < GetSize(); ++i)
        if (!GetAt(i)->PreBenchmark(pXact, pEngine, pHandler))
            return FALSE;
    return TRUE;
}

BOOL CBindParameterArray::PreIteration()
{
    for (INT_PTR i = 0; i < GetSize(); ++i)
        if (!GetAt(i)->PreIteration())
            return FALSE;
    return TRUE;
}

// After a failure the parameters before the failed one hold new values and those after it still
// hold the old ones, so the set must not be bound.
BOOL CBindParameterArray::Execute()
{
    for (INT_PTR i = 0; i < GetSize(); ++i)
        if (!GetAt(i)->Execute())
            return FALSE;
    return TRUE;
}

void CBindParameterArray::PostIteration()
{
    for (INT_PTR i = 0; i < GetSize(); ++i)
        GetAt(i)->PostIteration();
}

void CBindParameterArray::PostBenchmark()
{
    for (INT_PTR i = 0; i < GetSize(); ++i)
        GetAt(i)->PostBenchmark();
}

// Names are compared without regard to case, together with their marker, and the first match wins.
// The pointer returned still belongs to the array.
CBindParameter* CBindParameterArray::GetBindByParameter(const KXString& name) const
{
    for (INT_PTR i = 0; i < GetSize(); ++i)
        if (GetAt(i)->GetBindParameter().CompareNoCase(name) == 0)
            return GetAt(i);
    return nullptr;
}

// Parameters are matched by name, not position. Those found on one side only are passed over, so
// nothing is added or removed.
void CBindParameterArray::UpdateBindParameters(CBindParameterArray* pOther)
{
    if (!pOther)
        return;
    for (INT_PTR i = 0; i < pOther->GetSize(); ++i) {
        CBindParameter* source = pOther->GetAt(i);
        if (CBindParameter* target = GetBindByParameter(source->GetBindParameter()))
            target->UpdateBindParameter(source);
    }
}

void CBindParameterArray::ReadFrom(CKXArchive& ar, const KXString& tag)
{
    DeleteAll();
    CZRVObArray read;
    // The objects are read into a plain array first and then handed over one by one: parameters
    // become this array's own, objects of other classes are deleted.
    ar >> CElement(tag) >> read;
    for (wxObject* object : read) {
        if (CBindParameter* parameter = dynamic_cast<CBindParameter*>(object))
            Add(parameter);
        else
            delete object;
    }
}

// Placeholders: ":name", "@name" and "?" (numbered from 0 in order). Block
// comments are ignored, and so is anything inside single or double quotes,
// ":=" assignments and "@@" server variables. A name runs up to a blank, a
// quote, a parenthesis or a comma.
void CBindParameterArray::SetParametersFromSQL(const KXString& sql)
{
    // An empty text keeps the present parameters; any other text replaces them all.
    if (sql.IsEmpty())
        return;
    KXString s(sql);
    for (int open = s.Find(L"/*"); open >= 0; open = s.Find(L"/*")) {
        const int close = s.Find(L"*/", open + 2);
        if (close < 0)
            break;
        // The blank keeps the words on both sides of a comment apart. A comment without an end
        // stops the search and stays in the text.
        s = s.Left(open) + L" " + s.Mid(close + 2);
    }
    DeleteAll();

    static const wchar_t kMarkers[] = L":@?'\"";
    static const wchar_t kStops[] = L" '(),\"\t\r\n";
    const std::wstring text = s.wx().ToStdWstring();
    bool quoted = false;
    size_t pos = text.find_first_of(kMarkers);
    while (pos != std::wstring::npos) {
        const wchar_t marker = text[pos];
        size_t next = pos + 1;
        if (marker == L'\'' || marker == L'"') {
            // A doubled quote inside a literal flips the flag twice and so leaves it as it was.
            quoted = !quoted;
        } else if (!quoted) {
            size_t end = text.find_first_of(kStops, pos + 1);
            if (end == std::wstring::npos)
                end = text.size();
            const KXString token(text.substr(pos, end - pos));
            if (token.Left(2) == L"@@") {
                // Skipping the whole name matters: from the second "@" on, "@@ROWCOUNT" would be
                // read as a parameter "@ROWCOUNT".
                next = end;
            } else if (token.Left(2) != L":=") {
                KXString name = token;
                // The number is the count of parameters so far, named ones included: "a = :id AND
                // b = ?" gives ":id" and "1".
                if (token == L"?")
                    name.Format(L"%d", static_cast<int>(GetSize()));
                // Each "?" is a parameter of its own, while a name used again, as in ":id" and
                // ":ID", is added once.
                if (token == L"?" || !GetBindByParameter(name)) {
                    CBindParameter* parameter = new CBindParameter;
                    parameter->SetBindParameter(name);
                    parameter->SetBindType(CBindParameter::BIND_STRING);
                    Add(parameter);
                    // From the stop character on: a quote that ends the name
                    // still opens its literal.
                    next = end;
                }
            }
        }
        // After ":=" only the colon has been passed, so in "v :=:x" the parameter ":x" is still
        // found.
        pos = text.find_first_of(kMarkers, next);
    }
}
