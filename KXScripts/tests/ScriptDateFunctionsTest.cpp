// Dates and card data. The local time zone is pinned to one with daylight
// saving time, and the locale is the C locale.
#include "KXDateTime.h"
#include "KXRandom.h"
#include "ScriptTestUtil.h"

#include <cstdlib>
#include <ctime>

using kxtest::Eval;
using kxtest::Prepared;
using kxtest::SeededEngine;

namespace {

// Daylight saving time starts on the second Sunday of March.
const bool kZonePinned = [] {
    // This runs while the program's globals are set up, before a test reads the clock or builds a
    // date. TZ must be set ahead of tzset(), which reads it.
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    tzset();
    return true;
}();

std::wstring DateText(const kxDateTime& date)
{
    return date.Format(L"%m/%d/%Y").wx().ToStdWstring();
}

// The value of text in the engine (seeded from 1000) against the date the
// function must draw between first and last.
void ExpectDraws(const wchar_t* text, const kxDateTime& first, const kxDateTime& last, int calls)
{
    SCOPED_TRACE(KXString(text).ToUTF8());
    SeededEngine engine;
    Prepared prepared(engine, text);
    CRandom replay;
    // The engine gives its first seed, 1000, to the one function in text, so replay draws the same
    // numbers. Each pass of the loop makes one draw on both sides; an extra draw on either would
    // shift the rest.
    replay.Seed(1000);
    // The offset is counted from first: 02/27/2024 to 3/2/2024 spans 4 days because of February
    // 29, so offsets 0 to 4 reach both ends. Equal bounds give 0.
    const int days = static_cast<int>((last - first).GetDays());
    for (int i = 0; i < calls; ++i)
        ASSERT_EQ(DateText(first + kxDateTimeSpan::Days(replay.GetRandomInt(days))), prepared.Next()) << i;
}

TEST(ScriptDates, DateDrawsADayBetweenItsBoundsBothIncluded)
{
    ASSERT_TRUE(kZonePinned);
    ExpectDraws(L"$KXDate(1/1/2000, 1/1/2000)", kxDateTime(2000, 1, 1), kxDateTime(2000, 1, 1), 5);
    ExpectDraws(L"$KXDate(02/27/2024, 3/2/2024)", kxDateTime(2024, 2, 27), kxDateTime(2024, 3, 2), 50);
    // Empty texts, one argument or three take the defaults.
    ExpectDraws(L"$KXDate(\"\", 1/5/1900)", kxDateTime(1900, 1, 1), kxDateTime(1900, 1, 5), 50);
    ExpectDraws(L"$KXDate(6/1/2010, \"\")", kxDateTime(2010, 6, 1), kxDateTime(2100, 12, 31), 50);
    // A single date is not kept as the start: both bounds fall back to 1/1/1900 and 12/31/2100.
    // Three arguments are dropped the same way, while an empty text above replaces just its own
    // bound.
    ExpectDraws(L"$KXDate(1/1/2000)", kxDateTime(1900, 1, 1), kxDateTime(2100, 12, 31), 50);
    ExpectDraws(L"$KXDate(1/1/2000, 1/2/2000, 1/3/2000)", kxDateTime(1900, 1, 1), kxDateTime(2100, 12, 31), 50);
    ExpectDraws(L"$KXDate( 3/ 5/2001x, +3/5/2001)", kxDateTime(2001, 3, 5), kxDateTime(2001, 3, 5), 3);
}

// Every day a text yields in many calls, in order.
std::set<std::wstring> DaysSeen(const wchar_t* text, int calls)
{
    SeededEngine engine;
    Prepared prepared(engine, text);
    std::set<std::wstring> seen;
    for (int i = 0; i < calls; ++i)
        seen.insert(prepared.Next());
    return seen;
}

TEST(ScriptDates, EveryDayIsReachedAcrossAChangeOfClockAndForReversedBounds)
{
    // Clocks go forward on March 14, 2021, so the two local midnights lie 719 hours apart, not
    // 720. Cut to whole days that makes 29, and March 31 would never be drawn; the 31 different
    // days show that the lost hour does not matter.
    const std::set<std::wstring> march = DaysSeen(L"$KXDate(3/1/2021, 3/31/2021)", 2000);
    EXPECT_EQ(31u, march.size());
    // The set sorts text, not dates. Within one month of one year both orders agree, so its ends
    // are the earliest and latest day.
    EXPECT_EQ(L"03/01/2021", *march.begin());
    EXPECT_EQ(L"03/31/2021", *march.rbegin());

    // An end before the start draws between the two.
    const std::set<std::wstring> reversed = DaysSeen(L"$KXDate(1/10/2000, 1/1/2000)", 500);
    EXPECT_EQ(10u, reversed.size());
    EXPECT_EQ(L"01/01/2000", *reversed.begin());
    EXPECT_EQ(L"01/10/2000", *reversed.rbegin());
}

TEST(ScriptDates, UnreadableDatesFailWithoutText)
{
    CKXScriptEngine engine;
    const wchar_t* bad[] = {L"13/1/2000", L"0/1/2000", L"1/32/2000", L"1/0/2000", L"1/1/99", L"1/1/10000",
                            L"2000-01-01", L"1/1", L"x/1/2000", L"2/30/2001", L"2/29/2001"};
    for (const wchar_t* date : bad) {
        const std::wstring expected = L"ERROR: $KXDate at position 1 failed.";
        EXPECT_EQ(expected, Eval(engine, std::wstring(L"$KXDate(") + date + L", 1/1/2020)")) << KXString(date).ToUTF8();
        EXPECT_EQ(expected, Eval(engine, std::wstring(L"$KXDate(1/1/1990, ") + date + L")")) << KXString(date).ToUTF8();
    }
    EXPECT_EQ(L"02/29/2000", Eval(engine, L"$KXDate(2/29/2000, 2/29/2000)"));
}

// The current time in format, read until two readings agree.
template <typename F>
void ExpectNow(const wchar_t* format, F evaluate)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The value is taken between two clock readings. If both format alike, the value must
        // match them; if a second or midnight passed in between, the round is repeated.
        const wxString before = wxDateTime::Now().Format(format);
        const std::wstring value = evaluate();
        const wxString after = wxDateTime::Now().Format(format);
        if (before == after) {
            EXPECT_EQ(before.ToStdWstring(), value) << KXString(format).ToUTF8();
            return;
        }
    }
    ADD_FAILURE() << "the clock kept changing";
}

TEST(ScriptDates, CurrentDateAndTimeInTheirFormats)
{
    CKXScriptEngine engine;
    ExpectNow(L"%x", [&] { return Eval(engine, L"$KXCurrentDate()"); });
    ExpectNow(L"%x", [&] { return Eval(engine, L"$KXCurrentDate(\"\")"); });
    ExpectNow(L"%x %X ", [&] { return Eval(engine, L"$KXCurrentDateTime()"); });
    ExpectNow(L"%Y-%m-%d", [&] { return Eval(engine, L"$KXCurrentDate(%Y-%m-%d)"); });
    ExpectNow(L"%H:%M:%S %Z", [&] { return Eval(engine, L"$KXCurrentDateTime(\"%H:%M:%S %Z\")"); });
    const std::wstring withBlank = Eval(engine, L"$KXCurrentDateTime()");
    ASSERT_FALSE(withBlank.empty());
    EXPECT_EQ(L' ', withBlank.back());
}

TEST(ScriptCards, NumbersAndExpiryDatesFollowTheirDraws)
{
    SeededEngine engine;
    // The order of preparation settles the seeds: the card function gets 1000, the expiry function
    // 1001. Swapping these two lines would break both replays.
    Prepared card(engine, L"$KXCreditCard()");
    Prepared expiry(engine, L"$KXCreditCardExp()");
    CRandom cards, months;
    cards.Seed(1000);
    months.Seed(1001);
    std::set<int> years;
    for (int i = 0; i < 500; ++i) {
        // The groups are drawn from last to first. Drawing them inside the Format call would lose
        // that order, as C++ does not fix the order in which arguments are evaluated.
        const int d4 = cards.GetRandomInt(9999), d3 = cards.GetRandomInt(9999), d2 = cards.GetRandomInt(9999);
        const int d1 = cards.GetRandomInt(4000, 9999);
        KXString expected;
        expected.Format(L"%04d %04d %04d %04d", d1, d2, d3, d4);
        ASSERT_EQ(expected.wx().ToStdWstring(), card.Next());

        const int month = months.GetRandomInt(1, 12);
        // The month is drawn before the year. Year draws run from 98 to 110 and keep two digits:
        // 99 stays 99, while 105 becomes 5 and prints as 05.
        const int year = months.GetRandomInt(98, 110) % 100;
        expected.Format(L"%02d/%02d", month, year);
        const std::wstring value = expiry.Next();
        ASSERT_EQ(expected.wx().ToStdWstring(), value);
        years.insert(std::stoi(value.substr(3)));
    }
    EXPECT_EQ((std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 98, 99}), years);
}

}  // namespace
