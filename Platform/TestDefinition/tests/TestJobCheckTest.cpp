/*
 * Checks which test definitions CheckJobs takes, and that a job catalogue survives being written
 * and read back. Each case builds a test as JSON from the small builders, has it read into a Test
 * and hands that to CheckJobs with a catalogue; the verdict is a string, empty for a test that is
 * taken and otherwise the exact refusal. Where a test is taken, the cases also look at the RunJobs
 * that CheckJobs fills: the jobs' names in order, their count, and whether all the names are
 * known. Other library names and a derived catalogue show how an unknown plug-in differs from a
 * refused one.
 */
#include "TestJobCheck.h"

#include "JobCatalogueFixture.h"

#include <gtest/gtest.h>

namespace kxtestdef {
namespace {

using json = nlohmann::ordered_json;

json Sql(const json& properties, const char* className = "CSQLStatementXact")
{
    // Pairs that begin with a string make the braces an object. The ordered JSON type keeps the
    // keys as the case wrote them, which the case of a later NAME depends on.
    return {{"class", className}, {"properties", properties}};
}

// With register_all 0 the fixture still has the jobs 801 and 802 but refuses 101.
json Bench(const json& ids, int registerAll = 1)
{
    return {{"library", "bench_fixture"}, {"jobs", ids}, {"register_all", registerAll}};
}

// The test with the members given; by default one statement job named "a".
json MakeTest(const json& members)
{
    json test{{"profile", {{"driver", 21}}}, {"iterations", 1}, {"jobs", {Sql({{"NAME", "a"}, {"SQL", "SELECT 1"}})}}};
    // Replaces whole members and leaves the others: a case that gives only 'setup' still has the
    // job 'a' in 'jobs', and one that gives 'profile' replaces driver 21.
    test.update(members);
    return test;
}

// The check's verdict: empty when it takes the test.
std::string Check(const json& test, RunJobs& run, const JobCatalogue& catalogue = kxtest::FixtureJobCatalogue())
{
    Test read;
    std::string error;
    // The prefix keeps a test that could not be read apart from a refusal by CheckJobs.
    if (!Read(test, read, error))
        return "not read: " + error;
    return CheckJobs(read, catalogue, run, error) ? std::string() : error;
}

std::string Check(const json& test)
{
    RunJobs run;
    return Check(test, run);
}

TEST(TestJobCheck, RefusesWhatTheAgentCannotRun)
{
    // The keys differ in case only, and both count as the job's name, so the two jobs clash.
    const json twoA = {Sql({{"NAME", "a"}}), Sql({{"name", "a"}})};
    const struct {
        const char* what;
        json members;
        // Compared as a whole, so the wording and the job positions are fixed. Positions count
        // from 1 within 'jobs' or 'setup', while a benchmark's job goes by its id.
        std::string refusal;
    } cases[] = {
        {"two SQL jobs named alike", {{"jobs", twoA}},
         "Two jobs are named 'a' (job 1 in 'jobs' and job 2 in 'jobs'); give every job a name of its own."},
        {"two jobs with the class's name", {{"jobs", {Sql({{"SQL", "SELECT 1"}}), Sql({{"SQL", "SELECT 2"}})}}},
         "Two jobs are named 'SQLStatementStmt' (job 1 in 'jobs' and job 2 in 'jobs'); give every job a name of "
         "its own."},
        // The job reads its NAME as far as a NUL; of two, the later holds.
        {"a name as far as a NUL", {{"jobs", {Sql({{"NAME", "a"}}), Sql({{"NAME", std::string("a\0b", 3)}})}}},
         "Two jobs are named 'a' (job 1 in 'jobs' and job 2 in 'jobs'); give every job a name of its own."},
        {"the later NAME", {{"jobs", {Sql({{"NAME", "a"}, {"name", "b"}}), Sql({{"NAME", "b"}})}}},
         "Two jobs are named 'b' (job 1 in 'jobs' and job 2 in 'jobs'); give every job a name of its own."},
        {"an SQL job named as a benchmark job",
         {{"benchmark", Bench({802})}, {"jobs", {Sql({{"NAME", "Payment Transaction"}})}}},
         "Two jobs are named 'Payment Transaction' (the benchmark's job 802 and job 1 in 'jobs'); give every job a "
         "name of its own."},
        {"a plug-in's class named as its benchmark job",
         {{"benchmark", Bench({801})}, {"jobs", {{{"class", "CFixtureNewOrder"}}}}},
         "Two jobs are named 'New Order Transaction' (the benchmark's job 801 and job 1 in 'jobs'); give every job "
         "a name of its own."},
        {"two setup jobs named alike", {{"setup", twoA}},
         "Two jobs are named 'a' (job 1 in 'setup' and job 2 in 'setup'); give every job a name of its own."},
        {"a benchmark id twice", {{"benchmark", Bench({801, 802, 801})}},
         "'benchmark.jobs' lists the job 801 twice."},
        {"an id the library lacks", {{"benchmark", Bench({801, 999})}},
         "The benchmark 'bench_fixture' has no job 999."},
        {"an id of the full list only", {{"benchmark", Bench({101}, 0)}},
         "The benchmark 'bench_fixture' has no job 101."},
        {"unknown class", {{"jobs", {Sql({{"NAME", "q"}}, "CNoSuchJob")}}},
         "Job 1 in 'jobs' ('q'): there is no job class 'CNoSuchJob'."},
        {"a plug-in's class without its benchmark", {{"setup", {{{"class", "CFixtureNewOrder"}}}}},
         "Job 1 in 'setup': there is no job class 'CFixtureNewOrder'."},
        {"not a job class", {{"jobs", {{{"class", "CProfile"}}}}},
         "Job 1 in 'jobs': the class 'CProfile' is not a job class."},
        {"the job base", {{"setup", {{{"class", "CUserXact"}}}}},
         "Job 1 in 'setup': the class 'CUserXact' is the base of job classes, not a job class."},
        {"a plain SQL job on PostgreSQL", {{"jobs", {Sql({{"NAME", "s"}}, "CSQLXact")}}},
         "Job 1 in 'jobs' ('s'): the job class 'CSQLXact' does not run on driver 21: it runs SQL jobs of the class "
         "CSQLStatementXact only."},
        {"a prepare job on MySQL", {{"profile", {{"driver", 20}}}, {"setup", {{{"class", "CPrepareSQLXact"}}}}},
         "Job 1 in 'setup': the job class 'CPrepareSQLXact' does not run on driver 20: it runs SQL jobs of the class "
         "CSQLStatementXact only."},
    };
    for (const auto& c : cases) {
        // Adds the case's description to a failure; the loop goes on, so one failing case does not
        // hide the rest.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Check(MakeTest(c.members)), c.refusal);
    }
}

TEST(TestJobCheck, NamesTheRunsJobsAsTheAgentReportsThem)
{
    RunJobs run;
    // The benchmark's jobs come first; a setup job may share a name with
    // them, it runs on a connection of its own; an SQL-file job runs on
    // every driver.
    const json test =
        MakeTest({{"benchmark", Bench({802, 801}, 0)},
                  {"jobs", {Sql({{"NAME", "count"}}), Sql({{"SQL", "x"}}), Sql({{"NAME", "f"}}, "CSQLFileXact")}},
                  {"setup", {Sql({{"NAME", "count"}}), Sql({}, "CSQLFileXact")}}});
    EXPECT_EQ(Check(test, run), "");
    // The benchmark's jobs keep the order of its id list, 802 before 801, and the entries of
    // 'jobs' follow. The statement job without a NAME goes by its class's default name.
    EXPECT_EQ(run.names, (std::vector<std::string>{"Payment Transaction", "New Order Transaction", "count",
                                                    "SQLStatementStmt", "f"}));
    EXPECT_TRUE(run.complete);
    // Two benchmark ids and three entries in 'jobs'; the two setup jobs are counted apart.
    EXPECT_EQ(run.count, 5u);
    EXPECT_EQ(run.setupNames, (std::vector<std::string>{"count", "Execute SQL from File"}));
    EXPECT_TRUE(run.setupComplete);
    EXPECT_EQ(run.setupCount, 2u);

    // Oracle runs every SQL job.
    const json oracle{{"profile", {{"driver", 9}}}, {"jobs", {Sql({}, "CSQLXact"), Sql({}, "CPrepareSQLXact")}}};
    // The same two classes are refused on drivers 21 and 20 in the table of refusals.
    EXPECT_EQ(Check(MakeTest(oracle)), "");
}

// What a catalogue that does not know the plug-in leaves to the agent.
TEST(TestJobCheck, AnUnknownPluginIsCheckedForWhatNeedsNoPlugin)
{
    json bench = Bench({1, 2});
    bench["library"] = "elsewhere";
    RunJobs run;
    // A class that the catalogue lacks is let through here, since the unknown library may supply
    // it; with a known library it is refused.
    EXPECT_EQ(Check(MakeTest({{"benchmark", bench},
                              {"jobs", {Sql({{"NAME", "a"}}), {{"class", "CElsewhereJob"}}}},
                              {"setup", {{{"class", "CElsewhereJob"}}, Sql({{"NAME", "s"}})}}}),
                    run),
              "");
    // The names of the jobs 1 and 2 and of the CElsewhereJob entry cannot be told, so the list
    // holds 'a' alone and is marked as incomplete.
    EXPECT_FALSE(run.complete);
    EXPECT_EQ(run.names, std::vector<std::string>{"a"});
    // The number of jobs is known all the same: a job per id and per entry.
    EXPECT_EQ(run.count, 4u);
    EXPECT_FALSE(run.setupComplete);
    EXPECT_EQ(run.setupNames, std::vector<std::string>{"s"});
    EXPECT_EQ(run.setupCount, 2u);

    bench["jobs"] = {1, 2, 1};
    EXPECT_EQ(Check(MakeTest({{"benchmark", bench}})), "'benchmark.jobs' lists the job 1 twice.");
    // The repeated id is reported ahead of the two jobs named alike; the next case drops the
    // repeat and gets the clash of names.
    EXPECT_EQ(Check(MakeTest({{"benchmark", bench}, {"jobs", {Sql({{"NAME", "a"}}), Sql({{"NAME", "a"}})}}})),
              "'benchmark.jobs' lists the job 1 twice.");
    // The braces make a list with one id, not the number 1.
    bench["jobs"] = {1};
    EXPECT_EQ(Check(MakeTest({{"benchmark", bench}, {"jobs", {Sql({{"NAME", "a"}}), Sql({{"NAME", "a"}})}}})),
              "Two jobs are named 'a' (job 1 in 'jobs' and job 2 in 'jobs'); give every job a name of its own.");
    // The catalogue knows this class without any plug-in, so it is refused even beside an unknown
    // library.
    EXPECT_EQ(Check(MakeTest({{"benchmark", bench}, {"jobs", {{{"class", "CXact"}}}}})),
              "Job 1 in 'jobs': the class 'CXact' is the base of job classes, not a job class.");
}

// A catalogue that cannot use the plug-in (the agent's, when it does not
// load) refuses the test with its reason.
TEST(TestJobCheck, APluginThatCannotBeUsedRefusesTheTest)
{
    // Overrides the one answer about the benchmark's jobs, whose error text must come back
    // unchanged as the verdict.
    class Refusing : public StoredJobCatalogue {
    public:
        Answer BenchmarkJobs(const std::string& library, int, double, std::vector<BenchmarkJob>&,
                             std::string& error) const override
        {
            error = "The benchmark plug-in '" + library + "' is not installed.";
            return Refused;
        }
    };
    RunJobs run;
    EXPECT_EQ(Check(MakeTest({{"benchmark", Bench({801})}}), run, Refusing()),
              "The benchmark plug-in 'bench_fixture' is not installed.");
}

TEST(StoredJobCatalogue, ReadsWhatItWrites)
{
    const StoredJobCatalogue written = kxtest::FixtureJobCatalogue();
    StoredJobCatalogue read;
    std::string error;
    // An assertion, since the rest of the test works on the catalogue read here.
    ASSERT_TRUE(StoredJobCatalogue::Read(written.ToJson().dump(), read, error)) << error;
    EXPECT_EQ(read.ToJson(), written.ToJson());
    // Library names compare without regard to case, as the agent's list does.
    std::vector<BenchmarkJob> jobs;
    EXPECT_EQ(read.BenchmarkJobs("BENCH_Fixture", 0, 1.0, jobs, error), JobCatalogue::Known);
    EXPECT_EQ(jobs.size(), 2u);
    // The class is found under its library's name, again without regard to case.
    EXPECT_EQ(read.Class("CFixtureNewOrder", "Bench_Fixture").defaultName, "New Order Transaction");

    // The JSON is well formed, but the kind 'other' is not one that Read takes. Only the fixed
    // part of the message is compared.
    EXPECT_FALSE(StoredJobCatalogue::Read(R"({"classes":{"CXact":{"kind":"other"}},"benchmarks":{}})", read, error));
    EXPECT_NE(error.find("the job catalogue is not valid"), std::string::npos) << error;
}

}  // namespace
}  // namespace kxtestdef
