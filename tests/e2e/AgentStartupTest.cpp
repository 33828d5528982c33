// The agent's start-up as a process: its fatal messages, the configuration
// it writes from its command line, and how it finds (or misses) its console.
#include "E2EProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace e2e {
namespace {

std::string Agent() { return BinDir() + "/zrvagent"; }

// Whether the process catches SIGTERM, SIGINT and SIGHUP by now.
bool CatchesStopSignals(int pid)
{
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("SigCgt:");
    if (at == std::string::npos)
        return false;
    const unsigned long long mask = std::stoull(status.substr(at + 7), nullptr, 16);
    for (const int signo : {SIGTERM, SIGINT, SIGHUP})
        if (!(mask & (1ULL << (signo - 1))))
            return false;
    return true;
}

// A test the agent refuses at once: no database is needed to see it arrive.
void WriteQuickTest(const TempDir& dir)
{
    WriteFile(dir / "test.json", R"({"name":"quick","profile":{"driver":99},"iterations":1,
                                     "jobs":[{"class":"CSQLStatementXact"}]})");
}

// A console on port with that test; it ends with status 1 (the test failed)
// once an agent has run it.
void ExpectQuickTestRuns(const TempDir& dir, int port, const std::string& name)
{
    Process console({BinDir() + "/zrvconsole", "--port", std::to_string(port), "--results", dir / "results",
                     dir / "test.json"},
                    {}, dir.Path(), name);
    EXPECT_EQ(console.Wait(30000), 1);
    EXPECT_NE(console.Stdout().find("connected"), std::string::npos) << console.Stdout();
    EXPECT_NE(console.Stdout().find("No driver with the number 99 is installed."), std::string::npos)
        << console.Stdout() << console.Stderr();
}

TEST(AgentStartup, AConfigurationFolderThatCannotBeMadeEndsTheStart)
{
    TempDir dir;
    WriteFile(dir / "home", "a file where the home folder should be");
    Process agent({Agent()}, {{"HOME", dir / "home"}}, dir.Path(), "agent");
    EXPECT_EQ(agent.Wait(20000), 255);
    EXPECT_EQ(agent.Stdout(), "Fatal Error: Error setting configuration directory.\n");
}

TEST(AgentStartup, ASQLCoreLibraryThatCannotBeLoadedEndsTheStart)
{
    TempDir dir;
    // The core is loaded from the folder given to the dynamic loader, and
    // looks for the SQL core library beside itself first.
    std::system(("cp '" + BinDir() + "/libKXCore.so' '" + dir.Path() + "/'").c_str());
    WriteFile(dir / "libKXDBCore.so", "not a library");
    WriteAgentConfig(dir / "home", 0);
    Process agent({Agent()}, {{"HOME", dir / "home"}, {"LD_LIBRARY_PATH", dir.Path()}}, dir.Path(), "agent");
    EXPECT_EQ(agent.Wait(20000), 255);
    EXPECT_EQ(agent.Stdout(), "Error: unable to loading KXDBCore.\n");
    EXPECT_NE(agent.Stderr().find("Initializing..."), std::string::npos);
}

TEST(AgentStartup, TheCommandLineWritesOnlyValidConsoleSettings)
{
    struct Case {
        std::vector<std::string> args;
        std::string port;      // ConsolePort afterwards
        std::string server;    // ConsoleServer afterwards
        std::string target;    // where the agent then looked for its console
    };
    const int closed = FreePort();
    const std::string closedText = std::to_string(closed);
    const std::vector<Case> cases = {
        {{"-p", "70000"}, "1234", "old.example", "The console port 70000 is not a valid port number."},
        {{"-p", "0"}, "1234", "old.example", "The console port 0 is not a valid port number."},
        {{"-c", "", "-p", closedText}, closedText, "old.example", "localhost:" + closedText},
        {{"-c", "127.0.0.1", "-p", closedText}, closedText, "127.0.0.1", "127.0.0.1:" + closedText},
    };
    for (const Case& c : cases) {
        std::string args;
        for (const std::string& a : c.args)
            args += "[" + a + "]";
        SCOPED_TRACE(args);
        TempDir dir;
        WriteAgentConfig(dir / "home", 0, "ConsolePort=1234\nConsoleServer=old.example\n");
        std::vector<std::string> argv{Agent()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Process agent(argv, {{"HOME", dir / "home"}}, dir.Path(), "agent");
        EXPECT_EQ(agent.Wait(30000), 1);
        const std::string config = AgentConfig(dir / "home");
        EXPECT_NE(config.find("ConsolePort=" + c.port + "\n"), std::string::npos) << config;
        EXPECT_NE(config.find("ConsoleServer=" + c.server + "\n"), std::string::npos) << config;
        EXPECT_NE(agent.Stderr().find(std::string("Fatal Error: ")), std::string::npos) << agent.Stderr();
        EXPECT_NE(agent.Stderr().find(c.target), std::string::npos) << agent.Stderr();
    }
}

// A command line the agent cannot read ends its start as any failed start
// does (the toolkit's failure code), with the toolkit's message and the
// usage text, before it looks for a console.
TEST(AgentStartup, ACommandLineItCannotReadEndsTheAgentWithStatus255)
{
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-x"}, "Unknown option 'x'"},
        {{"--help"}, "Unknown long option 'help'"},
        {{"-p", "4568x"}, "'4568x' is not a correct numeric value for option 'p'."},
        {{"-s", "127.0.0.1"}, "Unexpected parameter '127.0.0.1'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        WriteAgentConfig(dir / "home", 0);
        std::vector<std::string> argv{Agent()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Process agent(argv, {{"HOME", dir / "home"}}, dir.Path(), "agent");
        EXPECT_EQ(agent.Wait(20000), 255);
        EXPECT_NE(agent.Stderr().find(c.message), std::string::npos) << agent.Stderr();
        EXPECT_NE(agent.Stderr().find("Usage: zrvagent [-s] [-c <str>] [-p <num>]\n"), std::string::npos)
            << agent.Stderr();
        EXPECT_EQ(agent.Stderr().find("Initializing..."), std::string::npos) << agent.Stderr();
    }
}

// The stop signals are the agent's from before its libraries start up (the
// toolkit's start takes a while on a loaded machine): a signal at any moment
// of the start ends it as it documents, never by the default action.
TEST(AgentStartup, TheStopSignalsAreCaughtBeforeTheLibrariesStart)
{
    TempDir dir;
    WriteAgentConfig(dir / "home", 0);
    // A sanitizer's runtime lets another library be preloaded before it.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    Process agent({Agent(), "-c", "127.0.0.1", "-p", std::to_string(FreePort())},
                  {{"HOME", dir / "home"},
                   {"LD_PRELOAD", KX_START_PROBE},
                   {"KX_START_PROBE_FILE", dir / "caught"},
                   {"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":verify_asan_link_order=0"}},
                  dir.Path(), "agent");
    EXPECT_EQ(agent.Wait(30000), 1) << agent.Stderr();
    const std::string caught = ReadFile(dir / "caught");
    ASSERT_EQ(caught.rfind("SigCgt:", 0), 0u) << caught;
    const unsigned long long mask = std::stoull(caught.substr(7), nullptr, 16);
    for (const int signo : {SIGTERM, SIGINT, SIGHUP})
        EXPECT_TRUE(mask & (1ULL << (signo - 1))) << ::sigabbrev_np(signo) << " is not caught: " << caught;

    // Signals at moments of the start, from the moment the agent catches
    // them (before its libraries start) on: each gets the agent's own end,
    // as one during its wait for the console does.
    WriteAgentConfig(dir / "home", 30);
    for (int ms = 0; ms <= 40; ms += 4) {
        SCOPED_TRACE("SIGTERM " + std::to_string(ms) + " ms after the stop signals are caught");
        Process early({Agent(), "-c", "127.0.0.1", "-p", std::to_string(FreePort())}, {{"HOME", dir / "home"}},
                      dir.Path(), "early");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (early.Running() && !CatchesStopSignals(early.Pid()))
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "the agent never caught its stop signals";
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        early.Signal(SIGTERM);
        EXPECT_EQ(early.Wait(30000), 0) << early.Stderr();
        EXPECT_NE(early.Stderr().find("Interrupted"), std::string::npos) << early.Stderr();
    }
}

TEST(AgentStartup, WithoutAConsoleTheAgentRetriesThenFailsClearly)
{
    TempDir dir;
    const int port = FreePort();
    WriteAgentConfig(dir / "home", 2);
    Process agent({Agent(), "-c", "127.0.0.1", "-p", std::to_string(port)}, {{"HOME", dir / "home"}}, dir.Path(),
                  "agent");
    EXPECT_EQ(agent.Wait(30000), 1);
    EXPECT_NE(agent.Stderr().find("Waiting for the console at 127.0.0.1:" + std::to_string(port)), std::string::npos);
    EXPECT_NE(agent.Stderr().find("Fatal Error: Unable to connect to the console at 127.0.0.1:" + std::to_string(port)),
              std::string::npos)
        << agent.Stderr();
}

TEST(AgentStartup, AnAgentStartedBeforeItsConsoleConnectsWhenItComes)
{
    TempDir dir;
    const int port = FreePort();
    WriteAgentConfig(dir / "home", 30);
    WriteQuickTest(dir);
    Process agent({Agent(), "-s", "-c", "127.0.0.1", "-p", std::to_string(port)}, {{"HOME", dir / "home"}},
                  dir.Path(), "agent");
    ASSERT_TRUE(WaitFor([&] { return agent.Stderr().find("Waiting for the console") != std::string::npos; }, 20000));
    ExpectQuickTestRuns(dir, port, "console");
    EXPECT_EQ(agent.Wait(30000), 0);
}

TEST(AgentStartup, WithoutAutoShutdownTheAgentServesTheNextConsoleThenEndsWhenNoneComes)
{
    TempDir dir;
    const int port = FreePort();
    WriteAgentConfig(dir / "home", 3);
    WriteQuickTest(dir);
    Process agent({Agent(), "-c", "127.0.0.1", "-p", std::to_string(port)}, {{"HOME", dir / "home"}}, dir.Path(),
                  "agent");
    for (const char* name : {"first", "second"}) {
        SCOPED_TRACE(name);
        ExpectQuickTestRuns(dir, port, name);
    }
    // No test was cut short, so running out of consoles is no failure.
    EXPECT_EQ(agent.Wait(30000), 0) << agent.Stderr();
    EXPECT_NE(agent.Stderr().find("Unable to connect to the console"), std::string::npos) << agent.Stderr();
}

}  // namespace
}  // namespace e2e
