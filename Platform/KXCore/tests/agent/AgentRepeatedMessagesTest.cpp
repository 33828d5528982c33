// A user's repeated messages: passed on once, then counted.
#include "KXRepeatedMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kxrun::RepeatedMessages;
typedef RepeatedMessages::Clock Clock;

// Number and location are the same in every record made here, so two records differ by text and
// level alone.
CError Record(const wchar_t* text, eErrorLevel level = ERROR_LEVEL)
{
    CError e;
    e.m_eErrorLevel = level;
    e.m_szErrorNumber = L"-1";
    e.m_szErrorMessage = text;
    e.m_szErrorLocation = L"User 1";
    return e;
}

// A step of a sequence: a message at a time (ms from the start), a tick
// ("tick") or the end ("flush").
struct Step {
    int ms;
    const wchar_t* text;
};

// Times are handed in as offsets from one start, so a sequence of seconds plays without waiting
// and does not depend on the speed of the machine.
std::vector<std::wstring> Play(const std::vector<Step>& steps)
{
    std::vector<std::wstring> out;
    RepeatedMessages repeats([&](CError& e) { out.push_back(e.m_szErrorMessage.wx().ToStdWstring()); });
    const Clock::time_point start = Clock::now();
    for (const Step& s : steps) {
        const Clock::time_point at = start + std::chrono::milliseconds(s.ms);
        // "tick" and "flush" are commands here, so a step cannot send a message with either text.
        if (std::wstring(s.text) == L"tick")
            repeats.Tick(at);
        else if (std::wstring(s.text) == L"flush")
            repeats.Flush(at);
        else
            repeats.Add(Record(s.text), at);
    }
    return out;
}

TEST(RepeatedMessages, RepeatsAreCountedAndSummarisedNothingIsLost)
{
    // In the second case the first A passes at once and those at 500 and 1100 ms are counted. At
    // 1100 the interval is over and "2 times" goes out; the A at 1200 starts a new count, which
    // the flush passes on. In the third case the tick at 1100 empties the count, so the flush has
    // nothing to add.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::wstring> out;
    } cases[] = {
        {"a burst, summarised at the end",
         {{0, L"A"}, {1, L"A"}, {2, L"A"}, {3, L"A"}, {4, L"flush"}},
         {L"A", L"A (repeated 3 times)"}},
        {"a count once the interval has passed",
         {{0, L"A"}, {500, L"A"}, {1100, L"A"}, {1200, L"A"}, {1300, L"flush"}},
         {L"A", L"A (repeated 2 times)", L"A (repeated 1 time)"}},
        {"a tick passes a due count on, not one that is not due",
         {{0, L"A"}, {100, L"A"}, {500, L"tick"}, {1100, L"tick"}, {1200, L"flush"}},
         {L"A", L"A (repeated 1 time)"}},
        {"two messages in turn are both counted",
         {{0, L"A"}, {1, L"B"}, {2, L"A"}, {3, L"B"}, {4, L"A"}, {5, L"flush"}},
         {L"A", L"B", L"A (repeated 2 times)", L"B (repeated 1 time)"}},
        {"a new message comes after the counts held",
         {{0, L"A"}, {1, L"A"}, {2, L"C"}, {3, L"flush"}},
         {L"A", L"A (repeated 1 time)", L"C"}},
        {"a message after a quiet interval is passed on as it is",
         {{0, L"A"}, {5000, L"A"}, {5001, L"flush"}},
         {L"A", L"A"}},
        {"nothing held, nothing flushed", {{0, L"A"}, {1, L"flush"}}, {L"A"}},
        {"the count goes before the text's line end",
         {{0, L"no connection\n"}, {1, L"no connection\n"}, {2, L"flush"}},
         {L"no connection\n", L"no connection (repeated 1 time)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Play(c.steps), c.out);
    }
}

TEST(RepeatedMessages, LevelsAndNumbersTellMessagesApartAndLargeCountsAreGrouped)
{
    std::vector<CError> out;
    RepeatedMessages repeats([&](CError& e) { out.push_back(e); });
    const Clock::time_point t = Clock::now();
    repeats.Add(Record(L"A", WARNING_LEVEL), t);
    repeats.Add(Record(L"A", ERROR_LEVEL), t);
    // Every record has the same time, so no interval passes and the count leaves with the flush
    // alone. The output is the warning, the first error and one summary that keeps the error's
    // level and location.
    for (int i = 0; i < 41690; ++i)
        repeats.Add(Record(L"A", ERROR_LEVEL), t);
    repeats.Flush(t);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].m_eErrorLevel, WARNING_LEVEL);
    EXPECT_EQ(out[2].m_szErrorMessage, KXString(L"A (repeated 41,690 times)"));
    EXPECT_EQ(out[2].m_eErrorLevel, ERROR_LEVEL);
    EXPECT_EQ(out[2].m_szErrorLocation, KXString(L"User 1"));
}

// Only the last few messages are remembered: the oldest is forgotten and
// its next repeat passes on as a new message.
TEST(RepeatedMessages, TheOldestMessageIsForgotten)
{
    std::vector<std::wstring> out;
    RepeatedMessages repeats([&](CError& e) { out.push_back(e.m_szErrorMessage.wx().ToStdWstring()); });
    const Clock::time_point t = Clock::now();
    // The loop adds kRecent + 1 different messages, one more than are remembered, so "0" is pushed
    // out.
    for (size_t i = 0; i <= RepeatedMessages::kRecent; ++i)
        repeats.Add(Record(std::to_wstring(i).c_str()), t + std::chrono::milliseconds(i));
    repeats.Add(Record(L"0"), t + std::chrono::milliseconds(100));
    // This needs kRecent to be at least 8, or "8" would not have been added before and would pass
    // on as new.
    repeats.Add(Record(L"8"), t + std::chrono::milliseconds(101));
    repeats.Flush(t + std::chrono::milliseconds(102));
    // The sum is kRecent + 1 messages from the loop, the second "0" and the summary for "8".
    ASSERT_EQ(out.size(), RepeatedMessages::kRecent + 3);
    EXPECT_EQ(out[RepeatedMessages::kRecent + 1], L"0");
    EXPECT_EQ(out.back(), L"8 (repeated 1 time)");
}

}  // namespace
