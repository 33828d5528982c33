#include "TestDefinitionReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kxtestdef {
namespace {

using json = nlohmann::ordered_json;

json JobTest(const json& properties)
{
    return {{"profile", {{"driver", 21}}},
            {"iterations", 1},
            {"jobs", {{{"class", "CSQLFileXact"}, {"properties", properties}}}}};
}

TEST(TestDefinitionReader, WholeNumberJobPropertiesMustFitTheirType)
{
    struct Case {
        std::string key;
        json value;
        bool valid;
        const char* range;   // of the message when refused
    };
    const char* const kInt = "from -2147483648 to 2147483647.";
    const char* const kInt64 = "from -9223372036854775808 to 9223372036854775807.";
    const std::vector<Case> cases = {
        // Blanks, switches and fractions are no numbers.
        {"XACTID", " ", false, kInt},
        {"XACTID", "", false, kInt},
        {"XACTID", true, false, kInt},
        {"WEIGHT", " ", false, kInt},
        {"WEIGHT", false, false, kInt},
        {"WEIGHT", "true", false, kInt},
        {"WEIGHT", 2.5, false, kInt},
        {"WEIGHT", 2.0, false, kInt},
        {"WEIGHT", "2.5", false, kInt},
        {"WEIGHT", "7 7", false, kInt},
        {"WEIGHT", "- 7", false, kInt},
        // Each type's range, given as a number or a text.
        {"MAXROWCOUNT", "4294967297", false, kInt},
        {"MAXROWCOUNT", 4294967297LL, false, kInt},
        {"MAXROWCOUNT", "-2147483649", false, kInt},
        {"MAXROWCOUNT", -2147483648LL, true, nullptr},
        {"MaxRowCount", "2147483648", false, kInt},
        {"EXECUTE_AFTER_PREPARE", "2147483648", false, kInt},
        {"EXECUTE_AFTER_PREPARE", true, false, kInt},
        {"EXECUTE_AFTER_PREPARE", 0, true, nullptr},
        {"MODIFY_TIME", "1700000000.5", false, kInt},
        {"MODIFY_TIME", 4102444800LL, false, kInt},
        {"MODIFY_TIME", "1700000000", true, nullptr},
        {"XACT_COUNT", "4294967297", true, nullptr},
        {"XACT_COUNT", 9223372036854775807LL, true, nullptr},
        {"XACT_COUNT", "9223372036854775808", false, kInt64},
        {"XACT_COUNT", 9223372036854775808ULL, false, kInt64},
        {"XACT_COUNT", 1e19, false, kInt64},
        {"XACT_COUNT", " ", false, kInt64},
        // Blanks around a number are what the jobs read past.
        {"WEIGHT", " 7 ", true, nullptr},
        {"xactid", "+12", true, nullptr},
        // The job sees a key as far as a NUL in it.
        {std::string("XACTID\0x", 8), true, false, kInt},
        // Other properties are texts to the reader.
        {"NAME", true, true, nullptr},
        {"SQL", " ", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " " + c.value.dump());
        kxtestdef::Test test;
        std::string error;
        EXPECT_EQ(Read(JobTest({{c.key, c.value}}), test, error), c.valid) << error;
        if (!c.valid) {
            EXPECT_EQ(error, "The job property '" + std::string(c.key.c_str()) + "' must be a whole number " + c.range);
        }
    }

    // Setup jobs are held to the same rule; a valid value reaches the job
    // as its decimal text.
    json test = JobTest({{"XACT_COUNT", 4294967297LL}, {"WEIGHT", " 7 "}});
    test["setup"] = {{{"class", "CSQLStatementXact"}, {"properties", {{"MAXROWCOUNT", "4294967297"}}}}};
    kxtestdef::Test out;
    std::string error;
    EXPECT_FALSE(Read(test, out, error));
    EXPECT_NE(error.find("'MAXROWCOUNT'"), std::string::npos) << error;
    test.erase("setup");
    ASSERT_TRUE(Read(test, out, error)) << error;
    EXPECT_EQ(out.jobs[0].properties, (KeyValues{{"XACT_COUNT", "4294967297"}, {"WEIGHT", " 7 "}}));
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
