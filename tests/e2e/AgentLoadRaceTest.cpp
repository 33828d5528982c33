// Two last sets of one load at once, as users start them by mistake: the
// same test started twice (set_count 1), the same set given to two agents,
// and set 2 of 2 beside set 3 of 3; each two agents with a console each,
// started together, on a database without progress tables and again on
// tables emptied after a load. Whatever each says, the tables equal a fresh
// load of one set, and what failed is a refusal saying that another load of
// the table runs. KX_LOAD_RACE_ROUNDS repeats the cases
// (scripts/load-race-rounds.sh). A TPC-E refresh of two users reloads its
// tables once.
#include "E2ELoadRun.h"
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <iostream>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

const double kScale = 0.01;
const std::vector<int> kCreate = {101, 102, 103, 104, 105, 106, 107, 108};
const std::vector<int> kLoad = {401, 402, 403, 404, 405, 406, 407, 408};
const char kTables[] = "h\\_%";
const char kRefused[] = "another load of it is running";

int Rounds()
{
    const char* rounds = std::getenv("KX_LOAD_RACE_ROUNDS");
    return rounds && std::atoi(rounds) > 0 ? std::atoi(rounds) : 1;
}

// Waits for the run: its failures are refusals of a table another load
// runs, one each; prints what it said.
void ExpectOnlyRefusals(AgentRun& run, const std::string& who)
{
    std::string log;
    nlohmann::json summary;
    const int exit = run.Finish(log, summary);
    const long long failures = summary.value("totals", nlohmann::json::object()).value("failures", -1LL);
    size_t refusals = 0;
    for (const char* level : {"ERROR", "CRITICAL"})
        for (const std::string& line : LogLines(log, level)) {
            EXPECT_NE(line.find(kRefused), std::string::npos) << who << ": " << line;
            ++refusals;
        }
    EXPECT_EQ(failures, static_cast<long long>(refusals)) << who << "\n" << log;
    EXPECT_EQ(exit, refusals ? 1 : 0) << who;
    std::cout << "[ FIGURES  ] " << who << ": " << summary.value("status", "?") << ", " << refusals
              << " tables refused" << std::endl;
}

TEST(AgentLoadRace, TwoLastSetsAtOnceLoadEveryRowOnce)
{
    const auto& fresh = FreshLoad("tpch", kScale, kCreate, kLoad, kTables);
    const struct {
        const char* form;
        int setA, setsA, setB, setsB;
    } races[] = {
        {"the same test twice", 1, 1, 1, 1},
        {"the same set in two agents", 2, 2, 2, 2},
        {"set 2 of 2 beside set 3 of 3", 2, 2, 3, 3},
    };
    for (int round = 1; round <= Rounds(); ++round)
        for (const auto& r : races) {
            SCOPED_TRACE(std::string(r.form) + ", round " + std::to_string(round));
            const PgDatabase own("kx_race_e2e_");
            ASSERT_TRUE(AgentRun(BenchmarkTest("tpch", kScale, kCreate), own.Name()).Succeeded());
            for (const bool emptied : {false, true}) {
                SCOPED_TRACE(emptied ? "tables emptied after a load" : "no progress tables yet");
                for (const auto& table : fresh)
                    if (emptied)
                        PgQuery(own.Name(), "TRUNCATE TABLE " + table.first);
                AgentRun a(BenchmarkTest("tpch", kScale, kLoad, r.setA, r.setsA), own.Name(), "LoadBlockSize=1000\n");
                AgentRun b(BenchmarkTest("tpch", kScale, kLoad, r.setB, r.setsB), own.Name(), "LoadBlockSize=1000\n");
                ExpectOnlyRefusals(a, std::string(r.form) + ", first agent");
                ExpectOnlyRefusals(b, std::string(r.form) + ", second agent");
                EXPECT_EQ(PgTableDigests(own.Name(), kTables), fresh);
            }
        }
}

// The reloading refresh jobs of TPC-E (E_DAILY_MARKET; the holdings and
// their history) run by two users: user 1 empties and loads the tables,
// user 2 leaves them to it; the tables equal a fresh load.
TEST(AgentLoadRace, ATPCERefreshOfTwoUsersReloadsItsTablesOnce)
{
    const double scale = 0.005;
    std::vector<int> create;
    for (int id = 101; id <= 133; ++id)
        create.push_back(id);
    const std::vector<int> load = {406, 421};
    const auto& fresh = FreshLoad("tpce", scale, create, load, "e\\_%");
    const PgDatabase own("kx_race_refresh_e2e_");
    ASSERT_TRUE(AgentRun(BenchmarkTest("tpce", scale, create), own.Name()).Succeeded());
    json loadTest = BenchmarkTest("tpce", scale, load, 1, 2);
    loadTest["users"] = 2;
    ASSERT_TRUE(AgentRun(loadTest, own.Name()).Succeeded());
    ASSERT_EQ(PgTableDigests(own.Name(), "e\\_%"), fresh);

    json refresh = BenchmarkTest("tpce", scale, {918, 932});
    refresh["users"] = 2;
    refresh["refresh_scale"] = scale;
    AgentRun run(refresh, own.Name());
    std::string log;
    nlohmann::json summary;
    EXPECT_EQ(run.Finish(log, summary), 0) << log;
    for (const char* table : {"E_DAILY_MARKET", "E_HOLDING_HISTORY"})
        EXPECT_NE(log.find(std::string("Table ") + table + " is reloaded by user 1 of this refresh: user 2 has nothing "
                                                           "to do."),
                  std::string::npos)
            << log;
    EXPECT_EQ(PgTableDigests(own.Name(), "e\\_%"), fresh);
}

}  // namespace
}  // namespace e2e
