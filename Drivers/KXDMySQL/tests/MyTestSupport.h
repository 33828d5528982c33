// Connections of the MySQL driver to the test server.
#pragma once

#include "CMySQLBenchmarkLoadProgressManager.h"
#include "CMySQLBenchmarkPropertyManager.h"
#include "CMySQLDriver.h"
#include "DriverContract.h"
#include "TestServices.h"

#include <cstdlib>

namespace mytest {

// Test parameters with a MySQL profile of the test server.
inline std::unique_ptr<CTestParms> Parms(const kxtest::ServerSettings& s)
{
    CMySQLProfile profile;
    profile.SetHostName(KXString(s.host.c_str()));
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

// A driver connected with parms (kept with it); null driver on failure.
inline kxtest::DriverConnection Connect(std::unique_ptr<CTestParms> parms)
{
    kxtest::DriverConnection connection;
    connection.parms = std::move(parms);
    std::unique_ptr<CMySQLDriver> driver(new CMySQLDriver);
    if (driver->Connect(connection.parms.get()))
        connection.driver = std::move(driver);
    return connection;
}

inline kxtest::DriverConnection Connect() { return Connect(Parms(kxtest::MariaDB())); }

inline CMySQLDriver* My(const kxtest::DriverConnection& c) { return static_cast<CMySQLDriver*>(c.driver.get()); }

inline kxtest::DriverContractContext Context()
{
    kxtest::DriverContractContext context;
    context.name = "MySQL";
    context.connect = [] { return Connect(); };
    context.newProgressManager = [](CDriverBase* d) -> CBenchmarkLoadProgressManager* {
        return new CMySQLBenchmarkLoadProgressManager(d);
    };
    context.newPropertyManager = [](CDriverBase* d) -> CBenchmarkPropertyManager* {
        return new CMySQLBenchmarkPropertyManager(d);
    };
    context.itemsTableText = [](const KXString& table) {
        KXString sql;
        sql.Format(L"CREATE TABLE %s (ID int PRIMARY KEY, NAME varchar(40), AMOUNT double NOT NULL, NOTE text)",
                   table);
        return sql;
    };
    context.placeholder = [](int) { return KXString(L"?"); };
    context.bindName = [](int n) {
        KXString text;
        text.Format(L"%d", n - 1);
        return text;
    };
    return context;
}

// A test with a connected driver; its tables are dropped after the test.
class Fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection = Connect();
        ASSERT_TRUE(connection.driver);
        driver = My(connection);
        driver->AddHandler(&recorder);
    }
    void TearDown() override
    {
        if (!driver)
            return;
        for (const KXString& table : tables)
            driver->DropTable(table);
    }
    KXString Table(const wchar_t* columns)
    {
        const KXString table = kxtest::UniqueName(L"kxm_t");
        tables.push_back(table);
        KXString sql;
        sql.Format(L"CREATE TABLE %s (%s)", table, columns);
        EXPECT_TRUE(kxtest::RunSQL(driver, sql)) << driver->ErrorMessage().ToUTF8();
        return table;
    }
    // The first value of a query, "<none>" without one.
    KXString Value(const KXString& sql)
    {
        const kxtest::QueryRows rows = kxtest::Query(driver, sql);
        return rows.empty() || rows[0].empty() ? KXString(L"<none>") : rows[0][0];
    }

    kxtest::DriverConnection connection;
    CMySQLDriver* driver = nullptr;
    kxtest::RecordingHandler recorder;
    std::vector<KXString> tables;
};

}  // namespace mytest
