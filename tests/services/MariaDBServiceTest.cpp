/*
 * Logs in to the test MariaDB server through the plain C client and has it compute a value, which
 * shows that the server and its settings work.
 */
#include "TestServices.h"

#include <mysql.h>

TEST(MariaDBService, ConnectsAndRunsAQuery)
{
    auto s = kxtest::MariaDB();
    MYSQL* db = mysql_init(nullptr);
    ASSERT_NE(db, nullptr);
    ASSERT_NE(mysql_real_connect(db, s.host.c_str(), s.user.c_str(), s.password.c_str(), s.database.c_str(),
                                 static_cast<unsigned>(std::stoul(s.port)), nullptr, 0),
              nullptr)
        << mysql_error(db);
    ASSERT_EQ(mysql_query(db, "SELECT 40 + 2"), 0) << mysql_error(db);
    MYSQL_RES* res = mysql_store_result(db);
    ASSERT_NE(res, nullptr);
    MYSQL_ROW row = mysql_fetch_row(res);
    ASSERT_NE(row, nullptr);
    // mysql_query returns column values as text, so 40 + 2 arrives as the string "42".
    EXPECT_STREQ(row[0], "42");
    // The row points into the result, so this must follow the last use of row[0].
    mysql_free_result(res);
    mysql_close(db);
}
