/*
 * Scripts result sets on the simulated client, runs them through the driver and checks what the
 * caller sees: cell text, row and byte counts, define calls and error records. A test first
 * connects, then gives the scripted client its columns and rows, then sends the same SQL text
 * through the driver, because the script is found by that text. LOB, LONG, object and failing
 * fetches have tests of their own, since their cells depend on driver settings or end a row or a
 * result early.
 */
#include "OracleTestUtil.h"

namespace {

using si::Value;

// Describes one scripted column. Precision 0 stands for a number described without one: below, QTY
// with precision 5 gets a 39-byte buffer and AMOUNT with 0 gets 255. The type name matters for
// object columns, whose warning quotes it.
si::Column Col(const char* name, ub2 type, ub2 size, ub2 precision = 0, const char* typeName = "")
{
    si::Column c;
    c.name = name;
    c.type = type;
    c.size = size;
    c.precision = precision;
    c.typeName = typeName;
    return c;
}

std::vector<std::string> Names(const CDBResultRow& row)
{
    std::vector<std::string> names;
    for (INT_PTR i = 0; i < row.GetColumnCount(); ++i)
        names.push_back(U8(row.GetColumnName(static_cast<int>(i))));
    return names;
}

}  // namespace

// One row holds a value of every kind, so a change to one conversion shows up beside the unchanged
// ones. The byte count adds up to 154: SPAN adds its described 11 although its text has 19
// characters, while RID and TS add their text lengths, 18 and 28.
TEST_F(OracleTest, EveryColumnKindComesOutAsText)
{
    ConnectQuietly();
    const char* sql = "SELECT * FROM kinds";
    // NCODE holds two-byte characters, so its string needs the explicit length 8; without it the
    // text would end at the first zero byte. It comes out as "AB" without its blanks, while CODE
    // keeps both of its own. BAD has month 13, which must still give a text.
    si::On(sql)
        .Columns({Col("NAME", SQLT_CHR, 20), Col("CODE", SQLT_AFC, 4), Col("NCODE", SQLT_AFC, 8),
                  Col("QTY", SQLT_NUM, 22, 5), Col("AMOUNT", SQLT_NUM, 22), Col("BORN", SQLT_DAT, 7),
                  Col("BAD", SQLT_DAT, 7), Col("ID", SQLT_BIN, 16), Col("RID", SQLT_RDD, 10),
                  Col("TS", SQLT_TIMESTAMP, 11), Col("SPAN", SQLT_INTERVAL_DS, 11), Col("NOTE", SQLT_CLOB, 4000),
                  Col("PIC", SQLT_BLOB, 4000), Col("DOC", SQLT_BFILEE, 530), Col("CUR", SQLT_RSET, 0),
                  Col("NOTHING", SQLT_CHR, 10)})
        .Rows({{"Smith", "AB  ", Value::Text(std::string("\0A\0B\0 \0 ", 8)), 42, 3.25,
                Value::DateTime(2004, 3, 25, 14, 5, 9), Value::DateTime(2004, 13, 1), "00112233445566778899AABBCCDDEEFF",
                "AAAB12AAEAAAACXAAA", "25-MAR-04 02.05.09.000000 PM", "+01 02:03:04.000000", "clob text", "blob",
                Value::MissingFile(), Value::Cursor({{}, {{1}}}), Value::Null()}});
    // Without this NOTE would come out as an empty text, as the next test shows.
    driver->SetLoadLOBData(TRUE);
    driver->SetSQL(L"SELECT * FROM kinds", nullptr);
    ASSERT_TRUE(driver->ExecuteSQL(FALSE));
    ASSERT_TRUE(driver->FetchRow());
    CDBResultRow row;
    row.SetTruncateData(FALSE);
    ASSERT_TRUE(driver->RetrieveOneRow(row));
    EXPECT_FALSE(driver->FetchRow());
    EXPECT_EQ(Names(row), (std::vector<std::string>{"NAME", "CODE", "NCODE", "QTY", "AMOUNT", "BORN", "BAD", "ID",
                                                    "RID", "TS", "SPAN", "NOTE", "PIC", "DOC", "CUR", "NOTHING"}));
    std::vector<std::string> values;
    for (INT_PTR i = 0; i < row.GetColumnCount(); ++i)
        values.push_back(U8(row.GetColumnData(static_cast<int>(i))));
    EXPECT_EQ(values, (std::vector<std::string>{"Smith", "AB  ", "AB", "42", "3.25", "25-MAR-2004 14:05:09",
                                                "1-INV-2004 0:00:00", "00112233445566778899AABBCCDDEEFF",
                                                "AAAB12AAEAAAACXAAA", "25-MAR-04 02.05.09.000000 PM",
                                                "+01 02:03:04.000000", "clob text", "blob", "NULL", "", "NULL"}));
    // Described sizes for the fixed-size kinds, text lengths for numbers and
    // RAW, 7 per date, the contents of LOBs, nothing for NULLs.
    EXPECT_EQ(driver->GetBytes(), 20 + 4 + 8 + 2 + 4 + 7 + 7 + 32 + 18 + 28 + 11 + 9 + 4 + 0 + 0 + 0);
    EXPECT_EQ(driver->GetRows(), 1);

    // One define per column, in column order, so the entry of column n is at index n - 1.
    const auto defines = si::Journal(si::CallKind::Define);
    ASSERT_EQ(defines.size(), 16u);
    // The string sizes leave a byte for the closing zero: NAME 20 + 1 = 21, the 16-byte ID as hex
    // 2 * 16 + 1 = 33, RID 18 + 1 = 19. LOB and file columns are defined by locator, with size -1.
    const struct {
        std::size_t column;
        ub2 type;
        sb4 size;
    } expected[] = {{1, SQLT_STR, 21}, {4, SQLT_STR, 39},  {5, SQLT_STR, 255}, {6, SQLT_DAT, 7},
                    {8, SQLT_STR, 33}, {9, SQLT_STR, 19},  {10, SQLT_STR, 29}, {12, SQLT_CLOB, -1},
                    {14, SQLT_BFILEE, -1}, {15, SQLT_RSET, 0}};
    for (const auto& e : expected) {
        EXPECT_EQ(defines[e.column - 1].type, e.type) << e.column;
        EXPECT_EQ(defines[e.column - 1].size, e.size) << e.column;
    }
    // Closing comes before the handle counts, which must show that the LOB locators and the
    // interval descriptor went with the statement.
    driver->CloseSQL();
    EXPECT_TRUE(errors.records.empty()) << ::testing::PrintToString(errors.Messages());
    EXPECT_EQ(si::Counts(si::HandleKind::Lob).live, 0u);
    EXPECT_EQ(si::Counts(si::HandleKind::IntervalDS).live, 0u);
}

TEST_F(OracleTest, LobsCountTheirBytesWithoutLoadingUnlessAsked)
{
    ConnectQuietly();
    const std::string text(9000, 'x');
    si::On("SELECT note FROM t").Columns({Col("NOTE", SQLT_CLOB, 4000)}).Rows({{text}, {Value::Null()}});
    // With loading off, a LOB that has contents gives an empty cell, still distinct from the
    // "NULL" of a missing one.
    EXPECT_EQ(Query(L"SELECT note FROM t"), (std::vector<std::vector<std::string>>{{""}, {"NULL"}}));
    driver->SetLoadLOBData(TRUE);
    const auto rows = Query(L"SELECT note FROM t");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], text) << "read in pieces of 4000";
    // Run by hand so that the byte count can be read before the statement is closed. No row is
    // retrieved, yet the 9000 bytes are counted; the NULL adds nothing.
    driver->SetSQL(L"SELECT note FROM t", nullptr);
    ASSERT_TRUE(driver->ExecuteSQL(FALSE));
    while (driver->FetchRow()) {
    }
    EXPECT_EQ(driver->GetBytes(), 9000);
    driver->CloseSQL();
}

TEST_F(OracleTest, LongColumnsAreReadPieceByPiece)
{
    ConnectQuietly();
    // A repeating alphabet rather than one letter, so that a lost or swapped piece would change
    // the compared text.
    std::string big;
    for (int i = 0; i < 10000; ++i)
        big += static_cast<char>('a' + i % 26);
    si::On("SELECT body, raw FROM pages")
        .Columns({Col("BODY", SQLT_LNG, 0), Col("RAW", SQLT_LBI, 0)})
        .Rows({{big, "CAFE"}, {Value::Null(), Value::Null()}, {"short text", "BEEF"}});
    driver->SetSQL(L"SELECT body, raw FROM pages", nullptr);
    ASSERT_TRUE(driver->ExecuteSQL(FALSE));
    std::vector<std::vector<std::string>> shown, whole;
    // Both rows are filled from the same fetch: retrieving a row does not use it up, and the
    // truncation flag belongs to the row object, not to the driver.
    while (driver->FetchRow()) {
        CDBResultRow truncated, full;
        full.SetTruncateData(FALSE);
        driver->RetrieveOneRow(truncated);
        driver->RetrieveOneRow(full);
        shown.push_back({U8(truncated.GetColumnData(0)), U8(truncated.GetColumnData(1))});
        whole.push_back({U8(full.GetColumnData(0)), U8(full.GetColumnData(1))});
    }
    EXPECT_TRUE(errors.records.empty()) << ::testing::PrintToString(errors.Messages());
    EXPECT_EQ(driver->GetRows(), 3);
    // All 10000 characters count although only 4000 can be shown; the RAW values count as hex
    // text, and the NULL row adds nothing.
    EXPECT_EQ(driver->GetBytes(), 10000 + 4 + 10 + 4);
    driver->CloseSQL();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], (std::vector<std::string>{"Too much data to print.", "CAFE"}));
    EXPECT_EQ(whole[0][0], big.substr(0, 4000)) << "a LONG shows its first piece";
    EXPECT_EQ(shown[1], (std::vector<std::string>{"NULL", "NULL"}));
    EXPECT_EQ(shown[2], (std::vector<std::string>{"short text", "BEEF"}));
}

// The row stops at the object column, which stays as an empty cell, so CITY and ZIP are missing.
// Two rows give a single warning: it is raised once for the statement, not once a row.
TEST_F(OracleTest, AnObjectColumnEndsTheRowWithAWarning)
{
    ConnectQuietly();
    si::On("SELECT * FROM people")
        .Columns({Col("ID", SQLT_NUM, 22, 9), Col("NAME", SQLT_CHR, 10), Col("ADDR", SQLT_NTY, 0, 0, "ADDRESS_T"),
                  Col("CITY", SQLT_CHR, 10), Col("ZIP", SQLT_CHR, 10)})
        .Rows({{1, "Ann", "obj", "Oslo", "0150"}, {2, "Bob", "obj", "Rome", "00100"}});
    const auto rows = Query(L"SELECT * FROM people");
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"1", "Ann", ""}, {"2", "Bob", ""}}));
    ASSERT_EQ(errors.records.size(), 1u);
    EXPECT_EQ(errors.records[0].m_eErrorLevel, WARNING_LEVEL);
    EXPECT_EQ(U8(errors.records[0].m_szErrorMessage),
              "Column 'ADDR' has unsupported datatype ADDRESS_T, reset column(s) are ignored.");
}

TEST_F(OracleTest, AFailedFetchEndsTheRowsWithAReport)
{
    ConnectQuietly();
    // The first argument is the number of rows delivered before the failure, so one of the three
    // arrives. The caller sees the rows end as usual and must ask SQLErrored to tell a failure
    // from the real end.
    si::On("SELECT a FROM t").Rows({{1}, {2}, {3}}).FetchError(1, 3113, "end-of-file on communication channel");
    EXPECT_EQ(Query(L"SELECT a FROM t").size(), 1u);
    EXPECT_TRUE(driver->SQLErrored());
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{
                                     "Unable to execute statement in FetchRow\r\nORA-03113: end-of-file on "
                                     "communication channel"});
}
