// Configuration over an INI file. Every write reads the file afresh, applies
// the change and replaces the file atomically (temporary file, fsync,
// rename), so a crash leaves either the old or the new file.
#include "KXConfig.h"

#include "KXError.h"
#include "KXEvents.h"
#include "KXFileOpen.h"

#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sstream.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 1 read, 0 no such file, -1 not readable (a FIFO among them).
int readFile(const std::string& path, std::string& out)
{
    std::string why;
    if (kxfile::ReadFile(path, out, why))
        return 1;
    // Existence is tested only after reading failed. Telling an absent file from an unreadable one
    // lets a write create the first but never replace the second.
    return ::access(path.c_str(), F_OK) != 0 && errno == ENOENT ? 0 : -1;
}

// write may take only part of the data or be interrupted by a signal, so it is repeated from the
// first byte not yet written.
bool writeAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure too, otherwise the loop could spin without progress.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Replaces path by data; an existing file keeps its permissions.
bool replaceFile(const std::string& path, const std::string& data)
{
    static std::atomic<unsigned> counter{0};
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    const mode_t mode = exists ? (st.st_mode & 07777) : 0666;
    // The temporary file lies beside the target because rename cannot cross file systems. The
    // process ID and the counter keep processes and threads apart, and O_EXCL refuses a name that
    // is already there.
    const std::string temp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    // The umask cuts the mode given to open, so an existing file's mode is set again: 0664 under
    // umask 022 would end as 0644. A new file keeps the cut mode. The fsync must come before the
    // rename, or a crash could leave the new name with incomplete data.
    bool ok = writeAll(fd, data) && (!exists || ::fchmod(fd, mode) == 0) && ::fsync(fd) == 0;
    // close stands first so that it runs even after a failure, and its own error counts as well.
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    const size_t slash = path.rfind('/');
    // "conf/a.ini" gives "conf", "/a.ini" gives "/" and "a.ini" gives ".".
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    // Syncing the directory makes the rename itself durable. Its failure is not reported, since
    // the file has already been replaced by then.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

std::unique_ptr<wxFileConfig> parse(const std::string& bytes)
{
    // Keeps wxWidgets from logging messages while it parses.
    wxLogNull quiet;
    // UTF-8, or Latin-1 for bytes that are not UTF-8, so nothing is dropped.
    wxStringInputStream in(KXString(bytes.data(), bytes.size()).wx());
    std::unique_ptr<wxFileConfig> config(new wxFileConfig(in, wxConvUTF8));
    // Values come back as written, with names such as $HOME left unexpanded.
    config->SetExpandEnvVars(false);
    return config;
}

std::string serialise(wxFileConfig& config)
{
    wxMemoryOutputStream out;
    config.Save(out, wxConvUTF8);
    std::string bytes(out.GetSize(), '\0');
    if (!bytes.empty())
        out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

wxString entryPath(const KXString& section, const KXString& key)
{
    // The leading slash makes the path absolute, so the current group of the config does not
    // matter: section "Log" and key "Level" give "/Log/Level".
    return wxString(L"/") + section.wx() + L"/" + key.wx();
}

}  // namespace

// The lock guards the path, the parsed file and the set of warnings. The config stays null until a
// profile is set, and reads then find nothing.
struct CKXConfig::Impl {
    std::mutex lock;
    std::string path;
    std::unique_ptr<wxFileConfig> config;
    // The warnings said about values, each once.
    std::set<std::wstring> said;

    // Says the warning unless it was said before.
    void SayOnce(const KXString& text)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            // The set holds whole texts, so the same setting is reported again once its value
            // differs.
            if (!said.insert(text.wx().ToStdWstring()).second)
                return;
        }
        // Raised after the lock is released, so that code run by the event can read settings
        // without blocking on this mutex.
        CBaseEvent(WARNING_LEVEL, text);
    }

    bool Read(const KXString& section, const KXString& key, wxString* value)
    {
        std::lock_guard<std::mutex> guard(lock);
        return config && !key.IsEmpty() && config->Read(entryPath(section, key), value);
    }

    template <typename T>
    BOOL Write(const KXString& section, const KXString& key, const T& value)
    {
        // Held from reading the file to replacing it, so writes from two threads of this process
        // cannot undo each other.
        std::lock_guard<std::mutex> guard(lock);
        if (path.empty() || key.IsEmpty())
            return FALSE;
        std::string bytes;
        if (readFile(path, bytes) < 0)
            return FALSE;
        std::unique_ptr<wxFileConfig> fresh = parse(bytes);
        if (!fresh->Write(entryPath(section, key), value) || !replaceFile(path, serialise(*fresh)))
            return FALSE;
        // The copy in memory changes only after the file was replaced; after a failed write,
        // readers go on seeing the old values. Because the file was read afresh, edits made
        // elsewhere become visible here too.
        config = std::move(fresh);
        return TRUE;
    }
};

CKXConfig::CKXConfig() : m_pImpl(new Impl) {}
CKXConfig::~CKXConfig() {}

BOOL CKXConfig::SetProfile(const KXString& path)
{
    const std::string file = path.ToUTF8();
    std::string bytes;
    // A file that does not exist is accepted and gives an empty configuration, which the first
    // write creates on disk. An unreadable one leaves the former profile in force.
    if (file.empty() || readFile(file, bytes) < 0)
        return FALSE;
    std::unique_ptr<wxFileConfig> config = parse(bytes);
    std::lock_guard<std::mutex> guard(m_pImpl->lock);
    m_pImpl->path = file;
    m_pImpl->config = std::move(config);
    return TRUE;
}

KXString CKXConfig::GetProfile() const
{
    std::lock_guard<std::mutex> guard(m_pImpl->lock);
    return KXString(m_pImpl->path);
}

int CKXConfig::GetProfileInt(const KXString& section, const KXString& key, int def)
{
    wxString text;
    if (!m_pImpl->Read(section, key, &text))
        return def;
    long value = 0;
    // Blanks at both ends are dropped, so " 42 " gives 42, while "4x" and an empty value give def
    // with a warning. The range test matters where long is wider than int.
    if (!text.Trim(true).Trim(false).ToLong(&value) || value < INT_MIN || value > INT_MAX) {
        KXString warning;
        warning.Format(L"The setting %s/%s is '%s', which is no whole number from %d to %d; %d is used instead.",
                       section, key, KXString(text), INT_MIN, INT_MAX, def);
        m_pImpl->SayOnce(warning);
        return def;
    }
    return static_cast<int>(value);
}

int CKXConfig::GetProfileIntWithin(const KXString& section, const KXString& key, int def, int min, int below,
                                   int max, int above)
{
    // A missing or unreadable value gives def, said by GetProfileInt.
    const int value = GetProfileInt(section, key, def);
    // def is accepted even outside the range, so it can serve as a special value. With def -1,
    // range 1 to 64, below 1 and above 64, a setting of 100 gives 64, 0 gives 1 and -1 stays -1.
    if (value == def || (value >= min && value <= max))
        return value;
    const int used = value < min ? below : above;
    KXString warning;
    warning.Format(L"The setting %s/%s is %d, which is %s %d; %d is used instead.", section, key, value,
                   value < min ? L"below" : L"above", value < min ? min : max, used);
    m_pImpl->SayOnce(warning);
    return used;
}

KXString CKXConfig::GetProfileString(const KXString& section, const KXString& key, const KXString& def)
{
    wxString text;
    return m_pImpl->Read(section, key, &text) ? KXString(text) : def;
}

BOOL CKXConfig::WriteProfileInt(const KXString& section, const KXString& key, int value)
{
    return m_pImpl->Write(section, key, static_cast<long>(value));
}

BOOL CKXConfig::WriteProfileString(const KXString& section, const KXString& key, const KXString& value)
{
    return m_pImpl->Write(section, key, value.wx());
}

CKXConfig* KXGetConfig()
{
    static CKXConfig* config = new CKXConfig;   // never destroyed
    return config;
}
