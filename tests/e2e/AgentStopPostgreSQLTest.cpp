// Stopping tests whose users wait for a row lock, on PostgreSQL (see
// E2EStopSuite.h).
#include "E2EStopSuite.h"

#include <libpq-fe.h>

namespace e2e {
namespace {

class PgSession : public DbSession {
public:
    PgSession()
    {
        const kxtest::ServerSettings s = kxtest::PostgreSQL();
        const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
        const char* values[] = {s.host.c_str(), s.port.c_str(), s.user.c_str(), s.password.c_str(), s.database.c_str(),
                                nullptr};
        m_pConn = PQconnectdbParams(keys, values, 0);
        EXPECT_EQ(PQstatus(m_pConn), CONNECTION_OK) << PQerrorMessage(m_pConn);
    }
    ~PgSession() override { PQfinish(m_pConn); }
    void Execute(const std::string& sql) override { Run(sql); }
    long Count(const std::string& sql) override
    {
        const std::string value = Run(sql);
        return value.empty() ? -1 : std::atol(value.c_str());
    }

private:
    // The first value of the first row, if any.
    std::string Run(const std::string& sql)
    {
        PGresult* r = PQexec(m_pConn, sql.c_str());
        std::string value;
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
            value = PQgetvalue(r, 0, 0);
        else if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            ADD_FAILURE() << sql << ": " << PQerrorMessage(m_pConn);
        PQclear(r);
        return value;
    }

    PGconn* m_pConn;
};

StopContext PostgreSQL()
{
    StopContext context;
    context.name = "PostgreSQL";
    context.profile = ServerProfile(21, "SERVER", "KX_PG", true);
    context.plainProfile = ServerProfile(21, "SERVER", "KX_PG", false);
    context.newSession = [] { return std::unique_ptr<DbSession>(new PgSession); };
    context.waitingSQL = [](const std::string& statement) {
        return "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND query = '" + statement + "'";
    };
    context.waitLongSQL = "SET lock_timeout = '1h'";
    return context;
}

INSTANTIATE_TEST_SUITE_P(PostgreSQL, AgentStop, ::testing::Values(PostgreSQL()),
                         [](const ::testing::TestParamInfo<StopContext>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
