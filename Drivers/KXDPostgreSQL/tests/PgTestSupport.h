// Connections of the PostgreSQL driver to the test server.
#pragma once

#include "CPostgreSQLBenchmarkLoadProgressManager.h"
#include "CPostgreSQLBenchmarkPropertyManager.h"
#include "CPostgreSQLDriver.h"
#include "DriverContract.h"
#include "TestServices.h"

namespace pgtest {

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

// A driver connected with parms (kept with it); null driver on failure.
inline kxtest::DriverConnection Connect(std::unique_ptr<CTestParms> parms)
{
    kxtest::DriverConnection connection;
    connection.parms = std::move(parms);
    std::unique_ptr<CPostgreSQLDriver> driver(new CPostgreSQLDriver);
    if (driver->Connect(connection.parms.get()))
        connection.driver = std::move(driver);
    return connection;
}

inline kxtest::DriverConnection Connect() { return Connect(Parms(kxtest::PostgreSQL())); }

inline CPostgreSQLDriver* Pg(const kxtest::DriverConnection& c)
{
    return static_cast<CPostgreSQLDriver*>(c.driver.get());
}

inline kxtest::DriverContractContext Context()
{
    kxtest::DriverContractContext context;
    context.name = "PostgreSQL";
    context.connect = [] { return Connect(); };
    context.newProgressManager = [](CDriverBase* d) -> CBenchmarkLoadProgressManager* {
        return new CPostgreSQLBenchmarkLoadProgressManager(d);
    };
    context.newPropertyManager = [](CDriverBase* d) -> CBenchmarkPropertyManager* {
        return new CPostgreSQLBenchmarkPropertyManager(d);
    };
    context.itemsTableText = [](const KXString& table) {
        KXString sql;
        sql.Format(L"CREATE TABLE %s (ID int PRIMARY KEY, NAME varchar(40), AMOUNT float8 NOT NULL, NOTE text)", table);
        return sql;
    };
    context.placeholder = [](int n) {
        KXString text;
        text.Format(L"$%d", n);
        return text;
    };
    context.bindName = [](int n) {
        KXString text;
        text.Format(L"%d", n - 1);
        return text;
    };
    return context;
}

}  // namespace pgtest
