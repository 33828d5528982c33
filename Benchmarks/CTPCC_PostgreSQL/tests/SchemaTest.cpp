// The schema jobs on the server: tables whose columns are in the order of
// the COPY lines, unique indexes, user creation SQL, drops.
#include "TPCCPgTestSupport.h"

#include "KXC_PostgreSQL_Load.h"

#include <sstream>

namespace {

// The column list of a loader's INSERT text: the order of its COPY lines.
std::vector<std::string> LoaderColumns(CXact* loader)
{
    // The cast is unchecked, so the caller must pass a load job; the test below uses only 401 to
    // 409.
    const std::string sql = static_cast<CXact_LoadTableBase_PostgreSQL*>(loader)->m_szSQL.ToUTF8();
    // The first pair of parentheses encloses the column list. From "INSERT INTO T (a, b) VALUES
    // (...)" the code takes "a, b" and returns {"a", "b"}.
    const size_t open = sql.find('('), close = sql.find(')');
    std::vector<std::string> columns;
    std::stringstream list(sql.substr(open + 1, close - open - 1));
    for (std::string column; std::getline(list, column, ',');)
        columns.push_back(column.substr(column.find_first_not_of(' ')));
    return columns;
}

// Unquoted names are stored in lower case by PostgreSQL, hence lower() around the table name. A
// table that does not exist gives an empty vector, not an error.
std::vector<std::string> TableColumns(tpccpg::Pg& pg, const std::string& table)
{
    std::vector<std::string> columns;
    for (const auto& row : pg.Rows("SELECT column_name FROM information_schema.columns WHERE table_name = lower('"
                                   + table + "') ORDER BY ordinal_position"))
        columns.push_back(row[0]);
    return columns;
}

// The position in this array is the offset in each job group: entry 2, C_Customer, belongs to jobs
// 103, 403 and 503. Reordering it breaks the pairing of tables and jobs.
const char* const kTables[9] = {"C_Warehouse", "C_District", "C_Customer",   "C_History", "C_New_Order",
                                "C_Order",     "C_Order_Line", "C_Item",     "C_Stock"};

}  // namespace

TEST(TPCCPgSchema, TablesTakeTheLoadersColumnOrder)
{
    // Declared first, the database object is destroyed last, after the user and the connection
    // that were built from its name.
    tpccpg::TestDatabase db;
    tpccpg::User user(db.Name());
    tpccpg::Pg pg(db.Name());
    for (int n = 0; n < 9; ++n) {
        SCOPED_TRACE(kTables[n]);
        ASSERT_TRUE(user.Run(101 + n)) << user.m_Errors.Dump();
        // Both sides are ordered lists, so two swapped columns fail even though the sets of names
        // agree.
        EXPECT_EQ(TableColumns(pg, kTables[n]), LoaderColumns(user.Job(401 + n)));
    }
    EXPECT_EQ(pg.Text("SELECT data_type || ':' || character_maximum_length FROM information_schema.columns "
                      "WHERE table_name = 'c_customer' AND column_name = 'c_data2'"),
              "character:250");
    EXPECT_EQ(pg.Text("SELECT data_type FROM information_schema.columns "
                      "WHERE table_name = 'c_order' AND column_name = 'o_entry_d'"),
              "timestamp without time zone");
}

TEST(TPCCPgSchema, IndexesAndDrops)
{
    tpccpg::TestDatabase db;
    tpccpg::User user(db.Name());
    tpccpg::Pg pg(db.Name());
    ASSERT_TRUE(tpccpg::CreateTables(user));
    for (int n = 0; n < 9; ++n)
        EXPECT_TRUE(user.Run(301 + n)) << n << user.m_Errors.Dump();
    // The escaped underscores match literally and the last one stands for any single character, so
    // c_customer_i2 is counted. The second condition leaves out indexes that are not unique.
    EXPECT_EQ(pg.Number("SELECT count(*) FROM pg_indexes WHERE indexname LIKE 'c\\_%\\_i_' "
                        "AND indexdef LIKE 'CREATE UNIQUE INDEX%'"),
              9);

    // An index that exists already, or a missing one to drop: 0 and the
    // server's message.
    const int errors = user.m_Errors.Count(ERROR_LEVEL);
    // Job 304 fails because the loop above already created its index. The first 704 drops it and
    // the second finds nothing, which makes two new errors in all. The last 304 succeeds because
    // the name is free again.
    EXPECT_FALSE(user.Run(304));
    EXPECT_TRUE(user.Run(704));
    EXPECT_FALSE(user.Run(704));
    EXPECT_EQ(user.m_Errors.Count(ERROR_LEVEL), errors + 2);
    EXPECT_TRUE(user.m_Errors.Contains(L"c_customer_i2"));
    EXPECT_TRUE(user.Run(304));

    // A drop takes the table and its backup; a missing table counts as dropped.
    pg.Exec("CREATE TABLE C_Stock_BAK AS SELECT * FROM C_Stock");
    for (int n = 0; n < 9; ++n)
        EXPECT_TRUE(user.Run(501 + n)) << n;
    for (const char* table : kTables)
        EXPECT_FALSE(pg.TableExists(table)) << table;
    EXPECT_FALSE(pg.TableExists("C_Stock_BAK"));
    // C_Warehouse is already gone here, yet the job reports success, unlike the index drop 704
    // above.
    EXPECT_TRUE(user.Run(501));
}

TEST(TPCCPgSchema, UserCreationSQLReplacesTheBuiltInText)
{
    tpccpg::TestDatabase db;
    tpccpg::User user(db.Name());
    tpccpg::Pg pg(db.Name());
    CXact* create = user.Job(101);
    // Kept for the last check, which shows that a mapping changes what the job runs but not the
    // text GetExecuteSQL returns.
    const KXString builtIn = create->GetExecuteSQL();
    create->m_bUseCreationSQLMappings = TRUE;
    // The 21 is the driver id that the benchmark reports. An empty mapped text falls back to the
    // built-in statement, as the nine columns below show.
    create->m_CreationSQLMappings.SetMap(L"C_Warehouse", 21, L"");
    ASSERT_TRUE(user.Run(101));
    EXPECT_EQ(TableColumns(pg, "C_Warehouse").size(), 9u);
    // The table has to go before the second create, which would otherwise meet an existing
    // C_Warehouse.
    ASSERT_TRUE(user.Run(501));

    create->m_CreationSQLMappings.SetMap(L"C_Warehouse", 21, L"CREATE TABLE C_Warehouse (w_id INTEGER, w_extra INTEGER)");
    ASSERT_TRUE(user.Run(101));
    EXPECT_EQ(TableColumns(pg, "C_Warehouse"), (std::vector<std::string>{"w_id", "w_extra"}));
    EXPECT_EQ(create->GetExecuteSQL(), builtIn);
}
