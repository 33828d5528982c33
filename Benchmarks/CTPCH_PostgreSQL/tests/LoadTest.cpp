// Loading at scale 0.01: row counts, keys and contents of every table, and a
// cancelled load that resumes.
#include "TPCHPgTestSupport.h"

#include <cstdio>

namespace {

// Index n here must name the same table as TPCH_TABLES[n] and counts[n], since the loops below use
// one index for all three.
const char* const kTables[8] = {"H_Part", "H_Supplier", "H_Partsupp", "H_Customer",
                                "H_Order", "H_Lineitem", "H_Nation", "H_Region"};

// A day as the server prints a TIMESTAMP.
std::string Stamp(const kxDateTime& d) { return d.Format(L"%Y-%m-%d 00:00:00").ToUTF8(); }

// Two decimals match what round(..., 2) prints on the server, so amounts can be compared as text.
std::string Money(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// A column of the server as text, its padding removed.
std::vector<std::string> Row(tpchpg::Pg& pg, const std::string& sql)
{
    std::vector<std::vector<std::string>> rows = pg.Rows(sql);
    // No row or several rows give an empty vector, so a missing or duplicated key shows up as a
    // failed comparison instead of an access out of range.
    if (rows.size() != 1)
        return {};
    // A value of blanks only becomes empty: find_last_not_of returns npos, and npos + 1 wraps to
    // 0, so everything is erased.
    for (std::string& v : rows[0])
        v.erase(v.find_last_not_of(' ') + 1);
    return rows[0];
}

}  // namespace

// Checks the loaded tables in three ways: counts against fixed numbers, key patterns through
// aggregate queries, and sample rows against the generators run again here.
TEST(TPCHPgLoad, CountsKeysAndContentsOfEveryTable)
{
    tpchpg::TestDatabase db(tpchpg::LoadedTemplate());
    tpchpg::Pg pg(db.Name());
    // TPC-H's counts at scale 0.01; line items: four per order.
    const long long counts[8] = {2000, 100, 8000, 1500, 15000, 60000, 25, 5};
    CDS_TPCH set;
    // The generators must run at the scale of the load, or their row counts and values would not
    // match the tables.
    set.SetBenchmarkScale(tpchpg::kScale);
    for (int n = 0; n < 8; ++n) {
        // The table and its generator are each held to the fixed number, so a wrong generator
        // count cannot pass just because the load agrees with it.
        EXPECT_EQ(pg.Number(std::string("SELECT count(*) FROM ") + kTables[n]), counts[n]) << kTables[n];
        EXPECT_EQ(set.GetTable(TPCH_TABLES[n].generator)->GetRowCount(), counts[n]) << kTables[n];
    }
    // Keys: row ids, four suppliers per part, sparse order keys.
    EXPECT_EQ(pg.Text("SELECT min(p_partkey) || '-' || max(p_partkey) || '-' || count(DISTINCT p_partkey) FROM H_Part"),
              "1-2000-2000");
    EXPECT_EQ(pg.Text("SELECT min(s_suppkey) || '-' || max(s_suppkey) FROM H_Supplier"), "1-100");
    // With 8000 rows in all, 2000 parts of four different suppliers leave no room for a repeated
    // pair.
    EXPECT_EQ(pg.Number("SELECT count(*) FROM (SELECT ps_partkey FROM H_Partsupp GROUP BY ps_partkey "
                        "HAVING count(DISTINCT ps_suppkey) = 4) p"),
              2000);
    EXPECT_EQ(pg.Text("SELECT min(c_custkey) || '-' || max(c_custkey) FROM H_Customer"), "1-1500");
    // Order keys use the first 8 of every 32 numbers: 8 gives remainder 7 and passes, 9 gives 8
    // and is counted, 33 gives 0 and passes. Customers whose key divides by 3 must have no orders.
    EXPECT_EQ(pg.Number("SELECT count(*) FROM H_Order WHERE (o_orderkey - 1) % 32 >= 8 OR o_custkey % 3 = 0"), 0);
    EXPECT_EQ(pg.Text("SELECT min(o_orderkey) || '-' || max(o_orderkey) FROM H_Order"),
              "1-" + std::to_string(TPCH_SparseOrderKey(15000)));
    // The full join leaves a NULL on one side both for an order without lines and for lines
    // without an order, so 0 rules out both.
    EXPECT_EQ(pg.Number("SELECT count(*) FROM (SELECT DISTINCT l_orderkey FROM H_Lineitem) l "
                        "FULL JOIN H_Order ON o_orderkey = l_orderkey WHERE o_orderkey IS NULL OR l_orderkey IS NULL"),
              0);
    EXPECT_EQ(pg.Text("SELECT min(n_nationkey) || '-' || max(n_nationkey) FROM H_Nation"), "0-24");
    // Part and supplier pairs are unique, so the join cannot multiply lines; a total below 60000
    // would mean a line naming a pair that does not exist.
    EXPECT_EQ(pg.Number("SELECT count(*) FROM H_Lineitem, H_Partsupp WHERE l_partkey = ps_partkey "
                        "AND l_suppkey = ps_suppkey"),
              60000);

    // Rows as the generators make them, dates and texts included.
    CTB_H_Order& orders = *static_cast<CTB_H_Order*>(set.GetTable(TPCH_ORDER));
    // First, inner and last position. These are row numbers, not keys: Generate fills in the
    // sparse O_ORDERKEY that the query then looks up.
    for (__int64 i : {1LL, 7777LL, 15000LL}) {
        TPCH_ORDER_ROW o;
        ASSERT_TRUE(orders.Generate(i, o));
        // The cast to numeric is needed because PostgreSQL has no two-argument round for double
        // precision.
        EXPECT_EQ(Row(pg, "SELECT o_custkey, o_orderstatus, round(o_totalprice::numeric, 2), o_orderdate, "
                          "o_orderpriority, o_clerk, o_comment FROM H_Order WHERE o_orderkey = " +
                              std::to_string(o.O_ORDERKEY)),
                  (std::vector<std::string>{std::to_string(o.O_CUSTKEY), std::string(1, o.O_ORDERSTATUS),
                                            Money(o.O_TOTALPRICE), Stamp(o.O_ORDERDATE), o.O_ORDERPRIORITY, o.O_CLERK,
                                            o.O_COMMENT}))
            << i;
    }
    CTB_H_Lineitem& lines = *static_cast<CTB_H_Lineitem*>(set.GetTable(TPCH_LINEITEM));
    for (__int64 i : {1LL, 31234LL, 60000LL}) {
        TPCH_LINEITEM_ROW l;
        ASSERT_TRUE(lines.Generate(i, l));
        // A line is identified by order key and line number together. The expected discount is
        // sent through the server as a float, so both sides are printed by the same rules.
        EXPECT_EQ(Row(pg, "SELECT l_partkey, l_suppkey, l_quantity, l_discount, l_returnflag, l_linestatus, "
                          "l_shipdate, l_receiptdate, l_shipmode, l_comment FROM H_Lineitem WHERE l_orderkey = " +
                              std::to_string(l.L_ORDERKEY) + " AND l_linenumber = " + std::to_string(l.L_LINENUMBER)),
                  (std::vector<std::string>{std::to_string(l.L_PARTKEY), std::to_string(l.L_SUPPKEY),
                                            std::to_string(l.L_QUANTITY), pg.Text("SELECT " + Money(l.L_DISCOUNT) +
                                                                                  "::float"),
                                            l.L_RETURNFLAG, std::string(1, l.L_LINESTATUS), Stamp(l.L_SHIPDATE),
                                            Stamp(l.L_RECEIPTDATE), l.L_SHIPMODE, l.L_COMMENT}))
            << i;
    }
    TPCH_SUPPLIER_ROW s;
    ASSERT_TRUE(static_cast<CTB_H_Supplier*>(set.GetTable(TPCH_SUPPLIER))->Generate(100, s));
    EXPECT_EQ(Row(pg, "SELECT s_name, s_address, s_phone, s_comment FROM H_Supplier WHERE s_suppkey = 100"),
              (std::vector<std::string>{s.S_NAME, s.S_ADDRESS, s.S_PHONE, s.S_COMMENT}));
    EXPECT_EQ(pg.Text("SELECT n_name || '/' || r_name FROM H_Nation, H_Region WHERE n_regionkey = r_regionkey "
                      "AND n_nationkey = 6"),
              "FRANCE/EUROPE");
    // Every row's progress is recorded.
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(pg.Number(std::string("SELECT coalesce(sum(CAST(prop_value AS bigint)), 0) FROM kx_load_progress_14 "
                                        "WHERE tablename = '") + kTables[n] + "' AND prop_name = 'TOTAL_LOADED_ROWS'"),
                  counts[n])
            << kTables[n];
}

TEST(TPCHPgLoad, CancelledLoadResumesWithoutDuplicateOrGap)
{
    // With blocks of 2500, the 3500 rows waited for below fall inside the second block, rows 2501
    // to 5000.
    tpchpg::BlockSize blocks(2500);
    tpchpg::TestDatabase db;
    tpchpg::Pg pg(db.Name());
    {
        tpchpg::User creator(db.Name());
        // Job 106 creates the sixth table, H_Lineitem, which job 406 then loads; the other tables
        // are not needed.
        ASSERT_TRUE(creator.Run(106)) << creator.m_Errors.Dump();
    }
    tpchpg::User user(db.Name());
    CXact* job = user.Job(406);
    ASSERT_TRUE(job);
    tpchpg::LoadSettings settings;
    settings.scale = tpchpg::kScale;
    tpchpg::SetUpLoad(*job, 1, 1, settings);
    // Cancelled once the second block is partly committed.
    const kxtest::JobCycleResult result =
        kxpgplugin::CancelWhenCounted(user, *job, pg, "SELECT count(*) FROM H_Lineitem", 3500);
    // Stops the test unless there is exactly one result, which the next line reads by index.
    ASSERT_EQ(result.execute.size(), 1u);
    EXPECT_FALSE(result.execute[0]);
    const long long kept = pg.Number("SELECT count(*) FROM H_Lineitem");
    EXPECT_GE(kept, 3500);
    // Shows that the cancel arrived before the load was finished; otherwise the second load would
    // have nothing to resume.
    EXPECT_LT(kept, 60000);

    // Runs the same load job with the same settings on the partly filled table, without emptying
    // it first.
    ASSERT_TRUE(tpchpg::ParallelLoad(db.Name(), 406, 2, settings));
    EXPECT_EQ(pg.Number("SELECT count(*) FROM H_Lineitem"), 60000);
    // Needed beside the plain count, since a duplicate could hide a gap: 59999 different lines
    // plus one repeated also make 60000 rows, but only 59999 distinct ones.
    EXPECT_EQ(pg.Number("SELECT count(*) FROM (SELECT DISTINCT l_orderkey, l_linenumber FROM H_Lineitem) l"), 60000);
    // The lines of the orders in the blocks around the cancel are all there once.
    EXPECT_EQ(pg.Number("SELECT count(*) FROM (SELECT l_orderkey FROM H_Lineitem GROUP BY l_orderkey "
                        "HAVING count(*) <> max(l_linenumber)) g"),
              0);
}
