/*
 * Brings the replication tables back to the current scale, rewrites the stored properties and
 * recreates the id sequence. For tables, PreBenchmark picks the user's share, and Execute sets
 * m_strTableName for each, drops its load progress and runs the base Execute, which gets the range
 * to remove from GetRowInfo. The other two jobs run a single PL/SQL block. All SQL goes through
 * Execute(sql) on the one statement m_pstmt, which is kept between calls and freed in
 * PostBenchmark.
 */
#include "REP_RefreshTables_ORA8.h"

#include "COraBenchmarkLoadProgressManager.h"

#include <algorithm>

CREP_Refresh_Base::CREP_Refresh_Base() : m_iRowsPerBatch(5000) {}

// Returns the number of rows processed, or -1 on failure. Zero is a valid result, so callers must
// compare with -1. Each successful call is committed at once and cannot be rolled back later.
int CREP_Refresh_Base::Execute(const KXString& sql)
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return -1;
    if (!KXC_OraEnsureStatement(m_pstmt, *driver) ||
        !KXC_OraRunText(m_pstmt, KXC_OraText(sql), KXC_OraRule::INFO_SUCCEEDS, OCI_COMMIT_ON_SUCCESS))
        return -1;
    const long long rows = rep::RowCount(m_pstmt);
    if (rows < 0) {
        driver->HandleErrorMsg(L"Unable to read the number of rows the statement processed.");
        return -1;
    }
    return static_cast<int>(rows);
}

BOOL CREP_Refresh_Base::GetRowInfo(__int64& from, __int64& to)
{
    (void)from;
    (void)to;
    // The base Execute ignores this result and sees both values still 0, so a class that overrides
    // neither method would truncate the table named in m_strTableName.
    return FALSE;
}

BOOL CREP_Refresh_Base::Execute()
{
    __int64 from = 0, to = 0;
    GetRowInfo(from, to);
    // No row is to be kept, so one TRUNCATE replaces the batches.
    if (from == 0) {
        m_strSQL.Format(L"TRUNCATE TABLE %s", m_strTableName);
        return Execute(m_strSQL) != -1;
    }
    // ROWNUM limits each statement to one batch, and every batch is its own commit, which keeps
    // transactions small. The comparison is strict, so the row with id from stays.
    m_strSQL.Format(L"DELETE FROM %s WHERE ID IN (SELECT ID FROM %s WHERE ID > %lld AND ROWNUM <=%d)", m_strTableName,
                    m_strTableName, from, m_iRowsPerBatch);
    const __int64 total = to - from;
    __int64 deleted = 0;
    for (;;) {
        // A cancel is looked for between batches and counts as success. Batches already committed
        // stay deleted, and a later run goes on with whatever is still above from.
        if (CancelXact())
            return TRUE;
        const int n = Execute(m_strSQL);
        if (n == -1)
            return FALSE;
        deleted += n;
        // An empty kept range counts as done at once.
        const double done = total > 0 ? std::min(100.0, 100.0 * static_cast<double>(deleted) / total) : 100.0;
        KXString text;
        text.Format(L"Refresh Table %s (%3.2f%%) was completed.", m_strTableName, done);
        if (CDriverBase* driver = GetDriver())
            driver->HandleInfoMsg(text);
        // A short batch means no rows are left. With from 2000, to 14000 and every id present, the
        // batches are 5000, 5000 and 2000, reported as 41.67%, 83.33% and 100%. Exactly 10000 rows
        // would need a third, empty batch to end the loop.
        if (n < m_iRowsPerBatch)
            return TRUE;
    }
}

BOOL CREP_Refresh_Base::PostBenchmark()
{
    m_pstmt.Free();
    return TRUE;
}

CREP_RefreshTable_ORA8::CREP_RefreshTable_ORA8()
{
    SetXactID(181);
    SetTransactionType(4);
    SetName(L"Refresh Replication Table");
}

BOOL CREP_RefreshTable_ORA8::PreBenchmark()
{
    m_TableArray.RemoveAll();
    const int tables = GetRepBenchmarkProperties().GetTableNumber();
    // At least 1, or a weight of 0 would keep the loop below on the same table forever.
    const int step = std::max(1, GetWeight());
    const bool backups = IsCreateUseBackup() && GetIntAttribute2() > 0;
    COracle8Driver* driver = backups ? KXC_OracleDriver(*this) : nullptr;
    if (backups && !driver)
        return FALSE;
    // Users take every step-th table: with step 3 and 8 tables, user 2 gets tables 2, 5 and 8. In
    // backup mode only copies that exist are listed, and the tables themselves are left alone.
    for (int t = GetUserID(); t >= 1 && t <= tables; t += step) {
        const KXString name = rep::TableName(t);
        if (!backups)
            m_TableArray.Add(name);
        else if (driver->TableBackupExist(name))
            m_TableArray.Add(name + L"_BAK");
    }
    return TRUE;
}

BOOL CREP_RefreshTable_ORA8::Execute()
{
    for (const KXString& name : m_TableArray) {
        // This member is how the base Execute learns which table to work on. The first failure
        // ends the run and leaves the remaining tables untouched.
        m_strTableName = name;
        if (!ForgetLoadProgress(name) || !CREP_Refresh_Base::Execute())
            return FALSE;
    }
    return TRUE;
}

// Succeeds as well when the progress tables do not all exist, since there is then no record to
// remove.
BOOL CREP_RefreshTable_ORA8::ForgetLoadProgress(const KXString& name)
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return FALSE;
    COraBenchmarkLoadProgressManager progress;
    progress.SetDriver(driver);
    progress.SetBenchmarkName(m_nBenchmarkID);
    // Gone before the rows: a refresh that stops part-way leaves rows a
    // later load runs into, never rows it takes as loaded.
    if (!progress.AllObjectExist() || progress.RemoveObject(name))
        return TRUE;
    driver->HandleErrorMsg(L"Unable to remove the load progress of table " + name);
    return FALSE;
}

BOOL CREP_RefreshTable_ORA8::GetRowInfo(__int64& from, __int64& to)
{
    // Rows up to the current scale are kept. The upper value serves only to work out the
    // percentage: the DELETE has no upper limit and also takes rows beyond it.
    from = rep::RowsAtScale(m_BenchmarkProperties.GetCurrentScale());
    to = rep::RowsAtScale(m_BenchmarkProperties.GetLoadedMaxScale());
    return TRUE;
}

CREP_Refresh_Properties_Table::CREP_Refresh_Properties_Table()
{
    SetXactID(182);
    SetTransactionType(4);
    SetName(L"Refresh Replication Properties");
}

BOOL CREP_Refresh_Properties_Table::Execute()
{
    // Both updates share one block and so one commit. The scale is cut to a whole number, so 2.5
    // is stored as 2. A property row that does not exist is not added, and the job still succeeds.
    m_strSQL.Format(L"BEGIN UPDATE KX_REP_PROPERTIES SET PROP_VALUE = '%d' WHERE PROP_NAME = 'Number Of Tables';  "
                    L"UPDATE KX_REP_PROPERTIES SET PROP_VALUE = '%d' WHERE PROP_NAME = 'Scale'; END;",
                    GetRepBenchmarkProperties().GetTableNumber(), static_cast<int>(m_BenchmarkProperties.GetScale()));
    return CREP_Refresh_Base::Execute(m_strSQL) != -1;
}

CREP_Refresh_Sequence::CREP_Refresh_Sequence()
{
    SetXactID(183);
    SetTransactionType(4);
    SetName(L"Refresh Sequence");
}

BOOL CREP_Refresh_Sequence::Execute()
{
    // The sequence is dropped first because CREATE fails on an existing name, and DDL inside
    // PL/SQL has to go through EXECUTE IMMEDIATE. It starts one past the row count for the scale,
    // so with 3000 rows the first new id is 3001 and does not collide with ids 1 to 3000.
    m_strSQL.Format(L"DECLARE v_count number; "
                    L"BEGIN SELECT COUNT(*) INTO v_count FROM USER_SEQUENCES WHERE SEQUENCE_NAME = 'KX_REP_ID_SEQ'; "
                    L" IF v_count > 0 THEN "
                    L"\t\tEXECUTE IMMEDIATE 'DROP SEQUENCE KX_REP_ID_SEQ'; "
                    L" END IF; "
                    L" EXECUTE IMMEDIATE 'CREATE SEQUENCE KX_REP_ID_SEQ START WITH %lld CACHE 100'; "
                    L"END;",
                    rep::RowsAtScale(m_BenchmarkProperties.GetScale()) + 1);
    return CREP_Refresh_Base::Execute(m_strSQL) != -1;
}

wxIMPLEMENT_DYNAMIC_CLASS(CREP_Refresh_Base, CXact);
wxIMPLEMENT_DYNAMIC_CLASS(CREP_RefreshTable_ORA8, CREP_Refresh_Base);
wxIMPLEMENT_DYNAMIC_CLASS(CREP_Refresh_Properties_Table, CREP_Refresh_Base);
wxIMPLEMENT_DYNAMIC_CLASS(CREP_Refresh_Sequence, CREP_Refresh_Base);
