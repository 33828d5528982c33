// Why a library that works through a database's client did not load.
#pragma once

#include "KXString.h"

namespace kxclient {

// After KXLoadLibrary failed on the calling thread: when the library is
// there but needs one the loader did not find, it lacks the client of the
// database with that driver number, and the text says so for what (as in
// "Unable to load the <what>: ..."); otherwise the loader's own text.
KXString LoadFailure(const KXString& what, unsigned int driverID);

}  // namespace kxclient
