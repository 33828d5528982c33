// Connections of the MySQL driver to the test server.
#pragma once

#include "CMySQLBenchmarkLoadProgressManager.h"
#include "CMySQLBenchmarkPropertyManager.h"
#include "CMySQLDriver.h"
#include "SQLDriverTests.h"

#include <cstdlib>

namespace mytest {

// Test parameters with a MySQL profile of the test server.
inline std::unique_ptr<CTestParms> Parms(const kxtest::ServerSettings& s)
{
    // The profile is gone when this function returns, so the parameters must not rely on its
    // address after CopyProfile.
    CMySQLProfile profile;
    profile.SetHostName(KXString(s.host.c_str()));
    // Text that does not start with a number gives port 0 here, with no error; "3306" gives 3306.
    profile.SetPort(std::atoi(s.port.c_str()));
    profile.SetUserName(KXString(s.user.c_str()));
    profile.SetPassword(KXString(s.password.c_str()));
    profile.SetDefaultDatabase(KXString(s.database.c_str()));
    profile.SetVendor(L"MySQL");
    profile.SetConnectionTimeout(10);
    std::unique_ptr<CTestParms> parms(new CTestParms);
    parms->CopyProfile(&profile);
    return parms;
}

inline kxtest::DriverConnection Connect() { return kxtest::ConnectDriver<CMySQLDriver>(Parms(kxtest::MariaDB())); }

// The cast is not checked at run time, so the connection must come from
// ConnectDriver<CMySQLDriver>. A null driver stays null, so callers can test the result for a
// failed connection.
inline CMySQLDriver* My(const kxtest::DriverConnection& c) { return static_cast<CMySQLDriver*>(c.driver.get()); }

inline kxtest::DriverContractContext Context()
{
    kxtest::DriverContractContext context =
        kxtest::SQLDriverContext<CMySQLBenchmarkLoadProgressManager, CMySQLBenchmarkPropertyManager>("MySQL", Connect);
    context.itemsTableText = [](const KXString& table) {
        KXString sql;
        sql.Format(L"CREATE TABLE %s (ID int PRIMARY KEY, NAME varchar(40), AMOUNT double NOT NULL, NOTE text)",
                   table);
        return sql;
    };
    // MySQL placeholders carry no number and are matched by order alone, so the position is
    // ignored.
    context.placeholder = [](int) { return KXString(L"?"); };
    // CONNECTION_ID() returns the number that PROCESSLIST shows as ID, so its result fits the %s
    // of lockWaitSQL.
    context.sessionIdSQL = L"SELECT CONNECTION_ID()";
    // Waiting for a row lock, an update shows as updating.
    context.lockWaitSQL = L"SELECT count(*) FROM information_schema.PROCESSLIST WHERE ID = %s AND STATE = 'Updating'";
    context.cancelledErrorNumber = 1317;   // ER_QUERY_INTERRUPTED
    const kxtest::ServerSettings server = kxtest::MariaDB();
    context.host = server.host;
    context.port = server.port;
    // The settings are captured by value because the function is called after Context() has
    // returned. Only host and port are replaced; user, password and database stay those of the
    // test server.
    context.parmsWithPort = [server](const std::string& port) {
        kxtest::ServerSettings settings = server;
        settings.host = "127.0.0.1";
        settings.port = port;
        return Parms(settings);
    };
    context.newDriver = [] { return std::unique_ptr<CDatabaseDriver>(new CMySQLDriver); };
    context.sleepSQL = L"SELECT SLEEP(3)";
    // 110 is ETIMEDOUT on Linux. The argument is ignored because this text names no address.
    context.connectTimeoutText = [](const std::string&) {
        return KXString(L"Lost connection to server at 'handshake: reading initial communication packet', system "
                        L"error: 110");
    };
    return context;
}

// A test with a connected driver; its tables are dropped after the test.
class Fixture : public kxtest::SQLDriverFixture<CMySQLDriver> {
protected:
    Fixture() : SQLDriverFixture(Connect, L"kxm_t") {}
};

}  // namespace mytest
