// Column arrays of an array loader on the scripted client: bound by name,
// filled row by row, texts cut to their width, dates as month/day/year.
#include "OracleTestUtil.h"

#include "KXC_ORA8_Columns.h"
#include "KXC_ORA8_Statement.h"

#include <cstring>

namespace {

// Connects before each test, because allocating a statement and binding columns both need the
// driver's handles.
class ColumnsTest : public OracleTest {
protected:
    void SetUp() override
    {
        OracleTest::SetUp();
        ConnectQuietly();
    }
};

TEST_F(ColumnsTest, RowsAreBoundAndSentAsArrays)
{
    const char sql[] = "INSERT INTO T (a, b, c, d) VALUES (:a, :b, :c, TO_DATE(:d,'mm/dd/YYYY'))";
    // Each column gives its placeholder, type and element size in bytes; the final 3 is the number
    // of rows the arrays hold.
    CKXOraColumnArrays columns({{":a", SQLT_INT, 4}, {":b", SQLT_FLT, 8}, {":c", SQLT_STR, 5}, {":d", SQLT_STR, 50}},
                               3);
    CKXOraStatement stmt;
    ASSERT_EQ(stmt.Allocate(*driver), OCI_SUCCESS);
    ASSERT_EQ(stmt.Prepare(sql), OCI_SUCCESS);
    ASSERT_EQ(columns.Bind(*driver, stmt.Get()), OCI_SUCCESS);

    struct tm date = {};
    // tm_year counts from 1900 and tm_mon from 0, so 124, 2 and 15 mean 15 March 2024, expected
    // below as 03/15/2024.
    date.tm_year = 124;
    date.tm_mon = 2;
    date.tm_mday = 15;
    columns.At(0).Int(7).Real(1.5).Text("abcd").Date(date);
    columns.At(1).Int(-1).Real(0).Text("abcdefgh").Empty();
    // The row has four columns, so the trailing Int(5) is a fifth value with no place to go.
    columns.At(2).Int(9).Real(2.25).Text("xy").Empty().Int(5);
    ASSERT_EQ(stmt.Execute(3), OCI_SUCCESS);

    const si::Call call = si::Journal(si::CallKind::Execute).back();
    // One set of bound values per row of the array execution.
    ASSERT_EQ(call.binds.size(), 3u);
    EXPECT_EQ(call.Bound(0, ":a")->value.AsInt(), 7);
    EXPECT_EQ(call.Bound(0, ":b")->value.AsFloat(), 1.5);
    EXPECT_EQ(call.Bound(0, ":c")->value.AsText(), "abcd");
    EXPECT_EQ(call.Bound(0, ":d")->value.AsText(), "03/15/2024");
    EXPECT_EQ(call.Bound(1, ":a")->value.AsInt(), -1);
    // Four characters and the terminator.
    EXPECT_EQ(call.Bound(1, ":c")->value.AsText(), "abcd");
    EXPECT_EQ(call.Bound(1, ":d")->value.AsText(), "");
    EXPECT_EQ(call.Bound(2, ":b")->value.AsFloat(), 2.25);
    EXPECT_EQ(call.Bound(2, ":c")->value.AsText(), "xy");
    // A value beyond the columns is not written anywhere.
    EXPECT_EQ(call.Bound(2, ":d")->value.AsText(), "");
}

// 64-bit keys reach the database whole; every cut text is counted by column.
TEST_F(ColumnsTest, BigIntegersAndCutTexts)
{
    // Text width 4 leaves room for three characters and the terminator.
    CKXOraColumnArrays columns({{":k", SQLT_INT, 8}, {":c", SQLT_STR, 4}, {":d", SQLT_STR, 4}}, 2);
    CKXOraStatement stmt;
    ASSERT_EQ(stmt.Allocate(*driver), OCI_SUCCESS);
    ASSERT_EQ(stmt.Prepare("INSERT INTO T (k, c, d) VALUES (:k, :c, :d)"), OCI_SUCCESS);
    ASSERT_EQ(columns.Bind(*driver, stmt.Get()), OCI_SUCCESS);
    // 6000000001 does not fit in 32 bits; cut to four bytes it would arrive as 1705032705. In the
    // next row -4294967296 is -2^32, whose low four bytes are all zero, so it would arrive as 0.
    columns.At(0).BigInt(6000000001LL).Text("abc").Text("abcd");
    columns.At(1).BigInt(-4294967296LL).Text("abcdef").Text("xy");
    ASSERT_EQ(stmt.Execute(2), OCI_SUCCESS);
    const si::Call call = si::Journal(si::CallKind::Execute).back();
    EXPECT_EQ(call.Bound(0, ":k")->value.AsInt(), 6000000001LL);
    EXPECT_EQ(call.Bound(1, ":k")->value.AsInt(), -4294967296LL);
    EXPECT_EQ(call.Bound(1, ":c")->value.AsText(), "abc");
    // The integer column has no cuts. Column 1 lost characters only from "abcdef" and column 2
    // only from "abcd", so each counts 1. Index 3 lies past the last column and gives 0.
    EXPECT_EQ(columns.CutTexts(0), 0);
    EXPECT_EQ(columns.CutTexts(1), 1);
    EXPECT_EQ(columns.CutTexts(2), 1);
    EXPECT_EQ(columns.CutTexts(3), 0);
}

// The statement has no :zz, so Bind must return that failure even though :a binds.
TEST_F(ColumnsTest, AnUnknownPlaceholderFailsTheBinding)
{
    CKXOraColumnArrays columns({{":a", SQLT_INT, 4}, {":zz", SQLT_INT, 4}}, 2);
    CKXOraStatement stmt;
    ASSERT_EQ(stmt.Allocate(*driver), OCI_SUCCESS);
    ASSERT_EQ(stmt.Prepare("INSERT INTO T (a) VALUES (:a)"), OCI_SUCCESS);
    EXPECT_NE(columns.Bind(*driver, stmt.Get()), OCI_SUCCESS);
}

}  // namespace
