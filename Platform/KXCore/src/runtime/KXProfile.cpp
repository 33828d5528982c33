/*
 * Holds the connection settings of a database profile and fills them from key and value text.
 * SetSetting looks a key up, ignoring case, in tables that pair a name with a member, and hands
 * the value to the parser for that table. The Oracle, PostgreSQL and MySQL profiles try their own
 * keys first and pass unknown names on to CProfile, whose four numbered text slots they share
 * under names such as USER. A refused value leaves its member as it was and ends the search.
 * KXProfilePasswords gathers the non-empty passwords of a profile.
 */
#include "KXProfile.h"

#include "TestDefinitionReader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cwchar>
#include <initializer_list>

// wxWidgets creates these classes by name through their default constructors, so each needs one;
// the second argument must name the base class for run-time class checks to work.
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
    // wcstol turns empty text into 0 with nothing left over, so without this test an empty value
    // would pass as a number.
    if (t.IsEmpty())
        return false;
    const wchar_t* begin = t;
    wchar_t* end = nullptr;
    // wcstol sets errno on overflow but doesn't clear it on success, so an old error would
    // otherwise reject a good number. The test on end refuses leftovers such as the x in 12x, and
    // the INT_MIN and INT_MAX tests matter where long is wider than int.
    errno = 0;
    long v = std::wcstol(begin, &end, 10);
    if (errno != 0 || *end != L'\0' || v < INT_MIN || v > INT_MAX)
        return false;
    out = static_cast<int>(v);
    return true;
}

bool ParseSwitch(const KXString& text, BOOL& out)
{
    // Other text, such as yes, is refused and out keeps its value.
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

// A port number as the MySQL and Oracle drivers read it.
bool ParsePort(const KXString& text, int& out) { return kxtestdef::PortText(text.ToUTF8()) && ParseInt(text, out); }

bool TakeText(const KXString& value, KXString& target)
{
    target = value;
    return true;
}

// One key of a settings table and the member it sets.
template <typename T>
struct Setting {
    const wchar_t* name;
    T* target;
};

// -1 when no entry of the table names key; otherwise 1 when parse took the
// value into the entry's member, 0 when it refused it.
template <typename T, typename Parse>
int SetByName(const KXString& key, const KXString& value, std::initializer_list<Setting<T>> table, Parse parse)
{
    // The first matching entry decides. A refusal gives 0 rather than -1, so the caller can tell a
    // bad value from a name it should look for in the next table.
    for (const Setting<T>& s : table)
        if (Is(key, s.name))
            return parse(value, *s.target) ? 1 : 0;
    return -1;
}

}  // namespace

CProfile::CProfile() : CProfile(0) {}

CProfile::CProfile(int driverID)
    : m_nDriverID(driverID), m_nDatabaseType(0), m_bEnableClustering(FALSE), m_nNodeCount(1),
      m_bInfiniteConnectionTimeout(FALSE), m_nConnectionTimeout(30), m_nReconnectAttempts(0),
      m_nReconnectInterval(5), m_bFlushBufferCache(FALSE), m_bFlushSharedPool(FALSE)
{
}

// Slots are numbered 1 to 4 for callers and 0 to 3 in the array; any other n reads as an empty
// string here and is ignored by SetText.
KXString CProfile::GetText(int n) const { return (n >= 1 && n <= 4) ? m_szText[n - 1] : KXString(); }

void CProfile::SetText(int n, const KXString& text)
{
    if (n >= 1 && n <= 4)
        m_szText[n - 1] = text;
}

BOOL CProfile::SetSetting(const KXString& key, const KXString& value)
{
    // Each later table is tried only while r is -1. NODECOUNT with the value two gives 0 in the
    // int table, so the switch table is skipped and the result is FALSE, the same as for an
    // unknown key.
    int r = SetByName<KXString>(key, value,
                                {{L"TEXT1", &m_szText[0]},
                                 {L"TEXT2", &m_szText[1]},
                                 {L"TEXT3", &m_szText[2]},
                                 {L"TEXT4", &m_szText[3]},
                                 {L"VENDOR", &m_szVendor}},
                                TakeText);
    if (r < 0)
        r = SetByName<int>(key, value,
                           {{L"DRIVERID", &m_nDriverID},
                            {L"DATABASETYPE", &m_nDatabaseType},
                            {L"NODECOUNT", &m_nNodeCount},
                            {L"CONNECTIONTIMEOUT", &m_nConnectionTimeout},
                            {L"RECONNECTATTEMPTS", &m_nReconnectAttempts},
                            {L"RECONNECTINTERVAL", &m_nReconnectInterval}},
                           ParseInt);
    if (r < 0)
        r = SetByName<BOOL>(key, value,
                            {{L"ENABLECLUSTERING", &m_bEnableClustering},
                             {L"INFINITECONNECTIONTIMEOUT", &m_bInfiniteConnectionTimeout},
                             {L"FLUSHBUFFERCACHE", &m_bFlushBufferCache},
                             {L"FLUSHSHAREDPOOL", &m_bFlushSharedPool}},
                            ParseSwitch);
    return r > 0;
}

COracleProfile::COracleProfile()
    : CProfile(KX_DRIVER_ORACLE), m_nConnectionMethod(eConnectTNS), m_nConnectAs(eNormal), m_nPort(1521), m_nUseServiceName(1),
      m_nStatspackOption(0), m_nAWROption(0), m_nADDMOption(0), m_nStatisticsLogon(0)
{
    // The vendor member belongs to the base class, so it can't go in the initializer list and is
    // set once CProfile has been built.
    m_szVendor = L"Oracle";
}

BOOL COracleProfile::SetSetting(const KXString& key, const KXString& value)
{
    // ALIAS, USER and PASSWORD write to the slots that CProfile knows as TEXT1, TEXT3 and TEXT4,
    // so either name changes the same member and the later call wins.
    int r = SetByName<KXString>(key, value,
                                {{L"ALIAS", &m_szText[0]},
                                 {L"USER", &m_szText[2]},
                                 {L"PASSWORD", &m_szText[3]},
                                 {L"HOST", &m_szHost},
                                 {L"SERVICENAME", &m_szServiceName},
                                 {L"SID", &m_szSID},
                                 {L"STATSPACKPASSWORD", &m_szStatspackPassword},
                                 {L"CLIENTPATH", &m_szClientPath}},
                                TakeText);
    if (r < 0)
        r = SetByName<int>(key, value,
                           {{L"CONNECTMETHOD", &m_nConnectionMethod},
                            {L"CONNECTAS", &m_nConnectAs},
                            {L"USESERVICENAME", &m_nUseServiceName},
                            {L"STATSPACK", &m_nStatspackOption},
                            {L"AWR", &m_nAWROption},
                            {L"ADDM", &m_nADDMOption}},
                           ParseInt);
    // PORT has a table of its own because a parser serves a whole table, and a port must pass
    // PortText as well as ParseInt.
    if (r < 0)
        r = SetByName<int>(key, value, {{L"PORT", &m_nPort}}, ParsePort);
    return r < 0 ? CProfile::SetSetting(key, value) : r > 0;
}

// The port is text here, not an int as in the other two profiles, because it can hold a list of
// several ports.
CPostgreSQLProfile::CPostgreSQLProfile() : CProfile(KX_DRIVER_POSTGRESQL), m_szPort(L"5432") { m_szVendor = L"PostgreSQL"; }

BOOL CPostgreSQLProfile::SetSetting(const KXString& key, const KXString& value)
{
    // libpq reads the list; the count against the hosts is the test reader's.
    if (Is(key, L"PORT")) {
        // Checked before m_szPort is touched, so a refused list leaves the earlier one in place.
        if (kxtestdef::PortListCount(value.ToUTF8()) == 0)
            return FALSE;
        m_szPort = value;
        m_szPort.Trim();
        return TRUE;
    }
    const int r = SetByName<KXString>(
        key, value,
        {{L"SERVER", &m_szText[0]}, {L"DATABASE", &m_szText[1]}, {L"USER", &m_szText[2]}, {L"PASSWORD", &m_szText[3]}},
        TakeText);
    return r < 0 ? CProfile::SetSetting(key, value) : r > 0;
}

CMySQLProfile::CMySQLProfile() : CProfile(KX_DRIVER_MYSQL), m_nPort(3306) { m_szVendor = L"MySQL"; }

BOOL CMySQLProfile::SetSetting(const KXString& key, const KXString& value)
{
    // Returns at once even for a refused port, so CProfile isn't asked about PORT.
    if (Is(key, L"PORT"))
        return ParsePort(value, m_nPort);
    const int r = SetByName<KXString>(
        key, value,
        {{L"HOST", &m_szText[0]}, {L"DATABASE", &m_szText[1]}, {L"USER", &m_szText[2]}, {L"PASSWORD", &m_szText[3]}},
        TakeText);
    return r < 0 ? CProfile::SetSetting(key, value) : r > 0;
}

// For Oracle the login password comes before the Statspack one. A null profile gives an empty
// list. A profile of none of the three classes has its driver ID mapped to the number of the text
// slot that holds the password, 0 meaning there is none.
std::vector<KXString> KXProfilePasswords(const CProfile* pProfile)
{
    std::vector<KXString> passwords;
    if (!pProfile)
        return passwords;
    if (auto* oracle = dynamic_cast<const COracleProfile*>(pProfile))
        passwords = {oracle->GetPassword(), oracle->GetStatspackPassword()};
    else if (auto* pg = dynamic_cast<const CPostgreSQLProfile*>(pProfile))
        passwords = {pg->GetPassword()};
    else if (auto* my = dynamic_cast<const CMySQLProfile*>(pProfile))
        passwords = {my->GetPassword()};
    else if (const int text = kxtestdef::PasswordText(pProfile->GetDriverID()))
        passwords = {pProfile->GetText(text)};
    // remove_if only moves the kept strings to the front, in order, and returns their new end;
    // erase then drops the rest.
    passwords.erase(std::remove_if(passwords.begin(), passwords.end(), [](const KXString& p) { return p.IsEmpty(); }),
                    passwords.end());
    return passwords;
}
