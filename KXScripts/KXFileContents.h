// Process-wide cache of the lines of data files: a file is read once and
// shared by every holder until the last one releases it.
#pragma once

#include "ZRVCollections.h"

#include <wx/thread.h>

// The lines of one file, and how many holders share them.
class CFileContents : public CZRVStringArray {
public:
    // Reads the file; when it cannot be read the entry's name stays empty
    // and it has no lines.
    explicit CFileContents(const KXString& name);

    const KXString& GetFileName() const { return m_szFileName; }
    int GetRef() const { return m_nRef; }
    int AddRef() { return ++m_nRef; }
    int RemoveRef() { return --m_nRef; }
    CZRVStringArray* GetFileContents() { return &m_FileContents; }

private:
    KXString m_szFileName;
    CZRVStringArray m_FileContents;
    int m_nRef;
};

// Owns the entries; every operation runs under one recursive lock.
class KX_EXPORT CFileContentManager : public CZRVObArray {
public:
    CFileContentManager();
    ~CFileContentManager() override;
    CFileContentManager(const CFileContentManager&) = delete;
    CFileContentManager& operator=(const CFileContentManager&) = delete;

    // The entry for name (matched ignoring case), read on first request and
    // held once more by the caller; never null. An entry whose file could
    // not be read matches no later request.
    CFileContents* GetFileContents(const KXString& name);
    // Releases one hold on an entry returned by GetFileContents; the entry
    // is destroyed when its last holder releases it.
    void RemoveFileContents(CFileContents* pEntry);
    // Destroys every entry.
    void DeleteAll();

    CFileContents* GetAt(INT_PTR i) const { return static_cast<CFileContents*>(CZRVObArray::GetAt(i)); }
    CFileContents* operator[](INT_PTR i) const { return GetAt(i); }

private:
    wxCriticalSection m_HandlerCritSect;
};

KX_EXPORT extern CFileContentManager gFileContentManager;
