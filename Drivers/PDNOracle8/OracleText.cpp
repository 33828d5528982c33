/*
 * Checks names that are placed directly in SQL text and escapes text for use inside a quoted
 * literal.
 */
#include "OracleText.h"

#include <cwctype>

namespace ora {

namespace {

const int kMaxNameChars = 128;

bool IsPlainIdentifier(const KXString& name)
{
    const int length = name.GetLength();
    // The length test comes first, so GetAt(0) is not reached for an empty name.
    if (length < 1 || length > kMaxNameChars || !std::iswalpha(name.GetAt(0)))
        return false;
    for (int i = 1; i < length; ++i) {
        const wchar_t ch = name.GetAt(i);
        if (!std::iswalnum(ch) && ch != L'_' && ch != L'$' && ch != L'#')
            return false;
    }
    return true;
}

bool IsQuotedIdentifier(const KXString& name)
{
    const int length = name.GetLength();
    // The shortest valid form is one character between two quotes, and the quotes do not count
    // towards the 128 characters.
    if (length < 3 || length > kMaxNameChars + 2 || name.GetAt(0) != L'"' || name.GetAt(length - 1) != L'"')
        return false;
    for (int i = 1; i < length - 1; ++i) {
        const wchar_t ch = name.GetAt(i);
        if (ch == L'"' || ch == L'\0' || std::iswcntrl(ch))
            return false;
    }
    return true;
}

}  // namespace

bool IsSchemaName(const KXString& name) { return IsPlainIdentifier(name) || IsQuotedIdentifier(name); }

KXString LiteralBody(const KXString& text)
{
    KXString body = text;
    // A doubled quote stands for one quote inside a literal, so A'B becomes A''B and does not end
    // it early.
    body.Replace(L"'", L"''");
    return body;
}

}  // namespace ora
