/*
 * Keeps a benchmark's properties as name and value rows in a database table of its own.
 * SetBenchmarkName picks the table and has to come first, because the table operations fail while
 * the table name is empty or no driver is set. SetProperties creates the table when needed and
 * writes the ID and three scales, while GetProperty and ReadProperty fetch a value by name.
 */
#include "KXPropertyManager.h"

#include "KXBenchmarkProperties.h"
#include "KXLoadProgress.h"

#include <cwchar>

CBenchmarkPropertyManager::CBenchmarkPropertyManager() : m_pDriver(nullptr) {}

CBenchmarkPropertyManager::CBenchmarkPropertyManager(CDriverBase* pDriver) : m_pDriver(pDriver) {}

void CBenchmarkPropertyManager::SetBenchmarkName(int nBenchmark)
{
    m_strBenchmarkName.Format(L"%d", nBenchmark);
    m_strTableName.Format(L"KX_PROPERTIES_%d", nBenchmark);
}

KXString CBenchmarkPropertyManager::Literal(const KXString& strValue) { return KXSQLLiteral(strValue); }

bool CBenchmarkPropertyManager::CreateTable()
{
    if (!HasDriver() || m_strTableName.IsEmpty())
        return false;
    KXString sql;
    sql.Format(TableText(), Name(m_strTableName));
    return Execute(sql);
}

bool CBenchmarkPropertyManager::RemoveTable()
{
    return HasDriver() && !m_strTableName.IsEmpty() && DropTable(m_strTableName);
}

bool CBenchmarkPropertyManager::IsTableExist()
{
    return HasDriver() && !m_strTableName.IsEmpty() && TableExist(m_strTableName);
}

bool CBenchmarkPropertyManager::GetProperty(const wchar_t* lpPropName, KXString& strPropValue)
{
    if (!lpPropName || !IsTableExist())
        return false;
    // The query fills a local string, so strPropValue changes only on success. A false result
    // doesn't tell an absent row from a failed query; ReadProperty does.
    KXString sql, value;
    sql.Format(L"SELECT PROP_VALUE FROM %s WHERE PROP_NAME = %s", Name(m_strTableName), Literal(lpPropName));
    if (!QueryValue(sql, value))
        return false;
    strPropValue = value;
    return true;
}

// Returns 1 with the value, 0 when the table or the row is absent, and -1 for a null name, no
// driver, no table name or a failed query.
int CBenchmarkPropertyManager::ReadProperty(const wchar_t* lpPropName, KXString& strPropValue)
{
    if (!lpPropName || !HasDriver() || m_strTableName.IsEmpty())
        return -1;
    if (!TableExist(m_strTableName))
        return 0;
    KXString sql, value;
    sql.Format(L"SELECT PROP_VALUE FROM %s WHERE PROP_NAME = %s", Name(m_strTableName), Literal(lpPropName));
    if (QueryValue(sql, value)) {
        strPropValue = value;
        return 1;
    }
    // No row, or a failure: a count tells them apart.
    KXString count;
    sql.Format(L"SELECT COUNT(*) FROM %s WHERE PROP_NAME = %s", Name(m_strTableName), Literal(lpPropName));
    if (!QueryValue(sql, count) || std::wcstol(count, nullptr, 10) != 0)
        return -1;
    return 0;
}

bool CBenchmarkPropertyManager::SetProperties(const CBenchmarkProperties& properties)
{
    if (!IsTableExist() && !CreateTable())
        return false;
    KXString id, scale, current, loaded;
    id.Format(L"%d", properties.GetBenchmarkID());
    scale.Format(L"%g", properties.GetScale());
    current.Format(L"%g", properties.GetCurrentScale());
    loaded.Format(L"%g", properties.GetLoadedMaxScale());
    // The chain stops at the first write that fails; rows written before it aren't undone here.
    return SetProperty(L"BENCHMARK_ID", id) && SetProperty(L"SCALE", scale)
        && SetProperty(L"CURRENT_SCALE", current) && SetProperty(L"LOADED_MAX_SCALE", loaded);
}
