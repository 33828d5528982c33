// A plain connection to the MariaDB test server, for setting up and
// checking what the agent did.
#pragma once

#include "TestServices.h"

#include <gtest/gtest.h>
#include <mysql.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>

namespace e2e {

// The connection profile of the test server's MariaDB database, its values
// the environment's KX_MYSQL_* settings, which the console expands.
inline nlohmann::ordered_json MariaProfile()
{
    return {{"driver", 20},
            {"settings",
             {{"HOST", "${KX_MYSQL_HOST}"},
              {"PORT", "${KX_MYSQL_PORT}"},
              {"DATABASE", "${KX_MYSQL_DATABASE}"},
              {"USER", "${KX_MYSQL_USER}"},
              {"PASSWORD", "${KX_MYSQL_PASSWORD}"}}}};
}

class Maria {
public:
    // Into the database, or the test server's own when empty.
    explicit Maria(const std::string& database = "") : m_pDb(mysql_init(nullptr))
    {
        const kxtest::ServerSettings s = kxtest::MariaDB();
        EXPECT_NE(mysql_real_connect(m_pDb, s.host.c_str(), s.user.c_str(), s.password.c_str(),
                                     database.empty() ? s.database.c_str() : database.c_str(),
                                     static_cast<unsigned>(std::atoi(s.port.c_str())), nullptr, 0),
                  nullptr)
            << mysql_error(m_pDb);
    }
    ~Maria() { mysql_close(m_pDb); }
    Maria(const Maria&) = delete;
    Maria& operator=(const Maria&) = delete;

    // The first value of the first row as a number; -1 on failure.
    long Count(const std::string& sql)
    {
        const std::string value = Value(sql, "0");
        return value.empty() ? -1 : std::atol(value.c_str());
    }
    // The first value of the first row, whole, or null when it is NULL;
    // empty without a row and on failure (also reported).
    std::string Value(const std::string& sql, const std::string& null = "NULL")
    {
        std::string value;
        if (mysql_query(m_pDb, sql.c_str()) != 0) {
            ADD_FAILURE() << sql << ": " << mysql_error(m_pDb);
            return value;
        }
        if (MYSQL_RES* res = mysql_store_result(m_pDb)) {
            if (MYSQL_ROW row = mysql_fetch_row(res))
                value = row[0] ? std::string(row[0], mysql_fetch_lengths(res)[0]) : null;
            mysql_free_result(res);
        }
        return value;
    }
    void Execute(const std::string& sql) { EXPECT_EQ(mysql_query(m_pDb, sql.c_str()), 0) << sql << ": " << mysql_error(m_pDb); }

private:
    MYSQL* m_pDb;
};

}  // namespace e2e
