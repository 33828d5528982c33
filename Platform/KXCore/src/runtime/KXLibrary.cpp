/*
 * Loads shared libraries by base name or by path and keeps the reason of the last failure for the
 * calling thread. KXLoadLibrary looks beside the library that holds this code, then beside the
 * program, and leaves the rest to the dynamic loader's own search. Both load functions go through
 * Open, which takes the process-wide lock and sets the error texts that KXGetLibraryError and
 * KXGetMissingLibrary read afterwards on the same thread.
 */
#include "KXLibrary.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace {

// Loading runs the library's static initialisers, which register its class
// records in the toolkit's table; one load or unload at a time.
std::recursive_mutex& LoaderLock()
{
    // Recursive, because an initialiser run by dlopen may load another library on the same thread,
    // which would deadlock on a plain mutex.
    static std::recursive_mutex lock;
    return lock;
}

thread_local std::wstring t_lastError;
thread_local std::string t_missingLibrary;

void SetLastError(const KXString& text)
{
    t_lastError = text.m_strimpl.ToStdWstring();
    // Cleared with each new error, so that a missing library's name belongs to the last error;
    // Open therefore sets it after this call.
    t_missingLibrary.clear();
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string CoreFolder()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&KXLoadLibrary), &info) && info.dli_fname)
        return FolderOf(info.dli_fname);
    return std::string();
}

std::string ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::string();
    path[n] = '\0';
    return FolderOf(path);
}

bool IsFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ErrorText()
{
    const char* why = dlerror();
    return why ? why : "unknown error";
}

wxDllType Open(const std::string& file)
{
    std::lock_guard<std::recursive_mutex> lock(LoaderLock());
    // Drops an error left by an earlier call, so that ErrorText reports this dlopen.
    dlerror();
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) {
        SetLastError(KXString());
        return handle;
    }
    const std::string why = ErrorText();
    KXString text;
    text.Format(L"Unable to load library '%s': %s", file.c_str(), why.c_str());
    SetLastError(text);
    // The loader names the file it could not find: the one asked for, or a
    // library that one needs.
    const size_t at = why.find(": cannot open shared object file");
    // When libA.so is asked for and the text starts with "libB.so.1: cannot open", the missing
    // library is libB.so.1; when it starts with libA.so itself, none is noted.
    if (at != std::string::npos && why.compare(0, at, file) != 0)
        t_missingLibrary = why.substr(0, at);
    return 0;
}

}  // namespace

wxDllType KXLoadLibrary(const KXString& baseName)
{
    if (baseName.IsEmpty() || baseName.Find(L'/') >= 0) {
        KXString text;
        text.Format(L"Invalid library name '%s'.", static_cast<const wchar_t*>(baseName));
        SetLastError(text);
        return 0;
    }
    const std::string file = "lib" + baseName.ToUTF8() + ".so";
    std::string tried;
    for (const std::string& folder : {CoreFolder(), ProgramFolder()}) {
        // An unknown folder is empty; when both folders are the same, the second look is skipped.
        if (folder.empty() || folder == tried)
            continue;
        tried = folder;
        const std::string path = folder + "/" + file;
        // A library that is there but does not load is an error of its own,
        // not a reason to load another copy from elsewhere.
        if (IsFile(path))
            return Open(path);
    }
    return Open(file);
}

wxDllType KXLoadLibraryFile(const KXString& path)
{
    if (path.IsEmpty()) {
        SetLastError(L"No library path given.");
        return 0;
    }
    return Open(path.ToUTF8());
}

void* KXGetProcAddress(wxDllType hLibrary, const char* symbol)
{
    if (!hLibrary || !symbol)
        return nullptr;
    // A failed lookup leaves the thread's last error as it was.
    return dlsym(hLibrary, symbol);
}

BOOL KXFreeLibrary(wxDllType hLibrary)
{
    if (!hLibrary)
        return FALSE;
    std::lock_guard<std::recursive_mutex> lock(LoaderLock());
    if (dlclose(hLibrary) != 0) {
        const char* why = dlerror();
        SetLastError(KXString(why ? why : "Unable to unload library."));
        return FALSE;
    }
    return TRUE;
}

KXString KXGetLibraryError() { return KXString(t_lastError); }

KXString KXGetMissingLibrary() { return KXString::FromUTF8(t_missingLibrary.c_str()); }
