/*
 * Turns the status of an OCI call into a message and an error number. The error handle's own
 * record is preferred, and the status is put into words only when no record could be read.
 */
#include "OracleErrors.h"

#include "OracleText.h"

namespace ora {

namespace {

const ub4 kErrorTextBytes = 1024;

const wchar_t* StatusName(sword status)
{
    switch (status) {
    case OCI_ERROR:
        return L"OCI_ERROR";
    case OCI_INVALID_HANDLE:
        return L"OCI_INVALID_HANDLE";
    case OCI_NEED_DATA:
        return L"OCI_NEED_DATA";
    case OCI_NO_DATA:
        return L"OCI_NO_DATA";
    default:
        return L"unknown status";
    }
}

}  // namespace

bool Succeeded(sword status) { return status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO; }

KXString ErrorText(sword status, OCIError* pError, sb4& code)
{
    code = 0;
    KXString text;
    if (status != OCI_INVALID_HANDLE && pError) {
        char buffer[kErrorTextBytes] = {};
        sb4 number = 0;
        if (OCIErrorGet(pError, 1, nullptr, &number, reinterpret_cast<OraText*>(buffer), sizeof buffer,
                        OCI_HTYPE_ERROR) == OCI_SUCCESS) {
            buffer[kErrorTextBytes - 1] = '\0';
            code = number;
            text = Wide(buffer);
        }
    }
    // A failure without a record still gets a text: status -2 gives "OCI call failed with status
    // -2 (OCI_INVALID_HANDLE)." A status StatusName does not list keeps its number.
    if (text.IsEmpty() && code == 0 && !Succeeded(status))
        text.Format(L"OCI call failed with status %d (%s).", static_cast<int>(status), StatusName(status));
    return text;
}

}  // namespace ora
