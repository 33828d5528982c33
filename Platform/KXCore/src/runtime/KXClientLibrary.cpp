/*
 * Words the message for a failed library load: it names the database client if a missing library
 * is reported and the driver number is known, and otherwise passes on the loader's error.
 */
#include "KXClientLibrary.h"

#include "KXDriverManager.h"
#include "KXLibrary.h"

namespace kxclient {

KXString LoadFailure(const KXString& what, unsigned int driverID)
{
    const KXString missing = KXGetMissingLibrary();
    CDriverInfo driver;
    if (missing.IsEmpty() || !PDNGetDriverManager()->Lookup(driverID, driver))
        return KXGetLibraryError();
    KXString text;
    text.Format(L"Unable to load the %s: no %s client library found (%s is missing). Put the folder that holds it on "
                L"LD_LIBRARY_PATH or in the dynamic loader's cache (ldconfig).",
                what, driver.m_szName, missing);
    return text;
}

}  // namespace kxclient
