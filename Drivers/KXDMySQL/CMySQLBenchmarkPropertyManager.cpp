/*
 * Stores benchmark properties as name and value rows, choosing between insert and update by a
 * count it takes first.
 */
#include "CMySQLBenchmarkPropertyManager.h"

#include <cstdlib>

const wchar_t* CMySQLBenchmarkPropertyManager::TableText()
{
    // PROP_NAME has no unique key, so ON DUPLICATE KEY would find no conflict; that is why
    // SetProperty counts the rows.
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
    // A count of 0 inserts, anything higher updates the rows of that name.
    if (std::atoi(count.ToUTF8().c_str()) < 1)
        sql.Format(L"INSERT INTO %s (PROP_NAME, PROP_VALUE) VALUES(%s, %s)", table, name, value);
    else
        sql.Format(L"UPDATE %s SET PROP_VALUE = %s WHERE PROP_NAME = %s", table, value, name);
    return Execute(sql);
}
