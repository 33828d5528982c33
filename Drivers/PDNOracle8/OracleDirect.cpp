/*
 * Runs SQL for the driver in two ways. OwnStatement goes straight to OCI on a separate handle, in
 * the order Allocate, Prepare, binds or defines, Execute, Fetch; apart from the Allocate that
 * takes a context, its calls return the raw status for the caller to report. RunStatement and
 * RunQuery go through the driver's own current statement instead and close it on each path. The
 * remaining functions fit texts and names for use in such calls.
 */
#include "OracleDirect.h"

#include "COracle8Column.h"
#include "COracle8Driver.h"
#include "OracleText.h"

#include <cstring>

namespace ora {

std::string OwnStatement::Narrowed(const KXString& sql) { return Narrow(sql); }

sword OwnStatement::Allocate()
{
    // Releases an earlier handle first, since the allocation overwrites m_pStmt and would leak it.
    Free();
    return OCIHandleAlloc(m_driver.m_pEnv, reinterpret_cast<void**>(&m_pStmt), OCI_HTYPE_STMT, 0, nullptr);
}

bool OwnStatement::Allocate(const wchar_t* szContext)
{
    const sword status = Allocate();
    if (status == OCI_SUCCESS)
        return true;
    m_driver.HandleError(status, m_driver.m_pError, szContext ? szContext : L"", 0, 0);
    return false;
}

sword OwnStatement::Prepare(const std::string& sql)
{
    // OCI is given a pointer into this member, not into the argument, which is a temporary when
    // the KXString overload calls. The copy must therefore come before the call.
    m_szText = sql;
    return OCIStmtPrepare(m_pStmt, m_driver.m_pError, reinterpret_cast<const OraText*>(m_szText.c_str()),
                          static_cast<ub4>(m_szText.size()), OCI_NTV_SYNTAX, OCI_DEFAULT);
}

// OCI keeps the addresses of buffer and indicator and reads them at Execute, so both must live
// until then. The bind handle belongs to the statement and is freed with it.
sword OwnStatement::BindByName(const char* name, void* buffer, sb4 size, ub2 type, sb2* indicator)
{
    OCIBind* bind = nullptr;
    return OCIBindByName(m_pStmt, &bind, m_driver.m_pError, reinterpret_cast<const OraText*>(name),
                         static_cast<sb4>(std::strlen(name)), buffer, size, type, indicator, nullptr, nullptr, 0,
                         nullptr, OCI_DEFAULT);
}

sword OwnStatement::DefineByPos(ub4 position, void* buffer, sb4 size, ub2 type, sb2* indicator)
{
    OCIDefine* define = nullptr;
    return OCIDefineByPos(m_pStmt, &define, m_driver.m_pError, position, buffer, size, type, indicator, nullptr,
                          nullptr, OCI_DEFAULT);
}

sword OwnStatement::Execute(ub4 iterations, ub4 mode)
{
    return OCIStmtExecute(m_driver.m_pSvcCtx, m_pStmt, m_driver.m_pError, iterations, 0, nullptr, nullptr, mode);
}

sword OwnStatement::Fetch() { return OCIStmtFetch(m_pStmt, m_driver.m_pError, 1, OCI_FETCH_NEXT, OCI_DEFAULT); }

void OwnStatement::Free()
{
    if (m_pStmt)
        OCIHandleFree(m_pStmt, OCI_HTYPE_STMT);
    m_pStmt = nullptr;
}

bool FetchValues(COracle8Driver& driver, std::vector<KXString>& values)
{
    values.clear();
    if (!driver.FetchRow())
        return false;
    // A missing or NULL column still adds an empty text, so positions in values match the column
    // order.
    for (COracle8Column* column : driver.m_column)
        values.push_back(column && !column->IsNull() ? Wide(column->GetColumnData()) : KXString());
    return true;
}

bool RunStatement(COracle8Driver& driver, const KXString& sql)
{
    driver.SetSQL(sql, nullptr);
    const bool executed = driver.ExecuteSQL(FALSE) == 1;
    driver.CloseSQL();
    return executed;
}

bool RunQuery(COracle8Driver& driver, const KXString& sql, Rows& rows, int nMaxRows)
{
    driver.SetSQL(sql, nullptr);
    if (!driver.ExecuteSQL(FALSE)) {
        driver.CloseSQL();
        return false;
    }
    std::vector<KXString> values;
    // The limit is tested before fetching and counts rows already in the list: with 3 present and
    // nMaxRows 5, at most 2 are added.
    while ((nMaxRows < 0 || static_cast<int>(rows.size()) < nMaxRows) && FetchValues(driver, values))
        rows.push_back(values);
    // FetchValues gives false both at the end and on a failure; SQLErrored tells them apart.
    const bool ok = !driver.SQLErrored();
    driver.CloseSQL();
    return ok;
}

std::string NarrowCut(COracle8Driver& driver, const KXString& text, size_t maxBytes)
{
    std::string narrow = Narrow(text);
    if (narrow.size() <= maxBytes)
        return narrow;
    // narrow[end] exists because the text is longer than maxBytes. In UTF-8, "abcé" has 5 bytes;
    // with maxBytes 4, end starts on the second byte of "é", steps back to 3 and leaves "abc".
    size_t end = maxBytes;
    // Back to the first byte of the character that does not fit.
    while (end > 0 && (static_cast<unsigned char>(narrow[end]) & 0xC0) == 0x80)
        --end;
    narrow.resize(end);
    KXString message;
    message.Format(L"Text cut to %d bytes: %s", static_cast<int>(end), Wide(narrow.c_str()));
    driver.HandleWarningMsg(message);
    return narrow;
}

bool IsTableName(const KXString& name)
{
    // Split at the dots outside double quotes.
    KXString part;
    bool quoted = false;
    for (int i = 0; i < name.GetLength(); ++i) {
        const wchar_t ch = name.GetAt(i);
        if (ch == L'"')
            quoted = !quoted;
        if (ch == L'.' && !quoted) {
            if (!IsSchemaName(part))
                return false;
            part.Empty();
        } else {
            part += ch;
        }
    }
    // The last part has no dot after it and is checked here. HR."A.B" gives HR and "A.B", quotes
    // kept for the check; an empty name or a trailing dot leaves an empty part and fails.
    return IsSchemaName(part);
}

}  // namespace ora
