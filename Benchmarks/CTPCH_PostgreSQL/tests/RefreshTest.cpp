// Refresh: the loaded scale held against the kept one; on a schema whose
// load recorded no scale, back to the rows of a smaller scale in batches, to
// none; and a failing statement fails the refresh.
#include "TPCHPgTestSupport.h"

#include <cmath>

namespace {

const char* const kTables[8] = {"H_Part", "H_Supplier", "H_Partsupp", "H_Customer",
                                "H_Order", "H_Lineitem", "H_Nation", "H_Region"};

bool Refresh(tpchpg::User& user, int id, double from, double to)
{
    CXact* job = user.Job(id);
    if (!job)
        return false;
    job->m_dRefreshFromScale = from;
    job->m_dRefreshToScale = to;
    return kxtest::RunJobCycle(*job, &user.m_Driver, user.m_pBenchmark, 1).AllSucceeded(1);
}

}  // namespace

TEST(TPCHPgRefresh, BackToTheRowsOfAScaleThenToNone)
{
    tpchpg::TestDatabase db(tpchpg::LoadedTemplate());
    tpchpg::Pg pg(db.Name());
    // Rows of 0.01 name rows a refresh to 0.005 deletes: refused, as long as
    // the load's scale is recorded.
    {
        tpchpg::User refused(db.Name());
        const std::string parts = pg.Text("SELECT count(*) || ':' || sum(p_partkey) FROM H_Part");
        for (int id : {901, 905, 907}) {
            EXPECT_FALSE(Refresh(refused, id, 0.005, tpchpg::kScale)) << id;
            EXPECT_TRUE(refused.m_Errors.Contains(L"the refresh would keep scale 0.005, below the scale 0.01 the "
                                                  L"tables were loaded at"))
                << refused.m_Errors.Dump();
        }
        EXPECT_EQ(pg.Text("SELECT count(*) || ':' || sum(p_partkey) FROM H_Part"), parts);
        EXPECT_EQ(pg.Number("SELECT count(*) FROM H_Nation"), 25);
    }
    ASSERT_TRUE(pg.Exec("DROP TABLE KX_PROPERTIES_14"));
    tpchpg::User user(db.Name());
    // Keep the rows of scale 0.005 out of the 0.01 loaded.
    for (int id = 901; id <= 908; ++id)
        EXPECT_TRUE(Refresh(user, id, 0.005, tpchpg::kScale)) << id << user.m_Errors.Dump();
    CDS_TPCH half;
    half.SetBenchmarkScale(0.005);
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(pg.Number(std::string("SELECT count(*) FROM ") + kTables[n]),
                  half.GetTable(TPCH_TABLES[n].generator)->GetRowCount())
            << kTables[n];
    EXPECT_EQ(pg.Number("SELECT max(o_orderkey) FROM H_Order"), TPCH_SparseOrderKey(7500));
    EXPECT_TRUE(user.m_Errors.Contains(L"Refresh Table H_Lineitem (100.00%) was completed."));
    EXPECT_TRUE(user.m_Errors.Contains(L"Refresh Table H_Order (66.67%) was completed."));
    EXPECT_TRUE(user.m_Errors.Contains(L"Refresh Table H_Part (100.00%) was completed."));

    // A range that starts above its end keeps the rows of its start.
    EXPECT_TRUE(Refresh(user, 901, 0.004, 0.003));
    EXPECT_EQ(pg.Number("SELECT count(*) FROM H_Part"), 800);
    // Start 0 empties every table, Nation and Region too.
    for (int id = 901; id <= 908; ++id)
        EXPECT_TRUE(Refresh(user, id, 0.0, 1.0)) << id << user.m_Errors.Dump();
    for (const char* table : kTables)
        EXPECT_EQ(pg.Number(std::string("SELECT count(*) FROM ") + table), 0) << table;
    EXPECT_EQ(user.m_Errors.Count(ERROR_LEVEL), 0) << user.m_Errors.Dump();
}

TEST(TPCHPgRefresh, NationAndRegionKeepTheirFixedRows)
{
    tpchpg::TestDatabase db(tpchpg::LoadedTemplate());
    tpchpg::Pg pg(db.Name());
    ASSERT_TRUE(pg.Exec("INSERT INTO H_Nation VALUES (25, 'ATLANTIS', 0, 'x'), (26, 'LEMURIA', 0, 'y')"));
    tpchpg::User user(db.Name());
    EXPECT_TRUE(Refresh(user, 907, 2.0, 0.0));
    EXPECT_EQ(pg.Number("SELECT count(*) FROM H_Nation"), 25);
    EXPECT_EQ(pg.Number("SELECT max(n_nationkey) FROM H_Nation"), 24);
}

TEST(TPCHPgRefresh, AFailingStatementFailsTheRefresh)
{
    tpchpg::TestDatabase db(tpchpg::LoadedTemplate());
    tpchpg::Pg pg(db.Name());
    tpchpg::User user(db.Name());
    ASSERT_TRUE(pg.Exec("DROP TABLE KX_PROPERTIES_14"));
    // The key column is gone: the DELETE fails inside its transaction.
    ASSERT_TRUE(pg.Exec("ALTER TABLE H_Supplier RENAME COLUMN s_suppkey TO s_key"));
    EXPECT_FALSE(Refresh(user, 902, 0.005, tpchpg::kScale));
    EXPECT_FALSE(user.m_Errors.Contains(L"Refresh Table H_Supplier"));
    EXPECT_EQ(pg.Number("SELECT count(*) FROM H_Supplier"), 100);
    // The connection is out of the failed transaction.
    EXPECT_TRUE(Refresh(user, 901, 0.005, tpchpg::kScale)) << user.m_Errors.Dump();
    EXPECT_EQ(pg.Number("SELECT count(*) FROM H_Part"), 1000);
}

// Refresh values beyond what the keys hold fail the job before it runs a
// statement: a start of 0 with such an end would have emptied the table,
// and a start beyond 64-bit keys deleted nothing yet counted as done.
TEST(TPCHPgRefresh, ValuesBeyondTheKeysChangeNothing)
{
    tpchpg::TestDatabase db(tpchpg::LoadedTemplate());
    tpchpg::Pg pg(db.Name());
    const long long parts = pg.Number("SELECT count(*) FROM H_Part");
    const long long orders = pg.Number("SELECT count(*) FROM H_Order");
    const long long lines = pg.Number("SELECT count(*) FROM H_Lineitem");
    tpchpg::User user(db.Name());
    const double values[][2] = {{0.0, 1e10}, {1e300, 1e300}, {-0.5, 1.0}, {NAN, 1.0}, {0.0, 214748.3648}};
    for (const auto& v : values) {
        for (int id : {901, 905, 906, 907, 908}) {
            const int before = user.m_Errors.Count(ERROR_LEVEL);
            EXPECT_FALSE(Refresh(user, id, v[0], v[1])) << id << " " << v[0] << " " << v[1];
            EXPECT_EQ(user.m_Errors.Count(ERROR_LEVEL), before + 1) << user.m_Errors.Dump();
        }
    }
    EXPECT_TRUE(user.m_Errors.Contains(L"Refresh H_Part: the refresh value 1e+10 is out of range: it must be from "
                                       L"0 to 214748.3647"))
        << user.m_Errors.Dump();
    EXPECT_EQ(pg.Number("SELECT count(*) FROM H_Part"), parts);
    EXPECT_EQ(pg.Number("SELECT count(*) FROM H_Order"), orders);
    EXPECT_EQ(pg.Number("SELECT count(*) FROM H_Lineitem"), lines);
    EXPECT_EQ(pg.Number("SELECT count(*) FROM H_Nation"), 25);
    EXPECT_EQ(pg.Number("SELECT count(*) FROM H_Region"), 5);
    EXPECT_GT(parts, 0);
}
