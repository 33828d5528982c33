// Folders of the core and the settings manager.
#include "KXSettings.h"

#include "KXEvents.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// stat follows symbolic links, so a link to a folder counts as a folder; a missing or unreachable
// path simply gives false.
bool isFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p; the process umask gives the usual permissions. On failure errno
// tells why.
bool makeFolders(const std::string& path)
{
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 skips a leading slash. For "/a/b" the first find gives 2 and the
        // part "/a"; the second finds nothing, so substr takes the whole "/a/b" and the loop ends
        // after that part.
        pos = path.find('/', pos + 1);
        const std::string part = path.substr(0, pos);
        if (part.empty() || isFolder(part))
            continue;
        // Another thread or process may create the folder between the check above and mkdir, so
        // EEXIST is accepted when a folder is there now.
        if (::mkdir(part.c_str(), 0777) != 0 && !(errno == EEXIST && isFolder(part))) {
            // Here something other than a folder has the name, and ENOTDIR makes the error text
            // say so.
            if (errno == EEXIST)
                errno = ENOTDIR;
            return false;
        }
    }
    return isFolder(path);
}

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return ".";
}

KXString withoutTrailingSlash(KXString path)
{
    // The length test keeps the root: "/a//" becomes "/a", while "/" stays as it is.
    while (path.GetLength() > 1 && path.GetAt(path.GetLength() - 1) == L'/')
        path = path.Left(path.GetLength() - 1);
    return path;
}

}  // namespace

BOOL PDNCheckDirectory(const KXString& dir, BOOL create, BOOL report)
{
    const std::string path = withoutTrailingSlash(dir).ToUTF8();
    if (!path.empty() && isFolder(path))
        return TRUE;
    int error = ENOENT;
    if (!path.empty() && create) {
        if (makeFolders(path))
            return TRUE;
        error = errno;
    } else if (!path.empty()) {
        // Without create, a second stat tells a path taken by something else from one that is
        // missing.
        struct stat st;
        if (::stat(path.c_str(), &st) == 0)
            error = ENOTDIR;
    }
    if (report) {
        KXString text;
        text.Format(L"The folder '%s' is not available: %s", dir, std::strerror(error));
        CBaseEvent(3, text);
    }
    return FALSE;
}

KXString PDNGetDefaultAppDirectory()
{
    char buf[4096];
    // readlink adds no terminating zero, so the text is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        std::string exe(buf, static_cast<size_t>(n));
        const size_t slash = exe.rfind('/');
        // A program directly under the root, such as "/app", has its slash at 0; one character is
        // kept so that the result is "/" and not empty.
        if (slash != std::string::npos)
            return KXString(exe.substr(0, slash == 0 ? 1 : slash));
    }
    if (char* cwd = ::getcwd(buf, sizeof buf))
        return KXString(cwd);
    return KXString(".");
}

// ---------------------------------------------------------------------------

struct CSettingsManager::Impl {
    mutable std::mutex lock;
    KXString base;
    KXString title;

    KXString Base() const
    {
        std::lock_guard<std::mutex> guard(lock);
        // An empty base stands for the default, which is worked out on each call and not stored,
        // so setting an empty path brings the default back.
        return base.IsEmpty() ? KXString(homeFolder() + "/Documents") : base;
    }

    KXString Folder(const wchar_t* name) const
    {
        KXString path = withoutTrailingSlash(Base());
        if (path != L"/")
            path += L"/";
        path += name;
        // The result is not checked and the path is returned even when its folder could not be
        // made, so callers must be ready for files there failing to open.
        PDNCheckDirectory(path, TRUE, FALSE);
        return path;
    }
};

CSettingsManager::CSettingsManager() : m_pImpl(new Impl) {}
CSettingsManager::~CSettingsManager() {}

void CSettingsManager::SetBaseDirPath(const KXString& path)
{
    std::lock_guard<std::mutex> guard(m_pImpl->lock);
    m_pImpl->base = withoutTrailingSlash(path);
}

KXString CSettingsManager::GetBaseDirPath() const { return m_pImpl->Base(); }

void CSettingsManager::SetApplicationTitle(const KXString& title)
{
    std::lock_guard<std::mutex> guard(m_pImpl->lock);
    m_pImpl->title = title;
}

KXString CSettingsManager::GetApplicationTitle() const
{
    std::lock_guard<std::mutex> guard(m_pImpl->lock);
    return m_pImpl->title;
}

KXString CSettingsManager::GetReceivedFilePath() const { return m_pImpl->Folder(L"Received"); }
KXString CSettingsManager::GetDataPath() const { return m_pImpl->Folder(L"Data"); }
KXString CSettingsManager::GetResultsPath() const { return m_pImpl->Folder(L"Results"); }

CSettingsManager* PDNGetSettingsManager()
{
    // Never destroyed: code running at exit may still ask for folders.
    static CSettingsManager* manager = new CSettingsManager;
    return manager;
}
