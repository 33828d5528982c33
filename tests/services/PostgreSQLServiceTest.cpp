/*
 * Connects through libpq with the settings the service helper returns, then runs one query to
 * check that the server answers and is major version 15.
 */
#include "TestServices.h"

#include <libpq-fe.h>

TEST(PostgreSQLService, ConnectsAndRunsAQuery)
{
    auto s = kxtest::PostgreSQL();
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    // Borrows pointers from s, so s must outlive the connect call; the trailing nullptr ends the
    // list.
    const char* values[] = {s.host.c_str(), s.port.c_str(), s.user.c_str(), s.password.c_str(), s.database.c_str(),
                            nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    // Integer division drops the minor version: 150004 / 10000 gives 15.
    PGresult* r = PQexec(conn, "SELECT 40 + 2, current_setting('server_version_num')::int / 10000");
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(conn);
    // Results arrive in text format, hence string comparisons.
    EXPECT_STREQ(PQgetvalue(r, 0, 0), "42");
    EXPECT_STREQ(PQgetvalue(r, 0, 1), "15");
    PQclear(r);
    PQfinish(conn);
}
