/*
 * Gives the property table its Oracle side: plain SQL goes through the driver with
 * ora::RunStatement and ora::RunQuery, while SetProperty prepares, binds and executes a PL/SQL
 * block of its own. The connection comes from Driver(), which casts m_pDriver anew at each call.
 * SetProperty and CreateStatement test that result for null; Execute, QueryValue and DropTable
 * dereference it, so they need a driver for which HasDriver() holds.
 */
#include "COraBenchmarkPropertyManager.h"

#include "COracle8Driver.h"
#include "KXLoadProgress.h"
#include "OracleDirect.h"
#include "OracleText.h"

#include <cwchar>

namespace {

// The three %s all take the same table name. A placeholder repeated in a PL/SQL block is one
// variable, so two binds by name serve all five uses. The block has no COMMIT; SetProperty's
// execute mode does that.
const wchar_t kUpsertBlock[] = L"DECLARE v_count NUMBER; "
                               L"BEGIN "
                               L" SELECT COUNT(*) INTO v_count FROM %s WHERE PROP_NAME = :prop_name; "
                               L" IF v_count > 0 THEN "
                               L"   UPDATE %s SET PROP_VALUE = :prop_value WHERE PROP_NAME = :prop_name; "
                               L" ELSE "
                               L"   INSERT INTO %s (PROP_NAME, PROP_VALUE) VALUES(:prop_name, :prop_value); "
                               L" END IF; "
                               L"END;";

}  // namespace

COracle8Driver* COraBenchmarkPropertyManager::Driver() { return dynamic_cast<COracle8Driver*>(m_pDriver); }

const wchar_t* COraBenchmarkPropertyManager::TableText()
{
    // Oracle treats an empty string as NULL, so these columns refuse an empty name or value.
    return L"CREATE TABLE %s (PROP_NAME Varchar2(50) NOT NULL, PROP_VALUE Varchar2(2000) NOT NULL)";
}

bool COraBenchmarkPropertyManager::Execute(const KXString& sql) { return ora::RunStatement(*Driver(), sql); }

bool COraBenchmarkPropertyManager::QueryValue(const KXString& sql, KXString& strValue)
{
    ora::Rows rows;
    if (!ora::RunQuery(*Driver(), sql, rows, 1) || rows.empty())
        return false;
    // No row gives false and leaves strValue as it was; a row without columns gives an empty value
    // and true.
    strValue = rows[0].empty() ? KXString() : rows[0][0];
    return true;
}

bool COraBenchmarkPropertyManager::TableExist(const KXString& strTableName)
{
    KXString sql, count;
    sql.Format(L"SELECT COUNT(1) FROM USER_TABLES WHERE TABLE_NAME = %s", KXSQLLiteral(strTableName));
    // A failed query also reads as "no such table".
    return QueryValue(sql, count) && std::wcstol(count, nullptr, 10) >= 1;
}

bool COraBenchmarkPropertyManager::DropTable(const KXString& strTableName)
{
    KXString sql;
    sql.Format(L"DROP TABLE %s", strTableName);
    COracle8Driver* driver = Driver();
    driver->AddIgnoreError(942);
    const bool dropped = Execute(sql);
    // Error 942 is ignored for this one statement only; without the removal, later statements on
    // the driver would pass over missing tables too.
    driver->RemoveIgnoreError(942);
    return dropped;
}

// The caller owns the handle and returns it through FreeStatement.
OCIStmt* COraBenchmarkPropertyManager::CreateStatement()
{
    wxASSERT_MSG(m_pDriver, "m_pDriver != __null");
    COracle8Driver* driver = Driver();
    if (!driver)
        return nullptr;
    OCIStmt* stmt = nullptr;
    const sword status = OCIHandleAlloc(driver->m_pEnv, reinterpret_cast<void**>(&stmt), OCI_HTYPE_STMT, 0, nullptr);
    if (status != OCI_SUCCESS) {
        driver->HandleError(status, driver->m_pError, 0, 0);
        return nullptr;
    }
    return stmt;
}

void COraBenchmarkPropertyManager::FreeStatement(OCIStmt* pStmt)
{
    if (pStmt)
        OCIHandleFree(pStmt, OCI_HTYPE_STMT);
}

bool COraBenchmarkPropertyManager::SetProperty(const wchar_t* lpPropName, const wchar_t* lpPropValue)
{
    wxASSERT_MSG(m_pDriver, "m_pDriver != __null");
    wxASSERT_MSG(lpPropName && lpPropValue, "lpPropName != __null && lpPropValue != __null");
    COracle8Driver* driver = Driver();
    if (!lpPropName || !lpPropValue || !driver)
        return false;
    ora::OwnStatement stmt(*driver);
    if (!stmt.Allocate(nullptr))
        return false;
    KXString block;
    // A table name can't be a bind variable, so it is put into the text.
    block.Format(kUpsertBlock, m_strTableName, m_strTableName, m_strTableName);
    sword status = stmt.Prepare(block);
    if (status != OCI_SUCCESS) {
        driver->HandleError(status, driver->m_pError, 0, 0);
        return false;
    }
    // Bound as they are: a quote in a name or value is plain text.
    std::string name = ora::Narrow(lpPropName);
    // Both strings must live until Execute, because OCI reads the bound memory then. The sizes
    // include the terminator: a five-byte name is bound with 6.
    std::string value = ora::Narrow(lpPropValue);
    stmt.BindByName(":prop_name", &name[0], static_cast<sb4>(name.size() + 1), SQLT_STR);
    stmt.BindByName(":Prop_value", &value[0], static_cast<sb4>(value.size() + 1), SQLT_STR);
    status = stmt.Execute(1, OCI_COMMIT_ON_SUCCESS);
    if (status != OCI_SUCCESS)
        driver->HandleError(status, driver->m_pError, 0, 0);
    return status == OCI_SUCCESS;
}
