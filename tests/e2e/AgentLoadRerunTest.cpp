// A complete load run again, as users run it (the load step of the shipped
// examples through the console and the agent), with other set counts:
// nothing is loaded again and nothing is emptied. Every table of the
// benchmark keeps its rows (count and digest) and a marker row put in
// after the first load.
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>


namespace e2e {
namespace {

using json = nlohmann::ordered_json;

struct Benchmark {
    const char* example;    // examples/<example>.json
    double scale;
    const char* tables;     // LIKE pattern of the benchmark's table names
    const char* marker;     // a row that no load makes
};

void PrintTo(const Benchmark& b, std::ostream* os) { *os << b.example; }

class AgentLoadRerun : public ::testing::TestWithParam<Benchmark> {
protected:
    void SetUp() override
    {
        m_Test = json::parse(ReadFile(SourceDir() + "/examples/" + GetParam().example + ".json"));
        m_Test["scale"] = GetParam().scale;
        for (const json& step : m_Test["steps"])
            m_Steps[step["name"]] = step;
    }

    // The example's load step with sets sets, one user each.
    json Load(int sets)
    {
        json step = m_Steps.at("load");
        step["users"] = sets;
        step["benchmark"]["set_count"] = sets;
        return step;
    }
    // Runs the steps through a console and an agent; true when the test
    // completed without failures.
    bool Run(const std::vector<json>& steps)
    {
        json file = m_Test;
        file["steps"] = steps;
        // No load step runs the transactions the example rates.
        file.erase("per_minute");
        TempDir dir;
        WriteFile(dir / "test.json", file.dump(2));
        const Session s = RunConsole(dir, dir / "test.json", {{"KX_PG_DATABASE", m_Database}});
        EXPECT_EQ(s.agent, 0) << s.err;
        EXPECT_EQ(s.console, 0) << s.out << s.err;
        return s.agent == 0 && s.console == 0;
    }

    const PgDatabase m_Own{std::string("kx_rerun_e2e_") + GetParam().example + "_"};
    const std::string& m_Database = m_Own.Name();
    json m_Test;
    std::map<std::string, json> m_Steps;
};

TEST_P(AgentLoadRerun, ACompleteLoadRunAgainChangesNothing)
{
    const Benchmark& b = GetParam();
    ASSERT_TRUE(Run({m_Steps.at("drop"), m_Steps.at("create"), Load(2)}));
    PgQuery(m_Database, b.marker);
    const auto loaded = PgTableDigests(m_Database, b.tables);
    ASSERT_GT(loaded.size(), 7u);

    for (int sets : {3, 1}) {
        SCOPED_TRACE(std::to_string(sets) + " sets");
        EXPECT_TRUE(Run({Load(sets)}));
        EXPECT_EQ(PgTableDigests(m_Database, b.tables), loaded);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, AgentLoadRerun,
    ::testing::Values(Benchmark{"tpcc", 1, "c\\_%", "INSERT INTO C_Warehouse SELECT * FROM C_Warehouse LIMIT 1"},
                      Benchmark{"tpch", 0.005, "h\\_%", "INSERT INTO H_Region VALUES (-1, 'MARK', 'marker')"},
                      Benchmark{"tpce", 0.005, "e\\_%", "INSERT INTO E_HOLDING_SUMMARY VALUES (-1, 'MARK', 1)"}),
    [](const ::testing::TestParamInfo<Benchmark>& info) { return std::string(info.param.example); });

}  // namespace
}  // namespace e2e
