// Connections of the PostgreSQL driver to the test server.
#pragma once

#include "CPostgreSQLBenchmarkLoadProgressManager.h"
#include "CPostgreSQLBenchmarkPropertyManager.h"
#include "CPostgreSQLDriver.h"
#include "SQLDriverTests.h"

#include <cstdlib>
#include <string>

namespace pgtest {

// An environment variable's value while it lives (libpq reads PGSSLMODE,
// PGPORT and the like at each log-on), none for a null value; the old one
// comes back after it.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const char* value) : m_szName(name)
    {
        // The old value is copied into a string before the variable changes, because setenv or
        // unsetenv may invalidate the pointer that getenv returned.
        const char* old = std::getenv(name);
        m_bHad = old != nullptr;
        m_szOld = old ? old : "";
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvironmentValue()
    {
        if (m_bHad)
            ::setenv(m_szName.c_str(), m_szOld.c_str(), 1);
        else
            ::unsetenv(m_szName.c_str());
    }
    // Each copy would restore the old value when it dies, so a late one could undo a newer
    // setting.
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    std::string m_szName;
    // Tells a variable that was unset from one set to an empty text; m_szOld is empty for both.
    bool m_bHad;
    std::string m_szOld;
};

// Test parameters with a PostgreSQL profile of the test server.
inline std::unique_ptr<CTestParms> Parms(const kxtest::ServerSettings& s)
{
    CPostgreSQLProfile profile;
    profile.SetServerName(KXString(s.host.c_str()));
    profile.SetPort(KXString(s.port.c_str()));
    profile.SetUserName(KXString(s.user.c_str()));
    profile.SetPassword(KXString(s.password.c_str()));
    profile.SetDefaultDatabase(KXString(s.database.c_str()));
    profile.SetVendor(L"PostgreSQL");
    profile.SetConnectionTimeout(10);
    std::unique_ptr<CTestParms> parms(new CTestParms);
    parms->CopyProfile(&profile);
    return parms;
}

inline kxtest::DriverConnection Connect()
{
    return kxtest::ConnectDriver<CPostgreSQLDriver>(Parms(kxtest::PostgreSQL()));
}

inline CPostgreSQLDriver* Pg(const kxtest::DriverConnection& c)
{
    // The cast is not checked at run time, so c must come from Connect or hold another
    // CPostgreSQLDriver.
    return static_cast<CPostgreSQLDriver*>(c.driver.get());
}

inline kxtest::DriverContractContext Context()
{
    kxtest::DriverContractContext context =
        kxtest::SQLDriverContext<CPostgreSQLBenchmarkLoadProgressManager, CPostgreSQLBenchmarkPropertyManager>(
            "PostgreSQL", Connect);
    context.itemsTableText = [](const KXString& table) {
        KXString sql;
        sql.Format(L"CREATE TABLE %s (ID int PRIMARY KEY, NAME varchar(40), AMOUNT float8 NOT NULL, NOTE text)", table);
        return sql;
    };
    // PostgreSQL numbers its parameters from 1, so n = 2 gives "$2".
    context.placeholder = [](int n) {
        KXString text;
        text.Format(L"$%d", n);
        return text;
    };
    context.sessionIdSQL = L"SELECT pg_backend_pid()";
    // The %s stands for a backend's pid, the number pg_backend_pid() answers in that session. The
    // count is above 0 while that session waits for a lock.
    context.lockWaitSQL = L"SELECT count(*) FROM pg_stat_activity WHERE pid = %s AND wait_event_type = 'Lock'";
    context.cancelledErrorNumber = 57014;   // query_canceled
    const kxtest::ServerSettings server = kxtest::PostgreSQL();
    context.host = server.host;
    context.port = server.port;
    context.parmsWithPort = [server](const std::string& port) {
        kxtest::ServerSettings settings = server;
        settings.host = "127.0.0.1";
        settings.port = port;
        return Parms(settings);
    };
    context.newDriver = [] { return std::unique_ptr<CDatabaseDriver>(new CPostgreSQLDriver); };
    context.sleepSQL = L"SELECT pg_sleep(3)";
    // The driver's Reconnect answers 1 without connecting; a lost session is replaced only by a
    // new logon().
    context.reconnects = false;
    context.connectTimeoutText = [](const std::string& port) {
        // The driver's own first line ends in \r\n, and libpq's message with its single \n follows
        // it. Only the port varies.
        return KXString(("Connection to database failed\r\nconnection to server at \"127.0.0.1\", port " + port +
                         " failed: timeout expired\n").c_str());
    };
    return context;
}

// A test with a connected driver; its tables are dropped after the test.
class Fixture : public kxtest::SQLDriverFixture<CPostgreSQLDriver> {
protected:
    Fixture() : SQLDriverFixture(Connect, L"kxp_t") {}
};

}  // namespace pgtest
