/*
 * Checks the text CCopyLine builds for COPY: escaping, separators, line ends, line counts and
 * number format, and the loader's comma replacement. The expected strings show a comma as the
 * delimiter and \N as the null mark.
 */
#include "KXC_CopyLine.h"
#include "KXC_PostgreSQL_Load.h"

#include <gtest/gtest.h>

#include <clocale>

TEST(CopyLine, EscapesWhatTheTextFormatWouldReadAsSyntax)
{
    // The text \N gets its backslash doubled, which keeps it distinct from the bare \N that Null()
    // writes.
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"plain", "plain\n"},
        {"a,b", "a\\,b\n"},
        {"back\\slash", "back\\\\slash\n"},
        {"two\nlines", "two\\nlines\n"},
        {"cr\rhere", "cr\\rhere\n"},
        {"\\N", "\\\\N\n"},
        {"", "\n"},
    };
    for (const auto& c : cases) {
        CCopyLine line;
        line.Text(c.text);
        EXPECT_STREQ(line.End(), c.line) << c.text;
    }
}

TEST(CopyLine, SeparatesEveryValueAlsoAfterAnEmptyText)
{
    struct tm date = {};
    // tm_year counts from 1900 and tm_mon from 0, so 124, 2 and 7 stand for 3/7/2024.
    date.tm_year = 124;
    date.tm_mon = 2;
    date.tm_mday = 7;
    CCopyLine line;
    line.Text("").Int(-42).Null().Real(0.5).Date(date).Text("abcdef", 3).Text(nullptr);
    EXPECT_STREQ(line.End(), ",-42,\\N,0.500000,3/7/2024,abc,\n");
    line.Clear();
    line.Int(1);
    EXPECT_STREQ(line.End(), "1\n");
}

TEST(CopyLine, SeveralLinesAndTheirCount)
{
    CCopyLine line;
    // Finish on an empty line adds none, and the repeated call below adds no second line end.
    line.Finish();
    EXPECT_EQ(line.Lines(), 0);
    line.Int(1).Date(kxDateTime(2000, 1, 3, 9, 30, 0)).End();
    line.Int(2).Date(kxDateTime(2004, 12, 31, 0, 0, 0));
    line.Finish();
    line.Finish();
    EXPECT_EQ(line.Lines(), 2);
    EXPECT_STREQ(line.Data(), "1,1/3/2000\n2,12/31/2004\n");
    line.Clear();
    EXPECT_EQ(line.Lines(), 0);
    EXPECT_STREQ(line.Data(), "");
}

TEST(CopyLine, NumbersIgnoreTheLocale)
{
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the returned string.
    const std::string restore = saved ? saved : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        std::setlocale(LC_NUMERIC, "C.UTF-8");
    CCopyLine line;
    // Six decimals round -0.0000004 to zero, but the sign stays.
    line.Real(1234.5).Real(-0.0000004);
    std::setlocale(LC_NUMERIC, restore.c_str());
    EXPECT_STREQ(line.End(), "1234.500000,-0.000000\n");
}

TEST(CopyLine, ReplaceCommaWithPeriod)
{
    std::string several = "a,b,,c";
    CXact_LoadTableBaseEx_PostgreSQL::ReplaceCommaWithPeriod(several);
    EXPECT_EQ(several, "a.b..c");
    std::string none = "no comma";
    CXact_LoadTableBaseEx_PostgreSQL::ReplaceCommaWithPeriod(none);
    EXPECT_EQ(none, "no comma");
}
