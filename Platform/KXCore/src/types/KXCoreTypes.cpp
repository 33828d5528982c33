// Bodies of the small core types: identifiers, archive tags, request context
// and the named containers.
#include "KXCoreTypes.h"

#include <cwctype>
#include <random>

// --- CZRVGUID

bool CZRVGUID::IsBlank() const
{
    for (unsigned char b : m_bytes)
        if (b)
            return false;
    return true;
}

// Fills all 16 bytes at random, then overwrites six bits to mark a version 4 GUID.
CZRVGUID CZRVGUID::Create()
{
    // One generator per thread, seeded on the thread's first call, so calls from several threads
    // need no lock.
    static thread_local std::mt19937_64 gen{std::random_device{}()};
    CZRVGUID g;
    for (size_t i = 0; i < sizeof g.m_bytes; i += 8) {
        unsigned long long v = gen();
        std::memcpy(g.m_bytes + i, &v, 8);
    }
    // Keeps the low four bits and forces the high four to 4: 0xAB becomes 0x4B.
    g.m_bytes[6] = static_cast<unsigned char>((g.m_bytes[6] & 0x0F) | 0x40);   // version 4
    g.m_bytes[8] = static_cast<unsigned char>((g.m_bytes[8] & 0x3F) | 0x80);   // variant
    return g;
}

KXString CZRVGUID::ToString() const
{
    wxString s;
    for (int i = 0; i < 16; ++i) {
        // Hyphens go before bytes 4, 6, 8 and 10, which gives the 8-4-4-4-12 digit groups
        // FromString expects.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            s += L'-';
        s += wxString::Format(L"%02X", m_bytes[i]);
    }
    return KXString(s);
}

// Accepts the text with surrounding blanks and one pair of braces. The bytes are gathered in a
// local array, so a false return leaves m_bytes as it was.
bool CZRVGUID::FromString(const KXString& text)
{
    wxString t = text.wx();
    t.Trim(true).Trim(false);
    if (t.StartsWith(L"{") && t.EndsWith(L"}"))
        t = t.Mid(1, t.length() - 2);
    if (t.length() != 36)
        return false;
    unsigned char bytes[16];
    int n = 0;
    for (size_t i = 0; i < t.length();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (t[i] != L'-')
                return false;
            ++i;
            continue;
        }
        unsigned long v = 0;
        // ToULong alone would accept a sign or a leading blank, as in "+1", so both characters
        // must also be hex digits.
        if (!t.Mid(i, 2).ToULong(&v, 16) || !std::iswxdigit(static_cast<wint_t>(t[i].GetValue())) || !std::iswxdigit(static_cast<wint_t>(t[i + 1].GetValue())))
            return false;
        bytes[n++] = static_cast<unsigned char>(v);
        i += 2;
    }
    std::memcpy(m_bytes, bytes, sizeof bytes);
    return true;
}

// --- CElement

KXString GetTagFromID(int id)
{
    KXString tag;
    tag.Format(L"E%d", id);
    return tag;
}

CElement::CElement(int id) : Tag(GetTagFromID(id)) {}

// --- Context

bool Context::ParseURI(KXString& uri)
{
    // szRestURI keeps the whole uri with its query; the segments come from the part before '?'.
    // "/a//b?x=1" gives "a" and "b", since empty segments are skipped.
    m_Segments.clear();
    szRestURI = uri;
    wxString rest = uri.wx().BeforeFirst(L'?');
    wxString segment;
    for (wxUniChar c : rest) {
        if (c == L'/') {
            if (!segment.empty())
                m_Segments.push_back(KXString(segment));
            segment.clear();
        } else {
            segment += c;
        }
    }
    if (!segment.empty())
        m_Segments.push_back(KXString(segment));
    return !m_Segments.empty();
}

// --- named containers

KXString CZRVMapStringToString::GetValue(const KXString& key) const
{
    KXString value;
    Lookup(key, value);
    return value;
}

INT_PTR CZRVStringArray::Find(const KXString& text) const
{
    for (size_t i = 0; i < m_arrayimpl.size(); ++i)
        if (m_arrayimpl[i] == text)
            return static_cast<INT_PTR>(i);
    return -1;
}

wxIMPLEMENT_DYNAMIC_CLASS(CZRVObArray, wxObject);
