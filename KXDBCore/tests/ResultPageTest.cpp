/*
 * Checks how the rows, profile and statement data of an executed query become an HTML page, and
 * how many rows are fetched on the way. A test scripts a result for one fixed query, runs it on
 * the fake driver and captures the written page as wide text. The driver must have executed the
 * query before the writer walks it, and is closed only afterwards. The driver's own row count and
 * profile information are compared with what the page says. The last test fills pages beyond their
 * size limit.
 */
#include "DBCoreTestUtil.h"
#include "KXCoreFunctions.h"
#include "WideCapture.h"

#include <sstream>

using kxtest::FakeResult;

namespace {

// The text holds the fixture's password and the end mark of a CDATA section, so each page that
// prints it exercises both the masking and the splitting of that mark.
const wchar_t kSQL[] = L"SELECT id, name, note FROM t WHERE pw = 's3cret' ]]> x";

// Runs kSQL and writes its page with the given row limit.
std::wstring Page(DriverFixture& f, int requested, CDBResultsToHTML* writer = nullptr)
{
    // A caller that wants to look at the writer afterwards passes its own; otherwise a local one
    // serves for this single page.
    CDBResultsToHTML local;
    CDBResultsToHTML& page = writer ? *writer : local;
    f.driver.SetSQL(kSQL, nullptr);
    f.driver.ExecuteSQL(FALSE);
    page.SetDriver(&f.driver);
    page.SetRequestedRows(requested);
    // A fixed time makes the page reproducible, as it appears in the document id and in the
    // scripts.
    page.SetTimeStamp(1700000000);
    kxtest::WideCapture out;
    page.FetchAllToHTML(out.Stream());
    f.driver.CloseSQL();
    return out.str();
}

// Builds n rows with a single column N holding 1 to n, so a value in the page tells which row it
// came from.
FakeResult Rows(int n)
{
    FakeResult r;
    for (int i = 1; i <= n; ++i)
        r.rows.push_back({{L"N", std::to_wstring(i)}});
    return r;
}

}  // namespace

TEST(ResultPage, GoldenPageEscapesMarkupAndMasksThePassword)
{
    DriverFixture f;
    FakeResult r;
    // The third column has no name. The page calls it COLUMN_3 after its position, while the
    // writer's list of names keeps the empty one.
    r.rows.push_back({{L"ID", L"1"}, {L"NAME", L"a<b & c"}, {L"", L"x\"y s3cret>"}});
    r.rows.push_back({{L"ID", L"2"}, {L"NAME", L"{null}"}, {L"", L""}});
    r.error = L"ORA-1 <b>bad</b> ]]> s3cret";
    // The error arrives after both rows, so the page has to show the rows and the error status
    // together.
    r.errorAfterRows = 2;
    f.driver.Script(kSQL, r);
    f.driver.m_ProfileInfo.AddToProfileMap(L"Database", L"db<1>");
    f.driver.m_ProfileInfo.AddToStatementMap(L"Elapsed", L"5");

    CDBResultsToHTML page;
    // Bytes is the sum of the raw value lengths, before escaping and masking: 1 + 7 + 11 for the
    // first row and 1 + 6 + 0 for the second make 26. Inside CDATA the end mark is split over two
    // sections, since it cannot be escaped there, whereas column values have their markup escaped.
    const std::wstring expected =
        L"<html><head>\n"
        L"<STYLE>\n"
        L"body { font-family: sans-serif; font-size: 10pt; } table { border-collapse: collapse; } "
        L"td, th { border: 1px solid #999; padding: 2px 6px; }\n"
        L"</STYLE></head><body>\n"
        L"<xml id=\"doc1700000000\"><TRANSACTION logtype=\"database\" version=\"1\">\n"
        L"  <rowset>\n"
        L"    <row>\n"
        L"      <column name=\"ID\">1</column>\n"
        L"      <column name=\"NAME\">a&lt;b &#38; c</column>\n"
        L"      <column name=\"COLUMN_3\">x\"y ********&gt;</column>\n"
        L"    </row>\n"
        L"    <row>\n"
        L"      <column name=\"ID\">2</column>\n"
        L"      <column name=\"NAME\">{null}</column>\n"
        L"      <column name=\"COLUMN_3\"></column>\n"
        L"    </row>\n"
        L"  </rowset>\n"
        L"  <profile>\n"
        L"    <Driver>Fake Driver</Driver>\n"
        L"    <Database>db&lt;1&gt;</Database>\n"
        L"  </profile>\n"
        L"  <statement>\n"
        L"    <Command><![CDATA[SELECT id, name, note FROM t WHERE pw = '********' ]]]]><![CDATA[> x]]></Command>\n"
        L"    <Bytes>26</Bytes>\n"
        L"    <Elapsed>5</Elapsed>\n"
        L"    <Rows>2</Rows>\n"
        L"    <Status><![CDATA[Error - ORA-1 <b>bad</b> ]]]]><![CDATA[> ********]]></Status>\n"
        L"  </statement>\n"
        L"</TRANSACTION>\n"
        L"</xml><SCRIPT>var zrvPage = {};</SCRIPT>\n"
        L"<SCRIPT>zrvPage.created = 1700000000;</SCRIPT>\n"
        L"<SCRIPT>zrvPage.rowsets = document.getElementsByTagName('ROWSET');</SCRIPT>\n"
        L"<SCRIPT>zrvPage.profile = document.getElementsByTagName('PROFILE');</SCRIPT>\n"
        L"<SCRIPT>zrvPage.statement = document.getElementsByTagName('STATEMENT');</SCRIPT>\n"
        L"<SCRIPT>zrvPage.shown = 1700000000;</SCRIPT>\n"
        L"\n"
        L"</body></html>";
    EXPECT_EQ(Page(f, -1, &page), expected);
    EXPECT_EQ(page.GetRowCount(), 2);
    ASSERT_EQ(page.m_slColumnNames.GetCount(), 3);
    EXPECT_EQ(W(page.m_slColumnNames.m_listimpl.back()), L"") << "names as the first row reported them";
    EXPECT_EQ(W(f.driver.m_ProfileInfo.m_StatementMap.GetValue(L"Rows")), L"2");
}

// A double quote in a column name would end the attribute early and let the rest of the name
// become attributes of its own, so it has to be written as a character reference.
TEST(ResultPage, ColumnNamesCannotBreakTheirAttribute)
{
    DriverFixture f;
    FakeResult r;
    r.rows.push_back({{L"a\" onclick=\"x", L"v"}});
    f.driver.Script(kSQL, r);
    EXPECT_NE(Page(f, -1).find(L"<column name=\"a&#34; onclick=&#34;x\">v</column>"), std::wstring::npos);
}

TEST(ResultPage, RowLimitsAndResultSets)
{
    DriverFixture f;
    FakeResult ten = Rows(10);
    ten.newResultSetAt = {2};
    f.driver.Script(kSQL, ten);

    // The limit applies to the whole result and not to each result set: three rows are written in
    // all, spread over two rowsets.
    std::wstring page = Page(f, 3);
    EXPECT_EQ(Count(page, L"<row>"), 3);
    EXPECT_NE(page.find(L"<Rows>3</Rows>"), std::wstring::npos);
    EXPECT_EQ(Count(page, L"<rowset>"), 2) << "a new result set closes the first rowset";
    EXPECT_EQ(Count(page, L"</rowset>"), 2);
    EXPECT_LT(page.find(L"</rowset>"), page.find(L"<column name=\"N\">3</column>"));

    // A limit of 0 means no rows at all, unlike -1, which sets no limit. The rowset element is
    // opened only for a row, so none appears, yet the row count is still written.
    page = Page(f, 0);
    EXPECT_EQ(Count(page, L"<row>"), 0);
    EXPECT_EQ(Count(page, L"<rowset>"), 0);
    EXPECT_NE(page.find(L"<Rows>0</Rows>"), std::wstring::npos);
}

TEST(ResultPage, StatusOfCancelledAndFailedStatements)
{
    struct Case {
        const char* name;
        bool cancelled;
        const wchar_t* error;
        const wchar_t* status;   // null: no status line
    } cases[] = {
        {"success", false, L"", nullptr},
        {"error before rows", false, L"boom", L"    <Status><![CDATA[Error - boom]]></Status>"},
        {"cancel wins over error", true, L"boom", L"    <Status>User Cancelled</Status>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverFixture f;
        FakeResult r = Rows(2);
        r.cancelled = c.cancelled;
        r.error = c.error;
        f.driver.Script(kSQL, r);
        const std::wstring page = Page(f, -1);
        if (c.status)
            EXPECT_NE(page.find(c.status), std::wstring::npos);
        else
            EXPECT_EQ(page.find(L"<Status>"), std::wstring::npos);
        // An error scripted without a row position comes before the first row, so both cases with
        // an error text show no rows. The status then depends on the cancel flag first and on the
        // error second.
        EXPECT_EQ(Count(page, L"<row>"), *c.error ? 0 : 2);
    }
}

TEST(ResultPage, FetchRowsStopsAtTheRequestedCount)
{
    DriverFixture f;
    f.driver.Script(kSQL, Rows(10));
    // -1 fetches everything, and a request beyond the end stops at the last of the 10 rows. One
    // driver serves all the cases, so its row count has to start again with each execution.
    const struct {
        int requested;
        int fetched;
    } cases[] = {{0, 0}, {5, 5}, {-1, 10}, {20, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        f.driver.SetSQL(kSQL, nullptr);
        f.driver.ExecuteSQL(FALSE);
        CDBResults results;
        results.SetDriver(&f.driver);
        results.FetchRows(c.requested);
        EXPECT_EQ(f.driver.GetRows(), c.fetched);
        f.driver.CloseSQL();
    }
}

// A value's control characters, a zero among them, go into the page as they
// are: the line holding them, and every line after it, stay whole.
TEST(ResultPage, AValueHoldingAZeroCharacterKeepsThePageWhole)
{
    DriverFixture f;
    FakeResult r;
    // The length is given explicitly because a string built from the pointer alone would stop at
    // the first zero. The seven characters include two zeros, one of them at the very end.
    const std::wstring value(L"A\0B\x01\t<\0", 7);
    r.rows.push_back({{L"K", value}, {L"N", L"1"}});
    r.rows.push_back({{L"K", L"C"}, {L"N", L"2"}});
    f.driver.Script(kSQL, r);
    const std::wstring page = Page(f, -1);
    // The expected line is 37 characters long: 17 for the opening tag, 10 for the value with its
    // escaped bracket, 9 for the closing tag and the line break.
    EXPECT_NE(page.find(std::wstring(L"<column name=\"K\">A\0B\x01\t&lt;\0</column>\n", 37)), std::wstring::npos)
        << Count(page, L"</column>");
    EXPECT_EQ(Count(page, L"<column "), 4);
    EXPECT_EQ(Count(page, L"</column>"), 4);
    EXPECT_EQ(Count(page, std::wstring(1, L'\0')), 2);
    EXPECT_NE(page.find(L"<column name=\"N\">2</column>"), std::wstring::npos);
    EXPECT_NE(page.find(L"</body></html>"), std::wstring::npos);
}

// If the ampersand were replaced after the angle brackets, the one in a fresh "&lt;" would be
// escaped a second time. Text that already looks like a reference gets no special treatment, so
// "&#38;" becomes "&#38;#38;".
TEST(ResultPage, EncodeXMLDataEscapesAmpersandFirst)
{
    KXString text = L"a<b & c>&#38;";
    EncodeXMLData(text);
    EXPECT_EQ(W(text), L"a&lt;b &#38; c&gt;&#38;#38;");
}

namespace {

// Rows of one column whose values are `width` copies of c.
FakeResult WideRows(int n, int width, wchar_t c)
{
    FakeResult r;
    for (int i = 0; i < n; ++i)
        r.rows.push_back({{L"V", std::wstring(static_cast<size_t>(width), c)}});
    return r;
}

// The UTF-8 bytes of the page up to the end of its rows.
long long BytesUpToRows(const std::wstring& page)
{
    // The search text includes the indentation, so the count stops right after the rowset is
    // closed. Anything the stream held before the page is included, and a page without a profile
    // is counted whole.
    size_t end = page.find(L"  <profile>");
    return CoreFunctions::UTF8Bytes(page.c_str(), end == std::wstring::npos ? page.size() : end);
}

// Returns the text between the first opening mark and the closing mark after it. Without an
// opening mark the result is empty, and without a closing mark it runs to the end of the text.
std::wstring Between(const std::wstring& text, const std::wstring& open, const std::wstring& close)
{
    const size_t at = text.find(open);
    if (at == std::wstring::npos)
        return L"";
    const size_t from = at + open.size();
    return text.substr(from, text.find(close, from) - from);
}

}  // namespace

// A page keeps rows up to its bound in UTF-8 bytes, counting what the stream
// held before it; the rows beyond are walked and counted, and the page stays
// whole.
TEST(ResultPage, APageKeepsRowsUpToItsBoundAndSaysHowManyWereLeftOut)
{
    const int kRows = 40000;
    struct Case {
        const char* name;
        wchar_t c;               // the values' character: 1 or 2 bytes in UTF-8
        long long before;        // bytes the stream held before the page
        // This bound is exclusive. In the last case 2000 bytes are free and each row carries 200
        // bytes of values plus its tags, so fewer than 10 rows fit. Two-byte characters double the
        // size of the values, so less than half of the rows may stay.
        int maxKept;
    } cases[] = {
        {"ascii", L'x', 0, kRows},
        {"two-byte characters", L'\u00e9', 0, kRows / 2},
        {"a stream that is nearly full", L'x', kMaxResultPageBytes - 2000, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverFixture f;
        f.driver.Script(kSQL, WideRows(kRows, 200, c.c));
        f.driver.SetSQL(kSQL, nullptr);
        f.driver.ExecuteSQL(FALSE);
        CDBResultsToHTML page;
        page.SetDriver(&f.driver);
        page.SetTimeStamp(1700000000);
        kxtest::WideCapture out;
        // The filler is ASCII, one byte for each character, so the stream holds exactly the stated
        // number of bytes when the page begins.
        out.Stream() << std::wstring(static_cast<size_t>(c.before), L'-');
        page.FetchAllToHTML(out.Stream());
        const std::wstring text = out.str();

        const int kept = Count(text, L"<row>");
        EXPECT_GT(kept, 0);
        EXPECT_LT(kept, c.maxKept);
        EXPECT_EQ(page.GetRowsLeftOut(), kRows - kept);
        EXPECT_EQ(Between(text, L"<RowsLeftOut>", L"</RowsLeftOut>"), std::to_wstring(kRows - kept));
        EXPECT_EQ(Between(text, L"<Rows>", L"</Rows>"), std::to_wstring(kRows)) << "every row was walked";
        EXPECT_EQ(f.driver.GetRows(), kRows);
        // Within the bound, and no further row would have fitted.
        CDBResultRow row;
        // One row of the same content is written on its own to learn its size. If adding that size
        // to the page passes the bound, the writer did not stop too early.
        row.AddColumn(L"V", std::wstring(200, c.c).c_str());
        kxtest::WideCapture one;
        CDBResultsToHTML().OutputOneRow(&row, one.Stream());
        const std::wstring rowText = one.str();
        const long long bytes = BytesUpToRows(text);
        EXPECT_LE(bytes, kMaxResultPageBytes);
        EXPECT_GT(bytes + CoreFunctions::UTF8Bytes(rowText.c_str(), rowText.size()), kMaxResultPageBytes);
        EXPECT_EQ(Count(text, L"</row>"), kept);
        EXPECT_EQ(Count(text, L"<rowset>"), kept > 0 ? 1 : 0);
        EXPECT_EQ(Count(text, L"</rowset>"), kept > 0 ? 1 : 0);
        // The closing tags are 14 characters long and must be the last thing in the stream, even
        // when rows were left out.
        EXPECT_EQ(text.substr(text.size() - 14), L"</body></html>");
        f.driver.CloseSQL();
    }
}
