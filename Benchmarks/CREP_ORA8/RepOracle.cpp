#include "RepOracle.h"

#include "KXC_DriverCast.h"
#include "KXXact.h"

#include <cmath>

namespace rep {

COracle8Driver* OracleDriver(CXact& job) { return KXC_CheckedDriverCast<COracle8Driver>(job, KX_DRIVER_ORACLE); }

KXString TableName(long long t)
{
    KXString name;
    name.Format(L"KX_REP_TABLE%lld", t);
    return name;
}

long long RowsAtScale(double scale) { return static_cast<long long>(std::floor(scale * 1000.0 + 1e-6)); }

std::string Narrow(const KXString& sql) { return sql.ToUTF8(); }

bool Succeeded(sword status) { return status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO; }

void Report(COracle8Driver& driver, sword status) { driver.HandleError(status, driver.m_pError, 0, 0); }

BOOL Fail(CXact& job, COracle8Driver& driver, sword status, long long rows, long long bytes)
{
    job.GetTimer().SetEndTime(rows, bytes);
    Report(driver, status);
    return FALSE;
}

sword Statement::Allocate()
{
    if (m_pStmt)
        return OCI_SUCCESS;
    void* handle = nullptr;
    const sword status = OCIHandleAlloc(m_driver.m_pEnv, &handle, OCI_HTYPE_STMT, 0, nullptr);
    if (status == OCI_SUCCESS)
        m_pStmt = static_cast<OCIStmt*>(handle);
    return status;
}

sword Statement::Prepare(const KXString& sql)
{
    m_szText = Narrow(sql);
    return OCIStmtPrepare(m_pStmt, m_driver.m_pError, reinterpret_cast<const OraText*>(m_szText.c_str()),
                          static_cast<ub4>(m_szText.size()), OCI_NTV_SYNTAX, OCI_DEFAULT);
}

sword Statement::Execute(ub4 iterations, ub4 mode)
{
    return OCIStmtExecute(m_driver.m_pSvcCtx, m_pStmt, m_driver.m_pError, iterations, 0, nullptr, nullptr, mode);
}

sword Statement::Run(const KXString& sql, ub4 mode)
{
    const sword status = Prepare(sql);
    return status == OCI_SUCCESS ? Execute(1, mode) : status;
}

long long Statement::RowCount()
{
    ub4 rows = 0;
    if (OCIAttrGet(m_pStmt, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, m_driver.m_pError) != OCI_SUCCESS)
        return -1;
    return rows;
}

void Statement::Free()
{
    if (m_pStmt)
        OCIHandleFree(m_pStmt, OCI_HTYPE_STMT);
    m_pStmt = nullptr;
}

}  // namespace rep
