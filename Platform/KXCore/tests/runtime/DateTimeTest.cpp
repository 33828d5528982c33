/*
 * Checks kxDateTime, its spans and its form as a double, and CDateTimeUtil, which does similar
 * work on wxDateTime. Most tests use fixed dates with results that can be worked out by hand; only
 * the test of Now depends on the clock. The two types treat impossible dates differently:
 * kxDateTime carries the excess over, CDateTimeUtil returns an invalid date.
 */
#include "KXDateTime.h"

#include "ServicesTestUtil.h"

#include <gtest/gtest.h>

namespace {

TEST(kxDateTime, FormatsAFixedDate)
{
    const kxDateTime d(2005, 1, 3, 9, 5, 7);
    const struct {
        const wchar_t* pattern;
        const wchar_t* expected;
    } cases[] = {
        {L"%Y-%m-%d", L"2005-01-03"},
        {L"%m/%d/%Y", L"01/03/2005"},
        {L"%Y/%m/%d %H:%M:%S", L"2005/01/03 09:05:07"},
        {L"%j %a %%", L"003 Mon %"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WideText(d.Format(c.pattern)), c.expected) << c.pattern;
    EXPECT_EQ(d.GetYear(), 2005);
    EXPECT_EQ(d.GetMonth(), 1);
    EXPECT_EQ(d.GetDay(), 3);
    EXPECT_EQ(d.GetHour(), 9);
    EXPECT_EQ(d.GetMinute(), 5);
    EXPECT_EQ(d.GetSecond(), 7);
    // 3 January 2005 was a Monday, and Monday is 1.
    EXPECT_EQ(d.GetDayOfWeek(), 1);
}

TEST(kxDateTime, DoubleFormCountsDaysFrom18991230)
{
    EXPECT_DOUBLE_EQ(kxDateTime().ToDouble(), 0.0);
    EXPECT_DOUBLE_EQ(kxDateTime(2000, 1, 1).ToDouble(), 36526.0);
    // Nine hours are 9 / 24 = 0.375 of a day.
    EXPECT_DOUBLE_EQ(kxDateTime(2005, 1, 3, 9, 0, 0).ToDouble(), 38355.375);
    // The number is a plain distance, so -1.5 is 36 hours before 1899-12-30 00:00. OLE dates count
    // the fraction forward and would give 29 December.
    EXPECT_EQ(WideText(kxDateTime(-1.5).Format(L"%Y-%m-%d %H:%M")), L"1899-12-28 12:00");
    const kxDateTime t(2500, 12, 30, 12, 12, 12);
    // The double must be precise enough, even centuries away, to give back the exact second.
    EXPECT_EQ(kxDateTime(t.ToDouble()), t);
}

TEST(kxDateTime, SpanArithmeticCrossesMonthsYearsAndLeapDays)
{
    kxDateTime d(2004, 2, 28, 23, 0, 0);
    // 2004 is a leap year: one day leads to 29 February 23:00, and the extra hour to 1 March.
    d += kxDateTimeSpan(1, 1, 0, 0);
    EXPECT_EQ(WideText(d.Format(L"%Y-%m-%d %H:%M")), L"2004-03-01 00:00");
    EXPECT_EQ(WideText((kxDateTime(1998, 12, 1) - kxDateTimeSpan::Days(90)).Format(L"%Y-%m-%d")), L"1998-09-02");
    EXPECT_EQ(WideText((kxDateTime(2005, 1, 3, 9, 0, 0) + kxDateTimeSpan::Seconds(86400 + 61)).Format(L"%m/%d/%Y %H:%M:%S")),
              L"01/04/2005 09:01:01");
    EXPECT_EQ((kxDateTime(2001, 1, 1) - kxDateTime(2000, 1, 1)).GetDays(), 366);
    // Out-of-range fields carry over.
    EXPECT_EQ(kxDateTime(2001, 2, 30), kxDateTime(2001, 3, 2));
    // 30 February 2001 is two days past the 28th, hence 2 March, and month 13 is January of the
    // next year.
    EXPECT_EQ(kxDateTime(2001, 13, 1), kxDateTime(2002, 1, 1));
}

// Now lies between two readings of the local time in milliseconds
// (wxDateTime::UNow; wxDateTime::Now has the whole seconds of a coarse
// clock, which still shows the last second some milliseconds into the
// next). Read until past a second's turn, where whole seconds of one clock
// with the milliseconds of another would be a second off.
TEST(kxDateTime, NowIsTheLocalTime)
{
    const int firstSecond = kxDateTime::FromWxDateTime(wxDateTime::UNow()).GetSecond();
    for (;;) {
        const kxDateTime before = kxDateTime::FromWxDateTime(wxDateTime::UNow());
        const kxDateTime now = kxDateTime::Now();
        const kxDateTime after = kxDateTime::FromWxDateTime(wxDateTime::UNow());
        ASSERT_TRUE(before <= now && now <= after)
            << now.ToWxDateTime().Format("%Y-%m-%dT%H:%M:%S.%l") << " not between "
            << before.ToWxDateTime().Format("%H:%M:%S.%l") << " and " << after.ToWxDateTime().Format("%H:%M:%S.%l");
        // Leaves only after the second has changed and 100 milliseconds have passed, so the turn
        // is always covered; this takes about 1.1 seconds at most.
        if (after.GetSecond() != firstSecond && after.GetMillisecond() >= 100)
            break;
    }
}

TEST(CDateTimeUtil, FieldsDoublesAndInvalidDates)
{
    const wxDateTime d = CDateTimeUtil::GetDateTime(2001, 2, 28, 13, 14, 15);
    ASSERT_TRUE(d.IsValid());
    // The months of wxDateTime count from 0, while GetDateTime takes 2 for February.
    EXPECT_EQ(d.GetMonth(), wxDateTime::Feb);
    EXPECT_EQ(d.GetDay(), 28);
    EXPECT_EQ(d.GetHour(), 13);
    EXPECT_DOUBLE_EQ(CDateTimeUtil::DateTimeToDouble(d), kxDateTime(2001, 2, 28, 13, 14, 15).ToDouble());
    EXPECT_EQ(CDateTimeUtil::GetDateTime(CDateTimeUtil::DateTimeToDouble(d)), d);

    EXPECT_FALSE(CDateTimeUtil::GetDateTime(2001, 2, 30, 0, 0, 0).IsValid());
    EXPECT_FALSE(CDateTimeUtil::GetDateTime(2001, 13, 1, 0, 0, 0).IsValid());
    EXPECT_TRUE(CDateTimeUtil::GetDateTime(2004, 2, 29, 0, 0, 0).IsValid());
    // An invalid date becomes 0.0, the same number as a default kxDateTime, so the double alone
    // cannot tell them apart.
    EXPECT_DOUBLE_EQ(CDateTimeUtil::DateTimeToDouble(wxInvalidDateTime), 0.0);
}

}  // namespace
