// Stopping tests whose users wait for a row lock, on MariaDB (see
// E2EStopSuite.h).
#include "E2EMaria.h"
#include "E2EStopSuite.h"

namespace e2e {
namespace {

class MariaSession : public DbSession {
public:
    void Execute(const std::string& sql) override { m_Db.Execute(sql); }
    long Count(const std::string& sql) override { return m_Db.Count(sql); }

private:
    Maria m_Db;
};

StopContext MariaDB()
{
    StopContext context;
    context.name = "MySQL";
    context.hostKey = "HOST";
    context.profile = ServerProfile(20, "HOST", "KX_MYSQL", true);
    context.plainProfile = ServerProfile(20, "HOST", "KX_MYSQL", false);
    context.newSession = [] { return std::unique_ptr<DbSession>(new MariaSession); };
    context.waitingSQL = [](const std::string& statement) {
        // Waiting for the row lock, an update shows as updating.
        return "SELECT count(*) FROM information_schema.PROCESSLIST WHERE STATE = 'Updating' AND INFO = '" + statement +
               "'";
    };
    context.waitLongSQL = "SET SESSION innodb_lock_wait_timeout = 3600";
    return context;
}

INSTANTIATE_TEST_SUITE_P(MySQL, AgentStop, ::testing::Values(MariaDB()),
                         [](const ::testing::TestParamInfo<StopContext>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
