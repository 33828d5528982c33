/*
 * Stores benchmark properties as name and value rows, writing each with one server-side block that
 * counts the name's rows and then updates or inserts.
 */
#include "CPostgreSQLBenchmarkPropertyManager.h"

#include "ManagerSupport.h"

const wchar_t* CPostgreSQLBenchmarkPropertyManager::TableText()
{
    return L"CREATE TABLE %s (PROP_NAME Varchar(50) NOT NULL, PROP_VALUE Varchar(2000) NOT NULL)";
}

bool CPostgreSQLBenchmarkPropertyManager::SetProperty(const wchar_t* lpPropName, const wchar_t* lpPropValue)
{
    wxASSERT_MSG(m_pDriver, "m_pDriver != __null");
    wxASSERT_MSG(lpPropName && lpPropValue, "lpPropName != __null && lpPropValue != __null");
    // The asserts above vanish in release builds, so the same conditions are tested again before
    // the pointers are used.
    if (!HasDriver() || !lpPropName || !lpPropValue)
        return false;
    KXString body;
    // The literals are assigned to variables once and reach the inner statements through USING, in
    // different order: value then name for the update, name then value for the insert.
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
    return Execute(kxpg::DoBlock(body));
}
