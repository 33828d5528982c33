// Statements and commands sent together in pipeline mode against the test
// server: the values sent, results in order, the batch skipped after a
// failure, and the connection back in its normal mode afterwards.
#include "PgTestSupport.h"

#include "Pipeline.h"

#include <wx/datetime.h>

using kxtest::Query;

namespace {

class PgPipeline : public pgtest::Fixture {
protected:
    PGconn* Connection() { return driver->GetConnection(); }
    // A failed Prepare is recorded, but the statement is still returned: the ASSERT macros of
    // GoogleTest work only in functions that return void.
    std::unique_ptr<CStatement> Prepared(const KXString& sql)
    {
        std::unique_ptr<CStatement> statement(driver->CreateStatement());
        EXPECT_TRUE(statement->Prepare(sql.ToUTF8().c_str(), nullptr)) << driver->ErrorMessage().ToUTF8();
        return statement;
    }
    // The first row of a result: each column's text, "<null>" for NULL.
    static std::vector<std::string> FirstRow(const PGresult* res)
    {
        std::vector<std::string> row;
        // A null result or one without rows gives an empty vector, which equals none of the rows
        // expected here. NULL needs its own check because PQgetvalue answers an empty text for it.
        for (int c = 0; res && PQntuples(res) > 0 && c < PQnfields(res); ++c)
            row.push_back(PQgetisnull(res, 0, c) ? "<null>" : PQgetvalue(res, 0, c));
        return row;
    }
};

}  // namespace

TEST_F(PgPipeline, SendsTheValuesTheStatementSends)
{
    // The casts fix the type of each parameter, so the server does not have to infer it, and the
    // texts that come back show how each value was read.
    std::unique_ptr<CStatement> select = Prepared(
        L"SELECT $1::int, $2::bigint, $3::float8, $4::text, $5::timestamp, $6::text, $7::bigint, $8::int, $9::text");
    int i = -17;
    __int64 wide = 5000000000LL;
    double f = 2.5;
    char narrow[] = "narrowTEXT-cut-here";
    wxDateTime when(31, wxDateTime::Jan, 2024, 23, 59, 5);
    const wchar_t* unicode = L"Gr\u00fc\u00dfe \u65e5\u672c";
    __int64 big = -9000000000000LL;
    wxDateTime never;
    select->AddBindParameter(CStatement::KIND_INT, &i, 4, 1);
    // The size of 8 matters: 5000000000 does not fit into 32 bits, so a value read as 4 bytes
    // would come back changed.
    select->AddBindParameter(CStatement::KIND_INT, &wide, 8, 1);
    select->AddBindParameter(CStatement::KIND_DOUBLE, &f, 50, 0);
    // The length of 10 cuts the text: of "narrowTEXT-cut-here" only "narrowTEXT" is sent.
    select->AddBindParameter(CStatement::KIND_TEXT, narrow, 10, 0);
    select->AddBindParameter(CStatement::KIND_DATETIME, &when, 30, 0);
    select->AddBindParameter(CStatement::KIND_WIDE_TEXT, const_cast<wchar_t*>(unicode), 100, 0);
    select->AddBindParameter(CStatement::KIND_INT64, &big, 30, 0);
    // Two ways to send NULL: a null pointer here, and below a wxDateTime that was never given a
    // date and so is not valid. They are the last two columns of the expected row.
    select->AddBindParameter(CStatement::KIND_INT, nullptr, 4, 1);
    select->AddBindParameter(CStatement::KIND_DATETIME, &never, 30, 0);

    ASSERT_TRUE(select->Execute()) << driver->ErrorMessage().ToUTF8();
    // The row of a plain Execute is the reference for the pipeline. A PGresult does not depend on
    // the connection's later work, so it can still be read after the remaining results are
    // discarded.
    const kxpg::Result alone(select->GetResult());
    // libpq takes no new command on a connection while results are pending, so they must go before
    // the next Prepare.
    select->DiscardPendingResults();

    // The statement left single-row mode set: results still come whole.
    std::unique_ptr<CStatement> series = Prepared(L"SELECT g, NULLIF(g, 2) FROM generate_series(1, 3) g");
    kxpg::CPipeline pipeline;
    ASSERT_TRUE(pipeline.Send(*series));
    ASSERT_TRUE(pipeline.Send(*select));
    // Results come in the order of the sends: the three rows of series first, then the row of
    // select.
    const kxpg::Result rows = pipeline.Next();
    const kxpg::Result together = pipeline.Next();
    pipeline.Finish();
    ASSERT_EQ(kxpg::Status(rows), PGRES_TUPLES_OK) << PQresultErrorMessage(rows.get());
    ASSERT_EQ(PQntuples(rows.get()), 3);
    EXPECT_STREQ(PQgetvalue(rows.get(), 2, 0), "3");
    // Rows and columns count from 0: row 1 holds g = 2, for which NULLIF gives NULL.
    EXPECT_TRUE(PQgetisnull(rows.get(), 1, 1));
    ASSERT_EQ(kxpg::Status(together), PGRES_TUPLES_OK) << PQresultErrorMessage(together.get());
    EXPECT_EQ(FirstRow(together.get()), FirstRow(alone.get()));
    EXPECT_EQ(FirstRow(together.get()),
              (std::vector<std::string>{"-17", "5000000000", "2.5", "narrowTEXT", "2024-01-31 23:59:05",
                                        KXString(unicode).ToUTF8(), "-9000000000000", "<null>", "<null>"}));
}

TEST_F(PgPipeline, ReadsResultsInOrderAndSkipsTheBatchAfterAFailure)
{
    const KXString table = Table(L"ID int PRIMARY KEY, N int");
    KXString sql;
    // The division makes the failure: a divisor of 5 stores N = 2, while 0 raises
    // division_by_zero, SQLSTATE 22012.
    sql.Format(L"INSERT INTO %s VALUES ($1::int, 10 / $2::int)", table);
    std::unique_ptr<CStatement> insert = Prepared(sql);
    sql.Format(L"SELECT count(*), coalesce(sum(N), 0) FROM %s", table);
    std::unique_ptr<CStatement> count = Prepared(sql);
    long id = 1, divisor = 5;
    insert->AddBindParameter(CStatement::KIND_INT, &id, 8, 1);
    insert->AddBindParameter(CStatement::KIND_INT, &divisor, 8, 1);

    kxpg::CPipeline pipeline;
    // The explicit BEGIN keeps the failure visible after Finish: the transaction stays open in its
    // failed state until a ROLLBACK.
    ASSERT_TRUE(pipeline.Send(Connection(), "BEGIN"));
    ASSERT_TRUE(pipeline.Send(*insert));
    // Each execution takes the values of its time.
    id = 2;
    divisor = 0;
    ASSERT_TRUE(pipeline.Send(*insert));
    id = 3;
    divisor = 1;
    ASSERT_TRUE(pipeline.Send(*insert));
    ASSERT_TRUE(pipeline.Send(*count));
    // BEGIN, three inserts and the count; sending reads none of their results.
    EXPECT_EQ(pipeline.Unread(), 5u);

    EXPECT_EQ(kxpg::Status(pipeline.Next()), PGRES_COMMAND_OK);
    const kxpg::Result first = pipeline.Next();
    EXPECT_EQ(kxpg::Status(first), PGRES_COMMAND_OK);
    EXPECT_STREQ(PQcmdTuples(first.get()), "1");
    const kxpg::Result failed = pipeline.Next();
    EXPECT_EQ(kxpg::Status(failed), PGRES_FATAL_ERROR);
    EXPECT_EQ(kxpg::SqlState(failed.get()).ToUTF8(), "22012");
    // The third insert has valid values, yet the server skips it because it follows the failure in
    // the same batch. Four of five results are now read, which leaves the count.
    EXPECT_EQ(kxpg::Status(pipeline.Next()), PGRES_PIPELINE_ABORTED);
    EXPECT_EQ(pipeline.Unread(), 1u);
    // Finish drops the skipped count; the transaction has failed.
    pipeline.Finish();
    EXPECT_EQ(pipeline.Unread(), 0u);
    EXPECT_EQ(PQpipelineStatus(Connection()), PQ_PIPELINE_OFF);
    EXPECT_EQ(PQtransactionStatus(Connection()), PQTRANS_INERROR);
    // The server refuses ordinary statements in a failed transaction, so the second half needs
    // this. It also removes the row with ID 1, which had been inserted without an error.
    ASSERT_TRUE(driver->ExecCommand(L"ROLLBACK", L"rollback")) << driver->ErrorMessage().ToUTF8();

    // A second pipeline on the connection, in two batches: a Next sends what
    // is queued, what is queued after it goes with the next Next.
    id = 4;
    divisor = 2;
    ASSERT_TRUE(pipeline.Send(*insert));
    EXPECT_EQ(kxpg::Status(pipeline.Next()), PGRES_COMMAND_OK);
    ASSERT_TRUE(pipeline.Send(*count));
    // Only the new row is there, with N = 10 / 2 = 5; ID 1 went with the rollback.
    EXPECT_EQ(FirstRow(pipeline.Next().get()), (std::vector<std::string>{"1", "5"}));
    pipeline.Finish();
    EXPECT_EQ(Query(driver, L"SELECT count(*) FROM " + table).at(0).at(0), L"1");
}

TEST_F(PgPipeline, SendsTextsWithTheirParametersAsTexts)
{
    kxpg::CPipeline pipeline;
    // A quote in a value stays a value.
    ASSERT_TRUE(pipeline.Send(Connection(), "SELECT $1::text || '|' || $2::int * 2", {"it's", "21"}));
    ASSERT_TRUE(pipeline.Send(Connection(), "SELECT 1 / $1::int", {"0"}));
    // The product is taken before the texts are joined, so "21" read as an int gives 42.
    EXPECT_EQ(FirstRow(pipeline.Next().get()), (std::vector<std::string>{"it's|42"}));
    EXPECT_EQ(kxpg::Status(pipeline.Next()), PGRES_FATAL_ERROR);
    pipeline.Finish();
    // No BEGIN was sent, so the failed division leaves no open transaction and a plain query works
    // without a ROLLBACK.
    EXPECT_EQ(Query(driver, L"SELECT 2").at(0).at(0), L"2");
}

TEST_F(PgPipeline, FinishSendsAndDropsWhatIsLeft)
{
    std::unique_ptr<CStatement> select = Prepared(L"SELECT 1");
    kxpg::CPipeline pipeline;
    ASSERT_TRUE(pipeline.Send(*select));
    ASSERT_TRUE(pipeline.Send(*select));
    // Neither result was read. libpq leaves pipeline mode only when no results are pending, so
    // Finish has to consume both.
    pipeline.Finish();
    EXPECT_EQ(PQpipelineStatus(Connection()), PQ_PIPELINE_OFF);
    EXPECT_EQ(Query(driver, L"SELECT 2").at(0).at(0), L"2");

    // Without a connection nothing is queued; the item reads as null.
    CStatement detached(static_cast<PGconn*>(nullptr));
    EXPECT_FALSE(pipeline.Send(detached));
    // A send that fails still counts as an item, so that the calls of Next stay matched with the
    // calls of Send.
    EXPECT_EQ(pipeline.Unread(), 1u);
    EXPECT_FALSE(pipeline.Next());
    pipeline.Finish();
}

TEST_F(PgPipeline, ResultRowReadsTheRowsOfAResult)
{
    // The second column is 1.5, 3.0 and 4.5. The row with index 1 therefore holds "x2", 3.0 and
    // NULL, and Long reads 3 from it.
    const kxpg::Result whole(PQexec(Connection(), "SELECT 'x' || g, g * 1.5, NULL FROM generate_series(1, 3) g"));
    const kxpg::ResultRow second(whole, 1);
    ASSERT_TRUE(second.Present());
    EXPECT_STREQ(second.Text(0), "x2");
    EXPECT_EQ(second.Long(1), 3);
    EXPECT_DOUBLE_EQ(second.Double(1), 3.0);
    EXPECT_STREQ(second.Text(2), "");
    // Room for one character and the terminator, so "x2" is cut to "x".
    char cut[2];
    second.Copy(0, cut);
    EXPECT_STREQ(cut, "x");
    // Three rows have the indexes 0 to 2. A row past the end is not present, and its texts read as
    // empty rather than as null pointers.
    EXPECT_FALSE(kxpg::ResultRow(whole, 3).Present());
    EXPECT_STREQ(kxpg::ResultRow(whole, 3).Text(0), "");
    EXPECT_FALSE(kxpg::ResultRow(kxpg::Result()).Present());
}
