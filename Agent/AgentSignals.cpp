/*
 * Turns SIGINT and SIGTERM into reads on a signalfd, so no code has to run inside a signal
 * handler. Block holds the signals back in the calling thread and in those it starts later. Start
 * opens two descriptors and a watcher thread, which polls them until the destructor writes to the
 * eventfd or a second signal ends the process.
 */
#include "AgentSignals.h"

#include <cstdint>
#include <cstdio>

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

sigset_t Signals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// Gives the signals their default action back.
void Unblock()
{
    const sigset_t set = Signals();
    // Changes the mask of the calling thread only; a signal held pending until now may be
    // delivered here.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

bool CAgentSignals::Block()
{
    const sigset_t set = Signals();
    return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

bool CAgentSignals::Start(std::function<void(int)> onFirst)
{
    const sigset_t set = Signals();
    m_nSignalFd = ::signalfd(-1, &set, SFD_CLOEXEC);
    m_nQuitFd = ::eventfd(0, EFD_CLOEXEC);
    if (m_nSignalFd >= 0 && m_nQuitFd >= 0) {
        m_OnFirst = std::move(onFirst);
        try {
            m_Watcher = std::thread([this] { Watch(); });
            return true;
        } catch (const std::exception&) {
        }
    }
    if (m_nSignalFd >= 0)
        ::close(m_nSignalFd);
    if (m_nQuitFd >= 0)
        ::close(m_nQuitFd);
    m_nSignalFd = m_nQuitFd = -1;
    Unblock();
    return false;
}

CAgentSignals::~CAgentSignals()
{
    if (m_Watcher.joinable()) {
        const std::uint64_t one = 1;
        if (::write(m_nQuitFd, &one, sizeof one) == static_cast<ssize_t>(sizeof one)) {
            // With the watcher gone, nothing can assign m_Handler any more while it is tested and
            // joined.
            m_Watcher.join();
            // The watcher is done with it; the callback is quick.
            if (m_Handler.joinable())
                m_Handler.join();
        } else {
            m_Watcher.detach();
            if (m_Handler.joinable())
                m_Handler.detach();
        }
    }
    if (m_nSignalFd >= 0)
        ::close(m_nSignalFd);
    if (m_nQuitFd >= 0)
        ::close(m_nQuitFd);
}

void CAgentSignals::Watch()
{
    int received = 0;
    for (;;) {
        pollfd fds[2] = {{m_nSignalFd, POLLIN, 0}, {m_nQuitFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        // The quit descriptor is looked at first, so a signal that arrives together with the
        // object's end is not handed out.
        if (fds[1].revents)
            return;
        signalfd_siginfo info;
        if (::read(m_nSignalFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
            continue;
        // Signals of one number merge while pending, so two quick SIGINTs may count as one.
        if (++received == 1) {
            const int signo = static_cast<int>(info.ssi_signo);
            try {
                m_Handler = std::thread([this, signo] { m_OnFirst(signo); });
            } catch (const std::exception&) {
                // With no thread to be had the callback runs here, and a second signal is not read
                // until it returns.
                m_OnFirst(signo);
            }
            continue;
        }
        char text[96];
        const int n = std::snprintf(text, sizeof text, "zrvagent: %s again; ending at once.\n",
                                    info.ssi_signo == SIGINT ? "SIGINT" : "SIGTERM");
        if (n > 0 && ::write(STDERR_FILENO, text, static_cast<size_t>(n)) < 0) {
            // Nothing more to be done: the process ends.
        }
        // Whatever the first signal's handler is doing, it ends with the
        // process.
        if (m_Handler.joinable())
            m_Handler.detach();
        ::_exit(SECOND_SIGNAL_EXIT_CODE);
    }
}
