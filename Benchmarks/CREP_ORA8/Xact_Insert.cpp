/*
 * Inserts one generated row per run under an id drawn from a sequence. The inherited statement
 * handle holds the sequence query for the whole run, prepared once in PreBenchmark, while the row
 * itself goes through a one-row loader with its own statement. A committed row is remembered by
 * table and id, which is where updates and deletes find it.
 */
#include "Xact_Insert.h"

#include "CREP_ORA8.h"
#include "RepTable.h"
#include "TableLoader.h"

#include <wx/log.h>

namespace {

const wchar_t kNextID[] = L"SELECT KX_REP_ID_SEQ.NEXTVAL FROM DUAL";
const wchar_t kNoID[] = L"Unable to generate ID for Insert transaction.";

}  // namespace

CXact_Insert::CXact_Insert() : m_fNextID(0.0), m_nIndicator(0)
{
    SetXactID(131);
    SetName(L"Insert Transaction");
    SetDescription(L"Replication benchmark insert transaction");
}

BOOL CXact_Insert::PreBenchmark()
{
    COracle8Driver* driver = PrepareRun(L"Unable statement handle in Insert Transaction!", 1);
    if (!driver)
        return FALSE;
    sword status = m_pStmt.Prepare(KXC_OraText(kNextID));
    // The client writes each fetched value straight into these two members, so every later execute
    // refreshes them without a new define.
    if (!KXC_OraFailed(status))
        status = m_pStmt.DefineByPos(1, &m_fNextID, sizeof m_fNextID, SQLT_FLT, &m_nIndicator);
    if (KXC_OraFailed(status)) {
        driver->HandleError(status, driver->m_pError, kNoID, 0, 0);
        return FALSE;
    }
    return TRUE;
}

__int64 CXact_Insert::GenerateNextID()
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver || !m_pStmt.IsSet())
        return -1;
    const sword status = m_pStmt.Execute(1, 0, OCI_DEFAULT);
    if (KXC_OraFailed(status)) {
        driver->HandleError(status, driver->m_pError, kNoID, 0, 0);
        return -1;
    }
    // An indicator of -1 means the fetched value was NULL and m_fNextID holds nothing new.
    if (m_nIndicator == -1) {
        driver->HandleErrorMsg(kNoID);
        return -1;
    }
    // A double holds whole numbers exactly up to 2^53, so ids below that survive the conversion.
    return static_cast<__int64>(m_fNextID);
}

BOOL CXact_Insert::Execute()
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return FALSE;
    const int table = GetRandomGenerator().GetRandomInt(1, m_nNumberOfTables);
    const KXString name = rep::TableName(table);
    wxLogDebug(L"Insert --- User [%d] Table [%s]\n", GetUserID(), name.wx());

    CRepTable description(driver, name);
    if (!description.Initialize()) {
        driver->HandleErrorMsg(L"Unable to retrieve table information in Insert Transaction");
        return FALSE;
    }
    // Describing the table is left out of the timed span; making the loader, drawing the id and
    // inserting are in it.
    GetTimer().SetStartTime();
    std::unique_ptr<CTableLoader> loader(description.CreateLoader(1, RepLoaderSeed(*this)));
    if (!loader || !loader->BindColumns()) {
        GetTimer().SetEndTime(0, 0);
        return FALSE;
    }
    GetTimer().SetResponseTime();
    const __int64 id = GenerateNextID();
    // Zero is refused along with the failure value -1; it is also what m_fNextID holds before the
    // first fetch. An id drawn for an insert that then fails is not given back, so the sequence
    // can leave gaps.
    if (id == -1 || id == 0) {
        GetTimer().SetEndTime(0, 0);
        return FALSE;
    }
    // The row is committed by its own execute.
    const BOOL sent = loader->MakeRecord(id) && loader->SendRows(1);
    GetTimer().SetEndTime(sent ? 1 : 0, 0);
    loader.reset();
    // Only a committed row is remembered, otherwise a later update or delete would look for a row
    // that does not exist.
    if (sent)
        if (CREP_ORA8* benchmark = CREP_ORA8::Of(*this))
            benchmark->m_MapTableNumToRowID.Add(table, id);
    return sent;
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Insert, CXact);
