/*
 * Exercises CSQLXact through its archive form, its keyed properties, its scripted execution and
 * its copy and conversion paths. The execution tests give a job the driver and script engine of a
 * DriverFixture, then compare the driver's journal and the recorded messages with expected text.
 * The cycle goes from PreBenchmark through Execute to PostBenchmark, called by hand or by
 * RunJobCycle. The selected configuration is shared beyond one job, so the test that changes it
 * selects an empty one before it ends.
 */
#include "DBCoreTestUtil.h"

#include "KXArchive.h"
#include "KXConfig.h"
#include "KXJobCycle.h"
#include "KXUserXact.h"

namespace {

// Selects a configuration file holding the given lines.
void UseConfig(const TempDir& dir, const std::string& lines)
{
    const std::string path = dir.Path("zrvagent.conf");
    WriteText(path, lines);
    // A failed ASSERT_TRUE returns from this helper only; the calling test continues.
    ASSERT_TRUE(KXGetConfig()->SetProfile(path.c_str()));
}

}  // namespace

TEST(SQLXact, StoringTakesTheConfiguredRowLimit)
{
    TempDir dir;
    // Without the setting the limit becomes -1, and with DefaultRowCount=25 it becomes 25. The 7
    // set on the job survives in neither case.
    for (const auto& c : {std::make_pair(std::string(""), -1), std::make_pair(std::string("[Settings]\nDefaultRowCount=25\n"), 25)}) {
        SCOPED_TRACE(c.first);
        UseConfig(dir, c.first);
        CSQLXact job;
        job.SetSQL(L"SELECT 1");
        job.SetMaxRowCount(7);
        job.SetName(L"q");
        // Storing changes the job itself, so the limit is read after this call, from both the job
        // and its loaded copy.
        const std::string text = Store(job);
        EXPECT_EQ(job.GetMaxRowCount(), c.second);
        auto loaded = Load<CSQLXact>(text);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(W(loaded->GetSQL()), L"SELECT 1");
        EXPECT_EQ(loaded->GetMaxRowCount(), c.second);
        EXPECT_EQ(W(loaded->GetName()), L"q");
        EXPECT_EQ(loaded->GetSQLType(), KX_SQLTYPE_SQL);
    }
    // The last pass left DefaultRowCount=25 selected, which would otherwise reach later tests in
    // the process.
    UseConfig(dir, "");
}

TEST(SQLXact, PropertiesByKey)
{
    CSQLXact job;
    const struct {
        const wchar_t* key;
        // Keys match in either case, an empty key changes nothing, and a number is read up to its
        // first non-digit, so "12abc" gives 12.
        const wchar_t* value;
    } sets[] = {{L"sql", L"SELECT 2"}, {L"MaxRowCount", L"12abc"}, {L"", L"ignored"}, {L"NAME", L"named"}};
    for (const auto& s : sets) {
        KXString key = s.key, value = s.value;
        job.SetProperty(key, value);
    }
    EXPECT_EQ(W(job.GetSQL()), L"SELECT 2");
    EXPECT_EQ(job.GetMaxRowCount(), 12);
    EXPECT_EQ(W(job.GetName()), L"named");
    EXPECT_EQ(job.GetDriverType(), 1);
    EXPECT_EQ(W(job.m_szModuleName), L"KXDBCore.dll");
    EXPECT_EQ(job.m_nImageNumber, 4254);
}

TEST(SQLXact, EachExecutionSendsTheEvaluatedText)
{
    DriverFixture f;
    CSQLXact job;
    // The script runs anew for each execution, so two iterations send 1 and then 2.
    job.SetSQL(L"SELECT $KXSeq()");
    const auto run = kxtest::RunJobCycle(job, &f.driver, nullptr, 2, &f.engine);
    EXPECT_TRUE(run.AllSucceeded(2));
    EXPECT_EQ(f.driver.m_Journal, (std::vector<std::wstring>{L"execute SELECT 1", L"execute SELECT 2"}));
    EXPECT_EQ(job.GetKXScriptHandle(), 0) << "PostBenchmark removes the script";
    EXPECT_TRUE(f.engine.texts.empty());
    EXPECT_EQ(f.engine.m_nLastResult, TRUE);

    CSQLXact plain;
    plain.SetSQL(L"SELECT 3");
    EXPECT_TRUE(kxtest::RunJobCycle(plain, &f.driver, nullptr, 1, &f.engine).AllSucceeded(1));
    EXPECT_EQ(f.driver.m_Journal.back(), L"execute SELECT 3");
}

TEST(SQLXact, ScriptErrorsStopTheStepAndAreReported)
{
    DriverFixture f;
    CSQLXact job;
    job.SetDriver(&f.driver);
    job.SetScriptEngine(&f.engine);
    // Each marker makes one phase fail. PreBenchmark still succeeds, so the test can reach both
    // failures in turn.
    job.SetSQL(L"SELECT $KXSeq() $FAIL_EXECUTE $FAIL_POST_BENCHMARK");
    ASSERT_TRUE(job.PreBenchmark());
    EXPECT_FALSE(job.Execute());
    // The script error ends Execute before the driver is asked to run anything.
    EXPECT_EQ(f.driver.m_nDynamicCalls, 0);
    EXPECT_EQ(f.errors.Messages(ERROR_LEVEL), std::vector<std::wstring>{L"SCRIPT ERROR> EXECUTE failed"});

    const int handle = job.GetKXScriptHandle();
    EXPECT_FALSE(job.PostBenchmark());
    EXPECT_EQ(job.GetKXScriptHandle(), handle) << "the handle stays after a failed PostBenchmark";
    EXPECT_EQ(f.errors.Messages(CRITICAL_LEVEL), std::vector<std::wstring>{L"SCRIPT ERROR> POST_BENCHMARK failed"});

    // Messages are compared as whole lists, so the first job's error has to go before the second
    // job adds its own.
    f.errors.records.clear();
    CSQLXact secret;
    secret.SetDriver(&f.driver);
    secret.SetScriptEngine(&f.engine);
    // The failing text contains the password, which the message must show masked.
    secret.SetSQL(L"SELECT $KXPassword() $FAIL_EXECUTE");
    ASSERT_TRUE(secret.PreBenchmark());
    EXPECT_FALSE(secret.Execute());
    EXPECT_EQ(f.errors.Messages(ERROR_LEVEL), std::vector<std::wstring>{L"SCRIPT ERROR> EXECUTE failed for ********"});
    secret.PostBenchmark();
}

TEST(SQLXact, CopiesAndConversion)
{
    CSQLXact job;
    // The outer spaces tell the paths apart: a copy keeps them, while conversion trims GetSQL but
    // leaves them in GetStatementText.
    job.SetSQL(L"  SELECT 1  ");
    job.SetMaxRowCount(5);
    job.SetName(L"q");
    CSQLXact copy(job);
    EXPECT_EQ(W(copy.GetSQL()), L"  SELECT 1  ");
    EXPECT_EQ(copy.GetMaxRowCount(), 5);

    CSQLStatementXact other;
    other.SetName(L"other");
    CSQLXact target;
    target.SetSQL(L"kept");
    target.CopyObject(&other);
    EXPECT_EQ(W(target.GetName()), L"other");
    EXPECT_EQ(W(target.GetSQL()), L"kept") << "a job of another SQL type copies only the base state";

    // The caller owns the converted job. The cast below only borrows it, and the source job stays
    // unchanged.
    std::unique_ptr<CXact> converted(job.ConvertToSQLStatement());
    auto* statement = dynamic_cast<CSQLStatementXact*>(converted.get());
    ASSERT_NE(statement, nullptr);
    EXPECT_EQ(W(statement->GetSQL()), L"SELECT 1");
    EXPECT_EQ(W(statement->GetStatementText()), L"  SELECT 1  ");
    EXPECT_EQ(statement->GetSQLType(), KX_SQLTYPE_PREPARE);
    EXPECT_TRUE(statement->GetExecuteAfterPrepare());
    EXPECT_TRUE(statement->IsFreeAfterExecute());
    EXPECT_EQ(statement->GetMaxRowCount(), 5);
    EXPECT_EQ(W(statement->GetName()), L"q");
    EXPECT_EQ(W(job.GetSQL()), L"  SELECT 1  ");
}
