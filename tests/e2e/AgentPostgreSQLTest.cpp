// Tests run through the console and the agent against the real PostgreSQL
// server: the shipped example with four users, and a test stopped midway.
#include "E2EExample.h"
#include "E2EPg.h"
#include "E2ESession.h"
#include "TestServices.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

// The process id keeps test processes on one machine apart. Within a process the same stem gives
// the same name each time, so two PairedInserts objects alive together would share one database.
std::string Unique(const std::string& stem) { return stem + std::to_string(::getpid()); }

// The values stay ${...} placeholders here, so a test file written from this profile does not hold
// the password. A database name given replaces the DATABASE placeholder alone; an empty one keeps
// it.
json Profile(const std::string& database = "")
{
    json settings{{"SERVER", "${KX_PG_HOST}"}, {"PORT", "${KX_PG_PORT}"}, {"DATABASE", "${KX_PG_DATABASE}"},
                  {"USER", "${KX_PG_USER}"},   {"PASSWORD", "${KX_PG_PASSWORD}"}};
    if (!database.empty())
        settings["DATABASE"] = database;
    return json{{"driver", 21}, {"settings", settings}};
}

// Builds the statement file from name and SQL pairs, in the order given, which is what puts BEGIN
// before the inserts and COMMIT after them. Names and SQL go in unescaped, so a '<' or '&' in
// either would make the XML invalid.
std::string Statements(const std::vector<std::pair<std::string, std::string>>& statements)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Statements>\n";
    for (const auto& s : statements)
        xml += "  <Statement SQLType=\"PrepareSQL\"><NAME>" + s.first + "</NAME><SQL>" + s.second + "</SQL></Statement>\n";
    return xml + "</Statements>\n";
}

TEST(AgentPostgreSQL, TheExampleTestRunsFourUsersThroughConsoleAndAgent)
{
    const std::string table = Unique("kx_e2e_orders_");
    TempDir dir;
    // Four users with 25 iterations each: 4 x 25 = 100, the count expected of each job and of the
    // table's rows below.
    const ExampleRun run = RunExample(dir, Profile(), table, 4, 25);
    EXPECT_EQ(run.consoleStatus, 0) << run.consoleOut << run.consoleErr;
    EXPECT_EQ(run.agentStatus, 0) << run.agentErr;
    EXPECT_EQ(run.summary.value("status", ""), "completed");
    // A summary without jobs gives an empty array here, so the test ends with a failed assertion
    // before the loop indexes "jobs".
    ASSERT_EQ(run.summary.value("jobs", nlohmann::json::array()).size(), 3u);
    for (const auto& job : run.summary["jobs"]) {
        EXPECT_EQ(job["count"], 100) << job.dump();
        EXPECT_EQ(job["failures"], 0) << job.dump();
        EXPECT_GT(job["tps"].get<double>(), 0.0);
    }
    EXPECT_NE(run.consoleOut.find("ship order"), std::string::npos);

    Pg pg;
    EXPECT_EQ(pg.Count("SELECT count(*) FROM " + table), 100);
    EXPECT_EQ(pg.Count("SELECT count(*) FROM " + table + " WHERE status = 'SHIPPED'"), 100);
    // Integer division keeps the millions of an order number: 2000001 and 2000025 both give 2.
    // Four distinct results mean that the four users drew their numbers from ranges of their own.
    EXPECT_EQ(pg.Count("SELECT count(DISTINCT order_id / 1000000) FROM " + table), 4);
    EXPECT_EQ(pg.Count("SELECT count(*) FROM " + table + " WHERE customer NOT LIKE '% %'"), 0);
    pg.Value("DROP TABLE " + table);

    // The password shows nowhere.
    const std::string password = kxtest::PostgreSQL().password;
    for (const std::string& text : {run.consoleOut, run.consoleErr, run.agentErr, ReadFile(run.results + "/log.txt"),
                                    ReadFile(run.results + "/test.json"), ReadFile(run.results + "/summary.txt")})
        EXPECT_EQ(text.find(password), std::string::npos) << text;
}

// A test of paired inserts in one transaction on a database of its own,
// with three users running until they are stopped.
class PairedInserts {
public:
    // The admin connection is opened before the database exists, so it is a session on another
    // one; PostgreSQL refuses to drop the database a session is connected to. The drop before the
    // create clears what an earlier process with the same id may have left.
    PairedInserts() : database(Unique("kx_e2e_pairs_")), m_Admin()
    {
        m_Admin.Value("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
        m_Admin.Value("CREATE DATABASE " + database);
        WriteFile(dir / "setup.xml", Statements({{"create a", "CREATE TABLE pair_a (u int, n int)"},
                                                 {"create b", "CREATE TABLE pair_b (u int, n int)"}}));
        // Both rows or neither: a stop between them must not leave one alone.
        WriteFile(dir / "pair.xml", Statements({{"begin", "BEGIN"},
                                                {"first", "INSERT INTO pair_a VALUES ($KXUserID(), 1)"},
                                                {"pause", "SELECT pg_sleep(0.02)"},
                                                {"second", "INSERT INTO pair_b VALUES ($KXUserID(), 1)"},
                                                {"commit", "COMMIT"}}));
        // The duration of 600 s is far longer than the waits of the tests using this class, so the
        // run ends by the stop or the lost console, not by itself.
        const json test{
            {"name", "pairs"},
            {"profile", Profile(database)},
            {"files", {"setup.xml", "pair.xml"}},
            {"setup", {{{"class", "CSQLFileXact"}, {"properties", {{"NAME", "setup"}, {"FILENAME", "setup.xml"}}}}}},
            {"users", 3},
            {"duration", 600},
            {"jobs", {{{"class", "CSQLFileXact"}, {"properties", {{"NAME", "pair"}, {"FILENAME", "pair.xml"}}}}}}};
        WriteFile(dir / "pairs.json", test.dump(2));
    }
    // Runs while the members still exist, so the agent may still hold connections if a test ended
    // early; FORCE ends those, where a plain DROP DATABASE would fail.
    ~PairedInserts() { m_Admin.Value("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)"); }

    // Starts the console and an agent and waits until every user has
    // committed pairs.
    void Start()
    {
        // The console comes first because the agent needs its port, and the agent's configuration
        // must be in its HOME before it starts. The assertions return from this method only, so
        // callers wrap it in ASSERT_NO_FATAL_FAILURE.
        console = StartConsole(dir, dir / "pairs.json");
        ASSERT_GT(console.port, 0) << console.process->Stderr();
        WriteAgentConfig(dir / "home", 2);
        agent.reset(new Process({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)},
                                {{"HOME", dir / "home"}}, dir.Path(), "agent"));
        Pg pg(database);
        ASSERT_TRUE(WaitFor(
            [&] {
                // The table check comes first and short-circuits: until the setup has made pair_b,
                // a count on it would be an error. Rows of pair_b show up here only once
                // committed, so three distinct users mean that each has finished at least one
                // pair.
                return pg.Count("SELECT count(*) FROM pg_tables WHERE tablename = 'pair_b'") == 1 &&
                       pg.Count("SELECT count(DISTINCT u) FROM pair_b") == 3;
            },
            60000))
            << console.process->Stdout() << agent->Stderr();
        EXPECT_EQ(pg.Count(Connections()), 3);    // one connection per user
    }

    std::string Connections() const
    {
        // Leaves out the asking session itself, which is connected to the same database; otherwise
        // the count could never reach 0.
        return "SELECT count(*) FROM pg_stat_activity WHERE datname = '" + database + "' AND pid <> pg_backend_pid()";
    }

    // Every connection closed, and no pair left half done.
    void ExpectCleanEnd()
    {
        Pg pg(database);
        // The server may take a moment to end a backend after its client has gone, hence the wait.
        // The pairs are counted afterwards, since a commit between the two counts would make them
        // differ without any half transaction.
        EXPECT_TRUE(WaitFor([&] { return pg.Count(Connections()) == 0; }, 10000));
        const long pairs = pg.Count("SELECT count(*) FROM pair_a");
        // Without a row in either table the comparison below would hold and prove nothing.
        EXPECT_GT(pairs, 0);
        EXPECT_EQ(pairs, pg.Count("SELECT count(*) FROM pair_b"));
    }

    TempDir dir;
    const std::string database;
    ConsoleRun console;
    std::unique_ptr<Process> agent;

private:
    Pg m_Admin;
};

TEST(AgentPostgreSQL, AStoppedTestEndsEveryUserClosesItsConnectionsAndLeavesNoHalfTransaction)
{
    PairedInserts run;
    ASSERT_NO_FATAL_FAILURE(run.Start());
    run.console.process->Signal(SIGINT);
    // Status 3 is the console's for a stopped test, unlike 0 for a completed and 1 for a failed
    // one. The agent was started with -s, so it ends by itself after the test and can be waited
    // for.
    EXPECT_EQ(run.console.process->Wait(60000), 3) << run.console.process->Stdout() << run.console.process->Stderr();
    EXPECT_EQ(run.agent->Wait(30000), 0) << run.agent->Stderr();
    run.ExpectCleanEnd();
    const nlohmann::json summary = nlohmann::json::parse(ReadFile(ResultsFolder(run.dir) + "/summary.json"));
    EXPECT_EQ(summary["status"], "stopped");
    EXPECT_EQ(summary["totals"]["failures"], 0);
    EXPECT_EQ(summary["totals"]["users_running"], 0);
}

TEST(AgentPostgreSQL, ALostConsoleStopsTheTestCleanlyAndTheAgentFails)
{
    PairedInserts run;
    ASSERT_NO_FATAL_FAILURE(run.Start());
    // SIGKILL cannot be caught, so the console has no chance to send a stop: the agent has only
    // the broken connection to go by. The results are therefore checked in the database and not in
    // a summary.
    run.console.process->Signal(SIGKILL);
    // The agent stops its users, looks for its console for 2 s, and fails.
    EXPECT_EQ(run.agent->Wait(60000), 1) << run.agent->Stderr();
    EXPECT_NE(run.agent->Stderr().find("The connection to the console was lost."), std::string::npos);
    run.ExpectCleanEnd();
}

// A message is one line of JSON: dump() without an indent writes no line breaks and escapes those
// inside strings, so the newline at the end is the only one. The members of run are added to the
// test and replace those of the same name.
std::string TestMessage(const std::string& name, const std::string& sql, const json& run)
{
    json test{{"name", name},
              {"profile", PgPlainProfile()},
              {"jobs", {{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", name}, {"SQL", sql}}}}}}};
    test.update(run);
    return json{{"type", "test"}, {"test", test}}.dump() + "\n";
}

// An agent of a fake console, without auto-shutdown.
struct FakeConsoleAgent {
    // The outcome of Accept is kept in a member because a constructor cannot use ASSERT macros,
    // which return; each test checks it before sending. The console member exists before this body
    // runs, so its port is known when the agent starts.
    FakeConsoleAgent(const std::vector<std::string>& options = {})
    {
        WriteAgentConfig(dir / "home", 2);
        std::vector<std::string> argv{BinDir() + "/zrvagent", "-c", "127.0.0.1", "-p", std::to_string(console.Port())};
        argv.insert(argv.end(), options.begin(), options.end());
        agent.reset(new Process(argv, {{"HOME", dir / "home"}}, dir.Path(), "agent"));
        accepted = console.Accept(30000);
    }
    // What the agent wrote to its log files.
    std::string LogFiles() const
    {
        // Joins the contents of each zrvcore.log found below the agent's home. fgets leaves the
        // newline on the path, and it must go before the file is opened. If find cannot be
        // started, the result is empty.
        std::string logFiles;
        FILE* found = ::popen(("find '" + dir.Path() + "/home' -name zrvcore.log").c_str(), "r");
        char path[4096];
        while (found && std::fgets(path, sizeof path, found)) {
            std::string name(path);
            name.erase(name.find_last_not_of("\n") + 1);
            logFiles += ReadFile(name);
        }
        if (found)
            ::pclose(found);
        return logFiles;
    }
    TempDir dir;
    FakeConsole console;
    std::unique_ptr<Process> agent;
    bool accepted = false;
};

TEST(AgentPostgreSQL, ATestRunsFromTheMomentItIsTakenSoAStopSentWithItReachesIt)
{
    FakeConsoleAgent run;
    ASSERT_TRUE(run.accepted) << run.agent->Stderr();
    const json longRun{{"users", 2}, {"duration", 600}};
    // Two tests and a stop in one write: the second is refused, the stop
    // ends the first.
    ASSERT_TRUE(run.console.Send(TestMessage("first", "SELECT pg_sleep(0.01)", longRun) +
                                 TestMessage("second", "SELECT 2", longRun) + "{\"type\":\"stop\"}\n"));
    // The refusal is marked as one: a console learns that no outcome
    // follows for the second test.
    std::vector<json> refusals;
    std::string finished, line;
    // Ends at the first outcome, or when no line comes within 60 s, which leaves finished empty
    // for the assertion below. A refusal counts only if it arrives before that outcome.
    while (finished.empty() && run.console.ReadLine(line, 60000)) {
        // With exceptions off, a line that is not JSON gives a discarded value, which is_object()
        // turns away.
        const json m = json::parse(line, nullptr, false);
        if (m.is_object() && m.value("type", "") == "log" && m.value("refused", false))
            refusals.push_back(m);
        if (m.is_object() && m.value("type", "") == "finished")
            finished = line;
    }
    ASSERT_FALSE(finished.empty()) << run.agent->Stderr();
    EXPECT_EQ(json::parse(finished)["status"], "stopped") << finished;
    ASSERT_EQ(refusals.size(), 1u) << run.agent->Stderr();
    EXPECT_EQ(refusals[0]["text"], "A test is already running; the new test is refused.");
    EXPECT_EQ(refusals[0]["level"], 3);

    // The second test never ran: the next outcome is that of the next test.
    ASSERT_TRUE(run.console.Send(TestMessage("third", "SELECT 3", {{"iterations", 1}})));
    // The agent runs without -s, so it is still there for another test. Had the second test been
    // queued, its 600 s would have kept this outcome from coming in time.
    ASSERT_TRUE(run.console.WaitFor("finished", finished, 60000)) << run.agent->Stderr();
    EXPECT_EQ(json::parse(finished)["status"], "completed") << finished;
    EXPECT_EQ(json::parse(finished)["totals"]["executions"], 1) << finished;
}

TEST(AgentPostgreSQL, ThePasswordStaysOutOfWhatTheAgentLogsAndSendsEvenInDatabaseErrors)
{
    const std::string password = kxtest::PostgreSQL().password;
    FakeConsoleAgent run({"-s"});
    ASSERT_TRUE(run.accepted) << run.agent->Stderr();
    // The server quotes the value it cannot read in its error text.
    ASSERT_TRUE(run.console.Send(TestMessage("leak", "SELECT '" + password + "'::int", {{"iterations", 1}})));
    std::string finished, logs;
    ASSERT_TRUE(run.console.WaitFor("finished", finished, 60000, &logs)) << run.agent->Stderr();
    EXPECT_EQ(json::parse(finished)["status"], "failed");
    // The agent ends with 0 although the test failed. Waiting for its end also means that its
    // error output and log files are complete when they are read.
    EXPECT_EQ(run.agent->Wait(30000), 0);

    const std::string logFiles = run.LogFiles();
    ASSERT_FALSE(logFiles.empty());
    for (const std::string& text : {logs, run.agent->Stderr(), logFiles}) {
        // The masked text must be there too: a channel the error never reached would pass the
        // check for the password without showing anything.
        EXPECT_NE(text.find("invalid input syntax for type integer: \"********\""), std::string::npos) << text;
        EXPECT_EQ(text.find(password), std::string::npos) << text;
    }
}

TEST(AgentPostgreSQL, ServerNoticesGoThroughTheAgentsLogWithThePasswordMasked)
{
    const std::string password = kxtest::PostgreSQL().password;
    FakeConsoleAgent run({"-s"});
    ASSERT_TRUE(run.accepted) << run.agent->Stderr();
    // Each % in a RAISE format is replaced by the argument, so the server sends the password back
    // in two messages of different severity. Neither fails the statement, so the test completes
    // and the texts arrive as notices, not as an error.
    const std::string sql = "DO $$BEGIN RAISE NOTICE 'notice %', '" + password + "'; RAISE WARNING 'warning %', '" +
                            password + "'; END$$";
    ASSERT_TRUE(run.console.Send(TestMessage("notices", sql, {{"iterations", 1}})));
    std::string finished, logs;
    ASSERT_TRUE(run.console.WaitFor("finished", finished, 60000, &logs)) << run.agent->Stderr();
    EXPECT_EQ(json::parse(finished)["status"], "completed") << finished;
    EXPECT_EQ(run.agent->Wait(30000), 0);
    for (const std::string& text : {logs, run.agent->Stderr(), run.LogFiles()}) {
        EXPECT_NE(text.find("NOTICE:  notice ********"), std::string::npos) << text;
        EXPECT_NE(text.find("WARNING:  warning ********"), std::string::npos) << text;
        EXPECT_EQ(text.find(password), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace e2e
