// The behaviour every database driver promises through CDatabaseDriver and
// its managers, written once and run against each driver: the statement
// cycle, failures and their messages, statement jobs with typed binds,
// NULLs and long texts, the result page, the benchmark property table and
// the load-progress protocol (set-up, claims, resume of an interrupted
// block, concurrent claims).
//
// This header holds the per-driver context and helpers; the suite itself is
// DriverContractSuite.h, which one source of a test program includes before
// it instantiates the suite with the context of its driver:
//
//   INSTANTIATE_TEST_SUITE_P(PostgreSQL, DriverContract, ::testing::Values(MyContext()));
//
// Tables are named per process, so suites of several programs can share a
// server.
#pragma once

#include "KXBenchmarkProperties.h"
#include "KXBindParameter.h"
#include "KXCoreFunctions.h"
#include "KXDBResults.h"
#include "KXDatabaseDriver.h"
#include "KXJobCycle.h"
#include "KXLoadProgress.h"
#include "KXPropertyManager.h"
#include "KXSQLStatementXact.h"
#include "KXScriptEngine.h"
#include "KXTestParms.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kxtest {

// A connected driver with the test parameters it was connected with.
struct DriverConnection {
    std::unique_ptr<CTestParms> parms;
    std::unique_ptr<CDatabaseDriver> driver;    // goes first
};

struct DriverContractContext {
    std::string name;
    // A new driver, connected; null driver when the connection failed.
    std::function<DriverConnection()> connect;
    std::function<CBenchmarkLoadProgressManager*(CDriverBase*)> newProgressManager;
    std::function<CBenchmarkPropertyManager*(CDriverBase*)> newPropertyManager;
    // Creation text of a fixture table with the columns ID (integer key),
    // NAME (text of up to 40 characters, null allowed), AMOUNT (floating
    // point) and NOTE (text of at least 10000 characters, null allowed).
    std::function<KXString(const KXString& table)> itemsTableText;
    // The placeholder of bind number n (from 1) in SQL text, and the name
    // its bind parameter carries.
    std::function<KXString(int n)> placeholder;
    std::function<KXString(int n)> bindName;
    // Several connections can claim blocks at the same time.
    bool concurrentClaims = true;
    // A query giving the session's own id, and one counting the sessions of
    // the id ("%s") that wait for a lock.
    KXString sessionIdSQL;
    KXString lockWaitSQL;
    // The error number of a statement the server stopped on request.
    int cancelledErrorNumber = 0;
    // The test server's host and port; test parameters of a server on
    // another port of 127.0.0.1 with the test server's other settings; a new
    // driver, not connected.
    std::string host, port;
    std::function<std::unique_ptr<CTestParms>(const std::string& port)> parmsWithPort;
    std::function<std::unique_ptr<CDatabaseDriver>()> newDriver;
    // A statement that runs for about three seconds.
    KXString sleepSQL;
    // Whether Reconnect connects again (else it answers 1 and does nothing).
    bool reconnects = true;
    // The error text of a log-on to 127.0.0.1:port whose connect time-out
    // passed.
    std::function<KXString(const std::string& port)> connectTimeoutText;
};

inline void PrintTo(const DriverContractContext& context, std::ostream* os) { *os << context.name; }

// A name unique to this process and call, short enough for every dialect.
inline KXString UniqueName(const wchar_t* prefix)
{
    static std::atomic<int> counter(0);
    KXString name;
    name.Format(L"%s_%d_%d", prefix, static_cast<int>(getpid()), ++counter);
    return name;
}

// A benchmark number unique to this process and call.
inline int UniqueBenchmark()
{
    static std::atomic<int> counter(0);
    return (static_cast<int>(getpid()) % 1000000) * 100 + (++counter % 100);
}

typedef KXTextRows QueryRows;

// Runs a statement through the driver's current statement.
inline BOOL RunSQL(CDatabaseDriver* driver, const KXString& sql)
{
    driver->SetSQL(sql, nullptr);
    const BOOL ok = driver->ExecuteSQL(FALSE);
    driver->CloseSQL();
    return ok;
}

// The rows of a query, whole (no truncation).
inline QueryRows Query(CDatabaseDriver* driver, const KXString& sql)
{
    QueryRows rows;
    driver->SetSQL(sql, nullptr);
    if (driver->ExecuteSQL(FALSE)) {
        while (driver->FetchRow()) {
            CDBResultRow row;
            row.SetTruncateData(FALSE);
            driver->RetrieveOneRow(row);
            std::vector<KXString> columns;
            for (INT_PTR i = 0; i < row.GetColumnCount(); ++i)
                columns.push_back(row.GetColumnData(static_cast<int>(i)));
            rows.push_back(columns);
        }
    }
    driver->CloseSQL();
    return rows;
}

// Keeps every record that passes.
class RecordingHandler : public CErrorHandler {
public:
    void HandleError(CError* pError) override
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Records.push_back(*pError);
        }
        CErrorHandler::HandleError(pError);
    }
    std::vector<CError> Records()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Records;
    }
    int Count(eErrorLevel level)
    {
        int n = 0;
        for (const CError& e : Records())
            n += e.m_eErrorLevel == level;
        return n;
    }
    bool HasMessage(const wchar_t* text)
    {
        for (const CError& e : Records())
            if (e.m_szErrorMessage.Find(text) >= 0)
                return true;
        return false;
    }

private:
    std::mutex m_Lock;
    std::vector<CError> m_Records;
};

}  // namespace kxtest
