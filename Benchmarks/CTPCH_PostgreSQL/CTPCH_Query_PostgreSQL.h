// The 22 TPC-H queries on PostgreSQL. Each job prepares its query once, at
// its first execution, as a server-side statement with numbered parameters
// bound to buffers of the job; every execution draws new parameters into the
// buffers, runs the statement and reads the rows one result at a time. The
// statement lives as long as the job.
//
// Q1-Q11 are of the first generation and Q12-Q22 of the second: the two
// differ in their messages, in whether a failed result is reported and in
// whether a cancel is looked at before or after a result's status. Both
// release the results left after a failure or a cancel, and a failed
// preparation is forgotten, so the next execution prepares again.
#pragma once

#include "KXC_PostgreSQL_Jobs.h"
#include "KXXact.h"
#include "TPCH_Draws.h"

#include <vector>

class CPostgreSQLDriver;

// The parameter buffers of a query job.
struct TPCH_PG_BUFFERS {
    char text[8][128];
    int whole[10];
    double real[2];
};

// One numbered parameter ($1, $2, ... in table order): a buffer and how
// many characters of a text are sent.
enum enumTPCHParam { TPCH_PG_TEXT, TPCH_PG_WHOLE, TPCH_PG_REAL };
struct TPCH_PG_BIND {
    enumTPCHParam kind;
    int slot;       // index into the buffers of the kind
    int size;       // text: the buffer size of the query (at most size - 1 characters)
};

// One result column: copied as text, or read as a whole number (keys,
// counts, years) or a decimal, and written so.
enum enumTPCHColumn { TPCH_PG_COL_TEXT, TPCH_PG_COL_WHOLE, TPCH_PG_COL_DECIMAL };

struct TPCH_PG_QUERY {
    int number;
    int generation;                       // 1 or 2
    const wchar_t* sql;
    std::vector<TPCH_PG_BIND> binds;
    std::vector<enumTPCHColumn> columns;
    // Puts the drawn values (TPCH_Draw) into the buffers; scale: the
    // benchmark's.
    void (*fill)(const std::vector<TPCH_VALUE>& values, double scale, TPCH_PG_BUFFERS& buffers);
};

// The definition of query n (1-22).
const TPCH_PG_QUERY& TPCH_PG_Query(int nQuery);

// Writes a text buffer; the frame cuts it to its parameter's size.
void TPCH_PG_Put(TPCH_PG_BUFFERS& b, int slot, const std::string& text);
// The first day of the drawn month and of the month three later, as
// "1993-1-1" and "1993-4-1".
void TPCH_PG_PutQuarter(TPCH_PG_BUFFERS& b, const TPCH_VALUE& month, int beginSlot, int endSlot);
// January 1 of the drawn year and of the next, as "1995-1-1" and "1996-1-1".
void TPCH_PG_PutYear(TPCH_PG_BUFFERS& b, const TPCH_VALUE& year, int beginSlot, int endSlot);
// numerator / scale with every digit a double holds ("1.0000000000000001e-05").
void TPCH_PG_PutFraction(TPCH_PG_BUFFERS& b, int slot, double numerator, double scale);

class CTPCH_Query_PostgreSQL : public CXact {
public:
    explicit CTPCH_Query_PostgreSQL(int nQuery);
    ~CTPCH_Query_PostgreSQL() override;

    // Refuses a scale above the loaded one (KXC_LoadedScale.h).
    BOOL PreBenchmark() override;
    // One run: 1 when every row was read, 0 on a failure or a cancel.
    BOOL Execute() override;

    const TPCH_PG_QUERY& Definition() const { return m_Query; }

    KXString m_szSQL;
    __int64 m_nRows;
    CStatement* m_pStatement;
    TPCH_PG_BUFFERS m_Buffers;

private:
    // Creates, prepares and binds the statement; false (reported, nothing
    // kept) on a failure.
    bool Prepare(CPostgreSQLDriver& driver);
    // Counts and writes the row of a single-row result.
    void ReadRow(const PGresult* pResult);
    // Reports a generation-2 message.
    void Report(const KXString& text);
    // Ends a run that did not complete: the results left are released.
    BOOL Fail(kxpg::Result& result);

    const TPCH_PG_QUERY& m_Query;
    CKXC_PG_Statements m_Statements;
    CPostgreSQLDriver* m_pPG;
};

#define TPCH_PG_QUERIES(X) \
    X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19) X(20) X(21) X(22)

#define TPCH_PG_DECLARE_QUERY(n)                                             \
    extern const TPCH_PG_QUERY TPCH_PG_Q##n;                                 \
    class CXact_H_Q##n##_PostgreSQL : public CTPCH_Query_PostgreSQL {        \
        wxDECLARE_DYNAMIC_CLASS(CXact_H_Q##n##_PostgreSQL);                  \
                                                                             \
    public:                                                                  \
        CXact_H_Q##n##_PostgreSQL() : CTPCH_Query_PostgreSQL(n) {}           \
    };
TPCH_PG_QUERIES(TPCH_PG_DECLARE_QUERY)

// Registers the class record of query n; in the query's own unit.
#define TPCH_PG_IMPLEMENT_QUERY(n) wxIMPLEMENT_DYNAMIC_CLASS(CXact_H_Q##n##_PostgreSQL, CXact);
