// Wait events, log events, their handlers and the log file.
#include "KXEvents.h"

#include "KXSettings.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Wait events

struct KXEvent_ {
    std::mutex lock;
    std::condition_variable changed;
    bool manualReset = false;
    bool signalled = false;
    bool closed = false;
    int waiters = 0;
};

KXEvent KXCreateEvent(void* attributes, BOOL manualReset, BOOL initialState, const wchar_t* name)
{
    (void)attributes;
    (void)name;
    KXEvent ev = new KXEvent_;
    ev->manualReset = manualReset != FALSE;
    ev->signalled = initialState != FALSE;
    return ev;
}

BOOL KXSetEvent(KXEvent ev)
{
    if (!ev)
        return FALSE;
    std::lock_guard<std::mutex> guard(ev->lock);
    ev->signalled = true;
    if (ev->manualReset)
        ev->changed.notify_all();
    else
        ev->changed.notify_one();
    return TRUE;
}

BOOL KXResetEvent(KXEvent ev)
{
    if (!ev)
        return FALSE;
    std::lock_guard<std::mutex> guard(ev->lock);
    ev->signalled = false;
    return TRUE;
}

BOOL KXCloseEvent(KXEvent ev)
{
    if (!ev)
        return FALSE;
    std::unique_lock<std::mutex> guard(ev->lock);
    ev->closed = true;
    if (ev->waiters > 0) {
        ev->changed.notify_all();   // the last waiter to leave deletes it
        return TRUE;
    }
    guard.unlock();
    delete ev;
    return TRUE;
}

int KXWaitForEvent(KXEvent ev, unsigned long ms)
{
    if (!ev)
        return KX_WAIT_FAILED;
    std::unique_lock<std::mutex> guard(ev->lock);
    if (ev->closed)
        return KX_WAIT_FAILED;
    ++ev->waiters;
    auto ready = [ev] { return ev->signalled || ev->closed; };
    if (ms == KX_INFINITE)
        ev->changed.wait(guard, ready);
    else if (ms > 0)
        ev->changed.wait_for(guard, std::chrono::milliseconds(ms), ready);
    // (ms 0 only looks: a wait that has already timed out still costs a
    // system call.)
    --ev->waiters;
    int result = KX_WAIT_TIMEOUT;
    if (ev->closed) {
        if (ev->waiters == 0) {
            guard.unlock();
            delete ev;
        }
        return KX_WAIT_FAILED;
    }
    if (ev->signalled) {
        result = KX_WAIT_OBJECT_0;
        if (!ev->manualReset)
            ev->signalled = false;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Log file

namespace {

class LogFile {
public:
    void SetPath(const KXString& path)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_explicitPath = path;
    }

    KXString Path()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return ResolvedPath();
    }

    void Write(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const std::string path = ResolvedPath().ToUTF8();
        if (path != m_openPath || !m_file) {
            Close();
            Open(path);
        }
        if (m_file) {
            std::fwrite(text.data(), 1, text.size(), m_file);
            std::fflush(m_file);
        }
    }

private:
    KXString ResolvedPath() const
    {
        if (!m_explicitPath.IsEmpty())
            return m_explicitPath;
        return PDNGetSettingsManager()->GetBaseDirPath() + L"/zrvcore.log";
    }

    void Open(const std::string& path)
    {
        m_openPath = path;
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0)
            PDNCheckDirectory(KXString(path.substr(0, slash)), TRUE, FALSE);
        m_file = std::fopen(path.c_str(), "ae");
        if (!m_file && path != m_failedPath) {   // say so once per path
            m_failedPath = path;
            std::fprintf(stderr, "Cannot open the log file '%s': %s\n", path.c_str(), std::strerror(errno));
        }
    }

    void Close()
    {
        if (m_file)
            std::fclose(m_file);
        m_file = nullptr;
    }

    std::mutex m_lock;
    KXString m_explicitPath;
    std::string m_openPath, m_failedPath;
    std::FILE* m_file = nullptr;
};

LogFile& theLog()
{
    static LogFile* log = new LogFile;   // never destroyed: events may come at exit
    return *log;
}

const wchar_t* levelName(int level)
{
    switch (level) {
    case 1: return L"INFO";
    case 2: return L"WARNING";
    case 3: return L"ERROR";
    case 4: return L"CRITICAL";
    default: return nullptr;
    }
}

void writeToStdErr(const std::string& text)
{
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void KXSetLogFilePath(const KXString& path) { theLog().SetPath(path); }
KXString KXGetLogFilePath() { return theLog().Path(); }

KXString KXFormatLogLine(const CBaseEvent& event)
{
    KXString level;
    if (const wchar_t* name = levelName(event.GetLevel()))
        level = name;
    else
        level.Format(L"LEVEL %d", event.GetLevel());
    // Continuation lines of a text are indented, so every record starts
    // with its time.
    KXString text = event.GetText();
    text.Replace(L"\r\n", L"\n");
    text.Replace(L"\n", L"\n\t");
    KXString line;
    line.Format(L"%s.%03d %-8s [%ld] %s", event.GetTime().Format(L"%Y-%m-%d %H:%M:%S"),
                event.GetTime().GetMillisecond(), level, event.GetThreadID(), text);
    return line;
}

// ---------------------------------------------------------------------------
// Secrets

namespace {

struct LogSecrets {
    std::mutex lock;
    std::vector<std::wstring> texts;   // one entry per registration
};

LogSecrets& theSecrets()
{
    static LogSecrets* secrets = new LogSecrets;   // events may come at exit
    return *secrets;
}

}  // namespace

void KXAddLogSecret(const KXString& secret)
{
    if (secret.IsEmpty())
        return;
    LogSecrets& s = theSecrets();
    std::lock_guard<std::mutex> guard(s.lock);
    s.texts.push_back(secret.wx().ToStdWstring());
}

void KXRemoveLogSecret(const KXString& secret)
{
    LogSecrets& s = theSecrets();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = std::find(s.texts.begin(), s.texts.end(), secret.wx().ToStdWstring());
    if (it != s.texts.end())
        s.texts.erase(it);
}

KXString KXMaskLogSecrets(const KXString& text)
{
    LogSecrets& s = theSecrets();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.texts.empty())
        return text;
    KXString masked(text);
    for (const std::wstring& secret : s.texts)
        if (masked.Find(secret.c_str()) >= 0)
            masked.Replace(secret.c_str(), L"********");
    return masked;
}

// ---------------------------------------------------------------------------
// Log events and their handlers

CBaseEvent::CBaseEvent(int level, const wchar_t* text)
    : m_nLevel(level), m_szText(KXMaskLogSecrets(KXString(text ? text : L"")))
{
    Raise();
}

CBaseEvent::CBaseEvent(int level, const KXString& text) : m_nLevel(level), m_szText(KXMaskLogSecrets(text))
{
    Raise();
}

void CBaseEvent::Raise()
{
    m_Time = kxDateTime::Now();
    m_nThreadID = static_cast<long>(::syscall(SYS_gettid));
    theLog().Write(KXFormatLogLine(*this).ToUTF8() + "\n");
    GetEventManager()->Dispatch(*this);
}

struct CEventManager::Impl {
    std::recursive_mutex lock;
    std::vector<CEventHandler*> handlers;
};

CEventManager::CEventManager() : m_pImpl(new Impl) {}
CEventManager::~CEventManager() {}

void CEventManager::Advise(CEventHandler* handler)
{
    std::lock_guard<std::recursive_mutex> guard(m_pImpl->lock);
    auto& list = m_pImpl->handlers;
    if (handler && std::find(list.begin(), list.end(), handler) == list.end())
        list.push_back(handler);
}

void CEventManager::Unadvise(CEventHandler* handler)
{
    std::lock_guard<std::recursive_mutex> guard(m_pImpl->lock);
    auto& list = m_pImpl->handlers;
    list.erase(std::remove(list.begin(), list.end(), handler), list.end());
}

void CEventManager::Dispatch(const CBaseEvent& event)
{
    std::lock_guard<std::recursive_mutex> guard(m_pImpl->lock);
    // A handler may advise or unadvise handlers while it runs.
    const std::vector<CEventHandler*> snapshot = m_pImpl->handlers;
    for (CEventHandler* handler : snapshot) {
        const auto& list = m_pImpl->handlers;
        if (std::find(list.begin(), list.end(), handler) != list.end())
            handler->OnEvent(event);
    }
}

CEventManager* GetEventManager()
{
    static CEventManager* manager = new CEventManager;   // never destroyed
    return manager;
}

void CAgentEventHandler::OnEvent(const CBaseEvent& event)
{
    writeToStdErr(KXFormatLogLine(event).ToUTF8() + "\n");
}

void CAgentEventHandler::WriteHeader()
{
    char host[256] = "";
    ::gethostname(host, sizeof host - 1);
    KXString title = PDNGetSettingsManager()->GetApplicationTitle();
    KXString header;
    header.Format(L"==== %s ====\nStarted: %s\nProcess: %ld\nHost: %s\nLog file: %s\n",
                  title.IsEmpty() ? KXString(L"Agent") : title,
                  kxDateTime::Now().Format(L"%Y-%m-%d %H:%M:%S"), static_cast<long>(::getpid()), host,
                  KXGetLogFilePath());
    const std::string text = header.ToUTF8();
    theLog().Write(text);
    writeToStdErr(text);
}

CAgentEventHandler* ZRVGetAgentEventHandler()
{
    static CAgentEventHandler* handler = new CAgentEventHandler;   // never destroyed
    return handler;
}
