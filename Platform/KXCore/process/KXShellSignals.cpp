/*
 * Settles the descriptors, signal dispositions and signal mask a process runs with. Dispositions
 * belong to the whole process, while CatchStopSignals changes the mask of the calling thread
 * alone, which threads created later inherit, so it belongs before threads are started. The
 * catching and the set for blocking draw on one list, kStopSignals.
 */
#include "KXShellSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace kxshell {

namespace {

const int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

bool IgnoredAtStart(int signo)
{
    struct sigaction current {};
    return ::sigaction(signo, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void SetHandler(int signo, void (*handler)(int), int flags)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    ::sigaction(signo, &action, nullptr);
}

}  // namespace

void OpenClosedStandardStreams()
{
    // open returns the lowest free number, so going upwards fills exactly the stream found closed:
    // with 1 closed and 0 open, it returns 1.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", O_RDWR) < 0)
            return;
}

void IgnoreWriteSignals()
{
    SetHandler(SIGPIPE, SIG_IGN, 0);
    SetHandler(SIGXFSZ, SIG_IGN, 0);
}

std::vector<int> CatchStopSignals(void (*handler)(int), bool restart)
{
    std::vector<int> caught;
    for (const int signo : kStopSignals) {
        if (signo != SIGTERM && IgnoredAtStart(signo))
            continue;
        SetHandler(signo, handler, restart ? SA_RESTART : 0);
        caught.push_back(signo);
    }
    // A mask the parent left (a thread that blocked them, a supervisor)
    // would hold the caught ones back for good.
    sigset_t unblocked;
    sigemptyset(&unblocked);
    for (const int signo : caught)
        sigaddset(&unblocked, signo);
    ::pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
    return caught;
}

sigset_t StopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signo : kStopSignals)
        sigaddset(&set, signo);
    return set;
}

}  // namespace kxshell
