// Bodies of the date-time values.
#include "KXDateTime.h"

#include <cmath>
#include <ctime>
#include <cwchar>
#include <vector>

namespace {

const long long kMsPerDay = 86400000LL;
// Days from 1970-01-01 back to 1899-12-30.
const long long kEpochOffsetDays = 25569;

// Rounds towards minus infinity for a positive b, where C++ division rounds towards zero. One
// millisecond before the base date thus falls on day -1, not day 0.
long long floorDiv(long long a, long long b)
{
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last in its year.
    y -= m <= 2;
    const long long era = floorDiv(y, 400);
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March, counted from 0. The formula spreads the months of 30 and 31 days: 1
    // March gives 0 and 1 April gives 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 Gregorian years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 the era is 4 and doe is 135080, so 584388 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

struct Civil {
    long long year;
    unsigned month, day;
};

Civil civilFromDays(long long z)
{
    // The inverse of daysFromCivil, again with years that start in March. Day 0 gives era 4 and
    // doe 135080.
    z += 719468;
    const long long era = floorDiv(z, 146097);
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. For doe 135080 this is (135080 - 92 + 3 - 0)
    // / 365, which is 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months since March. Day 306 of the year gives 10, hence day 1 and month 1; with 369 + 1600
    // and the added year for January the result is 1970-01-01.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return Civil{static_cast<long long>(yoe) + era * 400 + (m <= 2), m, d};
}

bool isLeap(long long y) { return (y % 4 == 0) && (y % 100 != 0 || y % 400 == 0); }

// m must be from 1 to 12, as it indexes the table.
int daysInMonth(long long y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return (m == 2 && isLeap(y)) ? 29 : days[m - 1];
}

}  // namespace

// ---------------------------------------------------------------------------

kxDateTimeSpan::kxDateTimeSpan(long long days, long long hours, long long minutes, long long seconds,
                               long long milliseconds)
    : m_nMilliseconds((((days * 24 + hours) * 60 + minutes) * 60 + seconds) * 1000 + milliseconds)
{
}

// ---------------------------------------------------------------------------

kxDateTime::kxDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    // Months outside 1 to 12 carry into the year: month 13 of 2023 is January 2024, and month 0 is
    // December 2022.
    long long y = year + floorDiv(month - 1LL, 12);
    const unsigned m = static_cast<unsigned>((month - 1LL) - floorDiv(month - 1LL, 12) * 12 + 1);
    // The day is an offset from the first of the month, so 31 April becomes 1 May and day 0 the
    // last day of the month before. Hours, minutes and seconds carry over in the same way.
    const long long days = daysFromCivil(y, m, 1) + (day - 1LL) + kEpochOffsetDays;
    m_nMilliseconds = days * kMsPerDay + ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
}

// The value is in days, so 1.5 is 1899-12-31 12:00, rounded to whole milliseconds. NaN and values
// of 1e9 or more in size give the base date, which keeps the product within the range of long
// long.
kxDateTime::kxDateTime(double value)
    : m_nMilliseconds(std::fabs(value) < 1e9 ? std::llround(value * static_cast<double>(kMsPerDay)) : 0)
{
}

kxDateTime kxDateTime::Now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // The local time of the last second this thread converted: the C
    // library's conversion takes a process-wide lock, and generators that
    // stamp every row call this in tight loops.
    thread_local time_t lastSecs = -1;
    thread_local long long lastMilliseconds = 0;
    // The cached values belong to the thread and need no lock. A new second is converted afresh,
    // so a change of the local offset is picked up then.
    if (ts.tv_sec != lastSecs) {
        const time_t secs = ts.tv_sec;
        tm local{};
        localtime_r(&secs, &local);
        lastMilliseconds = kxDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                      local.tm_min, local.tm_sec).m_nMilliseconds;
        lastSecs = secs;
    }
    kxDateTime now;
    // The cache holds whole seconds only; the milliseconds come from the clock reading on every
    // call.
    now.m_nMilliseconds = lastMilliseconds + ts.tv_nsec / 1000000;
    return now;
}

double kxDateTime::ToDouble() const { return static_cast<double>(m_nMilliseconds) / static_cast<double>(kMsPerDay); }

wxDateTime kxDateTime::ToWxDateTime() const
{
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(GetDay()), static_cast<wxDateTime::Month>(GetMonth() - 1),
                      GetYear(), static_cast<wxDateTime::wxDateTime_t>(GetHour()),
                      static_cast<wxDateTime::wxDateTime_t>(GetMinute()),
                      static_cast<wxDateTime::wxDateTime_t>(GetSecond()),
                      static_cast<wxDateTime::wxDateTime_t>(GetMillisecond()));
}

kxDateTime kxDateTime::FromWxDateTime(const wxDateTime& dt)
{
    // An invalid date gives a default value, not an error.
    if (!dt.IsValid())
        return kxDateTime();
    const wxDateTime::Tm t = dt.GetTm(wxDateTime::Local);
    return kxDateTime(t.year, t.mon + 1, t.mday, t.hour, t.min, t.sec, t.msec);
}

int kxDateTime::GetYear() const
{
    // The floored day number is moved from the 1899 base to the 1970 base that civilFromDays
    // expects.
    return static_cast<int>(civilFromDays(floorDiv(m_nMilliseconds, kMsPerDay) - kEpochOffsetDays).year);
}

int kxDateTime::GetMonth() const
{
    return static_cast<int>(civilFromDays(floorDiv(m_nMilliseconds, kMsPerDay) - kEpochOffsetDays).month);
}

int kxDateTime::GetDay() const
{
    return static_cast<int>(civilFromDays(floorDiv(m_nMilliseconds, kMsPerDay) - kEpochOffsetDays).day);
}

int kxDateTime::GetHour() const
{
    // Taking off the floored days leaves a time of day that is never negative, even before the
    // base date: -1 ms leaves 86399999 ms, which is 23:59:59.999.
    return static_cast<int>((m_nMilliseconds - floorDiv(m_nMilliseconds, kMsPerDay) * kMsPerDay) / 3600000);
}

int kxDateTime::GetMinute() const
{
    return static_cast<int>((m_nMilliseconds - floorDiv(m_nMilliseconds, kMsPerDay) * kMsPerDay) / 60000 % 60);
}

int kxDateTime::GetSecond() const
{
    return static_cast<int>((m_nMilliseconds - floorDiv(m_nMilliseconds, kMsPerDay) * kMsPerDay) / 1000 % 60);
}

int kxDateTime::GetMillisecond() const
{
    return static_cast<int>((m_nMilliseconds - floorDiv(m_nMilliseconds, kMsPerDay) * kMsPerDay) % 1000);
}

// Sunday is 0. Day 0 gives (0 + 7 + 6) % 7 = 6, a Saturday, and day 1 gives 0. The added 7 lifts
// the negative remainders of days before the base.
int kxDateTime::GetDayOfWeek() const
{
    // 1899-12-30 was a Saturday.
    return static_cast<int>((floorDiv(m_nMilliseconds, kMsPerDay) % 7 + 7 + 6) % 7);
}

KXString kxDateTime::Format(const wchar_t* pattern) const
{
    if (!pattern || !*pattern)
        return KXString();
    const long long days = floorDiv(m_nMilliseconds, kMsPerDay) - kEpochOffsetDays;
    const Civil c = civilFromDays(days);
    tm t{};
    t.tm_year = static_cast<int>(c.year - 1900);
    t.tm_mon = static_cast<int>(c.month) - 1;
    t.tm_mday = static_cast<int>(c.day);
    t.tm_hour = GetHour();
    t.tm_min = GetMinute();
    t.tm_sec = GetSecond();
    t.tm_wday = GetDayOfWeek();
    t.tm_yday = static_cast<int>(days - daysFromCivil(c.year, 1, 1));
    t.tm_isdst = -1;
    // Only patterns containing one of these letters need the zone, so the others are spared the
    // mktime call.
    if (std::wcschr(pattern, L'z') || std::wcschr(pattern, L'Z')) {
        // mktime may normalise the fields it is given, for instance a local time skipped by a
        // clock change. It works on a copy so that the date and time printed stay those of this
        // value.
        tm zone = t;   // the zone in force at this local time
        if (mktime(&zone) != static_cast<time_t>(-1)) {
            t.tm_isdst = zone.tm_isdst;
            t.tm_gmtoff = zone.tm_gmtoff;
            t.tm_zone = zone.tm_zone;
        }
    }
    std::vector<wchar_t> buf(64 + 4 * std::wcslen(pattern));
    // wcsftime returns 0 both for a buffer that is too small and for a result that is empty. The
    // buffer therefore grows fourfold a limited number of times before the result is taken to be
    // empty.
    for (int attempt = 0; attempt < 6; ++attempt) {
        const size_t n = std::wcsftime(buf.data(), buf.size(), pattern, &t);
        if (n > 0)
            return KXString(buf.data(), n);
        buf.resize(buf.size() * 4);
    }
    return KXString();   // the conversions all render as empty text
}

kxDateTime& kxDateTime::operator+=(const kxDateTimeSpan& span)
{
    m_nMilliseconds += span.GetMilliseconds();
    return *this;
}

kxDateTime& kxDateTime::operator-=(const kxDateTimeSpan& span)
{
    m_nMilliseconds -= span.GetMilliseconds();
    return *this;
}

kxDateTime kxDateTime::operator+(const kxDateTimeSpan& span) const
{
    kxDateTime r(*this);
    r += span;
    return r;
}

kxDateTime kxDateTime::operator-(const kxDateTimeSpan& span) const
{
    kxDateTime r(*this);
    r -= span;
    return r;
}

kxDateTimeSpan kxDateTime::operator-(const kxDateTime& other) const
{
    return kxDateTimeSpan::Milliseconds(m_nMilliseconds - other.m_nMilliseconds);
}

// ---------------------------------------------------------------------------

wxDateTime CDateTimeUtil::GetDateTime(int year, int month, int day, int hour, int minute, int second)
{
    // The month is tested before daysInMonth uses it as an index. Unlike the kxDateTime
    // constructor, which carries over, this refuses dates such as 30 February.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return wxInvalidDateTime;
    return kxDateTime(year, month, day, hour, minute, second).ToWxDateTime();
}

wxDateTime CDateTimeUtil::GetDateTime(double value)
{
    // The negated comparison catches NaN too, which the kxDateTime constructor would turn into the
    // base date.
    if (!(std::fabs(value) < 1e9))
        return wxInvalidDateTime;
    return kxDateTime(value).ToWxDateTime();
}

double CDateTimeUtil::DateTimeToDouble(const wxDateTime& dt)
{
    // An invalid date gives 0.0, the same number as the base date, so callers cannot tell the two
    // apart by the result.
    return dt.IsValid() ? kxDateTime::FromWxDateTime(dt).ToDouble() : 0.0;
}
