// Values the agent cannot hold, through the console and the agent: script
// values too large to allocate fail their job while the agent, under a
// limit on its memory, goes on to the next test.
#include "E2ESession.h"
#include "Sanitizers.h"
#include "TestServices.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <sstream>

#include <unistd.h>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

// What the agent may map beyond what it maps once connected: room for a
// user's thread and connection and a value of 400 MB, not for a copy of it.
const unsigned long long kAgentHeadroom = 768ULL << 20;

// Limits the address space of a running process to what it maps now and
// headroom bytes more.
bool LimitAddressSpace(pid_t pid, unsigned long long headroom)
{
    std::istringstream statm(ReadFile("/proc/" + std::to_string(pid) + "/statm"));
    unsigned long long pages = 0;
    if (!(statm >> pages))
        return false;
    const unsigned long long limit = pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE)) + headroom;
    return std::system(("prlimit --pid " + std::to_string(pid) + " --as=" + std::to_string(limit)).c_str()) == 0;
}

json PlainProfile()
{
    const kxtest::ServerSettings s = kxtest::PostgreSQL();
    return json{{"driver", 21},
                {"settings",
                 {{"SERVER", s.host}, {"PORT", s.port}, {"DATABASE", s.database}, {"USER", s.user},
                  {"PASSWORD", s.password}}}};
}

json SqlJob(const std::string& name, const std::string& sql)
{
    return {{"class", "CSQLStatementXact"}, {"properties", {{"NAME", name}, {"SQL", sql}}}};
}

std::string TestMessage(const std::string& name, const json& jobs)
{
    const json test{{"name", name}, {"profile", PlainProfile()}, {"iterations", 1}, {"jobs", jobs}};
    return json{{"type", "test"}, {"test", test}}.dump() + "\n";
}

TEST(AgentValueLimits, ScriptValuesTooLargeFailTheirJobAndTheAgentUnderAMemoryLimitGoesOn)
{
    if (kxtest::UnderSanitizer())
        GTEST_SKIP() << "the sanitizer's allocator does not throw";
    TempDir dir;
    FakeConsole console;
    WriteAgentConfig(dir / "home", 2);
    Process agent({BinDir() + "/zrvagent", "-c", "127.0.0.1", "-p", std::to_string(console.Port())},
                  {{"HOME", dir / "home"}}, dir.Path(), "agent");
    ASSERT_TRUE(console.Accept(30000)) << agent.Stderr();
    ASSERT_TRUE(LimitAddressSpace(agent.Pid(), kAgentHeadroom));

    const json jobs = json::array({SqlJob("random text", "SELECT '$KXRandStr(100000000, ALPHA)'"),
                       SqlJob("wide format", "SELECT '$KXFormat(%999999999d, 1)'"),
                       SqlJob("longest text", "SELECT '$KXRandStr(2147483647, ALPHA)'"),
                       SqlJob("plain", "SELECT 1")});
    ASSERT_TRUE(console.Send(TestMessage("huge values", jobs)));
    std::string finished, logs;
    ASSERT_TRUE(console.WaitFor("finished", finished, 120000, &logs)) << agent.Stderr();
    const json outcome = json::parse(finished);
    EXPECT_EQ(outcome["status"], "failed") << finished;
    EXPECT_EQ(outcome["totals"]["executions"], 4) << finished;
    EXPECT_EQ(outcome["totals"]["failures"], 3) << finished;
    for (const char* expected :
         {"SCRIPT ERROR> $KXRandStr at position 9: there is not enough memory for its value.",
          "SCRIPT ERROR> $KXFormat at position 9: there is not enough memory for its value.",
          "SCRIPT ERROR> $KXRandStr at position 9: a text of 2147483647 characters is longer than a statement can "
          "hold (1073741824 characters)."})
        EXPECT_NE(logs.find(expected), std::string::npos) << expected << "\n" << logs;

    // The agent is alive and runs the next test.
    ASSERT_TRUE(console.Send(TestMessage("after", json::array({SqlJob("plain", "SELECT 2")}))));
    ASSERT_TRUE(console.WaitFor("finished", finished, 60000)) << agent.Stderr();
    EXPECT_EQ(json::parse(finished)["status"], "completed") << finished;
    EXPECT_TRUE(agent.Running());
}

}  // namespace
}  // namespace e2e
