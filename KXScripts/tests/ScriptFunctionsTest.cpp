// The function families: variables, random numbers, lists and strings, test
// information, sums, products and formats. Random results are checked
// against a generator replaying the draws each function must make.
#include "KXLibrary.h"
#include "KXRandom.h"
#include "KXScriptObject.h"
#include "KXXact.h"
#include "ScriptTestUtil.h"

#include <algorithm>
#include <set>

using kxtest::Eval;
using kxtest::Prepared;
using kxtest::SeededEngine;

namespace {

std::wstring Number(long long n) { return std::to_wstring(n); }

// ---- Variables.

TEST(ScriptVariables, UserCounterCountsPerUserFromItsStoredValue)
{
    // A single engine serves the whole block because the count lives in its variable store, under
    // the name KXUserCounter, and not in the prepared text. That is what lets the test look at it
    // and change it from outside.
    CKXScriptEngine engine;
    {
        Prepared counter(engine, L"$KXUserCounter()");
        // The stored value is the one the next call will return: after 1, 2 and 3 have been handed
        // out the variable already holds 4, as the following check reads back.
        EXPECT_EQ((std::vector<std::wstring>{L"1", L"2", L"3"}), counter.Next(3));
        EXPECT_EQ(L"4", Eval(engine, L"$KXGetVar(KXUserCounter)"));
        // A second set-up keeps the count; a stored value restarts it.
        EXPECT_EQ(CKXScriptEngine::SCRIPT_SUCCESS, engine.PreBenchmark(nullptr, counter.Handle()));
        EXPECT_EQ(L"4", counter.Next());
        Eval(engine, L"$KXSetVar(KXUserCounter, 10)");
        EXPECT_EQ(L"10", counter.Next());
        // The stored text is read as a number as far as it goes: leading blanks are skipped and
        // reading stops at the x, so "  -7x" counts on from -7. Text without any digits, as in the
        // next case, counts as 0 and leaves 1 behind.
        Eval(engine, L"$KXSetVar(KXUserCounter, \"  -7x\")");
        EXPECT_EQ(L"-7", counter.Next());
        Eval(engine, L"$KXSetVar(KXUserCounter, abc)");
        EXPECT_EQ(L"0", counter.Next());
        EXPECT_EQ(L"1", Eval(engine, L"$KXGetVar(KXUserCounter)"));
    }
    CKXScriptEngine fresh;
    // The last argument leaves out the set-up run. Without it nothing has stored the starting 1,
    // so the first call returns 0 and stores 1.
    Prepared unprepared(fresh, L"$KXUserCounter()", false);
    EXPECT_EQ(L"0", unprepared.Next());
    EXPECT_EQ(L"1", Eval(fresh, L"$KXGetVar(KXUserCounter)"));
}

TEST(ScriptVariables, SettersAndGetters)
{
    // All cases run in this one engine, in order, so variables set by one row are still there for
    // the next, and the count at the end covers the whole table.
    CKXScriptEngine engine;
    // An unset user variable is a failure, whereas an unset global one gives empty text. An empty
    // name fails in either store, but an empty value is accepted. The two stores are apart: a name
    // set in one is not found through the other, as the rows with FunctionsTestG and
    // FunctionsTestU show.
    const struct {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"$KXSetVar(a, one)[$KXGetVar(a)]", L"[one]"},
        {L"$KXSetVarRtn(a, two)=$KXGetVar(a)", L"two=two"},
        {L"$KXSetVar(a, )[$KXGetVar(a)]", L"[]"},
        {L"$KXSetVar(, x)", L"ERROR: $KXSetVar at position 1 failed."},
        {L"$KXGetVar()", L"ERROR: $KXGetVar at position 1 failed."},
        {L"$KXGetVar(unset)", L"ERROR: $KXGetVar at position 1 failed."},
        {L"$KXSetVar(onlyname)", L"ERROR: $KXSetVar at position 1: A variable name and a value are needed."},
        {L"$KXSetGlobalVarRtn(onlyname)",
         L"ERROR: $KXSetGlobalVarRtn at position 1: A variable name and a value are needed."},
        {L"$KXSetGlobalVar(, x)", L"ERROR: $KXSetGlobalVar at position 1 failed."},
        {L"$KXSetGlobalVar(FunctionsTestG, g1)$KXSetGlobalVarRtn(FunctionsTestG, g2)", L"g2"},
        {L"$KXGetGlobalVar(FunctionsTestG)|$KXGetGlobalVar(FunctionsTestNever)|", L"g2||"},
        {L"$KXGetGlobalVar()", L"ERROR: $KXGetGlobalVar at position 1 failed."},
        {L"$KXGetVar(FunctionsTestG)", L"ERROR: $KXGetVar at position 1 failed."},
        {L"$KXSetVar(FunctionsTestU, u)$KXGetGlobalVar(FunctionsTestU)|", L"|"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.expected), Eval(engine, c.text)) << c.text;
    // Two variables are expected, hence the subtraction. A count of 3 would mean that one of the
    // failing setters had stored something all the same.
    EXPECT_EQ(1, engine.GetVarStore()->GetCount() - 1);     // "a" and "FunctionsTestU"; nothing empty-named
}

// ---- Random numbers.

TEST(ScriptRandom, NumbersDrawFromTheSeededGenerators)
{
    // Seeds are handed out from 1000 upwards, one to each function here in the order it stands in
    // the text. Moving or adding a call in the text therefore changes the seed that each replaying
    // generator below needs.
    SeededEngine engine;
    Prepared text(engine, L"$KXRand(10) $KXRandRange(-5, 5) $KXURand(4) $KXURandRange(7, 9)");
    CRandom rand, range;
    CUniqueRandom unique, uniqueRange;
    rand.Seed(1000);
    range.Seed(1001);
    unique.Seed(1002);
    uniqueRange.Seed(1003);
    std::set<std::wstring> uniques, uniqueRanges;
    for (int i = 0; i < 3; ++i) {
        // Each operand draws from a generator of its own, so the order in which the compiler
        // evaluates the parts of this sum cannot change the result. With one shared generator the
        // draws would have to be separate statements.
        const std::wstring expected = Number(rand.GetRandomInt(10)) + L" " + Number(range.GetRandomInt(-5, 5)) + L" " +
                                      Number(unique.GetRandomInt(4)) + L" " + Number(uniqueRange.GetRandomInt(7, 9));
        const std::wstring value = text.Next();
        EXPECT_EQ(expected, value);
        // Cuts out the third number by searching backwards for the last two blanks. In "3 -2 1 8"
        // they are at 6 and 4, so the character at 5, the 1, is taken. One character is enough
        // because the values run from 0 to 4.
        uniques.insert(value.substr(value.rfind(L' ', value.rfind(L' ') - 1) + 1, 1));
        uniqueRanges.insert(value.substr(value.rfind(L' ') + 1));
    }
    // Three calls must give three different values. For the range 7 to 9 that uses up every value,
    // so there the whole set can be named.
    EXPECT_EQ(3u, uniques.size());
    EXPECT_EQ((std::set<std::wstring>{L"7", L"8", L"9"}), uniqueRanges);

    // A limit of 0 is valid and leaves 0 as the only result; a missing limit is an error.
    EXPECT_EQ(L"0 0 0", Eval(engine, L"$KXRand(0) $KXRand(0) $KXRand(0)"));
    EXPECT_EQ(L"ERROR: $KXRand at position 1 failed.", Eval(engine, L"$KXRand()"));
    EXPECT_EQ(L"ERROR: $KXURand at position 1 failed.", Eval(engine, L"$KXURand()"));
}

TEST(ScriptRandom, ListsPickByWeightProbabilityAndWithoutRepeats)
{
    SeededEngine engine;
    Prepared text(engine, L"$KXRandList(a:1, b, c:98)|$KXRandMultiList(x:50, y, z:-3, w:25)|$KXURandList(p, q, r)");
    CRandom list, multi;
    CUniqueRandom unique;
    list.Seed(1000);
    multi.Seed(1001);
    unique.Seed(1002);
    const wchar_t* items[] = {L"a", L"b", L"c"};
    std::set<std::wstring> picked;
    for (int i = 0; i < 3; ++i) {
        // The draw runs from 1 to 100, the sum of the weights 1, 1 and 98; b has no weight written
        // and counts as 1. A draw of 1 gives a, 2 gives b, and anything above, say 57, gives c.
        long r = list.GetRandom(100L);
        const wchar_t* item = r <= 1 ? items[0] : r <= 2 ? items[1] : items[2];
        std::wstring multiple;
        // Each item has its own chance in percent. An item without one, like y, or with a negative
        // one, like z, is taken every time.
        const struct {
            const wchar_t* text;
            long p;
        } chances[] = {{L"x", 50}, {L"y", 100}, {L"z", 100}, {L"w", 25}};
        // One number is drawn for each item, even for those that are certain to be taken, or the
        // replay would fall out of step. Draws of 40, 7, 90 and 30 give "xyz": 40 is within 50,
        // while 30 is above the 25 of w.
        for (const auto& chance : chances)
            if (multi.GetRandom(100L) <= chance.p)
                multiple += chance.text;
        const wchar_t* uniqueItems[] = {L"p", L"q", L"r"};
        // The unique generator draws 1 to 3, so one is taken off for the array index.
        const std::wstring one = uniqueItems[unique.GetRandom(3L) - 1];
        EXPECT_EQ(std::wstring(item) + L"|" + multiple + L"|" + one, text.Next());
        picked.insert(one);
    }
    EXPECT_EQ(3u, picked.size());

    // Counts how often c, the third item, comes up. With a weight of 98 in 100 about 980 of the
    // 1000 calls should give it, so the limit of 950 leaves ample room for chance.
    int thirds = 0;
    Prepared weighted(engine, L"$KXRandList(a:1, b:1, c:98)");
    for (int i = 0; i < 1000; ++i)
        thirds += weighted.Next() == L"c";
    EXPECT_GT(thirds, 950);
    // A list without items gives empty text and no error.
    EXPECT_EQ(L"[][]", Eval(engine, L"[$KXRandList()][$KXURandList()]"));
    EXPECT_EQ(L"one", Eval(engine, L"$KXRandMultiList(one:100)"));
}

TEST(ScriptRandom, ListModes)
{
    SeededEngine engine;
    // The sequence starts over after its last item, so the fourth call gives a again.
    Prepared sequential(engine, L"$KXList(SEQUENTIAL, a, b, c)");
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c", L"a", L"b"}), sequential.Next(5));

    // Each List takes two seeds: the unique generator the first, the plain
    // one the second.
    Prepared random(engine, L"$KXList(RANDOM, a, b, c, d)");
    CRandom replay;
    // The sequential list above took seeds 1000 and 1001, so this one holds 1002 and 1003, and its
    // plain generator has the second of them.
    replay.Seed(1003);
    const wchar_t* items[] = {L"a", L"b", L"c", L"d"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::wstring(items[replay.GetRandom(4L) - 1]), random.Next());

    Prepared unique(engine, L"$KXList(UNIQUE, a, b, c)");
    std::vector<std::wstring> drawn = unique.Next(3);
    // The order of the unique draws is random; sorting them leaves only the question whether each
    // item came exactly once.
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c"}), drawn);

    // Mode names are matched with their case, so the lower-case form is unknown. With no items
    // after it, the mode is not checked at all: NOMODE gives empty text.
    EXPECT_EQ(L"ERROR: $KXList at position 1: random is an unknown mode.", Eval(engine, L"$KXList(random, a)"));
    EXPECT_EQ(L"[][]", Eval(engine, L"[$KXList(NOMODE)][$KXList()]"));
}

TEST(ScriptRandom, ListSequenceContinuesAfterAnyModeAndSurvivesASecondSetUp)
{
    SeededEngine engine;
    // Set-up is held back because the text reads the variable mode, which has no value until the
    // next statement.
    Prepared text(engine, L"$KXList($KXGetVar(mode), a, b, c)", false);
    Eval(engine, L"$KXSetVar(mode, SEQUENTIAL)");
    EXPECT_EQ(CKXScriptEngine::SCRIPT_SUCCESS, engine.PreBenchmark(nullptr, text.Handle()));
    EXPECT_EQ(L"a", text.Next());
    // Setting up again must not send the sequence back to its start; otherwise the next call would
    // give a once more.
    EXPECT_EQ(CKXScriptEngine::SCRIPT_SUCCESS, engine.PreBenchmark(nullptr, text.Handle()));
    EXPECT_EQ(L"b", text.Next());
    Eval(engine, L"$KXSetVar(mode, UNIQUE)");
    const std::wstring unique = text.Next();
    Eval(engine, L"$KXSetVar(mode, SEQUENTIAL)");
    const std::wstring after = text.Next();
    // The sequence goes on from the item given last, whichever mode chose it. If the unique draw
    // gave b the next must be c; if it gave c, the sequence wraps round to a.
    EXPECT_EQ(std::wstring(1, unique[0] == L'c' ? L'a' : static_cast<wchar_t>(unique[0] + 1)), after);
}

// The characters RandStr must draw, replayed.
std::wstring ReplayRandStr(CRandom& g, const std::wstring& mode, int length)
{
    std::wstring out;
    for (int i = 0; i < length; ++i) {
        if (mode == L"ANY") {
            // Draws 0 to 79 and adds 48, so the characters run from the digit 0 up to code 127.
            out += static_cast<wchar_t>(g.GetRandomInt(79) + 48);
        } else if (mode == L"ALPHA") {
            // The case is drawn before the letter, in a statement of its own, so that the order is
            // fixed. A 1 here followed by a 3 gives code 100, the letter d.
            const bool lower = g.GetRandomInt(1) != 0;
            out += static_cast<wchar_t>(g.GetRandomInt(25) + (lower ? 97 : 65));
        } else if (mode == L"ALPHA_NUM") {
            // Kind 0 is an upper-case letter, 1 a lower-case one and 2 a digit. Only the chosen
            // branch below draws again, so each character costs exactly two draws.
            const int kind = g.GetRandomInt(2);
            out += static_cast<wchar_t>(kind == 2 ? g.GetRandomInt(9) + 48 : g.GetRandomInt(25) + (kind ? 97 : 65));
        } else if (mode == L"ALPHA_UPPER") {
            out += static_cast<wchar_t>(g.GetRandomInt(25) + 65);
        } else if (mode == L"ALPHA_LOWER") {
            out += static_cast<wchar_t>(g.GetRandomInt(25) + 97);
        } else if (mode == L"NUM") {
            out += static_cast<wchar_t>(g.GetRandomInt(9) + 48);
        }
    }
    return out;
}

TEST(ScriptRandom, RandStrDrawsEachCharacterClassInOrder)
{
    for (const wchar_t* mode : {L"ANY", L"ALPHA", L"alpha_num", L"ALPHA_UPPER", L"ALPHA_LOWER", L"NUM"}) {
        // A new engine for each mode starts the seeds at 1000 again, to match the new replay
        // generator.
        SeededEngine engine;
        Prepared text(engine, L"$KXRandStr(12, " + std::wstring(mode) + L")");
        KXString upper(mode);
        // One mode is written in lower case on purpose: the function takes it in either case, but
        // the replay compares upper-case names only.
        upper.MakeUpper();
        CRandom replay;
        replay.Seed(1000);
        // Later calls must continue the same stream of draws, not begin it again, so the replay
        // generator is kept across the three calls.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ReplayRandStr(replay, upper.wx().ToStdWstring(), 12), text.Next()) << upper.ToUTF8();
    }
    SeededEngine engine;
    CRandom replay;
    replay.Seed(1000);
    // Without a mode the function draws as for ANY.
    EXPECT_EQ(ReplayRandStr(replay, L"ANY", 5), Eval(engine, L"$KXRandStr(5)"));
}

TEST(ScriptRandom, RandStrRangeAndFailures)
{
    SeededEngine engine;
    Prepared range(engine, L"$KXRandStr(8, RANGE, 65, 70)");
    std::set<wchar_t> seen;
    for (int i = 0; i < 50; ++i)
        for (wchar_t c : range.Next())
            seen.insert(c);
    // The upper bound of RANGE is left out: 65 to 70 gives A to E and never F, which has code 70.
    // The 400 characters drawn are plenty for each of the five to turn up.
    EXPECT_EQ((std::set<wchar_t>{L'A', L'B', L'C', L'D', L'E'}), seen);

    // A length of 0, or a range without its upper bound, gives empty text, while a negative length
    // fails. The mode is checked even when no character is wanted, and the message shows it in
    // upper case.
    const struct {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"[$KXRandStr(0, NUM)]", L"[]"},
        {L"[$KXRandStr(5, RANGE, 65)]", L"[]"},
        {L"$KXRandStr(-1, NUM)", L"ERROR: $KXRandStr at position 1 failed."},
        {L"$KXRandStr(0, xyz)",
         L"ERROR: $KXRandStr at position 1: $KXRandStr - Unknown Constant(XYZ)\n"
         L"Available Constants(ANY,ALPHA,ALPHA_UPPER,ALPHA_LOWER,ALPHA_NUM,NUM,RANGE)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.expected), Eval(engine, c.text)) << c.text;
}

// ---- Test information, sums, products and formats.

TEST(ScriptTestInfo, ValuesOfTheTestParameters)
{
    // Every parameter gets a different value, so a function that reads its neighbour's shows up.
    // The engine holds on to these parameters by pointer, so they are declared before it and
    // outlive it.
    CTestParms parms;
    parms.SetUserID(5);
    parms.SetRunID(6);
    parms.SetNumberOfIterations(7);
    parms.SetUserLoad(8);
    parms.SetMaxUserLoad(9);
    parms.SetPrevUserLoad(10);
    parms.SetNextUserLoad(11);
    CKXScriptEngine engine(&parms);
    EXPECT_EQ(L"5 6 7 8 9 10 11",
              Eval(engine, L"$KXUserID() $KXRunID() $KXNumberOfIterations() $KXUserload() $KXMaxUserload() "
                           L"$KXPrevUserload() $KXNextUserload()"));
}

TEST(ScriptTestInfo, SumsProductsAndFormats)
{
    CKXScriptEngine engine;
    std::wstring sixteen, seventeen, expected16;
    for (int i = 1; i <= 16; ++i) {
        // Each number brings its own leading comma, so the list can be appended straight after the
        // closing quote of the format.
        sixteen += L", " + Number(i);
        expected16 += Number(i) + L".";
    }
    seventeen = sixteen + L", 17";
    // A whole result that fits a 32-bit integer is written without decimals, any other with six:
    // 3000000000 is whole but too large, while -2147483648 just fits. No arguments give 0 for a
    // sum and 1 for a product. The format takes up to 16 numbers, and 17 are refused.
    const struct {
        std::wstring text;
        std::wstring expected;
    } cases[] = {
        {L"$KXSum(1.5, 2.5)", L"4"},
        {L"$KXSum(1.25, 1)", L"2.250000"},
        {L"$KXSum()", L"0"},
        {L"$KXSum(3000000000, 0)", L"3000000000.000000"},
        {L"$KXSum(-2147483648)", L"-2147483648"},
        {L"$KXProd(2, 2.5)", L"5"},
        {L"$KXProd(0.5, 0.5)", L"0.250000"},
        {L"$KXProd()", L"1"},
        {L"$KXFormat(\"%03d-%d\", 7, 42)", L"007-42"},
        {L"[$KXFormat(\"%d\")]", L"[]"},
        {L"$KXFormat(\"%d.%d.%d.%d.%d.%d.%d.%d.%d.%d.%d.%d.%d.%d.%d.%d.\"" + sixteen + L")",
         expected16},
        {L"$KXFormat(\"%d\"" + seventeen + L")", L"ERROR: $KXFormat at position 1: Maximum Parameters Exceeded"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Eval(engine, c.text)) << KXString(c.text).ToUTF8();
}

TEST(ScriptTestInfo, ScaleIsTheJobsScaleCutToAnInteger)
{
    CKXLibrary library(L"KXScripts");
    ASSERT_TRUE(library.IsLoaded());
    // The object is made through the library's exported pair and run directly, without a script
    // text or an engine.
    auto create = library.GetEntry<CScriptObject* (*)(CKXScriptEngine*, wxDllType)>("CreateCKXScale");
    auto destroy = library.GetEntry<void (*)(CScriptObject*)>("DeleteCKXScale");
    ASSERT_TRUE(create && destroy);
    CScriptObject* pScale = create(nullptr, library.GetHandle());
    CXact job;
    KXString out;
    // The fraction is cut off, not rounded, so 2.75 gives 2, and a scale beyond the integer range
    // stops at 2147483647.
    for (const auto& c : {std::make_pair(10.0, L"10"), std::make_pair(2.75, L"2"), std::make_pair(1e12, L"2147483647")}) {
        job.m_dScale = c.first;
        pScale->SetXact(&job);
        EXPECT_EQ(1, pScale->Execute(&out));
        EXPECT_EQ(KXString(c.second), out);
    }
    // Without a job the scale is 0, and the call still reports success.
    pScale->SetXact(nullptr);
    EXPECT_EQ(1, pScale->Execute(&out));
    EXPECT_EQ(KXString(L"0"), out);
    destroy(pScale);
}

}  // namespace
