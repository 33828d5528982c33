// Loading the libraries of the system at run time (drivers, benchmark
// plug-ins, the SQL core and script libraries). Libraries are opened with
// RTLD_NOW | RTLD_LOCAL: their own symbols stay private and their C entry
// points are found with KXGetProcAddress. The run-time class records a
// library registers (wxIMPLEMENT_DYNAMIC_CLASS) can be found by name
// (wxClassInfo::FindClass, wxCreateDynamicObject) while it is loaded and are
// removed when it is unloaded. Loading and unloading are serialised.
#pragma once

#include "KXString.h"

#include <wx/dynlib.h>

// Loads lib<baseName>.so: first from the folder of libKXCore.so, then from
// the program's folder, then through the system's search (LD_LIBRARY_PATH
// and the usual folders). 0 on failure (see KXGetLibraryError). A base name
// is a file name without "lib" and ".so"; one that holds a '/' is refused.
KX_EXPORT wxDllType KXLoadLibrary(const KXString& baseName);
// Loads the library file at path. 0 on failure.
KX_EXPORT wxDllType KXLoadLibraryFile(const KXString& path);
// The address of a C entry point; null when the library has none.
KX_EXPORT void* KXGetProcAddress(wxDllType hLibrary, const char* symbol);
// Unloads a library loaded by the calls above; FALSE for 0 or on failure.
KX_EXPORT BOOL KXFreeLibrary(wxDllType hLibrary);
// Why the last load or unload of the calling thread failed.
KX_EXPORT KXString KXGetLibraryError();
// The file name of a library that the library of the calling thread's last
// failed load needs and the loader did not find; empty when that load failed
// for another reason.
KX_EXPORT KXString KXGetMissingLibrary();

// A loaded library, unloaded when the object goes.
class KX_EXPORT CKXLibrary {
public:
    CKXLibrary() : m_hLibrary(0) {}
    explicit CKXLibrary(const KXString& baseName) : m_hLibrary(KXLoadLibrary(baseName)) {}
    ~CKXLibrary() { Unload(); }
    CKXLibrary(const CKXLibrary&) = delete;
    CKXLibrary& operator=(const CKXLibrary&) = delete;

    BOOL Load(const KXString& baseName)
    {
        Unload();
        m_hLibrary = KXLoadLibrary(baseName);
        return m_hLibrary != 0;
    }
    void Unload()
    {
        if (m_hLibrary)
            KXFreeLibrary(m_hLibrary);
        m_hLibrary = 0;
    }
    BOOL IsLoaded() const { return m_hLibrary != 0; }
    wxDllType GetHandle() const { return m_hLibrary; }
    template <typename F>
    F GetEntry(const char* symbol) const
    {
        return reinterpret_cast<F>(KXGetProcAddress(m_hLibrary, symbol));
    }

private:
    wxDllType m_hLibrary;
};
