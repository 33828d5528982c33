// Text from outside - a database's error, what a peer sends, the test
// file's names and values, the agent's home and host - is shown as text
// wherever the console and the agent write it: no byte a terminal or viewer
// acts on (a control character, one that reorders or breaks a line) reaches
// the screen, the agent's standard error, its log file, log.txt or
// summary.txt, and no line of that text begins a line of its own.
#include "E2EFakeAgent.h"
#include "E2ERun.h"
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

// The forged line each text carries.
const char kForged[] = "zrvconsole: test forged completed";

enum class Source {
    Database,      // the error of a job that casts the text to a number
    Raised,        // the error a job raises with the text as its message
    Peer,          // the host a peer's hello names, and the place its log message names
    Names,         // the test's name and its first step's
    NotTaken,      // the test's name, the test stopped before an agent took it
    Variable,      // the name of an unset variable a setting expands
    MissingFile,   // the name of an attached file that is not there
    Home,          // the agent's home ($HOME), which holds its log file
    HostName,      // the agent's host name (root: a host name of its own)
    ConsoleHost,   // the console host (-c) the agent does not find
};

struct Case {
    const char* name;
    Source source;
    std::string text;
    // Output -> what it shows of the text.
    std::map<std::string, std::string> shows;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The characters beyond ASCII that reorder or break a line.
const struct {
    int code;
    const char* utf8;
} kLineControls[] = {
    {0x061C, "\xd8\x9c"},     {0x200E, "\xe2\x80\x8e"}, {0x200F, "\xe2\x80\x8f"}, {0x2028, "\xe2\x80\xa8"},
    {0x2029, "\xe2\x80\xa9"}, {0x202A, "\xe2\x80\xaa"}, {0x202B, "\xe2\x80\xab"}, {0x202C, "\xe2\x80\xac"},
    {0x202D, "\xe2\x80\xad"}, {0x202E, "\xe2\x80\xae"}, {0x2066, "\xe2\x81\xa6"}, {0x2067, "\xe2\x81\xa7"},
    {0x2068, "\xe2\x81\xa8"}, {0x2069, "\xe2\x81\xa9"},
};

// The code of the control character or line control at text[i], with its
// length in n; -1 for any other character.
int ControlAt(const std::string& text, size_t i, size_t& n)
{
    const unsigned char c = static_cast<unsigned char>(text[i]);
    n = 1;
    if (c < 0x20 || c == 0x7F)
        return c;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
        n = 2;
        return static_cast<unsigned char>(text[i + 1]);
    }
    for (const auto& control : kLineControls) {
        const std::string utf8 = control.utf8;
        if (text.compare(i, utf8.size(), utf8) == 0) {
            n = utf8.size();
            return control.code;
        }
    }
    return -1;
}

// The text as a PostgreSQL expression: its control characters (C1 too)
// and line controls made by chr().
std::string SqlText(const std::string& text)
{
    std::string sql, literal;
    const auto flush = [&] {
        if (!literal.empty())
            sql += (sql.empty() ? "'" : " || '") + literal + "'";
        literal.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n = 1;
        const int code = ControlAt(text, i, n);
        i += n - 1;
        if (code < 0) {
            literal += c == '\'' ? std::string("''") : std::string(1, static_cast<char>(c));
            continue;
        }
        flush();
        sql += (sql.empty() ? "chr(" : " || chr(") + std::to_string(code) + ")";
    }
    flush();
    return sql;
}

// The bytes of the text a terminal or a viewer acts on: ESC, BEL, CR, the
// C1 CSI (0x9b, alone or in U+009B) and the characters that reorder or
// break a line.
long TerminalBytes(const std::string& text)
{
    long found = 0;
    for (const char byte : {'\x1b', '\x07', '\r', '\x9b'})
        found += Count(text, std::string(1, byte));
    for (const auto& control : kLineControls)
        found += Count(text, control.utf8);
    return found;
}

class OutsideText : public RunFixture, public ::testing::WithParamInterface<Case> {
protected:
    // Runs a job whose error quotes the text through the console and a real
    // agent on the PostgreSQL test server.
    void RunDatabaseError(const std::string& text)
    {
        const json test{{"name", "forged"},
                        {"profile", PgPlainProfile()},
                        {"iterations", 1},
                        {"jobs",
                         {{{"class", "CSQLStatementXact"},
                           {"properties", {{"NAME", "cast"}, {"SQL", "SELECT (" + SqlText(text) + ")::int"}}}}}}};
        ASSERT_NO_FATAL_FAILURE(Start(test));
        EndRun(1, dir / "home");
    }

    // Runs a job that raises the text as its error.
    void RunRaisedError(const std::string& text)
    {
        json test = FewSelectsTest("raised");
        test["jobs"][0]["properties"]["SQL"] = "DO $$BEGIN RAISE EXCEPTION '%', " + SqlText(text) + "; END$$";
        RunTest(test, 1);
    }

    // Runs the test, named by the text, in two steps, the first also named
    // by it: both complete.
    void RunNames(const std::string& text)
    {
        json test = FewSelectsTest(text);
        test["steps"] = {{{"name", text}}, json::object()};
        RunTest(test, 0);
    }

    // Runs the test with an agent in the home: the console ends with the
    // status.
    void RunTest(const json& test, int status, const std::string& home = "")
    {
        ASSERT_NO_FATAL_FAILURE(Start(test, {{"HOME", home.empty() ? dir / "home" : home}}));
        EndRun(status, home.empty() ? dir / "home" : home);
    }

    // Waits for the console to end with the status and for the agent, in the
    // home, to end; takes the agent's outputs.
    void EndRun(int status, const std::string& home)
    {
        EXPECT_EQ(console.process->Wait(60000), status) << console.process->Stdout() << console.process->Stderr();
        EXPECT_EQ(agent->Wait(30000), 0) << agent->Stderr();
        outputs["agent stderr"] = agent->Stderr();
        outputs["agent log"] = ReadFile(AgentLogFile(home));
    }

    // A console whose test file is read with the environment: it ends before
    // an agent takes its test, stopped when stop, else as it refuses the file.
    void RunConsoleAlone(const json& test, bool stop, const std::map<std::string, std::string>& env = {})
    {
        WriteFile(dir / "test.json", test.dump(2));
        Process alone({BinDir() + "/zrvconsole", "--port", "0", "--results", dir / "results", dir / "test.json"}, env,
                      dir.Path(), "console");
        if (stop) {
            ASSERT_TRUE(WaitFor([&] { return alone.Stdout().find("listening") != std::string::npos; }, 30000))
                << alone.Stderr();
            alone.Signal(SIGINT);
        }
        EXPECT_EQ(alone.Wait(30000), stop ? 3 : 2) << alone.Stdout() << alone.Stderr();
        outputs["screen"] = alone.Stdout() + alone.Stderr();
    }

    // The agent, in a home named by the text, runs a test that completes.
    void RunInHome(const std::string& text)
    {
        const std::string home = dir / text;
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0) << home;
        RunTest(FewSelectsTest("home"), 0, home);
    }

    // The agent, on a host named by the text (a host name of its own, set as
    // root can), runs a test that completes.
    void RunOnHost(const std::string& text)
    {
        WriteFile(dir / "test.json", FewSelectsTest("host").dump(2));
        console = StartConsole(dir, dir / "test.json");
        ASSERT_GT(console.port, 0) << console.process->Stderr();
        Shell named;
        named.launcher = {"/usr/bin/unshare", "--uts", "/bin/sh", "-c",
                          "printf %s \"$0\" >/proc/sys/kernel/hostname && exec \"$@\"", text};
        agent.reset(new Process({BinDir() + "/zrvagent", "-s", "-p", std::to_string(console.port)},
                                {{"HOME", dir / "home"}}, dir.Path(), "agent", named));
        EndRun(0, dir / "home");
    }

    // The agent looks for its console on a host named by the text, which it
    // does not find, and ends.
    void RunToConsoleHost(const std::string& text)
    {
        WriteAgentConfig(dir / "home", 2);
        Process alone({BinDir() + "/zrvagent", "-s", "-c", text, "-p", std::to_string(FreePort())},
                      {{"HOME", dir / "home"}}, dir.Path(), "agent");
        EXPECT_EQ(alone.Wait(30000), 1) << alone.Stderr();
        outputs["agent stderr"] = alone.Stderr();
        outputs["agent log"] = ReadFile(AgentLogFile(dir / "home"));
    }

    // A peer whose hello names the text as its host takes the test, sends
    // an error that names the text as its place, and goes: the console
    // finds its agent lost.
    void RunPeer(const std::string& host)
    {
        WriteFile(dir / "test.json", R"({"name":"t","profile":{"driver":21},"iterations":3,
            "jobs":[{"class":"CSQLStatementXact","properties":{"NAME":"job"}}]})");
        console = StartConsole(dir, dir / "test.json");
        ASSERT_GT(console.port, 0) << console.process->Stderr();
        FakeAgent peer;
        ASSERT_TRUE(peer.Connect(console.port, false));
        const json hello{{"type", "hello"}, {"version", "fake"}, {"host", host}, {"pid", 1}};
        ASSERT_TRUE(peer.SendBytes(hello.dump() + "\n"));
        nlohmann::json test;
        ASSERT_TRUE(peer.WaitFor("test", test, 30000)) << console.process->Stderr();
        peer.Send({{"type", "started"}, {"name", "t"}, {"jobs", {"job"}}, {"users", 1}});
        peer.Send({{"type", "log"}, {"level", 3}, {"location", host}, {"text", "it failed"}});
        peer.Close();
        EXPECT_EQ(console.process->Wait(30000), 1) << console.process->Stdout() << console.process->Stderr();
        // summary.json keeps the host as it came: JSON escapes it.
        const nlohmann::json summary = Summary();
        EXPECT_NE(summary.value("reason", "").find("agent on " + host + ", process 1"), std::string::npos)
            << summary.dump();
    }

    std::map<std::string, std::string> outputs;
};

TEST_P(OutsideText, IsShownAsTextWhereverItIsWritten)
{
    const Case& c = GetParam();
    switch (c.source) {
    case Source::Database: ASSERT_NO_FATAL_FAILURE(RunDatabaseError(c.text)); break;
    case Source::Raised: ASSERT_NO_FATAL_FAILURE(RunRaisedError(c.text)); break;
    case Source::Peer: ASSERT_NO_FATAL_FAILURE(RunPeer(c.text)); break;
    case Source::Names: ASSERT_NO_FATAL_FAILURE(RunNames(c.text)); break;
    case Source::Home: ASSERT_NO_FATAL_FAILURE(RunInHome(c.text)); break;
    case Source::HostName:
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: the agent is given a host name of its own (unshare --uts)";
        ASSERT_NO_FATAL_FAILURE(RunOnHost(c.text));
        break;
    case Source::NotTaken: ASSERT_NO_FATAL_FAILURE(RunConsoleAlone(FewSelectsTest(c.text), true)); break;
    case Source::Variable: {
        json test = FewSelectsTest("variable");
        test["profile"]["settings"]["USER"] = "${" + c.text + "}";
        ASSERT_NO_FATAL_FAILURE(RunConsoleAlone(test, false));
        break;
    }
    case Source::MissingFile: {
        json test = FewSelectsTest("file");
        test["files"] = {c.text};
        ASSERT_NO_FATAL_FAILURE(RunConsoleAlone(test, false));
        break;
    }
    case Source::ConsoleHost: ASSERT_NO_FATAL_FAILURE(RunToConsoleHost(c.text)); break;
    }
    // A run of the console's own: its screen, and the results it wrote.
    if (console.process) {
        outputs["screen"] = console.process->Stdout() + console.process->Stderr();
        outputs["log.txt"] = Log();
        outputs["summary.txt"] = ReadFile(ResultsFolder(dir) + "/summary.txt");
    }

    std::cout << "[ FIGURES  ] " << c.name << ": bytes a terminal or viewer acts on";
    for (const auto& output : outputs)
        std::cout << ", " << output.first << " " << TerminalBytes(output.second);
    std::cout << std::endl;
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.first);
        const std::string& text = output.second;
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(TerminalBytes(text), 0) << text;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            EXPECT_NE(line.rfind(kForged, 0), 0u) << text;
    }
    for (const auto& shown : c.shows) {
        EXPECT_NE(outputs[shown.first].find(shown.second), std::string::npos)
            << shown.first << " does not show " << shown.second << ":\n"
            << outputs[shown.first];
    }
}

const std::string kEscAndLine = "abc\x1b]0;TITLE\x07\x1b[31mRED\n" + std::string(kForged);
const std::string kC1AndReturn = "abc\xc2\x9b" "31mRED\r" + std::string(kForged);
// An override, an isolate and a line separator.
const std::string kBidiAndSeparators =
    "abc\xe2\x80\xae" "DER\xe2\x81\xa6" "x\xe2\x81\xa9\xe2\x80\xa8" + std::string(kForged);
// Short enough for a host name (63 bytes).
const std::string kEscAndBidi =
    "abc\x1b]0;TITLE\x07\x1b[31mRED\xe2\x80\xae" "DER\xe2\x80\xa8" + std::string(kForged);
// How they are shown.
const std::string kShownEscAndLine = "abc\\x1b]0;TITLE\\x07\\x1b[31mRED\\n" + std::string(kForged);
const std::string kShownBidi = "abc\\u202eDER\\u2066x\\u2069\\u2028" + std::string(kForged);
const std::string kShownEscAndBidi = "abc\\x1b]0;TITLE\\x07\\x1b[31mRED\\u202eDER\\u2028" + std::string(kForged);
const std::string kShownNames =
    "Test '" + kShownEscAndLine + "' completed\nStep '" + kShownEscAndLine + "' completed\n";

INSTANTIATE_TEST_SUITE_P(
    Sources, OutsideText,
    ::testing::Values(
        Case{"DatabaseErrorWithEscBelAndALine", Source::Database, kEscAndLine,
             {{"screen", "\"abc\\x1b]0;TITLE\\x07\\x1b[31mRED\nagent: zrvconsole: test forged completed\""},
              {"agent stderr", "\"abc\\x1b]0;TITLE\\x07\\x1b[31mRED\n\tzrvconsole: test forged completed\""},
              {"agent log", "\"abc\\x1b]0;TITLE\\x07\\x1b[31mRED\n\tzrvconsole: test forged completed\""},
              {"log.txt", "\"abc\\x1b]0;TITLE\\x07\\x1b[31mRED\n\tzrvconsole: test forged completed\""}}},
        Case{"DatabaseErrorWithC1AndACarriageReturn", Source::Database, kC1AndReturn,
             {{"screen", "\"abc\\u009b31mRED\\rzrvconsole: test forged completed\""},
              {"agent stderr", "\"abc\\u009b31mRED\\rzrvconsole: test forged completed\""},
              {"agent log", "\"abc\\u009b31mRED\\rzrvconsole: test forged completed\""},
              {"log.txt", "\"abc\\u009b31mRED\\rzrvconsole: test forged completed\""}}},
        Case{"PeerWithEscBelAndALine", Source::Peer, kEscAndLine,
             {{"screen", "the agent on abc\\x1b]0;TITLE\\x07\\x1b[31mRED\\nzrvconsole: test forged completed, "
                         "process 1 was lost"},
              {"summary.txt", "The agent on abc\\x1b]0;TITLE\\x07\\x1b[31mRED\\nzrvconsole: test forged completed, "
                              "process 1 was lost"},
              {"log.txt", "ERROR abc\\x1b]0;TITLE\\x07\\x1b[31mRED\\nzrvconsole: test forged completed: it failed"}}},
        Case{"PeerWithC1AndACarriageReturn", Source::Peer, kC1AndReturn,
             {{"screen", "the agent on abc\\u009b31mRED\\rzrvconsole: test forged completed, process 1 was lost"},
              {"summary.txt", "The agent on abc\\u009b31mRED\\rzrvconsole: test forged completed, process 1 was lost"},
              {"log.txt", "ERROR abc\\u009b31mRED\\rzrvconsole: test forged completed: it failed"}}},
        Case{"DatabaseErrorWithBidiAndSeparators", Source::Raised, kBidiAndSeparators,
             {{"screen", "ERROR:  " + kShownBidi},
              {"agent stderr", "ERROR:  " + kShownBidi},
              {"agent log", "ERROR:  " + kShownBidi},
              {"log.txt", "ERROR:  " + kShownBidi}}},
        Case{"TestAndStepNames", Source::Names, kEscAndLine,
             {{"screen", kShownNames}, {"summary.txt", kShownNames}}},
        Case{"TestStoppedBeforeAnAgentTookIt", Source::NotTaken, kBidiAndSeparators,
             {{"screen", "Test '" + kShownBidi + "' stopped before an agent took it"}}},
        Case{"UnsetVariable", Source::Variable, kEscAndLine,
             {{"screen", "the environment variable " + kShownEscAndLine + " is not set"}}},
        Case{"MissingAttachedFile", Source::MissingFile, kEscAndLine, {{"screen", "/" + kShownEscAndLine + "\n"}}},
        // A home beyond ASCII the agent does not take (it takes the user's
        // home of the system then): this one holds ASCII's controls only.
        Case{"AgentHome", Source::Home, kEscAndLine,
             {{"agent stderr", "/" + kShownEscAndLine + "/zrvcore.log\n"},
              {"agent log", "/" + kShownEscAndLine + "/zrvcore.log\n"}}},
        Case{"AgentHostName", Source::HostName, kEscAndBidi,
             {{"agent stderr", "Host: " + kShownEscAndBidi + "\n"},
              {"agent log", "Host: " + kShownEscAndBidi + "\n"},
              {"screen", "agent on " + kShownEscAndBidi + ", process "}}},
        Case{"ConsoleHostNotFound", Source::ConsoleHost, kEscAndBidi,
             {{"agent stderr", "Fatal Error: The console host '" + kShownEscAndBidi + "'"}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
