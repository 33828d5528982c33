// Loads through consoles and agents as users run them: one agent with a
// console of its own per test file, started at once and awaited later, and
// a fresh load's tables to compare loads with.
#pragma once

#include "E2EProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

// One agent with a console of its own, running one test file (its profile
// names the database through KX_PG_DATABASE); settings adds lines to the
// agent's section Settings.
class AgentRun {
public:
    AgentRun(const nlohmann::ordered_json& test, const std::string& database, const std::string& settings = "");

    // Waits for both; the console's exit status, the run's log and its
    // summary (an empty object without one).
    int Finish(std::string& log, nlohmann::json& summary);
    // Both ended with success; the output when not.
    ::testing::AssertionResult Succeeded();
    // Kills the agent and the console at once (SIGKILL), as when their
    // machine goes down, and waits for their end.
    void Kill();
    // Stops the test from the console (SIGINT) and waits for both.
    void Stop();

private:
    TempDir m_Dir;
    ConsoleRun m_Console;
    std::unique_ptr<Process> m_Agent;
};

// A test of one step of the shipped example (examples/<example>.json, its
// profile and benchmark library): one user running the benchmark's jobs as
// set `set` of `sets` at the scale.
nlohmann::ordered_json BenchmarkTest(const std::string& example, double scale, const std::vector<int>& jobs,
                                     int set = 1, int sets = 1);

// The contents of the tables named by the LIKE pattern after a fresh load
// of one set at the scale into a database of its own (dropped after): the
// create jobs, then the load jobs. Loaded once per process.
const std::map<std::string, std::string>& FreshLoad(const std::string& example, double scale,
                                                    const std::vector<int>& createJobs,
                                                    const std::vector<int>& loadJobs, const std::string& pattern);

// The lines of a run's log of the level ("ERROR", "CRITICAL").
std::vector<std::string> LogLines(const std::string& log, const std::string& level);

}  // namespace e2e
