/*
 * Keeps a driver's prepared statements by name and fills the maps of a profile. SaveStatement adds
 * or updates an entry, GetStatement finds it and RemoveStatement drops it. The driver owns the
 * entries and deletes the remaining ones in its destructor, but not the bind arrays they point to.
 */
#include "KXDatabaseDriver.h"

wxIMPLEMENT_ABSTRACT_CLASS(CDatabaseDriver, CDriverBase);

void CProfileInfo::AddToStatementMap(const KXString& key, const wchar_t* value)
{
    m_StatementMap.SetAt(key, KXString(value ? value : L""));
}

void CProfileInfo::AddToProfileMap(const KXString& key, const wchar_t* value)
{
    m_ProfileMap.SetAt(key, KXString(value ? value : L""));
}

CDatabaseDriver::CDatabaseDriver() : m_bNewResultSet(TRUE), m_bLoadLOBData(FALSE)
{
    // The lambdas capture nothing, so they convert to plain function pointers; the cast holds
    // because this constructor sets them for its own object.
    m_StatementLayer.pfnConnect = [](CDriverBase& driver, wxObject* pCTestParmsObj) {
        return static_cast<CDatabaseDriver&>(driver).Connect(pCTestParmsObj);
    };
    m_StatementLayer.pfnCancelSQL = [](CDriverBase& driver) { static_cast<CDatabaseDriver&>(driver).CancelSQL(); };
}

CDatabaseDriver::~CDatabaseDriver()
{
    for (auto& entry : m_PreparedStatementsMap.m_ZRVMap)
        delete static_cast<CPreparedStatementInfo*>(entry.second);
    m_PreparedStatementsMap.RemoveAll();
}

CPreparedStatementInfo* CDatabaseDriver::GetStatement(const wchar_t* szName)
{
    void* info = nullptr;
    if (!szName || !m_PreparedStatementsMap.Lookup(KXString(szName), info))
        return nullptr;
    return static_cast<CPreparedStatementInfo*>(info);
}

CZRVStringArray CDatabaseDriver::GetColumnInfo() const { return CZRVStringArray(); }

BOOL CDatabaseDriver::SaveStatement(KXString szName, __int64 nHandle, CBindParameterArray* pBinds)
{
    if (szName.IsEmpty())
        return FALSE;
    CPreparedStatementInfo* info = GetStatement(szName);
    // A name already in the map keeps its object, so a pointer from an earlier GetStatement stays
    // valid and shows the new handle.
    if (!info) {
        info = new CPreparedStatementInfo;
        m_PreparedStatementsMap.SetAt(szName, info);
    }
    info->m_pBindParameters = pBinds;
    info->m_nStatementData = nHandle;
    return TRUE;
}

void CDatabaseDriver::RemoveStatement(const wchar_t* szName)
{
    if (!szName)
        return;
    CPreparedStatementInfo* info = GetStatement(szName);
    if (!info)
        return;
    // The key goes first, so the map does not point to a deleted entry.
    m_PreparedStatementsMap.RemoveKey(KXString(szName));
    delete info;
}
