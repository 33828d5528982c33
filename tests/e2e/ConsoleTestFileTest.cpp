// Test files the console refuses: every value is checked when the file is
// read, so the console ends with status 2 and a message naming the field,
// before it listens for an agent.
#include "E2EProcess.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

// A valid test with the member replaced (members: a JSON text of members).
std::string WithMembers(const std::string& members)
{
    return R"({"name":"t","profile":{"driver":21,"settings":{"PASSWORD":"${PW}"}},"iterations":1,
               "jobs":[{"class":"CSQLStatementXact","properties":{"SQL":"SELECT 1"}}])" +
           (members.empty() ? "" : "," + members) + "}";
}

struct Case {
    std::string file;
    std::string message;
};

// The console ends with status 2 and the message, before it listens, and
// leaves no results folder.
void ExpectRefused(const Case& c)
{
    SCOPED_TRACE(c.file);
    TempDir dir;
    WriteFile(dir / "test.json", c.file);
    WriteFile(dir / "data.bin", "\xff\xfe\x00\x01");
    Process console({BinDir() + "/zrvconsole", "--port", "0", "--wait", "1", "--results", dir / "results",
                     dir / "test.json"},
                    {{"PW", "Secr3t!"}, {"BAD", "\xc3\x28"}}, dir.Path(), "console");
    EXPECT_EQ(console.Wait(30000), 2);
    EXPECT_NE(console.Stderr().find(c.message), std::string::npos) << console.Stderr();
    EXPECT_EQ(console.Stdout().find("listening"), std::string::npos) << console.Stdout();
    EXPECT_EQ(ResultsFolder(dir), "");
    EXPECT_EQ((console.Stdout() + console.Stderr()).find("Secr3t!"), std::string::npos);
}

TEST(ConsoleTestFile, EveryValueIsCheckedBeforeAnythingIsSent)
{
    const std::string deep = std::string(63, '[') + std::string(63, ']');
    const std::vector<Case> cases = {
        // Values the console once ended on.
        {WithMembers(R"("scale":1e400)"), "'scale' holds a number out of range"},
        {WithMembers(R"("name":5)"), "'name' must be a text."},
        {WithMembers(R"("steps":[{"name":"a"},{"name":5}])"), "step 2: 'name' must be a text."},
        {WithMembers(R"("steps":[{},{"users":1,"scale":-1e400}])"), "step 2: 'scale' holds a number out of range"},
        // The agent's rules, applied by the console.
        {WithMembers(R"("users":0)"), "'users' must be a whole number from 1 to 10000."},
        {WithMembers(R"("steps":[{"duration":1e10}])"), "step 1: 'duration' must be a number of seconds from 0 to 1000000000."},
        {WithMembers(R"("steps":[{"iterations":0}])"), "step 1: Give 'iterations' or 'duration'."},
        {WithMembers(R"("refresh_to_scale":"1")"), "'refresh_to_scale' must be a number from 0 to 2147483647."},
        {WithMembers(R"("setup":[{"class":"CSQLStatementXact","properties":{"XACTID":" "}}])"),
         "Job 1 in 'setup': the property 'XACTID' must be a whole number from -2147483648 to 2147483647."},
        {WithMembers(R"("steps":[{"jobs":[{"class":"CSQLStatementXact","properties":{"WEIGHT":true}}]}])"),
         "step 1: Job 1 in 'jobs': the property 'WEIGHT' must be a whole number from 1 to 1000000."},
        {WithMembers(R"("jobs":[{"class":"CSQLStatementXact","properties":{"MAXROWCOUNT":"4294967297"}}])"),
         "Job 1 in 'jobs': the property 'MAXROWCOUNT' must be a whole number from -2147483648 to 2147483647."},
        {R"({"profile":{"driver":21,"settings":{"PORT":[5432]}},"iterations":1,"jobs":[{"class":"CSQLXact"}],
            "steps":[{}]})",
         "zrvconsole: The value of 'profile.settings.PORT' must be a text, a number or a switch."},
        {WithMembers(R"("profile":{"driver":21,"settings":{"SERVER":"a,b","PORT":"5433,5432,5431"}})"),
         "zrvconsole: 'profile.settings.PORT' lists 3 ports for the 2 hosts of 'profile.settings.SERVER': give one "
         "port for all hosts or one per host."},
        {WithMembers(R"("profile":{"driver":21,"settings":{"SERVER":"127.0.0.1, 127.0.0.1","PORT":"5433,5432"}})"),
         "zrvconsole: 'profile.settings.SERVER' has a blank around a host: separate the hosts by commas alone "
         "(\"host1,host2\")."},
        // TEXT1 is the server too, and the last of the two holds.
        {WithMembers(R"("profile":{"driver":21,"settings":{"SERVER":"a,b","PORT":"5433,5432","TEXT1":"a"}})"),
         "zrvconsole: 'profile.settings.PORT' lists 2 ports for the 1 host of 'profile.settings.TEXT1': give one "
         "port for all hosts or one per host."},
        {WithMembers(R"("profile":{"driver":"21"})"), "'profile.driver' must be a whole number from 0 to 2147483647."},
        {WithMembers(R"("jobs":[{"class":"CSQLStatementXact"},{"properties":{"NAME":"orders","SQL":"SELECT 1"}}])"),
         "Job 2 in 'jobs' ('orders'): 'class' is missing."},
        // A key the job's class does not take: the job would run no SQL.
        {WithMembers(R"("jobs":[{"class":"CSQLStatementXact","properties":{"NAME":"q","QUERY":"SELECT 1"}}])"),
         "Job 1 in 'jobs' ('q'): the class 'CSQLStatementXact' takes no property 'QUERY' (it takes SQL, "
         "PREPAREDSQLNAME, EXECUTE_AFTER_PREPARE, MAXROWCOUNT, NAME, DESCRIPTION, XACTID, WEIGHT)."},
        // A job of a mix that would run as if its weight were 1.
        {WithMembers(R"("mix":true,"jobs":[{"class":"CSQLStatementXact","properties":{"NAME":"a","SQL":"SELECT 1"}},
                       {"class":"CSQLStatementXact","properties":{"NAME":"b","SQL":"SELECT 2","WEIGHT":0}}])"),
         "Job 2 in 'jobs' ('b'): the property 'WEIGHT' must be a whole number from 1 to 1000000."},
        {WithMembers(R"("benchmark":{"library":"tpcc_pgsql","jobs":[801],"set_count":2},"users":3)"),
         "3 users need 3 sets, one each, and 'benchmark.set_count' is 2: give a set count of 3, or at most 2 users."},
        {WithMembers(R"("benchmark":{"library":"tpcc_pgsql","jobs":[801],"set_count":2,"set_number":2},"users":2)"),
         "2 users from 'benchmark.set_number' 2 need sets 2 to 3, one each, and 'benchmark.set_count' is 2: give a set "
         "count of 3, a lower set number, or fewer users."},
        // What the console alone reads.
        {WithMembers(R"("steps":[{"steps":[]}])"), "step 1: 'steps' is the test's own and cannot be given in a step"},
        {WithMembers(R"("steps":[{}, 5])"), "step 2 must be an object of test members"},
        {WithMembers(R"("files":["data.bin"])"), "data.bin is not UTF-8 text"},
        {WithMembers(R"("profile":{"driver":21,"settings":{"PASSWORD":"${BAD}"}})"),
         "profile setting PASSWORD: the environment gives a value that is not UTF-8 text"},
        // The message that carries the test nests one level deeper than it.
        {WithMembers(R"("notes":)" + deep), "the test nests arrays and objects deeper than 63 levels"},
    };
    for (const Case& c : cases)
        ExpectRefused(c);
}

// What the agent would refuse once it had the test (after the steps before
// it had run) is refused up front: the jobs are checked against those the
// built libraries hold.
TEST(ConsoleTestFile, WhatTheAgentWouldRefuseIsRefusedBeforeAnythingIsSent)
{
    const std::string tpcc = R"("benchmark":{"library":"tpcc_pgsql","jobs":[801]})";
    const Case cases[] = {
        {WithMembers(R"("jobs":[{"class":"CSQLStatementXact","properties":{"NAME":"count","SQL":"SELECT 1"}},
                                {"class":"CSQLStatementXact","properties":{"name":"count","SQL":"SELECT 2"}}])"),
         "zrvconsole: Two jobs are named 'count' (job 1 in 'jobs' and job 2 in 'jobs'); give every job a name of its "
         "own."},
        {WithMembers(R"("benchmark":{"library":"tpcc_pgsql","jobs":[801,802,801]})"),
         "zrvconsole: 'benchmark.jobs' lists the job 801 twice."},
        {WithMembers(R"("steps":[{"name":"load"},{"name":"run","jobs":[{"class":"CSQLStatementXact"},
                                                                     {"class":"CSQLStatementXact"}]}])"),
         "zrvconsole: step 2: Two jobs are named 'SQLStatementStmt' (job 1 in 'jobs' and job 2 in 'jobs'); give every "
         "job a name of its own."},
        {WithMembers(tpcc + R"(,"per_minute":["New-Order Transaction"])"),
         "zrvconsole: 'per_minute' names 'New-Order Transaction', which is no job of the test"},
        // The plug-in's own names.
        {WithMembers(tpcc + R"(,"jobs":[{"class":"CSQLStatementXact","properties":{"NAME":"New Order Transaction"}}])"),
         "zrvconsole: Two jobs are named 'New Order Transaction' (the benchmark's job 801 and job 1 in 'jobs')"},
        {WithMembers(R"("profile":{"driver":9},"jobs":[],"benchmark":{"library":"tpcc_oracle","jobs":[801,999]})"),
         "zrvconsole: The benchmark 'tpcc_oracle' has no job 999."},
        {WithMembers(R"("benchmark":{"library":"tpch_pgsql","jobs":[101],"register_all":0})"),
         "zrvconsole: The benchmark 'tpch_pgsql' has no job 101."},
        {WithMembers(R"("steps":[{},{"jobs":[{"class":"CSQLXact"}]}])"),
         "zrvconsole: step 2: Job 1 in 'jobs': the job class 'CSQLXact' does not run on driver 21: it runs SQL jobs "
         "of the class CSQLStatementXact only."},
        {WithMembers(R"("setup":[{"class":"CNoSuchJob"}])"),
         "zrvconsole: Job 1 in 'setup': there is no job class 'CNoSuchJob'."},
        {WithMembers(R"("profile":{"driver":21,"settings":{"PASWORD":"${PW}"}})"),
         "zrvconsole: The profile of driver 21 takes no setting 'PASWORD'"},
    };
    for (const Case& c : cases)
        ExpectRefused(c);
}

}  // namespace
}  // namespace e2e
