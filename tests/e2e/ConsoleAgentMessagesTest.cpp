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

// A timings message of the interval that ended at the totals' elapsed time.
json Timings(const json& jobs, const json& totals = kTotals)
{
    return {{"type", "timings"}, {"end_s", totals["elapsed_s"]}, {"jobs", jobs}, {"totals", totals}};
}

// A console with a one-step test and the agent of the test's own that has
// its test and has started it.
struct FakeRun {
    TempDir dir;
    ConsoleRun console;
    FakeAgent agent;

    // password: the profile's, when not empty.
    void Start(const std::string& password = "")
    {
        json file = json::parse(R"({"name":"t","profile":{"driver":21},"iterations":3,
                                    "jobs":[{"class":"CSQLStatementXact","properties":{"NAME":"job"}}]})");
        if (!password.empty())
            file["profile"]["settings"]["PASSWORD"] = password;
        WriteFile(dir / "test.json", file.dump());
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
        run.agent.Send(Timings(json::array({Timing(3, 0)})));
        // A later progress shows more than the timings have: the summary
        // keeps to the moment of the timings.
        json progress = kTotals;
        progress["type"] = "progress";
        progress["executions"] = 5;
        progress["elapsed_s"] = 2.4;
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
        // The executions that arrived, over the time of the last timings,
        // and the totals they carried.
        ASSERT_EQ(summary["jobs"].size(), 1u) << summary.dump(2);
        EXPECT_EQ(summary["jobs"][0]["count"], 3);
        EXPECT_EQ(summary["jobs"][0]["tps"], 1.5);
        EXPECT_EQ(summary["totals"]["elapsed_s"], 2.0);
        EXPECT_EQ(summary["totals"]["executions"], 3);
    }
}

// The console reads no line beyond the protocol's bound: it ends the
// connection and summarises.
TEST(ConsoleAgentMessages, ALineBeyondTheBoundEndsTheConnection)
{
    FakeRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start());
    json two = kTotals;
    two["executions"] = 2;
    run.agent.Send(Timings(json::array({Timing(2, 0)}), two));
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
    EXPECT_EQ(summary["totals"]["executions"], 2);
}

// A result text or log message may come in pieces, with the run's reports
// between them: the console joins them into one page or log line, masks a
// secret that the pieces split, keeps 8 MiB of a long text and counts the
// rest, and keeps nothing of one cut short.
TEST(ConsoleAgentMessages, ATextInPiecesIsJoinedWhateverComesBetweenItsPieces)
{
    FakeRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start("s3cr3t-pw"));
    json progress = kTotals;
    progress["type"] = "progress";
    auto piece = [](const std::string& text, bool more) {
        json m{{"type", "text"}, {"text", text}};
        if (more)
            m["more"] = true;
        return m;
    };
    run.agent.Send({{"type", "result"}, {"user", 1}, {"job", 0}, {"text", "one s3c"}, {"more", true}});
    run.agent.Send(progress);
    run.agent.Send(piece("r3t-pw two", true));
    run.agent.Send(Timings(json::array({Timing(1, 0)})));
    run.agent.Send(piece(" end\n", false));

    const std::string mib(1u << 20, 'r');
    run.agent.Send({{"type", "result"}, {"user", 1}, {"job", 0}, {"text", mib}, {"more", true}});
    for (int i = 1; i < 9; ++i)
        run.agent.Send(piece(mib, i < 8));

    run.agent.Send({{"type", "result"}, {"user", 1}, {"job", 0}, {"text", "cut me"}, {"more", true}});
    run.agent.Send({{"type", "text"}, {"text", ""}, {"cut", true}});

    run.agent.Send({{"type", "log"}, {"level", 2}, {"location", "User 1"}, {"text", "warn"}, {"more", true}});
    run.agent.Send(piece("ing s3cr", true));
    run.agent.Send(progress);
    run.agent.Send(piece("3t-pw\n", false));
    run.agent.Send({{"type", "finished"}, {"status", "completed"}, {"totals", kTotals}});
    json summary;
    EXPECT_EQ(run.Finish(summary), 0) << run.Output();

    const std::string folder = ResultsFolder(run.dir);
    EXPECT_EQ(ReadFile(folder + "/pages/user1-job-1.html"), "one ******** two end\n");
    const std::string page = ReadFile(folder + "/pages/user1-job-2.html");
    EXPECT_EQ(page.find_first_not_of('r'), 8u << 20);
    EXPECT_NE(page.find("1048576 more bytes of this result were left out", 8u << 20), std::string::npos)
        << page.substr(8u << 20);
    EXPECT_EQ(Files(folder + "/pages").size(), 2u);
    const std::string log = ReadFile(folder + "/log.txt");
    EXPECT_NE(log.find("WARNING User 1: warning ********\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("s3cr"), std::string::npos) << log;
    EXPECT_EQ(log.find("PROTOCOL ERROR"), std::string::npos) << log;
}

// A piece that continues no text, or a text begun while another is still
// coming, is a protocol error; the text begun last is the one continued.
TEST(ConsoleAgentMessages, APieceOutOfPlaceIsAProtocolError)
{
    struct Case {
        const char* what;
        std::vector<json> messages;
        const char* error;
        const char* page;     // the first page, or null for none
    };
    const std::vector<Case> cases = {
        {"a piece of no text",
         {{{"type", "text"}, {"text", "stray"}}},
         "a 'text' message came with no text to continue", nullptr},
        {"a text begun inside another",
         {{{"type", "result"}, {"user", 1}, {"job", 0}, {"text", "first"}, {"more", true}},
          {{"type", "result"}, {"user", 1}, {"job", 0}, {"text", "second"}, {"more", true}},
          {{"type", "text"}, {"text", " ends"}}},
         "a 'result' message began while the text of a 'result' message was still coming", "second ends\n"},
        {"the outcome inside a text",
         {{{"type", "result"}, {"user", 1}, {"job", 0}, {"text", "open"}, {"more", true}}},
         "the test finished while the text of a 'result' message was still coming", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRun run;
        ASSERT_NO_FATAL_FAILURE(run.Start());
        for (const json& m : c.messages)
            run.agent.Send(m);
        run.agent.Send({{"type", "finished"}, {"status", "completed"}, {"totals", kTotals}});
        json summary;
        EXPECT_EQ(run.Finish(summary), 1) << run.Output();
        EXPECT_NE(run.Output().find(std::string("protocol error: ") + c.error), std::string::npos) << run.Output();
        const std::string folder = ResultsFolder(run.dir);
        if (c.page) {
            EXPECT_EQ(ReadFile(folder + "/pages/user1-job-1.html"), c.page);
        }
        EXPECT_EQ(Files(folder + "/pages").size(), c.page ? 1u : 0u);
    }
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
        run.agent.Send(Timings(json::array({Timing(3, 0)})));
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

// How long the users waited for the console to take their result pages is
// in the summary when they waited; the agent says nothing when they did not.
TEST(ConsoleAgentMessages, TheUsersWaitForTheConsoleIsInTheSummaryWhenTheyWaited)
{
    for (const bool waited : {true, false}) {
        SCOPED_TRACE(waited ? "waited" : "did not wait");
        FakeRun run;
        ASSERT_NO_FATAL_FAILURE(run.Start());
        run.agent.Send(Timings(json::array({Timing(3, 0)})));
        json finished{{"type", "finished"}, {"status", "completed"}, {"totals", kTotals}};
        if (waited)
            finished["result_wait_s"] = 12.345;
        run.agent.Send(finished);
        json summary;
        EXPECT_EQ(run.Finish(summary), 0) << run.Output();
        ASSERT_TRUE(summary.is_object()) << run.Output();
        EXPECT_EQ(summary.contains("result_wait_s"), waited) << summary.dump(2);
        const std::string text = ReadFile(ResultsFolder(run.dir) + "/summary.txt");
        const size_t line = text.find("\nUsers waited 12.345 s in all for the console to take result pages");
        EXPECT_EQ(line != std::string::npos, waited) << text;
        if (waited) {
            EXPECT_EQ(summary["result_wait_s"], 12.345);
        }
    }
}

TEST(ConsoleAgentMessages, AJobWithOnlyFailuresHasNoTimes)
{
    FakeRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start());
    run.agent.Send(Timings(json::array({Timing(4, 4)})));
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
