/*
 * Implements a wide-character string around a wxString, together with printf-style formatting that
 * fits each conversion to the value it gets. A kxFormatArg overload packs a value with its kind
 * and bit size; kxAppendFormatted scans the text with matchAt and hands the first conversion to
 * renderOne, which rebuilds the specification to suit the value. KXString keeps its text in
 * m_strimpl, while GetBuffer and c_str hand out separate copies owned by the object. m_nCount
 * tells Format whether to replace the text or add to it.
 */
#include "KXString.h"

#include <wx/strconv.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwctype>

// ---------------------------------------------------------------------------
// Format arguments

namespace {

// bits records the size of the original type. A negative value shown with an unsigned conversion
// is cut to it, so int -1 with %x gives ffffffff, not sixteen digits.
KXFormatArg signedArg(long long v, int bits)
{
    KXFormatArg a;
    a.kind = KXFormatArg::Signed;
    a.s = v;
    a.bits = bits;
    return a;
}

KXFormatArg unsignedArg(unsigned long long v, int bits)
{
    KXFormatArg a;
    a.kind = KXFormatArg::Unsigned;
    a.u = v;
    a.bits = bits;
    return a;
}

KXFormatArg textArg(const wxString& v)
{
    KXFormatArg a;
    a.kind = KXFormatArg::Text;
    a.text = v;
    return a;
}

// Decodes bytes as UTF-8 and, when that fails, as Latin-1, so a lone 0xE9 becomes U+00E9. A len of
// npos means the text ends at its null character; a null pointer gives an empty string.
wxString decodeNarrow(const char* text, size_t len)
{
    if (!text)
        return wxString();
    if (len == std::string::npos)
        len = std::strlen(text);
    if (len == 0)
        return wxString();
    wxString s = wxString::FromUTF8(text, len);
    if (s.empty())   // not valid UTF-8: take the bytes as Latin-1
        s = wxString(text, wxConvISO8859_1, len);
    return s;
}

}  // namespace

KXFormatArg kxFormatArg(int v) { return signedArg(v, 32); }
KXFormatArg kxFormatArg(unsigned int v) { return unsignedArg(v, 32); }
KXFormatArg kxFormatArg(short v) { return signedArg(v, 16); }
KXFormatArg kxFormatArg(unsigned short v) { return unsignedArg(v, 16); }
// char counts as 8 bits, so a char of -1 with %x prints ff, where printf would print the promoted
// int.
KXFormatArg kxFormatArg(char v) { return signedArg(v, 8); }
KXFormatArg kxFormatArg(signed char v) { return signedArg(v, 8); }
KXFormatArg kxFormatArg(unsigned char v) { return unsignedArg(v, 8); }
KXFormatArg kxFormatArg(bool v) { return signedArg(v ? 1 : 0, 32); }
KXFormatArg kxFormatArg(long v) { return signedArg(v, 64); }
KXFormatArg kxFormatArg(unsigned long v) { return unsignedArg(v, 64); }
KXFormatArg kxFormatArg(long long v) { return signedArg(v, 64); }
KXFormatArg kxFormatArg(unsigned long long v) { return unsignedArg(v, 64); }
KXFormatArg kxFormatArg(float v) { return kxFormatArg(static_cast<double>(v)); }
KXFormatArg kxFormatArg(double v)
{
    KXFormatArg a;
    a.kind = KXFormatArg::Real;
    a.d = v;
    return a;
}
KXFormatArg kxFormatArg(wchar_t v)
{
    KXFormatArg a;
    a.kind = KXFormatArg::Char;
    a.ch = v;
    return a;
}
// nullText keeps a null pointer apart from an empty string: the first prints (null), the second no
// characters of its own.
KXFormatArg kxFormatArg(const wchar_t* v)
{
    KXFormatArg a = textArg(v ? wxString(v) : wxString());
    a.nullText = (v == nullptr);
    return a;
}
KXFormatArg kxFormatArg(const char* v)
{
    KXFormatArg a = textArg(decodeNarrow(v, std::string::npos));
    a.nullText = (v == nullptr);
    return a;
}
KXFormatArg kxFormatArg(const wxString& v) { return textArg(v); }
KXFormatArg kxFormatArg(const std::string& v) { return textArg(decodeNarrow(v.data(), v.size())); }
KXFormatArg kxFormatArg(const std::wstring& v) { return textArg(wxString(v)); }
KXFormatArg kxFormatArg(const KXString& v) { return textArg(v.m_strimpl); }
KXFormatArg kxFormatArg(const void* v)
{
    return unsignedArg(reinterpret_cast<std::uintptr_t>(v), 64);
}

// ---------------------------------------------------------------------------
// Conversion scanner

namespace {

bool isFlag(wchar_t c) { return c && std::wcschr(L"-|+#0 ", c); }
bool isConversion(wchar_t c) { return c && std::wcschr(L"d|iuoxXfFeEgGaAcspn", c); }
bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// One parsed conversion. precision holds its leading point, so ".3" differs from an absent
// precision, and a bare "." can be kept for precision 0.
struct Spec {
    size_t start = 0, end = 0;   // [start, end) in the text, start at '%'
    wxString flag, width, precision, length;
    wchar_t conv = 0;
};

// Longest conversion starting at text[pos] == '%'; false when none. The
// search for the next conversion wants digits after a precision point; when
// rendering, a bare point (as in "%.f") is printf's precision 0.
bool matchAt(const wchar_t* text, size_t len, size_t pos, Spec* spec, bool bareprecision = false)
{
    // Both the length i64 and the plain conversion i can match the same text: "%i64d" reads as
    // "%i", ending at 2, or as i64 with d, ending at 5. The longer reading wins.
    static const wchar_t* const lengths[] = {L"hh", L"h", L"ll", L"l", L"j", L"z", L"t", L"I64", L"i64"};
    bool found = false;
    size_t best = 0;
    // With and without the optional flag character.
    for (int useFlag = 1; useFlag >= 0; --useFlag) {
        size_t p = pos + 1;
        Spec s;
        if (useFlag) {
            if (p >= len || !isFlag(text[p]))
                continue;
            s.flag = text[p++];
        }
        size_t w = p;
        while (p < len && isDigit(text[p]))
            ++p;
        s.width.assign(text + w, p - w);
        if (p + 1 < len && text[p] == L'.' && (isDigit(text[p + 1]) || bareprecision)) {
            size_t q = p + 1;
            while (q < len && isDigit(text[q]))
                ++q;
            s.precision.assign(text + p, q - p);
            p = q;
        }
        // Every length modifier that fits, and none.
        for (int li = -1; li < static_cast<int>(sizeof lengths / sizeof *lengths); ++li) {
            size_t q = p;
            wxString lm;
            if (li >= 0) {
                size_t n = std::wcslen(lengths[li]);
                if (q + n > len || std::wcsncmp(text + q, lengths[li], n) != 0)
                    continue;
                lm = lengths[li];
                q += n;
            }
            // A tie keeps the first reading found, the one with the flag: "%05d" gives flag "0"
            // and width "5", not width "05".
            if (q < len && isConversion(text[q]) && (!found || q + 1 > best)) {
                found = true;
                best = q + 1;
                *spec = s;
                spec->length = lm;
                spec->conv = text[q];
                spec->start = pos;
                spec->end = best;
            }
        }
    }
    return found;
}

// Does not treat "%%" as an escape: in "100%%d" it reports the conversion at 4. kxAppendFormatted,
// reading from the left, takes the two signs as an escape.
bool findFirst(const wchar_t* text, size_t len, size_t from, Spec* spec)
{
    for (size_t i = from; i < len; ++i)
        if (text[i] == L'%' && matchAt(text, len, i, spec))
            return true;
    return false;
}

// Rebuilds a specification for wxString::Format, such as "%08llx" from flag "0", width "8", length
// "ll" and conversion x. The length written in the text is ignored; callers pass the one that fits
// the C++ type they hand over. '|' is no printf flag and is left out.
wxString specText(const Spec& s, const wchar_t* length, wchar_t conv)
{
    wxString f = L"%";
    if (s.flag != L"|")
        f += s.flag;
    f << s.width << s.precision << length << conv;
    return f;
}

bool isIntegerConv(wchar_t c) { return std::wcschr(L"diuoxX|", c) != nullptr; }
bool isUnsignedConv(wchar_t c) { return std::wcschr(L"uoxX", c) != nullptr; }
bool isRealConv(wchar_t c) { return std::wcschr(L"fFeEgGaA", c) != nullptr; }

unsigned long long truncatedBits(unsigned long long v, int bits)
{
    // A shift by 64 is undefined, so full-width values return as they are. For bits 8, -1 becomes
    // 0xFF.
    return bits >= 64 ? v : (v & ((1ULL << bits) - 1));
}

// The toolkit's formatter copies its result into place in a destructor,
// where running out of memory ends the process. Conversions that ask for
// more characters than this are rendered narrower by the toolkit and
// widened here, where running out of memory is an exception like any other.
const unsigned long long kToolkitWidth = 4096;

// Reads the digits of a width or precision, skipping the leading point. A number too large for the
// type sticks at ULLONG_MAX instead of wrapping to a small one that would pass the kToolkitWidth
// test.
unsigned long long specNumber(const wxString& digits)
{
    unsigned long long n = 0;
    for (wxUniChar c : digits) {
        const unsigned d = static_cast<unsigned>(c.GetValue() - L'0');
        if (d > 9)
            continue;
        n = n > (ULLONG_MAX - 9) / 10 ? ULLONG_MAX : n * 10 + d;
    }
    return n;
}

// What the toolkit renders a value of kind with conversion conv as.
enum RenderedAs { AsInteger, AsReal, AsOther };

// Must mirror the branches of renderOne, since renderLarge decides from this where zeros may go. A
// real or a wide character given to %p, for example, comes out as text there and so is AsOther.
RenderedAs renderedAs(wchar_t conv, KXFormatArg::Kind kind)
{
    if (kind == KXFormatArg::Text || conv == L'n' || conv == L'c' || conv == L's')
        return AsOther;
    if (isIntegerConv(conv) || (conv == L'p' && kind != KXFormatArg::Real && kind != KXFormatArg::Char))
        return AsInteger;
    return isRealConv(conv) ? AsReal : AsOther;
}

// Where the digits of a rendered number start: after its sign and its
// "0x" prefix; npos when it has no digits there (inf, nan, "(nil)").
size_t digitsStart(const wxString& r, bool hex)
{
    size_t i = 0;
    if (i < r.length() && std::wcschr(L"+- ", r[i].GetValue()))
        ++i;
    if (i + 1 < r.length() && r[i] == L'0' && (r[i + 1] == L'x' || r[i + 1] == L'X'))
        i += 2;
    if (i >= r.length())
        return wxString::npos;
    const wchar_t c = r[i].GetValue();
    return isDigit(c) || (hex && std::iswxdigit(c)) ? i : wxString::npos;
}

wxString renderOne(const Spec& s, const KXFormatArg& a);

// renderOne for a conversion whose width or precision is above
// kToolkitWidth: as printf renders it, the padding and the zeros of the
// precision added here.
wxString renderLarge(const Spec& s, const KXFormatArg& a)
{
    const wchar_t conv = s.conv == L'|' ? L'd' : s.conv;
    const RenderedAs as = renderedAs(conv, a.kind);
    const unsigned long long width = specNumber(s.width);
    const unsigned long long precision = specNumber(s.precision);
    // The copy ends up with no width or precision above kToolkitWidth, so renderOne formats it
    // directly and does not come back here.
    Spec narrow = s;
    if (width > kToolkitWidth)
        narrow.width.clear();
    const bool widePrecision = precision > kToolkitWidth;
    // A real keeps 4096 digits and gets the others below. Integers and texts are rendered without
    // precision: an integer then gets its leading zeros, a text is cut.
    if (widePrecision)
        narrow.precision = as == AsReal ? wxString::Format(L".%llu", kToolkitWidth) : wxString();
    wxString r = renderOne(narrow, a);
    // A text is cut at its precision.
    if (widePrecision && as == AsOther && r.length() > precision)
        r.Truncate(static_cast<size_t>(precision));
    const size_t digits = digitsStart(r, as == AsInteger && std::wcschr(L"xXp", conv));
    if (widePrecision && digits != wxString::npos) {
        if (as == AsInteger && r.length() - digits < precision) {
            // "%.5000d" of 42 renders as "42" and needs 4998 zeros; a sign stays in front of them.
            r.insert(digits, wxString(static_cast<size_t>(precision - (r.length() - digits)), L'0'));
        } else if (as == AsReal && (std::wcschr(L"fFeEaA", conv) || s.flag == L"#")) {
            // The digits beyond kToolkitWidth are zeros, before any exponent.
            size_t at = r.find_first_of(std::wcschr(L"aA", conv) ? L"pP" : L"eE", digits);
            if (at == wxString::npos)
                at = r.length();
            // "%.5000e" gets its 904 extra zeros before the exponent, "%.5000f" at the end. %g
            // takes none without '#', because it drops trailing zeros.
            r.insert(at, wxString(static_cast<size_t>(precision - kToolkitWidth), L'0'));
        }
    }
    if (width > kToolkitWidth && r.length() < width) {
        const size_t pad = static_cast<size_t>(width - r.length());
        // Zero padding follows printf: not for text, not for an integer with a precision, not for
        // inf or nan. The 0 may also open the width, as in "%+05000d", because only one flag is
        // parsed; there -42 becomes '-', 4997 zeros and 42.
        const bool zeros = (s.flag == L"0" || (s.width.length() > 0 && s.width[0] == L'0')) && as != AsOther &&
                           !(as == AsInteger && !s.precision.empty()) && digits != wxString::npos;
        if (s.flag == L"-")
            r.append(pad, L' ');
        else if (zeros)
            r.insert(digits, wxString(pad, L'0'));
        else
            r.insert(0, wxString(pad, L' '));
    }
    return r;
}

// Renders one conversion with a value of any kind, choosing the toolkit
// conversion that suits the value so the result never reads a wrong type.
wxString renderOne(const Spec& s, const KXFormatArg& a)
{
    if (specNumber(s.width) > kToolkitWidth || specNumber(s.precision) > kToolkitWidth)
        return renderLarge(s, a);
    wchar_t conv = s.conv == L'|' ? L'd' : s.conv;
    if (conv == L'n')
        return wxString();   // never write through a value
    switch (a.kind) {
    case KXFormatArg::Signed:
    case KXFormatArg::Unsigned: {
        // neg means the value sits in a.s, not that it is below zero.
        const bool neg = a.kind == KXFormatArg::Signed;
        if (isIntegerConv(conv)) {
            if (isUnsignedConv(conv)) {
                unsigned long long u = neg ? truncatedBits(static_cast<unsigned long long>(a.s), a.bits) : a.u;
                return wxString::Format(specText(s, L"ll", conv), u);
            }
            // Held in 64 bits, unsigned 4294967295 with %d stays 4294967295; only values from 2^63
            // up turn negative.
            long long v = neg ? a.s : static_cast<long long>(a.u);
            return wxString::Format(specText(s, L"ll", conv), v);
        }
        if (isRealConv(conv))
            return wxString::Format(specText(s, L"", conv), neg ? static_cast<double>(a.s) : static_cast<double>(a.u));
        if (conv == L'c')
            return wxString::Format(specText(s, L"", L'c'), static_cast<wchar_t>(neg ? a.s : a.u));
        if (conv == L'p')
            return wxString::Format(specText(s, L"", L'p'), reinterpret_cast<void*>(static_cast<std::uintptr_t>(neg ? a.s : a.u)));
        // The number is made text first; without clearing the precision, "%.2s" of 12345 would
        // print 12.
        Spec d = s;
        d.precision.clear();
        return wxString::Format(specText(d, L"", L's'),
                                neg ? wxString::Format(L"%lld", a.s) : wxString::Format(L"%llu", a.u));
    }
    case KXFormatArg::Real:
        if (isRealConv(conv))
            return wxString::Format(specText(s, L"", conv), a.d);
        // The fraction is dropped toward zero, so 3.9 with %d prints 3.
        if (isIntegerConv(conv))
            return wxString::Format(specText(s, L"ll", isUnsignedConv(conv) ? conv : L'd'), static_cast<long long>(a.d));
        if (conv == L'c')
            return wxString::Format(specText(s, L"", L'c'), static_cast<wchar_t>(a.d));
        return wxString::Format(specText(s, L"", L's'), wxString::Format(L"%g", a.d));
    case KXFormatArg::Char:
        if (conv == L'c')
            return wxString::Format(specText(s, L"", L'c'), a.ch);
        if (isIntegerConv(conv))
            return wxString::Format(specText(s, L"ll", conv), static_cast<long long>(a.ch));
        if (isRealConv(conv))
            return wxString::Format(specText(s, L"", conv), static_cast<double>(a.ch));
        return wxString::Format(specText(s, L"", L's'), wxString(a.ch));
    // A text ignores the conversion asked for and prints through %s, so "%d" with "abc" prints
    // abc. Flag, width and precision are still passed on.
    case KXFormatArg::Text:
    default:
        return wxString::Format(specText(s, L"", L's'), a.nullText ? wxString(L"(null)") : a.text);
    }
}

// Copies text[from, to), turning "%%" into one '%' and keeping a lone '%': "5%% of 3%" gives "5%
// of 3%". The look at the next character stays below to, so a '%' at the end of the range is
// literal.
void appendLiteralRange(wxString& out, const wchar_t* text, size_t from, size_t to)
{
    size_t i = from;
    while (i < to) {
        const wchar_t* pct = static_cast<const wchar_t*>(std::wmemchr(text + i, L'%', to - i));
        size_t stop = pct ? static_cast<size_t>(pct - text) : to;
        out.append(text + i, stop - i);
        if (!pct)
            break;
        out += L'%';
        i = stop + ((stop + 1 < to && text[stop + 1] == L'%') ? 2 : 1);
    }
}

}  // namespace

bool kxFindConversion(const wchar_t* text, size_t len, size_t* start, size_t* end)
{
    Spec s;
    if (!text || !findFirst(text, len, 0, &s))
        return false;
    *start = s.start;
    *end = s.end;
    return true;
}

void kxAppendLiteral(wxString& out, const wchar_t* text, size_t len)
{
    if (text)
        appendLiteralRange(out, text, 0, len);
}

// Appends the text with its first conversion replaced by arg and later ones left as written: "%d
// of %d" with 3 gives "3 of %d". A %n uses up the value yet prints nothing.
void kxAppendFormatted(wxString& out, const wchar_t* text, size_t len, const KXFormatArg& arg)
{
    if (!text)
        return;
    // Read left to right as printf does: "%%" is an escape, so the '%' that
    // ends it never starts a conversion ("100%%d" prints "100%d").
    bool used = false;
    size_t i = 0;
    while (i < len) {
        const wchar_t* pct = static_cast<const wchar_t*>(std::wmemchr(text + i, L'%', len - i));
        if (!pct) {
            out.append(text + i, len - i);
            break;
        }
        size_t p = static_cast<size_t>(pct - text);
        out.append(text + i, p - i);
        if (p + 1 < len && text[p + 1] == L'%') {
            out += L'%';
            i = p + 2;
            continue;
        }
        Spec s;
        if (!matchAt(text, len, p, &s, true)) {
            out += L'%';
            i = p + 1;
            continue;
        }
        if (!used) {
            out += renderOne(s, arg);
            used = true;
        } else {
            out.append(text + s.start, s.end - s.start);   // no value left for it
        }
        i = s.end;
    }
}

// ---------------------------------------------------------------------------
// KXString

KXString::KXString()
    : m_nBufferLen(0), m_pbuffer(nullptr), m_pcharbuffer(nullptr), m_charbufferLen(0), m_nCount(0)
{
}

// Copies take the text only. The buffers behind GetBuffer and c_str and the m_nCount state belong
// to each object and start empty.
KXString::KXString(const KXString& other) : KXString() { m_strimpl = other.m_strimpl; }

// The new object is empty before the swap, so other ends up empty.
KXString::KXString(KXString&& other) noexcept : KXString() { m_strimpl.swap(other.m_strimpl); }

KXString::KXString(const wchar_t* text) : KXString()
{
    if (text)
        m_strimpl = text;
}

KXString::KXString(const wchar_t* text, size_t len) : KXString()
{
    if (text)
        m_strimpl.assign(text, len);
}

KXString::KXString(const char* text) : KXString() { m_strimpl = decodeNarrow(text, std::string::npos); }

KXString::KXString(const char* text, size_t len) : KXString() { m_strimpl = decodeNarrow(text, len); }

KXString::KXString(const std::string& text) : KXString() { m_strimpl = decodeNarrow(text.data(), text.size()); }

KXString::KXString(const std::wstring& text) : KXString() { m_strimpl = text; }

KXString::KXString(const wxString& text) : KXString() { m_strimpl = text; }

KXString::KXString(wchar_t ch, int repeat) : KXString()
{
    if (repeat > 0)
        m_strimpl.assign(static_cast<size_t>(repeat), ch);
}

KXString::~KXString()
{
    CleanBuffer();
    delete[] m_pcharbuffer;
}

KXString& KXString::operator=(const KXString& other)
{
    if (this != &other)
        m_strimpl = other.m_strimpl;
    return *this;
}

// A swap, so other is left holding the text this object had.
KXString& KXString::operator=(KXString&& other) noexcept
{
    if (this != &other)
        m_strimpl.swap(other.m_strimpl);
    return *this;
}

KXString& KXString::operator=(const wchar_t* text)
{
    m_strimpl = text ? wxString(text) : wxString();
    return *this;
}

KXString& KXString::operator=(const char* text)
{
    m_strimpl = decodeNarrow(text, std::string::npos);
    return *this;
}

KXString& KXString::operator=(const wxString& text)
{
    m_strimpl = text;
    return *this;
}

KXString& KXString::operator=(const std::string& text)
{
    m_strimpl = decodeNarrow(text.data(), text.size());
    return *this;
}

KXString& KXString::operator=(wchar_t ch)
{
    m_strimpl = wxString(ch);
    return *this;
}

KXString& KXString::operator=(char ch)
{
    // Going through unsigned char maps the byte to U+0000-U+00FF; a negative char would otherwise
    // be sign-extended to a huge value. A single char is not decoded as UTF-8.
    m_strimpl = wxString(static_cast<wchar_t>(static_cast<unsigned char>(ch)));
    return *this;
}

KXString& KXString::operator+=(const KXString& text)
{
    m_strimpl += text.m_strimpl;
    return *this;
}

KXString& KXString::operator+=(const wchar_t* text)
{
    if (text)
        m_strimpl += text;
    return *this;
}

KXString& KXString::operator+=(const char* text)
{
    m_strimpl += decodeNarrow(text, std::string::npos);
    return *this;
}

KXString& KXString::operator+=(const wxString& text)
{
    m_strimpl += text;
    return *this;
}

KXString& KXString::operator+=(wchar_t ch)
{
    m_strimpl += ch;
    return *this;
}

KXString& KXString::operator+=(char ch)
{
    m_strimpl += static_cast<wchar_t>(static_cast<unsigned char>(ch));
    return *this;
}

void KXString::Empty() { m_strimpl.clear(); }

wchar_t KXString::GetAt(int index) const
{
    if (index < 0 || index >= GetLength())
        return 0;
    return m_strimpl[static_cast<size_t>(index)];
}

void KXString::SetAt(int index, wchar_t ch)
{
    if (index >= 0 && index < GetLength())
        m_strimpl[static_cast<size_t>(index)] = ch;
}

// Returns a writable copy of the text with room for at least minLen characters and a terminator.
// The text changes only when ReleaseBuffer copies the buffer back. A later call that needs more
// room frees this buffer, so earlier pointers are no longer valid.
wchar_t* KXString::GetBuffer(int minLen)
{
    size_t need = std::max<size_t>(static_cast<size_t>(std::max(minLen, 0)), m_strimpl.length()) + 1;
    if (!m_pbuffer || m_nBufferLen < need) {
        CleanBuffer();
        m_pbuffer = new wchar_t[need];
        m_nBufferLen = need;
    }
    // Zeroing the whole buffer leaves a terminator after whatever the caller writes within minLen.
    // It also means that each call discards edits not yet released.
    std::wmemset(m_pbuffer, 0, m_nBufferLen);
    std::wmemcpy(m_pbuffer, m_strimpl.wc_str(), m_strimpl.length());
    return m_pbuffer;
}

void KXString::ReleaseBuffer(int newLen)
{
    if (!m_pbuffer)
        return;
    // A negative newLen measures up to the first null; a given one is capped at the buffer size
    // less the terminator. The buffer itself stays allocated for the next GetBuffer.
    size_t len = newLen < 0 ? std::wcslen(m_pbuffer) : std::min<size_t>(static_cast<size_t>(newLen), m_nBufferLen - 1);
    m_strimpl.assign(m_pbuffer, len);
}

void KXString::CleanBuffer()
{
    delete[] m_pbuffer;
    m_pbuffer = nullptr;
    m_nBufferLen = 0;
}

int KXString::Delete(int index, int count)
{
    int len = GetLength();
    // count is limited to the characters left after index, computed without adding the two, which
    // could overflow. Deleting 10 at 4 from "abcdef" leaves "abcd" and returns 4.
    if (index >= 0 && index < len && count > 0)
        m_strimpl.erase(static_cast<size_t>(index), static_cast<size_t>(std::min(count, len - index)));
    return GetLength();
}

// A position outside the text is moved to the nearer end, so -3 inserts at the start.
int KXString::Insert(int index, wchar_t ch)
{
    index = std::clamp(index, 0, GetLength());
    m_strimpl.insert(static_cast<size_t>(index), 1, ch);
    return GetLength();
}

int KXString::Insert(int index, const wchar_t* text)
{
    index = std::clamp(index, 0, GetLength());
    if (text)
        m_strimpl.insert(static_cast<size_t>(index), text);
    return GetLength();
}

int KXString::Replace(wchar_t oldCh, wchar_t newCh)
{
    int n = 0;
    for (size_t i = 0; i < m_strimpl.length(); ++i)
        if (m_strimpl[i] == oldCh) {
            m_strimpl[i] = newCh;
            ++n;
        }
    return n;
}

// An empty search text returns 0 at once; a null newText deletes each match. The result is the
// number of matches replaced.
int KXString::Replace(const wchar_t* oldText, const wchar_t* newText)
{
    if (!oldText || !*oldText)
        return 0;
    return static_cast<int>(m_strimpl.Replace(oldText, newText ? newText : L"", true));
}

KXString& KXString::Append(const wchar_t* text) { return *this += text; }
KXString& KXString::Append(const KXString& text) { return *this += text; }
KXString& KXString::Append(const char* text) { return *this += text; }
KXString& KXString::Append(wchar_t ch) { return *this += ch; }

namespace {
bool isBlank(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }
}

KXString& KXString::TrimLeft()
{
    size_t i = 0;
    while (i < m_strimpl.length() && isBlank(m_strimpl[i]))
        ++i;
    m_strimpl.erase(0, i);
    return *this;
}

KXString& KXString::TrimRight()
{
    size_t n = m_strimpl.length();
    while (n > 0 && isBlank(m_strimpl[n - 1]))
        --n;
    m_strimpl.erase(n);
    return *this;
}

KXString& KXString::TrimLeft(const wchar_t* set)
{
    if (!set)
        return *this;
    size_t i = 0;
    // wcschr matches the terminator of set for a null character, so the extra test makes an
    // embedded null stop the trim.
    while (i < m_strimpl.length() && std::wcschr(set, m_strimpl[i]) && m_strimpl[i])
        ++i;
    m_strimpl.erase(0, i);
    return *this;
}

KXString& KXString::TrimRight(const wchar_t* set)
{
    if (!set)
        return *this;
    size_t n = m_strimpl.length();
    while (n > 0 && m_strimpl[n - 1] && std::wcschr(set, m_strimpl[n - 1]))
        --n;
    m_strimpl.erase(n);
    return *this;
}

KXString& KXString::TrimLeft(wchar_t ch)
{
    // With ch 0 the set is empty and nothing is trimmed.
    const wchar_t set[2] = {ch, 0};
    return TrimLeft(set);
}

KXString& KXString::TrimRight(wchar_t ch)
{
    const wchar_t set[2] = {ch, 0};
    return TrimRight(set);
}

KXString& KXString::Trim() { return TrimRight().TrimLeft(); }
KXString& KXString::Trim(wchar_t ch) { return TrimRight(ch).TrimLeft(ch); }
KXString& KXString::Trim(const wchar_t* set) { return TrimRight(set).TrimLeft(set); }

KXString& KXString::MakeUpper()
{
    m_strimpl.MakeUpper();
    return *this;
}

KXString& KXString::MakeLower()
{
    m_strimpl.MakeLower();
    return *this;
}

KXString& KXString::MakeReverse()
{
    std::wstring w = m_strimpl.ToStdWstring();
    std::reverse(w.begin(), w.end());
    m_strimpl = w;
    return *this;
}

KXString KXString::Mid(int first) const { return Mid(first, GetLength()); }

// first is clamped before count, so the subtraction cannot go negative: "hello" with first 3 and
// count 10 gives "lo", and a first of -2 starts at 0 with count unchanged.
KXString KXString::Mid(int first, int count) const
{
    int len = GetLength();
    first = std::clamp(first, 0, len);
    if (count < 0)
        count = 0;
    count = std::min(count, len - first);
    return KXString(m_strimpl.Mid(static_cast<size_t>(first), static_cast<size_t>(count)));
}

KXString KXString::Left(int count) const { return Mid(0, count); }

KXString KXString::Right(int count) const
{
    int len = GetLength();
    count = std::clamp(count, 0, len);
    return Mid(len - count, count);
}

// Returns the leading run of characters found in set. A null set gives an empty string, while
// SpanExcluding then returns the whole text.
KXString KXString::SpanIncluding(const wchar_t* set) const
{
    size_t i = 0;
    while (set && i < m_strimpl.length() && m_strimpl[i] && std::wcschr(set, m_strimpl[i]))
        ++i;
    return KXString(m_strimpl.Left(i));
}

KXString KXString::SpanExcluding(const wchar_t* set) const
{
    if (!set)
        return *this;
    size_t i = 0;
    while (i < m_strimpl.length() && !(m_strimpl[i] && std::wcschr(set, m_strimpl[i])))
        ++i;
    return KXString(m_strimpl.Left(i));
}

int KXString::Find(wchar_t ch, int start) const
{
    // Unlike the text search below, a start equal to the length fails, as no character is left to
    // match.
    if (start < 0 || start >= GetLength())
        return -1;
    size_t p = m_strimpl.find(ch, static_cast<size_t>(start));
    return p == wxString::npos ? -1 : static_cast<int>(p);
}

int KXString::Find(const wchar_t* text, int start) const
{
    // start may equal the length, where only an empty text can be found.
    if (!text || start < 0 || start > GetLength())
        return -1;
    size_t p = m_strimpl.find(text, static_cast<size_t>(start));
    return p == wxString::npos ? -1 : static_cast<int>(p);
}

int KXString::ReverseFind(wchar_t ch) const
{
    size_t p = m_strimpl.rfind(ch);
    return p == wxString::npos ? -1 : static_cast<int>(p);
}

int KXString::FindOneOf(const wchar_t* set) const
{
    if (!set)
        return -1;
    for (size_t i = 0; i < m_strimpl.length(); ++i)
        if (m_strimpl[i] && std::wcschr(set, m_strimpl[i]))
            return static_cast<int>(i);
    return -1;
}

int KXString::Compare(const wchar_t* text) const { return m_strimpl.compare(text ? text : L""); }

int KXString::CompareNoCase(const wchar_t* text) const { return m_strimpl.CmpNoCase(text ? text : L""); }

// Strict, unlike the char constructors: there is no Latin-1 fallback, and bytes that are not valid
// UTF-8 give an empty string.
KXString KXString::FromUTF8(const char* text, size_t len)
{
    KXString s;
    if (text)
        s.m_strimpl = wxString::FromUTF8(text, len == std::string::npos ? std::strlen(text) : len);
    return s;
}

std::string kxToUTF8(const wchar_t* text, size_t len)
{
    // The converter of wxString::utf8_str, without the copy it keeps in the
    // string and the second one it would take to make a std::string.
    const wxMBConvUTF8 utf8;
    // The first pass has no output and only measures; the second fills a string of exactly that
    // size. U+00E9, for example, needs 2 bytes. Empty input and a failed conversion both return an
    // empty string.
    const size_t bytes = text && len ? utf8.FromWChar(nullptr, 0, text, len) : 0;
    if (bytes == 0 || bytes == wxCONV_FAILED)
        return std::string();
    std::string out(bytes, '\0');
    utf8.FromWChar(&out[0], bytes, text, len);
    return out;
}

std::string KXString::ToUTF8() const { return kxToUTF8(m_strimpl.wc_str(), m_strimpl.length()); }

std::string KXString::ToChar() const { return ToUTF8(); }

std::string KXString::ToAscii() const
{
    std::string out;
    out.reserve(m_strimpl.length());
    for (wxUniChar c : m_strimpl)
        out += c.GetValue() < 128 ? static_cast<char>(c.GetValue()) : '?';
    return out;
}

// Returns UTF-8 from a buffer this object owns. Later edits of the text do not reach it, and the
// next c_str call overwrites or replaces it. Although const, the method writes members, so
// concurrent calls on one object need a lock.
const char* KXString::c_str() const
{
    std::string s = ToUTF8();
    if (!m_pcharbuffer || m_charbufferLen < s.size() + 1) {
        delete[] m_pcharbuffer;
        m_charbufferLen = s.size() + 1;
        m_pcharbuffer = new char[m_charbufferLen];
    }
    std::memcpy(m_pcharbuffer, s.c_str(), s.size() + 1);
    return m_pcharbuffer;
}

void KXString::Format(const wchar_t* fmt)
{
    // Copied before the clear below, because fmt may point into this string's own text.
    const wxString format(fmt ? fmt : L"");
    // A count of 0 replaces the old text; with any other count the literal is added to what is
    // there. Resetting it afterwards makes the next call start afresh.
    if (m_nCount == 0)
        m_strimpl.clear();
    kxAppendLiteral(m_strimpl, format.wc_str(), format.length());
    m_nCount = 0;
}

// Works on a copy of a, so neither operand changes; the overloads below follow the same pattern.
KXString operator+(const KXString& a, const KXString& b)
{
    KXString r(a);
    r += b;
    return r;
}

KXString operator+(const KXString& a, const wchar_t* b)
{
    KXString r(a);
    r += b;
    return r;
}

KXString operator+(const wchar_t* a, const KXString& b)
{
    KXString r(a);
    r += b;
    return r;
}

KXString operator+(const KXString& a, wchar_t b)
{
    KXString r(a);
    r += b;
    return r;
}

KXString operator+(const KXString& a, const char* b)
{
    KXString r(a);
    r += b;
    return r;
}
