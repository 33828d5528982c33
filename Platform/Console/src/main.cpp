// zrvconsole: waits for an agent, hands it a test and reports the run.
#include "BuiltJobCatalogue.h"
#include "ConsoleSession.h"
#include "KXShellSignals.h"

#include <iostream>

namespace {

volatile std::sig_atomic_t g_interrupts = 0;

void OnSignal(int) { ++g_interrupts; }

}  // namespace

int main(int argc, char** argv)
{
    // A closed standard stream, a reader of the output that went and the
    // file-size limit cost no result; Ctrl-C, a hang-up and SIGTERM stop the
    // test.
    kxshell::OpenClosedStandardStreams();
    kxshell::IgnoreWriteSignals();
    kxshell::CatchStopSignals(OnSignal, false);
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
