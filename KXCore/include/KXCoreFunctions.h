// Text helpers of the core.
#pragma once

#include "KXString.h"

namespace CoreFunctions {
// A byte count for display: "512 Bytes", "1.50 KB", "2.00 GB" (units of 1024).
KX_EXPORT KXString FormatBytes(double bytes);
}  // namespace CoreFunctions

// text with every occurrence of find replaced by replace, left to right and
// without rescanning replaced text. matchCase 0 compares without regard to
// case; wholeWord non-zero takes only occurrences not inside a word (letters,
// digits, '_'). An empty find leaves the text unchanged.
KX_EXPORT KXString SearchReplaceText(const KXString& text, const KXString& find, const KXString& replace,
                                     BOOL matchCase, BOOL wholeWord);
