// Helpers of the SQL drivers' own tests against the test servers: a driver
// connected with test parameters, the contract context of its managers, a
// fixture that drops its tables, log-ons with changed settings and a port
// nobody listens on.
#pragma once

#include "DriverContract.h"
#include "TestServices.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kxtest {

// A loopback port nobody listens on.
inline std::string ClosedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return std::to_string(ntohs(addr.sin_port));
}

// The settings with a wrong password, and with a port nobody listens on.
inline std::vector<ServerSettings> FailingLogonSettings(const ServerSettings& settings)
{
    ServerSettings wrongPassword = settings;
    wrongPassword.password = "Secret-Not-This-One";
    ServerSettings unreachable = settings;
    unreachable.port = ClosedPort();
    return {wrongPassword, unreachable};
}

// A new Driver connected with parms (kept with it); null driver on failure.
template <class Driver>
DriverConnection ConnectDriver(std::unique_ptr<CTestParms> parms)
{
    DriverConnection connection;
    connection.parms = std::move(parms);
    std::unique_ptr<Driver> driver(new Driver);
    if (driver->Connect(connection.parms.get()))
        connection.driver = std::move(driver);
    return connection;
}

// The contract context of a driver whose managers are Progress and Property
// and whose binds are named by their position from 0; the caller adds the
// table text and the placeholders.
template <class Progress, class Property>
DriverContractContext SQLDriverContext(const std::string& name, std::function<DriverConnection()> connect)
{
    DriverContractContext context;
    context.name = name;
    context.connect = std::move(connect);
    context.newProgressManager = [](CDriverBase* d) -> CBenchmarkLoadProgressManager* { return new Progress(d); };
    context.newPropertyManager = [](CDriverBase* d) -> CBenchmarkPropertyManager* { return new Property(d); };
    context.bindName = [](int n) {
        KXString text;
        text.Format(L"%d", n - 1);
        return text;
    };
    return context;
}

// What a log-on with changed settings gave.
struct LogonOutcome {
    BOOL ok = FALSE;
    BOOL reconnected = FALSE;       // after a failed log-on, when tried
    std::vector<CError> records;
    KXString database;              // databaseSQL's answer after a log-on
};

// Connects a new Driver with parms (3 seconds to connect) and records what
// it reported; with reconnect, a failed log-on is followed by Reconnect.
template <class Driver>
LogonOutcome TryLogon(std::unique_ptr<CTestParms> parms, const wchar_t* databaseSQL, bool reconnect)
{
    LogonOutcome outcome;
    parms->GetProfile()->SetConnectionTimeout(3);
    Driver driver;
    RecordingHandler recorder;
    driver.AddHandler(&recorder);
    outcome.ok = driver.Connect(parms.get());
    if (outcome.ok)
        outcome.database = Query(&driver, databaseSQL).at(0).at(0);
    else if (reconnect)
        outcome.reconnected = driver.Reconnect();
    outcome.records = recorder.Records();
    return outcome;
}

// A test with a connected Driver; its tables are dropped after the test.
template <class Driver>
class SQLDriverFixture : public ::testing::Test {
protected:
    SQLDriverFixture(std::function<DriverConnection()> connect, const wchar_t* tablePrefix)
        : m_Connect(std::move(connect)), m_TablePrefix(tablePrefix)
    {
    }
    void SetUp() override
    {
        connection = m_Connect();
        ASSERT_TRUE(connection.driver);
        driver = static_cast<Driver*>(connection.driver.get());
        driver->AddHandler(&recorder);
    }
    void TearDown() override
    {
        if (!driver)
            return;
        for (const KXString& table : tables)
            driver->DropTable(table);
    }
    // A new table with the columns, named uniquely.
    KXString Table(const wchar_t* columns)
    {
        const KXString table = UniqueName(m_TablePrefix);
        tables.push_back(table);
        KXString sql;
        sql.Format(L"CREATE TABLE %s (%s)", table, columns);
        EXPECT_TRUE(RunSQL(driver, sql)) << driver->ErrorMessage().ToUTF8();
        return table;
    }
    // The first value of a query, "<none>" without one.
    KXString Value(const KXString& sql)
    {
        const QueryRows rows = Query(driver, sql);
        return rows.empty() || rows[0].empty() ? KXString(L"<none>") : rows[0][0];
    }
    KXString Count(const KXString& table)
    {
        KXString sql;
        sql.Format(L"SELECT COUNT(*) FROM %s", table);
        return Value(sql);
    }

    DriverConnection connection;
    Driver* driver = nullptr;
    RecordingHandler recorder;
    std::vector<KXString> tables;

private:
    std::function<DriverConnection()> m_Connect;
    const wchar_t* m_TablePrefix;
};

}  // namespace kxtest
