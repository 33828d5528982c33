/*
 * Removes the objects of the replication benchmark from Oracle. The table job has no list of
 * tables: it drops by number until Oracle reports that the next one is missing, which it takes as
 * the normal end. The sequence job lets the errors for a missing object pass through a scoped
 * filter, and the properties job only supplies its statement to the base class.
 */
#include "CREP_DeleteObjects_ORA8.h"

#include "RepOracle.h"

#include <algorithm>

namespace {

const int kTableMissing = 942;
const int kObjectMissing = 4043;
const int kSequenceMissing = 2289;

// The Oracle error number of error record 1 of the handle; 0 when none.
sb4 ErrorCode(OCIError* pError)
{
    sb4 code = 0;
    OraText text[1024] = {0};
    if (OCIErrorGet(pError, 1, nullptr, &code, text, sizeof text, OCI_HTYPE_ERROR) != OCI_SUCCESS)
        return 0;
    return code;
}

}  // namespace

// m_szSQL is a format: Execute fills in the table number, so it has to keep exactly one %d.
CXact_Drop_RepTables::CXact_Drop_RepTables()
    : m_szSQL(L"DROP TABLE KX_REP_TABLE%d"), m_nRows(0), m_nBytes(0), m_nMaxTables(100000)
{
    SetXactID(120);
    SetTransactionType(9);
    SetName(L"Drop Replication Tables");
    SetDescription(L"");
}

BOOL CXact_Drop_RepTables::Execute()
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return FALSE;
    m_nRows = 0;
    m_nBytes = 0;
    GetTimer().SetStartTime();
    CKXOraStatement stmt;
    sword status = stmt.Allocate(*driver);
    if (KXC_OraFailed(status))
        return rep::Fail(*this, *driver, status, m_nRows, m_nBytes);
    const int first = std::max(1, GetIntAttribute1());
    // m_nMaxTables bounds the loop should the server never report a missing table: starting from
    // 5, the last number tried is 100004.
    for (int t = first; t - first < m_nMaxTables; ++t) {
        if (CancelXact()) {
            GetTimer().SetEndTime(m_nRows, m_nBytes);
            return TRUE;
        }
        const KXString name = rep::TableName(t);
        KXString sql;
        sql.Format(m_szSQL, t);
        status = stmt.Prepare(KXC_OraText(sql));
        if (KXC_OraFailed(status))
            return rep::Fail(*this, *driver, status, m_nRows, m_nBytes);
        status = stmt.Execute(1, 0, OCI_COMMIT_ON_SUCCESS);
        if (KXC_OraFailed(status)) {
            GetTimer().SetEndTime(m_nRows, m_nBytes);
            // A gap ends the job as well: with tables 1, 2 and 4, the drop of 3 fails and 4 stays.
            if (ErrorCode(driver->m_pError) == kTableMissing)
                return TRUE;
            rep::Report(*driver, status);
            return FALSE;
        }
        driver->DropTableBackup(name);
    }
    GetTimer().SetEndTime(m_nRows, m_nBytes);
    KXString text;
    text.Format(L"Stopped dropping replication tables after %d tables: every table up to %s was reported dropped.",
                m_nMaxTables, rep::TableName(first + m_nMaxTables - 1));
    driver->HandleErrorMsg(text);
    return FALSE;
}

CXact_Drop_Sequence::CXact_Drop_Sequence()
{
    SetXactID(171);
    SetTransactionType(13);
    SetName(L"Drop Sequence");
    SetDescription(L"Drop Sequence");
}

BOOL CXact_Drop_Sequence::Execute()
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return FALSE;
    // The filter lives to the end of the method, so it covers both the execution and the close.
    CKXOraIgnoreErrors missing(*driver, {kTableMissing, kObjectMissing, kSequenceMissing});
    driver->SetSQL(L"DROP SEQUENCE KX_REP_ID_SEQ", nullptr);
    // Kept in a variable so that the statement is closed on success and on failure alike.
    const BOOL result = driver->ExecuteSQL(FALSE);
    driver->CloseSQL();
    return result;
}

CXact_Drop_Replication_Properties_Table::CXact_Drop_Replication_Properties_Table()
{
    m_szSQL = L"DROP TABLE KX_REP_PROPERTIES";
    SetXactID(121);
    SetTransactionType(9);
    SetName(L"Drop Replication Properties Table");
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Drop_RepTables, CXact);
wxIMPLEMENT_DYNAMIC_CLASS(CXact_Drop_Sequence, CXact);
wxIMPLEMENT_DYNAMIC_CLASS(CXact_Drop_Replication_Properties_Table, CXact);
