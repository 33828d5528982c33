// The shipped example through the console and the agent against the real
// MariaDB server.
#include "E2EExample.h"
#include "E2EMaria.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace e2e {
namespace {

// Four users with 25 iterations each make 100 executions of every job, and the table must
// afterwards hold the same 100 orders, all shipped.
TEST(AgentMySQL, TheExampleTestRunsFourUsersThroughConsoleAndAgent)
{
    const std::string table = "kx_e2e_orders_" + std::to_string(::getpid());
    TempDir dir;
    const ExampleRun run = RunExample(dir, MariaProfile(), table, 4, 25);
    EXPECT_EQ(run.consoleStatus, 0) << run.consoleOut << run.consoleErr;
    EXPECT_EQ(run.agentStatus, 0) << run.agentErr;
    EXPECT_EQ(run.summary.value("status", ""), "completed");
    for (const auto& job : run.summary.value("jobs", nlohmann::json::array())) {
        EXPECT_EQ(job["count"], 100) << job.dump();
        EXPECT_EQ(job["failures"], 0) << job.dump();
    }

    Maria db;
    EXPECT_EQ(db.Count("SELECT count(*) FROM " + table), 100);
    EXPECT_EQ(db.Count("SELECT count(*) FROM " + table + " WHERE status = 'SHIPPED'"), 100);
    // Integer division groups the order ids by million: 2000001 and 2000025 both give 2. Four
    // users must leave four such groups. The checks above don't end the test when they fail, so
    // the table is still dropped.
    EXPECT_EQ(db.Count("SELECT count(DISTINCT order_id DIV 1000000) FROM " + table), 4);
    db.Execute("DROP TABLE " + table);
}

}  // namespace
}  // namespace e2e
