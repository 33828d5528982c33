// The rows of a query result as the drivers report them, and the two views
// that walk a driver's rows: CDBResults discards them, CDBResultsToHTML
// writes them into the job's results stream as one HTML page with an XML
// data island (rows, connection profile, statement outcome).
#pragma once

#include "KXString.h"
#include "ZRVCollections.h"

#include <fstream>
#include <utility>
#include <vector>

class CDatabaseDriver;

// The most a result page keeps: rows are written while the results stream,
// from where it stood before the page (its tellp; the start when it cannot
// tell) up to and including the row, holds at most this many bytes of UTF-8
// text. The rows beyond are walked and counted, not kept.
const long long kMaxResultPageBytes = 4LL * 1024 * 1024;

class KX_EXPORT CDBResultColumn {
public:
    CDBResultColumn() {}
    CDBResultColumn(KXString name, KXString data) : m_szColumnName(std::move(name)), m_szColumnData(std::move(data)) {}

    void SetColumnName(const KXString& name) { m_szColumnName = name; }
    void SetColumnData(const KXString& data) { m_szColumnData = data; }
    const KXString& GetColumnName() const { return m_szColumnName; }
    const KXString& GetColumnData() const { return m_szColumnData; }

    KXString m_szColumnName;    // as the driver reports it; may be empty
    KXString m_szColumnData;    // the value as text
};

class KX_EXPORT CDBResultRow {
public:
    CDBResultRow() : m_bTruncateData(TRUE) {}

    void AddColumn(KXString name, KXString data)
    {
        m_DBResultColumn.m_arrayimpl.emplace_back(std::move(name), std::move(data));
    }
    // Copies of column i's name or data; empty beyond the last column.
    KXString GetColumnName(int i) const { return m_DBResultColumn.GetAt(i).GetColumnName(); }
    KXString GetColumnData(int i) const { return m_DBResultColumn.GetAt(i).GetColumnData(); }
    INT_PTR GetColumnCount() const { return m_DBResultColumn.GetSize(); }
    void Reset() { m_DBResultColumn.RemoveAll(); }
    void SetTruncateData(BOOL b) { m_bTruncateData = b; }
    BOOL GetTruncateData() const { return m_bTruncateData; }

    CZRVArray<CDBResultColumn, CDBResultColumn> m_DBResultColumn;
    BOOL m_bTruncateData;       // asks the driver to shorten long values
};

// The base of the views; SetDriver is its first virtual operation. A view is
// made on the stack and never deleted through this base.
class KX_EXPORT CDatabaseResultsView {
public:
    CDatabaseResultsView() : m_pDriver(nullptr), m_nRequestedRows(-1) {}

    virtual void SetDriver(CDatabaseDriver* pDriver) { m_pDriver = pDriver; }
    // Rows to walk: negative all, 0 none.
    void SetRequestedRows(int n) { m_nRequestedRows = n; }
    int GetRequestedRows() const { return m_nRequestedRows; }

protected:
    ~CDatabaseResultsView() = default;

    CDatabaseDriver* m_pDriver;     // not owned
    int m_nRequestedRows;
};

class KX_EXPORT CDBResults : public CDatabaseResultsView {
public:
    // Fetches and discards rows of the current statement: none for 0, all
    // for a negative n, else until the driver has fetched at least n.
    virtual void FetchRows(int n);
};

class KX_EXPORT CDBResultsToHTML : public CDatabaseResultsView {
public:
    CDBResultsToHTML() : m_nMaxColumnWidth(0), m_nRowCount(0), m_nTimeStamp(0), m_nPageStamp(0), m_nRowsLeftOut(0) {}

    // Writes the whole page, its rows up to kMaxResultPageBytes. Memory that
    // runs out while a row is kept leaves the stream bad (the page is lost);
    // the rows are walked to their end either way.
    void FetchAllToHTML(std::wofstream& out);
    // FetchAllToHTML in two parts: the page up to its rows, then the rest,
    // whose statement element gives the statement's status as the driver
    // has it then (what was read off in between counts).
    void FetchRowsToHTML(std::wofstream& out);
    void EndHTML(std::wofstream& out);
    // Writes one row element of the island.
    void OutputOneRow(CDBResultRow* pRow, std::wofstream& out);
    // Writes the profile and statement elements of the island, with the
    // count of rows left out of the page when there were any.
    void AddProfileInfo(std::wofstream& out);

    void SetMaxColumnWidth(int n) { m_nMaxColumnWidth = n; }
    int GetMaxColumnWidth() const { return m_nMaxColumnWidth; }
    int GetRowCount() const { return m_nRowCount; }
    // Seconds since 1970-01-01 UTC that name the page; 0 (the default): the
    // time the page is written.
    void SetTimeStamp(__int64 t) { m_nTimeStamp = t; }
    // Rows walked but not written: past the page's bound, or after memory ran out.
    int GetRowsLeftOut() const { return m_nRowsLeftOut; }

    CZRVStringList m_slColumnNames;     // column names of the first row
    int m_nMaxColumnWidth;
    int m_nRowCount;                    // rows written so far

private:
    // Text as the page may show it: the connection's passwords masked.
    KXString Shown(const KXString& text) const;
    // Appends the lines of a row's element.
    void RowLines(const CDBResultRow& row, std::vector<KXString>& lines) const;
    // The UTF-8 bytes of the lines with their line ends.
    static long long Bytes(const std::vector<KXString>& lines);
    // Writes the lines, each with a line end and a flush.
    static void WriteLines(const std::vector<KXString>& lines, std::wofstream& out);
    // Keeps the column names of the first row (as the driver reports them).
    void NoteColumnNames(const CDBResultRow& row);
    // Reads the driver's current row and writes it when the page, used bytes
    // so far, has room for it (and the rowset tags it needs); false when it
    // has not.
    bool KeepRow(CDBResultRow& row, bool& opened, long long& used, std::wofstream& out);

    __int64 m_nTimeStamp;
    __int64 m_nPageStamp;               // the stamp of the page under way
    std::vector<KXString> m_Secrets;    // the connection's passwords
    int m_nRowsLeftOut;
};

// Escapes text for XML character data in place: "&" as "&#38;", ">" as
// "&gt;", "<" as "&lt;".
KX_EXPORT void EncodeXMLData(KXString& text);
