// Describing a table, binding its columns and sending generated rows as
// array inserts, against scripted answers.
#include "RepTestSupport.h"

#include "RepTable.h"
#include "TableLoader.h"

using namespace reptest;

namespace {

// COLUMN3 is the one generated column here that is declared NOT NULL; COLUMN1 and COLUMN2 may come
// out null, so the checks on their values first test for null.
const std::vector<si::Column> kColumns = {
    IdColumn(),
    Col("COLUMN1", SQLT_CHR, 10, 0, 0, true),
    Col("COLUMN2", SQLT_DAT, 7, 0, 0, true),
    Col("COLUMN3", SQLT_NUM, 22, 5, 2, false),
};

// Each bind takes its column's name. The date travels as text and is converted by TO_DATE in the
// statement, which is why the test later matches the bound value against a text pattern.
const char kInsert[] = "INSERT INTO KX_REP_TABLE1 (ID, COLUMN1, COLUMN2, COLUMN3) VALUES (:ID, :COLUMN1, "
                       "TO_DATE(:COLUMN2, 'YYYY/MM/DD HH24:MI:SS'), :COLUMN3)";

}  // namespace

TEST_F(RepTest, DescribeBindAndSendABatch)
{
    // The answer must be scripted before Initialize, which runs this very SELECT to learn the
    // columns.
    si::On("SELECT * FROM KX_REP_TABLE1").Columns(kColumns);
    CRepTable table(driver.get(), L"KX_REP_TABLE1");
    ASSERT_TRUE(table.Initialize()) << Errors();
    ASSERT_EQ(table.GetColumnCount(), 4);
    const std::vector<si::Call> describe = si::Journal(si::CallKind::Execute);
    ASSERT_EQ(describe.size(), 1u);
    // Describe-only mode with zero iterations gets the column list without running the query or
    // fetching a row.
    EXPECT_EQ(describe[0].mode, static_cast<ub4>(OCI_DESCRIBE_ONLY));
    EXPECT_EQ(describe[0].iters, 0u);
    // Columns are found by name whatever the case, and an unknown name gives nullptr, so callers
    // must test the result before using it.
    EXPECT_EQ((*table.GetColumns())[L"column3"]->GetPrecision(), 5);
    EXPECT_EQ((*table.GetColumns())[L"column3"]->GetScale(), 2);
    EXPECT_FALSE((*table.GetColumns())[L"COLUMN3"]->IsNullable());
    EXPECT_EQ((*table.GetColumns())[L"NOPE"], nullptr);

    // The caller owns the loader. Only 40 rows are made for its 50, so this also covers a partly
    // filled batch.
    std::unique_ptr<CTableLoader> loader(table.CreateLoader(50, 42));
    ASSERT_TRUE(loader);
    EXPECT_EQ(U8(loader->BuildSQL()), kInsert);
    loader->SetStartingRows(101);
    ASSERT_TRUE(loader->BindColumns());
    const int rows = 40;
    for (int r = 0; r < rows; ++r)
        ASSERT_TRUE(loader->MakeRecord(101 + r));
    ASSERT_TRUE(loader->SendRows(rows)) << Errors();

    const std::vector<si::Call> inserts = ExecuteCalls("^INSERT");
    ASSERT_EQ(inserts.size(), 1u);
    const si::Call& insert = inserts[0];
    // All 40 rows go in a single execute, with one iteration per row.
    EXPECT_EQ(insert.iters, static_cast<ub4>(rows));
    EXPECT_EQ(insert.mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
    EXPECT_EQ(insert.tx, si::TxState::Committed);
    ASSERT_EQ(insert.binds.size(), static_cast<size_t>(rows));
    int textNulls = 0;
    for (int r = 0; r < rows; ++r) {
        SCOPED_TRACE(r);
        // Ids run from 101 to 140 in slot order, bound as doubles.
        EXPECT_EQ(insert.Bound(r, "ID")->value, si::Value(101.0 + r));
        EXPECT_EQ(insert.Bound(r, "ID")->type, SQLT_FLT);
        const si::Value& text = insert.Bound(r, "COLUMN1")->value;
        textNulls += text.IsNull();
        if (!text.IsNull()) {
            EXPECT_GE(text.AsText().size(), 1u);
            EXPECT_LE(text.AsText().size(), 10u);
        }
        const si::Value& date = insert.Bound(r, "COLUMN2")->value;
        if (!date.IsNull()) {
            EXPECT_TRUE(std::regex_match(date.AsText(), std::regex("\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}")))
                << date.AsText();
        }
        const si::Value& number = insert.Bound(r, "COLUMN3")->value;
        ASSERT_FALSE(number.IsNull()) << "a NOT NULL column";
        EXPECT_GE(number.AsFloat(), 0.0);
        // Precision 5 with scale 2 leaves 5 - 2 = 3 digits before the point, hence the limit of
        // 999.
        EXPECT_LE(number.AsFloat(), 999.0);
    }
    // Nulls must stay below 20 of the 40 rows. The fixed seed 42 keeps the count the same from run
    // to run.
    EXPECT_LT(textNulls, rows / 2);

    // Slots are reused: the next batch starts at slot 0 again.
    ASSERT_TRUE(loader->MakeRecord(500));
    EXPECT_EQ(loader->GetRowIndex(), 0);
}

TEST_F(RepTest, SendRowsSendsExactlyTheRowsMade)
{
    si::On("SELECT * FROM KX_REP_TABLE1").Columns(kColumns);
    CRepTable table(driver.get(), L"KX_REP_TABLE1");
    ASSERT_TRUE(table.Initialize());
    std::unique_ptr<CTableLoader> loader(table.CreateLoader(3, 1));
    ASSERT_TRUE(loader && loader->BindColumns());
    ASSERT_TRUE(loader->MakeRecord(1));
    ASSERT_TRUE(loader->MakeRecord(2));
    // Two rows are waiting, so counts of 3, 1 and 0 are all refused before anything reaches the
    // server, and the two rows stay in place for the sends below.
    EXPECT_FALSE(loader->SendRows(3));
    EXPECT_FALSE(loader->SendRows(1));
    EXPECT_FALSE(loader->SendRows(0));
    EXPECT_TRUE(ExecuteCalls("^INSERT").empty());

    // A failed batch keeps its rows for another try.
    si::OnMatch("^INSERT").Once().Error(1653, "unable to extend table");
    EXPECT_FALSE(loader->SendRows(2));
    EXPECT_TRUE(errors.Has("ORA-01653")) << Errors();
    // The scripted error applies to one insert only, so this retry succeeds. No MakeRecord comes
    // between, so its two iterations must be the rows kept from the failed send.
    EXPECT_TRUE(loader->SendRows(2));
    EXPECT_EQ(ExecuteCalls("^INSERT").back().iters, 2u);

    // Without auto commit the rows wait for a later commit.
    loader->SetAutoCommit(FALSE);
    // The successful send emptied the batch, so this record is alone in the next one and the
    // matching count is 1.
    ASSERT_TRUE(loader->MakeRecord(3));
    ASSERT_TRUE(loader->SendRows(1));
    EXPECT_EQ(ExecuteCalls("^INSERT").back().mode, static_cast<ub4>(OCI_DEFAULT));
    EXPECT_EQ(ExecuteCalls("^INSERT").back().tx, si::TxState::Pending);
}

TEST_F(RepTest, DescribeFailuresAreReportedAndFreeTheStatement)
{
    si::On("SELECT * FROM KX_REP_TABLE9").Error(942, "table or view does not exist");
    CRepTable missing(driver.get(), L"KX_REP_TABLE9");
    EXPECT_FALSE(missing.Initialize());
    EXPECT_TRUE(errors.Has("Unable Describe table while Initialize!")) << Errors();
    EXPECT_TRUE(errors.Has("ORA-00942"));
    // The table object is still in scope here, so the handle was freed by the failed Initialize
    // itself and not by a destructor.
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);

    CRepTable noDriver(nullptr, L"KX_REP_TABLE1");
    EXPECT_FALSE(noDriver.Initialize());
}

TEST_F(RepTest, AColumnTheLoaderCannotFillRefusesTheLoader)
{
    // The BLOB column sits between two other columns. Describing the table still succeeds; it is
    // CreateLoader that refuses, returning nullptr and naming the column and its type code.
    si::On("SELECT * FROM KX_REP_TABLE1").Columns({IdColumn(), Col("COLUMN1", SQLT_BLOB, 4000), Col("COLUMN2", SQLT_CHR, 5)});
    CRepTable table(driver.get(), L"KX_REP_TABLE1");
    ASSERT_TRUE(table.Initialize());
    EXPECT_EQ(table.CreateLoader(10, 1), nullptr);
    EXPECT_TRUE(errors.Has("column COLUMN1 has a data type (113) the loader does not support")) << Errors();
}

TEST_F(RepTest, LoadersWithDifferentSeedsMakeDifferentRows)
{
    // NOT NULL ensures there is text to compare for every seed.
    si::On("SELECT * FROM KX_REP_TABLE1").Columns({IdColumn(), Col("COLUMN1", SQLT_CHR, 30, 0, 0, false)});
    CRepTable table(driver.get(), L"KX_REP_TABLE1");
    ASSERT_TRUE(table.Initialize());
    std::vector<std::string> firsts;
    // Seed 1 runs twice and seed 2 once, all with id 1, so the seed is the only thing that can
    // change the text.
    for (long long seed : {1LL, 1LL, 2LL}) {
        std::unique_ptr<CTableLoader> loader(table.CreateLoader(1, seed));
        ASSERT_TRUE(loader && loader->BindColumns());
        loader->SetStartingRows(1);
        ASSERT_TRUE(loader->MakeRecord(1));
        ASSERT_TRUE(loader->SendRows(1));
        // The journal keeps the inserts of earlier passes, so the last entry is the one just sent.
        firsts.push_back(ExecuteCalls("^INSERT").back().Bound(0, "COLUMN1")->value.AsText());
    }
    EXPECT_EQ(firsts[0], firsts[1]);
    EXPECT_NE(firsts[0], firsts[2]);
}
