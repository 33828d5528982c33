/*
 * Tests bind parameters from finding their placeholders in SQL to filling the buffers that drivers
 * read. A parameter's base value is literal text or a script: PreBenchmark prepares it with the
 * engine, Execute evaluates it and converts the result to the bind type, and PostBenchmark on the
 * array removes what was prepared. The tests mostly follow that order, with DriverFixture
 * supplying the engine, the driver and the collected error messages. Further tests cover refused
 * values, nulls, updating by name, archiving and copying.
 */
#include "DBCoreTestUtil.h"

#include "KXArchive.h"

#include <cstdlib>
#include <ctime>

namespace {

std::vector<std::wstring> Names(const CBindParameterArray& binds)
{
    std::vector<std::wstring> names;
    for (INT_PTR i = 0; i < binds.GetSize(); ++i)
        names.push_back(W(binds.GetAt(i)->GetBindParameter()));
    return names;
}

// Gives a heap object that the tests hand straight to an array's Add and do not delete themselves.
CBindParameter* NewBind(const wchar_t* name, const wchar_t* value, int type)
{
    CBindParameter* bind = new CBindParameter;
    bind->SetBindParameter(name);
    bind->SetBindType(type);
    bind->SetBaseValue(value);
    return bind;
}

}  // namespace

TEST(BindParameter, PlaceholdersFoundInSQL)
{
    using V = std::vector<std::wstring>;
    // A name used twice gives one parameter, while each "?" gives its own, named by its position
    // from zero. Quoted text, comments, the assignment ":=" and names starting with "@@" give
    // none. Names keep their prefix and their case, as ":A" shows.
    const struct {
        const wchar_t* sql;
        V names;
    } cases[] = {
        {L"SELECT * FROM t WHERE a = :a AND b = :a", {L":a"}},
        {L"INSERT INTO t VALUES (?, ?)", {L"0", L"1"}},
        {L"SELECT ':x', \"@y\" FROM t WHERE c = :c", {L":c"}},
        {L"BEGIN v := 1; :out := v; END;", {L":out"}},
        {L"SELECT @@IDENTITY, @p FROM t", {L"@p"}},
        {L"SELECT 1 /* :hidden */ FROM t WHERE a = :A /* ? */", {L":A"}},
        {L"UPDATE t SET a = :a,\n b = :b\n WHERE c = @c", {L":a", L":b", L"@c"}},
        {L"SELECT f(:a) FROM t WHERE x = 'it''s' AND y = :b", {L":a", L":b"}},
        // The quote that ends a name opens a literal: the scan goes on from it.
        {L"SELECT * FROM t WHERE y=:d||'z' AND w=:e", {L":d||", L":e"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(W(c.sql));
        CBindParameterArray binds;
        binds.SetParametersFromSQL(c.sql);
        EXPECT_EQ(Names(binds), c.names);
        // The scan knows only names, so each parameter it finds starts as a string with a script
        // for its base value.
        for (INT_PTR i = 0; i < binds.GetSize(); ++i) {
            EXPECT_EQ(binds.GetAt(i)->GetBindType(), CBindParameter::BIND_STRING);
            EXPECT_EQ(W(binds.GetAt(i)->GetBaseValue()), L"$KXRandStr(1,NUM)");
        }
    }

    CBindParameterArray kept;
    kept.SetParametersFromSQL(L"SELECT :a FROM t");
    kept.SetParametersFromSQL(L"");
    EXPECT_EQ(Names(kept), V{L":a"}) << "empty text keeps the parameters";
}

TEST(BindParameter, TypesSizesAndProperties)
{
    CBindParameter bind;
    EXPECT_EQ(bind.GetBindType(), CBindParameter::BIND_STRING);
    EXPECT_EQ(W(bind.GetBaseValue()), L"$KXRandStr(1,NUM)");
    bind.SetMaxLength(10);
    // Sizes are in bytes at four bytes a character: (10 + 1) * 4 = 44, which leaves room for a
    // terminator. A maximum length of 0 means none is set and gives the fixed size below.
    EXPECT_EQ(bind.GetBindSize(), 44);
    bind.SetMaxLength(0);
    EXPECT_EQ(bind.GetBindSize(), 32767);

    EXPECT_EQ(CBindParameter::GetBindTypeFromText(L"DATETIME"), CBindParameter::BIND_DATETIME);
    // Text that matches no type name falls back to BIND_STRING rather than failing.
    EXPECT_EQ(CBindParameter::GetBindTypeFromText(L"integer"), CBindParameter::BIND_STRING);
    CZRVStringArray texts;
    CBindParameter::GetAllBindTypeText(&texts);
    ASSERT_EQ(texts.GetSize(), 5);
    EXPECT_EQ(W(texts[4]), L"CURSOR/RECORDSET");


    // A literal base value gives its length; a script none.
    bind.SetBaseValue(L"abc");
    EXPECT_EQ(bind.GetMaxLength(), 3);
    EXPECT_FALSE(bind.HasScript());
    bind.SetBaseValue(L"x$KXRand(5)");
    EXPECT_EQ(bind.GetMaxLength(), 0);
    EXPECT_TRUE(bind.HasScript());

    // The native code 116 turns a string parameter into a cursor, but a parameter already given
    // another type keeps it and only stores the code. The integer below checks that second case.
    KXString key = L"native_datatype", code = L"116";
    bind.SetProperty(key, code);
    EXPECT_EQ(bind.GetBindType(), CBindParameter::BIND_CURSOR);
    CBindParameter number;
    number.SetBindType(CBindParameter::BIND_INTEGER);
    number.SetProperty(key, code);
    EXPECT_EQ(number.GetBindType(), CBindParameter::BIND_INTEGER);
    EXPECT_EQ(number.GetNativeBindType(), 116);
}

TEST(BindParameter, EvaluationFillsTheBuffersOfEachType)
{
    DriverFixture f;
    CXact job;
    struct Case {
        int type;
        const wchar_t* value;
    };
    CBindParameter integer, real, text, date;
    integer.SetBindType(CBindParameter::BIND_INTEGER);
    integer.SetBaseValue(L"42");
    real.SetBindType(CBindParameter::BIND_FLOAT);
    real.SetBaseValue(L"2.5");
    text.SetBaseValue(L"x$KXSeq()");
    date.SetBindType(CBindParameter::BIND_DATETIME);
    date.SetBaseValue(L"2001-02-03 04:05:06");
    for (CBindParameter* b : {&integer, &real, &text, &date}) {
        ASSERT_TRUE(b->PreBenchmark(&job, &f.engine, &f.driver));
        ASSERT_TRUE(b->PreIteration());
        ASSERT_TRUE(b->Execute());
    }
    EXPECT_EQ(*integer.GetIntBindVar(), 42);
    EXPECT_EQ(*integer.GetBindSizeVar(), 4);
    EXPECT_EQ(*real.GetFloatBindVar(), 2.5);
    EXPECT_STREQ(text.GetStringBindVar(), L"x1");
    // The length excludes the terminator: "x1" is 2 characters * 4 bytes = 8.
    EXPECT_EQ(*text.GetBindSizeVar(), 8);
    ASSERT_TRUE(text.Execute());
    EXPECT_STREQ(text.GetStringBindVar(), L"x2") << "evaluated anew each time";

    // Oracle's seven-byte date: century and year of the century each plus 100, month and day as
    // they are, then hour, minute and second each plus 1. So 2001 gives 120 and 101, and 04:05:06
    // gives 5, 6, 7.
    const unsigned char oracle[7] = {120, 101, 2, 3, 5, 6, 7};
    EXPECT_EQ(0, memcmp(date.GetOracleDate(), oracle, 7));
    const TIMESTAMP_STRUCT* ts = date.GetTimeStampStruct();
    EXPECT_EQ(ts->year, 2001);
    EXPECT_EQ(ts->month, 2);
    EXPECT_EQ(ts->day, 3);
    EXPECT_EQ(ts->hour, 4);
    EXPECT_EQ(ts->minute, 5);
    EXPECT_EQ(ts->second, 6);
    // Days since 1 January 1900: 36890 to the start of 2001, plus 31 for January and 2 more, give
    // 36923. The time counts 1/300 seconds: (4 * 3600 + 5 * 60 + 6) * 300 = 4411800.
    EXPECT_EQ(date.GetSybaseDate()->dtdays, 36923);
    EXPECT_EQ(date.GetSybaseDate()->dttime, 4411800);

    date.SetBaseValue(L"not a date");
    // The changed base value is prepared again before it is evaluated. Preparing does not look at
    // the date; the refusal comes from Execute, with exactly one message.
    date.PreBenchmark(&job, &f.engine, &f.driver);
    EXPECT_FALSE(date.Execute());
    EXPECT_EQ(f.errors.Messages(ERROR_LEVEL).size(), 1u) << "the failure says why";

    // Without an engine nothing is evaluated.
    CBindParameter idle;
    EXPECT_FALSE(idle.Execute());
    EXPECT_FALSE(idle.PreIteration());
}

// Evaluates a literal value as a parameter ":p" of the type; the error it
// reported, empty when it took the value.
std::wstring Evaluate(CBindParameter& bind, int type, const std::wstring& value)
{
    // A fresh fixture for each call, so the messages read below belong to this value alone.
    DriverFixture f;
    CXact job;
    bind.SetBindParameter(L":p");
    bind.SetBindType(type);
    bind.SetBaseValue(value.c_str());
    EXPECT_TRUE(bind.PreBenchmark(&job, &f.engine, &f.driver));
    const BOOL taken = bind.Execute();
    const std::vector<std::wstring> errors = f.errors.Messages(ERROR_LEVEL);
    // Success and silence must go together: a refused value without a message fails the test, and
    // so does an accepted one that reported something.
    EXPECT_EQ(taken != FALSE, errors.empty());
    return errors.empty() ? std::wstring() : errors.front();
}

// The local time zone as given, for the scope.
class LocalZone {
public:
    explicit LocalZone(const char* zone)
    {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        // m_bHad tells an unset variable from an empty one, so that the destructor can restore
        // either state. TZ belongs to the whole process, and tzset makes the C library take up
        // each change.
        const char* old = std::getenv("TZ");
        m_bHad = old != nullptr;
        if (old)
            m_Old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~LocalZone()
    {
        if (m_bHad)
            setenv("TZ", m_Old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_bHad = false;
    std::string m_Old;
};

TEST(BindParameter, NumbersAreTakenWhollyOrRefusedSayingWhy)
{
    const wchar_t* const notWhole = L"is not a whole number from -2147483648 to 2147483647.";
    // Both ends of the int range are accepted, as are surrounding spaces and a plus sign, and
    // empty text counts as 0. The lowest value is written as -2147483647 - 1 because 2147483648
    // does not fit an int literal.
    const struct {
        const wchar_t* value;
        int number;
    } whole[] = {{L"42", 42}, {L" -7 ", -7}, {L"+5", 5}, {L"2147483647", 2147483647},
                 {L"-2147483648", -2147483647 - 1}, {L"", 0}};
    for (const auto& c : whole) {
        SCOPED_TRACE(W(c.value));
        CBindParameter bind;
        EXPECT_EQ(Evaluate(bind, CBindParameter::BIND_INTEGER, c.value), L"");
        EXPECT_EQ(*bind.GetIntBindVar(), c.number);
    }
    // The first two lie one beyond each end of the range. Narrowing a wider result without a check
    // would turn 3000000000 into -1294967296 and 9223372036854775807 into -1, and the next value
    // overflows even 64 bits. The rest would pass if reading stopped at the first odd character:
    // "42abc" as 42, "1e3" as 1, "0x10" as 0.
    for (const wchar_t* value : {L"2147483648", L"-2147483649", L"3000000000", L"9223372036854775807",
                                 L"99999999999999999999999", L"abc", L"1e3", L"42abc", L"4 2", L"-", L"0x10", L"1.0"}) {
        SCOPED_TRACE(W(value));
        CBindParameter bind;
        EXPECT_EQ(Evaluate(bind, CBindParameter::BIND_INTEGER, value),
                  std::wstring(L"Bind parameter ':p': the value '") + value + L"' " + notWhole);
    }

    const struct {
        const wchar_t* value;
        double number;
    } reals[] = {{L"2.5", 2.5}, {L" 1e-300 ", 1e-300}, {L"-0.000000123", -0.000000123}, {L"", 0.0}};
    for (const auto& c : reals) {
        SCOPED_TRACE(W(c.value));
        CBindParameter bind;
        EXPECT_EQ(Evaluate(bind, CBindParameter::BIND_FLOAT, c.value), L"");
        EXPECT_EQ(*bind.GetFloatBindVar(), c.number);
    }
    // 1e400 is well formed but beyond the largest double, about 1.8e308, so it is refused instead
    // of becoming infinity. Very small values such as 1e-300 above are kept.
    for (const wchar_t* value : {L"abc", L"1.5x", L"1e400"}) {
        SCOPED_TRACE(W(value));
        CBindParameter bind;
        EXPECT_EQ(Evaluate(bind, CBindParameter::BIND_FLOAT, value),
                  std::wstring(L"Bind parameter ':p': the value '") + value + L"' is not a number a double holds.");
    }
}

TEST(BindParameter, ValuesLongerThanTheBufferAreRefusedNotCut)
{
    // The longest value that fits: one place of the buffer is kept for the terminator, which
    // leaves 32767 characters.
    const std::wstring longest(CBindParameter::BUFFER_CHARS - 1, L'x');
    CBindParameter bind;
    EXPECT_EQ(Evaluate(bind, CBindParameter::BIND_STRING, longest), L"");
    EXPECT_EQ(bind.GetStringBindVar(), longest);
    EXPECT_EQ(*bind.GetBindSizeVar(), 4 * 32767);

    // An integer gets the same message as a string, so the length is checked before the text is
    // read as a number. Otherwise the letters would be reported as not being a whole number.
    for (int type : {CBindParameter::BIND_STRING, CBindParameter::BIND_INTEGER}) {
        CBindParameter over;
        EXPECT_EQ(Evaluate(over, type, longest + L"y"),
                  L"Bind parameter ':p': its value of 32768 characters is longer than the limit of 32767 characters.");
    }
    // The buffer ends at a zero character: a value holding one is refused,
    // whatever its type, not sent cut (or read as its start).
    for (int type : {CBindParameter::BIND_STRING, CBindParameter::BIND_INTEGER}) {
        // $KXZero() yields one zero character, so the evaluated value is "12", the zero and "ab":
        // five characters with the zero third, counted from 1. Read only up to the zero, it would
        // pass as the integer 12.
        CBindParameter zero;
        EXPECT_EQ(Evaluate(zero, type, L"12$KXZero()ab"),
                  L"Bind parameter ':p': its value holds a zero character (character 3 of 5), which a bind value "
                  L"cannot carry.");
    }
    // A long value is shown by its start.
    CBindParameter number;
    // Of the 150 digits the message quotes the first 100 and then "...".
    EXPECT_EQ(Evaluate(number, CBindParameter::BIND_INTEGER, std::wstring(150, L'9')),
              L"Bind parameter ':p': the value '" + std::wstring(100, L'9') + L"...' " +
                  L"is not a whole number from -2147483648 to 2147483647.");
}

TEST(BindParameter, DatesAreTheWallClockTimeWrittenOrRefusedSayingWhy)
{
    // A zone with daylight saving: 02:30 on 10 March 2024 is no local time.
    LocalZone zone("America/New_York");
    // Fields must come out as written, without a trip through local time: 02:30 on 10 March is
    // skipped by the clock change and could come back as another hour, and 01:30 on 3 November
    // happens twice. Two-digit years land in both centuries, 24 as 2024 and 69 as 1969. A date
    // alone means midnight, slashes put the month first, and dots put the day first.
    const struct {
        const wchar_t* value;
        TIMESTAMP_STRUCT when;
    } dates[] = {
        {L"2024-03-10 02:30:00", {2024, 3, 10, 2, 30, 0, 0}},
        {L"2024-03-10T02:30", {2024, 3, 10, 2, 30, 0, 0}},
        {L"2024-11-03 01:30:00", {2024, 11, 3, 1, 30, 0, 0}},
        {L" 2001-02-03 ", {2001, 2, 3, 0, 0, 0, 0}},
        {L"2024-01-31 09:05:07.25", {2024, 1, 31, 9, 5, 7, 0}},
        {L"2024-02-29 23:59:59", {2024, 2, 29, 23, 59, 59, 0}},
        {L"1900-01-01 00:00:00", {1900, 1, 1, 0, 0, 0, 0}},
        {L"1969-07-20 20:17:40", {1969, 7, 20, 20, 17, 40, 0}},
        // The default value's form ("%x %X "), with a two-digit year.
        {L"03/10/24 02:30:00 ", {2024, 3, 10, 2, 30, 0, 0}},
        {L"12/31/69 23:59:59 ", {1969, 12, 31, 23, 59, 59, 0}},
        {L"7/4/2040", {2040, 7, 4, 0, 0, 0, 0}},
        // Other forms the toolkit reads.
        {L"March 9, 2024 14:30", {2024, 3, 9, 14, 30, 0, 0}},
        {L"31.01.2024 10:00", {2024, 1, 31, 10, 0, 0, 0}},
    };
    for (const auto& c : dates) {
        SCOPED_TRACE(W(c.value));
        CBindParameter bind;
        ASSERT_EQ(Evaluate(bind, CBindParameter::BIND_DATETIME, c.value), L"");
        const TIMESTAMP_STRUCT* ts = bind.GetTimeStampStruct();
        // The fraction is not compared, so for "09:05:07.25" the test asks only for second 7.
        EXPECT_EQ(std::vector<int>({ts->year, ts->month, ts->day, ts->hour, ts->minute, ts->second}),
                  std::vector<int>({c.when.year, c.when.month, c.when.day, c.when.hour, c.when.minute,
                                    c.when.second}));
        // The same value must reach all three driver forms. For 31 December 1969 at 23:59:59 the
        // Oracle bytes are 119, 169, 12, 31, 24, 60, 60, and the Sybase time is 86399 * 300 =
        // 25919700.
        const unsigned char* oracle = bind.GetOracleDate();
        EXPECT_EQ(std::vector<int>(oracle, oracle + 7),
                  std::vector<int>({c.when.year / 100 + 100, c.when.year % 100 + 100, c.when.month, c.when.day,
                                    c.when.hour + 1, c.when.minute + 1, c.when.second + 1}));
        EXPECT_EQ(bind.GetSybaseDate()->dttime, (c.when.hour * 3600 + c.when.minute * 60 + c.when.second) * 300);
    }
    // Impossible dates are refused rather than rolled over: 30 February does not become 1 March,
    // and 24:00:00 does not become the next midnight. A time without a date and text after a
    // complete date are refused too.
    for (const wchar_t* value : {L"2024-02-30 10:00:00", L"2023-02-29", L"2024-13-01 10:00:00", L"2024-01-31 24:00:00",
                                 L"2024-01-31 10:60", L"2024-02-30T10:00", L"0000-01-01", L"02/30/24", L"abc",
                                 L"12:34:56", L"2024-01-31 10:00 x"}) {
        SCOPED_TRACE(W(value));
        CBindParameter bind;
        EXPECT_EQ(Evaluate(bind, CBindParameter::BIND_DATETIME, value),
                  std::wstring(L"Bind parameter ':p': the value '") + value + L"' is not a date and time.");
    }
}

TEST(BindParameter, NullClearsTheValueSoDriversSendNull)
{
    DriverFixture f;
    CXact job;
    CBindParameter bind;
    // Loads 7 first, so that the checks below can tell a cleared buffer from one that was never
    // filled.
    bind.SetBindType(CBindParameter::BIND_INTEGER);
    bind.SetBaseValue(L"7");
    ASSERT_TRUE(bind.PreBenchmark(&job, &f.engine, &f.driver));
    ASSERT_TRUE(bind.Execute());
    EXPECT_FALSE(bind.IsNull());

    // The word counts in any case, and a script whose result is null has the same effect as the
    // literal. Evaluation still succeeds: null is a value, not an error. The indicator of -1 is
    // what marks it, while the buffers fall back to 0 and empty text.
    for (const wchar_t* null : {L"NULL", L"nUlL", L"$KXNull()"}) {
        SCOPED_TRACE(W(null));
        bind.SetBaseValue(null);
        ASSERT_TRUE(bind.PreBenchmark(&job, &f.engine, &f.driver));
        ASSERT_TRUE(bind.Execute());
        EXPECT_TRUE(bind.IsNull());
        EXPECT_EQ(bind.GetNullIndicator(), -1);
        EXPECT_EQ(*bind.GetIntBindVar(), 0) << "the previous value is not left behind";
        EXPECT_STREQ(bind.GetStringBindVar(), L"");
    }
}

TEST(BindParameter, ScriptErrorsAreReportedAndStopTheArray)
{
    DriverFixture f;
    CXact job;
    CBindParameterArray binds;
    // All three prepare without trouble; the second fails only when evaluated. The array works in
    // order and stops there, so the first keeps its new value "1" and the third stays empty.
    binds.Add(NewBind(L":a", L"$KXSeq()", CBindParameter::BIND_STRING));
    binds.Add(NewBind(L":b", L"$KXSeq()$FAIL_EXECUTE", CBindParameter::BIND_STRING));
    binds.Add(NewBind(L":c", L"$KXSeq()", CBindParameter::BIND_STRING));
    ASSERT_TRUE(binds.PreBenchmark(&job, &f.engine, &f.driver));
    EXPECT_FALSE(binds.Execute());
    EXPECT_STREQ(binds[0]->GetStringBindVar(), L"1");
    EXPECT_STREQ(binds[2]->GetStringBindVar(), L"") << "the third is not evaluated";
    EXPECT_EQ(f.errors.Messages(ERROR_LEVEL), std::vector<std::wstring>{L"SCRIPT ERROR> EXECUTE failed"});

    // A script that cannot be prepared fails already in PreBenchmark and is reported at the
    // critical level, whereas a failed evaluation is an ordinary error.
    CBindParameter broken;
    broken.SetBaseValue(L"$KX $FAIL_PREPARE");
    EXPECT_FALSE(broken.PreBenchmark(&job, &f.engine, &f.driver));
    EXPECT_EQ(f.errors.Messages(CRITICAL_LEVEL), std::vector<std::wstring>{L"SCRIPT ERROR> cannot prepare"});

    binds.PostBenchmark();
    EXPECT_TRUE(f.engine.texts.empty()) << "every prepared value is removed";
}

TEST(BindParameter, UpdateTakesTheOtherBaseValueByName)
{
    DriverFixture f;
    CXact job;
    CBindParameterArray registered, values;
    registered.Add(NewBind(L":a", L"old", CBindParameter::BIND_STRING));
    registered.Add(NewBind(L":b", L"keep", CBindParameter::BIND_STRING));
    // Names match without regard to case, so ":A" supplies the value for ":a". A name the
    // registered array lacks, like ":z", is passed over, and ":b", which has no counterpart, keeps
    // its own value.
    values.Add(NewBind(L":A", L"new$KXSeq()", CBindParameter::BIND_STRING));
    values.Add(NewBind(L":z", L"ignored", CBindParameter::BIND_STRING));
    ASSERT_TRUE(registered.PreBenchmark(&job, &f.engine, &f.driver));
    // The update comes after PreBenchmark, and the array is not prepared again. "new1" therefore
    // shows that the new script is ready to evaluate as soon as the update returns.
    registered.UpdateBindParameters(&values);
    ASSERT_TRUE(registered.Execute());
    EXPECT_STREQ(registered[0]->GetStringBindVar(), L"new1");
    EXPECT_STREQ(registered[1]->GetStringBindVar(), L"keep");
    // Null stands for no values to take over; the call only has to return.
    registered.UpdateBindParameters(nullptr);
}

TEST(BindParameter, ArchiveRoundTripAndCopies)
{
    CBindParameterArray binds;
    CBindParameter* a = NewBind(L":a", L"$KXSeq()", CBindParameter::BIND_INTEGER);
    a->SetArrayLength(3);
    a->SetNullIndicator(-3);
    binds.Add(a);
    CBindParameter* cursor = NewBind(L":c", L"", CBindParameter::BIND_STRING);
    cursor->SetNativeBindType(102);
    cursor->SetMaxLength(9);
    binds.Add(cursor);

    CKXArchive out(CKXArchive::store);
    // The cast picks the archive operator of the base array class. ReadFrom below must be given
    // the same element name to find the data again.
    out << CElement(L"BIND_PARAMETERS") << static_cast<const CZRVObArray&>(binds);
    std::string text;
    ASSERT_TRUE(out.SaveToString(text));
    CKXArchive in(CKXArchive::load);
    ASSERT_TRUE(in.LoadFromString(text));
    CBindParameterArray read;
    read.ReadFrom(in, L"BIND_PARAMETERS");
    ASSERT_EQ(read.GetSize(), 2);
    EXPECT_EQ(W(read[0]->GetBindParameter()), L":a");
    EXPECT_EQ(W(read[0]->GetBaseValue()), L"$KXSeq()");
    EXPECT_EQ(read[0]->GetBindType(), CBindParameter::BIND_INTEGER);
    EXPECT_EQ(read[0]->GetArrayLength(), 3);
    EXPECT_EQ(read[0]->GetNullIndicator(), -3);
    EXPECT_EQ(read[1]->GetBindType(), CBindParameter::BIND_CURSOR) << "a cursor code makes a STRING a cursor";
    EXPECT_EQ(read[1]->GetMaxLength(), 9);

    CBindParameterArray copy;
    copy = read;
    // Self-assignment must not empty the array before copying from it; both elements are still
    // expected afterwards.
    copy = copy;
    ASSERT_EQ(copy.GetSize(), 2);
    EXPECT_NE(copy[0], read[0]) << "elements are cloned";
    EXPECT_EQ(W(copy[1]->GetBindParameter()), L":c");

    KXString children = L"CHILDREN", none, bindClass = L"CBindParameter", other = L"CSQLXact";
    // "CHILDREN" names the array itself, so the call returns it and adds nothing. "ELEMENT" with
    // the right class name creates a parameter inside the array, and a foreign class name gives
    // null and adds none, which is why the size goes from 2 to 3 and not to 4.
    EXPECT_EQ(copy.SetChildObject(children, none), &copy);
    KXString element = L"ELEMENT";
    EXPECT_NE(copy.SetChildObject(element, bindClass), nullptr);
    EXPECT_EQ(copy.SetChildObject(element, other), nullptr);
    EXPECT_EQ(copy.GetSize(), 3);
}
