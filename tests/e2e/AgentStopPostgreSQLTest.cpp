// Stopping tests whose users wait for a row lock, on PostgreSQL (see
// E2EStopSuite.h).
#include "E2EPg.h"
#include "E2EStopSuite.h"

namespace e2e {
namespace {

// Adapts a Pg connection to the suite's DbSession; each object owns its connection, so
// transactions and locks of two sessions stay apart.
class PgSession : public DbSession {
public:
    // Value also runs statements that return no rows; its result is dropped here.
    void Execute(const std::string& sql) override { m_Db.Value(sql); }
    long Count(const std::string& sql) override { return m_Db.Count(sql); }

private:
    Pg m_Db;
};

StopContext PostgreSQL()
{
    StopContext context;
    context.name = "PostgreSQL";
    context.hostKey = "SERVER";
    context.profile = ServerProfile(21, "SERVER", "KX_PG", true);
    context.plainProfile = ServerProfile(21, "SERVER", "KX_PG", false);
    context.newSession = [] { return std::unique_ptr<DbSession>(new PgSession); };
    // Matches the server's query text exactly, and the statement goes into a quoted literal, so it
    // must hold no single quote.
    context.waitingSQL = [](const std::string& statement) {
        return "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND query = '" + statement + "'";
    };
    // In a session that ran this, a lock wait fails only after an hour, so a shorter server
    // setting cannot end it first.
    context.waitLongSQL = "SET lock_timeout = '1h'";
    return context;
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(PostgreSQL, AgentStop, ::testing::Values(PostgreSQL()),
                         [](const ::testing::TestParamInfo<StopContext>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
