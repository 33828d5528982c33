// KXString: the wide string passed across every interface of the agent,
// with its piecewise printf-style Format.
#pragma once

#include "KXTypes.h"

#include <wx/string.h>
#include <wx/thread.h>

#include <string>
#include <type_traits>

class KXString;

// One argument of Format, reduced to the few kinds the formatter knows.
struct KX_EXPORT KXFormatArg {
    enum Kind { Signed, Unsigned, Real, Char, Text };
    Kind kind = Signed;
    int bits = 64;              // width of an integer source type
    long long s = 0;
    unsigned long long u = 0;
    double d = 0.0;
    wchar_t ch = 0;
    wxString text;
    bool nullText = false;
};

KX_EXPORT KXFormatArg kxFormatArg(int v);
KX_EXPORT KXFormatArg kxFormatArg(unsigned int v);
KX_EXPORT KXFormatArg kxFormatArg(short v);
KX_EXPORT KXFormatArg kxFormatArg(unsigned short v);
KX_EXPORT KXFormatArg kxFormatArg(char v);
KX_EXPORT KXFormatArg kxFormatArg(signed char v);
KX_EXPORT KXFormatArg kxFormatArg(unsigned char v);
KX_EXPORT KXFormatArg kxFormatArg(bool v);
KX_EXPORT KXFormatArg kxFormatArg(long v);
KX_EXPORT KXFormatArg kxFormatArg(unsigned long v);
KX_EXPORT KXFormatArg kxFormatArg(long long v);
KX_EXPORT KXFormatArg kxFormatArg(unsigned long long v);
KX_EXPORT KXFormatArg kxFormatArg(float v);
KX_EXPORT KXFormatArg kxFormatArg(double v);
KX_EXPORT KXFormatArg kxFormatArg(wchar_t v);
KX_EXPORT KXFormatArg kxFormatArg(const wchar_t* v);
KX_EXPORT KXFormatArg kxFormatArg(const char* v);
KX_EXPORT KXFormatArg kxFormatArg(const wxString& v);
KX_EXPORT KXFormatArg kxFormatArg(const std::string& v);
KX_EXPORT KXFormatArg kxFormatArg(const std::wstring& v);
KX_EXPORT KXFormatArg kxFormatArg(const KXString& v);
KX_EXPORT KXFormatArg kxFormatArg(const void* v);
template <typename E, typename std::enable_if<std::is_enum<E>::value, int>::type = 0>
inline KXFormatArg kxFormatArg(E v) { return kxFormatArg(static_cast<long long>(v)); }

// Finds the first conversion in text[0, len): a '%', an optional flag, width
// digits, an optional precision, an optional length modifier (hh h l ll j z t
// I64 i64) and one conversion character; among matches at one place the
// longest wins, so "%lld" and "%I64d" are one conversion each. The flag and
// conversion sets hold '|' as an ordinary member.
KX_EXPORT bool kxFindConversion(const wchar_t* text, size_t len, size_t* start, size_t* end);

// Renders text[0, len) printf-style with one value and appends it to out:
// "%%" gives "%", the first conversion takes the value (adapted to the value's
// type, so a 64-bit value given to "%d" prints whole and "%n" writes nothing).
KX_EXPORT void kxAppendFormatted(wxString& out, const wchar_t* text, size_t len, const KXFormatArg& arg);
// The same for text that has no value to take: only "%%" escapes are rendered.
KX_EXPORT void kxAppendLiteral(wxString& out, const wchar_t* text, size_t len);

// The UTF-8 form of text[0, len), made in one allocation of its own size
// (empty when the text cannot be converted).
KX_EXPORT std::string kxToUTF8(const wchar_t* text, size_t len);

// The process-wide statics of one Format instantiation. Default visibility
// and vague linkage make them one object per process, whichever libraries
// instantiate the same argument list.
template <typename... Args>
struct KX_EXPORT KXFormatStatics {
    static wxCriticalSection& Lock()
    {
        static wxCriticalSection gKXStringFormatCriticalSection;
        return gKXStringFormatCriticalSection;
    }
};

// Formats one conversion of fmt with value and appends the result to out.
template <typename T>
struct FormatHelper {
    static void Format(const wchar_t* fmt, T value, wxString& out)
    {
        const wchar_t* f = fmt ? fmt : L"";
        kxAppendFormatted(out, f, wcslen(f), kxFormatArg(value));
    }
};

class KX_EXPORT KXString {
public:
    KXString();
    KXString(const KXString& other);
    KXString(KXString&& other) noexcept;
    KXString(const wchar_t* text);
    KXString(const wchar_t* text, size_t len);
    KXString(const char* text);            // UTF-8 (Latin-1 when not valid UTF-8)
    KXString(const char* text, size_t len);
    KXString(const std::string& text);
    KXString(const std::wstring& text);
    KXString(const wxString& text);
    KXString(wchar_t ch, int repeat = 1);
    ~KXString();

    KXString& operator=(const KXString& other);
    KXString& operator=(KXString&& other) noexcept;
    KXString& operator=(const wchar_t* text);
    KXString& operator=(const char* text);
    KXString& operator=(const wxString& text);
    KXString& operator=(const std::string& text);
    KXString& operator=(wchar_t ch);
    KXString& operator=(char ch);

    KXString& operator+=(const KXString& text);
    KXString& operator+=(const wchar_t* text);
    KXString& operator+=(const char* text);
    KXString& operator+=(const wxString& text);
    KXString& operator+=(wchar_t ch);
    KXString& operator+=(char ch);

    operator const wchar_t*() const { return m_strimpl.wc_str(); }
    const wxString& wx() const { return m_strimpl; }

    // Size and content.
    bool IsEmpty() const { return m_strimpl.empty(); }
    void Empty();
    int GetLength() const { return static_cast<int>(m_strimpl.length()); }
    wchar_t GetAt(int index) const;
    void SetAt(int index, wchar_t ch);
    wchar_t operator[](int index) const { return GetAt(index); }

    // Writable buffer of at least minLen characters plus a terminator; the
    // content is copied back by ReleaseBuffer (up to newLen, or up to the
    // first NUL when newLen is negative).
    wchar_t* GetBuffer(int minLen = 0);
    void ReleaseBuffer(int newLen = -1);
    void CleanBuffer();

    // Editing. Positions count from 0.
    int Delete(int index, int count = 1);
    int Insert(int index, wchar_t ch);
    int Insert(int index, const wchar_t* text);
    int Replace(wchar_t oldCh, wchar_t newCh);
    int Replace(const wchar_t* oldText, const wchar_t* newText);
    KXString& Append(const wchar_t* text);
    KXString& Append(const KXString& text);
    KXString& Append(const char* text);
    KXString& Append(wchar_t ch);
    KXString& Trim();
    KXString& Trim(wchar_t ch);
    KXString& Trim(const wchar_t* set);
    KXString& TrimLeft();
    KXString& TrimLeft(wchar_t ch);
    KXString& TrimLeft(const wchar_t* set);
    KXString& TrimRight();
    KXString& TrimRight(wchar_t ch);
    KXString& TrimRight(const wchar_t* set);
    KXString& MakeUpper();
    KXString& MakeLower();
    KXString& MakeReverse();

    // Slices; out-of-range positions and counts are clamped.
    KXString Mid(int first) const;
    KXString Mid(int first, int count) const;
    KXString Left(int count) const;
    KXString Right(int count) const;
    KXString SpanIncluding(const wchar_t* set) const;
    KXString SpanExcluding(const wchar_t* set) const;

    // Searches: a negative position when nothing is found.
    int Find(wchar_t ch, int start = 0) const;
    int Find(const wchar_t* text, int start = 0) const;
    int ReverseFind(wchar_t ch) const;
    int FindOneOf(const wchar_t* set) const;

    int Compare(const wchar_t* text) const;
    int CompareNoCase(const wchar_t* text) const;

    // Loads a text of the core's resource table; false (and empty) when the
    // id is unknown.
    bool LoadString(UINT id);

    // Conversions. Narrow text is UTF-8.
    static KXString FromUTF8(const char* text, size_t len = std::string::npos);
    std::string ToUTF8() const;
    std::string ToChar() const;
    std::string ToAscii() const;     // characters beyond ASCII become '?'
    const wchar_t* ToUnicode() const { return m_strimpl.wc_str(); }
    const char* c_str() const;       // kept in the string until it changes

    // Formatting.
    void Format(const wchar_t* fmt);
    template <typename T>
    void Format(const wchar_t* fmt, T value);
    template <typename T, typename... Rest>
    void Format(const wchar_t* fmt, T value, Rest... rest);

    bool operator==(const KXString& o) const { return m_strimpl == o.m_strimpl; }
    bool operator!=(const KXString& o) const { return m_strimpl != o.m_strimpl; }
    bool operator==(const wchar_t* o) const { return m_strimpl == (o ? o : L""); }
    bool operator!=(const wchar_t* o) const { return !(*this == o); }
    bool operator<(const KXString& o) const { return m_strimpl.compare(o.m_strimpl) < 0; }

    wxString m_strimpl;
    size_t m_nBufferLen;
    wchar_t* m_pbuffer;
    mutable char* m_pcharbuffer;
    mutable size_t m_charbufferLen;
    int m_nCount;
};

KX_EXPORT KXString operator+(const KXString& a, const KXString& b);
KX_EXPORT KXString operator+(const KXString& a, const wchar_t* b);
KX_EXPORT KXString operator+(const wchar_t* a, const KXString& b);
KX_EXPORT KXString operator+(const KXString& a, wchar_t b);
KX_EXPORT KXString operator+(const KXString& a, const char* b);

template <typename T>
void KXString::Format(const wchar_t* fmt, T value)
{
    // The format may be this string's own content: copy it first.
    const wxString format(fmt ? fmt : L"");
    if (m_nCount == 0)
        m_strimpl.clear();
    FormatHelper<T>::Format(format.wc_str(), value, m_strimpl);
    m_nCount = 0;
}

template <typename T, typename... Rest>
void KXString::Format(const wchar_t* fmt, T value, Rest... rest)
{
    wxCriticalSectionLocker lock(KXFormatStatics<T, Rest...>::Lock());

    const wxString format(fmt ? fmt : L"");
    size_t start = 0, end = 0;
    if (!kxFindConversion(format.wc_str(), format.length(), &start, &end)) {
        // Inside a call already under way the trailing text is kept.
        if (m_nCount > 0)
            kxAppendLiteral(m_strimpl, format.wc_str(), format.length());
        return;
    }
    const bool outermost = (m_nCount == 0);
    if (outermost)
        m_strimpl.clear();
    ++m_nCount;
    kxAppendFormatted(m_strimpl, format.wc_str(), end, kxFormatArg(value));
    Format(format.wc_str() + end, rest...);
    if (outermost)
        m_nCount = 0;
}

// Hash support so KXString can key unordered containers.
namespace std {
template <>
struct hash<KXString> {
    size_t operator()(const KXString& s) const noexcept
    {
        return std::hash<std::wstring>()(s.m_strimpl.ToStdWstring());
    }
};
}  // namespace std
