/*
 * Decides whether a job may work at its scale on tables already loaded, by holding that scale
 * against the recorded SCALE property. The job's scale is picked by its use, the recorded text is
 * parsed strictly, and both numbers are rounded the same way before they are compared. A refusal
 * is reported through the job's driver and comes back as false. An unreadable or malformed record
 * refuses, while a missing one passes.
 */
#include "KXC_LoadedScale.h"

#include "KXBenchmark.h"
#include "KXC_RefreshValues.h"
#include "KXDriverBase.h"

#include <cmath>
#include <cwchar>

namespace {

// A scale as the property table records it, read back: two scales recorded
// alike are the same scale.
double AsRecorded(double scale)
{
    KXString text;
    // %g keeps six significant digits, so 0.1234567 becomes 0.123457. Comparing the unrounded
    // value with its own record would find it below the loaded scale.
    text.Format(L"%g", scale);
    return std::wcstod(text, nullptr);
}

// The recorded text as a scale: a finite number above 0 and nothing else
// but blanks.
bool ParseScale(const KXString& text, double& scale)
{
    const wchar_t* begin = text;
    wchar_t* end = nullptr;
    scale = std::wcstod(begin, &end);
    // No number could be read, as with an empty text.
    if (end == begin)
        return false;
    while (*end == L' ')
        ++end;
    // wcstod also accepts "inf" and "nan", hence the finite check; a text such as "10x" fails on
    // the leftover character.
    return *end == L'\0' && std::isfinite(scale) && scale > 0.0;
}

bool Refuse(CXact& job, const KXString& why)
{
    // Without a driver the job is still refused, only without a message.
    if (CDriverBase* driver = job.GetDriver())
        driver->HandleErrorMsg(job.m_szXactName + L": " + why, FALSE);
    return false;
}

}  // namespace

double KXC_ScaleOfUse(const CXact& job, KXC_SCALE_USE use)
{
    if (use != KXC_SCALE_RUN)
        return job.m_dRefreshFromScale;
    const PDNBenchmark* benchmark = job.GetBenchmark();
    return benchmark ? benchmark->GetBenchmarkScale() : job.m_dScale;
}

bool KXC_LoadedScaleFits(CXact& job, CBenchmarkPropertyManager& properties, KXC_SCALE_USE use)
{
    const double scale = KXC_ScaleOfUse(job, use);
    // Keeping nothing empties the tables, whatever they were loaded at; a
    // kept value that is no scale is the refresh's own range check's.
    if (use != KXC_SCALE_RUN && !(scale > 0.0 && std::isfinite(scale)))
        return true;
    KXString recorded;
    const int read = properties.ReadProperty(L"SCALE", recorded);
    if (read == 0)
        return true;
    KXString why;
    if (read < 0) {
        why.Format(L"the scale the tables were loaded at could not be read from %s.", properties.m_strTableName);
        return Refuse(job, why);
    }
    double loaded = 0.0;
    if (!ParseScale(recorded, loaded)) {
        why.Format(L"%s records '%s' as the scale the tables were loaded at, which is no scale; drop the tables "
                   L"and load them again.",
                   properties.m_strTableName, recorded);
        return Refuse(job, why);
    }
    // Rounding both sides lets a job repeat the scale it was loaded at, whatever digits the record
    // dropped.
    const double mine = AsRecorded(scale), theirs = AsRecorded(loaded);
    const KXString asked = KXC_RefreshValueText(scale), have = KXC_RefreshValueText(loaded);
    if (use == KXC_SCALE_RUN) {
        if (mine <= theirs)
            return true;
        why.Format(L"the run's scale %s is above the scale %s the tables were loaded at; run at %s or below, or "
                   L"drop the tables and load them at %s.",
                   asked, have, have, asked);
        return Refuse(job, why);
    }
    // Only the two refresh uses get here, since a run has returned above.
    if (mine < theirs) {
        why.Format(L"the refresh would keep scale %s, below the scale %s the tables were loaded at: rows of the "
                   L"loaded scale name rows it would delete. For the smaller scale, drop the tables and load them "
                   L"at %s.",
                   asked, have, asked);
        return Refuse(job, why);
    }
    // KXC_SCALE_REFRESH_NOT_BELOW passes with a larger kept scale: loaded at 10, keeping 20 is
    // accepted there and refused here.
    if (mine > theirs && use == KXC_SCALE_REFRESH_LOADED) {
        why.Format(L"the refresh would keep scale %s, above the scale %s the tables were loaded at, and reload "
                   L"tables at it; refresh at %s, or drop the tables and load them at %s.",
                   asked, have, have, asked);
        return Refuse(job, why);
    }
    return true;
}
