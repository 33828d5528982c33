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

long long RowsAtScale(double scale) { return static_cast<long long>(std::floor(scale * 1000.0 + 1e-6)); }

sword Run(CKXOraStatement& stmt, const KXString& sql, ub4 mode)
{
    const sword status = stmt.Prepare(KXC_OraText(sql));
    return status == OCI_SUCCESS ? stmt.Execute(1, 0, mode) : status;
}

long long RowCount(CKXOraStatement& stmt)
{
    ub4 rows = 0;
    return stmt.RowCount(rows) == OCI_SUCCESS ? static_cast<long long>(rows) : -1;
}

void Report(COracle8Driver& driver, sword status) { driver.HandleError(status, driver.m_pError, 0, 0); }

BOOL Fail(CXact& job, COracle8Driver& driver, sword status, long long rows, long long bytes)
{
    job.GetTimer().SetEndTime(rows, bytes);
    Report(driver, status);
    return FALSE;
}

}  // namespace rep
