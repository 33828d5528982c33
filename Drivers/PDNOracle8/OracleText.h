// Text helpers of the Oracle driver: the client's narrow text (UTF-8) and
// checks of names put into SQL.
#pragma once

#include "KXString.h"

#include <string>

namespace ora {

// The client's narrow form of text.
inline std::string Narrow(const KXString& text) { return text.ToUTF8(); }
// Text from the client's narrow form; null gives an empty text.
inline KXString Wide(const char* text) { return text ? KXString::FromUTF8(text) : KXString(); }

// A name that may follow "CURRENT_SCHEMA=": a plain identifier (a letter,
// then letters, digits, "_", "$" or "#") or one in double quotes without a
// double quote inside; at most 128 characters.
bool IsSchemaName(const KXString& name);

// text as the body of a quoted SQL literal: every "'" doubled.
KXString LiteralBody(const KXString& text);

}  // namespace ora
