/*
 * Wraps single client calls in small free functions that hold no state, so each replication job
 * passes in its own statement, driver and timer. A failed prepare ends Run with that status, and
 * nothing is executed.
 */
#include "RepOracle.h"

#include "KXXact.h"

#include <cmath>

namespace rep {

KXString TableName(long long t)
{
    KXString name;
    name.Format(L"KX_REP_TABLE%lld", t);
    return name;
}

// The 1e-6 lifts a product that falls just below a whole number; 1.0005 still gives 1000.
long long RowsAtScale(double scale) { return static_cast<long long>(std::floor(scale * 1000.0 + 1e-6)); }

sword Run(CKXOraStatement& stmt, const KXString& sql, ub4 mode)
{
    const sword status = stmt.Prepare(KXC_OraText(sql));
    return KXC_OraFailed(status) ? status : stmt.Execute(1, 0, mode);
}

long long RowCount(CKXOraStatement& stmt)
{
    ub4 rows = 0;
    return KXC_OraFailed(stmt.RowCount(rows)) ? -1 : static_cast<long long>(rows);
}

void Report(COracle8Driver& driver, sword status) { KXC_OraReportFailure(driver, nullptr, status); }

BOOL Fail(CXact& job, COracle8Driver& driver, sword status, long long rows, long long bytes)
{
    job.GetTimer().SetEndTime(rows, bytes);
    Report(driver, status);
    return FALSE;
}

}  // namespace rep
