// Calendar date-time values of the core, their differences, and conversions
// to the toolkit's date type and to the date type's double form.
#pragma once

#include "KXString.h"

#include <wx/datetime.h>

// A length of time, counted in milliseconds.
class KX_EXPORT kxDateTimeSpan {
public:
    kxDateTimeSpan() : m_nMilliseconds(0) {}
    kxDateTimeSpan(long long days, long long hours, long long minutes, long long seconds,
                   long long milliseconds = 0);

    static kxDateTimeSpan Days(long long n) { return kxDateTimeSpan(n, 0, 0, 0); }
    static kxDateTimeSpan Hours(long long n) { return kxDateTimeSpan(0, n, 0, 0); }
    static kxDateTimeSpan Minutes(long long n) { return kxDateTimeSpan(0, 0, n, 0); }
    static kxDateTimeSpan Seconds(long long n) { return kxDateTimeSpan(0, 0, 0, n); }
    static kxDateTimeSpan Milliseconds(long long n) { return kxDateTimeSpan(0, 0, 0, 0, n); }

    long long GetMilliseconds() const { return m_nMilliseconds; }
    long long GetSeconds() const { return m_nMilliseconds / 1000; }   // whole seconds, toward zero
    long long GetDays() const { return m_nMilliseconds / 86400000; }  // whole days, toward zero

    kxDateTimeSpan operator+(const kxDateTimeSpan& o) const { return Milliseconds(m_nMilliseconds + o.m_nMilliseconds); }
    kxDateTimeSpan operator-(const kxDateTimeSpan& o) const { return Milliseconds(m_nMilliseconds - o.m_nMilliseconds); }
    kxDateTimeSpan operator-() const { return Milliseconds(-m_nMilliseconds); }
    bool operator==(const kxDateTimeSpan& o) const { return m_nMilliseconds == o.m_nMilliseconds; }
    bool operator!=(const kxDateTimeSpan& o) const { return m_nMilliseconds != o.m_nMilliseconds; }
    bool operator<(const kxDateTimeSpan& o) const { return m_nMilliseconds < o.m_nMilliseconds; }

private:
    long long m_nMilliseconds;
};

// A local calendar date and time of day with millisecond precision, without
// time zone. The double form counts days from 1899-12-30 00:00:00, the time
// of day being the fraction.
class KX_EXPORT kxDateTime {
public:
    // 1899-12-30 00:00:00 (0.0 in the double form).
    kxDateTime() : m_nMilliseconds(0) {}
    // Month 1-12. Fields beyond their range carry over (13/1 is January of
    // the next year, 30 February a day in March).
    kxDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
               int millisecond = 0);
    explicit kxDateTime(double value);

    // The current local date and time.
    static kxDateTime Now();

    double ToDouble() const;
    wxDateTime ToWxDateTime() const;              // the same local time
    static kxDateTime FromWxDateTime(const wxDateTime& dt);

    int GetYear() const;
    int GetMonth() const;        // 1-12
    int GetDay() const;          // 1-31
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetMillisecond() const;
    int GetDayOfWeek() const;    // 0 Sunday .. 6 Saturday

    // strftime conversions ("%Y-%m-%d", "%m/%d/%Y %H:%M:%S", ...).
    KXString Format(const wchar_t* pattern) const;

    kxDateTime& operator+=(const kxDateTimeSpan& span);
    kxDateTime& operator-=(const kxDateTimeSpan& span);
    kxDateTime operator+(const kxDateTimeSpan& span) const;
    kxDateTime operator-(const kxDateTimeSpan& span) const;
    kxDateTimeSpan operator-(const kxDateTime& other) const;

    bool operator==(const kxDateTime& o) const { return m_nMilliseconds == o.m_nMilliseconds; }
    bool operator!=(const kxDateTime& o) const { return m_nMilliseconds != o.m_nMilliseconds; }
    bool operator<(const kxDateTime& o) const { return m_nMilliseconds < o.m_nMilliseconds; }
    bool operator<=(const kxDateTime& o) const { return m_nMilliseconds <= o.m_nMilliseconds; }
    bool operator>(const kxDateTime& o) const { return m_nMilliseconds > o.m_nMilliseconds; }
    bool operator>=(const kxDateTime& o) const { return m_nMilliseconds >= o.m_nMilliseconds; }

private:
    long long m_nMilliseconds;   // since 1899-12-30 00:00:00
};

// Conversions between calendar fields, the toolkit's date type and the
// double form.
class KX_EXPORT CDateTimeUtil {
public:
    // The local date-time of the fields (month 1-12); an invalid date when a
    // field is out of range (including a day the month does not have).
    static wxDateTime GetDateTime(int year, int month, int day, int hour, int minute, int second);
    // The local date-time of a value in the double form.
    static wxDateTime GetDateTime(double value);
    // The double form of a local date-time; 0.0 for an invalid date.
    static double DateTimeToDouble(const wxDateTime& dt);
};
