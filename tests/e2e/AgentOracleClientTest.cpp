// An Oracle test through the console and the agent. The Oracle client
// stand-in is for tests only: an agent without an Oracle client says that it
// has none; only an agent given the stand-in's folder on purpose runs on it.
#include "E2ESession.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

TEST(AgentOracleClient, AnOracleTestNeedsARealClientUnlessATestOptsIntoTheStandIn)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> agentEnv;
        int consoleStatus;
        const char* status;
        const char* output;   // in what the console prints
    };
    const std::vector<Case> cases = {
        {"no Oracle client", {{"LD_LIBRARY_PATH", ""}}, 1, "failed", "no Oracle client library found"},
        {"the stand-in opted in", {{"LD_LIBRARY_PATH", KX_E2E_OCI_STANDIN_DIR}}, 0, "completed", "completed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "oracle.json", R"({"name":"oracle",
            "profile":{"driver":9,"settings":{"ALIAS":"NO_SUCH_ALIAS","USER":"scott","PASSWORD":"secret"}},
            "iterations":1,"jobs":[{"class":"CSQLStatementXact","properties":{"NAME":"one","SQL":"SELECT 1 FROM DUAL"}}]})");
        const Session s = RunConsole(dir, dir / "oracle.json", {}, c.agentEnv);
        EXPECT_EQ(s.console, c.consoleStatus) << s.out << s.err;
        EXPECT_EQ(s.summary.value("status", ""), c.status) << s.out;
        EXPECT_NE(s.out.find(c.output), std::string::npos) << s.out << s.err;
    }
}

TEST(AgentOracleClient, AnOracleBenchmarkPlugInWithoutAClientSaysSo)
{
    // Each with a job of its workload: the console's check takes the test.
    const struct {
        std::string library, name;
        int job;
    } plugIns[] = {
        {"tpcc_oracle", "TPC-C for Oracle", 801},
        {"tpce_oracle", "TPC-E for Oracle", 801},
        {"tpch_oracle", "TPC-H for Oracle", 501},
        {"rep_oracle", "Replication tables for Oracle", 131},
    };
    for (const auto& plugIn : plugIns) {
        SCOPED_TRACE(plugIn.library);
        TempDir dir;
        WriteFile(dir / "oracle.json", R"({"name":"oracle",
            "profile":{"driver":9,"settings":{"ALIAS":"NO_SUCH_ALIAS","USER":"scott","PASSWORD":"secret"}},
            "iterations":1,"benchmark":{"library":")" + plugIn.library + R"(","jobs":[)" +
                                           std::to_string(plugIn.job) + "]}}");
        const Session s = RunConsole(dir, dir / "oracle.json", {}, {{"LD_LIBRARY_PATH", ""}});
        EXPECT_EQ(s.console, 1) << s.out << s.err;
        EXPECT_EQ(s.summary.value("status", ""), "failed") << s.out;
        const std::string expected = "Unable to load the benchmark plug-in '" + plugIn.library + "' (" + plugIn.name +
                                     "): no Oracle client library found (libclntsh.so is missing).";
        EXPECT_NE(s.out.find(expected), std::string::npos) << s.out << s.err;
        EXPECT_EQ(s.out.find("cannot open shared object file"), std::string::npos) << s.out;
    }
}

}  // namespace
}  // namespace e2e
