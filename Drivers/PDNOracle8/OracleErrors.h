// Reading the outcome of a failed OCI call.
#pragma once

#include "KXString.h"

#include <oci.h>

namespace ora {

// The text of error record 1 of pError, with its Oracle error number in
// code (0 when there is none). A call that failed without leaving a record
// (an invalid handle leaves the error handle untouched) is described by its
// status instead. Empty for a successful status without a record.
KXString ErrorText(sword status, OCIError* pError, sb4& code);

bool Succeeded(sword status);

}  // namespace ora
