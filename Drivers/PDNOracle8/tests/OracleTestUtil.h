// A driver connected to the scripted client library, reporting to a
// recorder; every test must leave no client handle behind.
#pragma once

#include "COracle8Driver.h"
#include "DriverContract.h"
#include "KXBindParameter.h"
#include "KXDBResults.h"
#include "KXProfile.h"
#include "KXTestParms.h"

#include <OCIStandIn.h>
#include <gtest/gtest.h>
#include <wx/debug.h>

#include <memory>
#include <string>
#include <vector>

namespace si = OCIStandIn;

inline std::string U8(const KXString& text) { return text.ToUTF8(); }

// No other session holds a user lock: DBMS_LOCK answers 0 (the session
// locks of table loads).
inline void UserLocksFree() { si::OnMatch("DBMS_LOCK\\.").Out(":result", 0); }

// Keeps every record that reaches it.
class Recorder : public CErrorHandler {
public:
    void HandleError(CError* pError) override { records.push_back(*pError); }

    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const CError& e : records)
            out.push_back(U8(e.m_szErrorMessage));
        return out;
    }
    bool Has(const std::string& text) const
    {
        for (const std::string& m : Messages())
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::vector<CError> records;
};

// A new bind parameter; the caller owns it.
inline CBindParameter* NewBind(const wchar_t* name, int type, const wchar_t* value)
{
    auto* bind = new CBindParameter;
    bind->SetBindParameter(name);
    bind->SetBindType(type);
    bind->SetBaseValue(value);
    return bind;
}

const char kVersionSQL[] = "SELECT version FROM product_component_version WHERE product LIKE '%Oracle%'";
const char kPartitionSQL[] = "Select Decode(value, 'TRUE', 1, 0) From V$OPTION Where PARAMETER = 'Partitioning'";
const char kInstanceSQL[] = "Select sys_context('userenv', 'instance') From DUAL";

class OracleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wxSetAssertHandler(nullptr);
        si::Reset();
        m_baseline = si::LiveHandles();
        profile.SetDatabaseAlias(L"ORCL");
        profile.SetUserName(L"SCOTT");
        profile.SetPassword(L"tiger");
        profile.SetVendor(L"Oracle");
    }

    void TearDown() override
    {
        driver.reset();
        EXPECT_EQ(si::LiveHandles(), m_baseline) << "client handles left behind";
        si::Reset();
    }

    // A new driver (or the one given) connected with the profile; the
    // log-on's answer.
    BOOL Connect(COracle8Driver* pDriver = nullptr)
    {
        driver.reset();
        parms.CopyProfile(&profile);
        driver.reset(pDriver ? pDriver : new COracle8Driver);
        driver->AddHandler(&errors);
        return driver->Connect(&parms);
    }

    // Connects and forgets the log-on's calls and reports.
    void ConnectQuietly()
    {
        ASSERT_TRUE(Connect()) << ::testing::PrintToString(errors.Messages());
        si::Reset();
        errors.records.clear();
    }

    // Texts of the executions so far.
    static std::vector<std::string> Executed()
    {
        std::vector<std::string> texts;
        for (const si::Call& call : si::Journal(si::CallKind::Execute))
            texts.push_back(call.sql);
        return texts;
    }

    // The rows of a query through the driver's current statement, whole.
    std::vector<std::vector<std::string>> Query(const wchar_t* sql)
    {
        std::vector<std::vector<std::string>> rows;
        for (const std::vector<KXString>& row : kxtest::Query(driver.get(), sql)) {
            rows.emplace_back();
            for (const KXString& value : row)
                rows.back().push_back(U8(value));
        }
        return rows;
    }

    COracleProfile profile;
    CTestParms parms;
    Recorder errors;
    std::unique_ptr<COracle8Driver> driver;

private:
    std::size_t m_baseline = 0;
};
