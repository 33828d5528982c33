#include "CMySQLBenchmarkPropertyManager.h"

#include "ManagerSupport.h"

#include <cstdlib>

using namespace kxmy;

bool CMySQLBenchmarkPropertyManager::HasDriver() { return DriverOf(m_pDriver) != nullptr; }

bool CMySQLBenchmarkPropertyManager::Execute(const KXString& sql) { return kxdriver::Execute(*DriverOf(m_pDriver), sql); }

bool CMySQLBenchmarkPropertyManager::QueryValue(const KXString& sql, KXString& strValue)
{
    Rows rows;
    if (!kxdriver::Query(*DriverOf(m_pDriver), sql, rows, 1) || rows.empty())
        return false;
    strValue = rows[0].empty() ? KXString() : rows[0][0];
    return true;
}

bool CMySQLBenchmarkPropertyManager::TableExist(const KXString& strTableName)
{
    return DriverOf(m_pDriver)->TableExist(strTableName) != 0;
}

bool CMySQLBenchmarkPropertyManager::DropTable(const KXString& strTableName)
{
    return DriverOf(m_pDriver)->DropTable(strTableName) != 0;
}

KXString CMySQLBenchmarkPropertyManager::Name(const KXString& strName) { return CMySQLDriver::QuoteName(strName); }

KXString CMySQLBenchmarkPropertyManager::Literal(const KXString& strValue)
{
    return DriverOf(m_pDriver)->QuoteLiteral(strValue);
}

const wchar_t* CMySQLBenchmarkPropertyManager::TableText()
{
    return L"CREATE TABLE %s (PROP_NAME Varchar(50) NOT NULL, PROP_VALUE Varchar(2000) NOT NULL)";
}

bool CMySQLBenchmarkPropertyManager::SetProperty(const wchar_t* lpPropName, const wchar_t* lpPropValue)
{
    wxASSERT_MSG(m_pDriver, "m_pDriver != __null");
    wxASSERT_MSG(lpPropName && lpPropValue, "lpPropName != __null && lpPropValue != __null");
    if (!HasDriver() || !lpPropName || !lpPropValue)
        return false;
    const KXString table = Name(m_strTableName), name = Literal(lpPropName), value = Literal(lpPropValue);
    KXString sql, count;
    sql.Format(L"SELECT COUNT(*) FROM %s WHERE PROP_NAME = %s", table, name);
    if (!QueryValue(sql, count))
        return false;
    if (std::atoi(count.ToUTF8().c_str()) < 1)
        sql.Format(L"INSERT INTO %s (PROP_NAME, PROP_VALUE) VALUES(%s, %s)", table, name, value);
    else
        sql.Format(L"UPDATE %s SET PROP_VALUE = %s WHERE PROP_NAME = %s", table, value, name);
    return Execute(sql);
}
