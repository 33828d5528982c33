// Bodies of the core's text helpers.
#include "KXCoreFunctions.h"

#include <cmath>
#include <cwctype>
#include <string>

KXString CoreFunctions::FormatBytes(double bytes)
{
    static const wchar_t* const kUnits[] = {L"KB", L"MB", L"GB", L"TB", L"PB", L"EB"};
    KXString text;
    // Values below 1024 are shown as whole bytes. Infinity and NaN also end here, since dividing
    // them would never give a meaningful unit.
    if (!std::isfinite(bytes) || std::fabs(bytes) < 1024.0) {
        text.Format(L"%.0f Bytes", bytes);
        return text;
    }
    double value = bytes / 1024.0;
    size_t unit = 0;
    // Stops at the last unit, however large the value. 1536 gives "1.50 KB"; 1048576 is 1024 KB,
    // is divided once more and gives "1.00 MB".
    while (std::fabs(value) >= 1024.0 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
        value /= 1024.0;
        ++unit;
    }
    text.Format(L"%.2f %s", value, kUnits[unit]);
    return text;
}

namespace {

bool isWordChar(wchar_t c) { return c == L'_' || std::iswalnum(static_cast<wint_t>(c)); }

// The caller must make sure that find fits into text at pos, because the loop below indexes
// without checks. The exact comparison comes first and settles both modes when it succeeds.
bool matchesAt(const std::wstring& text, size_t pos, const std::wstring& find, bool matchCase)
{
    if (text.compare(pos, find.size(), find) == 0)
        return true;
    if (matchCase)
        return false;
    for (size_t i = 0; i < find.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(text[pos + i])) != std::towlower(static_cast<wint_t>(find[i])))
            return false;
    }
    return true;
}

}  // namespace

KXString SearchReplaceText(const KXString& text, const KXString& find, const KXString& replace, BOOL matchCase,
                           BOOL wholeWord)
{
    const std::wstring src = text.wx().ToStdWstring();
    const std::wstring what = find.wx().ToStdWstring();
    // An empty search text would match everywhere without moving pos forward.
    if (what.empty() || what.size() > src.size())
        return text;
    const std::wstring with = replace.wx().ToStdWstring();
    std::wstring out;
    out.reserve(src.size());
    size_t pos = 0;
    while (pos < src.size()) {
        const bool fits = pos + what.size() <= src.size();
        // With wholeWord, the neighbours on both sides must not be word characters. The underscore
        // is one, so "cat" is not found in "cat_1".
        if (fits && matchesAt(src, pos, what, matchCase != FALSE) &&
            (!wholeWord || ((pos == 0 || !isWordChar(src[pos - 1])) &&
                            (pos + what.size() == src.size() || !isWordChar(src[pos + what.size()]))))) {
            out += with;
            // The search goes on behind the match in the source, so replacements are not searched
            // again and matches do not overlap: replacing "aa" by "b" in "aaa" gives "ba".
            pos += what.size();
        } else {
            out += src[pos++];
        }
    }
    return KXString(out);
}
