/*
 * Describes a table through a describe-only SELECT on its own statement handle, reads the columns
 * from that handle, and builds loaders over them. Initialize has to succeed before CreateLoader is
 * of use. Each loader keeps a pointer to the column list held here, so this object must outlive
 * its loaders.
 */
#include "RepTable.h"

#include "RepOracle.h"
#include "TableLoader.h"

CRepTable::CRepTable(COracle8Driver* pDriver, KXString name) : m_strName(name), m_pDriver(pDriver) {}

CRepTable::~CRepTable() = default;

BOOL CRepTable::Initialize()
{
    if (!m_pDriver)
        return FALSE;
    // A second call starts from an empty list instead of adding the columns again.
    m_Columns.DeleteAll();
    if (KXC_OraFailed(m_pStmt.Allocate(*m_pDriver))) {
        m_pStmt.Free();
        m_pDriver->HandleErrorMsg(L"Unable allocate statement handle!");
        return FALSE;
    }
    KXString sql;
    sql.Format(L"SELECT * FROM %s", m_strName);
    sword status = m_pStmt.Prepare(KXC_OraText(sql));
    const wchar_t* context = nullptr;
    if (KXC_OraFailed(status))
        context = L"Unable Prepare statement while Initialize.";
    else if (KXC_OraFailed(status = m_pStmt.Execute(0, 0, OCI_DESCRIBE_ONLY)))
        context = L"Unable Describe table while Initialize!";
    if (context) {
        m_pDriver->HandleError(status, m_pDriver->m_pError, context, 0, 0);
        m_pStmt.Free();
        return FALSE;
    }
    if (!m_Columns.Initialize(m_pStmt.Get(), m_pDriver->m_pError)) {
        m_pDriver->HandleError(-1, m_pDriver->m_pError, L"Unable to initialize columns", 0, 0);
        return FALSE;
    }
    return TRUE;
}

CTableLoader* CRepTable::CreateLoader(unsigned int nRows, long long nSeed)
{
    auto* loader = new CTableLoader(m_pDriver, m_strName);
    // A refused column leaves the binds made before it in the loader; deleting the loader frees
    // them.
    if (!loader->Initialize(&m_Columns, nRows, nSeed)) {
        delete loader;
        return nullptr;
    }
    return loader;
}
