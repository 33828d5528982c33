/*
 * Works out how long a text could become and compares that with the function's GetMaxTextLength(),
 * setting the error text when it is over. Sums stop at ULLONG_MAX, because a wrapped sum could
 * look small enough to pass.
 */
#include "KXScriptLimits.h"

#include <climits>
#include <cwchar>
#include <string>

namespace {

KXString ValueLimit(const CScriptObject& function)
{
    return KXString(L"a script value may be (") + KXString(std::to_wstring(function.GetMaxTextLength())) +
           L" characters).";
}

unsigned long long AddCapped(unsigned long long a, unsigned long long b)
{
    return a > ULLONG_MAX - b ? ULLONG_MAX : a + b;
}

// The number of the digits at text[i...], capped; i moves past them.
unsigned long long Digits(const wchar_t* text, size_t& i)
{
    unsigned long long n = 0;
    // Once capped, n stays above the threshold, so further digits are consumed without wrapping.
    for (; text[i] >= L'0' && text[i] <= L'9'; ++i)
        n = n > (ULLONG_MAX - 9) / 10 ? ULLONG_MAX : n * 10 + static_cast<unsigned>(text[i] - L'0');
    return n;
}

}  // namespace

bool KXScriptFitsText(CScriptObject& function, unsigned long long nLength)
{
    if (nLength <= function.GetMaxTextLength())
        return true;
    function.SetErrorMsg(KXString(L"a text of ") + KXString(std::to_wstring(nLength)) +
                         L" characters is longer than " + ValueLimit(function));
    return false;
}

bool KXScriptFitsFormat(CScriptObject& function, const KXString& format)
{
    const wchar_t* text = format;
    // The format "%10.3f" counts its own 6 characters plus 10 and 3, so 19.
    unsigned long long asked = std::wcslen(text);
    for (size_t i = 0; text[i];) {
        if (text[i++] != L'%')
            continue;
        if (text[i] == L'%') {
            ++i;
            continue;
        }
        // The check for the end comes first because wcschr also matches the terminating null,
        // which would carry i past the end of the text.
        while (text[i] && std::wcschr(L"-+ #0|", text[i]))
            ++i;
        asked = AddCapped(asked, Digits(text, i));
        if (text[i] == L'.')
            asked = AddCapped(asked, Digits(text, ++i));
    }
    if (asked <= function.GetMaxTextLength())
        return true;
    function.SetErrorMsg(KXString(L"its format asks for a text longer than ") + ValueLimit(function));
    return false;
}
