// Connection settings of the test database servers, read from the
// environment that scripts/test-services.sh prints. A missing setting fails
// the test: server tests never skip silently.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kxtest {

struct ServerSettings {
    std::string host, port, user, password, database;
};

inline std::string RequireEnv(const char* name)
{
    const char* v = std::getenv(name);
    if (!v || !*v) {
        ADD_FAILURE() << name << " is not set; start the servers with: eval \"$(scripts/test-services.sh start)\"";
        return std::string();
    }
    return v;
}

inline ServerSettings ServerFromEnv(const std::string& prefix)
{
    ServerSettings s;
    s.host = RequireEnv((prefix + "_HOST").c_str());
    s.port = RequireEnv((prefix + "_PORT").c_str());
    s.user = RequireEnv((prefix + "_USER").c_str());
    s.password = RequireEnv((prefix + "_PASSWORD").c_str());
    s.database = RequireEnv((prefix + "_DATABASE").c_str());
    return s;
}

inline ServerSettings PostgreSQL() { return ServerFromEnv("KX_PG"); }
inline ServerSettings MariaDB() { return ServerFromEnv("KX_MYSQL"); }

}  // namespace kxtest
