// The refresh jobs: tables emptied or cut back to the loaded ids in
// batches, the properties and the sequence made current.
#include "RepTestSupport.h"

#include "REP_RefreshTables_ORA8.h"

using namespace reptest;

namespace {

// The statements on the replication tables.
const char kOnTables[] = "KX_REP_TABLE";
// The batch statement expected for a current scale of 2: ids up to 2 * 1000 = 2000 stay, and
// ROWNUM caps one batch at 5000 rows. The tests compare it as exact text, so even a changed space
// in the job's statement fails them.
const char kDelete1[] =
    "DELETE FROM KX_REP_TABLE1 WHERE ID IN (SELECT ID FROM KX_REP_TABLE1 WHERE ID > 2000 AND ROWNUM <=5000)";

class RefreshTest : public RepTest {
protected:
    void SetUp() override
    {
        // The base step connects the driver and has to succeed first. The layout only goes into
        // the shared properties, which Attach hands to a job later, so a test can still replace it
        // before Run.
        RepTest::SetUp();
        SetLayout(properties, 1, 1, 1, {Varchar2(5, 1)});
    }
    // Sets the scale to keep and the highest scale loaded. Their difference times 1000 is the
    // number of rows per table the job expects to remove: (2, 3) gives 1000, (2, 2) gives none.
    void SetScales(double current, double loaded)
    {
        properties.SetCurrentScale(current);
        properties.SetLoadedMaxScale(loaded);
    }
    std::vector<std::string> Progress() const
    {
        std::vector<std::string> texts;
        for (const CError& e : errors.records)
            if (e.m_eErrorLevel == INFO_LEVEL)
                texts.push_back(U8(e.m_szErrorMessage));
        return texts;
    }
};

}  // namespace

TEST_F(RefreshTest, NoKeptRowsTruncatesEveryTable)
{
    SetLayout(properties, 3, 1, 1, {Varchar2(5, 1)});
    // A current scale of 0 keeps no id at all, so the job truncates instead of deleting in
    // batches.
    SetScales(0, 2);
    CREP_RefreshTable_ORA8 job;
    job.SetWeight(1);
    EXPECT_TRUE(Run(job).AllSucceeded(1)) << Errors();
    EXPECT_EQ(Texts(kOnTables), (std::vector<std::string>{"TRUNCATE TABLE KX_REP_TABLE1", "TRUNCATE TABLE KX_REP_TABLE2",
                                                            "TRUNCATE TABLE KX_REP_TABLE3"}));
    for (const si::Call& call : ExecuteCalls(kOnTables))
        EXPECT_EQ(call.mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
}

TEST_F(RefreshTest, RowsAboveTheKeptRangeGoInBatches)
{
    const struct {
        std::vector<ub4> batches;     // rows each DELETE finds
        std::vector<std::string> progress;
    } cases[] = {
        {{5000, 5000, 2000},
         {"Refresh Table KX_REP_TABLE1 (100.00%) was completed.", "Refresh Table KX_REP_TABLE1 (100.00%) was completed.",
          "Refresh Table KX_REP_TABLE1 (100.00%) was completed."}},
        {{0}, {"Refresh Table KX_REP_TABLE1 (0.00%) was completed."}},
        {{250}, {"Refresh Table KX_REP_TABLE1 (25.00%) was completed."}},
    };
    // One scale unit lies above the kept range, so 1000 rows count as 100%. A batch of 250 reports
    // 25.00%, while one of 5000 would be 500% and is held at 100.00%.
    SetScales(2, 3);
    for (const auto& c : cases) {
        si::Reset();
        errors.records.clear();
        // Each answer serves a single execute, so the same text finds 5000, then 5000, then 2000
        // rows. A full batch of 5000 makes the job ask again; a smaller one, 0 included, is the
        // last.
        for (ub4 rows : c.batches)
            si::On(kDelete1).Once().RowCount(rows);
        CREP_RefreshTable_ORA8 job;
        EXPECT_TRUE(Run(job).AllSucceeded(1)) << Errors();
        EXPECT_EQ(Texts(kOnTables), std::vector<std::string>(c.batches.size(), kDelete1));
        EXPECT_EQ(Progress(), c.progress);
    }
}

TEST_F(RefreshTest, AnEmptyKeptRangeCountsAsDone)
{
    // Equal scales leave 0 rows to remove, so there is no total to divide by; the progress line
    // must still read 100.00%, even though the DELETE reports 3 rows.
    SetScales(2, 2);
    si::On(kDelete1).RowCount(3);
    CREP_RefreshTable_ORA8 job;
    EXPECT_TRUE(Run(job).AllSucceeded(1)) << Errors();
    EXPECT_EQ(Progress(), std::vector<std::string>{"Refresh Table KX_REP_TABLE1 (100.00%) was completed."});
}

TEST_F(RefreshTest, AFailedBatchFailsTheJobAndACancelEndsIt)
{
    SetLayout(properties, 2, 1, 1, {Varchar2(5, 1)});
    SetScales(2, 3);
    // The error hits the first of two tables. The job must fail there and send nothing for the
    // second.
    si::On(kDelete1).Error(1555, "snapshot too old");
    CREP_RefreshTable_ORA8 job;
    EXPECT_FALSE(Run(job).execute.at(0));
    EXPECT_TRUE(errors.Has("ORA-01555")) << Errors();
    EXPECT_TRUE(Texts("KX_REP_TABLE2").empty());

    si::Reset();
    CREP_RefreshTable_ORA8 cancelled;
    // The cycle is taken apart by hand so that the cancel falls between PreBenchmark and Execute.
    // Execute then returns TRUE, because a cancel is not a failure, and no table is touched.
    Attach(cancelled);
    ASSERT_TRUE(cancelled.PreBenchmark());
    cancelled.RequestCancel();
    EXPECT_TRUE(cancelled.Execute());
    EXPECT_TRUE(Texts(kOnTables).empty());
}

TEST_F(RefreshTest, EachUserRefreshesEveryWeightThTable)
{
    // A user starts at the table of its own number and steps by the weight: user 2 with weight 3
    // takes tables 2 and 5, and the next, 8, lies beyond the 7 tables.
    const struct {
        int tables, user, weight;
        std::vector<std::string> names;
    } cases[] = {
        {7, 2, 3, {"KX_REP_TABLE2", "KX_REP_TABLE5"}},
        {7, 1, 1, {"KX_REP_TABLE1", "KX_REP_TABLE2", "KX_REP_TABLE3", "KX_REP_TABLE4", "KX_REP_TABLE5",
                   "KX_REP_TABLE6", "KX_REP_TABLE7"}},
        // A user beyond the tables refreshes none; a weight of 0 steps by 1.
        {3, 4, 1, {}},
        {3, 2, 0, {"KX_REP_TABLE2", "KX_REP_TABLE3"}},
    };
    for (const auto& c : cases) {
        SetLayout(properties, c.tables, 1, 1, {Varchar2(5, 1)});
        CREP_RefreshTable_ORA8 job;
        job.SetWeight(c.weight);
        Attach(job, c.user, 8);
        // PreBenchmark alone fills m_TableArray, so the choice of tables can be checked without
        // executing anything.
        ASSERT_TRUE(job.PreBenchmark());
        std::vector<std::string> names;
        for (const KXString& name : job.m_TableArray)
            names.push_back(U8(name));
        EXPECT_EQ(names, c.names) << c.user << "/" << c.weight;
    }
}

TEST_F(RefreshTest, BackupModeRefreshesTheCopiesThatExist)
{
    SetLayout(properties, 3, 1, 1, {Varchar2(5, 1)});
    properties.SetCreateUseBackup(TRUE);
    properties.SetIntAttribute2(1);
    // The lookup finds a row for the copies of tables 1 and 3 only. Table 2 gets no row, so its
    // copy is passed over without failing the job.
    si::OnMatch("USER_OBJECTS.*'KX_REP_TABLE(1|3)_BAK'").Rows({{1}});
    CREP_RefreshTable_ORA8 job;
    EXPECT_TRUE(Run(job).AllSucceeded(1)) << Errors();
    EXPECT_EQ(Texts("^TRUNCATE"),
              (std::vector<std::string>{"TRUNCATE TABLE KX_REP_TABLE1_BAK", "TRUNCATE TABLE KX_REP_TABLE3_BAK"}));
}

TEST_F(RefreshTest, PropertiesAndSequenceTexts)
{
    SetLayout(properties, 12, 1, 1, {Varchar2(5, 1)});
    // The fraction tells the two jobs apart: the properties table stores the whole part, '3',
    // while the sequence starts after 3.9 * 1000 rows, at 3901.
    properties.SetScale(3.9);
    CREP_Refresh_Properties_Table table;
    CREP_Refresh_Sequence sequence;
    EXPECT_TRUE(Run(table).AllSucceeded(1)) << Errors();
    EXPECT_TRUE(Run(sequence).AllSucceeded(1)) << Errors();
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{
                  "BEGIN UPDATE KX_REP_PROPERTIES SET PROP_VALUE = '12' WHERE PROP_NAME = 'Number Of Tables';  UPDATE "
                  "KX_REP_PROPERTIES SET PROP_VALUE = '3' WHERE PROP_NAME = 'Scale'; END;",
                  "DECLARE v_count number; BEGIN SELECT COUNT(*) INTO v_count FROM USER_SEQUENCES WHERE SEQUENCE_NAME "
                  "= 'KX_REP_ID_SEQ';  IF v_count > 0 THEN \t\tEXECUTE IMMEDIATE 'DROP SEQUENCE KX_REP_ID_SEQ';  END "
                  "IF;  EXECUTE IMMEDIATE 'CREATE SEQUENCE KX_REP_ID_SEQ START WITH 3901 CACHE 100'; END;"}));
    for (const si::Call& call : si::Journal(si::CallKind::Execute))
        EXPECT_EQ(call.tx, si::TxState::Committed);

    si::OnMatch("^BEGIN UPDATE").Error(942, "table or view does not exist");
    EXPECT_FALSE(Run(table).execute.at(0));
    EXPECT_TRUE(errors.Has("ORA-00942"));
}

// A refresh removes rows the load progress counts as loaded: the table's
// records go first, so the next load makes those rows again.
TEST_F(RefreshTest, TheTablesLoadProgressGoesBeforeItsRows)
{
    // Rows above 2000 are to go, which takes the batch path, so the last statement expected is the
    // DELETE on the table itself.
    SetScales(2, 3);
    si::OnMatch("USER_OBJECTS.*'KX_LOAD_(PROGRESS|BLOCKS)_16'").Rows({{1}});
    CREP_RefreshTable_ORA8 job;
    job.SetWeight(1);
    EXPECT_TRUE(Run(job).AllSucceeded(1)) << Errors();
    EXPECT_EQ(Texts("^DELETE"), (std::vector<std::string>{"DELETE FROM KX_LOAD_BLOCKS_16 WHERE TABLENAME = 'KX_REP_TABLE1'",
                                                          "DELETE FROM KX_LOAD_PROGRESS_16 WHERE TABLENAME = 'KX_REP_TABLE1'",
                                                          kDelete1}));

    // When they cannot be removed, the rows stay.
    si::Reset();
    errors.records.clear();
    si::OnMatch("USER_OBJECTS.*'KX_LOAD_(PROGRESS|BLOCKS)_16'").Rows({{1}});
    si::OnMatch("^DELETE FROM KX_LOAD_BLOCKS_16").Error(54, "resource busy and acquire with NOWAIT specified");
    CREP_RefreshTable_ORA8 failing;
    failing.SetWeight(1);
    EXPECT_FALSE(Run(failing).execute.at(0));
    EXPECT_TRUE(errors.Has("Unable to remove the load progress of table KX_REP_TABLE1")) << Errors();
    // The longer pattern is needed because the failed DELETE on the progress records also names
    // KX_REP_TABLE1, in its TABLENAME condition. Only a DELETE of the table's own rows has WHERE
    // ID after the name.
    EXPECT_TRUE(Texts(kOnTables + std::string(".*WHERE ID")).empty());
}
