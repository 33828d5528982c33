// What the console makes of an agent's messages, well-formed or not: an
// agent of the test's own sends what no real agent would.
#include "E2EFakeAgent.h"
#include "E2EProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace e2e {
namespace {

using json = nlohmann::json;

const json kTotals{{"users_running", 0}, {"users", 1},    {"iterations", 3}, {"executions", 3},
                   {"failures", 0},      {"errors", 0},   {"elapsed_s", 2.0}};

// A job's timing entry: count executions, the failed ones included, each
// successful one taking 1 ms.
json Timing(int count, int failures)
{
    const int ok = count - failures;
    json histogram = ok > 0 ? json{1780, ok} : json::array();   // the bucket of 1 ms
    return {{"job", 0},       {"count", count},      {"failures", failures},       {"sum_ns", ok * 1000000},
            {"min_ns", ok ? 1000000 : 0}, {"max_ns", ok ? 1000000 : 0}, {"response_sum_ns", ok * 1000000},
            {"histogram", histogram}};
}

// A console with a one-step test and the agent of the test's own that has
// its test and has started it.
struct FakeRun {
    TempDir dir;
    ConsoleRun console;
    FakeAgent agent;

    void Start()
    {
        WriteFile(dir / "test.json", R"({"name":"t","profile":{"driver":21},"iterations":3,
                                         "jobs":[{"class":"CSQLStatementXact","properties":{"NAME":"job"}}]})");
        console = StartConsole(dir, dir / "test.json");
        ASSERT_GT(console.port, 0) << console.process->Stderr();
        ASSERT_TRUE(agent.Connect(console.port));
        json test;
        ASSERT_TRUE(agent.WaitFor("test", test, 30000)) << console.process->Stderr();
        agent.Send({{"type", "started"}, {"name", "t"}, {"jobs", {"job"}}, {"users", 1}});
    }
    // The console's exit status; the summary it wrote.
    int Finish(json& summary)
    {
        const int status = console.process->Wait(30000);
        summary = json::parse(ReadFile(ResultsFolder(dir) + "/summary.json"), nullptr, false);
        return status;
    }
    std::string Output() const { return console.process->Stdout() + console.process->Stderr(); }
};

TEST(ConsoleAgentMessages, AMalformedFinishedMessageIsAProtocolErrorAndWhatArrivedIsSummarised)
{
    struct Case {
        const char* what;
        json finished;
        const char* error;
    };
    json textTime = kTotals;
    textTime["elapsed_s"] = "2.0";
    const std::vector<Case> cases = {
        {"elapsed_s as a text", {{"status", "completed"}, {"totals", textTime}},
         "the 'finished' message's 'totals.elapsed_s' must be a number"},
        {"totals as a list", {{"status", "completed"}, {"totals", {1, 2}}},
         "the 'finished' message's 'totals' must be an object"},
        {"status as a number", {{"status", 0}, {"totals", kTotals}}, "the 'finished' message's 'status' must be a text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRun run;
        ASSERT_NO_FATAL_FAILURE(run.Start());
        run.agent.Send({{"type", "timings"}, {"end_s", 1.0}, {"jobs", {Timing(3, 0)}}});
        json progress = kTotals;
        progress["type"] = "progress";
        run.agent.Send(progress);
        json finished = c.finished;
        finished["type"] = "finished";
        run.agent.Send(finished);

        json summary;
        EXPECT_EQ(run.Finish(summary), 1) << run.Output();
        EXPECT_NE(run.Output().find(std::string("zrvconsole: protocol error: ") + c.error), std::string::npos)
            << run.Output();
        ASSERT_TRUE(summary.is_object()) << run.Output();
        EXPECT_EQ(summary["status"], "failed");
        EXPECT_NE(summary.value("reason", "").find(c.error), std::string::npos) << summary.dump(2);
        // The executions that arrived, over the time the last progress gave.
        ASSERT_EQ(summary["jobs"].size(), 1u) << summary.dump(2);
        EXPECT_EQ(summary["jobs"][0]["count"], 3);
        EXPECT_EQ(summary["jobs"][0]["tps"], 1.5);
        EXPECT_EQ(summary["totals"]["elapsed_s"], 2.0);
    }
}

// The console reads no line beyond the protocol's bound: it ends the
// connection and summarises.
TEST(ConsoleAgentMessages, ALineBeyondTheBoundEndsTheConnection)
{
    FakeRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start());
    run.agent.Send({{"type", "timings"}, {"end_s", 1.0}, {"jobs", {Timing(2, 0)}}});
    run.agent.SendBytes("{\"type\":\"log\",\"level\":1,\"text\":\"" + std::string(65u << 20, 'x'));
    json message;
    bool closed = false;
    while (run.agent.Read(message, 30000, &closed)) {
    }
    EXPECT_TRUE(closed);

    json summary;
    EXPECT_EQ(run.Finish(summary), 1) << run.Output();
    EXPECT_NE(run.Output().find("protocol error: a message is longer than 64 MiB"), std::string::npos) << run.Output();
    ASSERT_TRUE(summary.is_object()) << run.Output();
    EXPECT_EQ(summary["status"], "failed");
    EXPECT_NE(summary.value("reason", "").find("the console ended the connection"), std::string::npos)
        << summary.dump(2);
    EXPECT_EQ(summary["jobs"][0]["count"], 2);
}

TEST(ConsoleAgentMessages, AResultTextIsKeptUpTo8MiBAndSaysHowMuchWasLeftOut)
{
    FakeRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start());
    const size_t kept = 8u << 20;
    run.agent.Send({{"type", "result"}, {"user", 1}, {"job", 0}, {"text", std::string(kept + 12345, 'r')}});
    run.agent.Send({{"type", "result"}, {"user", 1}, {"job", 0}, {"text", "short\n"}});
    run.agent.Send({{"type", "finished"}, {"status", "completed"}, {"totals", kTotals}});
    json summary;
    EXPECT_EQ(run.Finish(summary), 0) << run.Output();

    const std::string stream = ReadFile(ResultsFolder(run.dir) + "/streams/user1-job.txt");
    EXPECT_EQ(stream.find_first_not_of('r'), kept);
    EXPECT_NE(stream.find("12345 more bytes of this result were left out", kept), std::string::npos)
        << stream.substr(kept);
    EXPECT_EQ(stream.substr(stream.size() - 6), "short\n");
}

// Each result text is a page of the stream; one the agent cut short at a
// stop is kept nowhere (the agent counts it as lost).
TEST(ConsoleAgentMessages, EachResultTextIsAPageAndOneCutShortIsKeptNowhere)
{
    FakeRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start());
    run.agent.Send({{"type", "result"}, {"user", 1}, {"job", 0}, {"text", "SELECT '<html>'\n<html>one</html>"}});
    run.agent.Send({{"type", "result"}, {"user", 1}, {"job", 0}, {"text", "<html>tw"}, {"cut", true}});
    run.agent.Send({{"type", "result"}, {"user", 1}, {"job", 0}, {"text", "three\n"}, {"cut", false}});
    run.agent.Send({{"type", "finished"}, {"status", "stopped"}, {"totals", kTotals}, {"result_pages_lost", 1}});
    json summary;
    EXPECT_EQ(run.Finish(summary), 3) << run.Output();

    const std::string folder = ResultsFolder(run.dir);
    EXPECT_EQ(ReadFile(folder + "/streams/user1-job.txt"), "SELECT '<html>'\n<html>one</html>three\n");
    EXPECT_EQ(ReadFile(folder + "/pages/user1-job-1.html"), "SELECT '<html>'\n<html>one</html>\n");
    EXPECT_EQ(ReadFile(folder + "/pages/user1-job-2.html"), "three\n");
    struct stat st;
    EXPECT_NE(::stat((folder + "/pages/user1-job-3.html").c_str(), &st), 0);
    EXPECT_EQ(summary["result_pages_lost"], 1) << summary.dump(2);
}

// The agent counts the result pages a stop left out in its finished
// message; an older agent's message without the count reads as none.
TEST(ConsoleAgentMessages, TheResultPagesAStopLeftOutAreInTheSummary)
{
    struct Case {
        const char* what;
        json lost;               // null: the member is absent
        long long expected;
        const char* line;        // in summary.txt; null: no such line
    };
    const std::vector<Case> cases = {
        {"pages lost", 3, 3,
         "\nResult pages lost at the stop: 3 (the agent left out what the console had not taken within 4 seconds"},
        {"none lost", 0, 0, nullptr},
        {"an agent that does not say", nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRun run;
        ASSERT_NO_FATAL_FAILURE(run.Start());
        run.agent.Send({{"type", "timings"}, {"end_s", 1.0}, {"jobs", {Timing(3, 0)}}});
        json finished{{"type", "finished"}, {"status", "stopped"}, {"totals", kTotals}};
        if (!c.lost.is_null())
            finished["result_pages_lost"] = c.lost;
        run.agent.Send(finished);
        json summary;
        EXPECT_EQ(run.Finish(summary), 3) << run.Output();
        ASSERT_TRUE(summary.is_object()) << run.Output();
        EXPECT_EQ(summary["result_pages_lost"], c.expected) << summary.dump(2);
        const std::string text = ReadFile(ResultsFolder(run.dir) + "/summary.txt");
        if (c.line)
            EXPECT_NE(text.find(c.line), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("lost"), std::string::npos) << text;
    }
}

TEST(ConsoleAgentMessages, AJobWithOnlyFailuresHasNoTimes)
{
    FakeRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start());
    run.agent.Send({{"type", "timings"}, {"end_s", 1.0}, {"jobs", {Timing(4, 4)}}});
    run.agent.Send({{"type", "finished"}, {"status", "failed"}, {"totals", kTotals}});
    json summary;
    EXPECT_EQ(run.Finish(summary), 1) << run.Output();
    ASSERT_TRUE(summary.is_object()) << run.Output();
    const json& job = summary["jobs"][0];
    EXPECT_EQ(job["failures"], 4);
    EXPECT_TRUE(job["avg_ms"].is_null()) << job.dump();
    EXPECT_TRUE(job["p95_ms"].is_null()) << job.dump();
    const std::string text = ReadFile(ResultsFolder(run.dir) + "/summary.txt");
    EXPECT_NE(text.find("job            4         4       0.00          -          -\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace e2e
