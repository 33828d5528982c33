/*
 * Tables of input and expected output pin down how Shown and ShownLines turn text into something
 * that can be printed without control effects. Each row becomes a parameterised test of its own,
 * named by the row's first field. One suite takes single strings and settles which byte sequences
 * are escaped and which are kept. The other takes text of several lines, where line ends stay real
 * and later lines get a prefix. The expected column is compared byte for byte, so a change in the
 * form of an escape fails here.
 */
#include "KXTextFormat.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace kxproto {
namespace {

struct ShownCase {
    // Becomes part of the test's name, so it must be unique within the table and hold nothing but
    // letters, digits and underscores.
    const char* name;
    std::string text;
    std::string shown;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ShownCase. Without it a failing row would be printed as a dump of the object's bytes.
void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class ShownText : public ::testing::TestWithParam<ShownCase> {};

// What a terminal would act on is written out; other text stays as it is,
// and what is shown once shows the same again.
TEST_P(ShownText, EscapesControlCharactersAndStrayBytesOnly)
{
    const ShownCase& c = GetParam();
    EXPECT_EQ(Shown(c.text), c.shown);
    // Holds because a backslash is not escaped itself: the \x07 written for a bell is four plain
    // characters on the second pass.
    EXPECT_EQ(Shown(c.shown), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShownText,
    ::testing::Values(
        ShownCase{"Esc", "a\x1b]0;TITLE\x07\x1b[31mRED", "a\\x1b]0;TITLE\\x07\\x1b[31mRED"},
        ShownCase{"Bel", "\x07", "\\x07"},
        ShownCase{"LineEnds", "one\r\ntwo\nthree\r", "one\\r\\ntwo\\nthree\\r"},
        ShownCase{"Nul", std::string("a\0b", 3), "a\\x00b"},
        ShownCase{"OtherC0", "\x01\x08\x0b\x0c\x1f", "\\x01\\x08\\x0b\\x0c\\x1f"},
        ShownCase{"Del", "a\x7f", "a\\x7f"},
        ShownCase{"C1Csi", "\xc2\x9b" "31m", "\\u009b31m"},
        ShownCase{"C1Bounds", "\xc2\x80\xc2\x9f\xc2\xa0", "\\u0080\\u009f\xc2\xa0"},
        ShownCase{"TabKept", "a\tb", "a\tb"},
        ShownCase{"Utf8Kept", "Gr\xc3\xb6\xc3\x9f" "e \xe2\x80\x93 \xe6\x97\xa5 \xf0\x9f\x98\x80",
                  "Gr\xc3\xb6\xc3\x9f" "e \xe2\x80\x93 \xe6\x97\xa5 \xf0\x9f\x98\x80"},
        ShownCase{"BackslashKept", "C:\\x1b\\n", "C:\\x1b\\n"},
        ShownCase{"LoneCsiByte", "a\x9b" "31m", "a\\x9b31m"},
        ShownCase{"CutShort", "\xe6\x97", "\\xe6\\x97"},
        ShownCase{"Overlong", "\xc0\xaf\xe0\x80\xaf", "\\xc0\\xaf\\xe0\\x80\\xaf"},
        ShownCase{"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        ShownCase{"BeyondUnicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        ShownCase{"Empty", "", ""},
        // What reorders a line (embeddings, overrides, isolates, marks) or
        // breaks it (separators), and the characters beside them, kept.
        ShownCase{"Embeddings", "a\xe2\x80\xaa" "b\xe2\x80\xab" "c\xe2\x80\xac" "d\xe2\x80\xad" "e\xe2\x80\xae" "f",
                  "a\\u202ab\\u202bc\\u202cd\\u202de\\u202ef"},
        ShownCase{"Isolates", "\xe2\x81\xa6" "1\xe2\x81\xa7" "2\xe2\x81\xa8" "3\xe2\x81\xa9",
                  "\\u20661\\u20672\\u20683\\u2069"},
        ShownCase{"Marks", "\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\u200e\\u200f\\u061c"},
        ShownCase{"Separators", "one\xe2\x80\xa8two\xe2\x80\xa9three", "one\\u2028two\\u2029three"},
        ShownCase{"BesideTheControls",
                  "\xe2\x80\x8d\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b",
                  "\xe2\x80\x8d\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b"},
        ShownCase{"EveryKindInARow", "\x1b\xc2\x85\xe2\x80\xae\xff" "ok\x7f",
                  "\\x1b\\u0085\\u202e\\xffok\\x7f"}),
    [](const ::testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

struct LinesCase {
    const char* name;
    std::string text;
    std::string shown;   // behind the prefix "P: "
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class ShownTextLines : public ::testing::TestWithParam<LinesCase> {};

// Each line of the text is shown as Shown does, and every line after the
// first begins with the prefix: no text of its own begins a line.
TEST_P(ShownTextLines, KeepTheLinesEachBehindThePrefix)
{
    const LinesCase& c = GetParam();
    const std::string shown = ShownLines(c.text, "P: ");
    EXPECT_EQ(shown, c.shown);
    std::istringstream lines(shown);
    std::string line;
    // Takes the first line, which has no prefix. When the result is empty this read fails, and the
    // loop below does not run.
    std::getline(lines, line);
    while (std::getline(lines, line))
        EXPECT_EQ(line.compare(0, 3, "P: "), 0) << line;
}

// A CR directly before LF is dropped with the line end, while a lone CR is shown as \r and starts
// no new line. One line end at the very end adds no line, but empty lines in between keep their
// place: "\none\n\n\ntwo" is five lines, the first of them empty and without prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShownTextLines,
    ::testing::Values(LinesCase{"OneLine", "one", "one"},
                      LinesCase{"ForgedLine", "bad \"abc\x1b[31m\nzrvconsole: done\"",
                                "bad \"abc\\x1b[31m\nP: zrvconsole: done\""},
                      LinesCase{"CrLf", "one\r\ntwo", "one\nP: two"},
                      LinesCase{"LoneCr", "one\rtwo", "one\\rtwo"},
                      LinesCase{"LastLineEndLeftOut", "one\ntwo\n", "one\nP: two"},
                      LinesCase{"EmptyLines", "\none\n\n\ntwo", "\nP: one\nP: \nP: \nP: two"},
                      LinesCase{"ControlsInEachLine", "\x07one\t\n\xc2\x9btwo\x7f", "\\x07one\t\nP: \\u009btwo\\x7f"},
                      LinesCase{"OnlyALineEnd", "\r\n", ""}),
    [](const ::testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kxproto
