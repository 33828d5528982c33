// Values too long for a statement, and values that cannot be allocated:
// each fails its evaluation with a message, never the process.
#include "Sanitizers.h"
#include "ScriptTestUtil.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

using kxtest::Eval;
using kxtest::SeededEngine;

namespace {

// The default limit: one value at it takes about 1 GiB across its copies.
const std::wstring kAtLimit = L"longer than a script value may be (50331648 characters).";
const std::wstring kAt100 = L"longer than a script value may be (100 characters).";

TEST(ScriptEngineLimit, ValuesBeyondTheDefaultLimitAreRefusedBeforeTheyAreMade)
{
    SeededEngine engine;
    const struct {
        const wchar_t* text;
        std::wstring expected;
    } cases[] = {
        {L"$KXRandStr(50331649, NUM)", L"ERROR: $KXRandStr at position 1: a text of 50331649 characters is " + kAtLimit},
        {L"SELECT '$KXRandStr(2147483647, ALPHA)'",
         L"ERROR: $KXRandStr at position 9: a text of 2147483647 characters is " + kAtLimit},
        // Ten characters of format and a width: one more than the limit.
        {L"$KXFormat(%50331639d, 1)", L"ERROR: $KXFormat at position 1: its format asks for a text " + kAtLimit},
        {L"$KXFormat(%.99999999999999999999999d, 1)",
         L"ERROR: $KXFormat at position 1: its format asks for a text " + kAtLimit},
        {L"$KXCurrentDate(%50331639Y)", L"ERROR: $KXCurrentDate at position 1: its format asks for a text " + kAtLimit},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Eval(engine, c.text)) << KXString(c.text).ToUTF8();

    // A value of exactly the limit is made.
    KXString value;
    ASSERT_EQ(CKXScriptEngine::SCRIPT_SUCCESS, engine.ExecuteImmediate(nullptr, L"$KXRandStr(50331648, NUM)", &value))
        << engine.GetErrorMsg().ToUTF8();
    EXPECT_EQ(value.GetLength(), 50331648);
    // The engine stays usable.
    EXPECT_EQ(L"x007", Eval(engine, L"x$KXFormat(%03d, 7)"));
}

TEST(ScriptEngineLimit, EveryValueOfAnEvaluationKeepsToTheLimit)
{
    SeededEngine engine;
    engine.SetMaxTextLength(100);
    const std::wstring x90(90, L'x');
    const struct {
        std::wstring text;
        std::wstring expected;   // "" when the evaluation succeeds
    } cases[] = {
        {L"$KXRandStr(100, NUM)", L""},
        {L"$KXRandStr(101, NUM)", L"ERROR: $KXRandStr at position 1: a text of 101 characters is " + kAt100},
        {L"$KXRandStr(101, RANGE, 65, 70)", L"ERROR: $KXRandStr at position 1: a text of 101 characters is " + kAt100},
        {L"$KXRandStr(101, RANGE, 65)", L""},
        {L"$KXRandStr(101, XYZ)", L"ERROR: $KXRandStr at position 1: $KXRandStr - Unknown Constant(XYZ)\n"
                                  L"Available Constants(ANY,ALPHA,ALPHA_UPPER,ALPHA_LOWER,ALPHA_NUM,NUM,RANGE)"},
        {L"$KXFormat(%80d, 1)", L""},
        {L"$KXFormat(%d %999999999d, 1, 2)", L"ERROR: $KXFormat at position 1: its format asks for a text " + kAt100},
        {L"$KXFormat(%.200d, 1)", L"ERROR: $KXFormat at position 1: its format asks for a text " + kAt100},
        {L"$KXFormat(%%200d, 1)", L""},
        {L"$KXCurrentDateTime(%200d)",
         L"ERROR: $KXCurrentDateTime at position 1: its format asks for a text " + kAt100},
        // A value that would make its text too long, where it is put in.
        {L"ab$KXRandStr(99, NUM)", L"ERROR: $KXRandStr at position 3: its value would make the text " + kAt100},
        {x90 + L"$KXRandStr(5, NUM)$KXRandStr(6, NUM)",
         L"ERROR: $KXRandStr at position 109: its value would make the text " + kAt100},
        {L"$KXLen($KXRandStr(101, NUM))",
         L"ERROR: $KXRandStr at position 8: a text of 101 characters is " + kAt100},
        {L"$KXConcat($KXRandStr(60, NUM), $KXRandStr(60, NUM))",
         L"ERROR: $KXConcat at position 1: its arguments are " + kAt100},
        {L"$KXSum(1)" + std::wstring(100, L'.'), L"ERROR: The script's text would be " + kAt100},
    };
    for (const auto& c : cases) {
        const std::wstring value = Eval(engine, c.text);
        if (c.expected.empty())
            EXPECT_EQ(value.rfind(L"ERROR", 0), std::wstring::npos)
                << KXString(c.text).ToUTF8() << KXString(value).ToUTF8();
        else
            EXPECT_EQ(c.expected, value) << KXString(c.text).ToUTF8();
    }
    EXPECT_EQ(std::wstring(80, L' ').replace(79, 1, L"1"), Eval(engine, L"$KXFormat(%80d, 1)"));
}

// Leaves the process headroom bytes of address space beyond what it maps.
void LimitAddressSpace(size_t headroom)
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    const rlim_t limit = pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) + headroom;
    const struct rlimit rl = {limit, limit};
    ::setrlimit(RLIMIT_AS, &rl);
}

// Evaluates text with headroom bytes to spare and prints what came of it.
void EvaluateWithHeadroom(const std::wstring& text, size_t headroom)
{
    SeededEngine engine;
    Eval(engine, L"$KXSum(1)");   // the script library is loaded before the limit
    LimitAddressSpace(headroom);
    const std::wstring value = Eval(engine, text);
    std::fprintf(stderr, "%s\n", KXString(value.substr(0, 200)).ToUTF8().c_str());
    std::exit(value.rfind(L"ERROR: ", 0) == 0 ? 0 : 1);
}

TEST(ScriptEngineLimitDeathTest, AValueThatCannotBeAllocatedFailsTheEvaluationOnly)
{
    if (kxtest::UnderSanitizer())
        GTEST_SKIP() << "the sanitizer's allocator does not throw";
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The function makes its 180 MB value, the text it goes into finds no room.
    EXPECT_EXIT(EvaluateWithHeadroom(L"SELECT '$KXRandStr(45000000, NUM)'", 292u << 20), ::testing::ExitedWithCode(0),
                "ERROR: \\$KXRandStr at position 9: there is not enough memory for its value.");
    // The function itself finds no room.
    EXPECT_EXIT(EvaluateWithHeadroom(L"$KXFormat(%45000000d, 1)", 150u << 20), ::testing::ExitedWithCode(0),
                "ERROR: \\$KXFormat at position 1: there is not enough memory for its value.");
}

}  // namespace
