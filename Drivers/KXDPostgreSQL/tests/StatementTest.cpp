// The statement layer and the driver's statement cycle against the test
// server: typed binds and NULLs, single-row results, affected rows,
// failures while rows are read, statement jobs.
#include "PgTestSupport.h"

#include "KXSQLXact.h"
#include "WideCapture.h"

#include <wx/datetime.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

using kxtest::Query;
using kxtest::RunSQL;

namespace {

// The protocol messages a connection sends while it is traced, as libpq's
// trace lines ("F", length, message name, contents).
class SentMessages {
public:
    // Tracing runs from construction until Stop(). A connection writes its trace to one file at a
    // time, so two of these must not be active on the same connection; NextQueryDeallocates()
    // makes its own, and a test therefore stops its trace before calling it.
    explicit SentMessages(PGconn* conn) : m_conn(conn), m_file(std::tmpfile())
    {
        PQtrace(m_conn, m_file);
        // This has to follow PQtrace, which resets the flags. Without the timestamps a line starts
        // with its direction letter and a tab, which is what Stop() looks for.
        PQsetTraceFlags(m_conn, PQTRACE_SUPPRESS_TIMESTAMPS);
    }
    // Stop() comes first so that libpq no longer writes to the file when it is closed, also when a
    // failed assertion left the test before its own call.
    ~SentMessages()
    {
        Stop();
        std::fclose(m_file);
    }
    // Ends the trace on the first call and reads the file from its start on every call, so a later
    // call, as from the destructor, returns the same lines again. What the server sent back is
    // left out.
    std::vector<std::string> Stop()
    {
        if (m_conn) {
            // PQuntrace flushes what is still buffered; the file is read only after it.
            PQuntrace(m_conn);
            m_conn = nullptr;
        }
        std::vector<std::string> sent;
        std::rewind(m_file);
        // A trace line of more than 4095 characters comes in pieces. The piece with its start is
        // the one that carries the F and the tab, so a long message is kept cut, not whole.
        char line[4096];
        while (std::fgets(line, sizeof line, m_file))
            if (line[0] == 'F' && line[1] == '\t')
                sent.emplace_back(line, std::strcspn(line, "\n"));
        return sent;
    }

private:
    // Null once the trace has ended, which keeps a second Stop() from touching the connection.
    PGconn* m_conn;
    std::FILE* m_file;
};

// Counts lines, not occurrences: a line that holds the text twice adds one.
int CountLines(const std::vector<std::string>& lines, const std::string& text)
{
    int n = 0;
    for (const std::string& line : lines)
        n += line.find(text) != std::string::npos;
    return n;
}

std::string Join(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

// The helpers ask through the driver's own connection, because a prepared statement exists, and
// shows in pg_prepared_statements, only in the session that prepared it.
class PgStatement : public pgtest::Fixture {
protected:
    // The statement's results as (status, first value) until null.
    std::vector<std::pair<ExecStatusType, std::string>> Results(CStatement& statement)
    {
        std::vector<std::pair<ExecStatusType, std::string>> results;
        // Reading on to the null leaves the connection free for the next command. The result that
        // closes a row-by-row read has no rows, so its value is given as an empty string instead
        // of reading a row that is not there.
        while (kxpg::Result res{statement.GetResult()})
            results.emplace_back(kxpg::Status(res), PQntuples(res.get()) ? PQgetvalue(res.get(), 0, 0) : "");
        return results;
    }
    // The question is itself a query on the driver's connection, so a DEALLOCATE that waits there
    // goes out with it. A freed statement is therefore already gone when the count is taken.
    bool PreparedOnServer(const std::string& name)
    {
        KXString sql;
        sql.Format(L"SELECT COUNT(*) FROM pg_prepared_statements WHERE name = '%s'", KXString(name.c_str()));
        return Query(driver, sql).at(0).at(0) == L"1";
    }
    bool PreparedOnServer(const CStatement& statement) { return PreparedOnServer(statement.GetName()); }
    // Whether the next query on the driver's connection deallocates the
    // statement of that name.
    bool NextQueryDeallocates(const std::string& name);
};

// This changes what it looks at: a waiting DEALLOCATE is sent by the query here, so asking a
// second time gives false. The closing quote in the searched text matters too, since without it
// prepare_1 would also be found in prepare_12.
bool PgStatement::NextQueryDeallocates(const std::string& name)
{
    SentMessages sent(driver->GetConnection());
    EXPECT_EQ(Query(driver, L"SELECT 4").at(0).at(0), L"4");
    return CountLines(sent.Stop(), "\"DEALLOCATE " + name + "\"") > 0;
}

}  // namespace

TEST_F(PgStatement, SendsEveryBindTypeAndNull)
{
    const KXString table = Table(L"I int, B bigint, F float8, N varchar(10), D timestamp, W text, L bigint, Z int");
    KXString sql;
    sql.Format(L"INSERT INTO %s VALUES ($1::int, $2::bigint, $3::float8, $4, $5::timestamp, $6, $7::bigint, $8::int)",
               table);
    std::unique_ptr<CStatement> insert(driver->CreateStatement());
    ASSERT_TRUE(insert->Prepare(sql.ToUTF8().c_str(), nullptr));

    int i = 1;
    __int64 wide = 5000000000LL;
    double f = 2.5;
    // The bind's size of 10 cuts these 19 characters to "narrowTEXT", exactly what the varchar(10)
    // column holds; sent whole, the value would be refused.
    char narrow[] = "narrowTEXT-cut-here";
    wxDateTime when(31, wxDateTime::Jan, 2024, 23, 59, 5);
    const wchar_t* unicode = L"Gr\u00fc\u00dfe \u65e5\u672c";
    __int64 big = -9000000000000LL;
    // Each call binds the next number, so the order here is that of $1 to $8. The binds keep the
    // addresses, not the values, so the variables have to live until the last Execute().
    insert->AddBindParameter(1, &i, 4, 1);
    // The same bind type as the int before it, told apart by the size: with 8 bytes the value
    // 5000000000, which does not fit 32 bits, has to arrive whole.
    insert->AddBindParameter(1, &wide, 8, 1);
    insert->AddBindParameter(2, &f, 50, 0);
    insert->AddBindParameter(3, narrow, 10, 0);
    insert->AddBindParameter(4, &when, 30, 0);
    insert->AddBindParameter(5, const_cast<wchar_t*>(unicode), 100, 0);
    insert->AddBindParameter(6, &big, 30, 0);
    // A null address sends NULL. The SELECT below turns it into the word 'null', so that it cannot
    // be mistaken for an empty text.
    insert->AddBindParameter(1, nullptr, 4, 1);
    ASSERT_TRUE(insert->Execute()) << driver->ErrorMessage().ToUTF8();
    EXPECT_EQ(insert->GetAffectRowCount(), 1);

    // Values are read anew at every execution.
    i = -7;
    f = 0.125;
    ASSERT_TRUE(insert->Execute());

    // Descending order puts the first insert (1) before the second (-7), so rows[0] and rows[1]
    // follow the order of the executions.
    sql.Format(L"SELECT I, B, F, N, D, W, L, CASE WHEN Z IS NULL THEN 'null' END FROM %s ORDER BY I DESC", table);
    const kxtest::QueryRows rows = Query(driver, sql);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<KXString>{L"1", L"5000000000", L"2.5", L"narrowTEXT", L"2024-01-31 23:59:05",
                                              unicode, L"-9000000000000", L"null"}));
    EXPECT_EQ(rows[1][0], L"-7");
    EXPECT_EQ(rows[1][2], L"0.125");
}

TEST_F(PgStatement, SendsBindParametersAsTheJobMadeThem)
{
    // An INTEGER goes into any column that takes a number; a FLOAT reads back
    // as the same double; a DATETIME is the wall-clock time of its record.
    const KXString table = Table(L"R int, I int, S smallint, B bigint, N numeric, D float8, T text, F float8, "
                                 L"W timestamp");
    KXString sql;
    // Without casts the server takes each parameter's type from its column. The same integer bind
    // thus has to be accepted as int, smallint, bigint, numeric, float8 and text.
    sql.Format(L"INSERT INTO %s VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)", table);
    CBindParameterArray binds;
    // One bind type for each of $1 to $9: 1 is filled as an int, 2 as a double and 4 as a
    // timestamp record in the loop below.
    const int types[] = {1, 1, 1, 1, 1, 1, 1, 2, 4};
    for (int type : types) {
        CBindParameter* bind = new CBindParameter;
        bind->SetBindType(type);
        binds.Add(bind);
    }
    std::unique_ptr<CStatement> insert(driver->CreateStatement());
    ASSERT_TRUE(insert->Prepare(sql.ToUTF8().c_str(), &binds)) << driver->ErrorMessage().ToUTF8();

    // The values need all their digits or an exponent: written with six decimals, the second and
    // third would both read back as 0.
    const double reals[] = {1.23456789012345, 0.000000123, 1e-300};
    // 02:30 on 10 March 2024 was skipped by the clock change in US time zones, so a conversion
    // through local time could move it; the second time lies before 1970. The record of zeros is
    // no date and is expected back as NULL.
    const TIMESTAMP_STRUCT times[] = {{2024, 3, 10, 2, 30, 0, 0}, {1969, 7, 20, 20, 17, 40, 0}, {}};
    for (int row = 0; row < 3; ++row) {
        *binds[0]->GetIntBindVar() = row;
        // Bind 0 holds the row number that the SELECT sorts by, so the value under test starts at
        // bind 1. It goes 42, -42, 42, which shows that each execution takes the new value and its
        // sign.
        for (int i = 1; i < 7; ++i)
            *binds[i]->GetIntBindVar() = row == 1 ? -42 : 42;
        *binds[7]->GetFloatBindVar() = reals[row];
        *binds[8]->GetTimeStampStruct() = times[row];
        ASSERT_TRUE(insert->Execute()) << row << driver->ErrorMessage().ToUTF8();
    }

    sql.Format(L"SELECT I, S, B, N, D, T, F, coalesce(W::text, 'null') FROM %s ORDER BY R", table);
    const kxtest::QueryRows rows = Query(driver, sql);
    const kxtest::QueryRows expected = {
        {L"42", L"42", L"42", L"42", L"42", L"42", L"1.23456789012345", L"2024-03-10 02:30:00"},
        {L"-42", L"-42", L"-42", L"-42", L"-42", L"-42", L"1.23e-07", L"1969-07-20 20:17:40"},
        {L"42", L"42", L"42", L"42", L"42", L"42", L"1e-300", L"null"},
    };
    EXPECT_EQ(rows, expected);
}

TEST_F(PgStatement, SendsTextWholeAndBindsByNumber)
{
    const KXString table = Table(L"ID int, T text");
    KXString sql;
    sql.Format(L"INSERT INTO %s VALUES ($1::int, $2)", table);
    std::unique_ptr<CStatement> insert(driver->CreateStatement());
    ASSERT_TRUE(insert->Prepare(sql.ToUTF8().c_str(), nullptr));
    // The euro sign far inside the text takes three bytes in UTF-8, so 100000 characters become
    // 100002 bytes. A length counted in the wrong unit would cut the end off or show in length(T).
    std::wstring text(100000, L'x');
    text[70000] = L'\u20ac';
    int id = 1;
    // Number 2 before number 1; rebinding a number replaces it.
    insert->SetBindParameter(2, 5, &text[0], 10, 0);
    insert->SetBindParameter(1, 1, &id, 4, 1);
    // The earlier bind of number 2 gave a size of 10. Were it still in force, ten characters would
    // be stored; were this one added beside it, m_Binds would hold three entries.
    insert->SetBindParameter(2, 5, &text[0], static_cast<int>(text.size()), 0);
    EXPECT_EQ(insert->m_Binds.size(), 2u);
    ASSERT_TRUE(insert->Execute()) << driver->ErrorMessage().ToUTF8();

    sql.Format(L"SELECT ID, length(T), T FROM %s", table);
    const kxtest::QueryRows rows = Query(driver, sql);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], L"1");
    EXPECT_EQ(rows[0][1], L"100000");
    EXPECT_TRUE(rows[0][2] == KXString(text));

    // An invalid type sends nothing and says so, so the failure counts.
    insert->SetBindParameter(3, 8, &id, 4, 0);
    // Clears the state left by earlier statements, so that SQLErrored() below speaks of this
    // Execute() alone.
    driver->ResetErrorStatus();
    EXPECT_FALSE(insert->Execute());
    EXPECT_TRUE(driver->SQLErrored());
    EXPECT_EQ(recorder.Count(ERROR_LEVEL), 1);
    EXPECT_TRUE(recorder.HasMessage(L"The statement was not sent: parameter $3 has the unknown bind type 8."));
    // Still the one row of the first execution: the refused one did not reach the table.
    EXPECT_EQ(Count(table), L"1");
}

TEST_F(PgStatement, HandsOutRowsOneByOneAndCountsChanges)
{
    const KXString table = Table(L"ID int, V int");
    KXString sql;
    sql.Format(L"INSERT INTO %s SELECT g, 0 FROM generate_series(1, 5) g", table);
    ASSERT_TRUE(RunSQL(driver, sql));

    std::unique_ptr<CStatement> update(driver->CreateStatement());
    sql.Format(L"UPDATE %s SET V = 1 WHERE ID <= 3", table);
    ASSERT_TRUE(update->Prepare(sql.ToUTF8().c_str(), nullptr));
    ASSERT_TRUE(update->Execute());
    EXPECT_EQ(update->GetAffectRowCount(), 3);
    // An UPDATE has no rows to hand out. Its count comes from GetAffectRowCount(), and the first
    // GetResult() is already null.
    EXPECT_EQ(update->GetResult(), nullptr);

    std::unique_ptr<CStatement> select(driver->CreateStatement());
    sql.Format(L"SELECT ID FROM %s WHERE ID > $1::int ORDER BY ID", table);
    ASSERT_TRUE(select->Prepare(sql.ToUTF8().c_str(), nullptr));
    int from = 3;
    select->AddBindParameter(1, &from, 4, 1);
    ASSERT_TRUE(select->Execute());
    // Of the IDs 1 to 5 those above 3 are 4 and 5. Each comes as a single-row result, and an empty
    // PGRES_TUPLES_OK closes the set; with no match, as for 9 below, only the closing result
    // comes.
    EXPECT_EQ(Results(*select), (std::vector<std::pair<ExecStatusType, std::string>>{
                                    {PGRES_SINGLE_TUPLE, "4"}, {PGRES_SINGLE_TUPLE, "5"}, {PGRES_TUPLES_OK, ""}}));
    from = 9;
    ASSERT_TRUE(select->Execute());
    EXPECT_EQ(Results(*select), (std::vector<std::pair<ExecStatusType, std::string>>{{PGRES_TUPLES_OK, ""}}));

    // Pending rows discarded, the connection takes the next command.
    from = 0;
    ASSERT_TRUE(select->Execute());
    // All five rows are waiting here. Until they are read or discarded, libpq refuses another
    // command on the connection, so the UPDATE below depends on this call.
    select->DiscardPendingResults();
    ASSERT_TRUE(update->Execute());
}

TEST_F(PgStatement, NamesStatementsOnceAndDeallocatesThem)
{
    std::unique_ptr<CStatement> first(driver->CreateStatement());
    std::unique_ptr<CStatement> second(driver->CreateStatement());
    // The number starts after the eight characters of "prepare_". The test compares the two names
    // with each other and not with fixed numbers, as other statements may have taken numbers
    // before.
    const long long n = std::stoll(first->GetName().substr(8));
    EXPECT_EQ(first->GetName().substr(0, 8), "prepare_");
    EXPECT_EQ(second->GetName(), "prepare_" + std::to_string(n + 1));

    ASSERT_TRUE(first->Prepare("SELECT 1", nullptr));
    EXPECT_TRUE(PreparedOnServer(*first));
    first->FreeStatement();
    EXPECT_FALSE(PreparedOnServer(*first));
    // Freeing keeps the name, and the same object can be prepared again under it.
    ASSERT_TRUE(first->Prepare("SELECT 2", nullptr));

    EXPECT_FALSE(second->Prepare("SELEKT 2", nullptr));
    ASSERT_EQ(recorder.Count(ERROR_LEVEL), 1);
    // The server's code for a syntax error.
    EXPECT_EQ(recorder.Records()[0].m_szErrorNumber, L"42601");
    // Copied while the object exists, because the server is asked about the name after the object
    // is gone.
    const std::string firstName = first->GetName();
    second.reset();
    first.reset();
    EXPECT_EQ(recorder.Count(WARNING_LEVEL), 0);
    EXPECT_FALSE(PreparedOnServer(firstName));
}

TEST_F(PgStatement, DeallocatesOnlyWhatItPrepared)
{
    // On the driver's connection the DEALLOCATE of a freed statement goes
    // with the next preparation, in one round trip (one Sync).
    std::unique_ptr<CStatement> statement(driver->CreateStatement());
    const std::string name = statement->GetName();
    const std::string deallocate = "\"DEALLOCATE " + name + "\"";
    ASSERT_TRUE(statement->Prepare("SELECT 1", nullptr));
    EXPECT_TRUE(statement->IsPrepared());
    {
        SentMessages sent(driver->GetConnection());
        statement->FreeStatement();
        EXPECT_FALSE(statement->IsPrepared());
        statement->FreeStatement();
        EXPECT_EQ(sent.Stop(), std::vector<std::string>{});
    }
    {
        // Prepared again under its name after freeing.
        SentMessages sent(driver->GetConnection());
        ASSERT_TRUE(statement->Prepare("SELECT 2", nullptr));
        const std::vector<std::string> lines = sent.Stop();
        // The waiting DEALLOCATE and the new statement make the two Parse messages counted below.
        // The DEALLOCATE has to go first: the statement reuses its name, and the server refuses to
        // prepare a name that is still taken.
        EXPECT_EQ(CountLines(lines, deallocate), 1) << Join(lines);
        EXPECT_EQ(CountLines(lines, "\tParse\t"), 2) << Join(lines);
        EXPECT_EQ(CountLines(lines, "\tSync"), 1) << Join(lines);
    }
    ASSERT_TRUE(statement->Execute());
    // Execute() has already put the first result into m_pResult, so it can be read without
    // GetResult(). The value 2 shows that the second text runs under the name, not the freed first
    // one. What is left is then discarded to free the connection for the query that follows.
    EXPECT_EQ(std::string(PQgetvalue(statement->m_pResult.get(), 0, 0)), "2");
    statement->DiscardPendingResults();
    EXPECT_TRUE(PreparedOnServer(name));
    {
        SentMessages sent(driver->GetConnection());
        statement.reset();
        EXPECT_EQ(sent.Stop(), std::vector<std::string>{});
    }
    // Sent with the next preparation.
    EXPECT_TRUE(NextQueryDeallocates(name));
    EXPECT_FALSE(PreparedOnServer(name));

    // A statement of its own connection deallocates at once.
    CStatement own(driver->GetConnection());
    ASSERT_TRUE(own.Prepare("SELECT 3", nullptr));
    {
        SentMessages sent(driver->GetConnection());
        own.FreeStatement();
        own.FreeStatement();
        const std::vector<std::string> lines = sent.Stop();
        ASSERT_EQ(lines.size(), 1u) << Join(lines);
        EXPECT_EQ(CountLines(lines, "\tQuery\t \"DEALLOCATE " + own.GetName() + "\""), 1) << Join(lines);
    }

    // A statement the server refused is never deallocated.
    std::unique_ptr<CStatement> refused(driver->CreateStatement());
    EXPECT_FALSE(refused->Prepare("SELEKT 1", nullptr));
    const std::string refusedName = refused->GetName();
    refused.reset();
    // The name never came to exist on the server, so a DEALLOCATE for it could only fail.
    EXPECT_FALSE(NextQueryDeallocates(refusedName));
    EXPECT_EQ(recorder.Count(WARNING_LEVEL), 0);
}

TEST_F(PgStatement, DeallocatesWhatWaitsAlsoWhenOneOfItFails)
{
    std::unique_ptr<CStatement> first(driver->CreateStatement());
    std::unique_ptr<CStatement> second(driver->CreateStatement());
    ASSERT_TRUE(first->Prepare("SELECT 1", nullptr));
    ASSERT_TRUE(second->Prepare("SELECT 2", nullptr));
    const std::string firstName = first->GetName(), secondName = second->GetName();
    // Dropped by name behind the driver's back: its DEALLOCATE finds
    // nothing, which is no failure, and the rest is sent again.
    ASSERT_TRUE(RunSQL(driver, KXString(("DEALLOCATE " + firstName).c_str())));
    // Two DEALLOCATEs now wait, and the first one will fail. An error makes the server skip what
    // follows up to the next Sync, so the second DEALLOCATE and the new preparation have to be
    // sent again for the checks below to hold.
    first.reset();
    second.reset();
    std::unique_ptr<CStatement> third(driver->CreateStatement());
    ASSERT_TRUE(third->Prepare("SELECT 3", nullptr));
    ASSERT_TRUE(third->Execute());
    EXPECT_EQ(std::string(PQgetvalue(third->m_pResult.get(), 0, 0)), "3");
    third->DiscardPendingResults();
    EXPECT_FALSE(PreparedOnServer(secondName));
    EXPECT_TRUE(PreparedOnServer(*third));
    EXPECT_EQ(recorder.Count(WARNING_LEVEL), 0);
    EXPECT_EQ(recorder.Count(ERROR_LEVEL), 0);
}

TEST_F(PgStatement, LeavesTheRowsOfAnotherStatementAlone)
{
    std::unique_ptr<CStatement> freed(driver->CreateStatement());
    ASSERT_TRUE(freed->Prepare("SELECT 1", nullptr));
    const std::string name = freed->GetName();
    std::unique_ptr<CStatement> rows(driver->CreateStatement());
    ASSERT_TRUE(rows->Prepare("SELECT g FROM generate_series(1, 3) g", nullptr));
    ASSERT_TRUE(rows->Execute());
    // Freed while the rows of the other statement are still coming, so its DEALLOCATE cannot be
    // sent yet and has to wait.
    freed.reset();
    // Preparing while rows are pending fails as ever; the rows stay.
    std::unique_ptr<CStatement> early(driver->CreateStatement());
    EXPECT_FALSE(early->Prepare("SELECT 2", nullptr));
    EXPECT_TRUE(recorder.HasMessage(L"another command is already in progress"));
    int count = 0;
    // Reads three rows and the closing result, which is not counted, and then the null that frees
    // the connection for the query below.
    while (kxpg::Result res{rows->GetResult()})
        count += kxpg::Status(res) == PGRES_SINGLE_TUPLE;
    EXPECT_EQ(count, 3);
    // The failed preparation above did not use up the waiting DEALLOCATE: it goes with the first
    // query that can be sent.
    EXPECT_TRUE(NextQueryDeallocates(name));
}

TEST_F(PgStatement, SendsNoDeallocateWhenTheServerDroppedTheStatement)
{
    // Three ways in which the server loses the statement without FreeStatement(): a new session, a
    // command through ExecuteDirect(), and one run by another CStatement. The driver has to notice
    // each, or it would later deallocate a name that is gone.
    struct Case {
        const char* what;
        std::function<void(CStatement&)> drop;
    } cases[] = {
        {"new log-on", [&](CStatement&) { ASSERT_TRUE(driver->logon()); }},
        {"DISCARD ALL", [&](CStatement&) { ASSERT_TRUE(driver->ExecuteDirect(L"DISCARD ALL")); }},
        {"DEALLOCATE ALL by a statement",
         [&](CStatement&) {
             std::unique_ptr<CStatement> all(driver->CreateStatement());
             ASSERT_TRUE(all->Prepare("DEALLOCATE ALL", nullptr));
             ASSERT_TRUE(all->Execute());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CStatement> statement(driver->CreateStatement());
        ASSERT_TRUE(statement->Prepare("SELECT 1", nullptr));
        c.drop(*statement);
        EXPECT_FALSE(PreparedOnServer(*statement));
        EXPECT_FALSE(statement->IsPrepared());
        const std::string name = statement->GetName();
        statement.reset();
        EXPECT_FALSE(NextQueryDeallocates(name));
    }

    EXPECT_EQ(recorder.Count(WARNING_LEVEL), 0);
}

TEST_F(PgStatement, ForgetsTheStatementsOfALostConnection)
{
    std::unique_ptr<CStatement> statement(driver->CreateStatement());
    ASSERT_TRUE(statement->Prepare("SELECT 1", nullptr));
    CStatement own(driver->GetConnection());
    ASSERT_TRUE(own.Prepare("SELECT 2", nullptr));
    const std::string name = statement->GetName();
    kxtest::DriverConnection other = pgtest::Connect();
    ASSERT_TRUE(other.driver);
    KXString sql;
    // With a timeout, here 10000 milliseconds, the function waits for the session to end and
    // returns true once it has. It runs on the second connection, as a session that ends itself
    // could not return the answer.
    sql.Format(L"SELECT pg_terminate_backend(%d, 10000)", PQbackendPID(driver->GetConnection()));
    ASSERT_EQ(Query(pgtest::Pg(other), sql).at(0).at(0), L"t");

    // Freed at once: the DEALLOCATE finds the connection lost.
    own.FreeStatement();
    // libpq learns of the loss only when it uses the connection, which the DEALLOCATE of own just
    // did. From then on the driver's statement counts as not prepared either, although nothing was
    // called on it.
    EXPECT_NE(PQstatus(driver->GetConnection()), CONNECTION_OK);
    EXPECT_FALSE(statement->IsPrepared());
    statement.reset();
    EXPECT_EQ(recorder.Count(WARNING_LEVEL), 0);
    EXPECT_EQ(recorder.Count(ERROR_LEVEL), 0);

    // Nothing of the lost connection goes to the new one.
    ASSERT_TRUE(driver->logon());
    // The new session never knew the name, so a DEALLOCATE kept over the log-on would fail there.
    EXPECT_FALSE(NextQueryDeallocates(name));
}

// A failed transaction refuses every DEALLOCATE: the freed statements wait
// for its end and then go, without a warning, and none is left behind.
TEST_F(PgStatement, ADeallocateWaitsForTheEndOfAFailedTransaction)
{
    std::vector<std::unique_ptr<CStatement>> statements;
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        statements.emplace_back(driver->CreateStatement());
        // Preparing succeeds because the division is not worked out until execution. That gives a
        // statement that can be prepared now and can break the transaction later.
        ASSERT_TRUE(statements.back()->Prepare("SELECT 1 / 0", nullptr));
        names.push_back(statements.back()->GetName());
    }
    ASSERT_TRUE(driver->BeginTransaction());
    EXPECT_FALSE(statements[0]->Execute());
    ASSERT_EQ(PQtransactionStatus(driver->GetConnection()), PQTRANS_INERROR);
    // Frees all three while the transaction is in its failed state, where the server accepts
    // nothing but its end.
    statements.clear();
    SentMessages sent(driver->GetConnection());
    std::unique_ptr<CStatement> refused(driver->CreateStatement());
    EXPECT_FALSE(refused->Prepare("SELECT 2", nullptr));
    EXPECT_TRUE(recorder.HasMessage(L"current transaction is aborted"));
    refused.reset();
    ASSERT_TRUE(driver->RollBackTransaction());
    // The next preparation after the transaction sends them all, once.
    EXPECT_EQ(Value(L"SELECT 4"), L"4");
    const std::vector<std::string> lines = sent.Stop();
    // Finds where the transaction ended among the sent messages, so that the loop below can tell
    // what went before it from what went after.
    const auto rollback = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Query") != std::string::npos && line.find("\"ROLLBACK\"") != std::string::npos;
    });
    ASSERT_NE(rollback, lines.end()) << Join(lines);
    for (const std::string& name : names) {
        EXPECT_EQ(CountLines(lines, "\"DEALLOCATE " + name + "\""), 1) << Join(lines);
        // Counts only the messages before the ROLLBACK. Together with the total of one above, this
        // places each DEALLOCATE after the end of the transaction.
        EXPECT_EQ(CountLines({lines.begin(), rollback}, "\"DEALLOCATE " + name + "\""), 0) << Join(lines);
        EXPECT_FALSE(PreparedOnServer(name)) << name;
    }
    EXPECT_EQ(recorder.Count(WARNING_LEVEL), 0);
}

TEST_F(PgStatement, ReadsManyRowsOneAtATime)
{
    driver->SetSQL(L"SELECT g, repeat('x', 10) FROM generate_series(1, 100000) g", nullptr);
    ASSERT_TRUE(driver->ExecuteSQL(FALSE));
    int rows = 0;
    while (driver->FetchRow()) {
        CDBResultRow row;
        driver->RetrieveOneRow(row);
        // One row near the end is looked at, to show that the values still match their rows after
        // many fetches.
        if (++rows == 99999) {
            EXPECT_EQ(row.GetColumnData(0), L"99999");
        }
    }
    EXPECT_EQ(rows, 100000);
    EXPECT_EQ(driver->GetRows(), 100000);
    EXPECT_EQ(driver->SQLReturnedRows(), 100000);
    // The number counts as 4 bytes whatever its digits and the text as 10, which makes 14 a row
    // and 1400000 in all.
    EXPECT_EQ(driver->GetBytes(), 100000 * (4 + 10));
    driver->CloseSQL();
}

TEST_F(PgStatement, FailsWhenReadingRowsFailsAndRecovers)
{
    // The divisor becomes 0 at g = 5000, so at most 4999 rows can be handed out before the error.
    driver->SetSQL(L"SELECT 1 / (5000 - g) FROM generate_series(1, 10000) g", nullptr);
    ASSERT_TRUE(driver->ExecuteSQL(FALSE));
    // FetchRow() returns false at the end of the rows and on an error alike; SQLErrored() tells
    // which it was.
    while (driver->FetchRow()) {
        CDBResultRow row;
        driver->RetrieveOneRow(row);
    }
    EXPECT_LT(driver->GetRows(), 5000);
    EXPECT_TRUE(driver->SQLErrored());
    EXPECT_EQ(driver->ErrorMessage().Find(L"FetchRow() failed\r\n"), 0) << driver->ErrorMessage().ToUTF8();
    driver->CloseSQL();
    // The connection has to be usable after CloseSQL(), and this successful query also clears the
    // error state checked next.
    EXPECT_EQ(Query(driver, L"SELECT 42").at(0).at(0), L"42");
    EXPECT_FALSE(driver->SQLErrored());
}

TEST_F(PgStatement, RunsOnlyStatementJobsAndReportsTheirFailure)
{
    CKXScriptEngine engine(connection.parms.get());
    CSQLXact plain;
    plain.SetName(L"plain");
    plain.SetSQL(L"SELECT 1");
    // DynamicSQL() refuses the job for its class, although its SQL would run.
    EXPECT_FALSE(driver->DynamicSQL(&plain));
    EXPECT_TRUE(recorder.HasMessage(L"runs SQL jobs of the class CSQLStatementXact only; the job 'plain' (CSQLXact)"));

    CSQLStatementXact failing;
    failing.SetName(kxtest::UniqueName(L"fail"));
    failing.SetSQL(L"SELECT * FROM kxs_no_such_table");
    const kxtest::JobCycleResult result = kxtest::RunJobCycle(failing, driver, nullptr, 1, &engine);
    EXPECT_FALSE(result.AllSucceeded(1));
    EXPECT_TRUE(recorder.HasMessage(L"kxs_no_such_table"));

    CSQLStatementXact named;
    named.SetSQLType(KX_SQLTYPE_EXECUTE_PREPARED);
    named.SetPreparedSQLName(L"kxs_unknown");
    // No statement was saved under this name, so the lookup fails and there is nothing to execute.
    EXPECT_FALSE(driver->DynamicSQL(&named));
    EXPECT_TRUE(recorder.HasMessage(L"Could not find prepared stmt 'kxs_unknown'"));
}

TEST_F(PgStatement, LeavesAPreparedStatementToItsOwner)
{
    CBindParameterArray binds;
    driver->SetSQL(L"SELECT 7", nullptr);
    __int64 handle = 0;
    ASSERT_TRUE(driver->PrepareStatement(&binds, &handle));
    ASSERT_NE(handle, 0);
    // The handle is the address of the CStatement, which lets the test ask the server about that
    // statement by name.
    CStatement* statement = reinterpret_cast<CStatement*>(handle);
    // Other statements of the driver do not touch it.
    EXPECT_EQ(Query(driver, L"SELECT 8").at(0).at(0), L"8");
    EXPECT_TRUE(PreparedOnServer(*statement));

    // Makes the statement known by name, which is how the job below finds it; the job carries no
    // SQL of its own.
    ASSERT_TRUE(driver->SaveStatement(L"seven", handle, &binds));
    CSQLStatementXact job;
    job.SetSQLType(KX_SQLTYPE_EXECUTE_PREPARED);
    job.SetPreparedSQLName(L"seven");
    kxtest::WideCapture page;
    job.SetResultsFile(&page.Stream());
    job.SetOutputResults(TRUE);
    EXPECT_TRUE(driver->DynamicSQL(&job));
    EXPECT_NE(page.str().find(L"7"), std::wstring::npos);
    // Running the job leaves the statement prepared: it stays until its handle is freed.
    EXPECT_TRUE(PreparedOnServer(*statement));

    // The name is copied before the handle is freed, as the statement must not be used through the
    // pointer after that. The saved name is taken away first, so that it never leads to a freed
    // statement.
    const std::string name = statement->GetName();
    driver->RemoveStatement(L"seven");
    driver->FreeStatement(handle, &binds);
    EXPECT_FALSE(PreparedOnServer(name));
}
