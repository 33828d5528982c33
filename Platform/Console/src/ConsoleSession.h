// One run of the console: load the test, wait for an agent, hand it the
// test, show the progress, write the results and summarise.
#pragma once

#include "ResultsFolder.h"
#include "RunStats.h"
#include "TestFile.h"

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

namespace zrvconsole {

enum ExitCode { kCompleted = 0, kFailed = 1, kNotRun = 2, kStopped = 3 };

struct ConsoleOptions {
    std::string listen = "127.0.0.1";
    int port = 4568;
    std::string results = "results";
    int waitSeconds = 60;
    std::string testPath;
};

// false with error set (or help set for --help).
bool ParseOptions(const std::vector<std::string>& args, ConsoleOptions& options, std::string& error, bool& help);
extern const char kUsage[];

class LineConnection;

class ConsoleSession {
public:
    ConsoleSession(const ConsoleOptions& options, std::ostream& out, std::ostream& err)
        : m_Options(options), m_Out(out), m_Err(err)
    {
    }

    // interrupts counts the stop requests (signals) so far.
    int Run(const volatile std::sig_atomic_t& interrupts);

private:
    int Converse(LineConnection& agent, const volatile std::sig_atomic_t& interrupts);
    // Reads one test's messages until it finishes (kCompleted: its outcome
    // is in m_Finished) or the agent or the user ends the session.
    int RunStep(LineConnection& agent, const volatile std::sig_atomic_t& interrupts, int& stopsSent);
    // false when the message ends the test.
    bool Handle(const std::string& line);
    bool Dispatch(const nlohmann::json& m);
    void OnLog(const nlohmann::json& m);
    void OnProgress(const nlohmann::json& m);
    // Writes the summary; a stop requested ends the test stopped unless it
    // failed.
    int Summarise(bool stopRequested);

    ConsoleOptions m_Options;
    std::ostream& m_Out;
    std::ostream& m_Err;
    TestFile m_Test;
    ResultsFolder m_Results;
    RunStats m_Stats;
    std::vector<std::string> m_Jobs;
    nlohmann::json m_Finished;
    struct StepOutcome {
        std::string name;
        nlohmann::json finished;
        std::vector<JobSummary> jobs;
    };
    std::vector<StepOutcome> m_Steps;
    int m_nShownMessages = 0;
    double m_dLastProgress = -1.0;
};

}  // namespace zrvconsole
