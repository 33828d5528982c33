// The block loader's rows per commit: taken from the configuration once per
// load, so a setting changed while a load runs takes effect with the next.
#include "OracleLoadTestUtil.h"

#include "KXC_ORA8_Columns.h"
#include "KXC_ORA8_Load.h"
#include "KXJobCycle.h"
#include "PDNDataset.h"

#include <algorithm>
#include <regex>

namespace {

using oraload::Claim;
using oraload::NoMoreBlocks;

// Rows 1.. nRows of nothing but their id.
class IdTable : public PDNTable {
public:
    explicit IdTable(__int64 nRows) : PDNTable(nullptr, nRows, false) {}
    BOOL MakeRow(__int64 nID) override { return nID >= 1 && nID <= GetRowCount(); }
};

// Loads T (ID) from the id table; while making row nChangeAt it changes the
// configured rows per commit to nChangeTo.
class IdLoader : public CXact_LoadTableBaseEx_ORA8 {
public:
    IdLoader() : CXact_LoadTableBaseEx_ORA8(50, 1000), m_Table(100), m_Columns({{":id", SQLT_INT, 8}}, 1000)
    {
        m_szTableName = L"T";
        m_szSQL = L"INSERT INTO T(ID) VALUES (:id)";
        m_nBenchmarkID = 10;
        m_nXactSetNumber = 1;
        m_nXactSetCount = 1;
    }

    BOOL InitializeDataSet(double fScale) override
    {
        (void)fScale;
        m_pTable = &m_Table;
        m_Table.Reset();
        return TRUE;
    }
    BOOL BindColumns(OCIStmt* pStmt) override { return m_Columns.BindForLoad(*this, pStmt); }
    BOOL SetRowData(int nRowIndex, __int64 nKey) override
    {
        if (nKey == m_nChangeAt)
            KXGetConfig()->WriteProfileInt(L"Settings", L"RowsPerCommit", m_nChangeTo);
        if (!m_Table.MakeRow(nKey))
            return FALSE;
        m_Columns.At(nRowIndex).BigInt(nKey);
        return TRUE;
    }

    __int64 m_nChangeAt = 0;
    int m_nChangeTo = 0;

private:
    IdTable m_Table;
    CKXOraColumnArrays m_Columns;
};

class KXCOraLoad : public OracleTest {
protected:
    void SetUp() override
    {
        OracleTest::SetUp();
        ConnectQuietly();
    }

    // One job cycle of the loader with one block to claim; the rows of each
    // array execution.
    std::vector<ub4> Load(IdLoader& job)
    {
        si::Reset();
        oraload::ProgressTablesExist(10);
        Claim(1);
        NoMoreBlocks();
        const kxtest::JobCycleResult result = kxtest::RunJobCycle(job, driver.get(), nullptr, 1);
        EXPECT_TRUE(result.AllSucceeded(1)) << ::testing::PrintToString(errors.Messages());
        std::vector<ub4> sizes;
        for (const si::Call& call : si::Journal(si::CallKind::Execute))
            if (call.sql == "INSERT INTO T(ID) VALUES (:id)")
                sizes.push_back(call.iters);
        return sizes;
    }

    oraload::LoadSettings settings{100, "kxc_ora8_load"};
};

TEST_F(KXCOraLoad, RowsPerCommitIsReadOncePerLoad)
{
    IdLoader job;
    settings.RowsPerCommit(30);
    job.m_nChangeAt = 40;
    job.m_nChangeTo = 10;
    // The change while row 40 is made leaves this load's batches of 30.
    EXPECT_EQ(Load(job), (std::vector<ub4>{30, 30, 30, 10}));

    // The next load of the same job takes the new setting.
    job.m_nChangeAt = 0;
    EXPECT_EQ(Load(job), (std::vector<ub4>(10, 10)));
}

// The table's user lock around a load: the last set takes it alone before
// anything else of its preparation and keeps it shared once the run is
// published; another set takes it shared when it joins; each lets it go
// when its load ends. While another session holds it, the last set is
// refused before its preparation changes anything.
TEST_F(KXCOraLoad, ALoadHoldsItsTablesUserLock)
{
    // The steps on the table's lock (the first one tried), with the run's
    // publication and claims between them.
    const auto lockSteps = [] {
        const std::regex lock("^BEGIN :result := DBMS_LOCK\\.(REQUEST|CONVERT|RELEASE)\\(([0-9]+)(, ([46]), 0)?");
        std::vector<std::string> steps;
        std::string table;
        for (const si::Call& call : si::Journal(si::CallKind::Execute)) {
            std::smatch m;
            if (std::regex_search(call.sql, m, lock)) {
                if (table.empty() && m[3].matched)
                    table = m[2];
                if (m[2] != table)
                    continue;
                steps.push_back(m[1] == "REQUEST" ? (m[4] == "6" ? "alone" : "shared")
                                                  : m[1] == "CONVERT" ? "kept shared" : "released");
            } else if (call.sql.rfind("INSERT INTO KX_LOAD_PROGRESS_10", 0) == 0 &&
                       call.sql.find("'PREPARED_AT'") != std::string::npos) {
                steps.push_back("published");
            } else if (call.sql.rfind("DECLARE v_version", 0) == 0) {
                steps.push_back("claim");
            }
        }
        steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
        return steps;
    };
    const std::string tryAlone = "^BEGIN :result := DBMS_LOCK\\.REQUEST\\([0-9]+, 6, 0, FALSE";
    {
        SCOPED_TRACE("the last set");
        IdLoader job;
        Load(job);
        EXPECT_EQ(lockSteps(), (std::vector<std::string>{"alone", "published", "kept shared", "claim", "released"}));
    }
    {
        SCOPED_TRACE("set 1 of 2 joins run 1");
        IdLoader job;
        job.m_nXactSetCount = 2;
        si::Reset();
        oraload::ProgressTablesExist(10);
        si::On(oraload::Exists("T")).Rows({{1}});
        si::On("SELECT MAX(VERSION) FROM KX_LOAD_PROGRESS_10 WHERE TABLENAME = 'T' AND SETNUMBER = 2").Rows({{1}});
        Claim(1);
        NoMoreBlocks();
        EXPECT_TRUE(kxtest::RunJobCycle(job, driver.get(), nullptr, 1).AllSucceeded(1))
            << ::testing::PrintToString(errors.Messages());
        EXPECT_EQ(lockSteps(), (std::vector<std::string>{"shared", "claim", "released"}));
    }
    {
        SCOPED_TRACE("another load runs");
        IdLoader job;
        si::Reset();
        si::OnMatch(tryAlone).Out(":result", 1);
        oraload::ProgressTablesExist(10);
        const kxtest::JobCycleResult result = kxtest::RunJobCycle(job, driver.get(), nullptr, 1);
        ASSERT_EQ(result.preIteration.size(), 1u);
        EXPECT_FALSE(result.preIteration[0]);
        EXPECT_TRUE(errors.Has("Table T was not loaded: another load of it is running")) << U8(errors.Messages()[0]);
        for (const si::Call& call : si::Journal(si::CallKind::Execute))
            EXPECT_EQ(call.sql.find("KX_LOAD_BLOCKS_10"), std::string::npos) << call.sql;
        EXPECT_EQ(lockSteps(), std::vector<std::string>{"alone"});
    }
}

}  // namespace
