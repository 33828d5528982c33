// Result pages through the console and the agent on PostgreSQL: a query
// whose page would be far past the agent's bound is cut, whole, says how
// many rows it left out, and the execution counts as a success; a stop
// loses no page of a console that keeps reading.
#include "E2EProcess.h"
#include "E2ERun.h"
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <thread>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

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

// Two users write pages of the given rows until the console is stopped.
class AgentResultPageStop : public RunFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override { WriteAgentConfig(dir / "home", 10); }
};

// The console reads at full speed: every execution counted as a success has
// its page, and none is said to be lost.
TEST_P(AgentResultPageStop, EveryExecutionCountedAsASuccessHasItsPage)
{
    const int rows = GetParam();
    nlohmann::ordered_json test = OneStatementTest(
        PgPlainProfile(), 2, "SELECT g, repeat('x', 20) AS pad FROM generate_series(1, " + std::to_string(rows) + ") g");
    test["output_results"] = true;
    ASSERT_NO_FATAL_FAILURE(Start(test));
    // Stopped in full flow, whatever the machine's speed: a few seconds
    // into the run, with pages written.
    ASSERT_TRUE(WaitFor([&] { return Files(ResultsFolder(dir) + "/pages").size() >= 40; }, 120000))
        << console.process->Stdout() << console.process->Stderr() << agent->Stderr();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    console.process->Signal(SIGINT);
    EXPECT_EQ(console.process->Wait(120000), 3) << console.process->Stdout() << console.process->Stderr();
    EXPECT_EQ(agent->Wait(30000), 0) << agent->Stderr();

    const nlohmann::json summary = Summary();
    EXPECT_EQ(summary.value("status", ""), "stopped") << summary.dump(2);
    ASSERT_EQ(summary.value("jobs", nlohmann::json::array()).size(), 1u) << summary.dump(2);
    const nlohmann::json& job = summary["jobs"][0];
    const long long successes = job.value("count", -1LL) - job.value("failures", 0LL);
    EXPECT_GE(successes, 40);
    EXPECT_EQ(static_cast<long long>(Files(ResultsFolder(dir) + "/pages").size()), successes) << summary.dump(2);
    EXPECT_EQ(summary.value("result_pages_lost", -1), 0) << summary.dump(2);
    EXPECT_EQ(Log().find("were not sent"), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(Rows, AgentResultPageStop, ::testing::Values(300, 2000),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Rows"; });

}  // namespace
}  // namespace e2e
