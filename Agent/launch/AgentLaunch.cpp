// The agent's program file. A static program with nothing to load: it
// blocks the stop signals at once and runs the agent beside it, whose
// libraries the dynamic loader then maps with the signals held back. The
// agent catches them before any library starts and unblocks them, so a
// signal at any moment of the start gets the agent's own end, never the
// default one. Only libc: no library is loaded and none is needed.
#include <cerrno>
#include <climits>
#include <csignal>
#include <initializer_list>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// The exit code of a start that fails.
const int kStartFailed = 255;

const char kProgram[] = "zrvagent-bin";

// The agent beside this file, whatever the name it was started by.
bool AgentPath(char* path, size_t size)
{
    const ssize_t n = ::readlink("/proc/self/exe", path, size - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash || static_cast<size_t>(slash + 1 - path) + sizeof kProgram > size)
        return false;
    std::memcpy(slash + 1, kProgram, sizeof kProgram);
    return true;
}

}  // namespace

int main(int, char** argv)
{
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signo : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&stops, signo);
    sigprocmask(SIG_BLOCK, &stops, nullptr);

    char path[PATH_MAX];
    if (!AgentPath(path, sizeof path)) {
        std::fprintf(stderr, "zrvagent: the agent's folder is not known: %s\n", std::strerror(errno));
        return kStartFailed;
    }
    ::execv(path, argv);
    std::fprintf(stderr, "zrvagent: the agent '%s' cannot be run: %s\n", path, std::strerror(errno));
    return kStartFailed;
}
