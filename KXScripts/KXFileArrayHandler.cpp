/*
 * Serves fields of a data file by row and column. The constructor takes a hold on the file's
 * cached lines from gFileContentManager and the destructor gives it back. GetItem scans a line
 * when the row differs from the current one, and ParseRow leaves the position and length of each
 * field in m_ItemArray, from which GetItem cuts the text. ParseRow refills that list alone;
 * GetItem keeps the row number and column count in step with it.
 */
#include "KXFileArrayHandler.h"

#include "KXFileContents.h"

CFileArrayHandler::CFileArrayHandler(const KXString& name)
    : m_szFileName(name), m_pEntry(nullptr), m_pFileLines(nullptr), m_nCurrentRow(-1),
      m_nColumnCount(-1)
{
    m_pEntry = gFileContentManager.GetFileContents(name);
    // An empty name marks a file that could not be read. The entry is still held then, so the
    // destructor has to release it all the same.
    if (!m_pEntry->GetFileName().IsEmpty())
        m_pFileLines = m_pEntry->GetFileContents();
}

CFileArrayHandler::~CFileArrayHandler() { gFileContentManager.RemoveFileContents(m_pEntry); }

int CFileArrayHandler::GetRowCount() const
{
    return m_pFileLines ? static_cast<int>(m_pFileLines->GetSize()) : 0;
}

namespace {

bool IsDigit(wchar_t ch) { return ch >= L'0' && ch <= L'9'; }

// Scanner state for the field being read.
struct FieldScan {
    int start = 0, length = 0;
    bool numberStarted = false, pointSeen = false, atFieldStart = true;
    // Lets blanks trail a number while "1 2" is refused.
    bool numberEnded = false;    // a blank followed the number
    wchar_t quote = 0;
    bool stringClosed = false;

    void Extend(int i)
    {
        if (atFieldStart) {
            start = i;
            length = 1;
            atFieldStart = false;
        } else {
            ++length;
        }
    }
};

}  // namespace

int CFileArrayHandler::ParseRow(const KXString& line)
{
    m_ItemArray.RemoveAll();
    FieldScan f;
    const int len = line.GetLength();
    for (int i = 0; i < len; ++i) {
        const wchar_t ch = line.GetAt(i);
        if (f.quote) {
            // Just the opening kind of quote closes the string, so commas, blanks and the other
            // quote are text. A doubled quote is no escape: the second one fails the check below.
            if (ch == f.quote) {
                f.quote = 0;
                f.stringClosed = true;
            } else {
                ++f.length;
            }
            continue;
        }
        if (f.stringClosed) {
            if (ch == L',') {
                m_ItemArray.Add({f.start, f.length});
                f = FieldScan();
            } else if (ch != L' ') {
                return -1;
            }
            continue;
        }
        const bool sign = (ch == L'+' || ch == L'-');
        if (IsDigit(ch) || sign || ch == L'.') {
            // Blanks inside a number, a sign after its start, a second point.
            if (f.numberEnded || (sign && f.numberStarted) || (ch == L'.' && f.pointSeen))
                return -1;
            f.Extend(i);
            f.numberStarted = true;
            f.pointSeen = f.pointSeen || ch == L'.';
        } else if (ch == L'"' || ch == L'\'') {
            if (f.numberStarted)
                return -1;
            f.quote = ch;
            f.start = i + 1;
            f.length = 0;
        } else if (ch == L',') {
            m_ItemArray.Add({f.start, f.length});
            f = FieldScan();
        } else if (ch == L' ') {
            f.numberEnded = f.numberStarted;
        } else {
            return -1;
        }
    }
    if (f.quote)
        return -1;
    // The last field has no comma after it, so it is added here.
    m_ItemArray.Add({f.start, f.length});
    return static_cast<int>(m_ItemArray.GetSize());
}

bool CFileArrayHandler::GetItem(int row, int column, KXString* out)
{
    out->Empty();
    if (!m_pFileLines || row < 0 || row >= GetRowCount())
        return false;
    const KXString& line = (*m_pFileLines)[row];
    // The row starts at -1, so the first request scans.
    if (row != m_nCurrentRow) {
        m_nCurrentRow = row;
        m_nColumnCount = ParseRow(line);
    }
    if (column < 0) {
        *out = line;
        return true;
    }
    if (m_nColumnCount < 0 || column >= m_nColumnCount)
        return false;
    const FileLineItem item = m_ItemArray.GetAt(column);
    *out = line.Mid(item.Start, item.Length);
    return true;
}
