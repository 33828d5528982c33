// zrvconsole: waits for an agent, hands it a test and reports the run.
#include "BuiltJobCatalogue.h"
#include "ConsoleSession.h"
#include "KXLineWriter.h"
#include "KXShellSignals.h"

#include <chrono>
#include <ostream>

namespace {

volatile std::sig_atomic_t g_interrupts = 0;

void OnSignal(int) { ++g_interrupts; }

// What a paused reader of the screen leaves waiting: progress, a line a
// second, for hours.
const kxshell::LineWriter::Bounds kScreenBounds{size_t(1) << 20, 8192};
// The summary of a run a stop signal stopped waits this long for its reader.
const int kStoppedSummarySeconds = 2;

std::string NotShown(unsigned long long lines)
{
    return "zrvconsole: " + std::to_string(lines) + (lines == 1 ? " line was" : " lines were") +
           " not shown; the run's messages are in log.txt and its figures in timings.csv of its results folder\n";
}

// Standard output and error as streams over their writers.
class Screen {
public:
    Screen() : m_Writers(kScreenBounds, NotShown), m_Out(m_Writers.Out()), m_Err(m_Writers.Err()) {}

    std::ostream& Out() { return m_Out; }
    std::ostream& Err() { return m_Err; }

    // Waits for the reader to take what was written, as long as it takes;
    // a stop signal that comes meanwhile ends the wait, and one that came
    // before bounds it.
    void WaitRead(const volatile std::sig_atomic_t& interrupts)
    {
        m_Out.flush();
        m_Err.flush();
        const std::sig_atomic_t before = interrupts;
        const auto deadline = before > 0 ? std::chrono::steady_clock::now() + std::chrono::seconds(kStoppedSummarySeconds)
                                         : std::chrono::steady_clock::time_point::max();
        m_Writers.WaitWritten(deadline, [&interrupts, before] { return interrupts > before; });
    }

private:
    kxshell::StandardWriters m_Writers;
    kxshell::LineStream m_Out, m_Err;
};

int Run(int argc, char** argv, std::ostream& out, std::ostream& err)
{
    zrvconsole::ConsoleOptions options;
    std::string error;
    bool help = false;
    if (!zrvconsole::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error, help)) {
        if (!help)
            err << "zrvconsole: " << error << "\n";
        (help ? out : err) << zrvconsole::kUsage << std::flush;
        return help ? 0 : zrvconsole::kNotRun;
    }
    kxtestdef::StoredJobCatalogue jobs;
    if (!zrvconsole::BuiltJobCatalogue(jobs, error)) {
        err << "zrvconsole: " << error << std::endl;
        return zrvconsole::kNotRun;
    }
    zrvconsole::ConsoleSession session(options, jobs, out, err);
    return session.Run(g_interrupts);
}

}  // namespace

int main(int argc, char** argv)
{
    // A closed standard stream, a reader of the output that went or pauses
    // and the file-size limit cost no result; Ctrl-C, a hang-up and SIGTERM
    // stop the test.
    kxshell::OpenClosedStandardStreams();
    kxshell::IgnoreWriteSignals();
    kxshell::CatchStopSignals(OnSignal, false);
    Screen screen;
    const int status = Run(argc, argv, screen.Out(), screen.Err());
    screen.WaitRead(g_interrupts);
    return status;
}
