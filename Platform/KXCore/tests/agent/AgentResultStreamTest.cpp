// A job's results stream as the runner keeps it.
#include "KXResultStream.h"
#include "KXString.h"

#include <gtest/gtest.h>

namespace {

using kxrun::ResultStream;

// The position counts UTF-8 bytes, as a result page's bound does, across
// the pieces of one execution; taking the text or clearing starts the next
// one at 0.
TEST(ResultStream, ItsPositionCountsTheTextsUTF8BytesUntilTakenOrCleared)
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
    const std::string taken = results.TakeText();
    EXPECT_EQ(taken, "ab\xc3\xa9\n\xe2\x82\xac\xf0\x9f\x98\x80" + std::string(5000, 'x'));
    EXPECT_FALSE(results.Lost());
    EXPECT_EQ(static_cast<long long>(out.tellp()), 0);
    EXPECT_TRUE(results.TakeText().empty());

    // The next text, made in the room of the last, holds only itself.
    out << L"é" << long_;
    EXPECT_EQ(static_cast<long long>(out.tellp()), 5002);
    results.Clear();
    EXPECT_EQ(static_cast<long long>(out.tellp()), 0);
    out << L"next";
    EXPECT_EQ(results.TakeText(), "next");
}

// The bytes are those the toolkit's conversion makes of the wide text, for
// every character it converts (a surrogate too); a code beyond U+10FFFF,
// which fails that conversion, is U+FFFD and costs the page nothing else.
TEST(ResultStream, ItsBytesAreTheTextsUTF8)
{
    const std::wstring texts[] = {
        std::wstring(L"<td>caf\u00e9 \u20ac \U0001F600 \u0001\u007f\ufffe</td>\n") + std::wstring(3000, L'\u00e9'),
        std::wstring(L"a") + wchar_t(0xD800) + L"b",
    };
    for (const std::wstring& text : texts) {
        ResultStream results;
        results.Stream() << text;
        EXPECT_EQ(results.TakeText(), KXString(text.c_str()).ToUTF8());
    }
    ResultStream results;
    results.Stream() << L"a" << wchar_t(0x110000) << L"b";
    EXPECT_EQ(static_cast<long long>(results.Stream().tellp()), 5);
    EXPECT_EQ(results.TakeText(), "a\xef\xbf\xbd" "b");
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
    EXPECT_EQ(results.TakeText(), "next");
}

}  // namespace
