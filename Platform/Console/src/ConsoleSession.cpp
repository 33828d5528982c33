#include "ConsoleSession.h"

#include "AgentLink.h"
#include "KXProtocolWire.h"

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
    if (!m_Results.Create(m_Options.results, m_Test.name, error)) {
        m_Err << "zrvconsole: " << error << std::endl;
        return kNotRun;
    }
    m_Results.WriteFile("test.json", m_Test.Record().dump(2) + "\n");

    Listener listener;
    if (!listener.Listen(m_Options.listen, m_Options.port, error)) {
        m_Err << "zrvconsole: " << error << std::endl;
        return kNotRun;
    }
    m_Out << "zrvconsole: listening on " << m_Options.listen << ":" << listener.Port() << std::endl;

    int fd = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_Options.waitSeconds);
    while (fd < 0 && interrupts == 0 && std::chrono::steady_clock::now() < deadline) {
        error.clear();
        fd = listener.Accept(200, error);
        if (fd < 0 && error != "no agent connected in time") {
            m_Err << "zrvconsole: " << error << std::endl;
            return kNotRun;
        }
    }
    if (fd < 0) {
        m_Err << "zrvconsole: no agent connected within " << m_Options.waitSeconds << " s" << std::endl;
        return kNotRun;
    }
    LineConnection agent(fd);
    return Converse(agent, interrupts);
}

int ConsoleSession::Converse(LineConnection& agent, const volatile std::sig_atomic_t& interrupts)
{
    std::string line;
    if (agent.ReadLine(line, 10000) != LineConnection::Line) {
        m_Err << "zrvconsole: the agent did not introduce itself" << std::endl;
        return kNotRun;
    }
    try {
        const json hello = json::parse(line);
        m_Out << "zrvconsole: agent on " << hello.value("host", std::string("?")) << " (process "
              << hello.value("pid", 0L) << ") connected" << std::endl;
    } catch (const json::exception&) {
        m_Err << "zrvconsole: the agent's first message is not valid" << std::endl;
        return kNotRun;
    }
    int stopsSent = 0;
    for (size_t i = 0; i < m_Test.steps.size(); ++i) {
        // A stop asked for at any time ends the test: no later step starts,
        // even when the agent completed the step the stop came in.
        if (interrupts > 0)
            break;
        m_Stats = RunStats();
        m_Jobs.clear();
        m_Finished = json();
        m_dLastProgress = -1.0;
        if (!agent.Send(m_Test.Message(i) + "\n")) {
            m_Err << "zrvconsole: cannot send the test to the agent" << std::endl;
            if (i == 0)
                return kNotRun;
            m_Finished = {{"status", "failed"}, {"reason", "The test could not be sent to the agent."}};
        } else {
            const int ended = RunStep(agent, interrupts, stopsSent);
            if (ended == kStopped || (ended == kNotRun && i == 0))
                return ended;
        }
        const std::string status = m_Finished.value("status", std::string("failed"));
        const double seconds = m_Finished.value("totals", json::object()).value("elapsed_s", 0.0);
        m_Steps.push_back({m_Test.stepNames[i], m_Finished, m_Stats.Summaries(seconds)});
        if (status != "completed")
            break;
    }
    return Summarise(interrupts > 0);
}

int ConsoleSession::RunStep(LineConnection& agent, const volatile std::sig_atomic_t& interrupts, int& stopsSent)
{
    std::string line;
    for (;;) {
        if (interrupts > stopsSent) {
            if (stopsSent > 0) {
                m_Err << "zrvconsole: interrupted again; not waiting for the agent" << std::endl;
                return kStopped;
            }
            m_Out << "zrvconsole: stopping the test..." << std::endl;
            agent.Send("{\"type\":\"stop\"}\n");
            stopsSent = 1;
        }
        switch (agent.ReadLine(line, 200)) {
        case LineConnection::Timeout:
            continue;
        case LineConnection::Closed:
            m_Err << "zrvconsole: the agent disconnected before the test ended" << std::endl;
            m_Finished = {{"status", "failed"}, {"reason", "The agent disconnected before the test ended."}};
            return kNotRun;
        case LineConnection::Line:
            if (!Handle(line))
                return kCompleted;
        }
    }
}

bool ConsoleSession::Handle(const std::string& line)
{
    json m;
    try {
        m = json::parse(line);
    } catch (const json::exception&) {
        m_Results.Log("unreadable message from the agent");
        return true;
    }
    try {
        return Dispatch(m);
    } catch (const json::exception&) {
        m_Results.Log("unreadable message from the agent");
        return true;
    }
}

bool ConsoleSession::Dispatch(const json& m)
{
    const std::string type = m.value("type", std::string());
    if (type == "started") {
        m_Jobs = m.value("jobs", std::vector<std::string>());
        // Job names end up on the screen and in file names and contents.
        for (std::string& job : m_Jobs)
            job = m_Test.Mask(job);
        m_Stats.SetJobs(m_Jobs);
        std::string jobs;
        for (const std::string& j : m_Jobs)
            jobs += (jobs.empty() ? "" : ", ") + j;
        m_Out << "zrvconsole: test '" << m_Test.Mask(m.value("name", std::string())) << "' started with "
              << m.value("users", 0) << " users; jobs: " << jobs << std::endl;
    } else if (type == "timings") {
        const double end = m.value("end_s", 0.0);
        for (const json& entry : m.value("jobs", json::array())) {
            int job = -1;
            kxmeasure::JobTally tally;
            std::string error;
            if (!kxproto::ReadTallyEntry(entry, job, tally, error)) {
                m_Results.Log("unreadable timing from the agent: " + error);
                continue;
            }
            m_Stats.Add(job, tally);
            m_Results.Timing(end, static_cast<size_t>(job) < m_Jobs.size() ? m_Jobs[job] : "?", tally);
        }
    } else if (type == "progress") {
        OnProgress(m);
    } else if (type == "log") {
        OnLog(m);
    } else if (type == "result") {
        const int job = m.value("job", -1);
        const std::string name = job >= 0 && static_cast<size_t>(job) < m_Jobs.size() ? m_Jobs[job] : "job";
        m_Results.ResultText(m.value("user", 0), name, m_Test.Mask(m.value("text", std::string())));
    } else if (type == "finished") {
        m_Finished = m;
        return false;
    }
    return true;
}

void ConsoleSession::OnLog(const json& m)
{
    const int level = m.value("level", 3);
    std::string text = std::string(LevelName(level)) + " ";
    if (m.contains("location"))
        text += m.value("location", std::string()) + ": ";
    text += m_Test.Mask(m.value("text", std::string()));
    m_Results.Log(text);
    if (level == 1)
        return;
    if (m_nShownMessages < kMaxShownMessages)
        m_Err << "agent: " << text << std::endl;
    else if (m_nShownMessages == kMaxShownMessages)
        m_Err << "agent: further messages are in " << m_Results.Path() << "/log.txt" << std::endl;
    ++m_nShownMessages;
}

void ConsoleSession::OnProgress(const json& m)
{
    const double elapsed = m.value("elapsed_s", 0.0);
    if (m_dLastProgress >= 0 && elapsed - m_dLastProgress < 1.0)
        return;
    m_dLastProgress = elapsed;
    char text[256];
    std::snprintf(text, sizeof text, "[%7.1f s] users %d/%d  iterations %lld  executions %lld  failures %lld  errors %lld",
                  elapsed, m.value("users_running", 0), m.value("users", 0), m.value("iterations", 0LL),
                  m.value("executions", 0LL), m.value("failures", 0LL), m.value("errors", 0LL));
    m_Out << text << std::endl;
}

namespace {

std::string StepLine(const std::string& title, const std::string& status, const json& finished, const TestFile& test)
{
    const json totals = finished.value("totals", json::object());
    std::string text = title + " " + status;
    if (finished.contains("reason"))
        text += ": " + test.Mask(finished.value("reason", std::string()));
    return text + "\n" + Fixed(totals.value("elapsed_s", 0.0), 2) + " s, " + std::to_string(totals.value("users", 0)) +
           " users, " + std::to_string(totals.value("iterations", 0LL)) + " iterations, " +
           std::to_string(totals.value("failures", 0LL)) + " failures, " + std::to_string(totals.value("errors", 0LL)) +
           " errors\n";
}

json JobsRecord(const std::vector<JobSummary>& jobs)
{
    json list = json::array();
    for (const JobSummary& j : jobs)
        list.push_back({{"name", j.name}, {"count", j.count}, {"failures", j.failures}, {"tps", j.tps},
                        {"avg_ms", j.avgMs}, {"p95_ms", j.p95Ms}});
    return list;
}

}  // namespace

int ConsoleSession::Summarise(bool stopRequested)
{
    const json last = m_Steps.empty() ? json{{"status", "failed"}} : m_Steps.back().finished;
    std::string status = last.value("status", std::string("failed"));
    // A stop the agent did not see in time still ends the test stopped; a
    // failure is shown as one.
    if (stopRequested && (m_Steps.empty() || status != "failed"))
        status = "stopped";
    const bool single = m_Test.steps.size() == 1;
    std::string text;
    json summary{{"name", m_Test.name}};
    json perMinute = json::object();
    for (const StepOutcome& step : m_Steps) {
        const std::string stepStatus = single ? status : step.finished.value("status", std::string("failed"));
        text += StepLine(single ? "Test '" + m_Test.name + "'" : "Step '" + step.name + "'", stepStatus, step.finished,
                         m_Test);
        if (!step.jobs.empty())
            text += RunStats::Table(step.jobs);
        for (const JobSummary& j : step.jobs)
            if (std::find(m_Test.perMinute.begin(), m_Test.perMinute.end(), j.name) != m_Test.perMinute.end()) {
                text += j.name + " per minute: " + Fixed(j.tps * 60.0, 1) + "\n";
                perMinute[j.name] = j.tps * 60.0;
            }
    }
    if (single) {
        summary["status"] = status;
        summary["totals"] = last.value("totals", json::object());
        summary["jobs"] = m_Steps.empty() ? json::array() : JobsRecord(m_Steps.back().jobs);
    } else {
        text = "Test '" + m_Test.name + "' " + status + "\n" + text;
        summary["status"] = status;
        summary["steps"] = json::array();
        for (const StepOutcome& step : m_Steps) {
            json record{{"name", step.name},
                        {"status", step.finished.value("status", std::string("failed"))},
                        {"totals", step.finished.value("totals", json::object())},
                        {"jobs", JobsRecord(step.jobs)}};
            if (step.finished.contains("reason"))
                record["reason"] = m_Test.Mask(step.finished.value("reason", std::string()));
            summary["steps"].push_back(record);
        }
    }
    if (last.contains("reason"))
        summary["reason"] = m_Test.Mask(last.value("reason", std::string()));
    if (!perMinute.empty())
        summary["per_minute"] = perMinute;
    m_Out << "\n" << text << "Results: " << m_Results.Path() << std::endl;
    m_Results.WriteFile("summary.txt", text);
    m_Results.WriteFile("summary.json", summary.dump(2) + "\n");
    if (status == "completed")
        return kCompleted;
    return status == "stopped" ? kStopped : kFailed;
}

}  // namespace zrvconsole
