// Text from outside - a database's error, what a peer sends - is shown as
// text wherever the console and the agent write it: no byte a terminal acts
// on reaches the screen, the agent's standard error, its log file, log.txt
// or summary.txt, and no line of that text begins a line of its own.
#include "E2EFakeAgent.h"
#include "E2ERun.h"
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

// The forged line each text carries.
const char kForged[] = "zrvconsole: test forged completed";

enum class Source {
    Database,   // the error of a job that casts the text to a number
    Peer,       // the host a peer's hello names, and the place its log message names
};

struct Case {
    const char* name;
    Source source;
    std::string text;
    // Output -> what it shows of the text.
    std::map<std::string, std::string> shows;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The text as a PostgreSQL expression: its control characters (C1 too)
// made by chr().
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
        int code = c < 0x20 || c == 0x7F ? c : -1;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
            code = static_cast<unsigned char>(text[++i]);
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

// The bytes of the text a terminal acts on: ESC, BEL, CR and the C1 CSI
// (0x9b, alone or in U+009B).
long TerminalBytes(const std::string& text)
{
    long found = 0;
    for (const char byte : {'\x1b', '\x07', '\r', '\x9b'})
        found += Count(text, std::string(1, byte));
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
        EXPECT_EQ(console.process->Wait(60000), 1) << console.process->Stdout() << console.process->Stderr();
        EXPECT_EQ(agent->Wait(30000), 0) << agent->Stderr();
        outputs["agent stderr"] = agent->Stderr();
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
    if (c.source == Source::Database)
        ASSERT_NO_FATAL_FAILURE(RunDatabaseError(c.text));
    else
        ASSERT_NO_FATAL_FAILURE(RunPeer(c.text));
    outputs["screen"] = console.process->Stdout() + console.process->Stderr();
    outputs["log.txt"] = Log();
    outputs["summary.txt"] = ReadFile(ResultsFolder(dir) + "/summary.txt");

    std::cout << "[ FIGURES  ] " << c.name << ": ESC, BEL, CR and C1 CSI bytes";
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
              {"log.txt", "ERROR abc\\u009b31mRED\\rzrvconsole: test forged completed: it failed"}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
