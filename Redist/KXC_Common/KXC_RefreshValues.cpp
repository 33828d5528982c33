#include "KXC_RefreshValues.h"

#include "KXDriverBase.h"

bool KXC_RefreshValueInRange(const CXact& job, double value, double dMin, double dMax, const wchar_t* lpWhy)
{
    if (value >= dMin && value <= dMax)
        return true;
    if (CDriverBase* driver = job.GetDriver()) {
        KXString text;
        text.Format(L"%s: the refresh value %g is out of range: it must be from %.10g to %.10g (%s).",
                    job.m_szXactName, value, dMin, dMax, lpWhy);
        driver->HandleErrorMsg(text, FALSE);
    }
    return false;
}

bool KXC_RefreshScalesInRange(const CXact& job, double dMax, const wchar_t* lpWhy)
{
    return KXC_RefreshValueInRange(job, job.m_dRefreshFromScale, 0.0, dMax, lpWhy) &&
           KXC_RefreshValueInRange(job, job.m_dRefreshToScale, 0.0, dMax, lpWhy);
}
