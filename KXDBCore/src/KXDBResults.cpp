/*
 * Reads the rows of a driver's current statement, either just stepping through them or writing
 * them to a wide stream as an HTML page with an XML document inside. The page is made in two
 * halves: FetchRowsToHTML writes the head and the rows, EndHTML the profile, the statement's
 * status and the scripts, so a caller can finish the statement in between. A row is first built as
 * lines, measured against the page's byte bound and then written whole or left out. Column names,
 * values, SQL and error text are masked before they are encoded, because encoding can change the
 * characters a secret is searched by.
 */
#include "KXDBResults.h"

#include "KXDatabaseDriver.h"
#include "KXSecretMask.h"

#include "KXCoreFunctions.h"

#include <ctime>
#include <cwchar>
#include <iterator>
#include <new>

namespace {

// Text for an attribute value in double quotes.
KXString EncodeXMLAttribute(KXString text)
{
    // This has to run before the quote is replaced: done afterwards, it would encode the ampersand
    // that the quote's own replacement starts with.
    EncodeXMLData(text);
    text.Replace(L"\"", L"&#34;");
    return text;
}

// Text for a CDATA section: a "]]>" inside is split over two sections.
KXString EncodeCData(KXString text)
{
    // The first section keeps the two brackets and the next one starts with the '>', so a reader
    // that joins them gets the same three characters back.
    text.Replace(L"]]>", L"]]]]><![CDATA[>");
    return text;
}

// ASCII letters only, so an accented letter counts as no name character here, although XML would
// take it; the colon is out too, which keeps a key from forming a namespace prefix.
bool IsNameStart(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_'; }
bool IsNameChar(wchar_t c) { return IsNameStart(c) || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.'; }

// A key as an element name: characters a name cannot hold become '_'.
KXString ElementName(const KXString& key)
{
    // For example "1st Row" becomes "1st_Row" and then "_1st_Row", and an empty key becomes "_".
    // Two keys can end up with the same name, as "a b" and "a_b" do.
    KXString name(key);
    for (int i = 0; i < name.GetLength(); ++i)
        if (!IsNameChar(name.GetAt(i)))
            name.SetAt(i, L'_');
    if (name.IsEmpty() || !IsNameStart(name.GetAt(0)))
        name.Insert(0, L'_');
    return name;
}

// KeepRow takes this text's length into the page bound, so the end must be written from here and
// not as a second literal.
const wchar_t kRowsetEnd[] = L"  </rowset>";

KXString Resource(UINT id)
{
    KXString text;
    text.LoadString(id);
    return text;
}

}  // namespace

void EncodeXMLData(KXString& text)
{
    // The ampersand goes first, or the ones brought in by the next two replacements would be
    // encoded again. AppendXMLData has to give the same result for the same text.
    text.Replace(L"&", L"&#38;");
    text.Replace(L">", L"&gt;");
    text.Replace(L"<", L"&lt;");
}

namespace {

// Appends text as EncodeXMLData would make it, without a copy of the text.
void AppendXMLData(KXString& out, const KXString& text)
{
    // The range is set by length and not by a terminator, so text after a zero character is kept.
    const wchar_t* p = text;
    const wchar_t* const end = p + text.GetLength();
    while (p < end) {
        const wchar_t* run = p;
        while (p < end && *p != L'&' && *p != L'<' && *p != L'>')
            ++p;
        // A stretch without special characters is added in one call; it is empty when two special
        // characters stand side by side.
        out.m_strimpl.append(run, static_cast<size_t>(p - run));
        // The text ended in a plain stretch, so there is no special character at p to encode.
        if (p == end)
            break;
        out += *p == L'&' ? L"&#38;" : *p == L'<' ? L"&lt;" : L"&gt;";
        ++p;
    }
}

}  // namespace

void CDBResults::FetchRows(int n)
{
    // Zero reads nothing and a negative n reads to the end of the rows.
    if (n == 0 || !m_pDriver)
        return;
    while (!m_pDriver->SQLErrored() && m_pDriver->FetchRow()) {
        // Tested after the fetch, so with n = 3 the loop stops as soon as GetRows reaches 3 and
        // does not ask for a fourth row.
        if (n > 0 && m_pDriver->GetRows() >= n)
            break;
    }
}

KXString CDBResultsToHTML::Shown(const KXString& text) const { return KXMaskSecret(text, m_Secrets); }

void CDBResultsToHTML::FetchAllToHTML(std::wofstream& out)
{
    // For callers with nothing to do between the halves; RunJob calls them one by one, to read the
    // remaining rows before the status is written.
    FetchRowsToHTML(out);
    EndHTML(out);
}

void CDBResultsToHTML::FetchRowsToHTML(std::wofstream& out)
{
    if (!m_pDriver)
        return;
    // A stamp set beforehand wins over the clock. It is kept in a member because EndHTML must put
    // the same number in the scripts as stands in the document's id here.
    m_nPageStamp = m_nTimeStamp != 0 ? m_nTimeStamp : static_cast<__int64>(std::time(nullptr));
    KXString stamp;
    stamp.Format(L"%lld", m_nPageStamp);
    // Loaded before the first row, since Shown and RowLines mask with this list.
    m_Secrets = KXGetProfileSecrets(m_pDriver->GetProfile());
    m_nRowsLeftOut = 0;
    // What the stream held before the page counts in its bound.
    const std::streamoff before = static_cast<std::streamoff>(out.tellp());

    std::vector<KXString> head;
    head.push_back(L"<html><head>");
    head.push_back(L"<STYLE>");
    head.push_back(Resource(1006));
    head.push_back(L"</STYLE></head><body>");
    head.push_back(KXString(L"<xml id=\"doc") + stamp + L"\"><TRANSACTION logtype=\"database\" version=\"1\">");
    WriteLines(head, out);
    // tellp gives -1 on a failed stream, which counts as nothing written.
    long long used = (before > 0 ? before : 0) + Bytes(head);

    // Makes KeepRow open a rowset for the first row it puts on the page.
    m_pDriver->m_bNewResultSet = TRUE;
    CDBResultRow row;
    row.SetTruncateData(TRUE);
    // A limit of 0 writes the head without rows. A negative limit is never equal to the rising row
    // count, so the rows are read to their end.
    if (m_nRequestedRows != 0 && !m_pDriver->SQLErrored()) {
        bool opened = false, keep = true;
        while (m_pDriver->FetchRow()) {
            if (keep) {
                try {
                    keep = KeepRow(row, opened, used, out);
                } catch (const std::bad_alloc&) {
                    // The page is lost; the rows are still walked, so the
                    // connection is ready for the next statement.
                    keep = false;
                    out.setstate(std::ios::badbit);
                }
            }
            // The row that did not fit counts as well: if the 7th of 10 rows is too large, 4 rows
            // are left out while m_nRowCount still reaches 10.
            if (!keep)
                ++m_nRowsLeftOut;
            row.Reset();
            // Raised after KeepRow, because NoteColumnNames takes the names only while the count
            // is still 0.
            ++m_nRowCount;
            if (m_nRowCount == m_nRequestedRows && m_nRowCount > 0)
                break;
        }
        // Without an accepted row no rowset was started, and an end alone would break the XML.
        if (opened)
            out << kRowsetEnd << std::endl;
    }
}

void CDBResultsToHTML::EndHTML(std::wofstream& out)
{
    if (!m_pDriver)
        return;
    KXString stamp;
    stamp.Format(L"%lld", m_nPageStamp);
    // Has to come before the closing xml tag, as it also ends the TRANSACTION element that the
    // page head opened.
    AddProfileInfo(out);
    out << L"</xml>";
    for (UINT id = 1000; id <= 1005; ++id) {
        KXString script = Resource(id);
        // Replace and not Format, so other percent signs in these two scripts stay as they are.
        if (id == 1001 || id == 1005)
            script.Replace(L"%d", stamp);
        out << static_cast<const wchar_t*>(script);
    }
    out << std::endl << L"</body></html>";
}

bool CDBResultsToHTML::KeepRow(CDBResultRow& row, bool& opened, long long& used, std::wofstream& out)
{
    // A row that cannot be retrieved is passed over without stopping the page; the caller still
    // counts it.
    if (!m_pDriver->RetrieveOneRow(row))
        return true;
    std::vector<KXString> lines;
    const bool newSet = m_pDriver->m_bNewResultSet != FALSE;
    if (newSet) {
        // An earlier rowset is closed in the same batch of lines, so its end is in this row's byte
        // count.
        if (opened)
            lines.push_back(kRowsetEnd);
        lines.push_back(L"  <rowset>");
    }
    RowLines(row, lines);
    const long long bytes = Bytes(lines);
    // Room for the rowset's end too.
    const long long rowsetEnd = static_cast<long long>(std::wcslen(kRowsetEnd)) + 1;
    // The end is 11 characters and a line end, so 12 bytes stay free for it. Returning here leaves
    // the stream, used, opened and the driver's new-set flag as they were.
    if (used + bytes + rowsetEnd > kMaxResultPageBytes)
        return false;
    if (newSet) {
        opened = true;
        m_pDriver->m_bNewResultSet = FALSE;
    }
    WriteLines(lines, out);
    NoteColumnNames(row);
    used += bytes;
    return true;
}

void CDBResultsToHTML::RowLines(const CDBResultRow& row, std::vector<KXString>& lines) const
{
    static const wchar_t kOpen[] = L"      <column name=\"", kClose[] = L"</column>";
    lines.push_back(L"    <row>");
    for (INT_PTR i = 0; i < row.GetColumnCount(); ++i) {
        // The row's own values, not copies: a value can be long.
        const CDBResultColumn& column = row.m_DBResultColumn[i];
        KXString name = column.GetColumnName();
        // Numbered from 1, so an unnamed first column is shown as COLUMN_1.
        if (name.IsEmpty())
            name.Format(L"COLUMN_%d", static_cast<int>(i + 1));
        const KXString attribute = EncodeXMLAttribute(Shown(name));
        const KXString& value = column.GetColumnData();
        // A copy only when a password is in the value.
        const bool holdsSecret = KXHoldsSecret(value, m_Secrets);
        // Has to live as long as the reference below, which points either here or at the column's
        // own value.
        const KXString masked = holdsSecret ? Shown(value) : KXString();
        const KXString& data = holdsSecret ? masked : value;
        KXString line;
        // The two terminators' room takes the quote and '>' between.
        line.m_strimpl.reserve(std::size(kOpen) + attribute.m_strimpl.length() + data.m_strimpl.length() +
                               std::size(kClose));
        line += kOpen;
        line += attribute;
        line += L"\">";
        AppendXMLData(line, data);
        line += kClose;
        lines.push_back(std::move(line));
    }
    lines.push_back(L"    </row>");
}

long long CDBResultsToHTML::Bytes(const std::vector<KXString>& lines)
{
    // One byte is added per line for the line end that WriteLines puts after it; the two must
    // change together.
    long long bytes = 0;
    for (const KXString& line : lines)
        bytes += CoreFunctions::UTF8Bytes(line) + 1;
    return bytes;
}

void CDBResultsToHTML::WriteLines(const std::vector<KXString>& lines, std::wofstream& out)
{
    // By length: a value may hold a zero character.
    for (const KXString& line : lines)
        out.write(static_cast<const wchar_t*>(line), line.GetLength()) << std::endl;
}

void CDBResultsToHTML::OutputOneRow(CDBResultRow* pRow, std::wofstream& out)
{
    if (!pRow)
        return;
    // Writes without the page bound and leaves m_nRowCount alone, so until that count rises a
    // further call adds the column names again.
    std::vector<KXString> lines;
    RowLines(*pRow, lines);
    WriteLines(lines, out);
    NoteColumnNames(*pRow);
}

void CDBResultsToHTML::NoteColumnNames(const CDBResultRow& row)
{
    // The names are stored as the row gives them, without masking and without the COLUMN_n
    // replacement.
    if (m_nRowCount == 0)
        for (INT_PTR i = 0; i < row.GetColumnCount(); ++i)
            m_slColumnNames.AddTail(row.GetColumnName(static_cast<int>(i)));
}

void CDBResultsToHTML::AddProfileInfo(std::wofstream& out)
{
    if (!m_pDriver)
        return;
    m_Secrets = KXGetProfileSecrets(m_pDriver->GetProfile());
    CProfileInfo* info = m_pDriver->GetProfileInfo();
    if (!info)
        return;
    KXString rows, bytes;
    rows.Format(L"%d", m_nRowCount);
    bytes.Format(L"%d", m_pDriver->GetBytes());
    // Put in the map before it is written, so both figures appear among the statement's entries.
    info->AddToStatementMap(L"Rows", rows);
    info->AddToStatementMap(L"Bytes", bytes);

    // One element per entry, in key order.
    auto writeMap = [&](const CZRVMapStringToString& map) {
        for (const auto& entry : map.m_ZRVMap) {
            const KXString name = ElementName(entry.first);
            KXString value = Shown(entry.second);
            EncodeXMLData(value);
            out << L"    <" << static_cast<const wchar_t*>(name) << L">" << static_cast<const wchar_t*>(value)
                << L"</" << static_cast<const wchar_t*>(name) << L">" << std::endl;
        }
    };

    KXString vendor = Shown(info->m_szVendor);
    EncodeXMLData(vendor);
    out << L"  <profile>" << std::endl;
    out << L"    <Driver>" << static_cast<const wchar_t*>(vendor) << L"</Driver>" << std::endl;
    writeMap(info->m_ProfileMap);
    out << L"  </profile>" << std::endl;
    out << L"  <statement>" << std::endl;
    out << L"    <Command><![CDATA[" << static_cast<const wchar_t*>(EncodeCData(Shown(m_pDriver->GetSQL())))
        << L"]]></Command>" << std::endl;
    writeMap(info->m_StatementMap);
    if (m_nRowsLeftOut > 0)
        out << L"    <RowsLeftOut>" << m_nRowsLeftOut << L"</RowsLeftOut>" << std::endl;
    // Tested before the error, so a statement that is both cancelled and errored is shown as
    // cancelled.
    if (m_pDriver->SQLCancelled())
        out << L"    <Status>" << L"User Cancelled" << L"</Status>" << std::endl;
    else if (m_pDriver->SQLErrored())
        out << L"    <Status><![CDATA[" << L"Error - "
            << static_cast<const wchar_t*>(EncodeCData(Shown(m_pDriver->ErrorMessage()))) << L"]]></Status>"
            << std::endl;
    out << L"  </statement>" << std::endl;
    out << L"</TRANSACTION>" << std::endl;
}
