// zrvconsole: waits for an agent, hands it a test and reports the run.
#include "BuiltJobCatalogue.h"
#include "ConsoleSession.h"

#include <iostream>

#include <fcntl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_interrupts = 0;

void OnSignal(int) { ++g_interrupts; }

// A standard stream the shell closed (>&-) is /dev/null: a file or socket
// the console opens never takes its number, so no line meant for the screen
// goes into the results or to the agent.
void OpenClosedStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", O_RDWR) < 0)
            return;
}

// Ctrl-C, a hang-up and SIGTERM stop the test. SIGINT and SIGHUP keep a
// disposition of SIG_IGN the console was started with (a script's '&',
// nohup); SIGTERM always stops.
void HandleStopSignals()
{
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int sig : {SIGINT, SIGHUP}) {
        struct sigaction initial {};
        if (::sigaction(sig, nullptr, &initial) == 0 && initial.sa_handler == SIG_IGN)
            continue;
        ::sigaction(sig, &action, nullptr);
    }
    ::sigaction(SIGTERM, &action, nullptr);
    // A standard output whose reader went costs the lines not shown, and a
    // write beyond the file-size limit fails with EFBIG as any failed write
    // of the results: neither ends the console.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv)
{
    OpenClosedStandardStreams();
    HandleStopSignals();
    zrvconsole::ConsoleOptions options;
    std::string error;
    bool help = false;
    if (!zrvconsole::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error, help)) {
        if (!help)
            std::cerr << "zrvconsole: " << error << "\n";
        (help ? std::cout : std::cerr) << zrvconsole::kUsage;
        return help ? 0 : zrvconsole::kNotRun;
    }
    kxtestdef::StoredJobCatalogue jobs;
    if (!zrvconsole::BuiltJobCatalogue(jobs, error)) {
        std::cerr << "zrvconsole: " << error << "\n";
        return zrvconsole::kNotRun;
    }
    zrvconsole::ConsoleSession session(options, jobs, std::cout, std::cerr);
    return session.Run(g_interrupts);
}
