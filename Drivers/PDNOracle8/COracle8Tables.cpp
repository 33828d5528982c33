// Tables and their backup copies "<table>_BAK", and the schema switch.
#include "COracle8Driver.h"

#include "OracleDirect.h"
#include "OracleErrors.h"
#include "OracleText.h"

namespace {

const int kMissingObjectErrors[] = {942, 4043};
const wchar_t* const kBackupSuffix = L"_BAK";

}  // namespace

// Called in pairs around a drop: true before the statement runs, false once its outcome has been
// handled. Both error numbers are switched together.
void COracle8Driver::IgnoreMissingObjects(bool bIgnore)
{
    for (int number : kMissingObjectErrors) {
        if (bIgnore)
            AddIgnoreError(number);
        else
            RemoveIgnoreError(number);
    }
}

// Runs the text that the caller has already put in place through m_szSQL or SetSQL. The outcome is
// read before CloseSQL, and the statement is closed after a failure too.
BOOL COracle8Driver::ExecuteChange()
{
    const BOOL executed = ExecuteSQL(0);
    const BOOL succeeded = executed && !SQLErrored();
    CloseSQL();
    return succeeded;
}

BOOL COracle8Driver::UserTableListed(const KXString& szUpperName)
{
    m_szSQL = KXString(L"SELECT 1 FROM USER_OBJECTS WHERE OBJECT_TYPE IN ('TABLE') AND OBJECT_NAME = '") +
              ora::LiteralBody(szUpperName) + L"'";
    if (!ExecuteSQL(0)) {
        CloseSQL();
        return FALSE;
    }
    const BOOL listed = FetchRow() || SQLErrored();
    CloseSQL();
    return listed;
}

BOOL COracle8Driver::TableExist(KXString szTableName)
{
    if (szTableName.IsEmpty())
        return FALSE;
    // Oracle stores unquoted names in upper case, so "orders" must be looked up as ORDERS. A table
    // created under a quoted lower-case name is not found this way.
    szTableName.MakeUpper();
    return UserTableListed(szTableName);
}

BOOL COracle8Driver::TableBackupExist(KXString szTableName)
{
    if (szTableName.IsEmpty())
        return FALSE;
    szTableName.MakeUpper();
    return UserTableListed(szTableName + kBackupSuffix);
}

BOOL COracle8Driver::DropTableBackup(KXString szTableName)
{
    if (szTableName.IsEmpty())
        return FALSE;
    m_szSQL = KXString(L"DROP TABLE ") + szTableName + kBackupSuffix;
    IgnoreMissingObjects(true);
    const BOOL dropped = ExecuteChange();
    IgnoreMissingObjects(false);
    return dropped;
}

BOOL COracle8Driver::DropTable(KXString szTableName)
{
    if (szTableName.IsEmpty())
        return TRUE;
    // Works on a handle of its own, so m_szSQL is not used. Allocate(nullptr) reports its own
    // failure, while Prepare and Execute return a raw status that has to be passed to HandleError
    // here.
    ora::OwnStatement stmt(*this);
    if (!stmt.Allocate(nullptr))
        return FALSE;
    KXString sql;
    sql.Format(L"DROP TABLE %s", szTableName);
    sword status = stmt.Prepare(sql);
    if (status != OCI_SUCCESS) {
        HandleError(status, m_pError, 0, 0);
        return FALSE;
    }
    IgnoreMissingObjects(true);
    status = stmt.Execute(1, OCI_COMMIT_ON_SUCCESS);
    const bool dropped = ora::Succeeded(status);
    // The error is handled while the missing-object numbers are still ignored, so the ignore list
    // may only be restored after this step.
    if (!dropped)
        HandleError(status, m_pError, 0, 0);
    IgnoreMissingObjects(false);
    return dropped;
}

BOOL COracle8Driver::CreateBackupTable(KXString szBackupTableName, KXString szBaseTableName)
{
    if (szBackupTableName.IsEmpty())
        return FALSE;
    if (szBaseTableName.IsEmpty())
        szBaseTableName = szBackupTableName;
    // The condition 1 = 2 is never true, so the new table takes the columns of the base table but
    // none of its rows.
    SetSQL(KXString(L"CREATE TABLE ") + szBackupTableName + kBackupSuffix + L" as SELECT * from " + szBaseTableName +
               L" WHERE 1 = 2",
           nullptr);
    return ExecuteChange();
}

BOOL COracle8Driver::CreateTableFromBackup(KXString szTableName)
{
    if (szTableName.IsEmpty())
        return FALSE;
    // CREATE TABLE needs the name to be free. The result is not tested because a missing table is
    // no obstacle, and a table that could not be dropped makes the CREATE fail instead.
    DropTable(szTableName);
    SetSQL(KXString(L"CREATE TABLE ") + szTableName + L" AS SELECT * from " + szTableName + kBackupSuffix + L" ",
           nullptr);
    return ExecuteChange();
}

BOOL COracle8Driver::ChangeTableName(KXString szTableName, BOOL bChangeToBackup)
{
    wxASSERT_MSG(!szTableName.IsEmpty(), "!szTableName.IsEmpty()");
    if (szTableName.IsEmpty())
        return TRUE;
    // With the table already in place there is nothing to restore and the rename would clash with
    // it, so this counts as success and any backup stays.
    if (!bChangeToBackup && TableExist(szTableName))
        return TRUE;
    const KXString backup = szTableName + kBackupSuffix;
    if (bChangeToBackup)
        SetSQL(KXString(L"alter TABLE ") + szTableName + L" rename to " + backup, nullptr);
    else
        SetSQL(KXString(L"alter TABLE ") + backup + L" rename to " + szTableName, nullptr);
    return ExecuteChange();
}

BOOL COracle8Driver::SetCurrentSchema(const KXString& szSchema)
{
    // The name goes into the statement text unescaped, so it must pass this check first.
    if (!ora::IsSchemaName(szSchema)) {
        KXString text;
        text.Format(L"Unable to change the current schema to '%s', because it is not a valid schema name.", szSchema);
        HandleErrorMsg(text);
        return FALSE;
    }
    m_szSQL.Format(L"ALTER SESSION SET CURRENT_SCHEMA=%s", szSchema);
    const BOOL executed = ExecuteSQL(0);
    CloseSQL();
    return executed;
}
