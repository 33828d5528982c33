// One run of the console: load the test, wait for an agent, hand it the
// test, show the progress, write the results and summarise.
#pragma once

#include "AgentLink.h"
#include "AgentMessage.h"
#include "ResultsFolder.h"
#include "RunStats.h"
#include "TestFile.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zrvconsole {

enum ExitCode { kCompleted = 0, kFailed = 1, kNotRun = 2, kStopped = 3, kResultsNotWritten = 4 };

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

class ConsoleSession {
public:
    // The test's jobs are checked against jobs.
    ConsoleSession(const ConsoleOptions& options, const kxtestdef::JobCatalogue& jobs, std::ostream& out,
                   std::ostream& err)
        : m_Options(options), m_Out(out), m_Err(err), m_Test(jobs)
    {
    }

    // interrupts counts the stop requests (signals) so far.
    int Run(const volatile std::sig_atomic_t& interrupts);

private:
    // How a step's messages ended; NotSent: a stop came while its test was
    // on its way, which the agent then did not have.
    enum StepEnd { Finished, AgentLost, Abandoned, NotSent };
    // What a step ended with: the agent's finished message, or the
    // console's own account when none came.
    struct Outcome {
        std::string status = "failed";
        std::string reason;
        Totals totals;
        // The agent left them out at a stop; -1: unknown, for a step that
        // ended without the agent's word.
        long long resultPagesLost = 0;
        long long pagesArrived = 0;      // of such a step
        double resultWaitSeconds = 0.0;  // the users waited for the console to take their pages
        bool timed = false;              // the run's figures came (else only a setup ran)
    };
    struct StepOutcome {
        std::string name;
        Outcome outcome;
        std::vector<JobSummary> jobs;
    };

    // The agent's connection, with hello set to its hello line; null when
    // none came (or a stop was asked).
    std::unique_ptr<LineConnection> WaitForAgent(Listener& listener, const volatile std::sig_atomic_t& interrupts,
                                                 std::string& hello);
    // Says the first connection of each kind that was no agent; counts the
    // rest.
    void OnStray(Listener::Stray why, const std::string& peer);
    // Says how many connections of each kind were no agent.
    void SayStrays() const;
    int Converse(LineConnection& agent, const std::string& hello, Listener& listener,
                 const volatile std::sig_atomic_t& interrupts);
    // How the session ends when the welcome or the first test did not
    // reach the agent (what names it).
    int NotTaken(LineConnection::Sent sent, const char* what);
    // Whether a stop was asked: of the console, or of the agent by a signal.
    bool StopAsked(const volatile std::sig_atomic_t& interrupts) const;
    // Answers the agents that connect meanwhile, while the agent's own
    // connection is open.
    void TurnAway(Listener& listener, const LineConnection& agent);
    // Reads one test's messages until it finishes (its outcome is then in
    // m_Finished) or the agent or the user ends the session.
    StepEnd RunStep(LineConnection& agent, Listener& listener, const volatile std::sig_atomic_t& interrupts,
                    int& stopsSent);
    // A step whose test did not reach the agent (sent tells why): stopped
    // before it started when a stop came, else the agent is lost.
    StepEnd EndUnsentStep(LineConnection::Sent sent);
    // The console's stop, asked before the agent said it started the step:
    // what the agent sent is heard first. true when the step ends here,
    // with end set: its outcome came, or the agent did not say it started
    // and its end has not acknowledged every byte of the test once the
    // count settled (a few round trips), so the test is taken back (the
    // step is stopped before it started); false when the agent said it
    // started, or has the whole test: the stop goes to it.
    bool StopHandOver(LineConnection& agent, StepEnd& end);
    void StartStep(size_t step);
    // The step ends without the agent's word: the totals of its last
    // timings stand for its own, so they agree with the jobs' figures.
    void EndStep(const std::string& status, const std::string& reason);
    // Of a step that ended without the agent's word, the result pages of
    // the executions its figures count that did not arrive: 0 when none
    // can be missing, else -1 (their number cannot be known).
    long long PagesMissing() const;
    void RecordStep();
    // A failure of the results folder not yet in a step's outcome fails it.
    void NoteResultsFailure(Outcome& outcome);
    // Says on the screen, once, that the results folder could not be
    // written; whether it could not.
    bool ReportResultsFailure();
    // false when the message ends the test.
    bool Handle(const std::string& line);
    // A start that names other jobs than the test sent, or a second one in
    // the step, is a protocol error and is ignored.
    void OnStarted(AgentMessage& m);
    void OnTimings(const AgentMessage& m);
    // Writes the rows of an interval's entries (job, tally) to timings.csv
    // in the order of the jobs; with everyJob, a job without an entry gets a
    // row of no executions.
    void WriteTimings(double endSeconds, const std::vector<std::pair<int, kxmeasure::JobTally>>& entries,
                      bool everyJob);
    // dropped: bytes of the text that came in pieces beyond what was kept.
    void OnLog(const AgentMessage& m, size_t dropped);
    // A message that refuses the step's test before it started ends the
    // step failed: nothing more of that test comes. Whether it did.
    bool EndRefusedStep(const AgentMessage& m);
    void OnProgress(const Totals& t);
    void ShowProgress();
    void OnResult(const AgentMessage& m, size_t dropped);
    void OnFinished(const AgentMessage& m);
    // A log message or result text whose text goes on in text messages.
    void BeginText(AgentMessage& m);
    void ContinueText(const AgentMessage& m);
    // Of a text, what is kept (at most kMaxTextBytes, secrets masked),
    // with a note of how much was left out.
    std::string KeptText(const std::string& text, size_t dropped, const char* what) const;
    void ProtocolError(const std::string& error);
    // Writes the summary; a stop requested ends the test stopped unless it
    // failed.
    int Summarise(bool stopRequested);
    // The test's status, summary.txt's text and summary.json's content.
    void ComposeSummary(bool stopRequested, std::string& status, std::string& text, nlohmann::json& summary) const;

    ConsoleOptions m_Options;
    std::ostream& m_Out;
    std::ostream& m_Err;
    TestFile m_Test;
    ResultsFolder m_Results;
    std::string m_Agent;             // "agent on HOST, process PID"
    std::string m_AgentHost;         // as its hello said
    long long m_AgentPid = 0;        // 0: none said
    unsigned m_Strays[Listener::kStrayKinds] = {};   // connections that were no agent, by kind
    bool m_bSent = false;            // a test was handed to the agent
    bool m_bAgentInterrupted = false;   // the agent said a signal stopped it
    bool m_bResultsFailureShown = false;
    bool m_bResultsFailureRecorded = false;   // in a step's outcome
    std::vector<StepOutcome> m_Steps;
    int m_nShownMessages = 0;
    int m_nProtocolErrors = 0;
    // The step under way.
    size_t m_nStep = 0;
    RunStats m_Stats;
    bool m_bStarted = false;         // the step's started message came
    bool m_bEnded = false;           // the step's outcome (or the refusal of its test) came
    std::vector<std::string> m_Jobs;
    std::vector<std::string> m_SetupJobs;
    Outcome m_Finished;
    Totals m_Progress;               // the last progress
    Totals m_Reported;               // the totals of the last timings taken
    bool m_bTimingsTaken = false;    // in the step
    unsigned long long m_nJobFailures = 0;   // the jobs' failures of the timings taken
    double m_dLastEndSeconds = 0.0;  // of the last timings taken
    long long m_nPagesArrived = 0;   // result pages of the step
    // A log message or result text that comes in pieces.
    struct OpenText {
        bool open = false;
        AgentMessage head;           // its first message, without its text
        std::string text;            // what is kept of it so far
        size_t dropped = 0;          // bytes beyond that
    } m_Text;
    std::string m_ProtocolError;     // the first of the step
    // The progress shown last: its elapsed time and when it was shown; a
    // later one not shown yet is held.
    double m_dLastProgress = -1.0;
    std::chrono::steady_clock::time_point m_ProgressShown;
    bool m_bProgressHeld = false;
    bool m_bStopSent = false;        // in the step
    std::chrono::steady_clock::time_point m_StopSent;   // when the stop went to the agent
};

}  // namespace zrvconsole
