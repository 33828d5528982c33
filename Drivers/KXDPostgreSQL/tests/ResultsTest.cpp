// Every result of a statement read to its end against the test server:
// statement jobs of every kind end with their true outcome (COPY out and
// in, an error after the row limit, a COMMIT of a failed transaction),
// ExecuteDirect reads every result of its text, the connection serves the
// next statement, and notifications do not pile up.
#include "PgTestSupport.h"

#include "KXDriverSupport.h"
#include "KXSQLXact.h"
#include "WideCapture.h"

#include <cstring>
#include <functional>

using kxtest::Query;
using kxtest::RunSQL;

namespace {

class PgResults : public pgtest::Fixture {
protected:
    // Runs a statement job once, with the row limit (-1: none), writing its
    // result page to pageText when given; whether its execution succeeded.
    bool RunJob(const KXString& sql, int nMaxRows = -1, std::wstring* pageText = nullptr)
    {
        const bool bPage = pageText != nullptr;
        CKXScriptEngine engine(connection.parms.get());
        CSQLStatementXact job;
        job.SetName(kxtest::UniqueName(L"job"));
        job.SetSQL(sql);
        job.SetMaxRowCount(nMaxRows);
        kxtest::WideCapture page;
        job.SetResultsFile(&page.Stream());
        job.SetOutputResults(bPage ? TRUE : FALSE);
        const kxtest::JobCycleResult result = kxtest::RunJobCycle(job, driver, nullptr, 1, &engine);
        if (pageText)
            *pageText = page.str();
        return result.execute.size() == 1 && result.execute[0];
    }
    // The errors reported since the last call, one message each.
    std::vector<std::string> TakeErrors()
    {
        std::vector<std::string> errors;
        const std::vector<CError> records = recorder.Records();
        for (size_t i = m_nSeen; i < records.size(); ++i)
            if (records[i].m_eErrorLevel == ERROR_LEVEL)
                errors.push_back(records[i].m_szErrorMessage.ToUTF8());
        m_nSeen = records.size();
        return errors;
    }
    // Whether the connection serves the next statement.
    bool Usable() { return Value(L"SELECT 42") == L"42" && !driver->SQLErrored(); }

private:
    size_t m_nSeen = 0;
};

// What a result page's <Status> element holds; empty without one.
std::string PageStatus(const std::wstring& page)
{
    const size_t from = page.find(L"<Status>");
    if (from == std::wstring::npos)
        return std::string();
    const size_t to = page.find(L"</Status>", from);
    return KXString(page.substr(from + 8, to == std::wstring::npos ? std::wstring::npos : to - from - 8)).ToUTF8();
}

std::string Join(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

// A statement whose error comes among the rows its closing reads off fails,
// whichever helper runs it: a query that takes only its first rows (as the
// property managers' one-row reads do), and a statement run for its effect.
TEST_F(PgResults, AStatementFailsOnAnErrorAmongTheRowsItsCloseReadsOff)
{
    const KXString failsAtTwo = L"SELECT CASE WHEN g > 1 THEN 1 / (g - g) ELSE g END FROM generate_series(1, 3) g";
    kxdriver::Rows rows;
    const struct {
        const char* helper;
        std::function<bool()> run;
    } cases[] = {
        {"Query", [&] { return kxdriver::Query(*driver, failsAtTwo, rows, 1); }},
        {"Execute", [&] { return kxdriver::Execute(*driver, failsAtTwo); }},
        {"RunStatement", [&] { return kxdriver::RunStatement(*driver, failsAtTwo) != FALSE; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.helper);
        EXPECT_FALSE(c.run());
        const std::vector<std::string> errors = TakeErrors();
        EXPECT_EQ(errors.size(), 1u) << Join(errors);
        EXPECT_NE(Join(errors).find("division by zero"), std::string::npos);
        EXPECT_TRUE(Usable());
    }
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_TRUE(kxdriver::Execute(*driver, L"SELECT g FROM generate_series(1, 3) g"));
}

// Each job ends with its outcome; a failure is reported once, with the
// server's text, and its result page says it as the execution's status
// (also one found among the rows past the row limit); the connection
// serves the next statement.
TEST_F(PgResults, EveryStatementJobEndsWithItsOutcome)
{
    const KXString table = Table(L"n int");
    const KXString failsAtSix = L"SELECT CASE WHEN g > 5 THEN 1 / (g - g) ELSE g END FROM generate_series(1, 10) g";
    struct Case {
        const char* what;
        KXString setup;        // run first, through ExecuteDirect; its outcome is not looked at
        KXString sql;
        int maxRows;
        bool page;
        const char* failure;   // null: the execution succeeds
    } cases[] = {
        {"COPY out", L"", L"COPY (SELECT g FROM generate_series(1, 5) g) TO STDOUT", -1, false, nullptr},
        {"COPY out to its page", L"", L"COPY (SELECT g FROM generate_series(1, 5) g) TO STDOUT", -1, true, nullptr},
        {"COPY in", L"", L"COPY " + table + L" FROM STDIN", -1, false,
         "COPY from stdin failed: the driver sends no rows to COPY FROM STDIN"},
        {"error after the row limit", L"", failsAtSix, 3, false, "division by zero"},
        {"error after the row limit, with a page", L"", failsAtSix, 3, true, "division by zero"},
        {"error read ahead at the row limit", L"", failsAtSix, 5, false, "division by zero"},
        {"error without a row limit", L"", failsAtSix, -1, false, "division by zero"},
        {"error within the row limit, with a page", L"", failsAtSix, 8, true, "division by zero"},
        {"rows up to the row limit", L"", L"SELECT g FROM generate_series(1, 10) g", 3, false, nullptr},
        {"rows up to the row limit, with a page", L"", L"SELECT g FROM generate_series(1, 10) g", 3, true, nullptr},
        {"COMMIT of a failed transaction", L"BEGIN; SELECT 1 / 0", L"COMMIT", -1, false,
         "The transaction failed and was rolled back."},
        {"END of a failed transaction", L"BEGIN; SELECT 1 / 0", L"end", -1, false,
         "The transaction failed and was rolled back."},
        {"COMMIT after a comment", L"BEGIN; SELECT 1 / 0", L"/* done */ -- now\n Commit Work", -1, false,
         "The transaction failed and was rolled back."},
        {"COMMIT of a good transaction", L"BEGIN", L"COMMIT", -1, false, nullptr},
        {"ROLLBACK of a failed transaction", L"BEGIN; SELECT 1 / 0", L"ROLLBACK", -1, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.setup.IsEmpty())
            driver->ExecuteDirect(c.setup);
        TakeErrors();
        std::wstring page;
        const bool ok = RunJob(c.sql, c.maxRows, c.page ? &page : nullptr);
        const std::vector<std::string> errors = TakeErrors();
        const std::string status = PageStatus(page);
        if (!c.failure) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(errors.empty()) << Join(errors);
            EXPECT_EQ(status, "");
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(errors.size(), 1u) << Join(errors);
            EXPECT_NE(Join(errors).find(c.failure), std::string::npos) << Join(errors);
            if (c.page) {
                EXPECT_EQ(status.rfind("<![CDATA[Error - ", 0), 0u) << status;
                EXPECT_NE(status.find(c.failure), std::string::npos) << status;
            }
        }
        if (c.page) {
            EXPECT_EQ(page.size() - page.rfind(L"</body></html>"), 14u) << "the page is not whole";
        }
        EXPECT_TRUE(Usable()) << driver->ErrorMessage().ToUTF8();
        driver->ExecuteDirect(L"ROLLBACK");
    }
    EXPECT_EQ(Count(table), L"0");
}

// A statement's COPY OUT counts the rows the server sent; COPY IN stores
// nothing.
TEST_F(PgResults, AStatementReadsACopyThroughToItsEnd)
{
    std::unique_ptr<CStatement> out(driver->CreateStatement());
    ASSERT_TRUE(out->Prepare("COPY (SELECT g, repeat('x', 1000) FROM generate_series(1, 20000) g) TO STDOUT", nullptr));
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(out->Execute());
        EXPECT_EQ(out->GetAffectRowCount(), 20000);
        EXPECT_EQ(out->GetResult(), nullptr);
    }
    EXPECT_TRUE(Usable());
}

TEST_F(PgResults, ExecuteDirectReadsEveryResultAndFailsARolledBackCommit)
{
    EXPECT_TRUE(driver->ExecuteDirect(L"COPY (SELECT 1) TO STDOUT"));
    EXPECT_TRUE(Usable());

    ASSERT_TRUE(driver->ExecuteDirect(L"BEGIN"));
    EXPECT_FALSE(driver->ExecuteDirect(L"SELECT 1 / 0"));
    TakeErrors();
    EXPECT_FALSE(driver->ExecuteDirect(L"COMMIT"));
    const std::vector<std::string> errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u) << Join(errors);
    EXPECT_EQ(errors[0], "The transaction failed and was rolled back.");
    EXPECT_TRUE(driver->SQLErrored());

    // The first failure of a text is the one reported.
    EXPECT_FALSE(driver->ExecuteDirect(L"SELECT 1; SELECT 1 / 0; SELECT 2"));
    const std::vector<std::string> first = TakeErrors();
    ASSERT_EQ(first.size(), 1u) << Join(first);
    EXPECT_NE(first[0].find("division by zero"), std::string::npos) << first[0];
    EXPECT_TRUE(Usable());
}

// Notifications of a channel the connection listens to are taken off as
// they come, and the statements go on.
TEST_F(PgResults, NotificationsDoNotPileUp)
{
    ASSERT_TRUE(RunJob(L"LISTEN kxp_channel"));
    kxtest::DriverConnection other = pgtest::Connect();
    ASSERT_TRUE(other.driver);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(RunSQL(other.driver.get(),
                           L"SELECT pg_notify('kxp_channel', g || repeat('x', 7000)) FROM generate_series(1, 100) g"));
        ASSERT_TRUE(RunJob(L"SELECT 1"));
        PGnotify* left = PQnotifies(driver->GetConnection());
        EXPECT_EQ(left, nullptr) << "a notification is still held";
        if (left)
            PQfreemem(left);
    }
    EXPECT_TRUE(TakeErrors().empty());
}

}  // namespace
