// The MySQL statement and result-set layer: typed binds with NULLs, long
// texts both ways, column texts by type, errors.
#include "MyTestSupport.h"

#include "KXBindParameter.h"

#include <cwchar>

namespace {

// Runs prepared statements against a live MySQL server and compares what was bound with what comes
// back as text, dates or error records. Most tests follow one path: create a table, prepare an
// INSERT with a bind array, change the bound buffers between executions, then read the rows with a
// second statement. The bind array is shared between test and statement, so a new value or NULL
// indicator takes effect at the next Execute without another Prepare. The fixture's recorder
// collects the driver's errors, and a test that expects none checks that its count is zero.
typedef mytest::Fixture MyStatement;

// A bind array of the given types (named by position), all NULL at first.
void AddBinds(CBindParameterArray& binds, std::initializer_list<int> types)
{
    int n = 0;
    for (int type : types) {
        CBindParameter* bind = new CBindParameter;
        KXString name;
        name.Format(L"%d", n++);
        bind->SetBindParameter(name);
        bind->SetBindType(type);
        // A value written to the buffer is not enough: the tests must also set the indicator to 0,
        // or the parameter is still sent as NULL.
        bind->SetNullIndicator(CBindParameter::NULL_INDICATOR_NULL);
        binds.Add(bind);
    }
}

void SetText(CBindParameter* bind, const KXString& text)
{
    // Text beyond BUFFER_CHARS - 1 characters is cut. For shorter text wcsncpy fills the rest with
    // zeros, so nothing remains of a longer text from an earlier row.
    wcsncpy(bind->GetStringBindVar(), text, CBindParameter::BUFFER_CHARS - 1);
    bind->SetNullIndicator(0);
}

// The rows of a statement's stored result set, as column texts.
std::vector<std::vector<KXString>> Rows(CStatement& statement)
{
    std::vector<std::vector<KXString>> rows;
    // The statement keeps ownership of the result set. A statement without one, such as an INSERT,
    // gives no rows.
    CResultSet* results = statement.m_pResultSet.get();
    while (results && results->FetchRow()) {
        std::vector<KXString> row;
        for (int i = 0; i < results->GetColumnCount(); ++i)
            row.push_back(results->GetColumnData(i));
        rows.push_back(row);
    }
    return rows;
}

KXString Repeated(int n)
{
    // Every 500th character, starting with the first, is an e with acute accent, which takes two
    // bytes in UTF-8; the others run through the alphabet. Repeated(3) is that letter followed by
    // "bc", and Repeated(12000) has 24 accented letters, so 12024 bytes. A mix-up of bytes and
    // characters therefore shows.
    KXString text;
    for (int i = 0; i < n; ++i)
        text += static_cast<wchar_t>(i % 500 == 0 ? L'\u00e9' : L'a' + i % 26);
    return text;
}

}  // namespace

TEST_F(MyStatement, BindsTypedValuesAndNulls)
{
    const KXString table = Table(L"N int, F double, S varchar(20), D datetime");
    KXString sql;
    sql.Format(L"INSERT INTO %s VALUES (?, ?, ?, ?)", table);
    // Declared before the statement, so it is destroyed after it; the statement reads these
    // buffers at each Execute.
    CBindParameterArray binds;
    AddBinds(binds, {CBindParameter::BIND_INTEGER, CBindParameter::BIND_FLOAT, CBindParameter::BIND_STRING,
                     CBindParameter::BIND_DATETIME});
    std::unique_ptr<CStatement> insert(driver->CreateStatement());
    ASSERT_TRUE(insert->Prepare(sql.ToUTF8().c_str(), &binds));
    EXPECT_EQ(insert->m_nNumberOfParams, 4);
    EXPECT_EQ(insert->m_pResultSet, nullptr);

    // All NULL; then every value set; then NULL again where a value was.
    ASSERT_TRUE(insert->Execute());
    EXPECT_EQ(insert->m_nAffectRows, 1);
    *binds.GetAt(0)->GetIntBindVar() = -42;
    *binds.GetAt(1)->GetFloatBindVar() = 2.5;
    // The quotes and the backslash would need escaping inside SQL text; as a bound value they must
    // arrive unchanged.
    SetText(binds.GetAt(2), L"it's \\ \"x\"");
    *binds.GetAt(3)->GetTimeStampStruct() = {2024, 1, 31, 9, 5, 7, 0};
    for (int i = 0; i < 4; ++i)
        binds.GetAt(i)->SetNullIndicator(0);
    ASSERT_TRUE(insert->Execute());
    // The third row reaches NULL in two ways: S through its indicator, D through an all-zero
    // timestamp while its indicator still says 0. N and F keep the values of the second row.
    binds.GetAt(2)->SetNullIndicator(CBindParameter::NULL_INDICATOR_NULL);
    *binds.GetAt(3)->GetTimeStampStruct() = TIMESTAMP_STRUCT();
    ASSERT_TRUE(insert->Execute());

    // IS NULL gives 0 or 1, so the order is fixed without a key: the full row (0, 0), the row with
    // only N and F (0, 1), the all-NULL row (1, 1).
    sql.Format(L"SELECT N, F, S, D FROM %s ORDER BY N IS NULL, S IS NULL", table);
    std::unique_ptr<CStatement> select(driver->CreateStatement());
    ASSERT_TRUE(select->Prepare(sql.ToUTF8().c_str(), nullptr));
    ASSERT_TRUE(select->Execute());
    // For a SELECT this holds the number of rows in the result.
    EXPECT_EQ(select->m_nAffectRows, 3);
    const std::vector<std::vector<KXString>> rows = Rows(*select);
    const std::vector<std::vector<KXString>> expected = {
        {L"-42", L"2.500000", L"it's \\ \"x\"", L"2024-01-31 09:05:07"},
        {L"-42", L"2.500000", L"{null}", L"{null}"},
        {L"{null}", L"{null}", L"{null}", L"{null}"},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(recorder.Count(ERROR_LEVEL), 0);
}

TEST_F(MyStatement, BindsDateTimesOfEveryYearAsWritten)
{
    // Beyond what a timestamp holds, and one that is no local time where
    // daylight saving starts.
    const KXString table = Table(L"R int, D datetime");
    KXString sql;
    sql.Format(L"INSERT INTO %s VALUES (?, ?)", table);
    CBindParameterArray binds;
    AddBinds(binds, {CBindParameter::BIND_INTEGER, CBindParameter::BIND_DATETIME});
    std::unique_ptr<CStatement> insert(driver->CreateStatement());
    ASSERT_TRUE(insert->Prepare(sql.ToUTF8().c_str(), &binds));
    // The first two lie before 1970, the third is past the 2038 end of a 32-bit time, and clocks
    // in most of the United States skip 02:30 on 10 March 2024.
    const TIMESTAMP_STRUCT times[] = {
        {1969, 7, 20, 20, 17, 40, 0}, {1900, 1, 1, 0, 0, 0, 0}, {2040, 2, 29, 12, 0, 0, 0}, {2024, 3, 10, 2, 30, 0, 0}};
    for (int row = 0; row < 4; ++row) {
        *binds.GetAt(0)->GetIntBindVar() = row;
        *binds.GetAt(1)->GetTimeStampStruct() = times[row];
        for (int i = 0; i < 2; ++i)
            binds.GetAt(i)->SetNullIndicator(0);
        ASSERT_TRUE(insert->Execute()) << row;
    }

    // The server turns the date into text here, so the driver's own date formatting cannot hide a
    // wrongly bound value.
    sql.Format(L"SELECT CAST(D AS CHAR) FROM %s ORDER BY R", table);
    std::unique_ptr<CStatement> select(driver->CreateStatement());
    ASSERT_TRUE(select->Prepare(sql.ToUTF8().c_str(), nullptr));
    ASSERT_TRUE(select->Execute());
    const std::vector<std::vector<KXString>> expected = {
        {L"1969-07-20 20:17:40"}, {L"1900-01-01 00:00:00"}, {L"2040-02-29 12:00:00"}, {L"2024-03-10 02:30:00"}};
    EXPECT_EQ(Rows(*select), expected);
    EXPECT_EQ(recorder.Count(ERROR_LEVEL), 0);
}

TEST_F(MyStatement, CarriesLongTextsWhole)
{
    const KXString table = Table(L"ID int, T longtext, V varchar(2000)");
    KXString sql;
    sql.Format(L"INSERT INTO %s VALUES (?, ?, ?)", table);
    CBindParameterArray binds;
    AddBinds(binds, {CBindParameter::BIND_INTEGER, CBindParameter::BIND_STRING, CBindParameter::BIND_STRING});
    std::unique_ptr<CStatement> insert(driver->CreateStatement());
    ASSERT_TRUE(insert->Prepare(sql.ToUTF8().c_str(), &binds));
    // Short, longer than any first buffer, short again, longer still.
    const int lengths[] = {5, 12000, 3, 30000};
    for (int i = 0; i < 4; ++i) {
        *binds.GetAt(0)->GetIntBindVar() = i;
        binds.GetAt(0)->SetNullIndicator(0);
        SetText(binds.GetAt(1), Repeated(lengths[i]));
        // The remainders are 5, 0, 3 and 0, so V also covers empty text, which must come back
        // empty and not as NULL.
        SetText(binds.GetAt(2), Repeated(lengths[i] % 2000));
        ASSERT_TRUE(insert->Execute()) << i;
    }

    sql.Format(L"SELECT ID, T, V FROM %s ORDER BY ID", table);
    std::unique_ptr<CStatement> select(driver->CreateStatement());
    ASSERT_TRUE(select->Prepare(sql.ToUTF8().c_str(), nullptr));
    // The second pass executes the same prepared statement again, after its buffers have already
    // held the longest text.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(select->Execute());
        const std::vector<std::vector<KXString>> rows = Rows(*select);
        // Stops the test here on a wrong count, because the loop below indexes the rows.
        ASSERT_EQ(rows.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            // Counts characters, not UTF-8 bytes: 12000 for the second row.
            EXPECT_EQ(rows[i][1].GetLength(), lengths[i]);
            // Compared inside EXPECT_TRUE so that a failure does not print texts of up to 30000
            // characters.
            EXPECT_TRUE(rows[i][1] == Repeated(lengths[i])) << i;
            EXPECT_TRUE(rows[i][2] == Repeated(lengths[i] % 2000)) << i;
        }
    }
    EXPECT_EQ(recorder.Count(ERROR_LEVEL), 0);
}

TEST_F(MyStatement, ReadsColumnsAsText)
{
    struct Case {
        const wchar_t* expression;
        const wchar_t* text;
        // Bytes of the fetched value, not characters of its text: 8 for the integer 7, and 7 for
        // the five-letter German word with two 2-byte letters. 0 means the length is not checked.
        unsigned long length;
    } cases[] = {
        {L"CAST('2024-01-31 09:05:00' AS DATETIME)", L"2024-01-31 09:05:00", 19},
        {L"CAST('2024-01-31' AS DATE)", L"2024-1-31", 0},
        {L"CAST('-01:02:03' AS TIME)", L"-1:2:3", 0},
        {L"CAST(2.5 AS DOUBLE)", L"2.500000", 8},
        {L"7", L"7", 8},
        {L"CAST(18446744073709551615 AS UNSIGNED)", L"18446744073709551615", 8},
        {L"CAST(12.5 AS DECIMAL(10,2))", L"12.50", 5},
        {L"NULL", L"{null}", 0},
        {L"'Gr\u00fc\u00dfe'", L"Gr\u00fc\u00dfe", 7},
    };
    for (const Case& c : cases) {
        KXString sql;
        sql.Format(L"SELECT %s AS C", c.expression);
        std::unique_ptr<CStatement> select(driver->CreateStatement());
        ASSERT_TRUE(select->Prepare(sql.ToUTF8().c_str(), nullptr)) << sql.ToUTF8();
        ASSERT_TRUE(select->Execute());
        CResultSet* results = select->m_pResultSet.get();
        ASSERT_NE(results, nullptr);
        ASSERT_TRUE(results->FetchRow());
        EXPECT_EQ(results->GetColumnName(0), L"C");
        EXPECT_EQ(results->GetColumnData(0), c.text) << sql.ToUTF8();
        if (c.length) {
            EXPECT_EQ(results->GetColumnDataLen(0), c.length) << sql.ToUTF8();
        }
        // An index past the last column gives empty text, unlike a NULL column, which gives
        // "{null}".
        EXPECT_EQ(results->GetColumnData(1), L"");
        EXPECT_FALSE(results->FetchRow());
    }

    // A double of any size is written whole, as "%f" writes it; a binary
    // value keeps its zero bytes and what follows them.
    for (double value : {1e200, -1.5e300, 1e121}) {
        // 17 significant digits are enough to restore a double exactly, so the server gets the
        // same value. For 1e200 the expected text has 201 digits before the point and six after
        // it.
        KXString sql;
        sql.Format(L"SELECT %.17g", value);
        EXPECT_EQ(Value(sql), KXString(std::to_string(value))) << sql.ToUTF8();
    }
    std::unique_ptr<CStatement> binary(driver->CreateStatement());
    ASSERT_TRUE(binary->Prepare("SELECT X'41004200' AS B", nullptr));
    ASSERT_TRUE(binary->Execute());
    ASSERT_TRUE(binary->m_pResultSet && binary->m_pResultSet->FetchRow());
    EXPECT_EQ(binary->m_pResultSet->GetColumnDataLen(0), 4u);
    // The length is given explicitly because a plain wide string would end at the first zero,
    // after "A".
    EXPECT_EQ(binary->m_pResultSet->GetColumnData(0), KXString(L"A\0B\0", 4));
    EXPECT_EQ(Value(L"SELECT X'41004200'"), KXString(L"A\0B\0", 4));

    // A TIMESTAMP column keeps its parts without padding.
    const KXString table = Table(L"TS timestamp NULL");
    KXString sql;
    sql.Format(L"INSERT INTO %s VALUES ('2024-01-31 09:05:00')", table);
    ASSERT_TRUE(kxtest::RunSQL(driver, sql));
    sql.Format(L"SELECT TS FROM %s", table);
    // The DATETIME case above returns the same moment padded, as "2024-01-31 09:05:00".
    EXPECT_EQ(Value(sql), L"2024-1-31 9:5:0");
}

TEST_F(MyStatement, ReadsDatesAsTheCoresDateType)
{
    const KXString table = Table(L"TS timestamp NULL");
    KXString sql;
    sql.Format(L"INSERT INTO %s VALUES ('2024-01-31 09:05:07')", table);
    ASSERT_TRUE(kxtest::RunSQL(driver, sql));
    sql.Format(L"SELECT TS, CAST('2024-02-29' AS DATE), CAST(NULL AS DATE), 7 FROM %s", table);
    std::unique_ptr<CStatement> select(driver->CreateStatement());
    ASSERT_TRUE(select->Prepare(sql.ToUTF8().c_str(), nullptr));
    ASSERT_TRUE(select->Execute());
    CResultSet* results = select->m_pResultSet.get();
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(results->FetchRow());
    EXPECT_EQ(results->GetDatetime(0), kxDateTime(2024, 1, 31, 9, 5, 7));
    EXPECT_EQ(results->GetDatetime(1), kxDateTime(2024, 2, 29));
    // NULL, a number and a column that is not there give the zero date.
    EXPECT_EQ(results->GetDatetime(2), kxDateTime());
    EXPECT_EQ(results->GetDatetime(3), kxDateTime());
    EXPECT_EQ(results->GetDatetime(4), kxDateTime());
}

TEST_F(MyStatement, RefusesTooFewBindParameters)
{
    const KXString table = Table(L"A int, B int, C int");
    KXString sql;
    sql.Format(L"INSERT INTO %s VALUES (?, ?, ?)", table);
    CBindParameterArray binds;
    AddBinds(binds, {CBindParameter::BIND_INTEGER, CBindParameter::BIND_INTEGER});
    std::unique_ptr<CStatement> insert(driver->CreateStatement());
    // The mismatch is refused in Prepare, before anything is executed.
    EXPECT_FALSE(insert->Prepare(sql.ToUTF8().c_str(), &binds));
    ASSERT_EQ(recorder.Count(ERROR_LEVEL), 1);
    const CError error = recorder.Records()[0];
    EXPECT_EQ(error.m_szErrorNumber, L"-1");
    EXPECT_EQ(error.m_szErrorMessage,
              L"BindParameter count mismatch, required 3 parameter(s), actual 2 parameter(s).");
}

TEST_F(MyStatement, ReportsPrepareAndExecuteFailures)
{
    const KXString table = Table(L"ID int PRIMARY KEY");
    std::unique_ptr<CStatement> statement(driver->CreateStatement());
    EXPECT_FALSE(statement->Prepare("SELEKT 1", nullptr));
    KXString sql;
    sql.Format(L"INSERT INTO %s VALUES (1)", table);
    // The statement object can be prepared again after a failed Prepare.
    ASSERT_TRUE(statement->Prepare(sql.ToUTF8().c_str(), nullptr));
    EXPECT_TRUE(statement->Execute());
    // The same row a second time breaks the primary key: error 1062, after 1064 for the bad
    // syntax.
    EXPECT_FALSE(statement->Execute());
    const std::vector<CError> records = recorder.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].m_szErrorNumber, L"1064");
    EXPECT_EQ(records[1].m_szErrorNumber, L"1062");
    EXPECT_NE(records[1].m_szErrorMessage.Find(L"Duplicate"), -1);
    EXPECT_TRUE(driver->SQLErrored());

    // A freed statement refuses to execute and reports 0 affected rows.
    statement->FreeStatement();
    EXPECT_FALSE(statement->Execute());
    EXPECT_EQ(statement->GetAffectRows(), 0);
}

TEST_F(MyStatement, BindsCallersBuffersWithoutAnArray)
{
    const KXString table = Table(L"ID int, NAME varchar(20)");
    KXString sql;
    sql.Format(L"INSERT INTO %s VALUES (?, ?)", table);
    std::unique_ptr<CStatement> insert(driver->CreateStatement());
    // Without an array, Prepare accepts the two placeholders unbound; SetBindParameter supplies
    // them afterwards.
    ASSERT_TRUE(insert->Prepare(sql.ToUTF8().c_str(), nullptr));
    int id = 0;
    char name[8] = "";
    // Positions count from 1, so with two placeholders 0 and 3 are refused.
    EXPECT_FALSE(insert->SetBindParameter(0, MYSQL_TYPE_LONG, &id, 0));
    EXPECT_FALSE(insert->SetBindParameter(3, MYSQL_TYPE_LONG, &id, 0));
    ASSERT_TRUE(insert->SetBindParameter(1, MYSQL_TYPE_LONG, &id, 0));
    // The statement reads id and name at each Execute, so both must stay alive and in place until
    // the last one.
    ASSERT_TRUE(insert->SetBindParameter(2, MYSQL_TYPE_STRING, name, sizeof name));
    for (const char* text : {"one", "two"}) {
        ++id;
        snprintf(name, sizeof name, "%s", text);
        ASSERT_TRUE(insert->Execute());
    }
    // Joins ID and NAME of each row, then the rows with commas, so a single value checks both
    // inserts.
    sql.Format(L"SELECT GROUP_CONCAT(ID, NAME ORDER BY ID) FROM %s", table);
    EXPECT_EQ(Value(sql), L"1one,2two");
}
