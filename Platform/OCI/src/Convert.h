// Conversion between server values and client buffers of scalar external types.
#pragma once

#include "State.h"

namespace OCIStandIn::Impl {

struct Outcome {
  sword status = OCI_SUCCESS;  // OCI_SUCCESS, OCI_SUCCESS_WITH_INFO (truncated) or OCI_ERROR
  int code = 0;
  std::string text;
};

Outcome Ok();
Outcome Problem(sword status, int code, std::string text);

// Writes a value into a cell of a scalar type (text, numbers, dates, LONG).
Outcome WriteScalar(const Value& v, const Cell& c);
// Reads a non-null cell of a scalar type.
Value ReadScalar(const Cell& c);
// A value as the server would show it as text.
std::string TextOf(const Value& v);

}  // namespace OCIStandIn::Impl
