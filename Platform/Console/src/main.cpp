// zrvconsole: waits for an agent, hands it a test and reports the run.
#include "BuiltJobCatalogue.h"
#include "ConsoleSession.h"

#include <iostream>

namespace {

volatile std::sig_atomic_t g_interrupts = 0;

void OnSignal(int) { ++g_interrupts; }

}  // namespace

int main(int argc, char** argv)
{
    zrvconsole::ConsoleOptions options;
    std::string error;
    bool help = false;
    if (!zrvconsole::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error, help)) {
        if (!help)
            std::cerr << "zrvconsole: " << error << "\n";
        (help ? std::cout : std::cerr) << zrvconsole::kUsage;
        return help ? 0 : zrvconsole::kNotRun;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A write beyond the file-size limit fails with EFBIG, as any failed
    // write of the results, instead of ending the console.
    std::signal(SIGXFSZ, SIG_IGN);
    kxtestdef::StoredJobCatalogue jobs;
    if (!zrvconsole::BuiltJobCatalogue(jobs, error)) {
        std::cerr << "zrvconsole: " << error << "\n";
        return zrvconsole::kNotRun;
    }
    zrvconsole::ConsoleSession session(options, jobs, std::cout, std::cerr);
    return session.Run(g_interrupts);
}
