#include "KXTextFormat.h"

#include <cstdarg>
#include <cstdio>

namespace kxproto {

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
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
    const size_t n = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (n == 0 || i + n > text.size())
        return 0;
    cp = lead & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    return cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0 : n;
}

namespace {

// Appends text[from, to) as Shown makes it. No UTF-8 character crosses to,
// which is a line end or the text's end.
void AppendShown(std::string& out, const std::string& text, size_t from, size_t to)
{
    for (size_t i = from; i < to;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t cp = 0;
        const size_t n = c < 0x80 ? 1 : Utf8Char(text, i, cp);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if ((c < 0x20 && c != '\t') || c == 0x7F || n == 0) {
            out += Format("\\x%02x", c);
        } else if (n > 1 && cp < 0xA0) {
            out += Format("\\u%04x", static_cast<unsigned>(cp));
        } else {
            out.append(text, i, n);
        }
        i += n == 0 ? 1 : n;
    }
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
        AppendShown(out, text, start, lf > start && text[lf - 1] == '\r' ? lf - 1 : lf);
        start = lf + 1;
        if (start < text.size())
            out += "\n" + prefix;
    }
    return out;
}

}  // namespace kxproto
