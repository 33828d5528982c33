/*
 * Wraps the client's statement calls in an object that owns the handle, and builds the one-shot
 * run of a text on top of it. Allocate must come first, since it supplies both the handle and the
 * driver whose error handle and service context the other calls use. The wrapper methods only
 * return the status; the KXC_Ora functions judge it and report failures through the driver.
 */
#include "KXC_ORA8_Statement.h"

#include "COracle8Driver.h"
#include "KXC_DriverCast.h"
#include "KXXact.h"

#include <cstring>

COracle8Driver* KXC_OracleDriver(CXact& job) { return KXC_CheckedDriverCast<COracle8Driver>(job, KX_DRIVER_ORACLE); }

sword CKXOraStatement::Allocate(COracle8Driver& driver)
{
    Free();
    m_pDriver = &driver;
    return OCIHandleAlloc(driver.m_pEnv, reinterpret_cast<void**>(&m_pStmt), OCI_HTYPE_STMT, 0, nullptr);
}

sword CKXOraStatement::Prepare(const std::string& text)
{
    // Without a handle the call returns a status that KXC_OraClassify takes as a failure under
    // every rule, so callers need no check of their own.
    if (!m_pStmt || !m_pDriver)
        return OCI_INVALID_HANDLE;
    return OCIStmtPrepare(m_pStmt, m_pDriver->m_pError, reinterpret_cast<const OraText*>(text.c_str()),
                          static_cast<ub4>(text.size()), OCI_NTV_SYNTAX, OCI_DEFAULT);
}

sword CKXOraStatement::BindByName(const char* name, void* value, sb4 size, ub2 type, void* ind, ub2* alen,
                                  ub2* rcode, OCIBind** ppBind)
{
    if (!m_pStmt || !m_pDriver)
        return OCI_INVALID_HANDLE;
    // The client creates the bind handle itself and frees it with the statement, so a caller that
    // passes no ppBind loses nothing. The value buffer is not copied: it is read at execute time
    // and must live until then.
    OCIBind* bind = nullptr;
    return OCIBindByName(m_pStmt, ppBind ? ppBind : &bind, m_pDriver->m_pError,
                         reinterpret_cast<const OraText*>(name), static_cast<sb4>(std::strlen(name)), value, size,
                         type, ind, alen, rcode, 0, nullptr, OCI_DEFAULT);
}

sword CKXOraStatement::DefineByPos(ub4 position, void* value, sb4 size, ub2 type, void* ind, ub2* rlen, ub2* rcode,
                                  OCIDefine** ppDefine)
{
    if (!m_pStmt || !m_pDriver)
        return OCI_INVALID_HANDLE;
    OCIDefine* define = nullptr;
    return OCIDefineByPos(m_pStmt, ppDefine ? ppDefine : &define, m_pDriver->m_pError, position, value, size, type,
                          ind, rlen, rcode, OCI_DEFAULT);
}

sword CKXOraStatement::Fetch(ub4 nrows)
{
    if (!m_pStmt || !m_pDriver)
        return OCI_INVALID_HANDLE;
    return OCIStmtFetch(m_pStmt, m_pDriver->m_pError, nrows, OCI_DEFAULT, OCI_DEFAULT);
}

sword CKXOraStatement::Execute(ub4 iters, ub4 rowoff, ub4 mode)
{
    if (!m_pStmt || !m_pDriver)
        return OCI_INVALID_HANDLE;
    return OCIStmtExecute(m_pDriver->m_pSvcCtx, m_pStmt, m_pDriver->m_pError, iters, rowoff, nullptr, nullptr, mode);
}

sword CKXOraStatement::RowCount(ub4& rows)
{
    // Cleared first, so a call without a handle leaves 0 and not an old count.
    rows = 0;
    if (!m_pStmt || !m_pDriver)
        return OCI_INVALID_HANDLE;
    return OCIAttrGet(m_pStmt, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, m_pDriver->m_pError);
}

std::string KXC_OraQuote(const char* text)
{
    // O'Brien becomes O''Brien; a null text gives an empty string.
    std::string quoted;
    for (const char* p = text ? text : ""; *p; ++p) {
        quoted += *p;
        if (*p == '\'')
            quoted += '\'';
    }
    return quoted;
}

void CKXOraStatement::Free()
{
    if (m_pStmt)
        OCIHandleFree(m_pStmt, OCI_HTYPE_STMT);
    // Clearing the pointer makes a second Free, such as the destructor's, do nothing. The driver
    // pointer stays.
    m_pStmt = nullptr;
}

// The numbers are copied into m_errors because the initializer list's array does not outlive the
// constructor call, and the destructor must remove the same numbers.
CKXOraIgnoreErrors::CKXOraIgnoreErrors(COracle8Driver& driver, std::initializer_list<int> errors)
    : m_driver(driver), m_errors(errors)
{
    for (int error : m_errors)
        m_driver.AddIgnoreError(error);
}

CKXOraIgnoreErrors::~CKXOraIgnoreErrors()
{
    for (int error : m_errors)
        m_driver.RemoveIgnoreError(error);
}

bool KXC_OraEnsureStatement(CKXOraStatement& stmt, COracle8Driver& driver)
{
    if (stmt.IsSet())
        return true;
    const sword status = stmt.Allocate(driver);
    if (!KXC_OraFailed(status))
        return true;
    stmt.Free();
    KXC_OraReportFailure(driver, nullptr, status);
    return false;
}

bool KXC_OraRunText(CKXOraStatement& stmt, const std::string& text, KXC_OraRule rule, ub4 mode)
{
    COracle8Driver* driver = stmt.Driver();
    // A statement that was never allocated has no driver to report through, so this failure is
    // silent.
    if (!driver)
        return false;
    const sword status = stmt.Prepare(text);
    if (KXC_OraFailed(status)) {
        KXC_OraReportFailure(*driver, nullptr, status);
        return false;
    }
    return KXC_OraReport(*driver, stmt.Execute(1, 0, mode), rule) != KXC_OraOutcome::FAILURE;
}

bool KXC_OraExecuteOnce(COracle8Driver& driver, const KXString& text, KXC_OraRule rule, ub4 mode)
{
    // The local statement frees its handle on every return, and a failed allocation skips the run.
    CKXOraStatement stmt;
    return KXC_OraEnsureStatement(stmt, driver) && KXC_OraRunText(stmt, KXC_OraText(text), rule, mode);
}
