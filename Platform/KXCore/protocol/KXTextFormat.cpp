/*
 * Formats text and escapes what would disturb a line of output. Shown and ShownLines both go
 * through AppendShown, which walks the text once, asks Utf8Char for the character at a byte beyond
 * ASCII and IsLineControl whether to escape it; ShownLines cuts at the line ends first, so those
 * are not escaped.
 */
#include "KXTextFormat.h"

#include <cstdarg>
#include <cstdio>

namespace kxproto {

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The measuring call uses up args, so the writing call needs its own copy. A negative size, a
    // format error, gives an empty text.
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0)
        std::vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    return text;
}

size_t Utf8Char(const std::string& text, size_t i, char32_t& cp)
{
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // Bytes below 0xC2 are ASCII, continuation bytes or leads of overlong forms; from 0xF5 on the
    // code point would pass U+10FFFF.
    const size_t n = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (n == 0 || i + n > text.size())
        return 0;
    // For E2 82 AC, n is 3 and the mask 0x0F: cp goes 0x2, 0x82, 0x20AC.
    cp = lead & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    // The smallest code point for each length: E0 80 80 gives 0, below 0x800, and is refused as
    // overlong.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    return cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0 : n;
}

bool IsLineControl(char32_t cp)
{
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0x61C || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

namespace {

const char kHex[] = "0123456789abcdef";

// \xNN for a byte, \uNNNN for a character.
void AppendEscape(std::string& out, char kind, unsigned value, int digits)
{
    char escape[6] = {'\\', kind};
    for (int d = 0; d < digits; ++d)
        escape[2 + d] = kHex[(value >> (4 * (digits - 1 - d))) & 0xF];
    out.append(escape, 2 + static_cast<size_t>(digits));
}

// Whether the ASCII byte stays as it is: printable, or a tab.
inline bool KeptAscii(unsigned char c) { return (c >= 0x20 && c < 0x7F) || c == '\t'; }

// Appends text[from, to) as Shown makes it, runs of kept bytes at once. No
// UTF-8 character crosses to, which is a line end or the text's end.
void AppendShown(std::string& out, const std::string& text, size_t from, size_t to)
{
    const char* data = text.data();
    size_t kept = from;   // the start of the bytes kept since the last escape
    for (size_t i = from; i < to;) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (KeptAscii(c)) {
            ++i;
            continue;
        }
        char32_t cp = 0;
        // n is 1 for an ASCII control and 0 for a byte that starts no character; both are escaped
        // as one byte.
        const size_t n = c < 0x80 ? 1 : Utf8Char(text, i, cp);
        if (n > 1 && !IsLineControl(cp)) {
            i += n;
            continue;
        }
        out.append(data + kept, i - kept);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (n > 1)
            AppendEscape(out, 'u', static_cast<unsigned>(cp), 4);
        else
            AppendEscape(out, 'x', c, 2);
        i += n > 1 ? n : 1;
        kept = i;
    }
    out.append(data + kept, to - kept);
}

}  // namespace

std::string Shown(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    AppendShown(out, text, 0, text.size());
    return out;
}

std::string ShownLines(const std::string& text, const std::string& prefix)
{
    std::string out;
    out.reserve(text.size());
    for (size_t start = 0; start < text.size();) {
        const size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            AppendShown(out, text, start, text.size());
            break;
        }
        // A '\r' elsewhere in the line is escaped. With prefix "> ", "a\r\nb\n" becomes "a", a
        // line end and "> b".
        AppendShown(out, text, start, lf > start && text[lf - 1] == '\r' ? lf - 1 : lf);
        start = lf + 1;
        if (start < text.size()) {
            out += '\n';
            out += prefix;
        }
    }
    return out;
}

}  // namespace kxproto
