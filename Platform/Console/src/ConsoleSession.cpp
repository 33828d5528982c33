#include "ConsoleSession.h"

#include "AgentLink.h"
#include "AgentMessage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace zrvconsole {

using json = nlohmann::json;

const char kUsage[] =
    "Usage: zrvconsole [--listen ADDRESS] [--port N] [--results FOLDER] [--wait SECONDS] TEST.json\n"
    "Waits for an agent (zrvagent -c ADDRESS -p N), runs the test on it and prints its summary.\n"
    "  --listen   address to listen on (default 127.0.0.1)\n"
    "  --port     port to listen on; 0 takes a free one (default 4568)\n"
    "  --results  folder below which the run's results are written (default results)\n"
    "  --wait     seconds to wait for the agent (default 60)\n"
    "Exit status: 0 completed, 1 failed, 2 not run, 3 stopped.\n";

namespace {

const int kMaxShownMessages = 20;
const int kMaxShownProtocolErrors = 5;
const int kHelloSeconds = 10;
// How long the agent has to send its outcome once the console asked it to
// stop: its users have 10 seconds after the stop, and what it then holds
// for the console 4 more.
const int kStopOutcomeSeconds = 20;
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
    m_Results.WriteFile("test.json", m_Test.Record().dump(2) + "\n");

    int ended = kNotRun;
    Listener listener;
    if (!listener.Listen(m_Options.listen, m_Options.port, error)) {
        m_Err << "zrvconsole: " << error << std::endl;
    } else {
        m_Out << "zrvconsole: listening on " << m_Options.listen << ":" << listener.Port() << std::endl;
        const int fd = WaitForAgent(listener, interrupts);
        if (fd >= 0) {
            LineConnection agent(fd);
            ended = Converse(agent, listener, interrupts);
        } else if (interrupts > 0) {
            ended = kStopped;
        }
    }
    if (!m_bSent) {
        m_Results.Discard();
        if (ended == kStopped)
            m_Out << "\nTest '" << m_Test.name << "' stopped before an agent took it; no results were written."
                  << std::endl;
    }
    return ended;
}

int ConsoleSession::WaitForAgent(Listener& listener, const volatile std::sig_atomic_t& interrupts)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_Options.waitSeconds);
    while (interrupts == 0 && std::chrono::steady_clock::now() < deadline) {
        std::string error;
        const int fd = listener.Accept(200, error);
        if (fd >= 0)
            return fd;
        if (!error.empty()) {
            m_Err << "zrvconsole: " << error << std::endl;
            return -1;
        }
    }
    if (interrupts == 0)
        m_Err << "zrvconsole: no agent connected within " << m_Options.waitSeconds << " s" << std::endl;
    return -1;
}

int ConsoleSession::ReadHello(LineConnection& agent, Listener& listener,
                              const volatile std::sig_atomic_t& interrupts, AgentMessage& hello)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kHelloSeconds);
    std::string line, error;
    for (;;) {
        if (interrupts > 0)
            return kStopped;
        listener.TurnAway(BusyLine());
        if (std::chrono::steady_clock::now() >= deadline) {
            m_Err << "zrvconsole: the agent did not introduce itself within " << kHelloSeconds << " s" << std::endl;
            return kNotRun;
        }
        switch (agent.ReadLine(line, 200)) {
        case LineConnection::Timeout:
            continue;
        case LineConnection::Closed:
            m_Err << "zrvconsole: the agent closed the connection before it introduced itself" << std::endl;
            return kNotRun;
        case LineConnection::TooLong:
            error = "a message is longer than " + std::to_string(kxproto::kMaxLineBytes >> 20) + " MiB";
            break;
        case LineConnection::Line:
            if (ReadAgentMessage(line, hello, error) && hello.kind != AgentMessage::Hello)
                error = "the first message is not a 'hello'";
            break;
        }
        if (error.empty())
            return kCompleted;
        m_Err << "zrvconsole: protocol error: " << m_Test.Mask(error) << "; the agent is not taken" << std::endl;
        return kNotRun;
    }
}

int ConsoleSession::Converse(LineConnection& agent, Listener& listener, const volatile std::sig_atomic_t& interrupts)
{
    AgentMessage hello;
    const int introduced = ReadHello(agent, listener, interrupts, hello);
    if (introduced != kCompleted)
        return introduced;
    m_Agent = "agent on " + m_Test.Mask(hello.hello.host) + ", process " + std::to_string(hello.hello.pid);
    m_Out << "zrvconsole: " << m_Agent << " connected" << std::endl;
    int stopsSent = 0;
    for (size_t i = 0; i < m_Test.steps.size(); ++i) {
        // A stop asked for at any time ends the test: no later step starts,
        // even when the agent completed the step the stop came in.
        if (interrupts > 0)
            break;
        StartStep(i);
        StepEnd end = Finished;
        if (!agent.Send(m_Test.Message(i) + "\n", &interrupts)) {
            m_Err << "zrvconsole: cannot send the test to the agent" << std::endl;
            if (!m_bSent)
                return interrupts > 0 ? kStopped : kNotRun;
            EndStep("failed", "The test could not be sent to the agent.");
            end = AgentLost;
        } else {
            m_bSent = true;
            end = RunStep(agent, listener, interrupts, stopsSent);
        }
        RecordStep();
        if (end != Finished || m_Steps.back().outcome.status != "completed")
            break;
    }
    if (!m_bSent)
        return interrupts > 0 ? kStopped : kNotRun;
    return Summarise(interrupts > 0);
}

void ConsoleSession::StartStep(size_t step)
{
    m_nStep = step;
    m_Stats = RunStats();
    m_Jobs.clear();
    m_Finished = Outcome();
    m_Progress = Totals();
    m_Reported = Totals();
    m_Text = OpenText();
    m_ProtocolError.clear();
    m_dLastProgress = -1.0;
}

void ConsoleSession::EndStep(const std::string& status, const std::string& reason)
{
    m_Finished.status = status;
    m_Finished.reason = reason;
    m_Finished.totals = m_Reported;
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
    m_Steps.push_back({m_Test.stepNames[m_nStep], outcome, m_Stats.Summaries(outcome.totals.elapsedSeconds)});
}

ConsoleSession::StepEnd ConsoleSession::RunStep(LineConnection& agent, Listener& listener,
                                                const volatile std::sig_atomic_t& interrupts, int& stopsSent)
{
    std::string line;
    for (;;) {
        if (interrupts > stopsSent) {
            if (stopsSent > 0) {
                m_Err << "zrvconsole: interrupted again; not waiting for the agent" << std::endl;
                EndStep("stopped", "The console did not wait for the agent to end the test.");
                return Abandoned;
            }
            m_Out << "zrvconsole: stopping the test..." << std::endl;
            agent.Send("{\"type\":\"stop\"}\n");
            stopsSent = 1;
            m_StopSent = std::chrono::steady_clock::now();
        }
        if (stopsSent > 0 && std::chrono::steady_clock::now() - m_StopSent > std::chrono::seconds(kStopOutcomeSeconds)) {
            const std::string why =
                "it sent no outcome within " + std::to_string(kStopOutcomeSeconds) + " seconds of the stop.";
            m_Err << "zrvconsole: the " << m_Agent << " is lost: " << why << std::endl;
            EndStep("failed", "The " + m_Agent + " was lost before the test ended: " + why);
            return AgentLost;
        }
        listener.TurnAway(BusyLine());
        switch (agent.ReadLine(line, 200)) {
        case LineConnection::Timeout:
            continue;
        case LineConnection::Closed:
            m_Err << "zrvconsole: the " << m_Agent << " was lost before the test ended" << std::endl;
            EndStep("failed", "The " + m_Agent + " was lost before the test ended: it closed the connection.");
            return AgentLost;
        case LineConnection::TooLong:
            ProtocolError("a message is longer than " + std::to_string(kxproto::kMaxLineBytes >> 20) + " MiB");
            m_Err << "zrvconsole: the connection to the " << m_Agent << " is ended" << std::endl;
            EndStep("failed", "The " + m_Agent + " was lost before the test ended: the console ended the connection.");
            return AgentLost;
        case LineConnection::Line:
            if (!Handle(line))
                return Finished;
        }
    }
}

bool ConsoleSession::Handle(const std::string& line)
{
    AgentMessage m;
    std::string error;
    if (!ReadAgentMessage(line, m, error)) {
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
        if (m.log.more)
            BeginText(m);
        else
            OnLog(m, 0);
        break;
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
        if (m_Text.open) {
            ProtocolError("the test finished while the text of a '" + m_Text.head.type + "' message was still coming");
            m_Text = OpenText();
        }
        m_Finished.status = m.finished.status;
        m_Finished.reason = m_Test.Mask(m.finished.reason);
        m_Finished.totals = m.finished.totals;
        m_Finished.resultPagesLost = m.finished.resultPagesLost;
        m_Finished.resultWaitSeconds = m.finished.resultWaitSeconds;
        return false;
    case AgentMessage::Hello:
    case AgentMessage::Other:
        m_Results.Log("a message of type '" + m_Test.Mask(m.type) + "' is ignored");
        break;
    }
    return true;
}

void ConsoleSession::ProtocolError(const std::string& error)
{
    const std::string text = m_Test.Mask(error);
    m_Results.Log("PROTOCOL ERROR " + text);
    if (m_nProtocolErrors < kMaxShownProtocolErrors)
        m_Err << "zrvconsole: protocol error: " << text << std::endl;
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
    if (m.text.more)
        return;
    OpenText done = std::move(m_Text);
    m_Text = OpenText();
    // One cut short at a stop is kept nowhere: the agent counts it.
    if (m.text.cut)
        return;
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
    m_Jobs = std::move(m.started.jobs);
    // Job names end up on the screen and in file names and contents.
    for (std::string& job : m_Jobs)
        job = m_Test.Mask(job);
    m_Stats.SetJobs(m_Jobs);
    m_Results.SetJobs(m_Jobs);
    m_Reported.users = m.started.users;
    std::string jobs;
    for (const std::string& j : m_Jobs)
        jobs += (jobs.empty() ? "" : ", ") + j;
    m_Out << "zrvconsole: test '" << m_Test.Mask(m.started.name) << "' started with " << m.started.users
          << " users; jobs: " << jobs << std::endl;
}

void ConsoleSession::OnTimings(const AgentMessage& m)
{
    m_Reported = m.timings.totals;
    for (const auto& entry : m.timings.jobs) {
        // A timing of a job the agent did not name would be in no summary.
        if (static_cast<size_t>(entry.first) >= m_Jobs.size()) {
            ProtocolError("the 'timings' message names job " + std::to_string(entry.first) +
                          ", which the test has not");
            continue;
        }
        m_Stats.Add(entry.first, entry.second);
        m_Results.Timing(static_cast<int>(m_nStep + 1), m.timings.endSeconds, m_Jobs[entry.first], entry.second);
    }
}

void ConsoleSession::OnLog(const AgentMessage& m, size_t dropped)
{
    std::string text = std::string(LevelName(m.log.level)) + " ";
    if (!m.log.location.empty())
        text += m_Test.Mask(m.log.location) + ": ";
    text += KeptText(m.log.text, dropped, "message");
    m_Results.Log(text);
    if (m.log.level == 1)
        return;
    if (m_nShownMessages < kMaxShownMessages)
        m_Err << "agent: " << text << std::endl;
    else if (m_nShownMessages == kMaxShownMessages)
        m_Err << "agent: further messages are in " << m_Results.Path() << "/log.txt" << std::endl;
    ++m_nShownMessages;
}

void ConsoleSession::OnProgress(const Totals& t)
{
    m_Progress = t;
    if (m_dLastProgress >= 0 && t.elapsedSeconds - m_dLastProgress < 1.0)
        return;
    m_dLastProgress = t.elapsedSeconds;
    char text[256];
    std::snprintf(text, sizeof text, "[%7.1f s] users %lld/%lld  iterations %lld  executions %lld  failures %lld  errors %lld",
                  t.elapsedSeconds, t.usersRunning, t.users, t.iterations, t.executions, t.failures, t.errors);
    m_Out << text << std::endl;
}

void ConsoleSession::OnResult(const AgentMessage& m, size_t dropped)
{
    // A text cut short at a stop is no page; the agent counts it as lost.
    if (m.result.cut)
        return;
    const int job = m.result.job;
    const std::string name = static_cast<size_t>(job) < m_Jobs.size() ? m_Jobs[job] : "job";
    m_Results.ResultText(m.result.user, name, KeptText(m.result.text, dropped, "result"));
}

namespace {

std::string StepLine(const std::string& title, const std::string& status, const std::string& reason,
                     const Totals& totals, long long pagesLost, double resultWait)
{
    std::string text = title + " " + status;
    if (!reason.empty())
        text += ": " + reason;
    text += "\n" + Fixed(totals.elapsedSeconds, 2) + " s, " + std::to_string(totals.users) + " users, " +
            std::to_string(totals.iterations) + " iterations, " + std::to_string(totals.failures) + " failures, " +
            std::to_string(totals.errors) + " errors\n";
    if (pagesLost > 0)
        text += "Result pages lost at the stop: " + std::to_string(pagesLost) +
                " (the agent left out what the console had not taken within 4 seconds; see log.txt)\n";
    if (resultWait > 0)
        text += "Users waited " + Fixed(resultWait, 3) +
                " s in all for the console to take result pages (the console bounded the run's rate)\n";
    return text;
}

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
    const Outcome last = m_Steps.empty() ? Outcome() : m_Steps.back().outcome;
    std::string status = last.status;
    // A stop the agent did not see in time still ends the test stopped; a
    // failure is shown as one.
    if (stopRequested && (m_Steps.empty() || status != "failed"))
        status = "stopped";
    const bool single = m_Test.steps.size() == 1;
    std::string text;
    json summary{{"name", m_Test.name}};
    json steps = json::array();
    json perMinute = json::object();
    for (const StepOutcome& step : m_Steps) {
        const Outcome& outcome = step.outcome;
        text += StepLine(single ? "Test '" + m_Test.name + "'" : "Step '" + step.name + "'",
                         single ? status : outcome.status, outcome.reason, outcome.totals, outcome.resultPagesLost,
                         outcome.resultWaitSeconds);
        if (!step.jobs.empty())
            text += RunStats::Table(step.jobs);
        json stepPerMinute = json::object();
        for (const JobSummary& j : step.jobs)
            if (std::find(m_Test.perMinute.begin(), m_Test.perMinute.end(), j.name) != m_Test.perMinute.end()) {
                text += j.name + " per minute: " + Fixed(j.tps * 60.0, 1) + "\n";
                stepPerMinute[j.name] = j.tps * 60.0;
            }
        json record{{"name", step.name},
                    {"status", outcome.status},
                    {"totals", TotalsRecord(outcome.totals)},
                    {"result_pages_lost", outcome.resultPagesLost},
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
        summary["result_pages_lost"] = last.resultPagesLost;
        if (last.resultWaitSeconds > 0)
            summary["result_wait_s"] = last.resultWaitSeconds;
        summary["jobs"] = m_Steps.empty() ? json::array() : steps[0]["jobs"];
        if (!perMinute.empty())
            summary["per_minute"] = perMinute;
    } else {
        text = "Test '" + m_Test.name + "' " + status + "\n" + text;
        summary["steps"] = steps;
    }
    if (!last.reason.empty())
        summary["reason"] = last.reason;
    m_Out << "\n" << text << "Results: " << m_Results.Path() << std::endl;
    m_Results.WriteFile("summary.txt", text);
    m_Results.WriteFile("summary.json", summary.dump(2) + "\n");
    if (status == "completed")
        return kCompleted;
    return status == "stopped" ? kStopped : kFailed;
}

}  // namespace zrvconsole
