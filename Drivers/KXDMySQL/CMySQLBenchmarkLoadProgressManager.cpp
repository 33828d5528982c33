#include "CMySQLBenchmarkLoadProgressManager.h"

#include <cstdlib>

bool CMySQLBenchmarkLoadProgressManager::ExecuteBatch(const KXString& sql, const wchar_t* lpContext)
{
    CMySQLDriver* driver = GetDriver();
    const std::string context = (KXString(lpContext ? lpContext : L"") + L" Failed!").ToUTF8();
    if (driver->RunText(sql, nullptr, context.c_str()))
        return true;
    KXString head = sql;
    head.TrimLeft();
    if (head.Left(17).CompareNoCase(L"START TRANSACTION") == 0)
        driver->RollBackTransaction();
    return false;
}

bool CMySQLBenchmarkLoadProgressManager::EndClaim(bool bCommit)
{
    CMySQLDriver* driver = GetDriver();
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
    if (std::atoi(rows[0][0].ToUTF8().c_str()) < 1)
        sql.Format(L"INSERT INTO %s (TABLENAME, VERSION, SETNUMBER, PROP_NAME, PROP_VALUE) VALUES(%s, %d, %d, %s, %s)",
                   table, object, nVersion, nSetNumber, name, value);
    else
        sql.Format(L"UPDATE %s SET PROP_VALUE = %s WHERE TABLENAME = %s AND VERSION = %d AND SETNUMBER = %d "
                   L"AND prop_name = %s",
                   table, value, object, nVersion, nSetNumber, name);
    return Execute(sql);
}

const wchar_t* CMySQLBenchmarkLoadProgressManager::ProgressTableText()
{
    return L"Create Table %s (TABLENAME VARCHAR(30) NOT NULL, VERSION INT NOT NULL, SETNUMBER INT NOT NULL, "
           L"PROP_NAME VARCHAR(50) NOT NULL, PROP_VALUE VARCHAR(255) NULL, "
           L" PRIMARY KEY (TABLENAME, VERSION, SETNUMBER, PROP_NAME ))";
}

const wchar_t* CMySQLBenchmarkLoadProgressManager::BlockTableText()
{
    return L"Create Table %s (TABLENAME VARCHAR(30) NOT NULL, CURRENT_BLOCK INT NOT NULL, MAX_BLOCK INT NOT NULL, "
           L"PRIMARY KEY  (TABLENAME))";
}

const wchar_t* CMySQLBenchmarkLoadProgressManager::LoadedRowsText()
{
    return L"SELECT TABLENAME, "
           L"  SUM(CASE PROP_NAME WHEN %s THEN CONVERT(PROP_VALUE, unsigned integer) END) as LAST_LOADED_BLOCK "
           L" FROM %s WHERE TABLENAME = %s GROUP BY TABLENAME";
}

const wchar_t* CMySQLBenchmarkLoadProgressManager::PendingBlocksText()
{
    return L"SELECT TABLENAME, VERSION, SETNUMBER, LAST_LOADED_BLOCK, LAST_BLOCK_LOADED_ROWS, TOTAL_LOADED_ROWS FROM ( "
           L" SELECT TABLENAME, VERSION, SETNUMBER, "
           L"   MAX(CASE PROP_NAME WHEN %s THEN CONVERT(PROP_VALUE, unsigned integer) END) as LAST_LOADED_BLOCK, "
           L"   MAX(CASE PROP_NAME WHEN %s THEN CONVERT(PROP_VALUE, unsigned integer) END) as LAST_BLOCK_LOADED_ROWS, "
           L"   MAX(CASE PROP_NAME WHEN %s THEN CONVERT(PROP_VALUE, unsigned integer) END) as TOTAL_LOADED_ROWS "
           L" FROM %s WHERE TABLENAME = %s AND PROP_VALUE <> '' GROUP BY TABLENAME, VERSION, SETNUMBER "
           L") SubSelect WHERE LAST_LOADED_BLOCK IS NOT NULL AND LAST_LOADED_BLOCK > 0 "
           L"AND LAST_BLOCK_LOADED_ROWS <> %d ORDER BY 1, 2, 3";
}

const wchar_t* CMySQLBenchmarkLoadProgressManager::ObjectNameText()
{
    return L"START TRANSACTION; UPDATE %s SET TABLENAME = %s WHERE TABLENAME = %s; "
           L"UPDATE %s SET TABLENAME = %s WHERE TABLENAME = %s; COMMIT;";
}

const wchar_t* CMySQLBenchmarkLoadProgressManager::LockBlockText()
{
    return L"SELECT CURRENT_BLOCK FROM %s  WHERE TABLENAME = %s FOR UPDATE";
}

const wchar_t* CMySQLBenchmarkLoadProgressManager::PendingBlockText()
{
    return L"SELECT VERSION, SETNUMBER, LAST_LOADED_BLOCK, LAST_BLOCK_LOADED_ROWS, TOTAL_LOADED_ROWS  "
           L"    FROM (SELECT TABLENAME, VERSION, SETNUMBER, "
           L"MAX(CASE PROP_NAME WHEN %s THEN CONVERT (PROP_VALUE, unsigned integer)ELSE NULL END) LAST_LOADED_BLOCK, "
           L"\t\t\t\t   MAX(CASE PROP_NAME WHEN %s THEN CONVERT(PROP_VALUE, unsigned integer) ELSE NULL END) "
           L"LAST_BLOCK_LOADED_ROWS, "
           L"\t\t\t\t   MAX(CASE PROP_NAME WHEN %s THEN CONVERT(PROP_VALUE, unsigned integer) ELSE NULL END) "
           L"TOTAL_LOADED_ROWS, "
           L"\t\t\t\t   MAX(CASE PROP_NAME WHEN %s THEN CONVERT(PROP_VALUE, unsigned integer) ELSE NULL END) "
           L"BLOCK_STATUS "
           L"\t\t\tFROM %s WHERE TABLENAME = %s AND VERSION < %d AND PROP_VALUE <> '' "
           L"GROUP BY TABLENAME, VERSION, SETNUMBER ORDER BY LAST_LOADED_BLOCK "
           L"\t) SubSelect WHERE LAST_LOADED_BLOCK IS NOT NULL AND LAST_LOADED_BLOCK > 0 "
           L"AND LAST_BLOCK_LOADED_ROWS <> %d AND BLOCK_STATUS <> '1'";
}

const wchar_t* CMySQLBenchmarkLoadProgressManager::BlockStatusText()
{
    return L"UPDATE %s SET PROP_VALUE = '1' WHERE TABLENAME = %s AND SETNUMBER = %d AND VERSION = %d "
           L"AND PROP_NAME = %s";
}

const wchar_t* CMySQLBenchmarkLoadProgressManager::NewBlockText()
{
    // No transaction statement of its own: the claim's transaction holds
    // the block row's lock until it commits.
    return L"UPDATE %s SET PROP_VALUE = '%d' WHERE TABLENAME = %s AND VERSION = %d AND SETNUMBER = %d "
           L"AND PROP_NAME = %s;"
           L"UPDATE %s SET PROP_VALUE = '0' WHERE TABLENAME = %s AND VERSION = %d AND SETNUMBER = %d "
           L"AND PROP_NAME = %s;"
           L"UPDATE %s SET CURRENT_BLOCK = %d WHERE TABLENAME = %s;";
}
