// Wait events, log events, their handlers and the log file.
#include "KXEvents.h"

#include "KXError.h"
#include "KXFileOpen.h"
#include "KXLineWriter.h"
#include "KXSettings.h"
#include "KXTextFormat.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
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

    // Writes the text whole, or drops it (what a write took of it is taken
    // back). The reason when this write is the first of a run of failed
    // ones (to be said once); empty otherwise.
    std::string Write(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const std::string path = ResolvedPath().ToUTF8();
        if (path != m_openPath || m_nFd < 0) {
            Close();
            Open(path);
        }
        const int error = m_nFd < 0 ? 0 : Append(text);
        const std::string why = m_nFd < 0 ? m_openError : error != 0 ? std::strerror(error) : std::string();
        if (why.empty()) {
            m_failure.clear();
            return std::string();
        }
        if (!m_failure.empty())
            return std::string();
        m_failure = "The log file '" + path + "' cannot be written (" + why +
                    "); its lines are dropped until it can be written again.";
        return m_failure;
    }

    std::string Failure()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_failure;
    }

    // The file the last line went to (or was meant for).
    std::string OpenPath()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_openPath;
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
        m_openError.clear();
        m_nFd = kxfile::OpenFile(path, O_WRONLY | O_APPEND | O_CREAT, 0666, m_openError);
    }

    // 0, or the error of a write that did not take the text whole.
    int Append(const std::string& text)
    {
        const off_t before = ::lseek(m_nFd, 0, SEEK_END);
        size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = ::write(m_nFd, text.data() + written, text.size() - written);
            if (n > 0) {
                written += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            const int error = n < 0 ? errno : EIO;
            if (written > 0 && before >= 0 && ::ftruncate(m_nFd, before) != 0) {
                // The line stays cut; the next one begins after it.
            }
            return error;
        }
        return 0;
    }

    void Close()
    {
        if (m_nFd >= 0)
            ::close(m_nFd);
        m_nFd = -1;
    }

    std::mutex m_lock;
    KXString m_explicitPath;
    std::string m_openPath;
    std::string m_failure;      // why the last write failed; empty when it did not
    int m_nFd = -1;
    std::string m_openError;    // why the file could not be opened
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

// What a paused reader of standard error leaves waiting: the lines of a
// run, for minutes.
const kxshell::LineWriter::Bounds kStdStreamBounds{size_t(1) << 20, 8192};

std::string notShown(unsigned long long lines)
{
    return "zrvagent: " + std::to_string(lines) + (lines == 1 ? " line was" : " lines were") +
           " not shown; the log file '" + kxproto::Shown(theLog().OpenPath()) + "' has them\n";
}

// Standard output and error, written by threads of their own: a reader
// that pauses holds up no thread that logs.
kxshell::StandardWriters& stdStreams()
{
    // Never destroyed: events may come at exit, and a thread the reader
    // holds up may use it to the end.
    static kxshell::StandardWriters* writers = new kxshell::StandardWriters(kStdStreamBounds, notShown);
    return *writers;
}

}  // namespace

void KXSetLogFilePath(const KXString& path) { theLog().SetPath(path); }
KXString KXGetLogFilePath() { return theLog().Path(); }
KXString KXGetLogFileFailure() { return KXString::FromUTF8(theLog().Failure().c_str()); }

KXString KXFormatLogLine(const CBaseEvent& event)
{
    KXString level;
    if (const wchar_t* name = levelName(event.GetLevel()))
        level = name;
    else
        level.Format(L"LEVEL %d", event.GetLevel());
    // The text may quote a database or the console: it is shown as text,
    // its lines indented, so every record starts with its time.
    const std::string shown = kxproto::ShownLines(event.GetText().ToUTF8(), "\t");
    const KXString text = KXString::FromUTF8(shown.data(), shown.size());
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
    std::vector<std::wstring> texts;   // one entry per registration, longest first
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
    // A secret within a longer one is masked after it, so the longer goes whole.
    const std::wstring text = secret.wx().ToStdWstring();
    const auto at = std::find_if(s.texts.begin(), s.texts.end(),
                                 [&](const std::wstring& held) { return held.size() < text.size(); });
    s.texts.insert(at, text);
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

std::string KXMaskLogSecretsUTF8(std::string text)
{
    LogSecrets& s = theSecrets();
    std::lock_guard<std::mutex> guard(s.lock);
    for (const std::wstring& wide : s.texts) {
        // UTF-8 is matched byte by byte only where a character begins.
        const std::string secret = kxToUTF8(wide.data(), wide.size());
        const size_t first = secret.empty() ? std::string::npos : text.find(secret);
        if (first == std::string::npos)
            continue;
        size_t count = 0;
        for (size_t at = first; at != std::string::npos; at = text.find(secret, at + secret.size()))
            ++count;
        const char kMask[] = "********";
        std::string masked;
        masked.reserve(text.size() - count * secret.size() + count * (sizeof kMask - 1));
        size_t from = 0;
        for (size_t at = first; at != std::string::npos; at = text.find(secret, from)) {
            masked.append(text, from, at - from).append(kMask);
            from = at + secret.size();
        }
        masked.append(text, from, std::string::npos);
        text = std::move(masked);
    }
    return text;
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
    const std::string failure = theLog().Write(KXFormatLogLine(*this).ToUTF8() + "\n");
    GetEventManager()->Dispatch(*this);
    // Said once, where the log's events go, whatever the log file takes.
    if (!failure.empty())
        CBaseEvent(WARNING_LEVEL, KXString::FromUTF8(failure.c_str()));
}

// A handler is called without the manager's lock held, so a handler that
// waits (for a console that reads slowly) holds up no other thread's events.
// The calls under way are counted per handler, whatever entry they came
// through, and Unadvise waits for all of them: a call that goes on after
// its handler unadvised and advised itself anew is waited for too. An entry
// unadvised meanwhile is not called again.
struct CEventManager::Impl {
    struct Entry {
        explicit Entry(CEventHandler* h) : handler(h) {}
        CEventHandler* const handler;
    };
    typedef std::shared_ptr<Entry> EntryPtr;
    std::mutex lock;
    std::condition_variable callEnded;
    std::vector<EntryPtr> handlers;
    std::map<const CEventHandler*, int> calls;   // under way, per handler

    // Under the lock.
    EntryPtr Find(CEventHandler* handler) const
    {
        for (const EntryPtr& e : handlers)
            if (e->handler == handler)
                return e;
        return nullptr;
    }

    // Under the lock: calls of the handler under way on other threads.
    int OthersCalling(const CEventHandler* handler) const;

    // A call of an entry still advised, counted until it ends (by an
    // exception too).
    class Call {
    public:
        Call(Impl& impl, const EntryPtr& entry);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        bool Entered() const { return m_bEntered; }

    private:
        Impl& m_Impl;
        EntryPtr m_Entry;
        bool m_bEntered = false;
    };
};

namespace {

// The handlers this thread is calling, innermost last: a handler may
// unadvise itself, or raise an event, while it is called.
thread_local std::vector<const CEventHandler*> t_calling;

}  // namespace

int CEventManager::Impl::OthersCalling(const CEventHandler* handler) const
{
    const auto found = calls.find(handler);
    const int all = found == calls.end() ? 0 : found->second;
    return all - static_cast<int>(std::count(t_calling.begin(), t_calling.end(), handler));
}

CEventManager::Impl::Call::Call(Impl& impl, const EntryPtr& entry) : m_Impl(impl), m_Entry(entry)
{
    std::lock_guard<std::mutex> guard(m_Impl.lock);
    if (std::find(m_Impl.handlers.begin(), m_Impl.handlers.end(), entry) == m_Impl.handlers.end())
        return;
    ++m_Impl.calls[m_Entry->handler];
    m_bEntered = true;
    t_calling.push_back(m_Entry->handler);
}

CEventManager::Impl::Call::~Call()
{
    if (!m_bEntered)
        return;
    t_calling.pop_back();
    std::lock_guard<std::mutex> guard(m_Impl.lock);
    const auto found = m_Impl.calls.find(m_Entry->handler);
    if (--found->second == 0)
        m_Impl.calls.erase(found);
    m_Impl.callEnded.notify_all();
}

CEventManager::CEventManager() : m_pImpl(new Impl) {}
CEventManager::~CEventManager() {}

void CEventManager::Advise(CEventHandler* handler)
{
    std::lock_guard<std::mutex> guard(m_pImpl->lock);
    if (handler && !m_pImpl->Find(handler))
        m_pImpl->handlers.push_back(std::make_shared<Impl::Entry>(handler));
}

void CEventManager::Unadvise(CEventHandler* handler)
{
    std::unique_lock<std::mutex> lock(m_pImpl->lock);
    auto& list = m_pImpl->handlers;
    list.erase(
        std::remove_if(list.begin(), list.end(), [&](const Impl::EntryPtr& e) { return e->handler == handler; }),
        list.end());
    // The calls of this thread itself end after this returns.
    m_pImpl->callEnded.wait(lock, [&] { return m_pImpl->OthersCalling(handler) <= 0; });
}

void CEventManager::Dispatch(const CBaseEvent& event)
{
    std::vector<Impl::EntryPtr> snapshot;
    {
        std::lock_guard<std::mutex> guard(m_pImpl->lock);
        snapshot = m_pImpl->handlers;
    }
    for (const Impl::EntryPtr& entry : snapshot) {
        // One unadvised meanwhile is not called.
        const Impl::Call call(*m_pImpl, entry);
        if (call.Entered())
            entry->handler->OnEvent(event);
    }
}

CEventManager* GetEventManager()
{
    static CEventManager* manager = new CEventManager;   // never destroyed
    return manager;
}

void CAgentEventHandler::OnEvent(const CBaseEvent& event)
{
    stdStreams().Err().Write(KXFormatLogLine(event).ToUTF8() + "\n");
}

void CAgentEventHandler::WriteStdOut(const std::string& text) { stdStreams().Out().Write(text); }

void CAgentEventHandler::WriteStdErr(const std::string& text) { stdStreams().Err().Write(text); }

bool CAgentEventHandler::WaitWritten(int ms)
{
    return stdStreams().WaitWritten(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

void CAgentEventHandler::WriteHeader()
{
    char host[256] = "";
    ::gethostname(host, sizeof host - 1);
    // The host's name and the home the log is in are the machine's: shown as
    // text.
    const std::string shownHost = kxproto::Shown(host);
    const std::string shownLog = kxproto::Shown(KXGetLogFilePath().ToUTF8());
    KXString title = PDNGetSettingsManager()->GetApplicationTitle();
    KXString header;
    header.Format(L"==== %s ====\nStarted: %s\nProcess: %ld\nHost: %s\nLog file: %s\n",
                  title.IsEmpty() ? KXString(L"Agent") : title,
                  kxDateTime::Now().Format(L"%Y-%m-%d %H:%M:%S"), static_cast<long>(::getpid()),
                  KXString::FromUTF8(shownHost.data(), shownHost.size()),
                  KXString::FromUTF8(shownLog.data(), shownLog.size()));
    const std::string text = header.ToUTF8();
    const std::string failure = theLog().Write(text);
    stdStreams().Err().Write(text);
    if (!failure.empty())
        CBaseEvent(WARNING_LEVEL, KXString::FromUTF8(failure.c_str()));
}

CAgentEventHandler* ZRVGetAgentEventHandler()
{
    static CAgentEventHandler* handler = new CAgentEventHandler;   // never destroyed
    return handler;
}
