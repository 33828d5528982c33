// The column arrays of an Oracle array loader: one array per placeholder of
// its INSERT, bound by name once, filled row by row and sent with one
// execution per batch.
#pragma once

#include "KXTypes.h"

#include <oci.h>

#include <ctime>
#include <string>
#include <vector>

class COracle8Driver;
class CXact;

struct KXC_ORA8_COLUMN {
    const char* name;   // the placeholder as the statement writes it
    ub2 type;           // SQLT_INT (int, or 64-bit at width 8), SQLT_FLT (double) or SQLT_STR
    sb4 width;          // bytes per element; texts hold width - 1 characters
};

class CKXOraColumnArrays {
public:
    // Writes the values of one array row, column after column.
    class Row {
    public:
        Row(CKXOraColumnArrays& arrays, int nRow) : m_arrays(arrays), m_nRow(nRow) {}
        Row& Int(int value);
        // Into a column 8 bytes wide.
        Row& BigInt(long long value);
        Row& Real(double value);
        // Cut to the column's width (counted, see CutTexts).
        Row& Text(const char* value);
        // "%m/%d/%Y".
        Row& Date(const struct tm& value);
        // An empty text, which the database stores as NULL.
        Row& Empty() { return Text(""); }

    private:
        void* Next(ub2 type);
        CKXOraColumnArrays& m_arrays;
        int m_nRow;
        size_t m_nColumn = 0;
    };

    CKXOraColumnArrays(std::vector<KXC_ORA8_COLUMN> columns, int nRows);

    // Binds every column by name in order on the driver's error handle
    // (the arrays are made on first use); the status of the first call that
    // failed, else OCI_SUCCESS.
    sword Bind(COracle8Driver& driver, OCIStmt* pStmt);
    // Bind for the load job: on a failure the job's timer ends with no rows
    // and the status is reported through its driver; 0 then.
    BOOL BindForLoad(CXact& job, OCIStmt* pStmt);
    Row At(int nRow) { return Row(*this, nRow); }

    const std::vector<KXC_ORA8_COLUMN>& Columns() const { return m_Columns; }
    int Rows() const { return m_nRows; }
    // The texts of column n cut to its width so far.
    long long CutTexts(size_t nColumn) const { return nColumn < m_Cuts.size() ? m_Cuts[nColumn] : 0; }

private:
    std::vector<KXC_ORA8_COLUMN> m_Columns;
    int m_nRows;
    std::vector<long long> m_Cuts;
    std::vector<std::vector<char>> m_Arrays;
};
