// The script engine: grammar, argument stacks, errors, handles and state.
#include "KXDriverBase.h"
#include "KXXact.h"
#include "ScriptTestUtil.h"

#include <thread>

using kxtest::Eval;
using kxtest::Prepared;
using kxtest::SeededEngine;

namespace {

struct TextCase {
    const wchar_t* text;
    const wchar_t* expected;   // the value, or "ERROR: " and the message
};

class ScriptTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(ScriptTexts, EvaluateToTheirValueOrAnErrorWithPosition)
{
    // A new engine for each case keeps variables such as k, which many cases set, from reaching
    // another.
    SeededEngine engine;
    EXPECT_EQ(std::wstring(GetParam().expected), Eval(engine, GetParam().text)) << GetParam().text;
}

// Positions count characters from 1: in the text with the unclosed quote, the quote is character
// 14. An unknown name is an error when parentheses follow and plain text when they do not. A bare
// colon ends an argument's value, so 10:30 gives 10, while quotes, inner parentheses or a nested
// call's result keep it. In the nested sum, 1 + 2 = 3 and 2 * (1.5 + 0.5) = 4 add up to 7. The
// weight after the colon makes "always" all but certain in $KXRandList.
INSTANTIATE_TEST_SUITE_P(
    Grammar, ScriptTexts,
    ::testing::Values(
        // Plain text, and text that only looks like a call.
        TextCase{L"SELECT 1 FROM t WHERE a = '$' AND b = \"x\"", L"SELECT 1 FROM t WHERE a = '$' AND b = \"x\""},
        TextCase{L"$KX $KX1 $KXNoSuchThing $KXSumx", L"$KX $KX1 $KXNoSuchThing $KXSumx"},
        // Calls anywhere, nested, names in any letter case, bare names.
        TextCase{L"a $KXSum(1, 2) b$KXSum(3)c", L"a 3 b3c"},
        TextCase{L"$KXSum($KXSum(1, 2), $KXProd(2, $KXSum(1.5, 0.5)))", L"7"},
        TextCase{L"$KXsum(1,2) $KXSUM(2,2)", L"3 4"},
        TextCase{L"[$KXUserID]", L"[1]"},
        TextCase{L"$KXSum() $KXSum(  ) $KXProd()", L"0 0 1"},
        // Typed stacks: the codes "sN" put the text first, the numbers after.
        TextCase{L"$KXFormat(%d-%d, 4, 5)", L"4-5"},
        TextCase{L"$KXFormat(\"%03d-%d\", 7, 42)", L"007-42"},
        // Quoting, white space, groups and modifiers.
        TextCase{L"$KXSetVarRtn(k, \"a, b\")", L"a, b"},
        TextCase{L"$KXSetVarRtn(k, \"say \\\"hi\\\" \\\\ \\n\")", L"say \"hi\" \\ \\n"},
        TextCase{L"$KXSetVarRtn(k, \"$KXSum(1)\")", L"$KXSum(1)"},
        TextCase{L"$KXSetVarRtn( k ,   spaced  out  )", L"spaced  out"},
        TextCase{L"$KXSetVarRtn(k, \"  kept  \")", L"  kept  "},
        TextCase{L"$KXSetVarRtn(k, f(a, b:c))", L"f(a, b:c)"},
        TextCase{L"$KXSetVarRtn(k, 10:30)", L"10"},
        TextCase{L"$KXSetVarRtn(k, \"10:30\")", L"10:30"},
        TextCase{L"$KXSetVarRtn(k, $KXSetVarRtn(j, \"1:2\"))", L"1:2"},
        TextCase{L"$KXSetVarRtn(k, x$KXSum(1, 1)y)", L"x2y"},
        TextCase{L"$KXRandList(never:1, always:2000000000)", L"always"},
        // Errors, with the position of the offending call or quote.
        TextCase{L"$KXSum(1, 2", L"ERROR: Missing \")\" after the arguments of $KXSum at position 1."},
        TextCase{L"ab $KXSum(1, $KXSum(2)", L"ERROR: Missing \")\" after the arguments of $KXSum at position 4."},
        TextCase{L"x $KXNope(1)", L"ERROR: Unknown script function $KXNope at position 3."},
        TextCase{L"$KXScale()", L"ERROR: Unknown script function $KXScale at position 1."},
        TextCase{L"$KXSetVar(k, \"abc)", L"ERROR: Quoted text without its closing quote at position 14."},
        TextCase{L"$KXRand(abc)", L"ERROR: $KXRand at position 1: argument 1 must be an integer, not \"abc\"."},
        TextCase{L"$KXRand(1.5)", L"ERROR: $KXRand at position 1: argument 1 must be an integer, not \"1.5\"."},
        TextCase{L"$KXRand(99999999999)",
                 L"ERROR: $KXRand at position 1: argument 1 must be an integer, not \"99999999999\"."},
        TextCase{L"$KXSum(1, x)", L"ERROR: $KXSum at position 1: argument 2 must be a number, not \"x\"."},
        TextCase{L"$KXRand($KXSetVarRtn(k, abc))",
                 L"ERROR: $KXRand at position 1: argument 1 must be an integer, not \"abc\"."},
        TextCase{L"$KXSum(1, $KXGetVar(nothere))", L"ERROR: $KXGetVar at position 11 failed."},
        TextCase{L"-- $KXList(random, a, b)", L"ERROR: $KXList at position 4: random is an unknown mode."}));

TEST(ScriptEngine, NestingIsLimited)
{
    SeededEngine engine;
    std::wstring text;
    // Each level is ten characters long and adds 1 to the innermost 1, so 64 levels give 65.
    for (int i = 0; i < 64; ++i)
        text += L"$KXSum(1, ";
    text += L"1" + std::wstring(64, L')');
    EXPECT_EQ(L"65", Eval(engine, text));
    // One more call around the text makes 65 levels. The innermost starts at 63 * 10 + 1 = 631 in
    // the old text, and the seven characters of "$KXSum(" move it to 638.
    EXPECT_EQ(L"ERROR: Script calls nested more than 64 deep at position 638.", Eval(engine, L"$KXSum(" + text + L")"));
}

TEST(ScriptEngine, TextsWithoutCallsHaveNoHandle)
{
    CKXScriptEngine engine;
    // Starts at a value that is no result, to show that the call writes the handle.
    int handle = -1;
    EXPECT_EQ(CKXScriptEngine::SCRIPT_SUCCESS, engine.PrepareStatement(L"SELECT $KX1 FROM t", &handle));
    EXPECT_EQ(0, handle);
    // Handle 0 comes back from a failure and from a text without calls alike, so a caller has to
    // look at the return code to tell them apart.
    EXPECT_EQ(CKXScriptEngine::SCRIPT_FAILURE, engine.PrepareStatement(L"$KXSum(", &handle));
    EXPECT_EQ(0, handle);
}

TEST(ScriptEngine, HandlesAreSeparateAndGoWhenRemoved)
{
    CKXScriptEngine engine;
    int a = 0, b = 0;
    ASSERT_EQ(CKXScriptEngine::SCRIPT_SUCCESS, engine.PrepareStatement(L"$KXSum(1)", &a));
    ASSERT_EQ(CKXScriptEngine::SCRIPT_SUCCESS, engine.PrepareStatement(L"$KXSum(2)", &b));
    EXPECT_NE(a, b);
    KXString out = L"before";
    // Runs the second handle while the first still exists, so a mix-up of the two would give 1.
    EXPECT_EQ(CKXScriptEngine::SCRIPT_SUCCESS, engine.Execute(nullptr, b, &out));
    EXPECT_EQ(KXString(L"2"), out);

    EXPECT_EQ(CKXScriptEngine::SCRIPT_SUCCESS, engine.RemoveStatement(a));
    out = L"before";
    // A removed handle fails in each call that takes one, a second removal included, and the
    // output keeps its old value.
    EXPECT_EQ(CKXScriptEngine::SCRIPT_FAILURE, engine.Execute(nullptr, a, &out));
    EXPECT_EQ(KXString(L"before"), out);
    EXPECT_NE(engine.GetErrorMsg().Find(L"Unknown script handle"), -1);
    EXPECT_EQ(CKXScriptEngine::SCRIPT_FAILURE, engine.PreIteration(nullptr, a));
    EXPECT_EQ(CKXScriptEngine::SCRIPT_FAILURE, engine.RemoveStatement(a));
}

TEST(ScriptEngine, FailedExecutionLeavesTheResultAlone)
{
    CKXScriptEngine engine;
    Prepared text(engine, L"a $KXGetVar(v) b");
    // The variable is not set yet. The same prepared text succeeds once it is, so a failed
    // evaluation does not spoil the handle.
    EXPECT_EQ(L"ERROR: $KXGetVar at position 3 failed.", text.Next());
    EXPECT_EQ(L"", Eval(engine, L"$KXSetVar(v, 5)"));
    EXPECT_EQ(L"a 5 b", text.Next());
}

TEST(ScriptEngine, PreparedTextsKeepTheirFunctionsBetweenEvaluations)
{
    CKXScriptEngine engine;
    Prepared text(engine, L"$KXUserCounter()-$KXList(SEQUENTIAL, a, b, c)");
    // The fourth value shows two separate states: the list starts again at a while the counter
    // goes on to 4.
    EXPECT_EQ((std::vector<std::wstring>{L"1-a", L"2-b", L"3-c", L"4-a"}), text.Next(4));
}

TEST(ScriptEngine, NoCallRunsBeforeItsOwnSetUp)
{
    CKXScriptEngine engine;
    // Set before the text is prepared, because the counter takes its first value from the variable
    // of its own name; without it the counter starts at 1, as in the test above.
    Eval(engine, L"$KXSetVar(KXUserCounter, 5)");
    Prepared text(engine, L"$KXSum($KXUserCounter())-$KXSetVarRtn(k, $KXList(SEQUENTIAL, x, y, z))");
    EXPECT_EQ(CKXScriptEngine::SCRIPT_SUCCESS, engine.PreBenchmark(nullptr, text.Handle()));
    // The first result must still be 5-x: setting up the outer calls must not run the nested ones
    // and use up a value. The list has three items, so the fourth result is x again.
    EXPECT_EQ((std::vector<std::wstring>{L"5-x", L"6-y", L"7-z", L"8-x"}), text.Next(4));
}

TEST(ScriptEngine, ExecuteImmediateMayWriteOverItsOwnText)
{
    CKXScriptEngine engine;
    KXString text = L"user=$KXUserID()";
    // Input and output are one string, so the engine must have finished reading the text before it
    // writes the result.
    EXPECT_EQ(CKXScriptEngine::SCRIPT_SUCCESS, engine.ExecuteImmediate(nullptr, text, &text));
    EXPECT_EQ(KXString(L"user=1"), text);
    KXString plain = L"no calls";
    // A text without calls is copied through, and here onto itself.
    EXPECT_EQ(CKXScriptEngine::SCRIPT_SUCCESS, engine.ExecuteImmediate(nullptr, plain, &plain));
    EXPECT_EQ(KXString(L"no calls"), plain);
}

TEST(ScriptEngine, SeedsDifferByUserAndRepeatForTheSameUserAndRun)
{
    // Builds new parameters and a new engine for each draw, so equal results can come from nothing
    // but the same user and run.
    auto draw = [](int user, int run) {
        CTestParms parms;
        parms.SetUserID(user);
        parms.SetRunID(run);
        CKXScriptEngine engine(&parms);
        return Eval(engine, L"$KXRandStr(24, ANY) $KXRandStr(24, ANY)");
    };
    const std::wstring first = draw(1, 7);
    EXPECT_EQ(first, draw(1, 7));
    EXPECT_NE(first, draw(2, 7));
    EXPECT_NE(first, draw(1, 8));
    // Two calls of one text draw from generators of their own seeds.
    EXPECT_NE(first.substr(0, 24), first.substr(25));
}

TEST(ScriptEngine, UserVariablesArePerEngineGlobalOnesShared)
{
    CKXScriptEngine a, b;
    // Both calls set a value and yield no text. One name is used for both kinds of variable to
    // show that they are kept apart.
    EXPECT_EQ(L"", Eval(a, L"$KXSetVar(EngineTestName, one)$KXSetGlobalVar(EngineTestName, shared)"));
    EXPECT_EQ(L"one", Eval(a, L"$KXGetVar(EngineTestName)"));
    // The second engine fails on the user variable but reads the global one set through the first.
    EXPECT_EQ(L"ERROR: $KXGetVar at position 1 failed.", Eval(b, L"$KXGetVar(EngineTestName)"));
    EXPECT_EQ(L"shared", Eval(b, L"$KXGetGlobalVar(EngineTestName)"));
}

TEST(ScriptEngine, GlobalVariablesTakeWritersOnSeveralThreads)
{
    const int threads = 4, rounds = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            // Each thread has its own engine, and with it its own counter, so no count depends on
            // the other threads.
            CKXScriptEngine engine;
            const std::wstring name = L"EngineThread" + std::to_wstring(t);
            // Writes a variable of this thread's own and reads the one that all the threads write,
            // so writes and reads overlap.
            Prepared set(engine, L"$KXSetGlobalVarRtn(" + name + L", $KXUserCounter())$KXGetGlobalVar(EngineThreadAll)");
            Prepared all(engine, L"$KXSetGlobalVar(EngineThreadAll, " + name + L")");
            for (int i = 0; i < rounds; ++i) {
                // The results go unchecked, because what the shared variable holds at this moment
                // depends on the other threads.
                set.Next();
                all.Next();
            }
        });
    }
    // All writers must be done before the values are read.
    for (std::thread& worker : workers)
        worker.join();
    CKXScriptEngine engine;
    // Each counter ran from 1 to 500 and its last write must have survived. The shared variable is
    // left out, as its last writer cannot be foretold. A new engine reads the values, so they
    // outlive the engines that set them.
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(std::to_wstring(rounds), Eval(engine, L"$KXGetGlobalVar(EngineThread" + std::to_wstring(t) + L")"));
}

// A driver on node 3 of 4.
class NodeDriver : public CDriverBase {
public:
    // Differs from the 1 seen without a job, so the test can tell which source was used.
    int GetNodeNumber() override { return 3; }
};

TEST(ScriptEngine, FunctionsSeeTheEvaluatingJob)
{
    CProfile profile(21);
    profile.SetEnableClustering(TRUE);
    profile.SetNodeCount(4);
    CTestParms parms;
    parms.CopyProfile(&profile);
    NodeDriver driver;
    // The profile is filled in before parms takes it, and parms before the driver gets it; the
    // node count of 4 reaches the job by this path.
    driver.UpdateTestParms(&parms);
    CXact job;
    job.SetDriver(&driver);

    CKXScriptEngine engine;
    EXPECT_EQ(L"3 of 4", Eval(engine, L"$KXNode() of $KXMaxNode()", &job));
    // Without a job the same engine answers 1 of 1, so nothing of the job before may stay behind
    // in it.
    EXPECT_EQ(L"1 of 1", Eval(engine, L"$KXNode() of $KXMaxNode()"));
    // The job can also be given when the text is prepared, and Next then evaluates for it.
    Prepared text(engine, L"$KXNode()", true, &job);
    EXPECT_EQ(L"3", text.Next());
}

TEST(ScriptEngine, ManagerMakesEnginesForTestParameters)
{
    CTestParms parms;
    parms.SetUserID(12);
    CKXScriptEngine* pEngine = PDNGetScriptManager()->CreateScriptEngine(&parms, L"$KXUserID()");
    ASSERT_NE(nullptr, pEngine);
    // The engine holds the very object passed in and not a copy, so parms has to outlive it.
    EXPECT_EQ(&parms, pEngine->GetTestParms());
    EXPECT_EQ(L"12", Eval(*pEngine, L"$KXUserID()"));
    // The engine came from the manager and is given back to it, while parms still exists.
    PDNGetScriptManager()->DeleteScriptEngine(pEngine);
}

}  // namespace
