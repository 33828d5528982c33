/*
 * Loads the replication tables, sharing them among the users of the run. The base class handles
 * one table at a time, so this class keeps a list of table names with a version and a completed
 * flag for each. PreBenchmark builds these lists; PreIteration, Execute and PostBenchmark then
 * walk them, and SelectTable copies an entry into the base's members before each step. For a load,
 * OpenLoad prepares a loader and SetRowData has it make one row at a time.
 */
#include "CREP_InitObjects_ORA8.h"

#include "COracle8Driver.h"
#include "PDNDataset.h"
#include "RepOracle.h"
#include "RepTable.h"
#include "TableLoader.h"

#include <cwchar>

namespace {

// The ids of a replication table at a scale; the table loader makes the rows.
class CRepIds : public PDNTable {
public:
    explicit CRepIds(__int64 nRows) : PDNTable(nullptr, nRows, false) {}
    // No row data is made here: the id only has to lie between 1 and the row count.
    BOOL MakeRow(__int64 nID) override { return nID >= 1 && nID <= GetRowCount(); }
};

}  // namespace

CXact_LoadTable_ORA8::CXact_LoadTable_ORA8() : CXact_LoadTableBaseEx_ORA8(500, 1000), m_nNextID(0)
{
    SetXactID(110);
    SetTransactionType(7);
    SetName(L"Load Replication tables");
    SetDescription(L"Loading Replication Benchmark tables");
}

CXact_LoadTable_ORA8::~CXact_LoadTable_ORA8() = default;

// With fewer users than tables each user gets whole tables; otherwise each user gets one set of
// one table. An empty list, returned as 0, means that there are no tables to load or that the user
// number is out of range.
int CXact_LoadTable_ORA8::InitializeTables()
{
    m_TableArray.RemoveAll();
    const int first = GetIntAttribute3();
    const int tables = GetRepBenchmarkProperties().GetTableNumber() - first;
    const int users = GetUserLoad();
    const int user = GetUserID();
    if (tables < 1 || user < 1 || user > users)
        return 0;
    const int share = users / tables;
    int set = 1, sets = 1;
    if (share < 1) {
        // Tables are dealt out in turn: with 10 tables and 4 users, user 2 loads 2, 6 and 10, each
        // moved up by first.
        for (int t = user; t <= tables; t += users)
            m_TableArray.Add(rep::TableName(first + t));
    } else {
        int table;
        if (user <= tables * share) {
            // With 3 tables and 7 users, share is 2: users 1 and 2 take table 1, 3 and 4 table 2,
            // 5 and 6 table 3. User 7 is left over and goes to table 1 as set 3, so table 1 counts
            // three sets and the others two.
            table = (user + share - 1) / share;
            set = user % share + 1;
            sets = table <= users % tables ? share + 1 : share;
        } else {
            table = user - tables * share;
            set = sets = share + 1;
        }
        m_TableArray.Add(rep::TableName(first + table));
    }
    SetXactSetNumber(set);
    SetXactSetCount(sets);
    return static_cast<int>(m_TableArray.GetSize());
}

BOOL CXact_LoadTable_ORA8::PreBenchmark()
{
    m_bCreateBackup = FALSE;
    // Copies noted by an earlier run exist by now.
    m_BackupTableMap.RemoveAll();
    m_Versions.clear();
    m_Completed.clear();
    if (InitializeTables() < 1) {
        KXString text;
        text.Format(L"No replication table to load for user %d: tables %d to %d are loaded by %d users.", GetUserID(),
                    GetIntAttribute3() + 1, GetRepBenchmarkProperties().GetTableNumber(), GetUserLoad());
        Error(text);
        return FALSE;
    }
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return FALSE;
    // A missing copy is created empty, never taken from the table.
    m_bReloadObjects = m_bUseLastBackup = FALSE;
    m_szTableName = m_TableArray[0];
    if (!BlockPreBenchmark())
        return FALSE;
    // The base notes the highest version only for a table it loads, not
    // for one it would restore from its copy; here every table is loaded.
    if (IsRestoreCourse())
        m_nSeenVersion = m_LoadProgressManager.GetHighestVersion();
    m_bCreateBackup = FALSE;
    if (IsCreateUseBackup())
        for (const KXString& name : m_TableArray)
            if (!driver->TableBackupExist(name)) {
                m_bCreateBackup = TRUE;
                // Only the presence of the name counts; SelectTable looks it up to tell a new copy
                // from an existing one.
                m_BackupTableMap.SetAt(name, 1);
            }
    m_Versions.assign(m_TableArray.GetSize(), 0);
    m_Completed.assign(m_TableArray.GetSize(), FALSE);
    return m_nSeenVersion >= 0;
}

void CXact_LoadTable_ORA8::SelectTable(int i)
{
    int flag = 0;
    m_szTableName = m_TableArray[i];
    m_bCreateBackup = IsCreateUseBackup() && m_BackupTableMap.Lookup(m_szTableName, flag) ? TRUE : FALSE;
    // An existing copy is loaded on and the table rebuilt from it.
    m_bReloadLastBackup = IsCreateUseBackup() && !m_bCreateBackup ? TRUE : FALSE;
    m_nVersion = m_Versions[i];
    m_bLoadCompleted = m_Completed[i];
}

BOOL CXact_LoadTable_ORA8::PreIteration()
{
    // Differing sizes mean that PreBenchmark did not finish for this list.
    if (!KXC_OracleDriver(*this) || m_Versions.size() != static_cast<size_t>(m_TableArray.GetSize()))
        return FALSE;
    for (int i = 0; i < static_cast<int>(m_TableArray.GetSize()); ++i) {
        SelectTable(i);
        if (!BlockPreIteration())
            return FALSE;
        // Saved now, because the next SelectTable overwrites m_nVersion.
        m_Versions[i] = m_nVersion;
    }
    return TRUE;
}

BOOL CXact_LoadTable_ORA8::Execute()
{
    if (m_Completed.size() != static_cast<size_t>(m_TableArray.GetSize()))
        return FALSE;
    for (int i = 0; i < static_cast<int>(m_TableArray.GetSize()); ++i) {
        SelectTable(i);
        m_Completed[i] = BlockExecute();
        // Tables after a failed one are not loaded and keep the flag they had.
        if (!m_Completed[i])
            return FALSE;
    }
    return TRUE;
}

BOOL CXact_LoadTable_ORA8::PostBenchmark()
{
    if (!KXC_OracleDriver(*this))
        return FALSE;
    BOOL rebuilt = TRUE;
    for (int i = 0; i < static_cast<int>(m_Completed.size()); ++i) {
        SelectTable(i);
        // One failure does not keep the remaining tables from their turn, but it makes the result
        // FALSE.
        if (!BlockPostBenchmark())
            rebuilt = FALSE;
    }
    return rebuilt;
}

BOOL CXact_LoadTable_ORA8::InitializeDataSet(double fScale)
{
    (void)fScale;
    m_pIds.reset(new CRepIds(rep::RowsAtScale(m_BenchmarkProperties.GetScale())));
    // m_pIds owns the object and m_pTable only points to it, so both are set together.
    m_pTable = m_pIds.get();
    return TRUE;
}

__int64 CXact_LoadTable_ORA8::PresentRows()
{
    // A new copy gets every row from the first id.
    return m_bCreateBackup ? 0 : rep::RowsAtScale(m_BenchmarkProperties.GetCurrentScale());
}

bool CXact_LoadTable_ORA8::OpenLoad()
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    m_pDescription.reset(new CRepTable(driver, ProgressName()));
    if (!m_pDescription->Initialize()) {
        Cleanup();
        return false;
    }
    m_pLoader.reset(m_pDescription->CreateLoader(BatchRows(), RepLoaderSeed(*this)));
    if (!m_pLoader) {
        Cleanup();
        return false;
    }
    // Ids start at 1, so 0 makes the first SetRowData set the loader's start.
    m_nNextID = 0;
    // The statement names the table; the base puts in the copy's name.
    m_pLoader->m_strName = m_szTableName;
    m_szSQL = m_pLoader->BuildSQL();
    return CXact_LoadTableBaseEx_ORA8::OpenLoad();
}

BOOL CXact_LoadTable_ORA8::BindColumns(OCIStmt* pStmt)
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    for (IBind* bind : m_pLoader->GetBindArray())
        if (!bind->BindColumn(pStmt, driver->m_pError))
            return FALSE;
    return TRUE;
}

BOOL CXact_LoadTable_ORA8::SetRowData(int nRowIndex, __int64 nKey)
{
    // The loader is moved only when the ids jump: for 501, 502 and 900, SetStartingRows is called
    // at 501 and 900.
    if (nKey != m_nNextID)
        m_pLoader->SetStartingRows(nKey);
    m_nNextID = nKey + 1;
    m_pLoader->m_nNumberOfRows = nRowIndex;
    return m_pLoader->MakeRecord(nKey);
}

BOOL CXact_LoadTable_ORA8::Cleanup()
{
    // The base cleans up first, while the loader whose binds were given to the statement still
    // exists.
    CXact_LoadTableBaseEx_ORA8::Cleanup();
    m_pLoader.reset();
    m_pDescription.reset();
    return TRUE;
}

void CXact_LoadTable_ORA8::ReportLoad(const wchar_t* lpVerb)
{
    const KXString target = ProgressName();
    KXString text;
    if (m_nXactSetCount < 2)
        text.Format(L"%s loading table %s.", lpVerb, target);
    else if (std::wcscmp(lpVerb, L"Started") == 0)
        text.Format(L"%s loading table %s (set %d of %d).", lpVerb, target, m_nXactSetNumber, m_nXactSetCount);
    else
        text.Format(L"%s loading table %s(set %d of %d).", lpVerb, target, m_nXactSetNumber, m_nXactSetCount);
    Info(text);
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_LoadTable_ORA8, CXact);
