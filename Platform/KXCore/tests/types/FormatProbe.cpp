// A library that instantiates Format on its own, to check that the
// instantiation's statics are shared with every other library.
#include "KXString.h"

extern "C" KX_EXPORT void* kxFormatLockAddress()
{
    KXString s;
    s.Format(L"%d %s", 1, KXString(L"x"));
    return &KXFormatStatics<int, KXString>::Lock();
}
