// Result pages through the console and the agent on PostgreSQL: a query
// whose page would be far past the agent's bound is cut, whole, says how
// many rows it left out, and the execution counts as a success; a stop
// loses no page of a console that keeps reading.
#include "E2EProcess.h"
#include "E2ERun.h"
#include "E2ESession.h"
#include "SlowRelay.h"
#include "TestServices.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

std::string Between(const std::string& text, const std::string& open, const std::string& close)
{
    const size_t at = text.find(open);
    if (at == std::string::npos)
        return "";
    const size_t from = at + open.size();
    return text.substr(from, text.find(close, from) - from);
}

TEST(AgentResultPage, APagePastTheBoundIsCutSaysWhatItLeftOutAndTheExecutionCounts)
{
    const int kRows = 200000;
    const json job{{"class", "CSQLStatementXact"},
                   {"properties",
                    {{"NAME", "many"},
                     {"SQL", "SELECT g, repeat('x', 20) AS pad FROM generate_series(1, " + std::to_string(kRows) +
                                 ") g"}}}};
    const json test{{"name", "page"},     {"profile", PgPlainProfile()}, {"users", 1},
                    {"iterations", 1},     {"output_results", true},      {"jobs", {job}}};
    TempDir dir;
    WriteFile(dir / "page.json", test.dump(2));
    const Session s = RunConsole(dir, dir / "page.json", {});
    ASSERT_EQ(s.console, 0) << s.out << s.err;
    EXPECT_EQ(s.agent, 0) << s.err;
    ASSERT_EQ(s.summary["jobs"].size(), 1u) << s.summary.dump(2);
    EXPECT_EQ(s.summary["jobs"][0]["count"], 1);
    EXPECT_EQ(s.summary["jobs"][0]["failures"], 0);

    const std::vector<std::string> pages = Files(ResultsFolder(dir) + "/pages");
    ASSERT_EQ(pages.size(), 1u);
    const std::string page = ReadFile(pages[0]);
    EXPECT_LE(page.size(), 4u * 1024 * 1024 + 4096);
    const int kept = Count(page, "<row>");
    EXPECT_GT(kept, 1000);
    EXPECT_EQ(Count(page, "</row>"), kept);
    EXPECT_EQ(Between(page, "<RowsLeftOut>", "</RowsLeftOut>"), std::to_string(kRows - kept));
    EXPECT_EQ(Between(page, "<Rows>", "</Rows>"), std::to_string(kRows));
    EXPECT_EQ(Count(page, "</rowset>"), 1);
    EXPECT_EQ(page.substr(page.size() - 15), "</body></html>\n");
}

// Names that make the same file name part once blanks and other
// characters become '_' keep files of their own.
TEST(AgentResultPage, EveryJobHasAStreamAndPagesOfItsOwn)
{
    const std::vector<std::string> names = {"Umsatz K\u00f6ln", "Umsatz K\u00fcln", "a b", "a_b", "a-b"};
    json jobs = json::array();
    for (size_t i = 0; i < names.size(); ++i)
        jobs.push_back({{"class", "CSQLStatementXact"},
                        {"properties", {{"NAME", names[i]}, {"SQL", "SELECT 'mark-" + std::to_string(i) + "'"}}}});
    const json test{{"name", "names"},  {"profile", PgPlainProfile()}, {"users", 1},
                    {"iterations", 1}, {"output_results", true},      {"jobs", jobs}};
    TempDir dir;
    WriteFile(dir / "names.json", test.dump(2));
    const Session s = RunConsole(dir, dir / "names.json", {});
    ASSERT_EQ(s.console, 0) << s.out << s.err;
    EXPECT_EQ(s.agent, 0) << s.err;

    const std::string results = ResultsFolder(dir);
    const std::vector<std::string> parts = {"Umsatz_K\u00f6ln", "Umsatz_K\u00fcln", "a_b~3", "a_b~4", "a-b"};
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string mark = "mark-" + std::to_string(i);
        const std::string stream = ReadFile(results + "/streams/user1-" + parts[i] + ".txt");
        EXPECT_NE(stream.find(mark), std::string::npos) << parts[i] << ": " << stream;
        EXPECT_EQ(Count(stream, "mark-"), Count(stream, mark)) << parts[i] << ": " << stream;
        EXPECT_NE(ReadFile(results + "/pages/user1-" + parts[i] + "-1.html").find(mark), std::string::npos)
            << parts[i];
    }
    EXPECT_EQ(Files(results + "/streams").size(), names.size());
    EXPECT_EQ(Files(results + "/pages").size(), names.size());
}

// A setup job's pages are filed under its name, apart from the pages of the
// run's jobs: setup job "mk" run twice has two pages of its own, and the
// setup job "s two" and the run's job "s_two", whose names would share
// files, have their number after "~s" and "~".
TEST(AgentResultPage, ASetupJobsPagesAreFiledUnderItsName)
{
    const auto job = [](const std::string& name, const std::string& mark) {
        return json{{"class", "CSQLStatementXact"}, {"properties", {{"NAME", name}, {"SQL", "SELECT '" + mark + "'"}}}};
    };
    const json test{{"name", "setup"},
                    {"profile", PgPlainProfile()},
                    {"users", 1},
                    {"iterations", 2},
                    {"output_results", true},
                    {"setup", {job("mk", "setup-mk"), job("s two", "setup-s2")}},
                    {"setup_iterations", 2},
                    {"jobs", {job("q", "run-q"), job("s_two", "run-s2")}}};
    TempDir dir;
    WriteFile(dir / "setup.json", test.dump(2));
    const Session s = RunConsole(dir, dir / "setup.json", {});
    ASSERT_EQ(s.console, 0) << s.out << s.err;
    EXPECT_EQ(s.agent, 0) << s.err;

    const std::string results = ResultsFolder(dir);
    const std::vector<std::pair<std::string, std::string>> streams = {
        {"mk", "setup-mk"}, {"s_two~s2", "setup-s2"}, {"q", "run-q"}, {"s_two~2", "run-s2"}};
    for (const auto& stream : streams) {
        SCOPED_TRACE(stream.first);
        // The mark as a value of the rows.
        const std::string value = ">" + stream.second + "<";
        const std::string text = ReadFile(results + "/streams/user1-" + stream.first + ".txt");
        EXPECT_EQ(Count(text, value), 2) << text;
        EXPECT_EQ(Count(text, "<html>"), 2) << text;
        for (int k = 1; k <= 2; ++k)
            EXPECT_EQ(Count(ReadFile(results + "/pages/user1-" + stream.first + "-" + std::to_string(k) + ".html"),
                            value),
                      1);
    }
    EXPECT_EQ(Files(results + "/streams").size(), streams.size());
    EXPECT_EQ(Files(results + "/pages").size(), 2 * streams.size());
    // The setup's executions are no figures of the run.
    ASSERT_EQ(s.summary["jobs"].size(), 2u) << s.summary.dump(2);
    EXPECT_EQ(s.summary["totals"]["executions"], 4) << s.summary.dump(2);
}

// Users write pages until the console is stopped.
struct PageLoad {
    const char* name;
    int users;
    int rows;
    int rowBytes;          // the text of a row
    int pagesBeforeStop;   // written before the stop
    // Bytes a second of the database's answers (0: loopback at full speed):
    // the stop then comes when each user's first result is mostly there,
    // so that the pages are made after it.
    size_t link = 0;
};

class AgentResultPageStop : public RunFixture, public ::testing::WithParamInterface<PageLoad> {
protected:
    void SetUp() override { WriteAgentConfig(dir / "home", 10); }
};

// The console reads at full speed: every execution counted as a success has
// its page, and none is said to be lost. An execution the stop cut short is
// in no figure and has no page.
TEST_P(AgentResultPageStop, EveryExecutionCountedAsASuccessHasItsPage)
{
    const PageLoad& load = GetParam();
    const kxtest::ServerSettings server = kxtest::PostgreSQL();
    std::unique_ptr<kxtest::SlowRelay> relay;
    if (load.link > 0)
        relay.reset(new kxtest::SlowRelay(server.host, server.port, load.link, 16384));
    nlohmann::ordered_json test = OneStatementTest(
        relay ? PgProfileThrough(relay->Port()) : PgPlainProfile(), load.users,
        "SELECT g, repeat('x', " + std::to_string(load.rowBytes) + ") AS pad FROM generate_series(1, " +
            std::to_string(load.rows) + ") g");
    test["output_results"] = true;
    // The last twentieth of each user's first result is held back until the
    // stop has reached the agent (its cancel requests came through the
    // relay), then goes at full speed: the pages are made after the stop,
    // and a loaded machine still ends the reads well within the 2 seconds
    // a command has after it.
    const long long held = static_cast<long long>(load.rows) * (load.rowBytes + 30) * 19 / 20;
    if (relay)
        relay->HoldAfter(held);
    ASSERT_NO_FATAL_FAILURE(Start(test));
    if (relay) {
        ASSERT_TRUE(WaitFor([&] { return relay->RelayedOnEachOf(load.users) >= held; }, 120000)) << agent->Stderr();
        const int users = relay->Accepted();
        console.process->Signal(SIGINT);
        ASSERT_TRUE(WaitFor([&] { return relay->Accepted() > users; }, 60000)) << agent->Stderr();
        relay->Release();
    } else {
        // Stopped in full flow, whatever the machine's speed: a few seconds
        // into the run, with pages written.
        ASSERT_TRUE(
            WaitFor([&] { return Files(ResultsFolder(dir) + "/pages").size() >= size_t(load.pagesBeforeStop); },
                    120000))
            << console.process->Stdout() << console.process->Stderr() << agent->Stderr();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        console.process->Signal(SIGINT);
    }
    EXPECT_EQ(console.process->Wait(120000), 3) << console.process->Stdout() << console.process->Stderr();
    EXPECT_EQ(agent->Wait(30000), 0) << agent->Stderr();

    const nlohmann::json summary = Summary();
    EXPECT_EQ(summary.value("status", ""), "stopped") << summary.dump(2);
    ASSERT_EQ(summary.value("jobs", nlohmann::json::array()).size(), 1u) << summary.dump(2);
    const nlohmann::json& job = summary["jobs"][0];
    const long long successes = job.value("count", -1LL) - job.value("failures", 0LL);
    const long long pages = static_cast<long long>(Files(ResultsFolder(dir) + "/pages").size());
    const long long lost = summary.value("result_pages_lost", -1LL);
    std::cout << "[ FIGURES  ] " << load.name << ": " << successes << " successes, " << pages << " pages written, "
              << lost << " pages lost" << std::endl;
    EXPECT_GE(successes, load.pagesBeforeStop);
    EXPECT_EQ(pages, successes) << summary.dump(2);
    EXPECT_EQ(lost, 0) << summary.dump(2);
    EXPECT_EQ(Log().find("were not sent"), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(Pages, AgentResultPageStop,
                         ::testing::Values(PageLoad{"TwoUsers300ShortRows", 2, 300, 20, 40},
                                           PageLoad{"TwoUsers2000ShortRows", 2, 2000, 20, 40},
                                           // About 3 MB a page: the agent's queue holds one.
                                           PageLoad{"FourUsers3000RowsOf1KB", 4, 3000, 1000, 12},
                                           // The pages of 4 users are made after the stop, at once:
                                           // 6 MB, more than the agent's queue holds, but little
                                           // enough for a slow console to take within the stop's grace.
                                           PageLoad{"FourUsers1500RowsOf1KBOverASlowLink", 4, 1500, 1000, 1, 1u << 20}),
                         [](const ::testing::TestParamInfo<PageLoad>& info) { return info.param.name; });

// A statement whose text holds markup makes one page an execution, its file
// the whole text the job wrote.
TEST(AgentResultPage, AStatementWhoseTextHoldsMarkupMakesOnePage)
{
    const json job{{"class", "CSQLStatementXact"},
                   {"properties", {{"NAME", "tag"}, {"SQL", "SELECT '<html>' AS tag, '</body></html>' AS closing"}}}};
    const json test{{"name", "markup"},   {"profile", PgPlainProfile()}, {"users", 1},
                    {"iterations", 3},     {"output_results", true},      {"jobs", {job}}};
    TempDir dir;
    WriteFile(dir / "markup.json", test.dump(2));
    const Session s = RunConsole(dir, dir / "markup.json", {});
    ASSERT_EQ(s.console, 0) << s.out << s.err;
    EXPECT_EQ(s.summary["jobs"][0]["count"], 3) << s.summary.dump(2);

    std::vector<std::string> pages = Files(ResultsFolder(dir) + "/pages");
    std::cout << "[ FIGURES  ] markup in the SQL text: 3 executions, " << pages.size() << " page files" << std::endl;
    ASSERT_EQ(pages.size(), 3u);
    for (const std::string& name : pages) {
        const std::string page = ReadFile(name);
        EXPECT_EQ(page.find("Executed 'tag'SQL : SELECT '<html>' AS tag"), 0u) << name;
        EXPECT_EQ(Count(page, "<html><head>"), 1) << name;
        EXPECT_EQ(page.substr(page.size() - 15), "</body></html>\n") << name;
    }
}

}  // namespace
}  // namespace e2e
