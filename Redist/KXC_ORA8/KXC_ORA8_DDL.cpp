/*
 * Runs Oracle create, drop and free-form statements as timed jobs. Most Execute methods fetch the
 * Oracle driver, settle the text, start the timer and leave the rest to RunTimed, which expects a
 * started timer. Dropping a table goes through the shared step instead. Without an Oracle driver a
 * job answers FALSE before its timer starts.
 */
#include "KXC_ORA8_DDL.h"

#include "COracle8Driver.h"
#include "KXC_DriverCast.h"
#include "KXC_ORA8_Statement.h"
#include "KXC_SchemaSteps.h"

namespace {

// Oracle's error numbers, as in ORA-00955, for outcomes that some jobs choose not to report.
const int kNameInUse = 955;
const int kNoSuchTable = 942;
const int kNoSuchObject = 4043;

// Runs text with commit; ends the timer with rows and bytes on every path
// and reports a failure through the driver. Errors in ignore are not
// reported.
BOOL RunTimed(CXact& job, COracle8Driver& driver, const KXString& text, std::initializer_list<int> ignore,
              __int64 rows, __int64 bytes)
{
    // Must be declared before the execution and live through it, because the driver consults the
    // list while the statement runs.
    CKXOraIgnoreErrors ignored(driver, ignore);
    const bool ran = KXC_OraExecuteOnce(driver, text, KXC_OraRule::STRICT);
    job.m_Timer.SetEndTime(rows, bytes);
    return ran ? TRUE : FALSE;
}

}  // namespace

CXact_CreateTableBase_ORA8::CXact_CreateTableBase_ORA8() : m_nRows(0), m_nBytes(0) { m_nXactKind = CREATE_TABLE; }

BOOL CXact_CreateTableBase_ORA8::Execute()
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return FALSE;
    KXString text = m_szSQL;
    // The mapping is tried first: a user's own text replaces the built-in one and gets no
    // partition clause, since the && stops there.
    if (!KXC_MappedCreationSQL(*this, m_szTableName, KX_DRIVER_ORACLE, text) && m_bUsePartitioning && driver->m_bPartitionEnable)
        text += L" " + GetPartitionString();
    m_nRows = 0;
    m_nBytes = 0;
    m_Timer.SetStartTime();
    return RunTimed(*this, *driver, text, {}, m_nRows, m_nBytes);
}

CXact_CreateIndexBase_ORA8::CXact_CreateIndexBase_ORA8() : m_nRows(0), m_nBytes(0) { m_nXactKind = CREATE_INDEX; }

BOOL CXact_CreateIndexBase_ORA8::Execute()
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return FALSE;
    KXString text = m_szSQL;
    KXC_MappedCreationSQL(*this, m_szIndexName, KX_DRIVER_ORACLE, text);
    // The clause needs major version 10 or later here, a condition the table job does not have.
    if (m_bUsePartitioning && driver->m_bPartitionEnable && driver->m_nDBMajorVersion > 9)
        text += L" " + GetPartitionString();
    m_nRows = 0;
    m_nBytes = 0;
    m_Timer.SetStartTime();
    // An index name already in use raises no error message; every other failure is still reported.
    return RunTimed(*this, *driver, text, {kNameInUse}, m_nRows, m_nBytes);
}

CXact_DropTableBase_ORA8::CXact_DropTableBase_ORA8() : m_nRows(0), m_nBytes(0) { m_nXactKind = DROP_TABLE; }

BOOL CXact_DropTableBase_ORA8::Execute() { return KXC_DropTableAndBackup(*this, m_szTableName, m_nRows, m_nBytes); }

BOOL CXact_StatementBase_ORA8::Execute() { return Run(false); }

BOOL CXact_StatementBase_ORA8::ExecuteIgnoringMissing() { return Run(true); }

BOOL CXact_StatementBase_ORA8::Run(bool bIgnoreMissing)
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return FALSE;
    m_Timer.SetStartTime();
    // Only a missing table or object is kept quiet, for drops of things that may not exist.
    if (bIgnoreMissing)
        return RunTimed(*this, *driver, m_szSQL, {kNoSuchTable, kNoSuchObject}, m_nXactRows, m_nXactBytes);
    return RunTimed(*this, *driver, m_szSQL, {}, m_nXactRows, m_nXactBytes);
}
