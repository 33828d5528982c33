/*
 * Supplies the PostgreSQL side of load-progress tracking: the SQL fragments and lock statements,
 * the way a batch is sent, and how a claim or a block's progress is committed. Statement texts
 * built from the fragments in Texts run on the driver's single connection, so they share whatever
 * transaction is open there. ExecuteBatch cleans up only a transaction its own text began, while
 * EndClaim and CommitProgress finish the one already open.
 */
#include "CPostgreSQLBenchmarkLoadProgressManager.h"

#include "ManagerSupport.h"

#include <cstring>

bool CPostgreSQLBenchmarkLoadProgressManager::ExecuteBatch(const KXString& sql, const wchar_t* lpContext)
{
    CPostgreSQLDriver* driver = GetDriver();
    PGconn* conn = driver->GetConnection();
    if (!conn)
        return false;
    const bool ok = driver->ExecCommand(sql, lpContext);
    KXString head = sql;
    head.TrimLeft();
    // After an error inside a transaction the server refuses further commands until a rollback.
    // Only a text that starts with "BEGIN;" is rolled back here; any other text ran in a
    // transaction the caller opened, which the caller must end.
    if (!ok && PQtransactionStatus(conn) == PQTRANS_INERROR && head.Left(6).CompareNoCase(L"BEGIN;") == 0)
        driver->RollBackTransaction();
    return ok;
}

bool CPostgreSQLBenchmarkLoadProgressManager::EndClaim(bool bCommit)
{
    CPostgreSQLDriver* driver = GetDriver();
    // CommitTransaction also answers FALSE when the server turned the COMMIT into a rollback, so
    // true means the claim really was committed. CloseSQL follows on either outcome and leaves no
    // statement or unread result on the connection.
    const bool ok = bCommit ? driver->CommitTransaction() != 0 : driver->RollBackTransaction() != 0;
    driver->CloseSQL();
    return ok;
}

bool CPostgreSQLBenchmarkLoadProgressManager::CommitProgress(const KXString& strObjectName, int nVersion,
                                                             int nSetNumber, int nBlockID, int nLoadedRows,
                                                             __int64 nTotalLoadedRows)
{
    CPostgreSQLDriver* driver = GetDriver();
    PGconn* conn = driver ? driver->GetConnection() : nullptr;
    if (!conn)
        return false;
    // Update and COMMIT travel as one text. If the update fails, the server skips the rest of the
    // text, so the COMMIT is not run and the transaction stays open in its failed state for the
    // caller to roll back.
    const KXString sql = ProgressStatement(Texts().progressUpdate, strObjectName, nVersion, nSetNumber,
                                           BlockProgress(nBlockID, nLoadedRows, nTotalLoadedRows))
        + L"; COMMIT";
    const kxpg::Result res = kxpg::Exec(conn, sql.ToChar().c_str());
    bool ok = kxpg::Status(res) == PGRES_COMMAND_OK;
    if (!ok) {
        driver->HandleError(res.get(), L"UpdateProgress");
    } else if (std::strcmp(PQcmdStatus(res.get()), "COMMIT") != 0) {
        // COMMIT of a failed transaction rolls it back.
        driver->HandleErrorMsg(
            kxdriver::ContextMessage(L"CommitTransaction", L"The transaction failed and was rolled back."));
        ok = false;
    }
    driver->LoopResultUntilReturnNull();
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
    // A missing progress table gives a quiet false instead of a server error from the block.
    if (!HasDriver() || !TableExist(m_strProgressTableName))
        return false;
    KXString body;
    // The values enter once, as quoted literals in the declarations; the inner statements take
    // them through USING as $1 to $5, so they need no second quoting inside the FORMAT text. A
    // value longer than its declared width makes the block fail. The table name fills the last
    // three %s, for the count, the update and the insert.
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

const CLoadProgressTexts& CPostgreSQLBenchmarkLoadProgressManager::Texts()
{
    // Session-level advisory locks, which the server releases with the
    // session.
    static const wchar_t* const locks[] = {
        L"SELECT pg_try_advisory_lock(%lld)",        L"SELECT pg_try_advisory_lock_shared(%lld)",
        L"SELECT pg_advisory_lock(%lld)",
        // Shared first: the session's own exclusive hold does not keep it out.
        L"SELECT pg_advisory_lock_shared(%lld), pg_advisory_unlock(%lld)",
        L"SELECT pg_advisory_unlock(%lld)",          L"SELECT pg_advisory_unlock_shared(%lld)",
    };
    // Built on the first call and shared by all later ones. The entries are matched by position,
    // so their order must not change. ON CONFLICT works only if the progress table has a unique
    // index or key on exactly the four listed columns.
    static const kxdriver::SQLProgressTexts texts(
        {L"CAST", L" as bigint", L"BEGIN", L"; ", L";", L"",
         L"ON CONFLICT (TABLENAME, VERSION, SETNUMBER, PROP_NAME) DO UPDATE SET PROP_VALUE = EXCLUDED.PROP_VALUE",
         L"ON CONFLICT (TABLENAME, VERSION, SETNUMBER, PROP_NAME) DO NOTHING",
         L"CAST(EXTRACT(EPOCH FROM clock_timestamp()) AS bigint)", locks});
    return texts.Table();
}
