// The 22 queries against the loaded database: each execution returns the
// rows the same text with the drawn values in place of its parameters
// returns when run directly; and the frame's statement, failure and cancel
// handling.
#include "TPCHPgTestSupport.h"

#include "CTPCH_Query_PostgreSQL.h"
#include "WideCapture.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

namespace {

CTPCH_Query_PostgreSQL& Query(tpchpg::User& user, int n)
{
    return *static_cast<CTPCH_Query_PostgreSQL*>(user.Job(500 + n));
}

struct Outcome {
    bool ok = false;
    std::wstring lines;
};

// One job cycle of the query with result output on.
Outcome RunQuery(tpchpg::User& user, CTPCH_Query_PostgreSQL& job)
{
    kxtest::WideCapture out;
    job.SetResultsFile(&out.Stream());
    job.SetOutputResults(TRUE);
    Outcome o;
    o.ok = kxtest::RunJobCycle(job, &user.m_Driver, user.m_pBenchmark, 1).AllSucceeded(1);
    job.SetResultsFile(nullptr);
    o.lines = out.str();
    return o;
}

// The values the last execution sent, in parameter order.
std::vector<std::string> SentValues(const CTPCH_Query_PostgreSQL& job)
{
    std::vector<std::string> values;
    for (const TPCH_PG_BIND& b : job.Definition().binds) {
        switch (b.kind) {
        case TPCH_PG_TEXT: values.emplace_back(job.m_Buffers.text[b.slot], strnlen(job.m_Buffers.text[b.slot], b.size)); break;
        case TPCH_PG_WHOLE: values.push_back(std::to_string(job.m_Buffers.whole[b.slot])); break;
        case TPCH_PG_REAL: {
            char text[64];
            std::snprintf(text, sizeof text, "%f", job.m_Buffers.real[b.slot]);
            values.push_back(text);
            break;
        }
        }
    }
    return values;
}

// The query's text with each $k replaced by its value as a literal.
std::string Substituted(const CTPCH_Query_PostgreSQL& job)
{
    std::string sql = job.m_szSQL.ToUTF8();
    const std::vector<std::string> values = SentValues(job);
    for (size_t k = values.size(); k >= 1; --k) {
        const std::string marker = "$" + std::to_string(k) + "::";
        for (size_t at = sql.find(marker); at != std::string::npos; at = sql.find(marker, at))
            sql.replace(at, marker.size(), "'" + values[k - 1] + "'::");
    }
    return sql;
}

// The rows of the text run directly, written as the job writes them.
std::wstring Direct(tpchpg::Pg& pg, const std::string& sql, const std::vector<enumTPCHColumn>& columns)
{
    std::wostringstream out;
    for (const std::vector<std::string>& row : pg.Rows(sql)) {
        for (size_t i = 0; i < columns.size(); ++i) {
            const std::string value = row[i] == "<null>" ? "" : row[i];
            if (i > 0)
                out << L'\t';
            if (columns[i] == TPCH_PG_COL_TEXT)
                out << KXString::FromUTF8(value.c_str()).ToUnicode();
            else if (columns[i] == TPCH_PG_COL_WHOLE)
                out << std::strtoll(value.c_str(), nullptr, 10);
            else
                out << std::strtod(value.c_str(), nullptr);
        }
        out << std::endl;
    }
    return out.str();
}

size_t Lines(const std::wstring& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), L'\n')); }

class TPCHPgQuery : public ::testing::Test {
protected:
    TPCHPgQuery() : m_Db(tpchpg::LoadedTemplate()), m_Pg(m_Db.Name()), m_User(m_Db.Name()) {}

    tpchpg::TestDatabase m_Db;
    tpchpg::Pg m_Pg;
    tpchpg::User m_User;
};

}  // namespace

TEST_F(TPCHPgQuery, EveryQueryReturnsTheRowsOfItsSubstitutedText)
{
    // Queries whose drawn parameters select nothing at this scale now and then.
    const std::set<int> mayBeEmpty = {2, 18, 20, 21};
    for (int n = 1; n <= TPCH_QUERY_COUNT; ++n) {
        SCOPED_TRACE("Q" + std::to_string(n));
        CTPCH_Query_PostgreSQL& job = Query(m_User, n);
        size_t rows = 0;
        for (int execution = 0; execution < 4; ++execution) {
            const Outcome o = RunQuery(m_User, job);
            ASSERT_TRUE(o.ok) << m_User.m_Errors.Dump();
            const std::string sql = Substituted(job);
            EXPECT_EQ(o.lines, Direct(m_Pg, sql, job.Definition().columns)) << sql;
            EXPECT_EQ(job.m_nRows, static_cast<__int64>(Lines(o.lines)));
            EXPECT_EQ(job.GetTimer().GetRows(), job.m_nRows);
            rows += Lines(o.lines);
        }
        if (!mayBeEmpty.count(n)) {
            EXPECT_GT(rows, 0u);
        }
    }
    EXPECT_EQ(m_User.m_Errors.Count(ERROR_LEVEL), 0) << m_User.m_Errors.Dump();
}

TEST_F(TPCHPgQuery, PreparedOnceAndCountedPerExecution)
{
    CTPCH_Query_PostgreSQL& q3 = Query(m_User, 3);
    ASSERT_TRUE(RunQuery(m_User, q3).ok);
    CStatement* first = q3.m_pStatement;
    ASSERT_NE(first, nullptr);
    const Outcome second = RunQuery(m_User, q3);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(q3.m_pStatement, first);
    // The read of the loaded scale, which each start runs, aside.
    kxpg::Result prepared = kxpg::Exec(m_User.m_Driver.GetConnection(),
                                       "SELECT count(*) FROM pg_prepared_statements WHERE statement NOT LIKE "
                                       "'%KX\\_PROPERTIES\\_%'");
    EXPECT_STREQ(PQgetvalue(prepared.get(), 0, 0), "1");
    // Text bytes plus 8 for each of the three numeric columns.
    __int64 bytes = 0;
    std::wistringstream lines(second.lines);
    for (std::wstring line; std::getline(lines, line);)
        bytes += static_cast<__int64>(line.substr(line.find(L'\t', line.find(L'\t') + 1) + 1).find(L'\t')) + 24;
    EXPECT_EQ(q3.GetTimer().GetBytes(), bytes);
    EXPECT_LE(q3.m_nRows, 10);
}

TEST_F(TPCHPgQuery, FractionOfQ11StaysAboveZeroAtLargeScales)
{
    // The queries draw at scale 300 on the rows of 0.01: without the record
    // of the loaded scale they are not held to it.
    ASSERT_TRUE(m_Pg.Exec("DROP TABLE KX_PROPERTIES_14"));
    m_User.m_pBenchmark->SetBenchmarkScale(300.0);
    CTPCH_Query_PostgreSQL& q11 = Query(m_User, 11);
    const Outcome o = RunQuery(m_User, q11);
    ASSERT_TRUE(o.ok) << m_User.m_Errors.Dump();
    EXPECT_EQ(SentValues(q11)[1], "3.3333333333333335e-07");
    // Every part of the nation holds more than that share of its stock.
    EXPECT_EQ(o.lines, Direct(m_Pg, Substituted(q11), q11.Definition().columns));
    EXPECT_GT(Lines(o.lines), 0u);
}

TEST_F(TPCHPgQuery, Q22WritesTheSumOfBalancesAsAWholeNumber)
{
    CTPCH_Query_PostgreSQL& q22 = Query(m_User, 22);
    size_t rows = 0;
    for (int execution = 0; execution < 4; ++execution) {
        const Outcome o = RunQuery(m_User, q22);
        ASSERT_TRUE(o.ok) << m_User.m_Errors.Dump();
        // totacctbal keeps the digits before the decimal point.
        EXPECT_EQ(o.lines, Direct(m_Pg, Substituted(q22), {TPCH_PG_COL_TEXT, TPCH_PG_COL_WHOLE, TPCH_PG_COL_WHOLE}));
        rows += Lines(o.lines);
    }
    EXPECT_GT(rows, 0u);
}

TEST_F(TPCHPgQuery, CancelledQueriesLeaveTheConnectionUsable)
{
    for (int n : {13, 10}) {   // one of each generation
        SCOPED_TRACE("Q" + std::to_string(n));
        CTPCH_Query_PostgreSQL& job = Query(m_User, n);
        job.RequestCancel();
        const Outcome cancelled = RunQuery(m_User, job);
        job.ResetCancel();
        EXPECT_FALSE(cancelled.ok);
        EXPECT_TRUE(cancelled.lines.empty());
        EXPECT_EQ(job.GetTimer().GetRows(), 0);
        EXPECT_TRUE(job.GetTimer().HasEnded());
        // The next statement on the connection runs.
        EXPECT_TRUE(RunQuery(m_User, Query(m_User, 6)).ok) << m_User.m_Errors.Dump();
        EXPECT_TRUE(RunQuery(m_User, job).ok) << m_User.m_Errors.Dump();
    }
}

TEST(TPCHPgQueryFailures, AFailedPreparationIsPreparedAgainNextTime)
{
    tpchpg::TestDatabase db;
    tpchpg::User user(db.Name());
    CTPCH_Query_PostgreSQL& q1 = Query(user, 1);
    CTPCH_Query_PostgreSQL& q17 = Query(user, 17);
    EXPECT_FALSE(RunQuery(user, q1).ok);
    EXPECT_FALSE(RunQuery(user, q17).ok);
    EXPECT_EQ(q1.m_pStatement, nullptr);
    EXPECT_TRUE(user.m_Errors.Contains(L"Prepare Q1 failed."));
    EXPECT_TRUE(user.m_Errors.Contains(L"Small-Quantity-Order Revenue : Statement 1 Prep"));
    // Once the tables are there the same jobs run.
    ASSERT_TRUE(tpchpg::RunJobs(user, 101, 8));
    const Outcome q1Again = RunQuery(user, q1);
    EXPECT_TRUE(q1Again.ok) << user.m_Errors.Dump();
    EXPECT_TRUE(q1Again.lines.empty());
    const Outcome q17Again = RunQuery(user, q17);
    EXPECT_TRUE(q17Again.ok) << user.m_Errors.Dump();
    // One row of a NULL sum, written as 0.
    EXPECT_EQ(q17Again.lines, L"0\n");
    EXPECT_EQ(q17.GetTimer().GetBytes(), 8);
}

TEST_F(TPCHPgQuery, AnExecutionErrorIsReported)
{
    // Nothing sold: the promotion share divides by zero.
    ASSERT_TRUE(m_Pg.Exec("UPDATE H_Lineitem SET l_extendedprice = 0"));
    CTPCH_Query_PostgreSQL& q14 = Query(m_User, 14);
    EXPECT_FALSE(RunQuery(m_User, q14).ok);
    EXPECT_TRUE(m_User.m_Errors.Contains(L"division by zero")) << m_User.m_Errors.Dump();
    EXPECT_TRUE(m_User.m_Errors.Contains(L"Promotion Effect Statement m_pStatement Exec fail"))
        << m_User.m_Errors.Dump();
    EXPECT_TRUE(RunQuery(m_User, Query(m_User, 4)).ok) << m_User.m_Errors.Dump();
}
