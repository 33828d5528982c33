// Running the plug-in's jobs the way the core does: the plug-in is loaded by
// name, a user has its own benchmark object (with all of its jobs) and its
// own MySQL driver connection, and each test works in a database of its own.
#pragma once

#include "KXBenchmark.h"
#include "KXJobCycle.h"
#include "KXLibrary.h"
#include "MyTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace tpccmy {

inline PDNBenchmark* NewBenchmark(const wchar_t* library = L"tpcc_mysql")
{
    static CKXLibrary mysql(L"tpcc_mysql"), pgsql(L"tpcc_pgsql");
    const CKXLibrary& plugin = KXString(library) == L"tpcc_mysql" ? mysql : pgsql;
    auto entry = plugin.GetEntry<PFN_GetBenchmarkClassInfo>("GetBenchmarkClassInfo");
    PDNBenchmark* benchmark = nullptr;
    if (!entry || !entry(&benchmark))
        ADD_FAILURE() << "GetBenchmarkClassInfo of " << KXString(library).ToUTF8() << ": "
                      << KXGetLibraryError().ToUTF8();
    return benchmark;
}

// The job with that id.
inline CXact* Job(PDNBenchmark& benchmark, int id)
{
    for (CXact* job : benchmark.GetXacts())
        if (job->GetXactID() == id)
            return job;
    ADD_FAILURE() << "no job " << id;
    return nullptr;
}

inline kxtest::DriverConnection Connect(const std::string& database)
{
    kxtest::ServerSettings settings = kxtest::MariaDB();
    if (!database.empty())
        settings.database = database;
    kxtest::DriverConnection c = kxtest::ConnectDriver<CMySQLDriver>(mytest::Parms(settings));
    EXPECT_TRUE(c.driver) << "connecting to " << settings.database;
    return c;
}

// A database of the test's own, dropped when the test ends, with a
// connection into it for setting up and checking.
class TestDatabase {
public:
    TestDatabase() : m_szName(kxtest::UniqueName(L"tpccmy").ToUTF8()), m_Admin(Connect(""))
    {
        if (m_Admin.driver) {
            EXPECT_TRUE(kxtest::RunSQL(m_Admin.driver.get(), KXString(("CREATE DATABASE " + m_szName).c_str())));
        }
        m_Check = Connect(m_szName);
    }
    ~TestDatabase()
    {
        m_Check = kxtest::DriverConnection();
        if (m_Admin.driver)
            kxtest::RunSQL(m_Admin.driver.get(), KXString(("DROP DATABASE IF EXISTS " + m_szName).c_str()));
    }
    const std::string& Name() const { return m_szName; }

    bool Exec(const std::string& sql)
    {
        const bool ok = m_Check.driver && mytest::My(m_Check)->ExecuteDirect(KXString(sql.c_str()));
        EXPECT_TRUE(ok) << sql;
        return ok;
    }
    kxtest::QueryRows Rows(const std::string& sql)
    {
        return m_Check.driver ? kxtest::Query(m_Check.driver.get(), KXString(sql.c_str())) : kxtest::QueryRows();
    }
    // The first value of the first row; "<none>" without one.
    std::string Text(const std::string& sql)
    {
        const kxtest::QueryRows rows = Rows(sql);
        return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0].ToUTF8();
    }
    long long Number(const std::string& sql) { return std::atoll(Text(sql).c_str()); }
    // The columns of a query of this database's information schema, as
    // "a,b,c" rows joined by ";".
    std::string Joined(const std::string& sql)
    {
        std::string all;
        for (const auto& row : Rows(sql)) {
            all += all.empty() ? "" : ";";
            for (size_t i = 0; i < row.size(); ++i)
                all += (i ? "," : "") + row[i].ToUTF8();
        }
        return all;
    }

private:
    std::string m_szName;
    kxtest::DriverConnection m_Admin;
    kxtest::DriverConnection m_Check;
};

// One virtual user: a driver connected to the database and a benchmark
// object with all of its jobs.
class User {
public:
    explicit User(const std::string& database) : m_Connection(Connect(database)), m_pBenchmark(NewBenchmark())
    {
        if (m_Connection.driver)
            m_Connection.driver->AddHandler(&m_Errors);
        if (m_pBenchmark)
            m_pBenchmark->RegisterTransactions(1);
    }

    CXact* Job(int id) { return m_pBenchmark ? tpccmy::Job(*m_pBenchmark, id) : nullptr; }

    // One job cycle of one iteration; true when every step succeeded.
    bool Run(int id)
    {
        CXact* job = Job(id);
        return job && m_Connection.driver
            && kxtest::RunJobCycle(*job, m_Connection.driver.get(), m_pBenchmark.get(), 1).AllSucceeded(1);
    }

    std::string Dump()
    {
        std::string all;
        for (const CError& e : m_Errors.Records())
            all += std::to_string(e.m_eErrorLevel) + " " + e.m_szErrorNumber.ToUTF8() + ": "
                + e.m_szErrorMessage.ToUTF8() + "\n";
        return all;
    }

    kxtest::RecordingHandler m_Errors;
    kxtest::DriverConnection m_Connection;
    std::unique_ptr<PDNBenchmark> m_pBenchmark;
};

// Runs the nine create-table jobs; false (with the messages) on a failure.
inline ::testing::AssertionResult CreateTables(User& user)
{
    for (int n = 0; n < 9; ++n)
        if (!user.Run(101 + n))
            return ::testing::AssertionFailure() << "create job " << 101 + n << ":\n" << user.Dump();
    return ::testing::AssertionSuccess();
}

const char* const kTables[9] = {"C_Warehouse", "C_District", "C_Customer",   "C_History", "C_New_Order",
                                "C_Order",     "C_Order_Line", "C_Item",     "C_Stock"};

}  // namespace tpccmy
