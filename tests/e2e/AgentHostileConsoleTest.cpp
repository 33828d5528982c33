// The agent against a console that sends what no console should: numbers
// out of range, deep nesting, floods of empty lines, a line without end,
// bad test values. The agent reports each and goes on serving.
#include "E2EProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace e2e {
namespace {

// A test every agent refuses at once (no such driver): its answer shows the
// agent still reads and answers.
const std::string kProbe =
    R"({"type":"test","test":{"name":"probe","profile":{"driver":99},"iterations":1,"jobs":[{"class":"CSQLStatementXact"}]}})"
    "\n";

std::string TestLine(const std::string& members)
{
    return R"({"type":"test","test":{"profile":{"driver":21},"iterations":1,"jobs":[{"class":"CSQLStatementXact"}])" +
           members + "}}\n";
}

class HostileConsole : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(console.Port(), 0);
        WriteAgentConfig(dir / "home", 30);
        agent.reset(new Process({BinDir() + "/zrvagent", "-c", "127.0.0.1", "-p", std::to_string(console.Port())},
                                {{"HOME", dir / "home"}}, dir.Path(), "agent"));
        ASSERT_TRUE(console.Accept(30000)) << agent->Stderr();
    }

    // The agent answers the probe: it is alive and reads again.
    void ExpectAlive()
    {
        ASSERT_TRUE(console.Send(kProbe));
        std::string finished;
        ASSERT_TRUE(console.WaitFor("finished", finished, 60000)) << agent->Stderr();
        EXPECT_NE(finished.find("No driver with the number 99"), std::string::npos) << finished;
    }

    TempDir dir;
    FakeConsole console;
    std::unique_ptr<Process> agent;
};

TEST_F(HostileConsole, MessagesThatCannotBeReadAreReportedAndTheAgentGoesOn)
{
    std::string deep = R"({"type":"test","test":{"name":"deep","profile":{"driver":21},"jobs":)";
    deep += std::string(100000, '[') + std::string(100000, ']') + "}}\n";
    struct Case {
        const char* what;
        std::string message;
        const char* report;
    };
    const std::vector<Case> cases = {
        {"number out of range in a stop", R"({"type":"stop","n":1e999})" "\n", "number out of range"},
        {"number out of range in a test", TestLine(R"(,"users":1e400)"), "number out of range"},
        {"deep nesting", deep, "nests deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(console.Send(c.message));
        std::string log, logs;
        EXPECT_TRUE(console.WaitFor("log", log, 30000, &logs)) << agent->Stderr();
        EXPECT_NE(logs.find(c.report), std::string::npos) << logs;
        ASSERT_NO_FATAL_FAILURE(ExpectAlive());
    }
}

TEST_F(HostileConsole, TestsWithValuesThatDoNotFitFailWithAClearReason)
{
    struct Case {
        const char* what;
        std::string line;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a duration beyond the clock", TestLine(R"(,"duration":1e10)"), "'duration' must be a number of seconds"},
        {"a file name cut by a NUL", TestLine(R"(,"files":[{"name":"a.xml\u0000/../../x","content":""}])"),
         "plain file name"},
        {"a key the job does not take",
         TestLine(R"(,"jobs":[{"class":"CSQLStatementXact","properties":{"NAME":"q","QUERY":"SELECT 1"}}])"),
         "Job 1 in 'jobs' ('q'): the class 'CSQLStatementXact' takes no property 'QUERY'"},
        {"a weight below 1", TestLine(R"(,"jobs":[{"class":"CSQLStatementXact","properties":{"WEIGHT":-5}}])"),
         "Job 1 in 'jobs': the property 'WEIGHT' must be a whole number from 1 to 1000000."},
        {"a blank around a host",
         R"({"type":"test","test":{"profile":{"driver":21,"settings":{"SERVER":"127.0.0.1, 127.0.0.1"}},)"
         R"("iterations":1,"jobs":[{"class":"CSQLStatementXact"}]}})"
         "\n",
         "'profile.settings.SERVER' has a blank around a host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(console.Send(c.line));
        std::string finished;
        ASSERT_TRUE(console.WaitFor("finished", finished, 30000)) << agent->Stderr();
        const nlohmann::json f = nlohmann::json::parse(finished);
        EXPECT_EQ(f["status"], "failed");
        EXPECT_NE(f.value("reason", "").find(c.reason), std::string::npos) << finished;
    }
    ExpectAlive();
}

TEST_F(HostileConsole, AFloodOfEmptyLinesIsReadInOnePass)
{
    const std::string block(1 << 20, '\n');
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(console.Send(block)) << "after " << i << " MiB";
    ExpectAlive();
}

TEST_F(HostileConsole, ALineWithoutEndIsCutOffAtTheLimitAndTheAgentComesBack)
{
    ASSERT_TRUE(console.Send("{\"type\":\"dance\"}\n"));
    // Sending stops when the agent drops the connection; by then it has
    // taken no more than the limit and what the socket buffers hold.
    const std::string block(1 << 20, 'x');
    size_t sent = 0;
    // The time-out leaves room for a slow (sanitized) agent.
    while (sent < (512u << 20) && console.Send(block, 60000))
        sent += block.size();
    EXPECT_LT(sent, 512u << 20) << "the agent took everything";
    EXPECT_GE(sent, 64u << 20);
    // It reconnects to the console and serves it again.
    ASSERT_TRUE(console.Accept(30000)) << agent->Stderr();
    ExpectAlive();
    EXPECT_NE(agent->Stderr().find("A message from the console is too long"), std::string::npos) << agent->Stderr();
}

}  // namespace
}  // namespace e2e
