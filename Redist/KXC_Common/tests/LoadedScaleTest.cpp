// The check of a job's scale against the scale its tables were loaded at:
// runs and refreshes against a recorded scale (what passes, what is refused
// and with which words), and what the property table answers: no scale
// recorded, a table that cannot be read, a value that is no scale.
#include "FakeDatabaseDriver.h"
#include "KXBenchmark.h"
#include "KXC_LoadedScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class Recorder : public CErrorHandler {
public:
    void HandleError(CError* pError) override { m_Texts.push_back(pError->m_szErrorMessage.ToUTF8()); }
    std::vector<std::string> m_Texts;
};

// A property table held in the test: its SCALE row, or none, or a table that
// is missing or fails every query. The statements asked are kept.
class PropertyTable : public CBenchmarkPropertyManager {
public:
    bool m_bTable = true;
    bool m_bFails = false;
    bool m_bHasScale = true;
    KXString m_szScale = L"0.005";
    std::vector<std::string> m_Asked;

    bool SetProperty(const wchar_t*, const wchar_t*) override { return false; }

protected:
    bool HasDriver() override { return true; }
    bool Execute(const KXString&) override { return false; }
    bool QueryValue(const KXString& sql, KXString& strValue) override
    {
        m_Asked.push_back(sql.ToUTF8());
        if (m_bFails)
            return false;
        if (sql.Find(L"COUNT(*)") >= 0) {
            strValue = m_bHasScale ? L"1" : L"0";
            return true;
        }
        if (!m_bHasScale)
            return false;
        strValue = m_szScale;
        return true;
    }
    bool TableExist(const KXString&) override { return m_bTable; }
    bool DropTable(const KXString&) override { return false; }
    const wchar_t* TableText() override { return L""; }
};

struct Fixture {
    Fixture()
    {
        driver.AddHandler(&errors);
        job.m_szXactName = L"Refresh E_TRADE";
        job.m_pDriver = &driver;
        job.m_pBenchmark = &benchmark;
        properties.SetBenchmarkName(15);
    }
    bool Check(double scale, KXC_SCALE_USE use)
    {
        benchmark.SetBenchmarkScale(use == KXC_SCALE_RUN ? scale : 1.0);
        job.m_dRefreshFromScale = use == KXC_SCALE_RUN ? 0.0 : scale;
        return KXC_LoadedScaleFits(job, properties, use);
    }
    kxtest::FakeDatabaseDriver driver;
    Recorder errors;
    PDNBenchmark benchmark;
    CXact job;
    PropertyTable properties;
};

}  // namespace

TEST(LoadedScale, RunsAndRefreshesAgainstTheLoadedScale)
{
    const char* const above = "Refresh E_TRADE: the run's scale 0.01 is above the scale 0.005 the tables were loaded "
                              "at; run at 0.005 or below, or drop the tables and load them at 0.01.";
    const char* const below = "Refresh E_TRADE: the refresh would keep scale 0.0025, below the scale 0.005 the tables "
                              "were loaded at: rows of the loaded scale name rows it would delete. For the smaller "
                              "scale, drop the tables and load them at 0.0025.";
    const char* const keptAbove = "Refresh E_TRADE: the refresh would keep scale 0.01, above the scale 0.005 the "
                                  "tables were loaded at, and reload tables at it; refresh at 0.005, or drop the "
                                  "tables and load them at 0.01.";
    const struct {
        KXC_SCALE_USE use;
        double scale;
        const char* refusal;    // null: passes
    } cases[] = {
        {KXC_SCALE_RUN, 0.005, nullptr},
        {KXC_SCALE_RUN, 0.0025, nullptr},
        {KXC_SCALE_RUN, 0.01, above},
        // Scales that the table records alike are one scale.
        {KXC_SCALE_RUN, 0.0050000001, nullptr},
        {KXC_SCALE_REFRESH_NOT_BELOW, 0.005, nullptr},
        {KXC_SCALE_REFRESH_NOT_BELOW, 0.01, nullptr},
        {KXC_SCALE_REFRESH_NOT_BELOW, 0.0025, below},
        {KXC_SCALE_REFRESH_NOT_BELOW, 0.0, nullptr},
        {KXC_SCALE_REFRESH_LOADED, 0.005, nullptr},
        {KXC_SCALE_REFRESH_LOADED, 0.0025, below},
        {KXC_SCALE_REFRESH_LOADED, 0.01, keptAbove},
        {KXC_SCALE_REFRESH_LOADED, 0.0, nullptr},
        // No scale: the refresh's own range check refuses it.
        {KXC_SCALE_REFRESH_NOT_BELOW, -0.5, nullptr},
        {KXC_SCALE_REFRESH_LOADED, NAN, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.use) + " at " + std::to_string(c.scale));
        Fixture f;
        EXPECT_EQ(f.Check(c.scale, c.use), c.refusal == nullptr);
        EXPECT_EQ(f.errors.m_Texts, c.refusal ? std::vector<std::string>{c.refusal} : std::vector<std::string>{});
        // Keeping nothing asks nothing.
        EXPECT_EQ(f.properties.m_Asked.empty(), c.use != KXC_SCALE_RUN && !(c.scale > 0.0));
    }

    // Warehouses: the run at 2 on a load of 1.
    Fixture f;
    f.properties.m_szScale = L"1";
    EXPECT_FALSE(f.Check(2, KXC_SCALE_RUN));
    EXPECT_EQ(f.errors.m_Texts, std::vector<std::string>{"Refresh E_TRADE: the run's scale 2 is above the scale 1 the "
                                                          "tables were loaded at; run at 1 or below, or drop the "
                                                          "tables and load them at 2."});
    // Without a benchmark the job's own scale is the run's.
    Fixture own;
    own.job.m_pBenchmark = nullptr;
    own.job.m_dScale = 0.01;
    EXPECT_FALSE(KXC_LoadedScaleFits(own.job, own.properties, KXC_SCALE_RUN));
    own.job.m_dScale = 0.005;
    EXPECT_TRUE(KXC_LoadedScaleFits(own.job, own.properties, KXC_SCALE_RUN));
}

TEST(LoadedScale, WhatThePropertyTableAnswers)
{
    // No table and no row: nothing recorded, every job runs as before.
    Fixture none;
    none.properties.m_bTable = false;
    EXPECT_TRUE(none.Check(100, KXC_SCALE_RUN));
    EXPECT_TRUE(none.properties.m_Asked.empty());
    Fixture noRow;
    noRow.properties.m_bHasScale = false;
    EXPECT_TRUE(noRow.Check(100, KXC_SCALE_REFRESH_LOADED));
    EXPECT_EQ(noRow.properties.m_Asked,
              (std::vector<std::string>{"SELECT PROP_VALUE FROM KX_PROPERTIES_15 WHERE PROP_NAME = 'SCALE'",
                                        "SELECT COUNT(*) FROM KX_PROPERTIES_15 WHERE PROP_NAME = 'SCALE'"}));
    EXPECT_TRUE(noRow.errors.m_Texts.empty());

    // A table that cannot be read refuses: nothing tells the scale.
    Fixture failing;
    failing.properties.m_bFails = true;
    EXPECT_FALSE(failing.Check(0.001, KXC_SCALE_RUN));
    EXPECT_EQ(failing.errors.m_Texts,
              std::vector<std::string>{"Refresh E_TRADE: the scale the tables were loaded at could not be read from "
                                       "KX_PROPERTIES_15."});

    for (const wchar_t* value : {L"", L"abc", L"0", L"-1", L"nan", L"inf", L"1e999", L"0.005x"}) {
        SCOPED_TRACE(KXString(value).ToUTF8());
        Fixture f;
        f.properties.m_szScale = value;
        EXPECT_FALSE(f.Check(0.001, KXC_SCALE_RUN));
        EXPECT_EQ(f.errors.m_Texts,
                  std::vector<std::string>{"Refresh E_TRADE: KX_PROPERTIES_15 records '" + KXString(value).ToUTF8() +
                                           "' as the scale the tables were loaded at, which is no scale; drop the "
                                           "tables and load them again."});
    }
    Fixture blanks;
    blanks.properties.m_szScale = L" 0.005 ";
    EXPECT_TRUE(blanks.Check(0.005, KXC_SCALE_RUN));
}
