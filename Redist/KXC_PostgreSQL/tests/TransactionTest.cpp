// A database transaction sent through a pipeline, against the test server:
// results read in the order sent, a failure ending the transaction with its
// own message, and a refused COMMIT.
#include "PgTestSupport.h"

#include "KXC_PostgreSQL_Jobs.h"
#include "KXC_PostgreSQL_Transaction.h"

namespace {

class PgTransaction : public pgtest::Fixture {
protected:
    void SetUp() override
    {
        pgtest::Fixture::SetUp();
        transaction.SetDriver(driver, L"Test job");
        table = Table(L"ID int PRIMARY KEY, N int");
        KXString sql;
        sql.Format(L"INSERT INTO %s VALUES ($1::int, 10 / $2::int)", table);
        insertSQL = sql.ToUTF8();
        sql.Format(L"SELECT count(*), coalesce(sum(N), 0) FROM %s", table);
        countSQL = sql.ToUTF8();
    }
    bool Insert(long id, long divisor, const wchar_t* szContext, kxpg::Result* pResult = nullptr)
    {
        return transaction.RunTogether(
            {{insertSQL.c_str(), {std::to_string(id), std::to_string(divisor)}, szContext, pResult}});
    }

    CKXC_PG_Transaction transaction;
    KXString table;
    std::string insertSQL, countSQL;
};

}  // namespace

TEST_F(PgTransaction, ReadsInOrderAndEndsAtTheFirstFailure)
{
    CKXC_PG_Statements statements;
    CStatement* count = nullptr;
    ASSERT_TRUE(statements.Prepare(*driver, count, countSQL.c_str(), {}, L"prep"));

    // BEGIN goes out with what follows; each result is read in its turn.
    ASSERT_TRUE(transaction.Begin());
    const auto first = transaction.Send(insertSQL.c_str(), {"1", "5"}, L"first insert");
    transaction.Send(count, L"count failed");
    kxpg::Result inserted, counted;
    ASSERT_TRUE(transaction.Read(first, &inserted));
    EXPECT_EQ(CStatement::GetAffectRowCount(inserted.get()), 1);
    ASSERT_TRUE(transaction.Read(count, &counted));
    EXPECT_STREQ(PQgetvalue(counted.get(), 0, 1), "2");
    ASSERT_TRUE(transaction.Commit());
    EXPECT_TRUE(transaction.Ended());
    EXPECT_EQ(Count(table), L"1");

    // The second of three fails: reading the third reports it with its
    // context, rolls the whole transaction back and ends it.
    ASSERT_TRUE(transaction.Begin());
    transaction.Send(insertSQL.c_str(), {"2", "1"}, L"second insert");
    transaction.Send(insertSQL.c_str(), {"3", "0"}, L"third insert");
    transaction.Send(count, L"count failed");
    EXPECT_FALSE(transaction.Read(count, &counted));
    EXPECT_TRUE(transaction.Ended());
    ASSERT_EQ(recorder.Records().size(), 1u);
    EXPECT_EQ(recorder.Records()[0].m_szErrorNumber.ToUTF8(), "22012");
    EXPECT_EQ(recorder.Records()[0].m_szErrorMessage.Find(L"third insert"), 0);
    EXPECT_FALSE(transaction.Fail(L"not reported once ended"));
    EXPECT_EQ(recorder.Records().size(), 1u);
    EXPECT_EQ(PQtransactionStatus(driver->GetConnection()), PQTRANS_IDLE);
    EXPECT_EQ(Count(table), L"1");
    statements.Clear();
}

TEST_F(PgTransaction, BatchesInsideAnOpenTransactionAndARefusedCommit)
{
    // Begun at once; texts sent together between statements run alone.
    ASSERT_TRUE(transaction.BeginNow());
    kxpg::Result second;
    ASSERT_TRUE(transaction.RunTogether({{insertSQL.c_str(), {"1", "1"}, L"one", nullptr},
                                         {insertSQL.c_str(), {"2", "2"}, L"two", &second}}));
    EXPECT_EQ(CStatement::GetAffectRowCount(second.get()), 1);
    EXPECT_EQ(PQpipelineStatus(driver->GetConnection()), PQ_PIPELINE_OFF);
    EXPECT_EQ(Count(table), L"2");
    // A failed text of a batch is the caller's to roll back.
    EXPECT_FALSE(Insert(3, 0, L"refused insert"));
    EXPECT_FALSE(transaction.Ended());
    transaction.RollBack();
    EXPECT_TRUE(transaction.Ended());
    EXPECT_EQ(Count(table), L"0");

    // A deferred check fails the COMMIT itself.
    KXString sql;
    sql.Format(L"ALTER TABLE %s ADD CONSTRAINT unique_n UNIQUE (N) DEFERRABLE INITIALLY DEFERRED", table);
    ASSERT_TRUE(driver->ExecCommand(sql, L"alter")) << driver->ErrorMessage().ToUTF8();
    const size_t reported = recorder.Records().size();
    ASSERT_TRUE(transaction.BeginNow());
    ASSERT_TRUE(Insert(4, 5, L"four"));
    ASSERT_TRUE(Insert(5, 5, L"five"));
    EXPECT_FALSE(transaction.Commit());
    EXPECT_TRUE(transaction.Ended());
    ASSERT_EQ(recorder.Records().size(), reported + 1);
    EXPECT_GE(recorder.Records().back().m_szErrorMessage.Find(L"unique_n"), 0);
    EXPECT_EQ(Count(table), L"0");
}
