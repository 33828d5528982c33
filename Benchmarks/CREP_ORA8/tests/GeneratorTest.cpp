// Column value generators and bind buffers, without a database.
#include "Column.h"
#include "DataGenerator.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <regex>
#include <string>

namespace {

// Large enough that the share of NULLs and the spread over a range can be checked within narrow
// bounds.
const int kDraws = 20000;

struct Range {
    double lo, hi;
};

// Every value of many draws lies in the range; NULLs are counted.
Range Observe(IDataGenerator& generator, int& nulls)
{
    // The limits start the wrong way round, so the first value that is not NULL replaces both. If
    // every draw were NULL, lo would stay above hi.
    Range seen{1e300, -1e300};
    nulls = 0;
    for (int i = 0; i < kDraws; ++i) {
        int length = 0;
        // Read before the NULL check, so the generator has to return a readable number even for a
        // NULL draw.
        const double value = *static_cast<const double*>(generator.GenerateData(&length));
        if (length == -1) {
            ++nulls;
            // A NULL draw must not widen the range, as its number is not a column value.
            continue;
        }
        EXPECT_EQ(length, 8);
        seen.lo = std::min(seen.lo, value);
        seen.hi = std::max(seen.hi, value);
    }
    return seen;
}

}  // namespace

TEST(RepGenerators, NumbersStayWithinTheColumnPrecisionAndScale)
{
    const struct {
        // lo and hi bound the draws from both sides, and whole asks for numbers without a
        // fraction. NUMBER(5,2) leaves 5 - 2 = 3 digits before the point, hence 999.
        int precision, scale;
        double lo, hi;
        bool whole;
    } cases[] = {
        {5, 2, 0.0, 999.0, false},                    // NUMBER(5,2)
        {12, 0, 0.0, 999999999999.0, false},          // NUMBER(12)
        {20, 0, 0.0, 2147483647.0, false},            // NUMBER(20): beyond 15 digits
        {3, 5, 0.0, 0.000999, false},                 // NUMBER(3,5)
        {11, 12, 0.0, 0.0, false},                    // NUMBER(11,12)
        {5, -2, 0.0, 999999.0, false},                // NUMBER(5,-2): one digit less than p - s
        {126, -127, 1.0, 999999.99, false},           // FLOAT
        {63, -127, 1.0, 9999.99, false},              // REAL
        {0, -127, 1.0, 2147483647.0, true},           // NUMBER without precision
    };
    // The fixed seed makes each run draw the same numbers, so a failure can be repeated.
    CRandGen random(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.precision) + "," + std::to_string(c.scale));
        CNumberGenerator generator(c.precision, c.scale);
        generator.SetRandGen(&random);
        int nulls = 0;
        const Range seen = Observe(generator, nulls);
        EXPECT_EQ(nulls, 0);
        EXPECT_GE(seen.lo, c.lo);
        EXPECT_LE(seen.hi, c.hi);
        // NUMBER(11,12) has 0 as both limits and so no spread to check.
        if (c.hi > c.lo) {
            // The draws spread over the range.
            EXPECT_LT(seen.lo, c.lo + (c.hi - c.lo) / 100);
            // Some draw has to fall in the last hundredth: for NUMBER(5,2) that is above 999 -
            // 9.99 = 989.01, and the check before it wants one below 9.99.
            EXPECT_GT(seen.hi, c.hi - (c.hi - c.lo) / 100);
        }
        if (c.whole) {
            // GetValue returns the value of the last draw, so one number per case is tested for a
            // fraction.
            const double last = *static_cast<double*>(generator.GetValue());
            EXPECT_EQ(last, std::floor(last));
        }
    }
}

TEST(RepGenerators, FivePercentNullsOnlyWhereAllowed)
{
    CRandGen random(11);
    CNumberGenerator number(9, 2);
    CStrGenerator text(20);
    CDateGenerator date;
    IDataGenerator* generators[] = {&number, &text, &date};
    for (IDataGenerator* generator : generators) {
        generator->SetRandGen(&random);
        int nulls = 0;
        for (int i = 0; i < kDraws; ++i) {
            int length = 0;
            generator->GenerateData(&length);
            nulls += length == -1;
        }
        // A new generator makes no NULLs until SetAllowNull(true), so the first loop has to count
        // none.
        EXPECT_EQ(nulls, 0);
        generator->SetAllowNull(true);
        nulls = 0;
        for (int i = 0; i < kDraws; ++i) {
            int length = 0;
            generator->GenerateData(&length);
            nulls += length == -1;
        }
        // Five percent of 20000 draws is 1000; the limits of 800 and 1200 lie more than six
        // standard deviations (about 31 each) away.
        EXPECT_GT(nulls, kDraws * 4 / 100);
        EXPECT_LT(nulls, kDraws * 6 / 100);
    }
}

TEST(RepGenerators, TextsFillOneToSizeLettersAndDigits)
{
    CRandGen random(3);
    // Size 1 is the edge case in which the shortest and the longest text are the same.
    for (int size : {1, 30}) {
        CStrGenerator generator(size);
        generator.SetRandGen(&random);
        // Both start outside the possible lengths, so the first draw sets them.
        int shortest = size + 1, longest = 0;
        for (int i = 0; i < 2000; ++i) {
            int length = 0;
            const char* text = static_cast<const char*>(generator.GenerateData(&length));
            // The reported length leaves out the terminator, and the text must hold no zero byte
            // before its end.
            ASSERT_EQ(static_cast<int>(std::strlen(text)), length);
            for (int k = 0; k < length; ++k)
                ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(text[k]))) << text;
            shortest = std::min(shortest, length);
            longest = std::max(longest, length);
        }
        // Both ends have to be reached, not just respected: 2000 draws over 30 lengths give each
        // about 67 if they are equally likely.
        EXPECT_EQ(shortest, 1);
        EXPECT_EQ(longest, size);
    }
}

TEST(RepGenerators, DatesInRangeAsYearMonthDayTime)
{
    CRandGen random(5);
    CDateGenerator generator;
    generator.SetRandGen(&random);
    const std::regex form("(\\d{4})/(\\d{2})/(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})");
    // The fields have fixed widths and run from year to second, so comparing the texts as strings
    // orders them by time. The two start values give way to the first draw.
    std::string earliest = "9999", latest = "0000";
    for (int i = 0; i < 5000; ++i) {
        int length = 0;
        const std::string text = static_cast<const char*>(generator.GenerateData(&length));
        // Four year digits, five fields of two and five separators make 4 + 10 + 5 = 19.
        ASSERT_EQ(length, 19);
        ASSERT_TRUE(std::regex_match(text, form)) << text;
        earliest = std::min(earliest, text);
        latest = std::max(latest, text);
    }
    EXPECT_GE(earliest, "1950/01/01 00:00:00");
    EXPECT_LE(latest, "2500/12/30 12:12:12");
    // A bare year sorts before every date in it, so this asks for a date of 1959 or earlier, and
    // the next check for one of 2490 or later. 5000 draws over 551 years give about 90 in ten
    // years if spread evenly.
    EXPECT_LT(earliest, "1960");
    EXPECT_GT(latest, "2490");
}

TEST(RepGenerators, SequenceCountsFromTheStartingRow)
{
    CRandGen random(1);
    CSequenceGenerator generator;
    generator.SetRandGen(&random);
    generator.SetStartingRow(1001);
    // The starting row is itself the first value, and each draw then adds one.
    for (double expected : {1001.0, 1002.0, 1003.0}) {
        int length = 0;
        EXPECT_EQ(*static_cast<double*>(generator.GenerateData(&length)), expected);
        EXPECT_EQ(length, 8);
    }
}

TEST(RepBinds, SlotsHoldExactlyTheLastValueOrNull)
{
    CColumn column(nullptr, nullptr, 2);
    column.m_strName = L"COLUMN1";
    column.m_nDataType = SQLT_CHR;
    column.m_nSize = 10;
    // Three rows, so slots 0 to 2 are valid and 3 is the first one outside.
    CTextBind text(&column, 11, 3);
    ASSERT_TRUE(text.Initialize());
    char ten[] = "abcdefghij";
    char three[] = "xyz";
    ASSERT_TRUE(text.SetData(1, ten, 10));
    // Shorter than the text already in the slot: without a new terminator it would read as
    // "xyzdefghij".
    ASSERT_TRUE(text.SetData(1, three, 3));
    EXPECT_STREQ(text.GetText(1), "xyz");
    // The length decides: -1 makes the slot NULL although the pointer is valid, and the
    // neighbouring slot keeps its value.
    ASSERT_TRUE(text.SetData(2, three, -1));
    EXPECT_TRUE(text.IsNull(2));
    EXPECT_FALSE(text.IsNull(1));
    // Rows outside the batch are refused.
    EXPECT_FALSE(text.SetData(3, three, 3));
    EXPECT_FALSE(text.SetData(-1, three, 3));

    column.m_nDataType = SQLT_NUM;
    CNumberBind number(&column, 2);
    ASSERT_TRUE(number.Initialize());
    double value = 12.5;
    ASSERT_TRUE(number.SetData(0, &value, 8));
    EXPECT_EQ(number.GetData()[0], 12.5);
    EXPECT_FALSE(number.SetData(2, &value, 8));
    // A null pointer with a real length is refused, although slot 1 is inside the batch.
    EXPECT_FALSE(number.SetData(1, nullptr, 8));
}

TEST(RepBinds, GeneratorFollowsTheColumn)
{
    const struct {
        const wchar_t* name;
        ub2 type;
        bool nullable;
        // A reference, because std::type_info cannot be copied.
        const std::type_info& generator;
    } cases[] = {
        {L"ID", SQLT_NUM, false, typeid(CSequenceGenerator)},
        {L"id", SQLT_NUM, false, typeid(CSequenceGenerator)},
        {L"COLUMN1", SQLT_NUM, true, typeid(CNumberGenerator)},
        {L"COLUMN2", SQLT_LNG, true, typeid(CNumberGenerator)},
        {L"COLUMN3", SQLT_CHR, true, typeid(CStrGenerator)},
        {L"COLUMN4", SQLT_AFC, false, typeid(CStrGenerator)},
        {L"COLUMN5", SQLT_DAT, true, typeid(CDateGenerator)},
        {L"COLUMN6", SQLT_TIMESTAMP, false, typeid(CDateGenerator)},
    };
    for (const auto& c : cases) {
        CColumn column(nullptr, nullptr, 1);
        // The name matters as well as the type: a numeric column called ID in either case gets the
        // sequence, while COLUMN1 of the same type gets random numbers.
        column.m_strName = c.name;
        column.m_nDataType = c.type;
        column.m_nSize = 10;
        column.m_nNullable = c.nullable;
        std::unique_ptr<IBind> bind(column.CreateBind(4));
        ASSERT_TRUE(bind);
        IDataGenerator* generator = bind->GetDataGenerator();
        ASSERT_TRUE(generator);
        // typeid of the dereferenced pointer gives the object's own class, so a class derived from
        // the expected one would fail.
        EXPECT_EQ(typeid(*generator), c.generator);
        EXPECT_EQ(generator->m_bAllowNull, c.nullable);
        // Repeated calls must return the same object, since the loader sets the starting row and
        // the random generator in one call and draws values after another.
        EXPECT_EQ(bind->GetDataGenerator(), generator);
    }
    CColumn blob(nullptr, nullptr, 1);
    blob.m_nDataType = SQLT_BLOB;
    // A null bind for an unsupported type is what makes CTableLoader::Initialize report the column
    // and fail.
    EXPECT_EQ(blob.CreateBind(4), nullptr);
}
