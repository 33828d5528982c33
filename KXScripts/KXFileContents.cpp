/*
 * Loads text files into shared entries and counts their holders. GetFileContents looks for a
 * loaded entry by name and otherwise creates one; RemoveFileContents drops a hold and deletes the
 * entry at zero. Both work under the manager's lock, so the counts need none of their own.
 */
#include "KXFileContents.h"

#include <wx/convauto.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/textfile.h>

CFileContentManager gFileContentManager;

// The count starts at 1 for the caller that caused the load, which is why GetFileContents adds a
// hold just for entries it finds.
CFileContents::CFileContents(const KXString& name) : m_nRef(1)
{
    wxLogNull quiet;    // a missing file is reported by the caller
    if (!wxFileName::FileExists(name.wx()))
        return;
    wxTextFile file;
    if (!file.Open(name.wx(), wxConvAuto()))
        return;
    m_FileContents.m_arrayimpl.reserve(file.GetLineCount());
    for (size_t i = 0; i < file.GetLineCount(); ++i)
        m_FileContents.Add(KXString(file.GetLine(i)));
    // Set last, so both early returns leave it empty.
    m_szFileName = name;
}

CFileContentManager::CFileContentManager() : m_HandlerCritSect(wxCRITSEC_DEFAULT) {}

CFileContentManager::~CFileContentManager() { DeleteAll(); }

CFileContents* CFileContentManager::GetFileContents(const KXString& name)
{
    wxCriticalSectionLocker lock(m_HandlerCritSect);
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        CFileContents* entry = GetAt(i);
        if (!entry->GetFileName().IsEmpty() && entry->GetFileName().CompareNoCase(name) == 0) {
            entry->AddRef();
            return entry;
        }
    }
    CFileContents* entry = new CFileContents(name);
    Add(entry);
    return entry;
}

void CFileContentManager::RemoveFileContents(CFileContents* pEntry)
{
    if (!pEntry)
        return;
    wxCriticalSectionLocker lock(m_HandlerCritSect);
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        if (GetAt(i) != pEntry)
            continue;
        if (pEntry->RemoveRef() <= 0) {
            RemoveAt(i);
            delete pEntry;
        }
        return;
    }
}

void CFileContentManager::DeleteAll()
{
    wxCriticalSectionLocker lock(m_HandlerCritSect);
    // Deletes whatever the counts say; pointers still held are invalid afterwards.
    for (wxObject* entry : m_arrayimpl)
        delete entry;
    RemoveAll();
}
