#include "TestDefinitionReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kxtestdef {
namespace {

using json = nlohmann::ordered_json;

// A test of one job of a class the reader does not know, so that its
// properties' keys are not checked.
json JobTest(const json& properties, const std::string& className = "CPluginXact")
{
    return {{"profile", {{"driver", 21}}},
            {"iterations", 1},
            {"jobs", {{{"class", className}, {"properties", properties}}}}};
}

std::string Refusal(const json& test)
{
    kxtestdef::Test out;
    std::string error;
    EXPECT_FALSE(Read(test, out, error));
    return error;
}

TEST(TestDefinitionReader, NumberJobPropertiesMustBeWhatTheJobsRead)
{
    struct Case {
        std::string key;
        json value;
        const char* refusal;   // the end of the message; null when taken
    };
    const char* const kInt = "must be a whole number from -2147483648 to 2147483647.";
    const char* const kInt64 = "must be a whole number from -9223372036854775808 to 9223372036854775807.";
    const char* const kWeight = "must be a whole number from 1 to 1000000.";
    const char* const kSwitch = "must be true, false or a whole number from -2147483648 to 2147483647.";
    const char* const kTime = "must be a number whose whole part is from -2147483648 to 2147483647.";
    const std::vector<Case> cases = {
        // Blanks, switches and fractions are no whole numbers.
        {"XACTID", " ", kInt},
        {"XACTID", "", kInt},
        {"XACTID", true, kInt},
        {"WEIGHT", " ", kWeight},
        {"WEIGHT", false, kWeight},
        {"WEIGHT", "true", kWeight},
        {"WEIGHT", 2.5, kWeight},
        {"WEIGHT", 2.0, kWeight},
        {"WEIGHT", "2.5", kWeight},
        {"WEIGHT", "7 7", kWeight},
        {"WEIGHT", "- 7", kWeight},
        // A weight is one of a benchmark's.
        {"WEIGHT", 0, kWeight},
        {"WEIGHT", -5, kWeight},
        {"weight", "0", kWeight},
        {"WEIGHT", 1000001, kWeight},
        {"WEIGHT", 1000000, nullptr},
        {"WEIGHT", "1", nullptr},
        // Each type's range, given as a number or a text.
        {"MAXROWCOUNT", "4294967297", kInt},
        {"MAXROWCOUNT", 4294967297LL, kInt},
        {"MAXROWCOUNT", "-2147483649", kInt},
        {"MAXROWCOUNT", -2147483648LL, nullptr},
        {"MaxRowCount", "2147483648", kInt},
        {"XACT_COUNT", "4294967297", nullptr},
        {"XACT_COUNT", 9223372036854775807LL, nullptr},
        {"XACT_COUNT", "9223372036854775808", kInt64},
        {"XACT_COUNT", 9223372036854775808ULL, kInt64},
        {"XACT_COUNT", 1e19, kInt64},
        {"XACT_COUNT", " ", kInt64},
        // A switch is taken as one.
        {"EXECUTE_AFTER_PREPARE", true, nullptr},
        {"execute_after_prepare", false, nullptr},
        {"EXECUTE_AFTER_PREPARE", 0, nullptr},
        {"EXECUTE_AFTER_PREPARE", "true", kSwitch},
        {"EXECUTE_AFTER_PREPARE", "2147483648", kSwitch},
        {"EXECUTE_AFTER_PREPARE", " ", kSwitch},
        // A time's fraction is dropped by the job; its whole part must fit.
        {"MODIFY_TIME", "1700000000.5", nullptr},
        {"MODIFY_TIME", 1700000000.5, nullptr},
        {"MODIFY_TIME", "-12.", nullptr},
        {"MODIFY_TIME", "2147483647.99", nullptr},
        {"MODIFY_TIME", "1700000000", nullptr},
        {"MODIFY_TIME", "2147483648.0", kTime},
        {"MODIFY_TIME", 4102444800LL, kTime},
        {"MODIFY_TIME", 1e300, kTime},
        {"MODIFY_TIME", "1.5e3", kTime},
        {"MODIFY_TIME", ".5", kTime},
        {"MODIFY_TIME", " ", kTime},
        {"MODIFY_TIME", true, kTime},
        // Blanks around a number are what the jobs read past.
        {"WEIGHT", " 7 ", nullptr},
        {"xactid", "+12", nullptr},
        // The job sees a key as far as a NUL in it.
        {std::string("XACTID\0x", 8), true, kInt},
        // Other properties are texts to the reader.
        {"NAME", true, nullptr},
        {"SQL", " ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " " + c.value.dump());
        kxtestdef::Test test;
        std::string error;
        EXPECT_EQ(Read(JobTest({{c.key, c.value}}), test, error), c.refusal == nullptr) << error;
        if (c.refusal) {
            EXPECT_EQ(error, "Job 1 in 'jobs': the property '" + std::string(c.key.c_str()) + "' " + c.refusal);
        }
    }

    // Setup jobs are held to the same rule; a valid value reaches the job
    // as its decimal text.
    json test = JobTest({{"XACT_COUNT", 4294967297LL},
                         {"WEIGHT", " 7 "},
                         {"EXECUTE_AFTER_PREPARE", true},
                         {"MODIFY_TIME", 1700000000.5}});
    test["setup"] = {{{"class", "CSQLStatementXact"}, {"properties", {{"WEIGHT", 0}}}}};
    EXPECT_EQ(Refusal(test), "Job 1 in 'setup': the property 'WEIGHT' " + std::string(kWeight));
    test.erase("setup");
    kxtestdef::Test out;
    std::string error;
    ASSERT_TRUE(Read(test, out, error)) << error;
    EXPECT_EQ(out.jobs[0].properties, (KeyValues{{"XACT_COUNT", "4294967297"},
                                                 {"WEIGHT", " 7 "},
                                                 {"EXECUTE_AFTER_PREPARE", "1"},
                                                 {"MODIFY_TIME", "1700000000.5"}}));
}

TEST(TestDefinitionReader, AJobTakesTheKeysItsClassReads)
{
    // Every key of the statement job, in any case; the properties keep
    // their order.
    const json statement{{"sql", "SELECT 1"},          {"Name", "q"},       {"MAXROWCOUNT", 5},
                         {"PreparedSQLName", "p"},     {"XACTID", 3},       {"WEIGHT", 2},
                         {"DESCRIPTION", "d"},         {"EXECUTE_AFTER_PREPARE", true}};
    kxtestdef::Test out;
    std::string error;
    ASSERT_TRUE(Read(JobTest(statement, "CSQLStatementXact"), out, error)) << error;
    std::vector<std::string> keys;
    for (const auto& p : out.jobs[0].properties)
        keys.push_back(p.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"sql", "Name", "MAXROWCOUNT", "PreparedSQLName", "XACTID", "WEIGHT",
                                              "DESCRIPTION", "EXECUTE_AFTER_PREPARE"}));

    struct Case {
        const char* className;
        json properties;
        const char* refusal;   // null when taken
    };
    const std::vector<Case> cases = {
        {"CSQLStatementXact", {{"NAME", "orders"}, {"QUERY", "SELECT 1"}},
         "Job 1 in 'jobs' ('orders'): the class 'CSQLStatementXact' takes no property 'QUERY' (it takes SQL, "
         "PREPAREDSQLNAME, EXECUTE_AFTER_PREPARE, MAXROWCOUNT, NAME, DESCRIPTION, XACTID, WEIGHT)."},
        {"CSQLXact", {{"EXECUTE_AFTER_PREPARE", 1}},
         "Job 1 in 'jobs': the class 'CSQLXact' takes no property 'EXECUTE_AFTER_PREPARE' (it takes SQL, MAXROWCOUNT, "
         "NAME, DESCRIPTION, XACTID, WEIGHT)."},
        {"CPrepareSQLXact", {{"PREPAREDSQLNAME", "p"}}, "takes no property 'PREPAREDSQLNAME'"},
        {"CExecutePreparedSQLXact", {{"SQL", "SELECT 1"}}, "takes no property 'SQL'"},
        {"CSQLFileXact", {{"SQL", "SELECT 1"}}, "takes no property 'SQL'"},
        {"CSQLFileXact", {{"", "x"}}, "takes no property ''"},
        {"CSQLFileXact", {{"FILENAME ", "a.xml"}}, "takes no property 'FILENAME '"},
        {"CSQLFileXact", {{"filename", "a.xml"}, {"UserName", "u"}, {"MODIFY_TIME", 1}, {"xact_count", 2}}, nullptr},
        // The job sees the key as far as a NUL.
        {"CSQLXact", {{std::string("SQL\0QUERY", 9), "SELECT 1"}}, nullptr},
        {"CSQLXact", {{std::string("QUERY\0SQL", 9), "SELECT 1"}}, "takes no property 'QUERY' ("},
        {"CSQLXact", {{"QU\nERY", "SELECT 1"}}, "takes no property 'QU\\nERY' ("},
        // Class names are exact, as the agent creates them.
        {"csqlxact", {{"QUERY", "SELECT 1"}}, nullptr},
        // Classes the reader does not know take any key.
        {"CXact_Tran_New_Order_PostgreSQL", {{"WAREHOUSE", 1}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + " " + c.properties.dump());
        const bool valid = Read(JobTest(c.properties, c.className), out, error);
        EXPECT_EQ(valid, c.refusal == nullptr) << error;
        if (c.refusal) {
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        }
    }
}

TEST(TestDefinitionReader, MessagesNameThePlaceOfTheMember)
{
    const json valid{{"profile", {{"driver", 21}, {"settings", {{"SERVER", "db"}}}}},
                     {"iterations", 1},
                     {"jobs", {{{"class", "CSQLXact"}, {"properties", {{"NAME", "first"}}}}}}};
    const std::string longName(2000, 'n');
    const struct {
        const char* what;
        json changes;
        std::string message;
    } cases[] = {
        {"driver", {{"profile", {{"driver", "21"}}}}, "'profile.driver' must be a whole number from 0 to 2147483647."},
        {"no driver", {{"profile", json::object()}}, "'profile.driver' is missing."},
        {"setting", {{"profile", {{"driver", 21}, {"settings", {{"PORT", {5432}}}}}}},
         "The value of 'profile.settings.PORT' must be a text, a number or a switch."},
        {"library", {{"benchmark", {{"jobs", {1}}}}}, "'benchmark.library' is missing."},
        {"register_all", {{"benchmark", {{"library", "b"}, {"jobs", {1}}, {"register_all", 2}}}},
         "'benchmark.register_all' must be a whole number from 0 to 1."},
        {"set_count", {{"benchmark", {{"library", "b"}, {"jobs", {1}}, {"set_count", 0}}}},
         "'benchmark.set_count' must be a whole number from 1 to 1000000."},
        {"second job without class",
         {{"jobs", {{{"class", "CSQLXact"}}, {{"properties", {{"NAME", "orders"}, {"SQL", "x"}}}}}}},
         "Job 2 in 'jobs' ('orders'): 'class' is missing."},
        {"unnamed setup job", {{"setup", {{{"class", 5}}}}}, "Job 1 in 'setup': 'class' must be a text."},
        {"job not an object", {{"jobs", {{{"class", "CSQLXact"}}, 7}}}, "Job 2 in 'jobs' must be an object."},
        {"properties", {{"jobs", {{{"class", "CSQLXact"}, {"properties", {1}}}}}},
         "Job 1 in 'jobs': 'properties' must be an object of keys and values."},
        {"property value", {{"jobs", {{{"class", "CSQLXact"}, {"properties", {{"SQL", {1}}}}}}}},
         "Job 1 in 'jobs': the value of the property 'SQL' must be a text, a number or a switch."},
        {"file without name", {{"files", {{{"content", ""}}}}}, "File 1 in 'files': 'name' is missing."},
        // Nor does a NUL or a line end.
        {"file name with a NUL", {{"files", {{{"name", std::string("a.xml\0/../x", 11)}, {"content", ""}}}}},
         "The file name 'a.xml\\x00/../x' must be a plain file name without folders."},
        {"job name with a line end", {{"jobs", {{{"properties", {{"NAME", "a\nb"}}}}}}},
         "Job 1 in 'jobs' ('a\\nb'): 'class' is missing."},
        {"job name with C1, a stray byte and an override",
         {{"jobs", {{{"properties", {{"NAME", "a\xc2\x9b" "b\xff\xe2\x80\xae" "c"}}}}}}},
         "Job 1 in 'jobs' ('a\\u009bb\\xff\\u202ec'): 'class' is missing."},
        // A long value does not cut the sentence.
        {"long file name", {{"files", {{{"name", "../" + longName}, {"content", ""}}}}},
         "The file name '../" + longName + "' must be a plain file name without folders."},
        {"long job name", {{"jobs", {{{"class", "CSQLXact"}, {"properties", {{"NAME", longName}, {"WEIGHT", 0}}}}}}},
         "Job 1 in 'jobs' ('" + longName + "'): the property 'WEIGHT' must be a whole number from 1 to 1000000."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json test = valid;
        test.update(c.changes);
        EXPECT_EQ(Refusal(test), c.message);
    }
}

// A test of the driver's profile with the settings is taken, or refused
// with the message when there is one.
void ExpectProfileRead(int driver, const json& settings, const std::string& refusal)
{
    const json test{{"profile", {{"driver", driver}, {"settings", settings}}},
                    {"iterations", 1},
                    {"jobs", {{{"class", "CPluginXact"}}}}};
    kxtestdef::Test out;
    std::string error;
    EXPECT_EQ(Read(test, out, error), refusal.empty());
    EXPECT_EQ(error, refusal);
}

TEST(TestDefinitionReader, ProfileSettingsMustBeOnesTheDriversProfileTakes)
{
    const char* const kWhole = "must be a whole number from -2147483648 to 2147483647.";
    const struct {
        int driver;
        const char* key;
        json value;
        std::string refusal;   // empty when taken
    } cases[] = {
        {21, "SERVER", "db", ""},
        {21, "port", " 5432 ", ""},              // keys in any case, blanks around a number
        {21, "PORT", 5432, ""},
        {20, "HOST", "db", ""},
        {9, "SERVICENAME", "orcl", ""},
        {9, "AWR", true, ""},                    // a switch reaches the profile as 1
        {21, "CONNECTIONTIMEOUT", 5.5, std::string("'profile.settings.CONNECTIONTIMEOUT' ") + kWhole},
        {21, "INFINITECONNECTIONTIMEOUT", "True", ""},
        {21, "INFINITECONNECTIONTIMEOUT", "yes",
         "'profile.settings.INFINITECONNECTIONTIMEOUT' must be true, false, 1 or 0."},
        {4, "TEXT3", "pw", ""},
        // The key as far as a NUL is the one the profile sees.
        {21, "USER\\u0000x", "u", ""},
        // Another database's key.
        {20, "SERVER", "db",
         "The profile of driver 20 takes no setting 'SERVER' (it takes HOST, PORT, DATABASE, USER, PASSWORD, TEXT1, "
         "TEXT2, TEXT3, TEXT4, VENDOR, DRIVERID, DATABASETYPE, NODECOUNT, CONNECTIONTIMEOUT, RECONNECTATTEMPTS, "
         "RECONNECTINTERVAL, ENABLECLUSTERING, INFINITECONNECTIONTIMEOUT, FLUSHBUFFERCACHE, FLUSHSHAREDPOOL)."},
        {21, "PASWORD", "Secr3t!", "The profile of driver 21 takes no setting 'PASWORD' (it takes SERVER, PORT, "
                                   "DATABASE, USER, PASSWORD, TEXT1, TEXT2, TEXT3, TEXT4, VENDOR, DRIVERID, "
                                   "DATABASETYPE, NODECOUNT, CONNECTIONTIMEOUT, RECONNECTATTEMPTS, RECONNECTINTERVAL, "
                                   "ENABLECLUSTERING, INFINITECONNECTIONTIMEOUT, FLUSHBUFFERCACHE, FLUSHSHAREDPOOL)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.driver) + " " + c.key);
        json settings = json::object();
        settings[json::parse("\"" + std::string(c.key) + "\"").get<std::string>()] = c.value;
        ExpectProfileRead(c.driver, settings, c.refusal);
    }
}

// A PostgreSQL PORT is what libpq takes: one port for all hosts of SERVER or
// one per host, an empty one its default; MySQL's and Oracle's a number.
TEST(TestDefinitionReader, PortsAreTakenAsTheDriversReadThem)
{
    const std::string kPorts = "'profile.settings.PORT' must be port numbers from 1 to 65535 separated by commas, "
                               "one for all hosts or one per host (an empty one for the default port).";
    const std::string kPort = "'profile.settings.PORT' must be a port number from 0 to 65535.";
    const struct {
        int driver;
        json settings;
        std::string refusal;   // empty when taken
    } cases[] = {
        {21, {{"SERVER", "127.0.0.1,127.0.0.1"}, {"PORT", "5433,5432"}}, ""},
        {21, {{"port", " 5433 , 5432 "}, {"Server", "a,b"}}, ""},   // in any order, blanks around each
        {21, {{"SERVER", "a,b,c"}, {"PORT", 5432}}, ""},             // one for all
        {21, {{"SERVER", "a,b"}, {"PORT", "5433,"}}, ""},            // the second host on the default port
        {21, {{"SERVER", "a,b"}, {"PORT", ""}}, ""},                 // libpq's default for all
        {21, {{"PORT", " "}}, ""},
        {21, {{"PORT", "65535"}}, ""},
        // Without a server the hosts are the agent's PGHOST.
        {21, {{"PORT", "1,2"}}, ""},
        {21, {{"SERVER", ""}, {"PORT", "1,2,3"}}, ""},
        {21, {{"SERVER", "a"}, {"PORT", "1,2"}},
         "'profile.settings.PORT' lists 2 ports for the 1 host of 'profile.settings.SERVER': give one port for all "
         "hosts or one per host."},
        // The last of each setting holds.
        {21, {{"SERVER", "a"}, {"server", "a,b"}, {"Port", "1,2,3"}},
         "'profile.settings.Port' lists 3 ports for the 2 hosts of 'profile.settings.server': give one port for all "
         "hosts or one per host."},
        {21, {{"SERVER", "a"}, {"PORT", "1,2"}, {"server", "a,b"}}, ""},
        {21, {{"SERVER", "a,b"}, {"PORT", "1,2,3"}, {"port", "1,2"}}, ""},
        // TEXT1 is the same setting as SERVER: the hosts are those of the
        // last of the two.
        {21, {{"TEXT1", "a,b"}, {"PORT", "5433,5432"}}, ""},
        {21, {{"SERVER", "a,b"}, {"PORT", "5433,5432"}, {"text1", "a"}},
         "'profile.settings.PORT' lists 2 ports for the 1 host of 'profile.settings.text1': give one port for all "
         "hosts or one per host."},
        {21, {{"TEXT1", "a"}, {"SERVER", "a,b"}, {"PORT", "5433,5432"}}, ""},
        {21, {{"SERVER", "a,b"}, {"PORT", "5433, 5432"}}, ""},
        {21, {{"SERVER", "a,b"}, {"PORT", "54x,5432"}}, kPorts},
        {21, {{"SERVER", "a,b"}, {"PORT", "5432;5433"}}, kPorts},
        {21, {{"SERVER", "a,b"}, {"PORT", "0,5432"}}, kPorts},
        {21, {{"PORT", "65536"}}, kPorts},
        {21, {{"PORT", "4294967296"}}, kPorts},
        {21, {{"PORT", -1}}, kPorts},
        {20, {{"PORT", " 3306 "}}, ""},
        {20, {{"PORT", 0}}, ""},   // the client's default
        {20, {{"PORT", 65536}}, kPort},
        {20, {{"PORT", ""}}, kPort},
        {20, {{"PORT", "3306,3307"}}, kPort},
        {9, {{"PORT", 1521}}, ""},
        {9, {{"PORT", "-1"}}, kPort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.driver) + " " + c.settings.dump());
        ExpectProfileRead(c.driver, c.settings, c.refusal);
    }
}

// libpq takes PostgreSQL's hosts as they stand, so a blank around one would
// be part of its name: refused, naming the setting that holds.
TEST(TestDefinitionReader, APostgreSQLHostWithABlankAroundItIsRefused)
{
    const auto refusal = [](const char* key) {
        return std::string("'profile.settings.") + key +
               "' has a blank around a host: separate the hosts by commas alone (\"host1,host2\").";
    };
    const struct {
        int driver;
        json settings;
        std::string refusal;   // empty when taken
    } cases[] = {
        {21, {{"SERVER", "a, b"}, {"PORT", "5433,5432"}}, refusal("SERVER")},
        {21, {{"SERVER", " a"}}, refusal("SERVER")},
        {21, {{"server", "a,b\t"}}, refusal("server")},
        {21, {{"SERVER", " "}}, refusal("SERVER")},
        {21, {{"TEXT1", "a ,b"}}, refusal("TEXT1")},
        {21, {{"SERVER", "a"}, {"Text1", "a,\nb"}}, refusal("Text1")},
        {21, {{"SERVER", " a"}, {"TEXT1", "a"}}, ""},   // the last of the two holds
        {21, {{"SERVER", "a,,b,"}}, ""},                 // empty items: libpq's default socket
        {21, {{"SERVER", ""}}, ""},
        {21, {{"SERVER", "/tmp/a folder,b"}}, ""},       // a socket folder may have blanks inside
        {20, {{"HOST", " a"}}, ""},                       // no host list
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.driver) + " " + c.settings.dump());
        ExpectProfileRead(c.driver, c.settings, c.refusal);
    }
}

TEST(TestDefinitionReader, ANumberBeyondADoubleIsNamedByItsMembers)
{
    struct Case {
        const char* text;
        const char* member;
        std::vector<long> indexes;   // of the arrays on the way, in order
    };
    const std::vector<Case> cases = {
        {R"({"name":"t","scale":1e400})", "scale", {}},
        {R"({"benchmark":{"jobs":[801,-1e400]}})", "benchmark.jobs", {1}},
        {R"({"jobs":[{"class":"a"},{"properties":{"MAXROWCOUNT":1e999}}]})", "jobs.properties.MAXROWCOUNT", {1}},
        {R"({"steps":[{"users":1},[[1],{"a":2}],{"name":"x","duration":1e400}]})", "steps.duration", {2}},
        {R"({"steps":[{},1e400]})", "steps", {1}},
        {R"(1e400)", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        json out;
        ParseFailure failure;
        EXPECT_FALSE(ParseText(c.text, out, failure));
        EXPECT_EQ(failure.kind, ParseFailure::Range);
        EXPECT_EQ(MemberName(failure.where), c.member);
        std::vector<long> indexes;
        for (const PathStep& step : failure.where)
            if (step.key.empty())
                indexes.push_back(step.index);
        EXPECT_EQ(indexes, c.indexes);
    }

    // Other texts the parser refuses.
    json out;
    ParseFailure failure;
    EXPECT_FALSE(ParseText(R"({"a":1,})", out, failure));
    EXPECT_EQ(failure.kind, ParseFailure::Syntax);
    EXPECT_EQ(failure.byte, 8u);
    EXPECT_FALSE(ParseText(std::string(65, '[') + std::string(65, ']'), out, failure));
    EXPECT_EQ(failure.kind, ParseFailure::Nesting);
    EXPECT_TRUE(ParseText(std::string(64, '[') + std::string(64, ']'), out, failure));
}

}  // namespace
}  // namespace kxtestdef
