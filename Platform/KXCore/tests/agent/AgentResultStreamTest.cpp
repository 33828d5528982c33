// A job's results stream as the runner keeps it.
#include "KXResultStream.h"

#include <gtest/gtest.h>

namespace {

using kxrun::ResultStream;

// The position counts UTF-8 bytes, as a result page's bound does, across
// the pieces of one execution; clearing starts the next one at 0.
TEST(ResultStream, ItsPositionCountsTheTextsUTF8BytesUntilCleared)
{
    ResultStream results;
    std::wofstream& out = results.Stream();
    EXPECT_EQ(static_cast<long long>(out.tellp()), 0);
    out << L"ab\u00e9" << std::endl;                   // 1 + 1 + 2 + 1
    out << L"\u20ac\U0001F600";                         // 3 + 4, not flushed yet
    EXPECT_EQ(static_cast<long long>(out.tellp()), 12);
    const std::wstring long_(5000, L'x');
    out << long_;
    EXPECT_EQ(static_cast<long long>(out.tellp()), 5012);
    EXPECT_EQ(results.Text(), KXString(std::wstring(L"ab\u00e9\n\u20ac\U0001F600") + long_));
    EXPECT_FALSE(results.Lost());

    results.Clear();
    EXPECT_TRUE(results.Text().IsEmpty());
    EXPECT_EQ(static_cast<long long>(out.tellp()), 0);
    // The next text, made in the room of the last, holds only itself.
    out << L"é" << long_;
    EXPECT_EQ(static_cast<long long>(out.tellp()), 5002);
    EXPECT_EQ(results.Text(), KXString(std::wstring(L"é") + long_));
}

TEST(ResultStream, AStreamThatWentBadHasLostItsTextUntilCleared)
{
    ResultStream results;
    results.Stream() << L"<html>";
    results.Stream().setstate(std::ios::badbit);
    EXPECT_TRUE(results.Lost());
    results.Clear();
    EXPECT_FALSE(results.Lost());
    results.Stream() << L"next";
    EXPECT_EQ(results.Text(), KXString(L"next"));
}

}  // namespace
