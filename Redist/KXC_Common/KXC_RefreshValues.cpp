/*
 * Tests refresh values against inclusive bounds and sends the job's driver an error for a value
 * outside them.
 */
#include "KXC_RefreshValues.h"

#include "KXDriverBase.h"

#include <charconv>

KXString KXC_RefreshValueText(double value)
{
    char text[64];
    // to_chars writes no terminating NUL, so the length comes from end.ptr.
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return KXString(text, static_cast<size_t>(end.ptr - text));
}

bool KXC_RefreshValueInRange(const CXact& job, double value, double dMin, double dMax, const wchar_t* lpWhy)
{
    // NaN fails both comparisons and so takes the error path.
    if (value >= dMin && value <= dMax)
        return true;
    // Without a driver the answer is still false, but nothing is reported.
    if (CDriverBase* driver = job.GetDriver()) {
        KXString text;
        text.Format(L"%s: the refresh value %s is out of range: it must be from %s to %s (%s).", job.m_szXactName,
                    KXC_RefreshValueText(value), KXC_RefreshValueText(dMin), KXC_RefreshValueText(dMax), lpWhy);
        driver->HandleErrorMsg(text, FALSE);
    }
    return false;
}

bool KXC_RefreshScalesInRange(const CXact& job, double dMax, const wchar_t* lpWhy)
{
    // A bad from value stops here, so one call reports at most one error.
    return KXC_RefreshValueInRange(job, job.m_dRefreshFromScale, 0.0, dMax, lpWhy) &&
           KXC_RefreshValueInRange(job, job.m_dRefreshToScale, 0.0, dMax, lpWhy);
}
