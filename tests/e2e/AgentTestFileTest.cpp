// Test files run through the console and the agent on PostgreSQL: a job's
// properties reach it in the file's order with their values as given, an
// SQL-file job reads regular files only, and a FIFO where the agent keeps a
// file of its own holds it up nowhere.
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

class AgentTestFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        PgQuery("", "DROP TABLE IF EXISTS " + table);
        PgQuery("", "CREATE TABLE " + table + " (job text, v int)");
    }
    void TearDown() override { PgQuery("", "DROP TABLE IF EXISTS " + table); }

    std::string Insert(const std::string& job, int v) const
    {
        return "INSERT INTO " + table + " VALUES ('" + job + "', " + std::to_string(v) + ")";
    }

    // The rows as "job v", in order.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (const auto& row : PgQuery("", "SELECT job, v FROM " + table + " ORDER BY job, v"))
            rows.push_back(row[0] + " " + row[1]);
        return rows;
    }

    // The summary's status; empty without a summary.
    static std::string Status(const Session& s)
    {
        return s.summary.is_object() ? s.summary.value("status", "") : std::string();
    }

    static json Test(const json& jobs)
    {
        return json{{"name", "properties"}, {"profile", PgPlainProfile()}, {"iterations", 2}, {"jobs", jobs}};
    }

    const std::string table = "kx_e2e_props_" + std::to_string(::getpid());
    TempDir dir;
};

TEST_F(AgentTestFile, PropertiesReachTheJobInOrderWithTheirValuesAsGiven)
{
    WriteFile(dir / "insert.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Statements><Statement "
                                  "SQLType=\"PrepareSQL\"><NAME>file</NAME><SQL>" +
                                      Insert("file", 4) + "</SQL></Statement></Statements>\n");
    // The job takes "sql" and "SQL" as one key: the last in the file holds.
    const json jobs = json::array(
        {{{"class", "CSQLStatementXact"},
          {"properties",
           {{"sql", Insert("order", 1)}, {"NAME", "order"}, {"SQL", Insert("order", 2)}, {"MAXROWCOUNT", 5},
            {"EXECUTE_AFTER_PREPARE", true}}}},
         // Prepared, never executed.
         {{"class", "CSQLStatementXact"},
          {"properties", {{"NAME", "prepare only"}, {"SQL", Insert("prepare only", 3)}, {"EXECUTE_AFTER_PREPARE", false}}}},
         {{"class", "CSQLFileXact"},
          {"properties", {{"NAME", "file"}, {"FILENAME", "insert.xml"}, {"MODIFY_TIME", "1700000000.5"}}}}});
    json test = Test(jobs);
    test["files"] = {"insert.xml"};
    WriteFile(dir / "test.json", test.dump(2));
    const Session s = RunConsole(dir, dir / "test.json", {});
    EXPECT_EQ(s.console, 0) << s.out << s.err;
    EXPECT_EQ(s.agent, 0) << s.err;
    EXPECT_EQ(Status(s), "completed") << s.summary.dump(2);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"file 4", "file 4", "order 2", "order 2"}));
}

TEST_F(AgentTestFile, AnSQLFileJobRefusesAFIFOAndTheAgentEnds)
{
    const std::string fifo = dir / "statements.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const json jobs = json::array({{{"class", "CSQLFileXact"}, {"properties", {{"NAME", "fifo"}, {"FILENAME", fifo}}}},
                                   {{"class", "CSQLStatementXact"},
                                    {"properties", {{"NAME", "after"}, {"SQL", Insert("after", 1)}}}}});
    WriteFile(dir / "test.json", Test(jobs).dump(2));
    // A job that waited in the open would hold console and agent for good;
    // the session's waits end them.
    const Session s = RunConsole(dir, dir / "test.json", {});
    EXPECT_EQ(s.console, 1) << s.out << s.err;
    EXPECT_EQ(s.agent, 0) << s.err;
    EXPECT_EQ(Status(s), "failed") << s.summary.dump(2);
    const std::string log = ReadFile(ResultsFolder(dir) + "/log.txt");
    EXPECT_NE(log.find("Error loading SQL definition file (" + fifo + "): it is not a regular file."),
              std::string::npos)
        << log;
    // The other job runs in every iteration.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"after 1", "after 1"}));
}

// A FIFO where the agent keeps a file of its own (its configuration, its log,
// a received file's temporary name) holds nothing up: it is refused, or
// replaced, and the test runs; the received file is stored whole.
TEST_F(AgentTestFile, AFIFOAtAFileOfTheAgentsOwnHoldsNothingUp)
{
    struct Case {
        const char* what;
        const char* path;   // in the agent's home
        const char* said;   // on its standard error
    };
    const Case cases[] = {
        {"configuration", "zrv/8.2.0/zrvagent.conf", ""},
        {"log file", "zrvcore.log", "cannot be written (it is a FIFO or a socket)"},
        {"received file's temporary name", "Received/insert.xml.part", ""},
    };
    const std::string statements = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Statements><Statement "
                                   "SQLType=\"PrepareSQL\"><NAME>file</NAME><SQL>" +
                                   Insert("file", 4) + "</SQL></Statement></Statements>\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PgQuery("", "TRUNCATE " + table);
        TempDir case_;
        const std::string home = case_ / "home";
        ASSERT_EQ(std::system(("mkdir -p '" + home + "/zrv/8.2.0' '" + home + "/Received'").c_str()), 0);
        const std::string fifo = home + "/" + c.path;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        if (std::string(c.path) != "zrv/8.2.0/zrvagent.conf")
            WriteAgentConfig(home, 10);
        WriteFile(case_ / "insert.xml", statements);
        json test = Test(json::array(
            {{{"class", "CSQLFileXact"}, {"properties", {{"NAME", "file"}, {"FILENAME", "insert.xml"}}}}}));
        test["iterations"] = 1;
        test["files"] = {"insert.xml"};
        WriteFile(case_ / "test.json", test.dump(2));
        ConsoleRun console = StartConsole(case_, case_ / "test.json");
        ASSERT_GT(console.port, 0) << console.process->Stderr();
        Process agent({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)}, {{"HOME", home}},
                      case_.Path(), "agent");
        const int exit = console.process->Wait(60000);
        EXPECT_EQ(exit, 0) << console.process->Stdout() << console.process->Stderr() << agent.Stderr();
        EXPECT_EQ(agent.Wait(30000), 0) << agent.Stderr();
        EXPECT_NE(agent.Stderr().find(c.said), std::string::npos) << agent.Stderr();
        EXPECT_EQ(ReadFile(AgentReceivedFolder(home) + "/insert.xml"), statements);
        EXPECT_EQ(Rows(), (std::vector<std::string>{"file 4"}));
    }
}

}  // namespace
}  // namespace e2e
