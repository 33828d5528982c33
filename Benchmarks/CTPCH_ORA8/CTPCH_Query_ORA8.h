// The 22 TPC-H queries on Oracle. Each job holds its SQL template with
// marker words in angle brackets; every execution draws the query's
// parameters (TPCH_Draw), puts them into a copy of the template as literals,
// and runs the text on a statement of its own: prepare, execute, one define
// per result column, then one row per fetch until the end of the rows. Rows
// and bytes are counted (a text's length, 8 per number) and written to the
// results stream when the core asks for them.
#pragma once

#include "KXXact.h"
#include "TPCH_Draws.h"

#include <oci.h>

#include <string>
#include <vector>

// Result columns: a text into a buffer of size bytes (the terminating zero
// included), a whole number (64-bit) or a decimal (double).
enum enumTPCHOraColumn { TPCH_ORA_TEXT_COLUMN, TPCH_ORA_WHOLE_COLUMN, TPCH_ORA_DECIMAL_COLUMN };
struct TPCH_ORA_COLUMN {
    enumTPCHOraColumn kind;
    int size;
};
#define TPCH_ORA_TEXT(size) TPCH_ORA_COLUMN{TPCH_ORA_TEXT_COLUMN, size}
#define TPCH_ORA_WHOLE TPCH_ORA_COLUMN{TPCH_ORA_WHOLE_COLUMN, 8}
#define TPCH_ORA_DECIMAL TPCH_ORA_COLUMN{TPCH_ORA_DECIMAL_COLUMN, 8}

// Where a query departs from the common course.
enum {
    // The single column has a null indicator: a NULL sum is a row (written 0).
    TPCH_ORA_NULL_INDICATOR = 1,
    // :fraction is bound to 0.0001 / the benchmark's scale.
    TPCH_ORA_BINDS_FRACTION = 2,
    // A fetch that succeeds with information still counts as a row.
    TPCH_ORA_COUNTS_INFO_ROWS = 4,
    // A failed allocation, prepare or execute ends the timer.
    TPCH_ORA_ENDS_TIMER_ON_FAILURE = 8
};

struct TPCH_ORA_QUERY {
    int number;
    std::vector<const char*> pieces;        // the template, piece by piece
    std::vector<TPCH_ORA_COLUMN> columns;   // defined by position
    int options;
    // The text of draw nDraw in the template; null: the drawn text.
    std::string (*markerText)(int nDraw, const TPCH_VALUE& value);
};

class COracle8Driver;
class CKXOraStatement;

class CTPCH_Query_ORA8 : public CXact {
public:
    explicit CTPCH_Query_ORA8(const TPCH_ORA_QUERY& query);

    // Refuses a scale above the loaded one (KXC_LoadedScale.h).
    BOOL PreBenchmark() override;
    // One run: 1 when every row was fetched, 0 on a failure (reported) or
    // a cancel.
    BOOL Execute() override;

    const TPCH_ORA_QUERY& Definition() const { return m_Query; }

    // The buffer of one result column.
    struct Column;

    KXString m_szSQL;
    __int64 m_nRows;

private:
    // The template with this execution's parameters.
    KXString Substitute();
    // Reports a failed call before the fetch loop and ends the run.
    BOOL FailStatement(COracle8Driver& driver, sword status, bool bDefine);
    // Fetches, counts and writes the rows; frees the statement.
    BOOL FetchRows(COracle8Driver& driver, CKXOraStatement& stmt, std::vector<Column>& columns);

    const TPCH_ORA_QUERY& m_Query;
};

#define TPCH_ORA_QUERIES(X) \
    X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19) X(20) X(21) X(22)

#define TPCH_ORA_DECLARE_QUERY(n)                                    \
    extern const TPCH_ORA_QUERY TPCH_ORA_Q##n;                       \
    class CXact_H_Q##n##_ORA8 : public CTPCH_Query_ORA8 {            \
        wxDECLARE_DYNAMIC_CLASS(CXact_H_Q##n##_ORA8);                \
                                                                     \
    public:                                                          \
        CXact_H_Q##n##_ORA8() : CTPCH_Query_ORA8(TPCH_ORA_Q##n) {}   \
    };
TPCH_ORA_QUERIES(TPCH_ORA_DECLARE_QUERY)

// Registers the class record of query n; in the query's own unit.
#define TPCH_ORA_IMPLEMENT_QUERY(n) wxIMPLEMENT_DYNAMIC_CLASS(CXact_H_Q##n##_ORA8, CXact);
