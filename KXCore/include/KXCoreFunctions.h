// Text helpers of the core.
#pragma once

#include "KXString.h"

#include <cwchar>
#include <vector>

// Rows of a query result, each a list of column texts.
typedef std::vector<std::vector<KXString>> KXTextRows;

namespace CoreFunctions {
// A byte count for display: "512 Bytes", "1.50 KB", "2.00 GB" (units of 1024).
KX_EXPORT KXString FormatBytes(double bytes);
// The decimal integer a text begins with (after blanks); 0 without one.
inline int LeadingInt(const KXString& text) { return static_cast<int>(std::wcstol(text, nullptr, 10)); }
inline __int64 LeadingInt64(const KXString& text) { return std::wcstoll(text, nullptr, 10); }
// The bytes of the text in UTF-8.
inline long long UTF8Bytes(const wchar_t* text, size_t length)
{
    long long bytes = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned long c = static_cast<unsigned long>(text[i]);
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    return bytes;
}
inline long long UTF8Bytes(const KXString& text) { return UTF8Bytes(text, static_cast<size_t>(text.GetLength())); }
}  // namespace CoreFunctions

// text with every occurrence of find replaced by replace, left to right and
// without rescanning replaced text. matchCase 0 compares without regard to
// case; wholeWord non-zero takes only occurrences not inside a word (letters,
// digits, '_'). An empty find leaves the text unchanged.
KX_EXPORT KXString SearchReplaceText(const KXString& text, const KXString& find, const KXString& replace,
                                     BOOL matchCase, BOOL wholeWord);
