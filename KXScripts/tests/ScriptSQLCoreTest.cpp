// SQL texts and bind values of the SQL core's jobs, evaluated by the core's
// script engine through this library.
#include "FakeDatabaseDriver.h"
#include "KXJobCycle.h"
#include "KXTestParms.h"
#include "ScriptTestUtil.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using Journal = std::vector<std::wstring>;

// Runs two kinds of SQL job against a fake driver and compares the driver's journal with the texts
// and values the script calls should give. Each test gets its own parms, driver, engine and
// two-row CSV file. The file supplies a value that changes between iterations, while the other
// calls give the same one each time.
struct SQLCoreFixture : ::testing::Test {
    void SetUp() override
    {
        driver.Connect(&parms);
        engine.SetTestParms(&parms);
        // The process id keeps test processes that run side by side from overwriting or removing
        // each other's file.
        file = std::filesystem::temp_directory_path() / ("kxscripts-sqlcore-" + std::to_string(getpid()) + ".csv");
        // The temporary stream closes at the end of this statement, so both rows are on disk
        // before a script reads them.
        std::ofstream(file) << "11,'eleven'\n22,'twenty-two'\n";
    }
    void TearDown() override { std::filesystem::remove(file); }

    std::wstring FileCall(const wchar_t* rest) const { return L"$KXFileArray(\"" + file.wstring() + L"\", " + rest + L")"; }

    CTestParms parms;
    kxtest::FakeDatabaseDriver driver;
    kxtest::SeededEngine engine;
    std::filesystem::path file;
};

TEST_F(SQLCoreFixture, SQLJobSendsTheEvaluatedText)
{
    CSQLXact job;
    job.SetSQL(KXString(L"INSERT INTO t VALUES ('$KXUpper(abc)', $KXLen($KXConcat(ab, cd)), "
                        L"'$KXDate(1/1/2000, 1/1/2000)', " + FileCall(L"SEQUENTIAL, 1") + L")"));
    EXPECT_TRUE(kxtest::RunJobCycle(job, &driver, nullptr, 3, &engine).AllSucceeded(3)) << engine.GetErrorMsg().ToUTF8();
    // Three iterations over two rows: column 1 gives 11, then 22, then wraps to 11 again.
    EXPECT_EQ(driver.m_Journal, (Journal{L"execute INSERT INTO t VALUES ('ABC', 4, '01/01/2000', 11)",
                                         L"execute INSERT INTO t VALUES ('ABC', 4, '01/01/2000', 22)",
                                         L"execute INSERT INTO t VALUES ('ABC', 4, '01/01/2000', 11)"}));
}

TEST_F(SQLCoreFixture, StatementBindsTakeTheEvaluatedValues)
{
    CSQLStatementXact job;
    job.SetSQL(L"SELECT :a, :b FROM DUAL");
    for (const auto& bind : {std::make_pair(L":a", std::wstring(L"$KXMid(abcdef, 2, 3)")),
                             std::make_pair(L":b", FileCall(L"SEQUENTIAL, 2"))}) {
        CBindParameter* parameter = new CBindParameter;
        parameter->SetBindParameter(bind.first);
        parameter->SetBaseValue(KXString(bind.second));
        job.GetBindParameters()->Add(parameter);
    }
    EXPECT_TRUE(kxtest::RunJobCycle(job, &driver, nullptr, 2, &engine).AllSucceeded(2));
    // Column 2 arrives without its single quotes, and the statement is prepared and freed in each
    // iteration.
    EXPECT_EQ(driver.m_Journal, (Journal{L"prepare SELECT :a, :b FROM DUAL", L"execute 1 [cde,eleven]", L"free 1",
                                         L"prepare SELECT :a, :b FROM DUAL", L"execute 2 [cde,twenty-two]",
                                         L"free 2"}));

    // The parameter is driven by hand here, through the same phases a job cycle has; an early
    // failure must stop the test before the value is dereferenced.
    CXact owner;
    CBindParameter number;
    number.SetBindType(CBindParameter::BIND_INTEGER);
    number.SetBaseValue(L"$KXLen($KXZipCode())");
    ASSERT_TRUE(number.PreBenchmark(&owner, &engine, &driver));
    ASSERT_TRUE(number.PreIteration());
    ASSERT_TRUE(number.Execute());
    // A zip code of five characters has length 5, stored as an integer because of the bind type.
    EXPECT_EQ(5, *number.GetIntBindVar());
    number.PostIteration();
    number.PostBenchmark();
}

}  // namespace
