#include "ConsoleSession.h"

#include "AgentLink.h"
#include "AgentMessage.h"
#include "KXLineWriter.h"
#include "KXTextFormat.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace zrvconsole {

using json = nlohmann::json;

const char kUsage[] =
    "Usage: zrvconsole [--listen ADDRESS] [--port N] [--results FOLDER] [--wait SECONDS] TEST.json\n"
    "Waits for an agent (zrvagent -c ADDRESS -p N), runs the test on it and prints its summary.\n"
    "  --listen   address to listen on (default 127.0.0.1)\n"
    "  --port     port to listen on; 0 takes a free one (default 4568)\n"
    "  --results  folder below which the run's results are written (default results)\n"
    "  --wait     seconds to wait for the agent (default 60)\n"
    "Exit status: 0 completed, 1 failed, 2 not run, 3 stopped, 4 results not written (the test is stopped).\n";

namespace {

const int kMaxShownMessages = 20;
const int kMaxShownProtocolErrors = 5;
const int kHelloSeconds = 10;
// How long the agent has to send its outcome once the console asked it to
// stop: its users have 10 seconds after the stop, and what it then holds
// for the console 4 more.
const int kStopOutcomeSeconds = 20;
// An agent that sends nothing for this long while it has a test is lost (it
// sends something every second; its own bound for a console that takes
// nothing is as long). The same bounds an agent that takes nothing of what
// the console sends.
const int kSilentAgentSeconds = 30;
// How often a stop during a hand-over looks at what the agent acknowledged.
const std::chrono::milliseconds kSettleLook(5);
// Of one result text or log message the console keeps this much; the rest
// is counted.
const size_t kMaxTextBytes = size_t(8) << 20;

bool ToInt(const std::string& text, int min, int max, int& value)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < min || v > max)
        return false;
    value = static_cast<int>(v);
    return true;
}

const char* LevelName(int level)
{
    switch (level) {
    case 1: return "INFO";
    case 2: return "WARNING";
    case 3: return "ERROR";
    case 4: return "CRITICAL";
    default: return "ERROR";
    }
}

std::string Fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// What the console answers an agent that comes while another one has the
// console.
std::string BusyLine()
{
    static const std::string line =
        json{{"type", "busy"}, {"text", "The console is running a test with another agent."}}.dump() + "\n";
    return line;
}

// The console's word to the agent it takes.
std::string WelcomeLine() { return json{{"type", "welcome"}}.dump() + "\n"; }

// What a newcomer's line is: its hello, a sign of life before it, or
// anything else.
Listener::Said JudgeNewcomer(const std::string& line)
{
    AgentMessage m;
    std::string error;
    if (!ReadAgentMessage(line, m, error))
        return Listener::Said::Other;
    if (m.kind == AgentMessage::Hello)
        return Listener::Said::Hello;
    return m.kind == AgentMessage::Alive ? Listener::Said::Alive : Listener::Said::Other;
}

// What a connection that was no agent did, after its subject.
std::string StrayDid(Listener::Stray why)
{
    switch (why) {
    case Listener::Stray::Closed: return "closed the connection without a hello";
    case Listener::Stray::NoHello: return "sent a line that is no hello";
    case Listener::Stray::Overlong:
        return "sent " + std::to_string(Listener::kMaxHello) + " bytes without a line end";
    case Listener::Stray::Silent: return "sent no hello in time";
    case Listener::Stray::Crowded:
        return "gave way to newer connections (" + std::to_string(Listener::kMaxNewcomers) + " are held at most)";
    }
    return std::string();
}

// A line beyond the protocol's bound.
std::string TooLongError()
{
    return "a message is longer than " + std::to_string(kxproto::kMaxLineBytes >> 20) + " MiB";
}

// Why the agent did not take a line it was sent (not for a stop).
std::string NotSentReason(LineConnection::Sent sent)
{
    if (sent == LineConnection::Sent::Silent)
        return "it took nothing of it for " + std::to_string(kSilentAgentSeconds) + " seconds.";
    if (sent == LineConnection::Sent::TooLong)
        return "it sent " + TooLongError() + ".";
    return "it closed the connection.";
}

// One figure summed over the jobs (count: executions, failures included).
long long Sum(const std::vector<JobSummary>& jobs, long long JobSummary::*figure)
{
    long long counted = 0;
    for (const JobSummary& j : jobs)
        counted += j.*figure;
    return counted;
}

// Why an outcome's totals are not those of the last timings taken
// (reported); with none taken, why its counts are not 0 (of a failed one,
// whose setup may have failed, its iterations and executions). Empty when
// they agree.
std::string OutcomeDisagrees(const Totals& outcome, const Totals& reported, bool taken, bool failed)
{
    const struct {
        const char* what;
        long long Totals::*figure;
        bool counted;   // by the run: 0 before any timings
        bool setup;     // also by a setup, which sends no timings
    } figures[] = {
        {"executions", &Totals::executions, true, false}, {"iterations", &Totals::iterations, true, false},
        {"failures", &Totals::failures, true, true},      {"errors", &Totals::errors, true, true},
        {"users", &Totals::users, false, false},          {"users running", &Totals::usersRunning, false, false},
    };
    const std::string message = "the 'finished' message ";
    for (const auto& f : figures) {
        if (!taken && (!f.counted || (failed && f.setup)))
            continue;
        const long long expected = taken ? reported.*f.figure : 0;
        if (outcome.*f.figure != expected)
            return message + "counts " + std::to_string(outcome.*f.figure) + " " + f.what +
                   (taken ? " where the last 'timings' counted " + std::to_string(expected)
                          : std::string(" where no 'timings' came"));
    }
    if (taken && outcome.elapsedSeconds != reported.elapsedSeconds)
        return message + "gives an elapsed time of " + json(outcome.elapsedSeconds).dump() +
               " s where the last 'timings' gave " + json(reported.elapsedSeconds).dump() + " s";
    return std::string();
}

// Why the names a start lists in member are not those of the test's jobs
// (expected, complete when the catalogue could name them all, count of
// them); empty when they are.
std::string JobsDiffer(const char* member, const std::vector<std::string>& named,
                       const std::vector<std::string>& expected, bool complete, size_t count)
{
    const std::string where = std::string("the 'started' message's '") + member + "'";
    if (named.size() != count)
        return where + " names " + std::to_string(named.size()) + " jobs where the test has " + std::to_string(count);
    for (size_t i = 0; complete && i < named.size(); ++i)
        if (named[i] != expected[i])
            return where + " entry " + std::to_string(i + 1) + " is not the name of the test's job " +
                   std::to_string(i + 1);
    return std::string();
}

json TotalsRecord(const Totals& t)
{
    return json{{"users_running", t.usersRunning}, {"users", t.users},   {"iterations", t.iterations},
                {"executions", t.executions},      {"failures", t.failures}, {"errors", t.errors},
                {"elapsed_s", t.elapsedSeconds}};
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, ConsoleOptions& options, std::string& error, bool& help)
{
    help = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            help = true;
            return false;
        }
        const bool takesValue = a == "--listen" || a == "--port" || a == "--results" || a == "--wait";
        if (takesValue && i + 1 >= args.size()) {
            error = a + " needs a value";
            return false;
        }
        if (a == "--listen")
            options.listen = args[++i];
        else if (a == "--results")
            options.results = args[++i];
        else if (a == "--port") {
            if (!ToInt(args[++i], 0, 65535, options.port)) {
                error = "--port needs a number from 0 to 65535";
                return false;
            }
        } else if (a == "--wait") {
            if (!ToInt(args[++i], 1, 86400, options.waitSeconds)) {
                error = "--wait needs a number of seconds from 1 to 86400";
                return false;
            }
        } else if (!a.empty() && a[0] == '-') {
            error = "unknown option " + a;
            return false;
        } else if (options.testPath.empty()) {
            options.testPath = a;
        } else {
            error = "only one test file can be given";
            return false;
        }
    }
    if (options.testPath.empty()) {
        error = "no test file given";
        return false;
    }
    return true;
}

int ConsoleSession::Run(const volatile std::sig_atomic_t& interrupts)
{
    std::string error;
    if (!m_Test.Load(m_Options.testPath, error)) {
        m_Err << "zrvconsole: " << error << std::endl;
        return kNotRun;
    }
    // The folder is made before anything else, so a folder that cannot be
    // made is found out at once; it goes again when no test was handed over.
    if (!m_Results.Create(m_Options.results, m_Test.name, error)) {
        m_Err << "zrvconsole: " << error << std::endl;
        return kNotRun;
    }
    if (!m_Results.WriteFile("test.json", m_Test.Record().dump(2) + "\n", error, true)) {
        m_Err << "zrvconsole: " << error << std::endl;
        m_Results.Discard();
        return kNotRun;
    }

    int ended = kNotRun;
    Listener listener;
    if (!listener.Listen(m_Options.listen, m_Options.port, error)) {
        m_Err << "zrvconsole: " << error << std::endl;
    } else {
        m_Out << "zrvconsole: listening on " << m_Options.listen << ":" << listener.Port() << std::endl;
        std::string hello;
        const std::unique_ptr<LineConnection> agent = WaitForAgent(listener, interrupts, hello);
        if (agent) {
            ended = Converse(*agent, hello, listener, interrupts);
        } else if (interrupts > 0) {
            ended = kStopped;
        }
    }
    if (!m_bSent) {
        m_Results.Discard();
        kxshell::KeepWhatFollows(m_Out);
        if (ended == kStopped)
            m_Out << "\nTest '" << kxproto::Shown(m_Test.name)
                  << "' stopped before an agent took it; no results were written." << std::endl;
    }
    return ended;
}

std::unique_ptr<LineConnection> ConsoleSession::WaitForAgent(Listener& listener,
                                                             const volatile std::sig_atomic_t& interrupts,
                                                             std::string& hello)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_Options.waitSeconds);
    const Listener::StrayHandler onStray = [this](Listener::Stray why, const std::string& peer) {
        OnStray(why, peer);
    };
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (interrupts > 0 || left.count() <= 0)
            break;
        // Short waits: a signal that comes meanwhile is seen soon.
        std::string error;
        std::unique_ptr<LineConnection> agent = listener.AwaitAgent(
            static_cast<int>(std::min<long long>(left.count(), 200)), kHelloSeconds * 1000, deadline, JudgeNewcomer,
            onStray, hello, error);
        if (agent)
            return agent;
        if (!error.empty()) {
            m_Err << "zrvconsole: " << error << std::endl;
            return nullptr;
        }
    }
    if (interrupts > 0)
        return nullptr;
    // Those still awaited sent no hello within the wait.
    m_Strays[static_cast<size_t>(Listener::Stray::Silent)] += static_cast<unsigned>(listener.CloseNewcomers());
    m_Err << "zrvconsole: no agent connected within " << m_Options.waitSeconds << " s" << std::endl;
    SayStrays();
    return nullptr;
}

void ConsoleSession::SayStrays() const
{
    unsigned all = 0;
    std::string kinds;
    for (size_t kind = 0; kind < Listener::kStrayKinds; ++kind) {
        if (m_Strays[kind] == 0)
            continue;
        all += m_Strays[kind];
        kinds += (kinds.empty() ? "" : ", ") + std::to_string(m_Strays[kind]) + " " +
                 StrayDid(static_cast<Listener::Stray>(kind));
    }
    if (all > 0)
        m_Err << "zrvconsole: " << all << (all == 1 ? " connection was" : " connections were") << " no agent: " << kinds
              << std::endl;
}

void ConsoleSession::OnStray(Listener::Stray why, const std::string& peer)
{
    // Once a kind: peers that come in numbers do not flood the screen.
    if (m_Strays[static_cast<size_t>(why)]++ == 0)
        m_Err << "zrvconsole: a connection from " << peer << " was no agent: it " << StrayDid(why)
              << "; waiting on for the agent" << std::endl;
}

void ConsoleSession::TurnAway(Listener& listener, const LineConnection& agent)
{
    // An agent that comes once the console's own is gone may be that one
    // coming back: it is not told the console is busy. Nor is the own
    // agent itself, back from a console it found stalled (paused) before
    // the end of its old connection got through.
    const Listener::Recognise own = [this](const std::string& line) {
        AgentMessage hello;
        std::string error;
        return m_AgentPid > 0 && ReadAgentMessage(line, hello, error) && hello.kind == AgentMessage::Hello &&
               hello.hello.pid == m_AgentPid && hello.hello.host == m_AgentHost;
    };
    listener.TurnAway(BusyLine(), [&agent] { return !agent.PeerClosed(); }, JudgeNewcomer, own);
}

int ConsoleSession::Converse(LineConnection& agent, const std::string& helloLine, Listener& listener,
                             const volatile std::sig_atomic_t& interrupts)
{
    // The listener took the line as a hello.
    AgentMessage hello;
    std::string error;
    ReadAgentMessage(helloLine, hello, error);
    m_Agent = "agent on " + m_Test.Mask(hello.hello.host) + ", process " + std::to_string(hello.hello.pid);
    m_AgentHost = hello.hello.host;
    m_AgentPid = hello.hello.pid;
    // What the agent says while a line is on its way is read meanwhile:
    // its interruption ends the hand-over as a stop; the step's outcome, or
    // the refusal of its test, may come before the send of the test ends.
    const LineConnection::LineHandler onLine = [this](const std::string& line) {
        if (!Handle(line))
            m_bEnded = true;
        return !m_bAgentInterrupted;
    };
    // What the agent says while the welcome goes out is the first step's.
    StartStep(0);
    // The agent is taken: it counts the connection as its console's.
    const LineConnection::Sent welcomed = agent.Send(WelcomeLine(), kSilentAgentSeconds * 1000, &interrupts, onLine);
    if (welcomed != LineConnection::Sent::Whole)
        return NotTaken(welcomed, "the welcome");
    m_Out << "zrvconsole: " << kxproto::Shown(m_Agent) << " connected" << std::endl;
    int stopsSent = 0;
    for (size_t i = 0; i < m_Test.steps.size(); ++i) {
        // A stop asked for at any time ends the test: no later step starts,
        // even when the agent completed the step the stop came in.
        if (StopAsked(interrupts))
            break;
        if (i > 0)
            StartStep(i);
        StepEnd end = Finished;
        m_bEnded = false;
        const LineConnection::Sent sent =
            agent.Send(m_Test.Message(i) + "\n", kSilentAgentSeconds * 1000, &interrupts, onLine);
        // A test stopped before the agent took it is taken back: what of
        // it the system still holds never reaches the agent.
        if (sent == LineConnection::Sent::Interrupted)
            agent.Abort();
        if (sent != LineConnection::Sent::Whole) {
            // Before the agent took a test there are no results to keep.
            if (!m_bSent)
                return NotTaken(sent, "the test");
            end = EndUnsentStep(sent);
        } else {
            m_bSent = true;
            end = m_bEnded ? Finished : RunStep(agent, listener, interrupts, stopsSent);
            if (end == NotSent)
                agent.Abort();
            // The first step's test that the agent never took leaves no
            // results, as one that never went out.
            if (end == NotSent && i == 0)
                m_bSent = false;
        }
        // The last progress of the step is shown, however soon the end came.
        if (m_bProgressHeld)
            ShowProgress();
        ReportResultsFailure();
        RecordStep();
        if (end != Finished || m_Steps.back().outcome.status != "completed")
            break;
    }
    if (!m_bSent)
        return StopAsked(interrupts) ? kStopped : kNotRun;
    return Summarise(StopAsked(interrupts));
}

int ConsoleSession::NotTaken(LineConnection::Sent sent, const char* what)
{
    if (sent == LineConnection::Sent::Interrupted)
        return kStopped;
    m_Err << "zrvconsole: cannot send " << what << " to the " << kxproto::Shown(m_Agent) << ": "
          << NotSentReason(sent) << std::endl;
    return kNotRun;
}

bool ConsoleSession::StopAsked(const volatile std::sig_atomic_t& interrupts) const
{
    return interrupts > 0 || m_bAgentInterrupted;
}

ConsoleSession::StepEnd ConsoleSession::EndUnsentStep(LineConnection::Sent sent)
{
    if (sent == LineConnection::Sent::Interrupted) {
        EndStep("stopped", "The test was stopped before it started.");
        return NotSent;
    }
    if (sent == LineConnection::Sent::TooLong)
        ProtocolError(TooLongError());
    const std::string why = NotSentReason(sent);
    m_Err << "zrvconsole: cannot send the test to the " << kxproto::Shown(m_Agent) << ": " << why << std::endl;
    EndStep("failed", "The test could not be sent to the " + m_Agent + ": " + why);
    return AgentLost;
}

bool ConsoleSession::StopHandOver(LineConnection& agent, StepEnd& end)
{
    const HandOverSettle settle(std::chrono::steady_clock::now(), agent.RoundTrip());
    for (;;) {
        bool finished = false;
        const LineConnection::Sent heard = agent.HearArrived([this, &finished](const std::string& line) {
            finished = !Handle(line);
            return !finished && !m_bStarted;
        });
        if (finished) {
            end = Finished;
            return true;
        }
        if (m_bStarted)
            return false;
        if (heard != LineConnection::Sent::Whole) {
            if (heard == LineConnection::Sent::TooLong)
                ProtocolError(TooLongError());
            break;
        }
        // Every byte of the test reached the agent's end: the agent has it,
        // or reads it there, and takes the stop behind it.
        const HandOverSettle::Verdict verdict = settle.Look(std::chrono::steady_clock::now(), agent.Unacknowledged());
        if (verdict == HandOverSettle::Verdict::Delivered)
            return false;
        if (verdict == HandOverSettle::Verdict::NotDelivered)
            break;
        std::this_thread::sleep_for(kSettleLook);
    }
    EndStep("stopped", "The test was stopped before it started.");
    end = NotSent;
    return true;
}

void ConsoleSession::StartStep(size_t step)
{
    m_nStep = step;
    m_Stats = RunStats();
    m_bStarted = false;
    m_Jobs.clear();
    m_SetupJobs.clear();
    m_Finished = Outcome();
    m_Progress = Totals();
    m_Reported = Totals();
    m_bTimingsTaken = false;
    m_nJobFailures = 0;
    m_nPagesArrived = 0;
    m_dLastEndSeconds = 0.0;
    m_Text = OpenText();
    m_ProtocolError.clear();
    m_dLastProgress = -1.0;
    m_bProgressHeld = false;
    m_bStopSent = false;
}

void ConsoleSession::EndStep(const std::string& status, const std::string& reason)
{
    m_Finished.status = status;
    m_Finished.reason = reason;
    m_Finished.totals = m_Reported;
    m_Finished.resultPagesLost = PagesMissing();
    m_Finished.pagesArrived = m_nPagesArrived;
}

long long ConsoleSession::PagesMissing() const
{
    const auto& test = m_Test.steps[m_nStep];
    const auto results = test.find("output_results");
    if (results == test.end() || !results->is_boolean() || !results->get<bool>())
        return 0;
    // An execution's page goes before the timings that count it, and the
    // pages come in the order they were made; among those that arrived may
    // be a page of each user's execution under way at the timings. A
    // success whose job wrote nothing sends none, and a stop leaves out the
    // oldest pages. The pages of setup jobs are not among them.
    const long long counted = Sum(m_Stats.Summaries(0.0), &JobSummary::count);
    if (counted == 0 || (!m_bStopSent && !m_bAgentInterrupted && m_nPagesArrived >= counted + m_Reported.usersRunning))
        return 0;
    return -1;
}

bool ConsoleSession::ReportResultsFailure()
{
    if (!m_Results.Failed())
        return false;
    if (!m_bResultsFailureShown)
        m_Err << "zrvconsole: " << m_Results.Failure() << std::endl;
    m_bResultsFailureShown = true;
    return true;
}

void ConsoleSession::NoteResultsFailure(Outcome& outcome)
{
    // The results folder misses what came after its failure.
    if (!m_Results.Failed() || m_bResultsFailureRecorded)
        return;
    m_bResultsFailureRecorded = true;
    outcome.status = "failed";
    outcome.reason += std::string(outcome.reason.empty() ? "" : " ") + "The results could not be written (" +
                      m_Results.Failure() + ").";
}

void ConsoleSession::RecordStep()
{
    Outcome outcome = m_Finished;
    // Figures the agent sent may be missing: the step cannot count as done.
    if (!m_ProtocolError.empty()) {
        outcome.status = "failed";
        outcome.reason += std::string(outcome.reason.empty() ? "" : " ") +
                          "The agent sent a message the console cannot read (" + m_ProtocolError + ").";
    }
    NoteResultsFailure(outcome);
    outcome.timed = m_bTimingsTaken;
    m_Steps.push_back({m_Test.stepNames[m_nStep], outcome, m_Stats.Summaries(outcome.totals.elapsedSeconds)});
}

ConsoleSession::StepEnd ConsoleSession::RunStep(LineConnection& agent, Listener& listener,
                                                const volatile std::sig_atomic_t& interrupts, int& stopsSent)
{
    // What the agent sent before it had the test does not count.
    const auto handedOver = std::chrono::steady_clock::now();
    std::string line;
    for (;;) {
        // A stop asked while one is under way ends the wait for the agent.
        const bool asked = interrupts > stopsSent;
        if (asked && m_bStopSent) {
            m_Err << "zrvconsole: interrupted again; not waiting for the agent" << std::endl;
            EndStep("stopped", "The console did not wait for the agent to end the test.");
            return Abandoned;
        }
        // Until the agent says it started, it may be reading the test still
        // (the system may hold the rest of it), and would see no stop behind
        // it before it has the test whole.
        if (asked && !m_bStopSent && !m_bStarted) {
            StepEnd end = NotSent;
            if (StopHandOver(agent, end))
                return end;
        }
        // What the results folder cannot keep is not asked for.
        const bool resultsFailed = ReportResultsFailure();
        if (!m_bStopSent && (asked || resultsFailed)) {
            m_Out << "zrvconsole: stopping the test..." << std::endl;
            agent.Send("{\"type\":\"stop\"}\n", kSilentAgentSeconds * 1000);
            stopsSent = interrupts;
            m_bStopSent = true;
            m_StopSent = std::chrono::steady_clock::now();
        }
        if (m_bProgressHeld && std::chrono::steady_clock::now() - m_ProgressShown >= std::chrono::seconds(1))
            ShowProgress();
        // The agent's connection is read first: after a pause of the
        // console, what it sent (its end too) is there.
        switch (agent.ReadLine(line, 200)) {
        case LineConnection::Timeout:
            break;
        case LineConnection::Closed:
            // Interrupted while the test was on its way (all of it in the
            // system's buffers), the agent ended without taking it.
            if (m_bAgentInterrupted && !m_bStarted) {
                EndStep("stopped", "The test was stopped before it started.");
                return NotSent;
            }
            m_Err << "zrvconsole: the " << kxproto::Shown(m_Agent) << " was lost before the test ended" << std::endl;
            EndStep("failed", "The " + m_Agent + " was lost before the test ended: it closed the connection.");
            return AgentLost;
        case LineConnection::TooLong:
            ProtocolError(TooLongError());
            m_Err << "zrvconsole: the connection to the " << kxproto::Shown(m_Agent) << " is ended" << std::endl;
            EndStep("failed", "The " + m_Agent + " was lost before the test ended: the console ended the connection.");
            return AgentLost;
        case LineConnection::Line:
            if (!Handle(line))
                return Finished;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        std::string lost;
        if (m_bStopSent && now - m_StopSent > std::chrono::seconds(kStopOutcomeSeconds))
            lost = "it sent no outcome within " + std::to_string(kStopOutcomeSeconds) + " seconds of the stop.";
        else if (now - std::max(handedOver, agent.LastReceived()) >= std::chrono::seconds(kSilentAgentSeconds))
            lost = "it sent nothing for " + std::to_string(kSilentAgentSeconds) + " seconds.";
        if (!lost.empty()) {
            m_Err << "zrvconsole: the " << kxproto::Shown(m_Agent) << " is lost: " << lost << std::endl;
            EndStep("failed", "The " + m_Agent + " was lost before the test ended: " + lost);
            return AgentLost;
        }
        TurnAway(listener, agent);
    }
}

bool ConsoleSession::Handle(const std::string& line)
{
    AgentMessage m;
    std::string error;
    // No list of the agent's names more jobs than the test has.
    const kxtestdef::RunJobs& run = m_Test.runs[m_nStep];
    if (!ReadAgentMessage(line, m, error, kMaxParsedBytes, std::max(run.count, run.setupCount))) {
        ProtocolError(error);
        // A finished message ends the test even when it cannot be read.
        if (m.kind != AgentMessage::Finished)
            return true;
        EndStep("failed", "");
        return false;
    }
    switch (m.kind) {
    case AgentMessage::Started:
        OnStarted(m);
        break;
    case AgentMessage::Timings:
        OnTimings(m);
        break;
    case AgentMessage::Progress:
        OnProgress(m.progress);
        break;
    case AgentMessage::Log:
        if (m.log.more) {
            BeginText(m);
            break;
        }
        OnLog(m, 0);
        return !EndRefusedStep(m);
    case AgentMessage::Result:
        if (m.result.more)
            BeginText(m);
        else
            OnResult(m, 0);
        break;
    case AgentMessage::Text:
        ContinueText(m);
        break;
    case AgentMessage::Finished:
        OnFinished(m);
        return false;
    case AgentMessage::Alive:
        break;
    case AgentMessage::Interrupted:
        // A stop as the console's own: no later step starts.
        if (!m_bAgentInterrupted)
            m_Out << "zrvconsole: the " << kxproto::Shown(m_Agent) << " was interrupted; the test is stopped"
                  << std::endl;
        m_bAgentInterrupted = true;
        break;
    case AgentMessage::Hello:
    case AgentMessage::Other:
        m_Results.Log("a message of type '" + kxproto::Shown(m_Test.Mask(m.type)) + "' is ignored");
        break;
    }
    return true;
}

void ConsoleSession::OnFinished(const AgentMessage& m)
{
    if (m_Text.open) {
        ProtocolError("the test finished while the text of a '" + m_Text.head.type + "' message was still coming");
        m_Text = OpenText();
    }
    m_Finished.status = m.finished.status;
    m_Finished.reason = m_Test.Mask(m.finished.reason);
    m_Finished.totals = m.finished.totals;
    m_Finished.resultPagesLost = m.finished.resultPagesLost;
    m_Finished.resultWaitSeconds = m.finished.resultWaitSeconds;
    // The run's totals are those of its last timings: other ones are
    // nowhere in the summary, which keeps the figures that agree.
    const std::string differ =
        OutcomeDisagrees(m.finished.totals, m_Reported, m_bTimingsTaken, m.finished.status == "failed");
    if (!differ.empty()) {
        ProtocolError(differ);
        m_Finished.totals = m_Reported;
    }
    // A test completes with every user ended and nothing left out.
    if (m.finished.status != "completed")
        return;
    if (m.finished.resultPagesLost > 0)
        ProtocolError("the 'finished' message says 'completed' with " + std::to_string(m.finished.resultPagesLost) +
                      " result pages lost");
    if (m.finished.totals.usersRunning > 0)
        ProtocolError("the 'finished' message says 'completed' with " +
                      std::to_string(m.finished.totals.usersRunning) + " users still running");
}

void ConsoleSession::ProtocolError(const std::string& error)
{
    // It may quote what the agent sent.
    const std::string text = m_Test.Mask(error);
    const std::string shown = kxproto::Shown(text);
    m_Results.Log("PROTOCOL ERROR " + shown);
    if (m_nProtocolErrors < kMaxShownProtocolErrors)
        m_Err << "zrvconsole: protocol error: " << shown << std::endl;
    else if (m_nProtocolErrors == kMaxShownProtocolErrors)
        m_Err << "zrvconsole: further protocol errors are in " << m_Results.Path() << "/log.txt" << std::endl;
    ++m_nProtocolErrors;
    if (m_ProtocolError.empty())
        m_ProtocolError = text;
}

void ConsoleSession::BeginText(AgentMessage& m)
{
    if (m_Text.open)
        ProtocolError("a '" + m.type + "' message began while the text of a '" + m_Text.head.type +
                      "' message was still coming");
    std::string& text = m.kind == AgentMessage::Result ? m.result.text : m.log.text;
    std::string first = std::move(text);
    text.clear();
    m_Text = OpenText();
    m_Text.open = true;
    m_Text.head = std::move(m);
    AgentMessage piece;
    piece.text.text = std::move(first);
    piece.text.more = true;
    ContinueText(piece);
}

void ConsoleSession::ContinueText(const AgentMessage& m)
{
    if (!m_Text.open) {
        ProtocolError("a 'text' message came with no text to continue");
        return;
    }
    // Of the bound's end, as much as a secret the cut may split.
    size_t bound = kMaxTextBytes;
    for (const std::string& secret : m_Test.secrets)
        bound = std::max(bound, kMaxTextBytes + secret.size());
    const std::string& piece = m.text.text;
    const size_t take = std::min(piece.size(), bound - std::min(bound, m_Text.text.size()));
    m_Text.text.append(piece, 0, take);
    m_Text.dropped += piece.size() - take;
    if (m.text.more && !m.text.cut)
        return;
    OpenText done = std::move(m_Text);
    m_Text = OpenText();
    // One cut short at a stop is kept nowhere: the agent counts it. A cut
    // ends the text: pieces that would follow continue none.
    if (m.text.cut) {
        if (m.text.more)
            ProtocolError("a 'text' message marked 'cut' says more of its text follows");
        return;
    }
    if (done.head.kind == AgentMessage::Result) {
        done.head.result.text = std::move(done.text);
        OnResult(done.head, done.dropped);
    } else {
        done.head.log.text = std::move(done.text);
        OnLog(done.head, done.dropped);
    }
}

std::string ConsoleSession::KeptText(const std::string& text, size_t dropped, const char* what) const
{
    size_t leftOut = 0;
    std::string kept = m_Test.MaskedPrefix(text, kMaxTextBytes, leftOut);
    leftOut += dropped;
    if (leftOut > 0)
        kept += "\n[" + std::to_string(leftOut) + " more bytes of this " + what +
                " were left out: the console keeps " + std::to_string(kMaxTextBytes >> 20) + " MiB of one " + what +
                "]\n";
    return kept;
}

void ConsoleSession::OnStarted(AgentMessage& m)
{
    // One start a step: another would wipe what the step counted.
    if (m_bStarted) {
        ProtocolError("a second 'started' message came in one step");
        return;
    }
    m_bStarted = true;
    const kxtestdef::RunJobs& run = m_Test.runs[m_nStep];
    std::string differ = JobsDiffer("jobs", m.started.jobs, run.names, run.complete, run.count);
    if (differ.empty())
        differ = JobsDiffer("setup_jobs", m.started.setupJobs, run.setupNames, run.setupComplete, run.setupCount);
    if (!differ.empty()) {
        ProtocolError(differ);
        return;
    }
    m_Jobs = std::move(m.started.jobs);
    m_SetupJobs = std::move(m.started.setupJobs);
    // Job names end up on the screen and in file names and contents.
    for (std::string& job : m_Jobs)
        job = m_Test.Mask(job);
    for (std::string& job : m_SetupJobs)
        job = m_Test.Mask(job);
    m_Stats.SetJobs(m_Jobs);
    m_Results.SetJobs(m_Jobs, m_SetupJobs);
    m_Reported.users = m.started.users;
    std::string jobs;
    for (const std::string& j : m_Jobs)
        jobs += (jobs.empty() ? "" : ", ") + kxproto::Shown(j);
    m_Out << "zrvconsole: test '" << kxproto::Shown(m_Test.Mask(m.started.name)) << "' started with "
          << m.started.users << " users; jobs: " << jobs << std::endl;
}

void ConsoleSession::OnTimings(const AgentMessage& m)
{
    // The message is taken whole or not at all: its totals count the
    // executions of every timings so far, and at least their failures (a
    // failed PostIteration or PostBenchmark step is in no job's), and a
    // timing of a job the agent did not name would be in no summary. Its
    // interval follows those taken, and no timing's largest time is below
    // its smallest.
    if (m_bTimingsTaken && m.timings.endSeconds < m_dLastEndSeconds) {
        ProtocolError("the 'timings' message's 'end_s' goes back from " + json(m_dLastEndSeconds).dump() + " s to " +
                      json(m.timings.endSeconds).dump() + " s");
        return;
    }
    unsigned long long executions = static_cast<unsigned long long>(m_Reported.executions);
    unsigned long long failures = m_nJobFailures;
    bool overflow = false;
    for (const auto& entry : m.timings.jobs) {
        if (static_cast<size_t>(entry.first) >= m_Jobs.size()) {
            ProtocolError("the 'timings' message names job " + std::to_string(entry.first) +
                          ", which the test has not");
            return;
        }
        const kxmeasure::JobTally& tally = entry.second;
        if (tally.Successes() > 0 && tally.MaxNs() < tally.MinNs()) {
            ProtocolError("the 'timings' message's entry of job " + std::to_string(entry.first) +
                          " has a 'max_ns' of " + std::to_string(tally.MaxNs()) + " below its 'min_ns' of " +
                          std::to_string(tally.MinNs()));
            return;
        }
        overflow = overflow || __builtin_add_overflow(executions, entry.second.Count(), &executions) ||
                   __builtin_add_overflow(failures, entry.second.Failures(), &failures);
    }
    if (overflow || executions != static_cast<unsigned long long>(m.timings.totals.executions)) {
        ProtocolError("the 'timings' message's totals count " + std::to_string(m.timings.totals.executions) +
                      " executions where its jobs' timings so far count " +
                      (overflow ? std::string("more than any number") : std::to_string(executions)));
        return;
    }
    if (failures > static_cast<unsigned long long>(m.timings.totals.failures)) {
        ProtocolError("the 'timings' message's totals count " + std::to_string(m.timings.totals.failures) +
                      " failures where its jobs' timings so far count " + std::to_string(failures));
        return;
    }
    // An interval that adds time has a row for every job, one in which none
    // of its executions ended too; one of no time (the run's end, when the
    // last interval went before it) only those of its entries.
    const bool longer = m.timings.endSeconds > (m_bTimingsTaken ? m_dLastEndSeconds : 0.0);
    m_Reported = m.timings.totals;
    m_bTimingsTaken = true;
    m_dLastEndSeconds = m.timings.endSeconds;
    m_nJobFailures = failures;
    for (const auto& entry : m.timings.jobs)
        m_Stats.Add(entry.first, entry.second);
    WriteTimings(m.timings.endSeconds, m.timings.jobs, longer);
}

void ConsoleSession::WriteTimings(double endSeconds, const std::vector<std::pair<int, kxmeasure::JobTally>>& entries,
                                  bool everyJob)
{
    // The rows in the order of the jobs, each job's entries as they came.
    std::vector<size_t> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&entries](size_t a, size_t b) { return entries[a].first < entries[b].first; });
    const int step = static_cast<int>(m_nStep + 1);
    const kxmeasure::JobTally none;
    size_t next = 0;
    for (size_t job = 0; job < m_Jobs.size(); ++job) {
        bool written = false;
        for (; next < order.size() && static_cast<size_t>(entries[order[next]].first) == job; ++next) {
            m_Results.Timing(step, endSeconds, m_Jobs[job], entries[order[next]].second);
            written = true;
        }
        if (!written && everyJob)
            m_Results.Timing(step, endSeconds, m_Jobs[job], none);
    }
}

void ConsoleSession::OnLog(const AgentMessage& m, size_t dropped)
{
    std::string head = std::string(LevelName(m.log.level)) + " ";
    if (!m.log.location.empty())
        head += kxproto::Shown(m_Test.Mask(m.log.location)) + ": ";
    const std::string text = KeptText(m.log.text, dropped, "message");
    // Its lines go on indented in log.txt, each behind "agent: " on the
    // screen.
    m_Results.Log(head + kxproto::ShownLines(text, "\t"));
    if (m.log.level == 1)
        return;
    if (m_nShownMessages < kMaxShownMessages)
        m_Err << "agent: " << head << kxproto::ShownLines(text, "agent: ") << std::endl;
    else if (m_nShownMessages == kMaxShownMessages)
        m_Err << "agent: further messages are in " << m_Results.Path() << "/log.txt" << std::endl;
    ++m_nShownMessages;
}

bool ConsoleSession::EndRefusedStep(const AgentMessage& m)
{
    // Once the step's test started, the agent refused no test of the console's.
    if (!m.log.refused || m_bStarted)
        return false;
    EndStep("failed", "The " + m_Agent + " refused the test: " + m_Test.Mask(m.log.text));
    return true;
}

void ConsoleSession::OnProgress(const Totals& t)
{
    m_Progress = t;
    // About one a second of the run's time; one held back is shown a second
    // after the last one shown, or when the step ends.
    m_bProgressHeld = true;
    if (m_dLastProgress < 0 || t.elapsedSeconds - m_dLastProgress >= 1.0)
        ShowProgress();
}

void ConsoleSession::ShowProgress()
{
    const Totals& t = m_Progress;
    m_dLastProgress = t.elapsedSeconds;
    m_ProgressShown = std::chrono::steady_clock::now();
    m_bProgressHeld = false;
    char text[256];
    std::snprintf(text, sizeof text, "[%7.1f s] users %lld/%lld  iterations %lld  executions %lld  failures %lld  errors %lld",
                  t.elapsedSeconds, t.usersRunning, t.users, t.iterations, t.executions, t.failures, t.errors);
    m_Out << text << std::endl;
}

void ConsoleSession::OnResult(const AgentMessage& m, size_t dropped)
{
    const bool setup = m.result.setup;
    const std::vector<std::string>& jobs = setup ? m_SetupJobs : m_Jobs;
    const size_t job = static_cast<size_t>(m.result.job);
    if (job >= jobs.size()) {
        ProtocolError(std::string("the 'result' message names ") + (setup ? "setup job " : "job ") +
                      std::to_string(job) + ", which the test has not");
        return;
    }
    if (!setup && !m.result.text.empty())
        ++m_nPagesArrived;
    m_Results.ResultText(m.result.user, jobs[job], KeptText(m.result.text, dropped, "result"), setup);
}

namespace {

// The totals' failures, with those that are in no job's figures said so,
// for the jobs' table below: failed PostIteration or PostBenchmark steps of
// a run that reported its figures (timed), else those of its setup.
std::string FailuresText(long long failures, long long jobFailures, bool timed)
{
    std::string text = std::to_string(failures) + " failures";
    if (failures > jobFailures)
        text += " (" + std::to_string(failures - jobFailures) +
                (timed ? " of them in no job's row: failed PostIteration or PostBenchmark steps)"
                       : " of them in the setup's jobs)");
    return text;
}

std::string StepLine(const std::string& title, const std::string& status, const std::string& reason,
                     const Totals& totals, long long jobFailures, bool timed, long long pagesLost, double resultWait)
{
    std::string text = title + " " + status;
    if (!reason.empty())
        text += ": " + kxproto::Shown(reason);
    text += "\n" + Fixed(totals.elapsedSeconds, 2) + " s, " + std::to_string(totals.users) + " users, " +
            std::to_string(totals.iterations) + " iterations, " + FailuresText(totals.failures, jobFailures, timed) +
            ", " + std::to_string(totals.errors) + " errors\n";
    if (pagesLost > 0)
        text += "Result pages lost at the stop: " + std::to_string(pagesLost) +
                " (the agent left out what the console had not taken within 4 seconds; see log.txt)\n";
    if (resultWait > 0)
        text += "Users waited " + Fixed(resultWait, 3) +
                " s in all for the console to take result pages (the console bounded the run's rate)\n";
    return text;
}

// Of a step that ended without the agent's word, the result pages whose
// number is not known.
std::string UnknownPagesLine(const std::vector<JobSummary>& jobs, long long arrived)
{
    return "Result pages lost: unknown (the agent did not say; of the " +
           std::to_string(Sum(jobs, &JobSummary::count)) + " executions counted, a page each at most, " + std::to_string(arrived) + " result pages arrived)\n";
}

// null when unknown.
json PagesLostRecord(long long lost) { return lost < 0 ? json(nullptr) : json(lost); }

json JobsRecord(const std::vector<JobSummary>& jobs)
{
    json list = json::array();
    for (const JobSummary& j : jobs) {
        // Without a successful execution there are no times.
        const json avg = j.timed ? json(j.avgMs) : json(nullptr);
        const json p95 = j.timed ? json(j.p95Ms) : json(nullptr);
        list.push_back({{"name", j.name}, {"count", j.count}, {"failures", j.failures}, {"tps", j.tps},
                        {"avg_ms", avg}, {"p95_ms", p95}});
    }
    return list;
}

}  // namespace

int ConsoleSession::Summarise(bool stopRequested)
{
    // The screen may have dropped lines its reader did not take; the
    // summary it never drops.
    kxshell::KeepWhatFollows(m_Out);
    kxshell::KeepWhatFollows(m_Err);
    // The files the run keeps open, and its test, are still the folder's.
    m_Results.CheckKeptFiles();
    ReportResultsFailure();
    NoteResultsFailure(m_Steps.back().outcome);
    std::string status, text;
    json summary;
    ComposeSummary(stopRequested, status, text, summary);
    // Both files or neither: a summary left alone would tell of a run whose
    // results were not written.
    std::string error;
    if (!m_Results.WriteFiles({{"summary.txt", text}, {"summary.json", summary.dump(2) + "\n"}}, error)) {
        m_Err << "zrvconsole: " << error << std::endl;
        m_bResultsFailureShown = true;
        NoteResultsFailure(m_Steps.back().outcome);
        ComposeSummary(stopRequested, status, text, summary);
    }
    m_Out << "\n" << text << "Results: " << m_Results.Path() << std::endl;
    if (m_Results.Failed())
        return kResultsNotWritten;
    if (status == "completed")
        return kCompleted;
    return status == "stopped" ? kStopped : kFailed;
}

void ConsoleSession::ComposeSummary(bool stopRequested, std::string& status, std::string& text, json& summary) const
{
    const Outcome last = m_Steps.empty() ? Outcome() : m_Steps.back().outcome;
    status = last.status;
    // A stop the agent did not see in time still ends the test stopped; a
    // failure is shown as one.
    if (stopRequested && (m_Steps.empty() || status != "failed"))
        status = "stopped";
    text.clear();
    summary = json{{"name", m_Test.name}};
    const bool single = m_Test.steps.size() == 1;
    json steps = json::array();
    json perMinute = json::object();
    for (const StepOutcome& step : m_Steps) {
        const Outcome& outcome = step.outcome;
        const std::string title = single ? "Test '" + kxproto::Shown(m_Test.name) + "'"
                                         : "Step '" + kxproto::Shown(step.name) + "'";
        text += StepLine(title, single ? status : outcome.status, outcome.reason, outcome.totals,
                         Sum(step.jobs, &JobSummary::failures), outcome.timed, outcome.resultPagesLost,
                         outcome.resultWaitSeconds);
        if (outcome.resultPagesLost < 0)
            text += UnknownPagesLine(step.jobs, outcome.pagesArrived);
        if (!step.jobs.empty())
            text += RunStats::Table(step.jobs);
        json stepPerMinute = json::object();
        for (const JobSummary& j : step.jobs)
            if (std::find(m_Test.perMinute.begin(), m_Test.perMinute.end(), j.name) != m_Test.perMinute.end()) {
                text += kxproto::Shown(j.name) + " per minute: " + Fixed(j.tps * 60.0, 1) + "\n";
                stepPerMinute[j.name] = j.tps * 60.0;
            }
        json record{{"name", step.name},
                    {"status", outcome.status},
                    {"totals", TotalsRecord(outcome.totals)},
                    {"result_pages_lost", PagesLostRecord(outcome.resultPagesLost)},
                    {"jobs", JobsRecord(step.jobs)}};
        if (!outcome.reason.empty())
            record["reason"] = outcome.reason;
        if (outcome.resultWaitSeconds > 0)
            record["result_wait_s"] = outcome.resultWaitSeconds;
        if (!stepPerMinute.empty())
            record["per_minute"] = stepPerMinute;
        steps.push_back(record);
        perMinute = stepPerMinute;
    }
    summary["status"] = status;
    if (single) {
        summary["totals"] = TotalsRecord(last.totals);
        summary["result_pages_lost"] = PagesLostRecord(last.resultPagesLost);
        if (last.resultWaitSeconds > 0)
            summary["result_wait_s"] = last.resultWaitSeconds;
        summary["jobs"] = m_Steps.empty() ? json::array() : steps[0]["jobs"];
        if (!perMinute.empty())
            summary["per_minute"] = perMinute;
    } else {
        text = "Test '" + kxproto::Shown(m_Test.name) + "' " + status + "\n" + text;
        summary["steps"] = steps;
    }
    if (!last.reason.empty())
        summary["reason"] = last.reason;
}

}  // namespace zrvconsole
