// What the console makes of an agent's messages, well-formed or not: an
// agent of the test's own sends what no real agent would.
#include "E2EFakeAgent.h"
#include "E2EProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <iostream>
#include <sstream>
#include <thread>

#include <sys/stat.h>

namespace e2e {
namespace {

using json = nlohmann::json;

const json kTotals{{"users_running", 0}, {"users", 1},    {"iterations", 3}, {"executions", 3},
                   {"failures", 0},      {"errors", 0},   {"elapsed_s", 2.0}};

// The first job's timing entry: count executions, the failed ones included.
json Timing(int count, int failures) { return TimingEntry(0, count, failures); }

// A timings message with the totals.
json Timings(const json& jobs, const json& totals = kTotals) { return TimingsMessage(jobs, totals); }

// The totals of a run of that many executions, the failed ones included.
json TotalsOf(int executions, int failures = 0)
{
    json totals = kTotals;
    totals["iterations"] = executions;
    totals["executions"] = executions;
    totals["failures"] = failures;
    return totals;
}

const json kStarted{{"type", "started"}, {"name", "t"}, {"jobs", {"job"}}, {"users", 1}};

// A console with a one-step test (file, of one job "job") and the agent of
// the test's own that has its test and has started it (unless told not to).
struct FakeRun {
    TempDir dir;
    ConsoleRun console;
    FakeAgent agent;
    json file = json::parse(R"({"name":"t","profile":{"driver":21},"iterations":3,
                                "jobs":[{"class":"CSQLStatementXact","properties":{"NAME":"job"}}]})");
    // What the agent sends with its hello, in the same write.
    std::string behindHello;

    // password: the profile's, when not null; members replace the test's;
    // announce: the agent starts the test.
    void Start(const json& password = nullptr, const json& members = json::object(), bool announce = true)
    {
        if (!password.is_null())
            file["profile"]["settings"]["PASSWORD"] = password;
        file.update(members);
        WriteFile(dir / "test.json", file.dump());
        console = StartConsole(dir, dir / "test.json");
        ASSERT_GT(console.port, 0) << console.process->Stderr();
        ASSERT_TRUE(agent.Connect(console.port, true, 1, behindHello));
        // The console welcomes the agent it takes before anything else.
        json welcome, test;
        ASSERT_TRUE(agent.Read(welcome, 30000)) << console.process->Stderr();
        ASSERT_EQ(welcome, json({{"type", "welcome"}}));
        ASSERT_TRUE(agent.WaitFor("test", test, 30000)) << console.process->Stderr();
        if (announce)
            agent.Send(kStarted);
    }
    // The console's exit status; the summary it wrote.
    int Finish(json& summary)
    {
        const int status = console.process->Wait(30000);
        summary = json::parse(ReadFile(ResultsFolder(dir) + "/summary.json"), nullptr, false);
        return status;
    }
    std::string Output() const { return console.process->Stdout() + console.process->Stderr(); }
    // Expects the console to fail the test with the protocol error as its
    // reason; the summary (an empty object when there is none).
    json ExpectProtocolError(const std::string& error)
    {
        json summary;
        EXPECT_EQ(Finish(summary), 1) << Output();
        EXPECT_NE(Output().find("zrvconsole: protocol error: " + error), std::string::npos) << Output();
        if (!summary.is_object()) {
            ADD_FAILURE() << "no summary: " << Output();
            return json::object();
        }
        EXPECT_EQ(summary["status"], "failed");
        EXPECT_NE(summary.value("reason", "").find(error), std::string::npos) << summary.dump(2);
        return summary;
    }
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

        json summary = run.ExpectProtocolError(c.error);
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

// The console answers 'busy' to another agent that connects while its own
// agent's connection is open. Paused (SIGSTOP) while its agent went and an
// agent connected (that one coming back, it may be), or while its own agent
// came back on a new connection before the end of its old one got through,
// it tells the newcomer nothing; it finds its agent lost once that end is
// read.
TEST(ConsoleAgentMessages, TheConsoleAnswersBusyOnlyWhileItsAgentIsThere)
{
    enum Case { There, Gone, CameBack };
    for (const Case c : {There, Gone, CameBack}) {
        const bool gone = c != There;
        SCOPED_TRACE(c == There ? "its agent is there" : c == Gone ? "its agent went" : "its agent came back");
        FakeRun run;
        ASSERT_NO_FATAL_FAILURE(run.Start());
        run.agent.Send(Timings(json::array({Timing(3, 0)})));
        run.console.process->Signal(SIGSTOP);
        ASSERT_TRUE(WaitStopped(run.console.process->Pid(), 10000));
        if (c == Gone)
            run.agent.Close();
        // Another agent, or the console's own (process 1) again.
        FakeAgent next;
        ASSERT_TRUE(next.Connect(run.console.port, true, c == There ? 2 : 1));
        run.console.process->Signal(SIGCONT);
        // The old connection's end gets through later.
        if (c == CameBack) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            run.agent.Close();
        }
        json message;
        bool closed = false;
        const bool answered = next.Read(message, 30000, &closed);
        if (!gone)
            run.agent.Send({{"type", "finished"}, {"status", "completed"}, {"totals", kTotals}});
        json summary;
        const int exit = run.Finish(summary);
        std::cout << "[ FIGURES  ] " << (c == There ? "agent there" : c == Gone ? "agent gone" : "agent came back")
                  << ": console exit " << exit
                  << ", the newcomer " << (answered ? "was told " + message.dump() : std::string("was told nothing"))
                  << std::endl;
        EXPECT_EQ(exit, gone ? 1 : 0) << run.Output();
        EXPECT_EQ(answered, !gone) << message.dump();
        if (!gone) {
            EXPECT_EQ(message.value("type", ""), "busy") << message.dump();
            continue;
        }
        EXPECT_TRUE(closed);
        ASSERT_TRUE(summary.is_object()) << run.Output();
        EXPECT_NE(summary.value("reason", "").find("was lost before the test ended: it closed the connection."),
                  std::string::npos)
            << summary.dump(2);
        EXPECT_EQ(summary["totals"]["executions"], 3);
    }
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
    run.agent.Send(Timings(json::array({Timing(3, 0)})));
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
        run.agent.Send(Timings(json::array({Timing(3, 0)})));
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
    run.agent.Send(Timings(json::array({Timing(3, 0)})));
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
    run.agent.Send({{"type", "result"}, {"user", 1}, {"job", 0}, {"text", "<html>tw"}, {"more", true}});
    run.agent.Send({{"type", "text"}, {"text", ""}, {"cut", true}});
    run.agent.Send({{"type", "result"}, {"user", 1}, {"job", 0}, {"text", "three\n"}, {"cut", false}});
    run.agent.Send(Timings(json::array({Timing(3, 0)})));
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

// A password given as a number is the decimal text the agent sees: an
// agent that echoes it finds it masked on the screen and in every file.
TEST(ConsoleAgentMessages, APasswordGivenAsANumberIsMaskedEverywhere)
{
    const std::string secret = "734219583";
    FakeRun run;
    const json jobs = json::array(
        {{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", "job"}, {"SQL", "SELECT '" + secret + "'"}}}}});
    ASSERT_NO_FATAL_FAILURE(run.Start(734219583, {{"output_results", true}, {"jobs", jobs}}));
    run.agent.Send({{"type", "log"}, {"level", 3}, {"location", "User 1"}, {"text", "login " + secret + " failed"}});
    run.agent.Send({{"type", "result"}, {"user", 1}, {"job", 0}, {"text", "<p>" + secret + "</p>\n"}});
    run.agent.Send(Timings(json::array({Timing(3, 0)})));
    run.agent.Send({{"type", "finished"}, {"status", "failed"}, {"reason", "no " + secret}, {"totals", kTotals}});
    json summary;
    EXPECT_EQ(run.Finish(summary), 1) << run.Output();

    EXPECT_EQ(run.Output().find(secret), std::string::npos) << run.Output();
    EXPECT_NE(run.Output().find("agent: ERROR User 1: login ******** failed"), std::string::npos) << run.Output();
    const std::string folder = ResultsFolder(run.dir);
    EXPECT_EQ(ReadFile(folder + "/pages/user1-job-1.html"), "<p>********</p>\n");
    for (const char* file : {"/test.json", "/log.txt", "/streams/user1-job.txt", "/pages/user1-job-1.html",
                                    "/summary.txt", "/summary.json"}) {
        const std::string text = ReadFile(folder + file);
        EXPECT_FALSE(text.empty()) << file;
        EXPECT_EQ(text.find(secret), std::string::npos) << file << ":\n" << text;
    }
    EXPECT_NE(summary.value("reason", "").find("no ********"), std::string::npos) << summary.dump(2);
}

// The console shows about one progress a second of the run's time; the last
// one is never held back: it shows a second later, or at the step's end.
TEST(ConsoleAgentMessages, TheLastProgressIsAlwaysShown)
{
    FakeRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start());
    const auto progress = [](double elapsed, int running, int executions) {
        json m = kTotals;
        m["type"] = "progress";
        m["elapsed_s"] = elapsed;
        m["users"] = 4;
        m["users_running"] = running;
        m["iterations"] = m["executions"] = executions;
        return m;
    };
    const auto shown = [&](const std::string& line) { return run.console.process->Stdout().find(line) != std::string::npos; };
    run.agent.Send(progress(1.0, 4, 4));
    run.agent.Send(progress(1.4, 1, 11));
    EXPECT_TRUE(WaitFor([&] { return shown("users 1/4  iterations 11  executions 11"); }, 5000))
        << run.console.process->Stdout();
    // The last one, right before the end.
    run.agent.Send(progress(1.8, 0, 12));
    run.agent.Send(Timings(json::array({Timing(3, 0)})));
    run.agent.Send({{"type", "finished"}, {"status", "completed"}, {"totals", kTotals}});
    json summary;
    EXPECT_EQ(run.Finish(summary), 0) << run.Output();
    const std::string out = run.console.process->Stdout();
    const size_t last = out.find("[    1.8 s] users 0/4  iterations 12  executions 12");
    EXPECT_NE(last, std::string::npos) << out;
    EXPECT_LT(last, out.find("Test 't' completed")) << out;
}

// An agent lost while its pages were on their way: the summary says how many
// of the pages of the counted executions are missing when that is known (0),
// else that their number is unknown, never 0 while some may be missing.
TEST(ConsoleAgentMessages, ALostAgentsSummaryNeverSaysNoPageWasLostWhenItCannotKnow)
{
    struct Case {
        const char* what;
        bool results;      // output_results
        int counted;       // executions the timings count
        int running;       // users running at the timings
        int pages;         // pages that arrived
        json lost;         // result_pages_lost; null: unknown
    };
    const std::vector<Case> cases = {
        {"6 of 8 pages on their way", true, 8, 0, 2, nullptr},
        {"every page arrived", true, 2, 0, 2, 0},
        {"a page may be of an execution under way", true, 2, 1, 2, nullptr},
        {"no pages asked for", false, 8, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRun run;
        ASSERT_NO_FATAL_FAILURE(run.Start(nullptr, {{"output_results", c.results}}));
        for (int i = 0; i < c.pages; ++i)
            run.agent.Send({{"type", "result"}, {"user", 1}, {"job", 0}, {"text", "page\n"}});
        json totals = kTotals;
        totals["executions"] = totals["iterations"] = c.counted;
        totals["users_running"] = c.running;
        run.agent.Send(Timings(json::array({Timing(c.counted, 0)}), totals));
        ASSERT_TRUE(WaitFor([&] { return ReadFile(ResultsFolder(run.dir) + "/timings.csv").find("\n1,") != std::string::npos; },
                            10000));
        run.agent.Close();
        json summary;
        EXPECT_EQ(run.Finish(summary), 1) << run.Output();
        ASSERT_TRUE(summary.is_object()) << run.Output();
        EXPECT_EQ(summary["result_pages_lost"], c.lost) << summary.dump(2);
        const std::string text = ReadFile(ResultsFolder(run.dir) + "/summary.txt");
        const std::string line = "Result pages lost: unknown (the agent did not say; of the " +
                                 std::to_string(c.counted) + " executions counted, a page each at most, " +
                                 std::to_string(c.pages) + " result pages arrived)\n";
        EXPECT_EQ(text.find(line) != std::string::npos, c.lost.is_null()) << text;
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
    run.agent.Send(Timings(json::array({Timing(4, 4)}), TotalsOf(4, 4)));
    run.agent.Send({{"type", "finished"}, {"status", "failed"}, {"totals", TotalsOf(4, 4)}});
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

// The executions of timings.csv's rows.
long long TimedExecutions(const std::string& results)
{
    std::istringstream rows(ReadFile(results + "/timings.csv"));
    std::string row;
    std::getline(rows, row);
    long long executions = 0;
    while (std::getline(rows, row)) {
        // step,end_s,job,count,...
        size_t at = 0;
        for (int field = 0; field < 3; ++field)
            at = row.find(',', at) + 1;
        executions += std::stoll(row.substr(at));
    }
    return executions;
}

// What the agent sends is checked against the test the console sent and
// against what the protocol makes equal: each disagreement is a protocol
// error, the test fails, and what disagrees is in no figure and no page.
TEST(ConsoleAgentMessages, WhatDisagreesWithTheTestOrTheProtocolIsAProtocolErrorAndInNoFigure)
{
    json otherJobs = kStarted;
    otherJobs["jobs"] = {"other"};
    json manyJobs = kStarted;
    manyJobs["jobs"] = json::array();
    for (int i = 0; i < 600000; ++i)
        manyJobs["jobs"].push_back("job" + std::to_string(i));
    json fewerJobs = kStarted;
    fewerJobs["jobs"] = json::array();
    json setupJobs = kStarted;
    setupJobs["setup_jobs"] = {"mk"};
    const json one = Timings(json::array({Timing(1, 0)}), TotalsOf(1));
    const auto page = [](int job, const std::string& text) {
        return json{{"type", "result"}, {"user", 1}, {"job", job}, {"text", text}};
    };
    json setupPage = page(0, "setup\n");
    setupPage["setup"] = true;
    json cutPage = page(0, "cut");
    cutPage["cut"] = true;
    json laterOne = TotalsOf(1);
    laterOne["elapsed_s"] = 2.5;
    json erring = TotalsOf(0);
    erring["errors"] = 2;
    json running = TotalsOf(1);
    running["users_running"] = 2;
    json earlier = TotalsOf(2);
    earlier["elapsed_s"] = 1.0;
    json inverted = Timing(1, 0);
    inverted["min_ns"] = 2000000;
    struct Case {
        const char* what;
        bool announce;                // the run's own start comes first
        std::vector<json> messages;   // then these, then the outcome
        json outcome;                 // the outcome's totals
        const char* error;            // the step's first protocol error
        long long executions;         // in the summary and timings.csv
        json finished = json::object();   // members the outcome has beside its status and totals
        const char* behindHello = "";     // sent with the hello, read while the welcome goes out
    };
    const std::vector<Case> cases = {
        {"a start that names other jobs", false, {otherJobs, one}, TotalsOf(1),
         "the 'started' message's 'jobs' entry 1 is not the name of the test's job 1", 0},
        {"a start that names 600,000 jobs", false, {manyJobs, one}, TotalsOf(1),
         "a message's 'jobs' lists more jobs than the test has (1)", 0},
        {"a start that names fewer jobs", false, {fewerJobs, one}, TotalsOf(1),
         "the 'started' message's 'jobs' names 0 jobs where the test has 1", 0},
        {"a start that names setup jobs the test has not", false, {setupJobs, one}, TotalsOf(1),
         "the 'started' message's 'setup_jobs' names 1 jobs where the test has 0", 0},
        {"a second start in the step", true,
         {Timings(json::array({Timing(5, 0)}), TotalsOf(5)), kStarted,
          Timings(json::array({Timing(1, 0)}), TotalsOf(6))},
         TotalsOf(6), "a second 'started' message came in one step", 6},
        {"timings whose totals disagree with their jobs'", true,
         {Timings(json::array({Timing(12, 0)}), TotalsOf(2))}, TotalsOf(2),
         "the 'timings' message's totals count 2 executions where its jobs' timings so far count 12", 0},
        {"an outcome whose totals disagree with the last timings", true,
         {Timings(json::array({Timing(12, 0)}), TotalsOf(12))}, TotalsOf(500),
         "the 'finished' message counts 500 executions where the last 'timings' counted 12", 12},
        {"timings whose totals count fewer failures than their jobs'", true,
         {Timings(json::array({Timing(3, 3)}), TotalsOf(3))}, TotalsOf(3, 3),
         "the 'timings' message's totals count 0 failures where its jobs' timings so far count 3", 0},
        {"timings whose totals count fewer failures than the jobs' so far", true,
         {Timings(json::array({Timing(2, 2)}), TotalsOf(2, 2)), Timings(json::array({Timing(1, 1)}), TotalsOf(3, 2))},
         TotalsOf(2, 2), "the 'timings' message's totals count 2 failures where its jobs' timings so far count 3", 2},
        {"an outcome that counts fewer failures than the last timings", true,
         {Timings(json::array({Timing(3, 3)}), TotalsOf(3, 3))}, TotalsOf(3),
         "the 'finished' message counts 0 failures where the last 'timings' counted 3", 3},
        {"an outcome whose elapsed time is not the last timings'", true, {one}, laterOne,
         "the 'finished' message gives an elapsed time of 2.5 s where the last 'timings' gave 2.0 s", 1},
        {"an outcome that counts errors where no timings came", true, {}, erring,
         "the 'finished' message counts 2 errors where no 'timings' came", 0},
        {"a stopped outcome that counts errors where no timings came", true, {}, erring,
         "the 'finished' message counts 2 errors where no 'timings' came", 0, {{"status", "stopped"}}},
        {"a failed outcome that counts executions where no timings came", true, {}, TotalsOf(3),
         "the 'finished' message counts 3 executions where no 'timings' came", 0, {{"status", "failed"}}},
        {"a page of a job the start did not name", true, {page(7, "seven\n"), one}, TotalsOf(1),
         "the 'result' message names job 7, which the test has not", 1},
        {"a page of a setup job the start did not name", true, {setupPage, one}, TotalsOf(1),
         "the 'result' message names setup job 0, which the test has not", 1},
        {"a text marked cut that goes on", true,
         {{{"type", "result"}, {"user", 1}, {"job", 0}, {"text", "first "}, {"more", true}},
          {{"type", "text"}, {"text", "piece "}, {"cut", true}, {"more", true}},
          {{"type", "text"}, {"text", "goes on\n"}},
          one},
         TotalsOf(1), "a 'text' message marked 'cut' says more of its text follows", 1},
        {"a page marked cut", true, {cutPage, one}, TotalsOf(1),
         "the 'result' message is marked 'cut', which only a 'text' message may be", 1},
        {"a completed outcome with result pages lost", true, {one}, TotalsOf(1),
         "the 'finished' message says 'completed' with 5 result pages lost", 1, {{"result_pages_lost", 5}}},
        {"a completed outcome with users still running", true, {Timings(json::array({Timing(1, 0)}), running)},
         running, "the 'finished' message says 'completed' with 2 users still running", 1},
        {"timings whose end_s goes back", true, {one, Timings(json::array({Timing(1, 0)}), earlier)}, TotalsOf(1),
         "the 'timings' message's 'end_s' goes back from 2.0 s to 1.0 s", 1},
        {"a timing whose max is below its min", true, {Timings(json::array({inverted}), TotalsOf(1))}, TotalsOf(1),
         "the 'timings' message's entry of job 0 has a 'max_ns' of 1000000 below its 'min_ns' of 2000000", 0},
        {"an unreadable message right behind the hello", true, {one}, TotalsOf(1),
         "a message is not valid JSON (error at byte 1)", 1, json::object(), "}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRun run;
        run.behindHello = c.behindHello;
        ASSERT_NO_FATAL_FAILURE(run.Start(nullptr, json::object(), c.announce));
        for (const json& m : c.messages)
            run.agent.Send(m);
        json finished{{"type", "finished"}, {"status", "completed"}, {"totals", c.outcome}};
        finished.update(c.finished);
        run.agent.Send(finished);
        json summary = run.ExpectProtocolError(c.error);
        // The totals are those of the last timings taken, which agree with
        // the jobs' figures.
        EXPECT_EQ(summary["totals"]["executions"], c.executions) << summary.dump(2);
        EXPECT_EQ(summary["totals"]["elapsed_s"], c.executions > 0 ? 2.0 : 0.0) << summary.dump(2);
        EXPECT_EQ(summary["totals"]["errors"], 0) << summary.dump(2);
        EXPECT_EQ(summary["totals"]["failures"], c.announce ? summary["jobs"][0]["failures"] : json(0))
            << summary.dump(2);
        // The jobs are the test's, once a start named them.
        ASSERT_EQ(summary["jobs"].size(), c.announce ? 1u : 0u) << summary.dump(2);
        if (c.announce) {
            EXPECT_EQ(summary["jobs"][0]["name"], "job");
            EXPECT_EQ(summary["jobs"][0]["count"], c.executions);
        }
        const std::string results = ResultsFolder(run.dir);
        EXPECT_EQ(TimedExecutions(results), c.executions);
        EXPECT_TRUE(Files(results + "/pages").empty());
        EXPECT_LT(ReadFile(results + "/summary.txt").size(), 1000u);
    }
}

// Runs unusual but within the protocol are taken as the agent ends them,
// without a protocol error: nothing executed, only failures, an interval
// without a job's timing, two intervals that end together, a stop that left
// pages out with a user that had not ended, a setup that failed.
TEST(ConsoleAgentMessages, UnusualRunsWithinTheProtocolAreTaken)
{
    json stoppedRunning = TotalsOf(1);
    stoppedRunning["users_running"] = 1;
    // A setup that failed: the test's users, none of whom ran, with the
    // setup's failures and errors.
    json setupFailed = TotalsOf(0, 1);
    setupFailed["errors"] = 1;
    setupFailed["users"] = 2;
    setupFailed["elapsed_s"] = 0.0;
    struct Case {
        const char* what;
        std::vector<json> timings;
        json finished;
        int exit;
    };
    const std::vector<Case> cases = {
        {"zero executions", {Timings(json::array({Timing(0, 0)}), TotalsOf(0))},
         {{"status", "completed"}, {"totals", TotalsOf(0)}}, 0},
        {"only failures", {Timings(json::array({Timing(3, 3)}), TotalsOf(3, 3))},
         {{"status", "failed"}, {"totals", TotalsOf(3, 3)}}, 1},
        {"an empty jobs list", {Timings(json::array(), TotalsOf(0))}, {{"status", "completed"}, {"totals", TotalsOf(0)}},
         0},
        {"two intervals that end together",
         {Timings(json::array({Timing(1, 0)}), TotalsOf(1)), Timings(json::array({Timing(1, 0)}), TotalsOf(2))},
         {{"status", "completed"}, {"totals", TotalsOf(2)}}, 0},
        {"a stop with pages left out and a user running", {Timings(json::array({Timing(1, 0)}), stoppedRunning)},
         {{"status", "stopped"}, {"totals", stoppedRunning}, {"result_pages_lost", 5}}, 3},
        {"a failed setup's failures and errors without timings", {},
         {{"status", "failed"}, {"totals", setupFailed}, {"reason", "The setup failed: 1 failed job steps and 1 errors."}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRun run;
        ASSERT_NO_FATAL_FAILURE(run.Start());
        for (const json& m : c.timings)
            run.agent.Send(m);
        json finished = c.finished;
        finished["type"] = "finished";
        run.agent.Send(finished);
        json summary;
        EXPECT_EQ(run.Finish(summary), c.exit) << run.Output();
        ASSERT_TRUE(summary.is_object()) << run.Output();
        EXPECT_EQ(summary["status"], c.finished["status"]);
        EXPECT_EQ(summary["totals"], c.finished["totals"]) << summary.dump(2);
        EXPECT_EQ(run.Output().find("protocol error"), std::string::npos) << run.Output();
        EXPECT_EQ(ReadFile(ResultsFolder(run.dir) + "/log.txt").find("PROTOCOL ERROR"), std::string::npos);
    }
}

// An agent that refuses the step's test sends no outcome for it: the step
// fails at once with the agent's word as its reason, and no later step is
// sent. A refusal once the step's test started is no word on it.
TEST(ConsoleAgentMessages, ATestTheAgentRefusesEndsItsStepFailed)
{
    const json refusal{{"type", "log"},
                       {"level", 3},
                       {"refused", true},
                       {"text", "A test is already running; the new test is refused."}};
    const json steps = json::array({{{"name", "one"}}, {{"name", "two"}}, {{"name", "three"}}});
    json completed{{"type", "finished"}, {"status", "completed"}, {"totals", TotalsOf(3)}};
    struct Case {
        const char* what;
        int completedSteps;   // before the refused one
        bool afterStarted;    // the refusal comes once the step started
    };
    for (const Case& c : {Case{"the first step", 0, false}, Case{"a later step", 1, false},
                          Case{"once the step started", 0, true}}) {
        SCOPED_TRACE(c.what);
        FakeRun run;
        ASSERT_NO_FATAL_FAILURE(run.Start(nullptr, {{"steps", steps}}, false));
        for (int i = 0; i < c.completedSteps; ++i) {
            run.agent.Send(kStarted);
            run.agent.Send(Timings(json::array({Timing(3, 0)})));
            run.agent.Send(completed);
            json test;
            ASSERT_TRUE(run.agent.WaitFor("test", test, 30000)) << run.Output();
        }
        if (c.afterStarted)
            run.agent.Send(kStarted);
        run.agent.Send(refusal);
        json summary;
        if (c.afterStarted) {
            // The step goes on to its outcome, and the next steps follow.
            for (const char* next : {"two", "three", ""}) {
                run.agent.Send(Timings(json::array({Timing(3, 0)})));
                run.agent.Send(completed);
                json test;
                if (*next == 0)
                    break;
                ASSERT_TRUE(run.agent.WaitFor("test", test, 30000)) << run.Output();
                EXPECT_EQ(test["test"]["name"], next);
                run.agent.Send(kStarted);
            }
            EXPECT_EQ(run.Finish(summary), 0) << run.Output();
            EXPECT_EQ(summary.value("status", ""), "completed") << summary.dump(2);
            continue;
        }
        EXPECT_EQ(run.Finish(summary), 1) << run.Output();
        ASSERT_TRUE(summary.is_object()) << run.Output();
        const std::string reason = "refused the test: A test is already running; the new test is refused.";
        EXPECT_EQ(summary["status"], "failed");
        EXPECT_NE(summary.value("reason", "").find(reason), std::string::npos) << summary.dump(2);
        ASSERT_EQ(summary["steps"].size(), static_cast<size_t>(c.completedSteps + 1)) << summary.dump(2);
        EXPECT_EQ(summary["steps"].back()["status"], "failed");
        EXPECT_NE(summary["steps"].back().value("reason", "").find(reason), std::string::npos);
        // No later step was sent: the console ended the connection.
        json m;
        bool closed = false;
        while (run.agent.Read(m, 30000, &closed))
            EXPECT_NE(m.value("type", ""), "test") << m.dump();
        EXPECT_TRUE(closed);
        EXPECT_EQ(run.Output().find("protocol error"), std::string::npos) << run.Output();
    }
}

// The agent's answer to the step's test may come while the console still
// sends it: here a test of 20 MiB that the agent reads only after it
// answered. A refusal, or an outcome, ends the step at once all the same,
// long before the console's 30 s bound on a silent agent, and no later
// step is sent.
TEST(ConsoleAgentMessages, AnAnswerThatComesWhileTheTestIsOnItsWayEndsTheStep)
{
    struct Case {
        const char* what;
        json answer;
        const char* reason;   // in the step's
    };
    const Case cases[] = {
        {"a refusal",
         {{"type", "log"}, {"level", 3}, {"refused", true}, {"text", "A test is already running; the new test is refused."}},
         "refused the test: A test is already running"},
        {"a failed outcome",
         {{"type", "finished"}, {"status", "failed"}, {"reason", "The test is not valid."}, {"totals", TotalsOf(0)}},
         "The test is not valid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const json file{{"name", "big"},
                        {"profile", {{"driver", 21}}},
                        {"iterations", 1},
                        {"jobs", {{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", "job"}}}}}},
                        {"steps", {{{"name", "first"}}, {{"name", "second"}}}},
                        {"files", {"big.txt"}}};
        WriteFile(dir / "big.txt", std::string(size_t(20) << 20, 'x'));
        WriteFile(dir / "test.json", file.dump());
        ConsoleRun console = StartConsole(dir, dir / "test.json");
        ASSERT_GT(console.port, 0) << console.process->Stderr();
        FakeAgent agent(256 << 10);
        ASSERT_TRUE(agent.Connect(console.port));
        bool closed = false;
        ASSERT_TRUE(agent.Pending(30000, &closed)) << (closed ? "the console closed the connection" : "no test");
        ASSERT_TRUE(agent.Send(c.answer));
        json test, message;
        ASSERT_TRUE(agent.WaitFor("test", test, 60000)) << console.process->Stderr();
        bool testAfter = false;
        while (agent.Read(message, 20000, &closed))
            testAfter = testAfter || message.value("type", "") == "test";
        EXPECT_TRUE(closed) << "the console still waits for the step";
        EXPECT_FALSE(testAfter) << "a later step was sent";
        EXPECT_EQ(console.process->Wait(20000), 1) << console.process->Stdout() << console.process->Stderr();
        const json summary = json::parse(ReadFile(ResultsFolder(dir) + "/summary.json"), nullptr, false);
        ASSERT_TRUE(summary.is_object()) << console.process->Stderr();
        EXPECT_EQ(summary["status"], "failed");
        ASSERT_EQ(summary["steps"].size(), 1u) << summary.dump(2);
        EXPECT_EQ(summary["steps"][0]["status"], "failed");
        EXPECT_NE(summary["steps"][0].value("reason", "").find(c.reason), std::string::npos) << summary.dump(2);
        EXPECT_EQ(console.process->Stderr().find("lost"), std::string::npos) << console.process->Stderr();
    }
}

// Figures that agree are a completed run, whatever they count; failures the
// totals count beyond the jobs' (failed PostIteration or PostBenchmark
// steps) are said so on the line that shows them, so the summary does not
// read as contradicting its jobs' table.
TEST(ConsoleAgentMessages, FailuresInNoJobsFiguresAreSaidOnTheLineOfTheTotals)
{
    struct Case {
        const char* what;
        int jobFailures;    // of the totals' 3
        const char* line;   // summary.txt's line of the totals
    };
    const Case cases[] = {
        {"every failure in a job", 3, "\n2.00 s, 1 users, 3 iterations, 3 failures, 2 errors\n"},
        {"2 failures in no job", 1,
         "\n2.00 s, 1 users, 3 iterations, 3 failures (2 of them in no job's row: failed PostIteration or "
         "PostBenchmark steps), 2 errors\n"},
    };
    json totals = TotalsOf(3, 3);
    totals["errors"] = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRun run;
        ASSERT_NO_FATAL_FAILURE(run.Start());
        run.agent.Send(Timings(json::array({Timing(3, c.jobFailures)}), totals));
        run.agent.Send({{"type", "finished"}, {"status", "completed"}, {"totals", totals}});
        json summary;
        EXPECT_EQ(run.Finish(summary), 0) << run.Output();
        ASSERT_TRUE(summary.is_object()) << run.Output();
        EXPECT_EQ(summary["status"], "completed");
        EXPECT_EQ(summary["totals"], totals) << summary.dump(2);
        EXPECT_EQ(summary["jobs"][0]["failures"], c.jobFailures);
        const std::string text = ReadFile(ResultsFolder(run.dir) + "/summary.txt");
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_EQ(ReadFile(ResultsFolder(run.dir) + "/log.txt").find("PROTOCOL ERROR"), std::string::npos);
    }
}

}  // namespace
}  // namespace e2e
