#include "CPostgreSQLBenchmarkLoadProgressManager.h"

#include "ManagerSupport.h"

bool CPostgreSQLBenchmarkLoadProgressManager::ExecuteBatch(const KXString& sql, const wchar_t* lpContext)
{
    CPostgreSQLDriver* driver = GetDriver();
    PGconn* conn = driver->GetConnection();
    if (!conn)
        return false;
    const bool ok = driver->ExecCommand(sql, lpContext);
    KXString head = sql;
    head.TrimLeft();
    if (!ok && PQtransactionStatus(conn) == PQTRANS_INERROR && head.Left(6).CompareNoCase(L"BEGIN;") == 0)
        driver->RollBackTransaction();
    return ok;
}

bool CPostgreSQLBenchmarkLoadProgressManager::EndClaim(bool bCommit)
{
    CPostgreSQLDriver* driver = GetDriver();
    const bool ok = bCommit ? driver->CommitTransaction() != 0 : driver->RollBackTransaction() != 0;
    driver->CloseSQL();
    return ok;
}

bool CPostgreSQLBenchmarkLoadProgressManager::CreateTable(const KXString& strCreationSQL)
{
    return HasDriver() && Execute(strCreationSQL);
}

bool CPostgreSQLBenchmarkLoadProgressManager::SetProperty(const KXString& strObjectName, int nVersion, int nSetNumber,
                                                          const KXString& strPropName, const KXString& strPropValue,
                                                          bool bAutoCommit)
{
    (void)bAutoCommit;
    wxASSERT_MSG(m_pDriver, "m_pDriver != __null");
    if (!HasDriver() || !TableExist(m_strProgressTableName))
        return false;
    KXString body;
    body.Format(L"DECLARE v_count integer  ; tname VARCHAR(30) := %s ; version_value int := %d; "
                L"set_number INTEGER := %d; prop_name_value VARCHAR(50) := %s ; prop_val VARCHAR(50) := %s; "
                L"BEGIN "
                L" SELECT  COUNT(*)  INTO v_count FROM %s WHERE TABLENAME = tname AND VERSION = version_value "
                L"AND SETNUMBER = set_number AND prop_name = prop_name_value; "
                L" IF v_count > 0 THEN "
                L"  EXECUTE FORMAT('UPDATE %s SET PROP_VALUE = $1 WHERE TABLENAME = $2 AND VERSION = $3 "
                L"AND SETNUMBER = $4 AND prop_name = $5') USING prop_val, tname, version_value, set_number, "
                L"prop_name_value; "
                L" ELSE "
                L"   EXECUTE FORMAT('INSERT INTO %s (TABLENAME, VERSION, SETNUMBER, PROP_NAME, PROP_VALUE) "
                L"VALUES($1, $2, $3, $4, $5)') USING tname, version_value, set_number, prop_name_value, prop_val; "
                L"END IF; "
                L"END ",
                Literal(strObjectName), nVersion, nSetNumber, Literal(strPropName), Literal(strPropValue),
                Name(m_strProgressTableName), Name(m_strProgressTableName), Name(m_strProgressTableName));
    return Execute(kxpg::DoBlock(body));
}

const wchar_t* CPostgreSQLBenchmarkLoadProgressManager::ProgressTableText()
{
    return L"Create Table %s (TABLENAME VARCHAR(30) NOT NULL, VERSION INT NOT NULL, SETNUMBER INT NOT NULL, "
           L"PROP_NAME VARCHAR(50) NOT NULL, PROP_VALUE VARCHAR(255) NULL, "
           L" PRIMARY KEY (TABLENAME, VERSION, SETNUMBER, PROP_NAME ))";
}

const wchar_t* CPostgreSQLBenchmarkLoadProgressManager::BlockTableText()
{
    return L"Create Table %s (TABLENAME VARCHAR(30) NOT NULL, CURRENT_BLOCK INT NOT NULL, MAX_BLOCK INT NOT NULL, "
           L"PRIMARY KEY  (TABLENAME))";
}

const wchar_t* CPostgreSQLBenchmarkLoadProgressManager::LoadedRowsText()
{
    return L"SELECT TABLENAME, "
           L"  SUM(CASE PROP_NAME WHEN %s THEN CAST(PROP_VALUE as bigint) END) as LAST_LOADED_BLOCK "
           L" FROM %s WHERE TABLENAME = %s GROUP BY TABLENAME";
}

const wchar_t* CPostgreSQLBenchmarkLoadProgressManager::PendingBlocksText()
{
    return L"SELECT TABLENAME, VERSION, SETNUMBER, LAST_LOADED_BLOCK, LAST_BLOCK_LOADED_ROWS, TOTAL_LOADED_ROWS FROM ( "
           L" SELECT TABLENAME, VERSION, SETNUMBER, "
           L"   MAX(CASE PROP_NAME WHEN %s THEN CAST(PROP_VALUE as bigint) END) as LAST_LOADED_BLOCK, "
           L"   MAX(CASE PROP_NAME WHEN %s THEN CAST(PROP_VALUE as bigint) END) as LAST_BLOCK_LOADED_ROWS, "
           L"   MAX(CASE PROP_NAME WHEN %s THEN CAST(PROP_VALUE as bigint) END) as TOTAL_LOADED_ROWS "
           L" FROM %s WHERE TABLENAME = %s AND PROP_VALUE <> '' GROUP BY TABLENAME, VERSION, SETNUMBER "
           L") SubSelect WHERE LAST_LOADED_BLOCK IS NOT NULL AND LAST_LOADED_BLOCK > 0 "
           L"AND LAST_BLOCK_LOADED_ROWS <> %d ORDER BY 1, 2, 3";
}

const wchar_t* CPostgreSQLBenchmarkLoadProgressManager::ObjectNameText()
{
    return L"BEGIN; UPDATE %s SET TABLENAME = %s WHERE TABLENAME = %s; "
           L"UPDATE %s SET TABLENAME = %s WHERE TABLENAME = %s; COMMIT;";
}

const wchar_t* CPostgreSQLBenchmarkLoadProgressManager::LockBlockText()
{
    return L"SELECT CURRENT_BLOCK FROM %s  WHERE TABLENAME = %s FOR UPDATE; ";
}

const wchar_t* CPostgreSQLBenchmarkLoadProgressManager::PendingBlockText()
{
    return L"SELECT VERSION, SETNUMBER, LAST_LOADED_BLOCK, LAST_BLOCK_LOADED_ROWS, TOTAL_LOADED_ROWS  "
           L"    FROM (SELECT TABLENAME, VERSION, SETNUMBER, "
           L"MAX(CASE PROP_NAME WHEN %s THEN CAST (PROP_VALUE as bigint)ELSE NULL END) LAST_LOADED_BLOCK, "
           L"\t\t\t\t   MAX(CASE PROP_NAME WHEN %s THEN CAST(PROP_VALUE as bigint) ELSE NULL END) "
           L"LAST_BLOCK_LOADED_ROWS, "
           L"\t\t\t\t   MAX(CASE PROP_NAME WHEN %s THEN CAST(PROP_VALUE as bigint) ELSE NULL END) TOTAL_LOADED_ROWS, "
           L"\t\t\t\t   MAX(CASE PROP_NAME WHEN %s THEN CAST(PROP_VALUE as bigint) ELSE NULL END) BLOCK_STATUS "
           L"\t\t\tFROM %s WHERE TABLENAME = %s AND VERSION < %d AND PROP_VALUE <> '' "
           L"GROUP BY TABLENAME, VERSION, SETNUMBER ORDER BY LAST_LOADED_BLOCK "
           L"\t) SubSelect WHERE LAST_LOADED_BLOCK IS NOT NULL AND LAST_LOADED_BLOCK > 0 "
           L"AND LAST_BLOCK_LOADED_ROWS <> %d AND BLOCK_STATUS <> '1'; ";
}

const wchar_t* CPostgreSQLBenchmarkLoadProgressManager::BlockStatusText()
{
    return L"UPDATE %s SET PROP_VALUE = '1' WHERE TABLENAME = %s AND SETNUMBER = %d AND VERSION = %d "
           L"AND PROP_NAME = %s;";
}

const wchar_t* CPostgreSQLBenchmarkLoadProgressManager::NewBlockText()
{
    return L"UPDATE %s SET PROP_VALUE = '%d' WHERE TABLENAME = %s AND VERSION = %d AND SETNUMBER = %d "
           L"AND PROP_NAME = %s;"
           L"UPDATE %s SET PROP_VALUE = '0' WHERE TABLENAME = %s AND VERSION = %d AND SETNUMBER = %d "
           L"AND PROP_NAME = %s;"
           L"UPDATE %s SET CURRENT_BLOCK = %d WHERE TABLENAME = %s";
}
