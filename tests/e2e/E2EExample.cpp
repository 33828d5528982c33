/*
 * Runs the shipped example end to end: a copy of its two files is written to the test's folder
 * with the table renamed, the console is started on it, then an agent with the port the console
 * took. Exit statuses, output and the parsed summary go back to the caller to judge.
 */
#include "E2EExample.h"

#include <gtest/gtest.h>

namespace e2e {

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again: "aa" with "a" to "aa" gives "aaaa".
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

ExampleRun RunExample(const TempDir& dir, const nlohmann::ordered_json& profile, const std::string& table, int users,
                      int iterations)
{
    nlohmann::ordered_json test =
        nlohmann::ordered_json::parse(Replace(ReadFile(SourceDir() + "/examples/orders.json"), "kx_orders", table));
    test["profile"] = profile;
    test["users"] = users;
    test.erase("duration");
    test["iterations"] = iterations;
    WriteFile(dir / "orders.json", test.dump(2));
    WriteFile(dir / "orders-setup.xml",
              Replace(ReadFile(SourceDir() + "/examples/orders-setup.xml"), "kx_orders", table));

    ExampleRun run;
    ConsoleRun console = StartConsole(dir, dir / "orders.json");
    EXPECT_GT(console.port, 0) << console.process->Stderr();
    WriteAgentConfig(dir / "home", 10);
    Process agent({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)}, {{"HOME", dir / "home"}},
                  dir.Path(), "agent");
    run.consoleStatus = console.process->Wait(120000);
    run.agentStatus = agent.Wait(30000);
    run.consoleOut = console.process->Stdout();
    run.consoleErr = console.process->Stderr();
    run.agentErr = agent.Stderr();
    run.results = ResultsFolder(dir);
    const std::string summary = ReadFile(run.results + "/summary.json");
    // An empty text would make parse throw; the summary then stays null.
    if (!summary.empty())
        run.summary = nlohmann::json::parse(summary);
    return run;
}

}  // namespace e2e
