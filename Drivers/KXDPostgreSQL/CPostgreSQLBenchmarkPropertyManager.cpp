#include "CPostgreSQLBenchmarkPropertyManager.h"

#include "ManagerSupport.h"

using namespace kxpg;

bool CPostgreSQLBenchmarkPropertyManager::HasDriver() { return DriverOf(m_pDriver) != nullptr; }

bool CPostgreSQLBenchmarkPropertyManager::Execute(const KXString& sql)
{
    return kxpg::Execute(DriverOf(m_pDriver), sql);
}

bool CPostgreSQLBenchmarkPropertyManager::QueryValue(const KXString& sql, KXString& strValue)
{
    Rows rows;
    if (!kxpg::Query(DriverOf(m_pDriver), sql, rows, 1) || rows.empty())
        return false;
    strValue = rows[0].empty() ? KXString() : rows[0][0];
    return true;
}

bool CPostgreSQLBenchmarkPropertyManager::TableExist(const KXString& strTableName)
{
    return DriverOf(m_pDriver)->TableExist(strTableName) == 1;
}

bool CPostgreSQLBenchmarkPropertyManager::DropTable(const KXString& strTableName)
{
    return DriverOf(m_pDriver)->DropTable(strTableName) != 0;
}

KXString CPostgreSQLBenchmarkPropertyManager::Name(const KXString& strName)
{
    return CPostgreSQLDriver::QuoteName(strName);
}

KXString CPostgreSQLBenchmarkPropertyManager::Literal(const KXString& strValue)
{
    return CPostgreSQLDriver::QuoteLiteral(strValue);
}

const wchar_t* CPostgreSQLBenchmarkPropertyManager::TableText()
{
    return L"CREATE TABLE %s (PROP_NAME Varchar(50) NOT NULL, PROP_VALUE Varchar(2000) NOT NULL)";
}

bool CPostgreSQLBenchmarkPropertyManager::SetProperty(const wchar_t* lpPropName, const wchar_t* lpPropValue)
{
    wxASSERT_MSG(m_pDriver, "m_pDriver != __null");
    wxASSERT_MSG(lpPropName && lpPropValue, "lpPropName != __null && lpPropValue != __null");
    if (!HasDriver() || !lpPropName || !lpPropValue)
        return false;
    KXString body;
    body.Format(L"DECLARE v_count INT; v_prop_name varchar(50); v_prop_value varchar(2000); "
                L"BEGIN "
                L" v_prop_name := %s; v_prop_value := %s; "
                L" SELECT COUNT(*) into v_count FROM %s WHERE PROP_NAME = v_prop_name; "
                L" IF v_count > 0 THEN"
                L"   EXECUTE FORMAT('UPDATE %s SET PROP_VALUE = $1 WHERE PROP_NAME = $2') USING v_prop_value, "
                L"v_prop_name; "
                L" ELSE "
                L"   EXECUTE FORMAT('INSERT INTO %s (PROP_NAME, PROP_VALUE) VALUES($1, $2)') USING v_prop_name, "
                L"v_prop_value; "
                L" END IF; "
                L"END ",
                Literal(lpPropName), Literal(lpPropValue), Name(m_strTableName), Name(m_strTableName),
                Name(m_strTableName));
    return Execute(DoBlock(body));
}
