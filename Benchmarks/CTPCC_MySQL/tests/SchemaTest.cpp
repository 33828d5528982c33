// The schema jobs on a real MariaDB: nullable columns in the order of the
// texts, the nine unique indexes as the only constraints, user creation SQL,
// failing index jobs, drops.
#include "TPCCMyTestSupport.h"

#include "KXC_MySQL_DDL.h"

#include <algorithm>

namespace {

// The names before the first tab of each column clause of a create text.
std::string ColumnsOfText(const KXString& text)
{
    const std::string sql = text.ToUTF8();
    std::string columns;
    // Each pass starts at a column name and cuts it at the first tab. The C_New_Order text yields
    // "no_o_id,no_d_id,no_w_id". This relies on a comma with a blank appearing only between column
    // clauses.
    for (size_t at = sql.find('(') + 1; at != std::string::npos && at < sql.size();) {
        columns += (columns.empty() ? "" : ",") + sql.substr(at, sql.find('\t', at) - at);
        const size_t next = sql.find(", ", at);
        // Skips the comma and the blank; npos is passed on unchanged to end the loop after the
        // last clause.
        at = next == std::string::npos ? next : next + 2;
    }
    return columns;
}

// The column list of a create-index text, without blanks.
std::string ColumnsOfIndex(const KXString& text)
{
    std::string sql = text.ToUTF8();
    // Takes what lies between the first pair of parentheses, so the text must have no nested ones.
    // For C_Customer_I2 the result is "c_w_id,c_d_id,c_last,c_first,c_id", the form GROUP_CONCAT
    // returns.
    sql = sql.substr(sql.find('(') + 1, sql.find(')') - sql.find('(') - 1);
    sql.erase(std::remove(sql.begin(), sql.end(), ' '), sql.end());
    return sql;
}

// DATABASE() limits the search to the test's own database, and LOWER on both sides finds the table
// even where the server stores names in lower case.
std::string InSchema(const std::string& table)
{
    return "table_schema = DATABASE() AND LOWER(table_name) = LOWER('" + table + "')";
}

}  // namespace

TEST(TPCCMySchema, TablesAndUniqueIndexesAsTheTextsSay)
{
    tpccmy::TestDatabase db;
    tpccmy::User user(db.Name());
    ASSERT_TRUE(tpccmy::CreateTables(user));
    for (int n = 0; n < 9; ++n) {
        const std::string table = tpccmy::kTables[n];
        SCOPED_TRACE(table);
        EXPECT_EQ(db.Joined("SELECT GROUP_CONCAT(column_name ORDER BY ordinal_position) FROM "
                            "information_schema.columns WHERE " + InSchema(table)),
                  ColumnsOfText(user.Job(101 + n)->GetExecuteSQL()));
        // DISTINCT folds all columns into one row if they agree. "YES," is nullable plus an empty
        // key; a differing column would add a second row after a semicolon. This has to run before
        // the index jobs, since an index would fill column_key.
        EXPECT_EQ(db.Joined("SELECT DISTINCT is_nullable, column_key FROM information_schema.columns WHERE "
                            + InSchema(table)),
                  "YES,");
    }
    // Rows come back sorted by column name, not in the order of the IN list: c_data2, c_since,
    // ol_i_id, w_tax.
    EXPECT_EQ(db.Joined("SELECT column_type FROM information_schema.columns WHERE table_schema = DATABASE() AND "
                        "column_name IN ('c_data2', 'c_since', 'w_tax', 'ol_i_id') ORDER BY column_name"),
              "char(250);timestamp;int(11);float");

    for (int n = 0; n < 9; ++n)
        EXPECT_TRUE(user.Run(301 + n)) << n << user.Dump();
    for (int n = 0; n < 9; ++n) {
        CXact* job = user.Job(301 + n);
        const std::string index = static_cast<CXact_CreateIndexBase_MySQL*>(job)->m_szIndexName.ToUTF8();
        SCOPED_TRACE(index);
        // MAX(non_unique) is 0 only if the index is unique, and ordering by seq_in_index compares
        // the key columns in their index order.
        EXPECT_EQ(db.Joined("SELECT MAX(non_unique), GROUP_CONCAT(column_name ORDER BY seq_in_index) FROM "
                            "information_schema.statistics WHERE table_schema = DATABASE() AND index_name = '"
                            + index + "'"),
                  "0," + ColumnsOfIndex(job->GetExecuteSQL()));
    }
    // A single row means there are no primary or foreign keys beside the nine unique indexes.
    EXPECT_EQ(db.Joined("SELECT constraint_type, COUNT(*) FROM information_schema.table_constraints "
                        "WHERE table_schema = DATABASE() GROUP BY constraint_type"),
              "UNIQUE,9");
}

TEST(TPCCMySchema, FailingIndexJobsAndDrops)
{
    tpccmy::TestDatabase db;
    tpccmy::User user(db.Name());
    ASSERT_TRUE(tpccmy::CreateTables(user));
    ASSERT_TRUE(user.Run(304)) << user.Dump();

    // An index that exists already, or a missing one to drop: 0 and the
    // server's message.
    const int errors = user.m_Errors.Count(ERROR_LEVEL);
    EXPECT_FALSE(user.Run(304));
    EXPECT_TRUE(user.Run(704)) << user.Dump();
    EXPECT_FALSE(user.Run(704));
    // Two failures, the second create and the second drop, add one error record each; the
    // successful drop between them adds none.
    EXPECT_EQ(user.m_Errors.Count(ERROR_LEVEL), errors + 2);
    EXPECT_TRUE(user.m_Errors.HasMessage(L"C_Customer_I2"));
    // Creating and dropping once more shows that the failed statements left the connection and the
    // jobs usable.
    EXPECT_TRUE(user.Run(304));
    EXPECT_TRUE(user.Run(704));

    // A drop takes the table and its backup; a missing table counts as
    // dropped.
    db.Exec("CREATE TABLE C_Stock_BAK AS SELECT * FROM C_Stock");
    for (int n = 0; n < 9; ++n)
        EXPECT_TRUE(user.Run(501 + n)) << n << user.Dump();
    // The count covers the whole database, so it also proves that C_Stock_BAK went with its table.
    EXPECT_EQ(db.Number("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = DATABASE()"), 0);
    EXPECT_TRUE(user.Run(501));
    EXPECT_TRUE(user.Run(509));
}

TEST(TPCCMySchema, UserCreationSQLReplacesTheBuiltInText)
{
    tpccmy::TestDatabase db;
    tpccmy::User user(db.Name());
    // User keeps one benchmark object, so settings made through this pointer apply when Run(101)
    // looks the job up again.
    CXact* create = user.Job(101);
    const KXString builtIn = create->GetExecuteSQL();
    create->m_bUseCreationSQLMappings = TRUE;
    create->m_CreationSQLMappings.SetMap(L"C_Warehouse", 20, L"");
    ASSERT_TRUE(user.Run(101)) << user.Dump();
    EXPECT_EQ(db.Number("SELECT COUNT(*) FROM information_schema.columns WHERE " + InSchema("C_Warehouse")), 9);
    // The table must go before the next create, which would otherwise fail on the existing name.
    ASSERT_TRUE(user.Run(501));

    create->m_CreationSQLMappings.SetMap(L"C_Warehouse", 20, L"CREATE TABLE C_Warehouse (w_id INTEGER, w_extra INTEGER)");
    ASSERT_TRUE(user.Run(101)) << user.Dump();
    EXPECT_EQ(db.Joined("SELECT GROUP_CONCAT(column_name ORDER BY ordinal_position) FROM information_schema.columns "
                        "WHERE " + InSchema("C_Warehouse")),
              "w_id,w_extra");
    // The mapping acts at run time only; the job's own text stays as it was built.
    EXPECT_EQ(create->GetExecuteSQL(), builtIn);
}
