// The shipped example through the console and the agent against the real
// MariaDB server.
#include "E2EExample.h"
#include "TestServices.h"

#include <gtest/gtest.h>
#include <mysql.h>

#include <unistd.h>

namespace e2e {
namespace {

// A connection for checking what the agent did.
class Maria {
public:
    Maria() : m_pDb(mysql_init(nullptr))
    {
        const kxtest::ServerSettings s = kxtest::MariaDB();
        EXPECT_NE(mysql_real_connect(m_pDb, s.host.c_str(), s.user.c_str(), s.password.c_str(), s.database.c_str(),
                                     static_cast<unsigned>(std::atoi(s.port.c_str())), nullptr, 0),
                  nullptr)
            << mysql_error(m_pDb);
    }
    ~Maria() { mysql_close(m_pDb); }
    long Count(const std::string& sql)
    {
        long value = -1;
        if (mysql_query(m_pDb, sql.c_str()) != 0) {
            ADD_FAILURE() << sql << ": " << mysql_error(m_pDb);
            return value;
        }
        if (MYSQL_RES* res = mysql_store_result(m_pDb)) {
            if (MYSQL_ROW row = mysql_fetch_row(res))
                value = row[0] ? std::atol(row[0]) : 0;
            mysql_free_result(res);
        }
        return value;
    }
    void Execute(const std::string& sql) { EXPECT_EQ(mysql_query(m_pDb, sql.c_str()), 0) << mysql_error(m_pDb); }

private:
    MYSQL* m_pDb;
};

TEST(AgentMySQL, TheExampleTestRunsFourUsersThroughConsoleAndAgent)
{
    const std::string table = "kx_e2e_orders_" + std::to_string(::getpid());
    const nlohmann::ordered_json profile{
        {"driver", 20},
        {"settings", {{"HOST", "${KX_MYSQL_HOST}"}, {"PORT", "${KX_MYSQL_PORT}"}, {"DATABASE", "${KX_MYSQL_DATABASE}"},
                      {"USER", "${KX_MYSQL_USER}"}, {"PASSWORD", "${KX_MYSQL_PASSWORD}"}}}};
    TempDir dir;
    const ExampleRun run = RunExample(dir, profile, table, 4, 25);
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
    EXPECT_EQ(db.Count("SELECT count(DISTINCT order_id DIV 1000000) FROM " + table), 4);
    db.Execute("DROP TABLE " + table);
}

}  // namespace
}  // namespace e2e
