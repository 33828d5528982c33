/*
 * Holds a database connection's settings and fills them from key and value texts, the keys matched
 * without regard to case. SetSetting in a derived class tries its own keys first and passes the
 * rest to CProfile, which returns FALSE for a key it does not know. A known key with a malformed
 * number or switch also returns FALSE and leaves the member unchanged. The four texts of the base
 * are shared storage: names such as USER or PASSWORD are other ways to reach TEXT1 to TEXT4.
 */
#include "KXProfile.h"

#include <cerrno>
#include <climits>
#include <cwchar>

// wxWidgets can create these classes by name, which needs a constructor without arguments in each;
// the second argument names the base class.
wxIMPLEMENT_DYNAMIC_CLASS(CProfile, CKXObject);
wxIMPLEMENT_DYNAMIC_CLASS(COracleProfile, CProfile);
wxIMPLEMENT_DYNAMIC_CLASS(CPostgreSQLProfile, CProfile);
wxIMPLEMENT_DYNAMIC_CLASS(CMySQLProfile, CProfile);

namespace {

// A whole decimal integer in int range, blanks around it allowed.
bool ParseInt(const KXString& text, int& out)
{
    KXString t(text);
    t.Trim();
    // wcstol would give 0 for an empty text with end at its terminator, which the test below would
    // take as valid.
    if (t.IsEmpty())
        return false;
    const wchar_t* begin = t;
    wchar_t* end = nullptr;
    // wcstol sets errno on overflow but does not clear it. Where long has 64 bits, 3000000000
    // parses without error and is stopped by the INT_MAX test; "12x" stops at the x and fails.
    errno = 0;
    long v = std::wcstol(begin, &end, 10);
    if (errno != 0 || *end != L'\0' || v < INT_MIN || v > INT_MAX)
        return false;
    out = static_cast<int>(v);
    return true;
}

// Other texts, "yes" or "2" for instance, are refused and leave out as it was.
bool ParseSwitch(const KXString& text, BOOL& out)
{
    KXString t(text);
    t.Trim();
    if (t == L"1" || t.CompareNoCase(L"true") == 0) {
        out = TRUE;
        return true;
    }
    if (t == L"0" || t.CompareNoCase(L"false") == 0) {
        out = FALSE;
        return true;
    }
    return false;
}

bool Is(const KXString& key, const wchar_t* name) { return key.CompareNoCase(name) == 0; }

}  // namespace

CProfile::CProfile() : CProfile(0) {}

CProfile::CProfile(int driverID)
    : m_nDriverID(driverID), m_nDatabaseType(0), m_bEnableClustering(FALSE), m_nNodeCount(1),
      m_bInfiniteConnectionTimeout(FALSE), m_nConnectionTimeout(30), m_nReconnectAttempts(0),
      m_nReconnectInterval(5), m_bFlushBufferCache(FALSE), m_bFlushSharedPool(FALSE)
{
}

// n counts from 1, so GetText(3) reads m_szText[2]; outside 1 to 4 it gives an empty text, and
// SetText does nothing.
KXString CProfile::GetText(int n) const { return (n >= 1 && n <= 4) ? m_szText[n - 1] : KXString(); }

void CProfile::SetText(int n, const KXString& text)
{
    if (n >= 1 && n <= 4)
        m_szText[n - 1] = text;
}

BOOL CProfile::SetSetting(const KXString& key, const KXString& value)
{
    static const wchar_t* const kTexts[] = {L"TEXT1", L"TEXT2", L"TEXT3", L"TEXT4"};
    for (int i = 0; i < 4; ++i) {
        if (Is(key, kTexts[i])) {
            m_szText[i] = value;
            return TRUE;
        }
    }
    if (Is(key, L"VENDOR")) {
        m_szVendor = value;
        return TRUE;
    }
    struct IntKey {
        const wchar_t* name;
        int* target;
    };
    // The table holds addresses of this object's members, so it is built anew on each call and
    // cannot be static like kTexts.
    const IntKey ints[] = {
        {L"DRIVERID", &m_nDriverID},
        {L"DATABASETYPE", &m_nDatabaseType},
        {L"NODECOUNT", &m_nNodeCount},
        {L"CONNECTIONTIMEOUT", &m_nConnectionTimeout},
        {L"RECONNECTATTEMPTS", &m_nReconnectAttempts},
        {L"RECONNECTINTERVAL", &m_nReconnectInterval},
    };
    for (const IntKey& k : ints)
        if (Is(key, k.name))
            return ParseInt(value, *k.target);
    struct SwitchKey {
        const wchar_t* name;
        BOOL* target;
    };
    const SwitchKey switches[] = {
        {L"ENABLECLUSTERING", &m_bEnableClustering},
        {L"INFINITECONNECTIONTIMEOUT", &m_bInfiniteConnectionTimeout},
        {L"FLUSHBUFFERCACHE", &m_bFlushBufferCache},
        {L"FLUSHSHAREDPOOL", &m_bFlushSharedPool},
    };
    for (const SwitchKey& k : switches)
        if (Is(key, k.name))
            return ParseSwitch(value, *k.target);
    return FALSE;
}

COracleProfile::COracleProfile()
    : CProfile(9), m_nConnectionMethod(eConnectTNS), m_nConnectAs(eNormal), m_nPort(1521), m_nUseServiceName(1),
      m_nStatspackOption(0), m_nAWROption(0), m_nADDMOption(0), m_nStatisticsLogon(0)
{
    m_szVendor = L"Oracle";
}

BOOL COracleProfile::SetSetting(const KXString& key, const KXString& value)
{
    struct TextKey {
        const wchar_t* name;
        KXString* target;
    };
    // USER and TEXT3 write the same member, so the later of the two wins; likewise PASSWORD and
    // TEXT4, ALIAS and TEXT1.
    const TextKey texts[] = {
        {L"ALIAS", &m_szText[0]},       {L"USER", &m_szText[2]},
        {L"PASSWORD", &m_szText[3]},    {L"HOST", &m_szHost},
        {L"SERVICENAME", &m_szServiceName}, {L"SID", &m_szSID},
        {L"STATSPACKPASSWORD", &m_szStatspackPassword}, {L"CLIENTPATH", &m_szClientPath},
    };
    for (const TextKey& k : texts) {
        if (Is(key, k.name)) {
            *k.target = value;
            return TRUE;
        }
    }
    struct IntKey {
        const wchar_t* name;
        int* target;
    };
    const IntKey ints[] = {
        {L"CONNECTMETHOD", &m_nConnectionMethod}, {L"CONNECTAS", &m_nConnectAs},
        {L"PORT", &m_nPort},                      {L"USESERVICENAME", &m_nUseServiceName},
        {L"STATSPACK", &m_nStatspackOption},      {L"AWR", &m_nAWROption},
        {L"ADDM", &m_nADDMOption},
    };
    for (const IntKey& k : ints)
        if (Is(key, k.name))
            return ParseInt(value, *k.target);
    return CProfile::SetSetting(key, value);
}

CPostgreSQLProfile::CPostgreSQLProfile() : CProfile(21), m_szPort(L"5432") { m_szVendor = L"PostgreSQL"; }

BOOL CPostgreSQLProfile::SetSetting(const KXString& key, const KXString& value)
{
    int port = 0;
    if (Is(key, L"PORT")) {
        if (!ParseInt(value, port))
            return FALSE;
        // The number is parsed only as a check; the text is kept, so "05432" keeps its zero.
        m_szPort = value;
        m_szPort.Trim();
        return TRUE;
    }
    // The second call matches no name here and ends in CProfile, as TEXT1 is its key.
    if (Is(key, L"SERVER"))
        return SetSetting(L"TEXT1", value);
    if (Is(key, L"DATABASE"))
        return SetSetting(L"TEXT2", value);
    if (Is(key, L"USER"))
        return SetSetting(L"TEXT3", value);
    if (Is(key, L"PASSWORD"))
        return SetSetting(L"TEXT4", value);
    return CProfile::SetSetting(key, value);
}

CMySQLProfile::CMySQLProfile() : CProfile(20), m_nPort(3306) { m_szVendor = L"MySQL"; }

BOOL CMySQLProfile::SetSetting(const KXString& key, const KXString& value)
{
    if (Is(key, L"PORT"))
        return ParseInt(value, m_nPort);
    if (Is(key, L"HOST"))
        return SetSetting(L"TEXT1", value);
    if (Is(key, L"DATABASE"))
        return SetSetting(L"TEXT2", value);
    if (Is(key, L"USER"))
        return SetSetting(L"TEXT3", value);
    if (Is(key, L"PASSWORD"))
        return SetSetting(L"TEXT4", value);
    return CProfile::SetSetting(key, value);
}
