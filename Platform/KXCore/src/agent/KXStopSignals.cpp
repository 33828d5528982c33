#include "KXStopSignals.h"

#include "KXShellSignals.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace kxagent {

namespace {

// What the handler may touch: the pipe to the watcher and the count of
// stop signals so far.
int g_Pipe[2] = {-1, -1};
std::atomic<int> g_Stops{0};

// The byte that ends the watcher; every other byte is a signal's number.
const unsigned char kQuit = 0;

// Writes what the descriptor takes without waiting: a standard error that
// nobody reads holds up no end.
void WriteAll(int fd, const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLOUT))
            return;
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0 && errno != EINTR)
            return;
        if (n > 0) {
            text += n;
            left -= static_cast<size_t>(n);
        }
    }
}

const char* AgainText(int signo)
{
    switch (signo) {
    case SIGINT: return "zrvagent: SIGINT again; ending at once.\n";
    case SIGHUP: return "zrvagent: SIGHUP again; ending at once.\n";
    default: return "zrvagent: SIGTERM again; ending at once.\n";
    }
}

extern "C" void OnStopSignal(int signo)
{
    const int saved = errno;
    if (g_Stops.fetch_add(1) == 0) {
        const unsigned char number = static_cast<unsigned char>(signo);
        if (::write(g_Pipe[1], &number, 1) == 1) {
            errno = saved;
            return;
        }
    }
    // The watcher may be held up by anything the first signal's callback
    // waits for: the second signal does not wait for it.
    WriteAll(STDERR_FILENO, AgainText(signo));
    ::_exit(StopSignals::SECOND_SIGNAL_EXIT_CODE);
}

// The signals caught for a stop: SIGTERM always, the others unless they
// were ignored at the start. Plain data, as all the state here: Install may
// run before the library's own start-up.
int g_Caught[3] = {0, 0, 0};
int g_nCaught = 0;
std::atomic<bool> g_Installed{false};

}  // namespace

void StopSignals::Install()
{
    if (g_Installed.exchange(true))
        return;
    kxshell::OpenClosedStandardStreams();
    kxshell::IgnoreWriteSignals();
    if (::pipe2(g_Pipe, O_CLOEXEC) != 0)
        return;
    // The handler never blocks: the watcher's pipe holds every byte it gets.
    ::fcntl(g_Pipe[1], F_SETFL, O_NONBLOCK);
    for (const int signo : kxshell::CatchStopSignals(OnStopSignal, true))
        if (g_nCaught < 3)
            g_Caught[g_nCaught++] = signo;
}

StopSignals::StopSignals() { Install(); }

StopSignals::~StopSignals() { Stop(); }

bool StopSignals::Watch(std::function<void(int)> onFirst)
{
    if (m_Watcher.joinable() || g_Pipe[0] < 0)
        return m_Watcher.joinable();
    m_OnFirst = std::move(onFirst);
    try {
        m_Watcher = std::thread([this] { Run(); });
        return true;
    } catch (const std::exception&) {
    }
    for (int i = 0; i < g_nCaught; ++i)
        ::signal(g_Caught[i], SIG_DFL);
    // A stop that came meanwhile ends the agent as it would have.
    unsigned char number = kQuit;
    if (g_Stops.load() > 0 && ::read(g_Pipe[0], &number, 1) == 1 && number != kQuit)
        ::raise(number);
    return false;
}

void StopSignals::Stop()
{
    if (!m_Watcher.joinable())
        return;
    if (::write(g_Pipe[1], &kQuit, 1) == 1)
        m_Watcher.join();
    else
        m_Watcher.detach();
}

void StopSignals::Run()
{
    for (;;) {
        unsigned char number = kQuit;
        const ssize_t n = ::read(g_Pipe[0], &number, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != 1 || number == kQuit)
            return;
        m_OnFirst(number);
    }
}

}  // namespace kxagent
