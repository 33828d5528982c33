// A plain connection to the PostgreSQL test server, for setting up and
// checking what the agent did.
#pragma once

#include "TestServices.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <string>

namespace e2e {

class Pg {
public:
    // Into the database, or the test server's own when empty.
    explicit Pg(const std::string& database = "")
    {
        const kxtest::ServerSettings s = kxtest::PostgreSQL();
        const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
        const std::string db = database.empty() ? s.database : database;
        const char* values[] = {s.host.c_str(), s.port.c_str(), s.user.c_str(), s.password.c_str(), db.c_str(), nullptr};
        m_pConn = PQconnectdbParams(keys, values, 0);
        EXPECT_EQ(PQstatus(m_pConn), CONNECTION_OK) << PQerrorMessage(m_pConn);
    }
    ~Pg() { PQfinish(m_pConn); }
    Pg(const Pg&) = delete;
    Pg& operator=(const Pg&) = delete;

    // The first value of the first row; empty without one, and on failure
    // (also reported).
    std::string Value(const std::string& sql)
    {
        PGresult* r = PQexec(m_pConn, sql.c_str());
        std::string value;
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_TUPLES_OK && PQntuples(r) > 0)
            value = PQgetvalue(r, 0, 0);
        else if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            ADD_FAILURE() << sql << ": " << PQerrorMessage(m_pConn);
        PQclear(r);
        return value;
    }
    // The first value of the first row as a number; -1 without one.
    long Count(const std::string& sql)
    {
        const std::string value = Value(sql);
        return value.empty() ? -1 : std::atol(value.c_str());
    }

private:
    PGconn* m_pConn;
};

}  // namespace e2e
