// Benchmark objects and the server around a run: which objects exist, row
// counts, optimizer statistics, checkpoint, cache flush, the dump folder,
// history copies of a table and the tablespaces.
#include "COracle8Driver.h"

#include "KXEvents.h"
#include "KXProfile.h"
#include "OracleDirect.h"
#include "OracleText.h"

#include <vector>

namespace {

// A statement text formatted into a buffer of this many bytes, terminator
// included.
const size_t kStatementBytes = 250;
// Dictionary names (128 bytes at most) with their terminator.
const ub4 kObjectNameBytes = 129;
// SQLT_STR output is null-terminated, so the size has to cover the longest type name in the query
// plus its terminator.
const ub4 kObjectTypeBytes = 50;

// CheckDumpFolder creates or replaces this directory object and drops it at the end, so an
// existing directory of the same name does not survive the check.
const wchar_t kDumpDirectory[] = L"DIC_MOUSE_DUMP_TEST";

// Whether a dictionary object of that type is the declared object.
bool Matches(const CBenchmarkObject& object, const KXString& type)
{
    if (object.IsType(BENCHMARK_OBJECT_TABLE) && type == L"TABLE")
        return true;
    if (object.IsType(BENCHMARK_OBJECT_VIEW) && type == L"VIEW")
        return true;
    if (object.IsType(BENCHMARK_OBJECT_INDEX) && type == L"INDEX")
        return true;
    if (!object.IsType(BENCHMARK_OBJECT_PROCEDURE))
        return false;
    // An object declared as a procedure may really be a type in benchmark 15 or a sequence in
    // benchmark 16. In other benchmarks only a procedure satisfies the declaration.
    return type == L"PROCEDURE" || (object.m_nBenchmarkID == 15 && type == L"TYPE") ||
           (object.m_nBenchmarkID == 16 && type == L"SEQUENCE");
}

KXString Tabs(int count) { return KXString(L'\t', count); }

}  // namespace

// Reads the user's dictionary once and marks each declared object it meets, instead of querying
// per object. It only ever sets m_nExists to 1, so a caller repeating the check must clear old
// marks first. Only objects owned by the session user count, as USER_OBJECTS lists no others.
BOOL COracle8Driver::CheckBenchmarkObjects(CBenchmarkObjectArray* pObjectArray, int nMask)
{
    (void)nMask;
    if (!pObjectArray || pObjectArray->GetSize() == 0)
        return 0;
    ora::OwnStatement stmt(*this);
    if (!stmt.Allocate(L"Unable to allocate a statement handle in CheckBenchmarkObjects()."))
        return 0;
    sword status = stmt.Prepare(KXString(L"SELECT OBJECT_NAME, OBJECT_TYPE FROM USER_OBJECTS WHERE OBJECT_TYPE IN "
                                   L"('TABLE','VIEW', 'INDEX', 'PROCEDURE','TYPE', 'SEQUENCE') "));
    if (status != OCI_SUCCESS) {
        HandleError(status, m_pError, L"Unable to prepare statement for execution in CheckBenchmarkObjects().", 0, 0);
        return 0;
    }
    // OCI keeps the addresses of these buffers and writes to them on each fetch, so they must
    // outlive the fetch loop.
    char name[kObjectNameBytes] = {};
    char type[kObjectTypeBytes] = {};
    status = stmt.DefineByPos(1, name, sizeof name, SQLT_STR);
    if (status == OCI_SUCCESS)
        status = stmt.DefineByPos(2, type, sizeof type, SQLT_STR);
    if (status != OCI_SUCCESS) {
        HandleError(status, m_pError,
                    L"Unable to define an output variable association by position in CheckBenchmarkObjects().", 0, 0);
        return 0;
    }
    // Zero iterations run the query without fetching a row. The first row then arrives through
    // Fetch, and the loop sees them all.
    status = stmt.Execute(0);
    if (status != OCI_SUCCESS) {
        HandleError(status, m_pError, L"Unable to execute statement in CheckBenchmarkObjects().", 0, 0);
        return 0;
    }
    for (;;) {
        status = stmt.Fetch();
        if (status == OCI_NO_DATA)
            return 1;
        if (status != OCI_SUCCESS) {
            // Any status other than success or end of data abandons the call and returns 0 without
            // a report. Marks already set on the objects remain.
            OCIBreak(m_pSvcCtx, m_pError);
            return 0;
        }
        CBenchmarkObject* object = pObjectArray->Find(ora::Wide(name));
        // The type is compared as well as the name, because an index, for instance, may have the
        // same name as a table.
        if (object && Matches(*object, ora::Wide(type)))
            object->m_nExists = 1;
    }
}

// Counts the rows of each declared table with one reused statement handle. A stop or an error ends
// the loop with 0, and tables counted before that keep their new m_nActualRows.
BOOL COracle8Driver::CheckBenchmarkObjectRows(CBenchmarkObjectArray* pObjArray)
{
    if (!pObjArray)
        return 0;
    ora::OwnStatement stmt(*this);
    if (!stmt.Allocate(L"Unable allocate statement in GetBenchmarkScale()."))
        return 0;
    for (CBenchmarkObject* object : *pObjArray) {
        // A zero timeout only polls the stop event. It is polled before each table because a full
        // count can take long; a count already running is not interrupted from here.
        if (KXWaitForEvent(m_hStopEvent, 0) == KX_WAIT_OBJECT_0)
            return 0;
        if (!object || !object->IsType(BENCHMARK_OBJECT_TABLE))
            continue;
        KXString sql;
        sql.Format(L"SELECT COUNT(*) FROM %s", object->m_szName);
        // The count is received as a native double, which holds whole numbers exactly up to 2^53,
        // and is then cast to 64 bits.
        double count = 0;
        // The limit passed is 249 bytes. The fixed text before the table name takes 21 of them,
        // which leaves 228 for the name.
        sword status = stmt.Prepare(ora::NarrowCut(*this, sql, kStatementBytes - 1));
        if (status == OCI_SUCCESS)
            status = stmt.DefineByPos(1, &count, sizeof count, SQLT_FLT);
        // One iteration executes the query and fetches its only row in the same call, so no Fetch
        // follows. The output must therefore be defined before the execution.
        if (status == OCI_SUCCESS)
            status = stmt.Execute(1);
        if (status != OCI_SUCCESS) {
            HandleError(status, m_pError, 0, 0);
            return 0;
        }
        object->m_nActualRows = static_cast<__int64>(count);
    }
    return 1;
}

// Gathers statistics table by table and announces each one first, since a large table can take
// long. The first failure ends the work, and tables already analyzed keep their new statistics.
BOOL COracle8Driver::UpdateBenchmarkObjectStatistics(CBenchmarkObjectArray* pObjectArray)
{
    if (!pObjectArray)
        return 0;
    ora::OwnStatement stmt(*this);
    if (!stmt.Allocate(L"Unable allocate statement in UpdateBenchmarkObjectStatistics."))
        return 0;
    for (CBenchmarkObject* object : *pObjectArray) {
        if (!object || !object->IsType(BENCHMARK_OBJECT_TABLE))
            continue;
        KXString text;
        text.Format(L"Analyzing table %s.", object->m_szName);
        HandleInfoMsg(text, 0);
        // The name goes inside a quoted PL/SQL literal, so it is passed through LiteralBody,
        // unlike the COUNT statement above, which uses it as an identifier.
        const KXString table = ora::LiteralBody(object->m_szName);
        KXString sql;
        // Releases after 9 also get an automatic degree of parallelism. For table T1 the call
        // becomes GATHER_TABLE_STATS(USER, 'T1', degree => DBMS_STATS.AUTO_DEGREE).
        if (m_nDBMajorVersion <= 9)
            sql.Format(L"BEGIN DBMS_STATS.GATHER_TABLE_STATS(USER, '%s'); END;", table);
        else
            sql.Format(L"BEGIN DBMS_STATS.GATHER_TABLE_STATS(USER, '%s', %s); END;", table,
                       L"degree => DBMS_STATS.AUTO_DEGREE");
        sword status = stmt.Prepare(ora::NarrowCut(*this, sql, kStatementBytes - 1));
        if (status == OCI_SUCCESS)
            status = stmt.Execute(1);
        if (status != OCI_SUCCESS) {
            HandleError(status, m_pError, 0, 0);
            return 0;
        }
    }
    return 1;
}

// The session user needs the ALTER SYSTEM privilege; without it the execution fails, is reported
// and gives 0.
BOOL COracle8Driver::PerformCheckpoint()
{
    ora::OwnStatement stmt(*this);
    if (!stmt.Allocate(L"Unable to allocate a statement handle in PerformCheckpoint()"))
        return 0;
    sword status = stmt.Prepare(KXString(L"ALTER SYSTEM CHECKPOINT"));
    if (status != OCI_SUCCESS) {
        HandleError(status, m_pError, L"Unable to prepare statement for execution in PerformCheckpoint().", 0, 0);
        return 0;
    }
    // A statement that is not a query needs an iteration count of at least 1 to run at all.
    status = stmt.Execute(1);
    if (status != OCI_SUCCESS) {
        HandleError(status, m_pError, L"Unable to execute statement in PerformCheckpoint().", 0, 0);
        return 0;
    }
    return 1;
}

// Collects the statements the profile asks for and runs them in order, buffer cache first. A
// failure ends the loop, so the shared pool is not flushed after a failed cache flush. With both
// options off there is nothing to run and the result is 1.
BOOL COracle8Driver::Flush()
{
    CProfile* profile = GetProfile();
    if (!profile)
        return 0;
    std::vector<KXString> statements;
    if (profile->GetFlushBufferCache())
        statements.push_back(m_nDBMajorVersion > 9 ? L"ALTER SYSTEM FLUSH BUFFER_CACHE"
                                                   : L"ALTER SESSION SET EVENTS = 'IMMEDIATE TRACE NAME FLUSH_CACHE'");
    if (profile->GetFlushSharedPool())
        statements.push_back(L"ALTER SYSTEM FLUSH SHARED_POOL");
    ora::OwnStatement stmt(*this);
    if (!stmt.Allocate(L"Unable to allocate a statement handle in Flush()"))
        return 0;
    for (const KXString& sql : statements) {
        sword status = stmt.Prepare(sql);
        if (status != OCI_SUCCESS) {
            HandleError(status, m_pError, L"Unable to prepare statement for execution in Flush().", 0, 0);
            return 0;
        }
        status = stmt.Execute(1);
        if (status != OCI_SUCCESS) {
            // Reported once per driver, as a warning.
            if (!m_bDisplayClearWarning) {
                KXString text;
                text.Format(L"Unable to execute %s", sql);
                HandleError(status, m_pError, text, 0, 1);
            }
            // The flag affects only the message: later failures still return 0, but silently.
            // Failures to prepare are reported every time.
            m_bDisplayClearWarning = 1;
            return 0;
        }
    }
    return 1;
}

// Lets the database server itself try to open the capture file, because the folder is a path on
// the server's machine and not on this one. It creates a directory object for the folder, opens
// the file through UTL_FILE and drops the directory. The directory statements are DDL and so
// commit any open transaction of the session.
BOOL COracle8Driver::CheckDumpFolder(KXString szDumpFolder, KXString szCaptureName)
{
    // The name is upper-cased before the extension is added: "cap1" becomes "CAP1.DMP". On a
    // server with case-sensitive file names, the file must be named exactly so.
    KXString file = szCaptureName;
    file.MakeUpper();
    file += L".DMP";
    KXString create, check, drop;
    create.Format(L"CREATE OR REPLACE DIRECTORY %s AS '%s' ", kDumpDirectory, ora::LiteralBody(szDumpFolder));
    // FOPEN raises an exception when the file cannot be opened for reading, which makes the
    // execution fail; that failure is the check's negative answer. The tabs only lay out the
    // block.
    check.Format(L"%sDECLARE %sHFILE UTL_FILE.FILE_TYPE;%sBEGIN %sHFILE :=  UTL_FILE.FOPEN('%s',  '%s', 'r', 32767); "
                 L"%sUTL_FILE.FCLOSE(HFILE); %sEND; ",
                 Tabs(1), Tabs(8), Tabs(7), Tabs(8), kDumpDirectory, ora::LiteralBody(file), Tabs(8), Tabs(7));
    drop.Format(L"DROP DIRECTORY %s", kDumpDirectory);

    ora::OwnStatement stmt(*this);
    sword status = stmt.Allocate();
    if (status != OCI_SUCCESS) {
        HandleWarningMsg(L"Unable to allocate a statement handle in CheckDumpFolder().", 0);
        return 0;
    }
    status = stmt.Prepare(create);
    if (status != OCI_SUCCESS) {
        HandleError(status, m_pError, L"Unable to prepare statement for execution in CheckDumpFolder().", 0, 0);
        return 0;
    }
    status = stmt.Execute(1);
    // Nothing has been created at this point, so returning here leaves no directory to drop.
    if (status != OCI_SUCCESS) {
        HandleError(status, m_pError, L"Unable to create directory in CheckDumpFolder().", 0, 0);
        return 0;
    }
    BOOL result = 0;
    status = stmt.Prepare(check);
    if (status != OCI_SUCCESS) {
        HandleError(status, m_pError, L"Unable to prepare statement for do utf_file operation in CheckDumpFolder().",
                    0, 0);
    } else if ((status = stmt.Execute(1)) != OCI_SUCCESS) {
        HandleError(status, m_pError, L"Oracle capture dump file check failed in CheckDumpFolder().", 0, 0);
    } else {
        result = 1;
    }
    // The directory goes again whatever the check found.
    if (stmt.Prepare(drop) == OCI_SUCCESS)
        stmt.Execute(1);
    // A failed drop is neither reported nor reflected in the result, which tells only whether the
    // file could be opened.
    return result;
}

// Drops the old numbered copies, then creates new ones from the backup table. For table T and a
// count of 2 it builds T0 and T1 from T_BAK, which must already exist.
BOOL COracle8Driver::CreateHistoryTable(KXString szTableName, int nHistoryCount)
{
    if (szTableName.IsEmpty() || nHistoryCount < 1)
        return 0;
    IgnoreMissingObjects(true);
    // The number of old copies is unknown, so dropping goes on until a DROP fails. With T0 to T2
    // present, the attempt on T3 ends the loop; copies after a gap in the numbering are not
    // reached.
    for (int i = 0;; ++i) {
        KXString name, sql;
        name.Format(L"%s%d", szTableName, i);
        sql.Format(L"DROP TABLE %s", name);
        SetSQL(sql, nullptr);
        const BOOL dropped = ExecuteSQL(0);
        CloseSQL();
        if (!dropped)
            break;
    }
    // Missing tables are expected only while dropping. The errors must count again before the
    // CREATE statements, or a missing backup table would go unreported.
    IgnoreMissingObjects(false);
    BOOL result = 1;
    for (int j = 0; j < nHistoryCount; ++j) {
        KXString name;
        name.Format(L"%s%d", szTableName, j);
        SetSQL(KXString(L"CREATE TABLE ") + name + L" AS SELECT * from " + szTableName + L"_BAK" + L" ", nullptr);
        if (!ExecuteSQL(0)) {
            CloseSQL();
            return 0;
        }
        // An error status left by a statement that did run makes the result 0, but the remaining
        // copies are still created. A failed execution ends the work at once.
        if (SQLErrored())
            result = 0;
        CloseSQL();
    }
    return result;
}

// Adds the tablespace names to the caller's array without clearing it. The user needs access to
// the DBA views; if the query fails, the array is left as it was.
void COracle8Driver::GetMappingDevices(CZRVStringArray& szDevicesArray)
{
    m_szSQL = L"select TABLESPACE_NAME from DBA_TABLESPACES";
    if (!ExecuteSQL(0)) {
        CloseSQL();
        return;
    }
    std::vector<KXString> values;
    // The error status is tested before each fetch, so a failure ends the loop and the names read
    // so far stay in the array.
    while (!SQLErrored() && ora::FetchValues(*this, values)) {
        if (!values.empty() && !values[0].IsEmpty())
            szDevicesArray.Add(values[0]);
    }
    CloseSQL();
}
