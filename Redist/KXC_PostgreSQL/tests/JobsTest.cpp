// What the PostgreSQL plug-ins' jobs share, against the test server:
// statements prepared into slots and rows read from owned results.
#include "PgTestSupport.h"

#include "KXC_PostgreSQL_Jobs.h"

using kxtest::Query;

namespace {

class PgJobs : public pgtest::Fixture {
protected:
    // The view pg_prepared_statements lists the statements of the current session only, so the
    // count is meaningful only on the connection that prepared them.
    KXString PreparedCount()
    {
        return Value(L"SELECT COUNT(*) FROM pg_prepared_statements WHERE name LIKE 'prepare_%'");
    }
};

}  // namespace

TEST_F(PgJobs, PreparesIntoSlotsAndClearsThem)
{
    // The tests compare with this starting count, since the session may already hold statements
    // whose names match.
    const KXString before = PreparedCount();
    CKXC_PG_Statements statements;
    CStatement* first = nullptr;
    CStatement* second = nullptr;
    long id = 41;
    char name[8] = "abc";
    ASSERT_TRUE(statements.Prepare(*driver, first, "SELECT $1::int + 1", {KXC_PG_Long(id)}, L"first"));
    ASSERT_TRUE(statements.Prepare(*driver, second, "SELECT upper($1::varchar)", {KXC_PG_Text(name)}, L"second"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::stoi(PreparedCount().ToUTF8()), std::stoi(before.ToUTF8()) + 2);

    // Preparing into a slot again replaces the slot's statement.
    const std::string replaced = first->GetName();
    // The count below stays at two more than before, which shows that the replaced statement was
    // also released on the server.
    ASSERT_TRUE(statements.Prepare(*driver, first, "SELECT $1::int * 2", {KXC_PG_Long(id)}, L"first again"));
    EXPECT_NE(first->GetName(), replaced);
    EXPECT_EQ(std::stoi(PreparedCount().ToUTF8()), std::stoi(before.ToUTF8()) + 2);

    ASSERT_TRUE(first->Execute());
    // 41 * 2 = 82 comes from the new statement; the replaced one would have given 42.
    EXPECT_EQ(CKXC_PG_Row(*first, true).Long(0), 82);
    ASSERT_TRUE(second->Execute());
    // Three bytes hold two characters and the terminator, so "ABC" is cut to "AB".
    char upper[3];
    CKXC_PG_Row(*second, true).Copy(0, upper);
    EXPECT_STREQ(upper, "AB");

    // Clear sets the callers' own pointers to null, so the slot variables must still exist when it
    // runs.
    statements.Clear();
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(PreparedCount(), before);
}

TEST_F(PgJobs, FailedPrepareReportsItsTextAndKeepsTheSlot)
{
    CKXC_PG_Statements statements;
    CStatement* slot = nullptr;
    EXPECT_FALSE(statements.Prepare(*driver, slot, "SELEC 1", {}, L"Statement 1 Prep"));
    // A slot that is not null does not prove success; the return value of Prepare has to be
    // checked.
    EXPECT_NE(slot, nullptr);
    EXPECT_TRUE(recorder.HasMessage(L"Statement 1 Prep"));
    statements.Clear();
    EXPECT_EQ(slot, nullptr);
}

TEST_F(PgJobs, RowsComeOneResultAtATime)
{
    CKXC_PG_Statements statements;
    CStatement* query = nullptr;
    ASSERT_TRUE(statements.Prepare(*driver, query,
                                   "SELECT n, n / 4.0, 'row ' || n FROM generate_series(1, 3) n ORDER BY n", {},
                                   L"prep"));
    ASSERT_TRUE(query->Execute());
    for (long n = 1; n <= 3; ++n) {
        // Each CKXC_PG_Row made takes the next result of the query, here one row: n = 1, 2, 3 with
        // 0.25, 0.5 and 0.75.
        CKXC_PG_Row row(*query);
        ASSERT_TRUE(row.Present());
        EXPECT_EQ(row.Long(0), n);
        EXPECT_DOUBLE_EQ(row.Double(1), n / 4.0);
        EXPECT_EQ(std::string(row.Text(2)), "row " + std::to_string(n));
    }
    {
        // After the last row comes a result without rows whose status is PGRES_TUPLES_OK; this is
        // how a normal end differs from an error.
        CKXC_PG_Row end(*query);
        EXPECT_FALSE(end.Present());
        EXPECT_EQ(end.Status(), PGRES_TUPLES_OK);
    }
    CKXC_PG_Row none(*query);
    EXPECT_EQ(none.Get(), nullptr);
    EXPECT_FALSE(none.Present());

    // With bOnly the rest goes, and the connection is free again.
    ASSERT_TRUE(query->Execute());
    EXPECT_EQ(CKXC_PG_Row(*query, true).Long(0), 1);
    // Two rows were still unread, so this query works only if they were discarded.
    EXPECT_EQ(Value(L"SELECT 7"), L"7");
}
