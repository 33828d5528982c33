/*
 * Fills bind buffers row by row from column generators and sends them with one array INSERT.
 * Initialize makes the binds, BindColumns ties them to the prepared statement, then MakeRecord
 * fills slots and SendRows executes once for all of them. The bind array follows the column order,
 * and index 0 is taken to be the ID. A new Initialize deletes the binds, so BindColumns has to
 * follow it again.
 */
#include "TableLoader.h"

#include "KXXact.h"
#include "RepOracle.h"

#include <chrono>

namespace {

// Scrambles all 64 bits, so that inputs close together, such as neighbouring user numbers, give
// widely different results.
std::uint64_t Mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

}  // namespace

long long RepLoaderSeed(const CXact& job)
{
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    std::uint64_t seed = Mix(static_cast<std::uint64_t>(now));
    seed = Mix(seed ^ static_cast<std::uint64_t>(job.GetUserID()));
    seed = Mix(seed ^ static_cast<std::uint64_t>(job.GetXactID()));
    // The shift clears the top bit, so the signed result is never negative.
    return static_cast<long long>(seed >> 1);
}

CTableLoader::CTableLoader(COracle8Driver* pDriver, KXString name)
    : m_strName(name), m_nTotalRows(0), m_nStartingRows(0), m_nRowsPerCommit(50), m_nRowIndex(0),
      m_nNumberOfRows(0), m_nCommitMode(OCI_COMMIT_ON_SUCCESS), m_pColumns(nullptr), m_pDriver(pDriver)
{
}

CTableLoader::~CTableLoader()
{
    // The statement goes first because it was bound to buffers that belong to the binds deleted
    // next.
    m_pInsertStmt.Free();
    Cleanup();
}

BOOL CTableLoader::Initialize(CColumns* pColumns, unsigned int nRows, long long nSeed)
{
    m_pColumns = pColumns;
    m_RandGen.SetSeed(nSeed);
    if (!pColumns)
        return FALSE;
    Cleanup();
    m_nRowsPerCommit = static_cast<int>(nRows);
    m_nRowIndex = 0;
    m_nNumberOfRows = 0;
    for (int i = 0; i < pColumns->GetCount(); ++i) {
        CColumn* column = pColumns->GetAt(i);
        IBind* bind = column->CreateBind(nRows);
        if (!bind) {
            if (m_pDriver) {
                KXString text;
                text.Format(L"Unable to fill table %s: column %s has a data type (%d) the loader does not support.",
                            m_strName, column->GetName(), static_cast<int>(column->GetDataType()));
                m_pDriver->HandleErrorMsg(text);
            }
            return FALSE;
        }
        m_BindArray.Add(bind);
    }
    return TRUE;
}

// Columns ID and COLUMN1 of KX_REP_TABLE1 give "INSERT INTO KX_REP_TABLE1 (ID, COLUMN1) VALUES
// (:ID, :COLUMN1)".
KXString CTableLoader::BuildSQL() const
{
    KXString names, values;
    for (int i = 0; m_pColumns && i < m_pColumns->GetCount(); ++i) {
        const CColumn* column = m_pColumns->GetAt(i);
        if (i > 0) {
            names += L", ";
            values += L", ";
        }
        names += column->GetName();
        KXString placeholder;
        // Dates are bound as text, so the server has to convert them; the mask matches the
        // generator's form, such as 1950/01/01 00:00:00.
        if (CColumn::IsDateType(column->GetDataType()))
            placeholder.Format(L"TO_DATE(:%s, 'YYYY/MM/DD HH24:MI:SS')", column->GetName());
        else
            placeholder = KXString(L":") + column->GetName();
        values += placeholder;
    }
    KXString sql;
    sql.Format(L"INSERT INTO %s (%s) VALUES (%s)", m_strName, names, values);
    return sql;
}

OCIStmt* CTableLoader::CreateStatment()
{
    const sword status = m_pInsertStmt.Allocate(*m_pDriver);
    if (KXC_OraFailed(status)) {
        m_pDriver->HandleError(status, m_pDriver->m_pError, L"Unable create statement handle for TableLoader!", 0, 0);
        m_pInsertStmt.Free();
        return nullptr;
    }
    return m_pInsertStmt.Get();
}

BOOL CTableLoader::BindColumns()
{
    if (!m_pDriver || !CreateStatment())
        return FALSE;
    if (KXC_OraFailed(m_pInsertStmt.Prepare(KXC_OraText(BuildSQL()))))
        return FALSE;
    for (IBind* bind : m_BindArray)
        if (!bind->BindColumn(m_pInsertStmt.Get(), m_pDriver->m_pError))
            return FALSE;
    return TRUE;
}

void CTableLoader::SetStartingRows(__int64 nRow)
{
    m_nStartingRows = nRow;
    // Starts at 1 because the ID comes from MakeRecord's argument and not from its column's
    // generator.
    for (INT_PTR i = 1; i < m_BindArray.GetSize(); ++i) {
        IDataGenerator* generator = m_BindArray.GetAt(i)->GetDataGenerator();
        generator->SetStartingRow(nRow);
        generator->SetRandGen(&m_RandGen);
    }
}

BOOL CTableLoader::MakeRecord(__int64 nID)
{
    if (m_BindArray.IsEmpty() || m_nRowsPerCommit < 1)
        return FALSE;
    // With 50 rows per batch, calls 1 to 50 fill slots 0 to 49. A 51st call before a send
    // overwrites slot 0, and SendRows then refuses the batch because the count is 51.
    const int slot = m_nNumberOfRows % m_nRowsPerCommit;
    ++m_nNumberOfRows;
    m_nRowIndex = slot;
    BOOL ok = TRUE;
    for (INT_PTR i = 1; i < m_BindArray.GetSize(); ++i) {
        IBind* bind = m_BindArray.GetAt(i);
        IDataGenerator* generator = bind->GetDataGenerator();
        generator->SetRandGen(&m_RandGen);
        int length = -1;
        void* value = generator->GenerateData(&length);
        // Length -1 marks a NULL, and a missing value is passed on the same way. A refused value
        // does not stop the loop, so the rest of the slot is still filled and the row stays
        // counted.
        if (!bind->SetData(slot, value, value ? length : -1))
            ok = FALSE;
    }
    double id = static_cast<double>(nID);
    if (!m_BindArray.GetAt(0)->SetData(slot, &id, 8))
        ok = FALSE;
    return ok;
}

BOOL CTableLoader::SendRows(int nRows)
{
    // The count must equal the rows made, so neither unfilled slots nor a part of the batch can be
    // sent.
    if (nRows < 1 || nRows > m_nRowsPerCommit || nRows != m_nNumberOfRows || !m_pInsertStmt.IsSet())
        return FALSE;
    const sword status = m_pInsertStmt.Execute(static_cast<ub4>(nRows), 0, m_nCommitMode);
    if (KXC_OraFailed(status)) {
        rep::Report(*m_pDriver, status);
        return FALSE;
    }
    // Reset only after success; after a failed execute the same rows can be sent again.
    m_nNumberOfRows = 0;
    return TRUE;
}

void CTableLoader::Cleanup()
{
    for (IBind* bind : m_BindArray)
        delete bind;
    m_BindArray.RemoveAll();
}
