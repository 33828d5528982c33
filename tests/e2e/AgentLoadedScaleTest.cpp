// Runs and refreshes held against the scale the load recorded, through the
// console and the agent: each benchmark's example is loaded once into a
// database of its own, then a table of steps runs on it in order. A step
// above the loaded scale (or a TPC-H or TPC-E refresh below it) is refused
// before any statement: the tables stay as they were and the message names
// both scales. The others run, and after a TPC-E run the consistency
// conditions hold. A schema whose load recorded no scale runs as before.
#include "E2ESession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace e2e {
namespace {

using json = nlohmann::ordered_json;

struct Step {
    const char* what;
    const char* name;       // the example's step
    json changes;           // merged into it
    // Words of the refusal; empty: the step runs.
    std::vector<std::string> refusal;
    // Checks of a step that runs, given the session.
    std::function<void(const Session&)> check = nullptr;
};

class LoadedScale {
public:
    // Loads the example at scale with two sets into a database of its own.
    LoadedScale(const char* example, double scale, const std::string& tables)
        : m_Own(std::string("kx_scale_e2e_") + example + "_"), m_Tables(tables)
    {
        m_Test = json::parse(ReadFile(SourceDir() + "/examples/" + example + ".json"));
        m_Test["scale"] = scale;
        m_Test.erase("per_minute");
        for (const json& step : m_Test["steps"])
            m_Steps[step["name"]] = step;
        json load = m_Steps.at("load");
        load["users"] = 2;
        load["benchmark"]["set_count"] = 2;
        const Session s = Run({m_Steps.at("drop"), m_Steps.at("create"), load, m_Steps.at("index")});
        EXPECT_EQ(s.console, 0) << s.out << s.err;
    }

    const std::string& Database() const { return m_Own.Name(); }
    std::map<std::string, std::string> Digests() const { return PgTableDigests(Database(), m_Tables); }

    // Runs each step in order on the loaded tables.
    void RunSteps(const std::vector<Step>& steps)
    {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            json test = m_Steps.at(step.name);
            test.update(step.changes);
            // What a refused step must leave as it was.
            const auto before = step.refusal.empty() ? std::map<std::string, std::string>() : Digests();
            const Session s = Run({test});
            const std::string said = s.out + s.err;
            EXPECT_EQ(s.agent, 0) << said;
            // A run may count failures of its own (TPC-E's Trade-Orders of
            // securities not loaded below scale 1): its checks tell.
            if (step.refusal.empty()) {
                EXPECT_EQ(said.find("the tables were loaded at"), std::string::npos) << said;
                if (step.check)
                    step.check(s);
                continue;
            }
            EXPECT_NE(s.console, 0) << said;
            EXPECT_EQ(s.summary.value("status", ""), "failed") << s.summary.dump(2);
            if (s.summary.contains("totals")) {
                EXPECT_EQ(s.summary["totals"].value("executions", -1), 0) << s.summary.dump(2);
            }
            for (const std::string& words : step.refusal)
                EXPECT_NE(said.find(words), std::string::npos) << words << "\n" << said;
            EXPECT_EQ(Digests(), before);
        }
    }

private:
    Session Run(const std::vector<json>& steps)
    {
        json file = m_Test;
        file["steps"] = steps;
        TempDir dir;
        WriteFile(dir / "test.json", file.dump(2));
        return RunConsole(dir, dir / "test.json", {{"KX_PG_DATABASE", Database()}});
    }

    const PgDatabase m_Own;
    const std::string m_Tables;
    json m_Test;
    std::map<std::string, json> m_Steps;
};

// Every job of the step ran with no failure.
void EveryJobRan(const Session& s)
{
    ASSERT_TRUE(s.summary.contains("jobs")) << s.summary.dump(2);
    for (const json& job : s.summary["jobs"]) {
        EXPECT_GT(job["count"].get<long long>(), 0) << job.dump();
        EXPECT_EQ(job["failures"], 0) << job.dump();
    }
}

TEST(AgentLoadedScale, TPCH)
{
    LoadedScale bench("tpch", 0.01, "h\\_%");
    const auto loaded = bench.Digests();
    ASSERT_EQ(loaded.size(), 8u);
    const auto unchanged = [&](const Session&) { EXPECT_EQ(bench.Digests(), loaded); };
    bench.RunSteps({
        {"queries above the loaded scale", "queries", {{"scale", 0.02}},
         {"the run's scale 0.02 is above the scale 0.01 the tables were loaded at; run at 0.01 or below, or drop "
          "the tables and load them at 0.02."}},
        {"queries at the loaded scale", "queries", {{"scale", 0.01}}, {}, EveryJobRan},
        {"queries below the loaded scale", "queries", {{"scale", 0.005}}, {}, EveryJobRan},
        {"a refresh below the loaded scale", "refresh", {{"refresh_scale", 0.005}},
         {"the refresh would keep scale 0.005, below the scale 0.01 the tables were loaded at",
          "drop the tables and load them at 0.005."}},
        {"a refresh at the loaded scale", "refresh", {{"refresh_scale", 0.01}, {"scale", 0.02}}, {}, unchanged},
        {"a refresh above the loaded scale deletes nothing of it", "refresh", {{"refresh_scale", 0.02}}, {},
         unchanged},
        // Keeping nothing empties the tables, whatever was loaded.
        {"a refresh that keeps nothing", "refresh", {{"refresh_scale", 0}}, {},
         [&](const Session&) {
             for (const auto& table : bench.Digests())
                 EXPECT_EQ(table.second, "0:") << table.first;
         }},
    });

    // A load that recorded no scale runs as before.
    PgQuery(bench.Database(), "DROP TABLE KX_PROPERTIES_14");
    bench.RunSteps({{"queries without a recorded scale", "queries", {{"scale", 0.02}}, {}, EveryJobRan}});
}

TEST(AgentLoadedScale, TPCC)
{
    LoadedScale bench("tpcc", 1, "c\\_%");
    const json run = {{"users", 2}, {"duration", 2}};
    json above = run, at = run;
    above["scale"] = 2;
    at["scale"] = 1;
    bench.RunSteps({
        {"a run above the loaded warehouses", "run", above,
         {"the run's scale 2 is above the scale 1 the tables were loaded at; run at 1 or below, or drop the "
          "tables and load them at 2."}},
        {"a run at the loaded warehouses", "run", at, {}, EveryJobRan},
    });
}

// TPC-E's money and trade counts: what the run added to the brokers' trade
// counts and to the accounts' balances is what its Trade-Results recorded
// (completed trades, cash transactions), and no trade names an account that
// is not there.
class TPCELedger {
public:
    explicit TPCELedger(const std::string& database) : m_Database(database), m_Before(Totals()) {}

    void ExpectConsistent() const
    {
        const Rows after = Totals();
        ASSERT_EQ(after.size(), 1u);
        const std::vector<std::string>& a = after[0];
        const std::vector<std::string>& b = m_Before[0];
        EXPECT_EQ(PgQuery(m_Database, "SELECT (" + a[0] + ") - (" + b[0] + ") = (" + a[1] + ") - (" + b[1] + ")")
                      .at(0)
                      .at(0),
                  "t")
            << "brokers' trades " << b[0] << " -> " << a[0] << ", completed " << b[1] << " -> " << a[1];
        EXPECT_EQ(PgQuery(m_Database, "SELECT (" + a[2] + ") - (" + b[2] + ") = (" + a[3] + ") - (" + b[3] + ")")
                      .at(0)
                      .at(0),
                  "t")
            << "balances " << b[2] << " -> " << a[2] << ", cash " << b[3] << " -> " << a[3];
        EXPECT_GT(std::stoll(a[1]), std::stoll(b[1])) << "no Trade-Result completed";
        EXPECT_EQ(PgCount(m_Database, "SELECT count(*) FROM E_TRADE WHERE NOT EXISTS (SELECT 1 FROM "
                                      "E_CUSTOMER_ACCOUNT WHERE CA_ID = T_CA_ID)"),
                  0);
        EXPECT_EQ(PgCount(m_Database, "SELECT count(*) FROM E_HOLDING_SUMMARY FULL JOIN (SELECT H_CA_ID, H_S_SYMB, "
                                      "sum(H_QTY) AS q FROM E_HOLDING GROUP BY H_CA_ID, H_S_SYMB) h ON HS_CA_ID = "
                                      "H_CA_ID AND HS_S_SYMB = H_S_SYMB WHERE coalesce(HS_QTY, 0) <> coalesce(q, 0)"),
                  0);
    }

private:
    Rows Totals() const
    {
        return PgQuery(m_Database, "SELECT (SELECT sum(B_NUM_TRADES) FROM E_BROKER), (SELECT count(*) FROM "
                                   "E_TRADE_HISTORY WHERE TH_ST_ID = 'CMPT'), (SELECT sum(CA_BAL) FROM "
                                   "E_CUSTOMER_ACCOUNT), (SELECT coalesce(sum(CT_AMT), 0) FROM E_CASH_TRANSACTION)");
    }

    const std::string m_Database;
    const Rows m_Before;
};

TEST(AgentLoadedScale, TPCE)
{
    LoadedScale bench("tpce", 0.005, "e\\_%");
    const std::string& database = bench.Database();
    ASSERT_EQ(PgCount(database, "SELECT count(*) FROM E_TRADE"), 86400);
    const auto loaded = bench.Digests();
    const json run = {{"users", 2}, {"duration", 3}};
    json above = run, at = run, below = run;
    above["scale"] = 0.01;
    at["scale"] = 0.005;
    below["scale"] = 0.0025;

    // Each run is checked against the tables as they were before it.
    std::unique_ptr<TPCELedger> ledger;
    const auto consistent = [&](const Session&) {
        ledger->ExpectConsistent();
        ledger.reset(new TPCELedger(database));
    };
    ledger.reset(new TPCELedger(database));
    bench.RunSteps({
        {"a run above the loaded scale", "run", above,
         {"the run's scale 0.01 is above the scale 0.005 the tables were loaded at; run at 0.005 or below, or "
          "drop the tables and load them at 0.01."}},
        {"a run at the loaded scale", "run", at, {}, consistent},
        {"a run below the loaded scale", "run", below, {}, consistent},
        {"a refresh below the loaded scale", "refresh", {{"refresh_scale", 0.0025}},
         {"the refresh would keep scale 0.0025, below the scale 0.005 the tables were loaded at",
          "drop the tables and load them at 0.0025."}},
        {"a refresh above the loaded scale", "refresh", {{"refresh_scale", 0.01}},
         {"the refresh would keep scale 0.01, above the scale 0.005 the tables were loaded at"}},
        // The step's scale is above the loaded one: the reloads take the kept
        // scale, not the step's.
        {"a refresh at the loaded scale", "refresh", {{"refresh_scale", 0.005}, {"scale", 0.01}}, {},
         [&](const Session&) {
             // The run's trades went; the tables reloaded are those of the load.
             const auto now = bench.Digests();
             const auto count = [](const std::string& digest) { return digest.substr(0, digest.find(':')); };
             for (const char* table : {"e_trade", "e_trade_history", "e_settlement", "e_cash_transaction"})
                 EXPECT_EQ(count(now.at(table)), count(loaded.at(table))) << table;
             for (const char* table : {"e_holding", "e_holding_history", "e_holding_summary", "e_daily_market"})
                 EXPECT_EQ(now.at(table), loaded.at(table)) << table;
         }},
    });

    // A load that recorded no scale runs as before.
    PgQuery(database, "DROP TABLE KX_PROPERTIES_15");
    bench.RunSteps({
        {"a run without a recorded scale", "run", above, {},
         [](const Session& s) {
             ASSERT_TRUE(s.summary.contains("jobs")) << s.summary.dump(2);
             EXPECT_EQ(s.summary["jobs"].size(), 10u);
         }},
        // Keeping nothing empties every table and reloads none.
        {"a refresh that keeps nothing", "refresh", {{"refresh_scale", 0}}, {},
         [&](const Session&) {
             for (const auto& table : bench.Digests())
                 EXPECT_EQ(table.second, "0:") << table.first;
         }},
    });
}

}  // namespace
}  // namespace e2e
