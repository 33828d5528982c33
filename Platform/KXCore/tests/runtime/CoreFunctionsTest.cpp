/*
 * Runs two text helpers, FormatBytes and SearchReplaceText, over tables of inputs and expected
 * results. A new case needs only a new row.
 */
#include "KXCoreFunctions.h"

#include "ServicesTestUtil.h"

#include <gtest/gtest.h>

namespace {

TEST(CoreFunctions, FormatBytes)
{
    // Units change at 1024: 1023 stays in whole bytes, while 1536 / 1024 gives 1.50 KB with two
    // decimals. The unit follows the magnitude, so -2048 becomes -2.00 KB.
    const struct {
        double bytes;
        const wchar_t* expected;
    } cases[] = {
        {0, L"0 Bytes"},
        {1023, L"1023 Bytes"},
        {1024, L"1.00 KB"},
        {1536, L"1.50 KB"},
        {5.0 * 1024 * 1024, L"5.00 MB"},
        {1024.0 * 1024 * 1024 * 3.25, L"3.25 GB"},
        {-2048, L"-2.00 KB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WideText(CoreFunctions::FormatBytes(c.bytes)), c.expected) << c.bytes;
}

TEST(CoreFunctions, SearchReplaceText)
{
    // For whole words the underscore belongs to the word, so table_1 stays as it is. An empty
    // search text changes nothing, and an empty replacement deletes the match.
    const struct {
        const wchar_t *text, *find, *replace;
        BOOL matchCase, wholeWord;
        const wchar_t* expected;
    } cases[] = {
        {L"select * from T where t = 1", L"t", L"X", TRUE, FALSE, L"selecX * from T where X = 1"},
        {L"select * from T where t = 1", L"t", L"X", FALSE, TRUE, L"select * from X where X = 1"},
        {L"Table table_1 TABLE", L"table", L"t", FALSE, TRUE, L"t table_1 t"},
        {L"aaa", L"aa", L"a", TRUE, FALSE, L"aa"},           // no rescan of replaced text
        {L"abc", L"b", L"bb", TRUE, FALSE, L"abbc"},
        {L"abc", L"", L"x", TRUE, FALSE, L"abc"},
        {L"ab", L"abc", L"x", TRUE, FALSE, L"ab"},
        {L"x y", L"x", L"", TRUE, TRUE, L" y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WideText(SearchReplaceText(c.text, c.find, c.replace, c.matchCase, c.wholeWord)), c.expected)
            << c.text << " / " << c.find;
}

}  // namespace
