// What the replication jobs share for their own client calls: table names,
// the rows of a scale, one statement run, and failure reports.
#pragma once

#include "COracle8Driver.h"
#include "KXC_ORA8_Statement.h"

#include <oci.h>

class CXact;

namespace rep {

// "KX_REP_TABLE<t>", the name of replication table t.
KXString TableName(long long t);

// The rows of a scale: 1000 per unit, a fraction of a row dropped. A scale
// such as 1.001, which a double holds as 1.000999..., gives 1001.
long long RowsAtScale(double scale);

// Prepares the text on the statement and executes it once.
sword Run(CKXOraStatement& stmt, const KXString& sql, ub4 mode);
// The rows the statement's last execute processed; -1 when they cannot be
// read.
long long RowCount(CKXOraStatement& stmt);

// Reports a failed call through the driver, without context text.
void Report(COracle8Driver& driver, sword status);
// Ends the job's timer with the counts, reports the failed call; FALSE.
BOOL Fail(CXact& job, COracle8Driver& driver, sword status, long long rows, long long bytes);

}  // namespace rep
