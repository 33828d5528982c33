// Creating and dropping the TPC-E tables and indexes on the server.
#include "TPCEPgTestSupport.h"

#include <cctype>

namespace {

// Columns of each table in id order, and which of them may be NULL (in
// name order).
const struct {
    int columns;
    // Names joined by single blanks in name order, because the test compares the whole string with
    // string_agg's output; empty for a table without nullable columns.
    const char* nullable;
} kColumns[TPCE_SCHEMA_TABLE_COUNT] = {
    {5, ""},
    {24, "c_area_1 c_area_2 c_area_3 c_ctry_1 c_ctry_2 c_ctry_3 c_email_1 c_email_2 c_ext_1 c_ext_2 c_ext_3 "
         "c_gndr c_local_1 c_local_2 c_local_3 c_m_name"},
    {6, ""}, {2, ""}, {6, ""}, {4, ""}, {3, ""}, {2, ""}, {2, ""}, {5, ""},
    {4, "ct_name"},
    {3, ""}, {6, ""}, {4, ""},
    {15, "t_trade_price"},
    {3, ""}, {6, ""}, {4, ""},
    {9, "co_open_date"},
    {3, ""}, {6, ""},
    {7, "ex_desc"},
    {14, ""}, {3, ""}, {5, ""},
    {7, "ni_author"},
    {2, ""}, {2, ""}, {16, ""},
    {5, "ad_ctry ad_line1 ad_line2"},
    {2, ""}, {3, ""}, {3, ""},
};

// PostgreSQL folds unquoted names to lower case, so the catalog holds e_sector for E_SECTOR and a
// lookup by the upper-case name would find nothing.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

TEST(TPCEPgSchema, CreatesAndDropsTheTables)
{
    tpcepg::TestDatabase db;
    tpcepg::Pg pg(db.Name());
    ASSERT_TRUE(tpcepg::CreateTables(db.Name()));
    for (int n = 0; n < TPCE_SCHEMA_TABLE_COUNT; ++n) {
        const std::string table = Lower(TPCE_TABLE_NAMES[n]);
        SCOPED_TRACE(table);
        EXPECT_EQ(pg.Number("SELECT count(*) FROM information_schema.columns WHERE table_name = '" + table + "'"),
                  kColumns[n].columns);
        // string_agg gives NULL when no row matches; coalesce turns that into the empty string
        // kColumns uses.
        EXPECT_EQ(pg.Text("SELECT coalesce(string_agg(column_name, ' ' ORDER BY column_name), '') FROM "
                          "information_schema.columns WHERE table_name = '" + table + "' AND is_nullable = 'YES'"),
                  kColumns[n].nullable);
    }
    EXPECT_EQ(pg.Text("SELECT data_type FROM information_schema.columns WHERE column_name = 'ni_item'"), "text");
    EXPECT_EQ(pg.Number("SELECT character_maximum_length FROM information_schema.columns "
                        "WHERE column_name = 'ni_summary'"),
              254);

    // A table that exists stays as it was; its job fails with the server's message.
    pg.Exec("INSERT INTO E_SECTOR VALUES ('XX', 'kept')");
    tpcepg::User user(db.Name());
    // Job 128 is 101 + 27, the create job of kColumns entry 27, E_SECTOR, whose two columns the
    // row above fills.
    EXPECT_FALSE(user.Run(128));
    EXPECT_TRUE(user.m_Errors.Contains(L"already exists"));
    EXPECT_EQ(pg.Text("SELECT rtrim(sc_name) FROM E_SECTOR"), "kept");

    // Dropping takes the backup copy and CASCADE's dependents; a missing table is no failure.
    pg.Exec("CREATE TABLE E_SECTOR_BAK AS SELECT * FROM E_SECTOR");
    // PostgreSQL refuses a plain DROP TABLE while a view depends on the table, so this view makes
    // the drop job need its CASCADE.
    pg.Exec("CREATE VIEW sectors AS SELECT * FROM E_SECTOR");
    pg.Exec("DROP TABLE E_ZIP_CODE");
    for (int n = 0; n < TPCE_SCHEMA_TABLE_COUNT; ++n)
        EXPECT_TRUE(user.Run(TPCE_ID_DROP_TABLE + n)) << n << user.m_Errors.Dump();
    // The escaped underscore matches literally, where a bare one would match any character. The
    // pattern also catches e_sector_bak, but the view has to be named separately.
    EXPECT_EQ(pg.Number("SELECT count(*) FROM pg_class WHERE relname LIKE 'e\\_%' OR relname = 'sectors'"), 0);
    EXPECT_TRUE(user.Run(TPCE_ID_DROP_TABLE + TPCE_T_E_SECTOR));
}

TEST(TPCEPgSchema, CreatesAndDropsTheIndexes)
{
    tpcepg::TestDatabase db;
    tpcepg::Pg pg(db.Name());
    ASSERT_TRUE(tpcepg::CreateTables(db.Name()));
    tpcepg::User user(db.Name());
    for (int i = 0; i < TPCE_INDEX_COUNT; ++i)
        EXPECT_TRUE(user.Run(TPCE_INDEX_DEFS[i].id)) << TPCE_INDEX_DEFS[i].name << user.m_Errors.Dump();
    // One index per job: ids 301 to 325 and 330 to 362, so 25 + 33 = 58.
    EXPECT_EQ(pg.Number("SELECT count(*) FROM pg_indexes WHERE indexname LIKE 'e\\_%' OR indexname LIKE 'pk\\_%'"),
              58);
    // The 58 less the two non-unique indexes, which jobs 315 and 325 create.
    EXPECT_EQ(pg.Number("SELECT count(*) FROM pg_indexes WHERE schemaname = 'public' AND indexdef LIKE 'CREATE UNIQUE%'"),
              56);
    EXPECT_EQ(pg.Text("SELECT indexdef FROM pg_indexes WHERE indexname = 'pk_e_holding_summary'"),
              "CREATE UNIQUE INDEX pk_e_holding_summary ON public.e_holding_summary USING btree (hs_ca_id, hs_s_symb)");

    // A second create fails.
    EXPECT_FALSE(user.Run(301));
    // A drop job's id lies 400 above its create job's, so 301 is undone by 701.
    for (int i = 0; i < TPCE_INDEX_COUNT; ++i)
        EXPECT_TRUE(user.Run(TPCE_INDEX_DEFS[i].id + 400)) << TPCE_INDEX_DEFS[i].name << user.m_Errors.Dump();
    // Counting the whole schema also shows that creating the tables made no index of its own.
    EXPECT_EQ(pg.Number("SELECT count(*) FROM pg_indexes WHERE schemaname = 'public'"), 0);

    // Equal keys: the two non-unique indexes take them, the unique ones fail.
    pg.Exec("INSERT INTO E_COMPANY_COMPETITOR VALUES (1, 2, 'A'), (1, 2, 'A')");
    // now() stays fixed within a transaction, so the two rows agree in their time as well. The
    // NULL falls on t_trade_price, the table's one nullable column.
    pg.Exec("INSERT INTO E_TRADE VALUES (1, now(), 'CMPT', 'TMB', 'Y', 'AAA', 100, 20, 7, 'x', NULL, 1, 1, 0, 'N'), "
            "(1, now(), 'CMPT', 'TMB', 'Y', 'AAA', 100, 20, 7, 'x', NULL, 1, 1, 0, 'N')");
    EXPECT_TRUE(user.Run(315));
    EXPECT_TRUE(user.Run(325));
    EXPECT_FALSE(user.Run(351));
    EXPECT_FALSE(user.Run(305));
    EXPECT_FALSE(user.Run(346));

    // Dropping an index that is not there fails with the server's message.
    tpcepg::User other(db.Name());
    EXPECT_FALSE(other.Run(730));
    EXPECT_TRUE(other.m_Errors.Contains(L"does not exist"));
}
