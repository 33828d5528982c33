// The range check of a refresh job's values: a refresh deletes by keys it
// computes from them, so a value beyond what the keys hold is refused
// before anything is deleted.
#pragma once

#include "KXXact.h"

// The shortest text that reads back as the same double ("214748.3648",
// "1e+10", "nan").
KXString KXC_RefreshValueText(double value);

// Whether value, one of the job's refresh values, lies from dMin to dMax
// (NaN does not); when not, an error naming the job, the value as given, the
// range and why (lpWhy) goes to the job's driver.
bool KXC_RefreshValueInRange(const CXact& job, double value, double dMin, double dMax, const wchar_t* lpWhy);

// Both refresh values (from and to) from 0 to dMax, as above.
bool KXC_RefreshScalesInRange(const CXact& job, double dMax, const wchar_t* lpWhy);
