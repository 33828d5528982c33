// Tables and indexes on the server: creation, drops of what is there and
// what is not, and the unique indexes' keys.
#include "TPCHPgTestSupport.h"

TEST(TPCHPgSchema, TablesComeAndGo)
{
    tpchpg::TestDatabase db;
    tpchpg::Pg pg(db.Name());
    tpchpg::User user(db.Name());
    // Nothing to drop is no failure.
    EXPECT_TRUE(user.Run(601)) << user.m_Errors.Dump();
    ASSERT_TRUE(tpchpg::RunJobs(user, 101, 8));
    for (const TPCH_TABLE_DEF& t : TPCH_TABLES)
        EXPECT_TRUE(pg.TableExists(t.name)) << t.name;
    EXPECT_EQ(pg.Text("SELECT format_type(atttypid, atttypmod) FROM pg_attribute "
                      "WHERE attrelid = 'h_lineitem'::regclass AND attname = 'l_orderkey'"),
              "numeric(18,0)");
    // A second creation fails, reported by the driver.
    EXPECT_FALSE(user.Run(101));
    EXPECT_TRUE(user.m_Errors.Contains(L"already exists")) << user.m_Errors.Dump();
    ASSERT_TRUE(pg.Exec("CREATE TABLE H_Part_BAK (x int)"));
    ASSERT_TRUE(tpchpg::RunJobs(user, 601, 8));
    EXPECT_FALSE(pg.TableExists("H_Part"));
    EXPECT_FALSE(pg.TableExists("H_Part_BAK"));
}

TEST(TPCHPgSchema, IndexesOfTheLoadedTables)
{
    tpchpg::TestDatabase db(tpchpg::LoadedTemplate());
    tpchpg::Pg copy(db.Name());
    EXPECT_EQ(copy.Number("SELECT count(*) FROM pg_indexes WHERE indexname LIKE 'h\\_%'"), 16);
    EXPECT_EQ(copy.Number("SELECT count(*) FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
                          "WHERE c.relname LIKE 'h\\_%' AND i.indisunique"),
              7);
    tpchpg::User user(db.Name());
    // A duplicate key keeps a unique index from being built.
    ASSERT_TRUE(user.Run(820));
    ASSERT_TRUE(copy.Exec("INSERT INTO H_Partsupp SELECT * FROM H_Partsupp WHERE ps_partkey = 1"));
    EXPECT_FALSE(user.Run(320));
    EXPECT_TRUE(user.m_Errors.Contains(L"could not create unique index")) << user.m_Errors.Dump();
    // The second drop of an index fails.
    EXPECT_TRUE(user.Run(801)) << user.m_Errors.Dump();
    EXPECT_FALSE(user.Run(801));
    EXPECT_EQ(copy.Number("SELECT count(*) FROM pg_indexes WHERE indexname LIKE 'h\\_%'"), 14);
}
