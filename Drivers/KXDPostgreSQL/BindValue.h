// The text a statement parameter travels as: one bound variable's value now,
// in the wire format its bind kind uses (see CStatement::BindKind).
#pragma once

#include "Statement.h"

#include <string>

namespace kxpg {

// Formats the variable bound by bind into text. isNull tells that SQL NULL
// goes instead (a null address, an indicator saying NULL, an invalid date);
// format is 1 for binary, 0 for text. false for an unknown bind kind.
KX_EXPORT bool FormatBindValue(const CStatement::_bind_info& bind, std::string& text, int& format, bool& isNull);

}  // namespace kxpg
