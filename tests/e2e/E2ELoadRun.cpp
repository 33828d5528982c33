/*
 * Runs load tests through real console and agent processes and gathers what they leave behind.
 * AgentRun writes the test into its temporary folder, starts the console and points the agent at
 * the port the console reports; both then run beside the caller until Finish, Succeeded, Kill or
 * Stop awaits them. BenchmarkTest builds the test to run. FreshLoad combines the two to fill a
 * temporary PostgreSQL database and keeps the digests of its tables for later calls in the same
 * process.
 */
#include "E2ELoadRun.h"

#include "E2ESession.h"

#include <signal.h>

#include <sstream>

namespace e2e {

AgentRun::AgentRun(const nlohmann::ordered_json& test, const std::string& database, const std::string& settings)
{
    WriteFile(m_Dir / "test.json", test.dump(2));
    m_Console = StartConsole(m_Dir, m_Dir / "test.json", {{"KX_PG_DATABASE", database}});
    EXPECT_GT(m_Console.port, 0) << m_Console.process->Stderr();
    WriteAgentConfig(m_Dir / "home", 10, settings);
    m_Agent.reset(new Process({BinDir() + "/zrvagent", "-s", "-p", std::to_string(m_Console.port)},
                              {{"HOME", m_Dir / "home"}}, m_Dir.Path(), "agent"));
}

int AgentRun::Finish(std::string& log, nlohmann::json& summary)
{
    const int console = m_Console.process->Wait(180000);
    EXPECT_EQ(m_Agent->Wait(30000), 0) << m_Agent->Stderr();
    log = ReadFile(ResultsFolder(m_Dir) + "/log.txt");
    const std::string text = ReadFile(ResultsFolder(m_Dir) + "/summary.json");
    summary = nlohmann::json::parse(text, nullptr, false);
    // A missing or broken summary parses to a discarded value instead of throwing, and is replaced
    // here so that callers can look up fields.
    if (!summary.is_object())
        summary = nlohmann::json::object();
    return console;
}

::testing::AssertionResult AgentRun::Succeeded()
{
    const int console = m_Console.process->Wait(180000);
    const int agent = m_Agent->Wait(30000);
    if (console == 0 && agent == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "console " << console << ", agent " << agent << "\n"
                                         << m_Console.process->Stdout() << m_Console.process->Stderr()
                                         << m_Agent->Stderr();
}

void AgentRun::Kill()
{
    // Both are signalled before either is awaited, so neither gets time to react to the other's
    // end.
    m_Agent->Signal(SIGKILL);
    m_Console.process->Signal(SIGKILL);
    m_Agent->Wait(30000);
    m_Console.process->Wait(30000);
}

void AgentRun::Stop()
{
    // Only the console is signalled; the agent has to end by itself, with status 0.
    m_Console.process->Signal(SIGINT);
    m_Console.process->Wait(60000);
    EXPECT_EQ(m_Agent->Wait(60000), 0) << m_Agent->Stderr();
}

nlohmann::ordered_json BenchmarkTest(const std::string& example, double scale, const std::vector<int>& jobs, int set,
                                     int sets)
{
    nlohmann::ordered_json test = nlohmann::ordered_json::parse(ReadFile(SourceDir() + "/examples/" + example + ".json"));
    // Read before the steps are erased; the single benchmark entry below takes their place.
    const std::string library = test["steps"][0]["benchmark"]["library"];
    test.erase("steps");
    test.erase("per_minute");
    test["scale"] = scale;
    test["users"] = 1;
    test["iterations"] = 1;
    test["benchmark"] = {{"library", library}, {"jobs", jobs}, {"set_number", set}, {"set_count", sets}};
    return test;
}

const std::map<std::string, std::string>& FreshLoad(const std::string& example, double scale,
                                                    const std::vector<int>& createJobs,
                                                    const std::vector<int>& loadJobs, const std::string& pattern)
{
    static std::map<std::string, std::map<std::string, std::string>> loads;
    std::ostringstream key;
    key << example << "@" << scale << ":" << pattern << ":" << nlohmann::json(loadJobs).dump();
    // Entries of a map do not move, so the reference stays valid; an empty entry means not loaded
    // yet.
    std::map<std::string, std::string>& contents = loads[key.str()];
    if (contents.empty()) {
        const PgDatabase database("kx_fresh_" + example + "_");
        // Succeeded awaits each run before the next one starts, so the load jobs find what the
        // create jobs made.
        for (const std::vector<int>& jobs : {createJobs, loadJobs})
            EXPECT_TRUE(AgentRun(BenchmarkTest(example, scale, jobs), database.Name()).Succeeded());
        contents = PgTableDigests(database.Name(), pattern);
        EXPECT_FALSE(contents.empty());
    }
    return contents;
}

std::vector<std::string> LogLines(const std::string& log, const std::string& level)
{
    std::vector<std::string> found;
    std::istringstream lines(log);
    // The space belongs to the match: "ERROR" finds "ERROR x" but not "ERRORS x".
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, level.size() + 1, level + " ") == 0)
            found.push_back(line);
    return found;
}

}  // namespace e2e
