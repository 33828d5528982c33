/*
 * Loads JSON test definitions from a temporary folder and checks what a TestFile makes of them.
 * Load expands variables in the profile settings, reads in the files named, checks the jobs and
 * builds the list of steps, or fails with a message. The same object then holds the plain values
 * that go to the agent, in test and steps, and gives masked text for people through Mask,
 * MaskedPrefix and Record. Most tests therefore look at both sides: the password must still be in
 * the settings and must be gone from the record.
 */
#include "TestFile.h"

#include "JobCatalogueFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include <unistd.h>

namespace zrvconsole {
namespace {

// Gives each test a folder of its own and a made-up environment, so that neither the variables of
// the process nor the files of another test affect the result.
class TestFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp puts the name it chose in place of the X's.
        char pattern[] = "/tmp/zrvconsole-test-XXXXXX";
        dir = ::mkdtemp(pattern);
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

    std::string Write(const std::string& name, const std::string& content)
    {
        // The unnamed stream is closed at the end of this statement, so the content is on disk
        // before Load opens the file.
        std::ofstream(dir + "/" + name) << content;
        return dir + "/" + name;
    }
    bool Load(TestFile& file, const std::string& json, std::string& error)
    {
        // Variables are looked up in env instead of the process environment, and null stands for
        // one that is not set. The pointer returned belongs to the map's string, so env must not
        // change while Load runs.
        return file.Load(Write("test.json", json), error, [this](const char* name) -> const char* {
            auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        });
    }

    std::string dir;
    // Tests may add entries, but have to do so before they call Load.
    std::map<std::string, std::string> env{{"DB_HOST", "db.example"}, {"DB_PW", "Secr3t!"}};
    const kxtestdef::StoredJobCatalogue jobs = kxtest::FixtureJobCatalogue();
};

TEST_F(TestFileTest, SettingsFromTheEnvironmentAndPasswordsKeptOutOfEveryRecord)
{
    TestFile file(jobs);
    std::string error;
    ASSERT_TRUE(Load(file,
                     R"({"name":"t","profile":{"driver":21,"settings":{"SERVER":"${DB_HOST}","PORT":5432,
                         "PASSWORD":"${DB_PW}"}},"iterations":1,"jobs":[{"class":"CSQLStatementXact","properties":{"SQL":"SELECT '${DB_PW}'"}}]})",
                     error))
        << error;
    // Text settings are replaced by the variable's value, while the port, given as a number, stays
    // a number.
    EXPECT_EQ(file.test["profile"]["settings"]["SERVER"], "db.example");
    EXPECT_EQ(file.test["profile"]["settings"]["PASSWORD"], "Secr3t!");
    EXPECT_EQ(file.test["profile"]["settings"]["PORT"], 5432);
    // Only profile settings are expanded.
    EXPECT_EQ(file.test["jobs"][0]["properties"]["SQL"], "SELECT '${DB_PW}'");

    // Each occurrence is replaced, not just the first.
    EXPECT_EQ(file.Mask("login Secr3t! failed, Secr3t!"), "login ******** failed, ********");
    const std::string record = file.Record().dump();
    EXPECT_EQ(record.find("Secr3t!"), std::string::npos);
    EXPECT_NE(record.find("db.example"), std::string::npos);
}

TEST_F(TestFileTest, TheRecordMasksThePasswordWhereverItStands)
{
    TestFile file(jobs);
    std::string error;
    // The password comes from a variable here, yet the same text is also typed directly into a
    // job, into a member that is no setting, and into a setup job inside a step. Masking thus has
    // to go by the value through the whole document, not by the place where the variable stood.
    ASSERT_TRUE(Load(file, R"({"name":"t","profile":{"driver":21,"settings":{"PASSWORD":"${DB_PW}"}},"iterations":1,
        "jobs":[{"class":"CSQLStatementXact","properties":{"SQL":"ALTER USER u PASSWORD 'Secr3t!'"}}],
        "notes":[{"to":"Secr3t!"}],
        "steps":[{"setup":[{"class":"CSQLStatementXact","properties":{"SQL":"Secr3t!"}}]}]})",
                     error))
        << error;
    const auto record = file.Record();
    EXPECT_EQ(record.dump().find("Secr3t!"), std::string::npos) << record.dump();
    // Only the password within the string is replaced; the rest of the statement stays readable.
    EXPECT_EQ(record["jobs"][0]["properties"]["SQL"], "ALTER USER u PASSWORD '********'");
}

// A password given as a number reaches the agent as its decimal text: that
// text is the secret, masked wherever it stands, as a text password is.
TEST_F(TestFileTest, APasswordGivenAsANumberIsMaskedAsItsText)
{
    // The value goes into the JSON without quotes, the text into the SQL. A whole number, a
    // negative one and a fraction are covered, as sign and decimal point belong to the text to
    // mask.
    const struct {
        const char* value;
        const char* text;
    } cases[] = {{"734219583", "734219583"}, {"-42719", "-42719"}, {"8123.5", "8123.5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TestFile file(jobs);
        std::string error;
        ASSERT_TRUE(Load(file,
                         std::string(R"({"name":"t","profile":{"driver":21,"settings":{"PASSWORD":)") + c.value +
                             R"(}},"iterations":1,"jobs":[{"class":"CSQLStatementXact","properties":{"SQL":"ALTER USER u PASSWORD ')" +
                             c.text + R"('"}}]})",
                         error))
            << error;
        EXPECT_EQ(file.Mask(std::string("login ") + c.text + " failed"), "login ******** failed");
        const auto record = file.Record();
        EXPECT_EQ(record.dump().find(c.text), std::string::npos) << record.dump();
        // The number turns into a string of asterisks in the record.
        EXPECT_EQ(record["profile"]["settings"]["PASSWORD"], "********");
        // The agent still gets the number.
        EXPECT_EQ(file.steps[0]["profile"]["settings"]["PASSWORD"].dump(), c.text);
    }
}

// A password is masked by the setting it sets, whatever key sets it: the
// text that holds it on every profile, the Oracle profile's Statspack
// password too; a setting that holds no password stays as given.
TEST_F(TestFileTest, APasswordIsMaskedUnderEveryKeyThatSetsIt)
{
    // Whether a key holds a password depends on the driver: TEXT3 does for driver 11 but not for
    // 21, where TEXT4 does. Case does not matter, as "text4" shows. A DRIVERID in the settings
    // decides for driver 1, but is passed over for driver 11, whose own class settles it.
    const struct {
        int driver;
        const char* settings;   // the profile's, "${DB_PW}" the password
        const char* key;        // the key that sets it
        bool secret;
    } cases[] = {
        {21, R"({"TEXT4":"${DB_PW}"})", "TEXT4", true},
        {21, R"({"text4":"${DB_PW}"})", "text4", true},
        {21, R"({"Password":"${DB_PW}"})", "Password", true},
        {20, R"({"TEXT4":"${DB_PW}"})", "TEXT4", true},
        {20, R"({"PASSWORD":"${DB_PW}"})", "PASSWORD", true},
        {9, R"({"TEXT4":"${DB_PW}"})", "TEXT4", true},
        {9, R"({"STATSPACKPASSWORD":"${DB_PW}"})", "STATSPACKPASSWORD", true},
        {11, R"({"TEXT3":"${DB_PW}"})", "TEXT3", true},
        // A profile of no database class reads its texts by its DRIVERID.
        {1, R"({"DRIVERID":11,"TEXT3":"${DB_PW}"})", "TEXT3", true},
        {21, R"({"TEXT3":"${DB_PW}"})", "TEXT3", false},       // the user
        {9, R"({"USER":"${DB_PW}"})", "USER", false},
        {11, R"({"DRIVERID":1,"TEXT3":"${DB_PW}"})", "TEXT3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.driver) + " " + c.settings);
        TestFile file(jobs);
        std::string error;
        ASSERT_TRUE(Load(file,
                         std::string(R"({"name":"t","profile":{"driver":)") + std::to_string(c.driver) +
                             R"(,"settings":)" + c.settings +
                             R"(},"iterations":1,"jobs":[{"class":"CSQLStatementXact","properties":{"SQL":"SELECT 'Secr3t!'"}}]})",
                         error))
            << error;
        const auto record = file.Record();
        // The agent's copy has the expanded value under the key as it was written, masked or not
        // in the record.
        EXPECT_EQ(file.steps[0]["profile"]["settings"][c.key], "Secr3t!");
        // The SQL holds the same text as the setting, so a masked case must be clean in the whole
        // record. In the other cases nothing counts as a password, and the text stays even in a
        // message.
        if (c.secret) {
            EXPECT_EQ(file.Mask("login Secr3t! failed"), "login ******** failed");
            EXPECT_EQ(record["profile"]["settings"][c.key], "********");
            EXPECT_EQ(record.dump().find("Secr3t!"), std::string::npos) << record.dump();
        } else {
            EXPECT_EQ(file.Mask("login Secr3t! failed"), "login Secr3t! failed");
            EXPECT_EQ(record["profile"]["settings"][c.key], "Secr3t!");
        }
    }
}

// Of two passwords one within the other, the longer is masked whole.
TEST_F(TestFileTest, APasswordWithinAnotherLeavesNoPartOfItShown)
{
    TestFile file(jobs);
    std::string error;
    env["SP_PW"] = "Secr3t!-stats";
    ASSERT_TRUE(Load(file, R"({"name":"t","profile":{"driver":9,"settings":{"PASSWORD":"${DB_PW}",
        "STATSPACKPASSWORD":"${SP_PW}"}},"iterations":1,"jobs":[{"class":"CSQLStatementXact"}]})",
                     error))
        << error;
    // Were the shorter password replaced first, the longer one would no longer match and
    // "********-stats" would remain.
    EXPECT_EQ(file.Mask("a Secr3t!-stats b Secr3t! c"), "a ******** b ******** c");
}

// A long result is kept in part: never cut inside a character, and never so
// that the front of a password is left standing unmasked.
TEST_F(TestFileTest, AMaskedPrefixIsCutBeforeACharacterOrASecretItWouldSplit)
{
    TestFile file(jobs);
    // Set directly, as MaskedPrefix needs only the secrets and no loaded test.
    file.secrets = {"Secr3t!"};
    struct Case {
        std::string text;
        // Counted in bytes of the text before masking, as is leftOut. The kept text can thus be
        // longer than the limit: a limit of 10 keeps "pw ********", which is 11 bytes.
        size_t limit;
        std::string kept;
        size_t leftOut;
    };
    // In "pw Secr3t! and" the password takes bytes 3 to 9 of 14. A limit of 6 falls inside it, so
    // the cut moves back to 3 and leaves out 11; a limit of 10 falls just behind it, so it is
    // kept, masked, and 4 are left out. With two passwords in a row, a limit of 10 falls in the
    // second, and the cut moves back to 7.
    const std::vector<Case> cases = {
        {"abcdef", 6, "abcdef", 0},
        {"abcdef", 4, "abcd", 2},
        {"ab\xc3\xa4\xc3\xa4", 5, "ab\xc3\xa4", 2},        // not inside the second character
        {"pw Secr3t! and", 6, "pw ", 11},                // "Sec" would be shown
        {"pw Secr3t! and", 10, "pw ********", 4},
        {"Secr3t!Secr3t!", 10, "********", 7},
        {"Secr3t!", 3, "", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " " + std::to_string(c.limit));
        // A value no case expects, so a call that leaves it unset fails.
        size_t leftOut = 99;
        EXPECT_EQ(file.MaskedPrefix(c.text, c.limit, leftOut), c.kept);
        EXPECT_EQ(leftOut, c.leftOut);
    }
}

TEST_F(TestFileTest, FilesTravelByNameWithTheirContent)
{
    // Has to exist before Load, which finds it beside the test file by its bare name.
    Write("orders.xml", "<Statements/>");
    TestFile file(jobs);
    std::string error;
    ASSERT_TRUE(Load(file, R"({"profile":{"driver":21},"iterations":1,"jobs":[{"class":"CSQLFileXact"}],"files":["orders.xml"]})", error)) << error;
    // The plain name in the list has become an object with name and content.
    ASSERT_EQ(file.test["files"].size(), 1u);
    EXPECT_EQ(file.test["files"][0]["name"], "orders.xml");
    EXPECT_EQ(file.test["files"][0]["content"], "<Statements/>");
    // The record names the file but does not repeat what is in it.
    EXPECT_FALSE(file.Record()["files"][0].contains("content"));
}

TEST_F(TestFileTest, StepsReplaceTheTestsMembersAndKeepItsProfile)
{
    TestFile file(jobs);
    std::string error;
    // The first step replaces users and adds a benchmark; the second replaces iterations and has
    // no name.
    ASSERT_TRUE(Load(file, R"({"name":"t","profile":{"driver":21,"settings":{"PASSWORD":"${DB_PW}"}},
        "users":1,"iterations":1,"per_minute":["New Order"],"jobs":[{"class":"CSQLStatementXact"}],
        "steps":[{"name":"load","users":3,"benchmark":{"library":"b","jobs":[401]}},{"duration":5,"iterations":0}]})",
                     error))
        << error;
    ASSERT_EQ(file.steps.size(), 2u);
    EXPECT_EQ(file.steps[0]["name"], "load");
    EXPECT_EQ(file.steps[0]["users"], 3);
    EXPECT_EQ(file.steps[0]["iterations"], 1);
    // An unnamed step is called after the test and its position, counted from one.
    EXPECT_EQ(file.steps[1]["name"], "t step 2");
    // Each step starts from the test, not from the step before it: users is back to 1 and the
    // first step's benchmark is gone.
    EXPECT_EQ(file.steps[1]["users"], 1);
    EXPECT_EQ(file.steps[1]["iterations"], 0);
    EXPECT_FALSE(file.steps[1].contains("benchmark"));
    for (const auto& step : file.steps) {
        EXPECT_EQ(step["profile"]["settings"]["PASSWORD"], "Secr3t!");
        // Both members concern the whole test, so they are taken out of the steps; the rates are
        // kept in perMinute.
        EXPECT_FALSE(step.contains("steps") || step.contains("per_minute"));
    }
    EXPECT_EQ(file.perMinute, std::vector<std::string>{"New Order"});

    // Without steps the test is the one step.
    TestFile single(jobs);
    ASSERT_TRUE(Load(single, R"({"profile":{"driver":21},"iterations":1,"jobs":[{"class":"CSQLStatementXact"}]})", error)) << error;
    ASSERT_EQ(single.steps.size(), 1u);
    EXPECT_EQ(single.steps[0], single.test);
}

TEST_F(TestFileTest, StepsAreNamedAsTheAgentNamesThem)
{
    // An absent, null or empty name is the default one.
    struct Case {
        const char* json;
        std::vector<std::string> names;
    };
    // In a step, null and empty differ. Null counts as absent and gives the numbered name, "test
    // step 1", while an empty name gives plain "test", without a number.
    const Case cases[] = {
        {R"({"name":null,"profile":{"driver":21},"iterations":1,"jobs":[{"class":"CSQLStatementXact"}]})", {"test"}},
        {R"({"name":"","profile":{"driver":21},"iterations":1,"jobs":[{"class":"CSQLStatementXact"}]})", {"test"}},
        {R"({"name":null,"profile":{"driver":21},"iterations":1,"jobs":[{"class":"CSQLStatementXact"}],
             "steps":[{"name":null},{"name":"b"},{"name":""}]})",
         {"test step 1", "b", "test"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        TestFile file(jobs);
        std::string error;
        ASSERT_TRUE(Load(file, c.json, error)) << error;
        EXPECT_EQ(file.stepNames, c.names);
        EXPECT_EQ(file.name, "test");
    }
}

// Each step's jobs are checked as the agent checks them; a per-minute
// rate must name a job of a step, one of those its summary shows.
TEST_F(TestFileTest, JobsAreCheckedAndPerMinuteNamesAJobOfAStep)
{
    // The pieces below are joined into whole documents. This one leaves its object open, so each
    // case has to add the closing brace.
    const std::string head = R"({"profile":{"driver":21},"iterations":1,)";
    const std::string bench = R"("benchmark":{"library":"bench_fixture","jobs":[801]})";
    const std::string job = R"({"class":"CSQLStatementXact","properties":{"NAME":"count"}})";
    const std::string count = R"("jobs":[)" + job + "]";
    const std::string unnamed = R"({"class":"CSQLStatementXact"})";
    struct Case {
        std::string json;
        std::string error;   // empty when taken
    };
    // A rate must match the job's name exactly, a hyphen for a blank being enough to refuse it.
    // Names come from the NAME property, from the catalogue for benchmark jobs, or from the class,
    // which is why two unnamed jobs of one class clash within a step. A step whose library is not
    // in the catalogue lifts the check on rates, as its job names cannot be known.
    const Case cases[] = {
        {head + bench + R"(,"per_minute":["New Order Transaction"]})", ""},
        {head + bench + R"(,"per_minute":["New-Order Transaction"]})",
         "'per_minute' names 'New-Order Transaction', which is no job of the test"},
        // A job of another step.
        {head + R"("per_minute":["count","New Order Transaction"],"steps":[{)" + bench + "},{" + count + "}]}", ""},
        // Setup jobs are never reported.
        {head + bench + R"(,"setup":[)" + job + R"(],"per_minute":["count"]})",
         "'per_minute' names 'count', which is no job of the test"},
        // The jobs of a plug-in the console does not know may be any.
        {head + R"("per_minute":["count","Delivery"],"steps":[{"benchmark":{"library":"elsewhere","jobs":[1]}},{)" +
             count + "}]}",
         ""},
        {head + R"("steps":[{)" + count + R"(},{"jobs":[)" + unnamed + "," + unnamed + "]}]}",
         "step 2: Two jobs are named 'SQLStatementStmt' (job 1 in 'jobs' and job 2 in 'jobs'); give every job a name "
         "of its own."},
        {head + R"("steps":[{"benchmark":{"library":"bench_fixture","jobs":[801,802,801]}}]})",
         "step 1: 'benchmark.jobs' lists the job 801 twice."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        TestFile file(jobs);
        std::string error;
        EXPECT_EQ(Load(file, c.json, error), c.error.empty());
        // Compared whole, so the wording and the step number are fixed here; a test that is taken
        // must leave the message empty.
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(TestFileTest, ProblemsAreNamedWithoutValues)
{
    struct Case {
        const char* json;
        const char* error;
    };
    // Each case breaks one rule, and its error is only a part of the message expected. An empty
    // list of steps is refused like a value that is no list. A profile inside a step is refused
    // even though the test has one, since all steps share it.
    const Case cases[] = {
        {R"({"profile":{"driver":21,"settings":{"PASSWORD":"${NO_SUCH_VAR}"}}})", "NO_SUCH_VAR is not set"},
        {R"({"profile":{"driver":21},"files":["missing.xml"]})", "missing.xml"},
        {R"({"jobs":[]})", "no test with a profile"},
        {R"({"profile":{"settings":{"PASSWORD":"Secr3t!"}}} trailing)", "not valid JSON"},
        {R"({"profile":{"driver":21},"steps":[]})", "'steps' must be a list"},
        {R"({"profile":{"driver":21},"steps":[{"profile":{"driver":20}}]})", "step 1: 'profile' is the test's own"},
        {R"({"profile":{"driver":21},"per_minute":"New Order"})", "'per_minute'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        TestFile file(jobs);
        std::string error;
        EXPECT_FALSE(Load(file, c.json, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // Matters most for the text that is not valid JSON: it holds a password, and a parser's
        // message could quote the input around the error.
        EXPECT_EQ(error.find("Secr3t!"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace zrvconsole
