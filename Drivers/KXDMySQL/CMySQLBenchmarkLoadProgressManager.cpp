/*
 * Sends the load-progress SQL over the CMySQLDriver's own connection, so errors, stops and lost
 * connections are handled as for other statements. Texts supplies the MySQL wording, ExecuteBatch
 * sends a finished text, and EndClaim commits or rolls back the transaction a claim has opened.
 * SetProperty stands apart from the claim and writes one property row by itself.
 */
#include "CMySQLBenchmarkLoadProgressManager.h"

#include <cstdlib>

bool CMySQLBenchmarkLoadProgressManager::ExecuteBatch(const KXString& sql, const wchar_t* lpContext)
{
    CMySQLDriver* driver = GetDriver();
    // Kept in a named string because RunText takes a plain pointer to it. A null context gives "
    // Failed!".
    const std::string context = (KXString(lpContext ? lpContext : L"") + L" Failed!").ToUTF8();
    if (driver->RunText(sql, nullptr, context.c_str()))
        return true;
    KXString head = sql;
    head.TrimLeft();
    // "START TRANSACTION" is 17 characters long. A text that does not begin with it runs inside
    // the caller's transaction, which is left for EndClaim to finish.
    if (head.Left(17).CompareNoCase(L"START TRANSACTION") == 0)
        driver->RollBackTransaction();
    return false;
}

bool CMySQLBenchmarkLoadProgressManager::EndClaim(bool bCommit)
{
    CMySQLDriver* driver = GetDriver();
    // The outcome is saved first, because CloseSQL runs after success and failure alike and frees
    // the driver's current statement.
    const bool ok = bCommit ? driver->Commit() != 0 : driver->RollBackTransaction() != 0;
    driver->CloseSQL();
    return ok;
}

bool CMySQLBenchmarkLoadProgressManager::SetProperty(const KXString& strObjectName, int nVersion, int nSetNumber,
                                                     const KXString& strPropName, const KXString& strPropValue,
                                                     bool bAutoCommit)
{
    (void)bAutoCommit;
    wxASSERT_MSG(m_pDriver, "m_pDriver != __null");
    if (!HasDriver() || !TableExist(m_strProgressTableName))
        return false;
    const KXString table = Name(m_strProgressTableName), object = Literal(strObjectName),
                   name = Literal(strPropName), value = Literal(strPropValue);
    KXString sql;
    sql.Format(L"SELECT  COUNT(*)  FROM %s WHERE TABLENAME = %s AND VERSION = %d AND SETNUMBER = %d "
               L"AND prop_name = %s",
               table, object, nVersion, nSetNumber, name);
    Rows rows;
    if (!Query(sql, rows, 1) || rows.empty() || rows[0].empty())
        return false;
    // A count of 0 inserts; 1 or more updates the rows with that key.
    if (std::atoi(rows[0][0].ToUTF8().c_str()) < 1)
        sql.Format(L"INSERT INTO %s (TABLENAME, VERSION, SETNUMBER, PROP_NAME, PROP_VALUE) VALUES(%s, %d, %d, %s, %s)",
                   table, object, nVersion, nSetNumber, name, value);
    else
        sql.Format(L"UPDATE %s SET PROP_VALUE = %s WHERE TABLENAME = %s AND VERSION = %d AND SETNUMBER = %d "
                   L"AND prop_name = %s",
                   table, value, object, nVersion, nSetNumber, name);
    return Execute(sql);
}

// The texts are built at the first call and shared afterwards. One duplicate-key clause overwrites
// PROP_VALUE; the other assigns the column to itself, so an existing row keeps its value.
const CLoadProgressTexts& CMySQLBenchmarkLoadProgressManager::Texts()
{
    // The new block's updates have no transaction statement of their own:
    // the claim's transaction holds the block row's lock until it commits.
    static const kxdriver::SQLProgressTexts texts({L"CONVERT", L", unsigned integer", L"START TRANSACTION", L"", L"",
                                                   L";", L"ON DUPLICATE KEY UPDATE PROP_VALUE = VALUES(PROP_VALUE)",
                                                   L"ON DUPLICATE KEY UPDATE PROP_VALUE = PROP_VALUE",
                                                   L"UNIX_TIMESTAMP()", nullptr});
    return texts.Table();
}
