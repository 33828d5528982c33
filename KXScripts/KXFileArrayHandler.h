// One function object's view of one data file: the current row and the
// fields found in it by a scanner for numbers and quoted strings.
#pragma once

#include "ZRVCollections.h"

class CFileContents;

struct FileLineItem {
    int Start = 0;     // 0-based position of the field's text in its line
    int Length = 0;
};

class CFileArrayHandler : public wxObject {
public:
    // Takes a hold on the file's shared lines; GetFileLines() is null when
    // the file cannot be read.
    explicit CFileArrayHandler(const KXString& name);
    ~CFileArrayHandler() override;
    CFileArrayHandler(const CFileArrayHandler&) = delete;
    CFileArrayHandler& operator=(const CFileArrayHandler&) = delete;

    const CZRVStringArray* GetFileLines() const { return m_pFileLines; }
    int GetRowCount() const;
    int GetCurrentRow() const { return m_nCurrentRow; }
    // Scans one line into the field list; the number of fields, or -1 when
    // the line does not scan.
    int ParseRow(const KXString& line);
    // row 0-based; column 0-based, or negative for the whole line.
    bool GetItem(int row, int column, KXString* out);

private:
    KXString m_szFileName;
    CFileContents* m_pEntry;               // held cache entry
    const CZRVStringArray* m_pFileLines;   // its lines, not owned
    CZRVArray<FileLineItem, FileLineItem> m_ItemArray;
    int m_nCurrentRow;
    int m_nColumnCount;
};
