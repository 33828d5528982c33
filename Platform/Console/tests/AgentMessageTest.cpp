// The console's reading of an agent's messages: what it takes whole, and
// malformed messages as errors that name the member.
#include "AgentMessage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zrvconsole {
namespace {

using json = nlohmann::json;

// The totals have seven members, and every message below that carries totals is built from a copy,
// so the constant stays valid for each case. The `elapsed_s` value is a fraction while the counts
// are whole, which lets one object exercise both kinds of number.
const json kTotals{{"users_running", 0}, {"users", 2},    {"iterations", 4}, {"executions", 8},
                   {"failures", 1},      {"errors", 0},   {"elapsed_s", 1.5}};

// Each read is an ASSERT because the checks after it look at members that only a successful read
// fills in. If it fails the test ends there, with `error` printed as the reason.
TEST(AgentMessage, TheMessagesOfAnAgentAreReadWhole)
{
    // One message object serves every read in this test, so it still holds values from earlier
    // lines when the next is read. The checks on left-out members therefore depend on the order of
    // the reads.
    AgentMessage m;
    std::string error;
    ASSERT_TRUE(ReadAgentMessage(R"({"type":"hello","version":"8.2.0","host":"h1","pid":42})", m, error)) << error;
    EXPECT_EQ(m.kind, AgentMessage::Hello);
    EXPECT_EQ(m.hello.host, "h1");
    EXPECT_EQ(m.hello.pid, 42);

    ASSERT_TRUE(ReadAgentMessage(R"({"type":"started","name":"t","jobs":["a","b"],"users":2})", m, error)) << error;
    EXPECT_EQ(m.started.jobs, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(m.started.setupJobs.empty());
    EXPECT_EQ(m.started.users, 2);
    // Neither `name` nor `users` is present and the line is still accepted, so both are optional.
    // The job "a" stands in both lists, which is allowed, and the setup list keeps the order it
    // was sent in.
    ASSERT_TRUE(ReadAgentMessage(R"({"type":"started","jobs":["a"],"setup_jobs":["mk","a"]})", m, error)) << error;
    EXPECT_EQ(m.started.setupJobs, (std::vector<std::string>{"mk", "a"}));

    // Two samples, one marked true and one false, give a count of 2. The nanosecond sum is 1000 +
    // 0 = 1000, taken from the third argument and not from the 500 in the second.
    kxmeasure::JobTally tally;
    tally.Add(true, 500, 1000);
    tally.Add(false, 0, 0);
    // The entry is written by `kxproto::TallyEntry` and read back by the console, so this checks
    // that both sides agree on the form. The job number 1 given here has to come back as `first`
    // of the pair.
    const json timings{
        {"type", "timings"}, {"end_s", 2.0}, {"jobs", {kxproto::TallyEntry(1, tally)}}, {"totals", kTotals}};
    ASSERT_TRUE(ReadAgentMessage(timings.dump(), m, error)) << error;
    EXPECT_EQ(m.timings.endSeconds, 2.0);
    EXPECT_EQ(m.timings.totals.executions, 8);
    EXPECT_EQ(m.timings.totals.users, 2);
    ASSERT_EQ(m.timings.jobs.size(), 1u);
    EXPECT_EQ(m.timings.jobs[0].first, 1);
    EXPECT_EQ(m.timings.jobs[0].second.Count(), 2u);
    EXPECT_EQ(m.timings.jobs[0].second.SumNs(), 1000u);

    // Not const, unlike the timings above, because two optional members are added to it further
    // down and the same message is read again.
    json finished{{"type", "finished"}, {"status", "failed"}, {"reason", "why"}, {"totals", kTotals}};
    ASSERT_TRUE(ReadAgentMessage(finished.dump(), m, error)) << error;
    EXPECT_EQ(m.kind, AgentMessage::Finished);
    EXPECT_EQ(m.finished.status, "failed");
    EXPECT_EQ(m.finished.reason, "why");
    EXPECT_EQ(m.finished.totals.executions, 8);
    EXPECT_EQ(m.finished.totals.elapsedSeconds, 1.5);
    // An agent that does not say what a stop left out lost nothing the console can count.
    EXPECT_EQ(m.finished.resultPagesLost, 0);
    EXPECT_EQ(m.finished.resultWaitSeconds, 0.0);
    finished["result_pages_lost"] = 7;
    finished["result_wait_s"] = 12.5;
    ASSERT_TRUE(ReadAgentMessage(finished.dump(), m, error)) << error;
    EXPECT_EQ(m.finished.resultPagesLost, 7);
    EXPECT_EQ(m.finished.resultWaitSeconds, 12.5);

    ASSERT_TRUE(ReadAgentMessage(R"({"type":"log","level":2,"text":"careful","number":"-1"})", m, error)) << error;
    EXPECT_EQ(m.log.level, 2);
    EXPECT_EQ(m.log.location, "");
    // `setup` and `more` are left out here and have to read as false.
    ASSERT_TRUE(ReadAgentMessage(R"({"type":"result","user":3,"job":0,"text":"rows"})", m, error)) << error;
    EXPECT_EQ(m.result.user, 3);
    EXPECT_EQ(m.result.text, "rows");
    EXPECT_FALSE(m.result.setup);
    EXPECT_FALSE(m.result.more);
    // `cut` may be present on a result as long as it is false. The same member set to true is
    // refused in the table of malformed messages.
    ASSERT_TRUE(ReadAgentMessage(R"({"type":"result","user":1,"job":1,"setup":true,"text":"s","cut":false})", m, error))
        << error;
    EXPECT_TRUE(m.result.setup);
    EXPECT_EQ(m.result.job, 1);

    // A sign of life, and no more.
    ASSERT_TRUE(ReadAgentMessage(R"({"type":"alive"})", m, error)) << error;
    EXPECT_EQ(m.kind, AgentMessage::Alive);

    // A text in pieces: the first message says more follow, text messages
    // continue it.
    ASSERT_TRUE(ReadAgentMessage(R"({"type":"result","user":3,"job":0,"text":"r","more":true})", m, error)) << error;
    EXPECT_TRUE(m.result.more);
    ASSERT_TRUE(ReadAgentMessage(R"({"type":"log","level":3,"text":"l","more":true})", m, error)) << error;
    EXPECT_TRUE(m.log.more);
    ASSERT_TRUE(ReadAgentMessage(R"({"type":"text","text":"ow","more":true})", m, error)) << error;
    EXPECT_EQ(m.kind, AgentMessage::Text);
    EXPECT_EQ(m.text.text, "ow");
    EXPECT_TRUE(m.text.more);
    EXPECT_FALSE(m.text.cut);
    // The piece before this one set `more` and left `cut` false. This one leaves `more` out, so
    // the checks hold only if reading a text message sets both flags afresh. An empty text is
    // accepted as the closing piece.
    ASSERT_TRUE(ReadAgentMessage(R"({"type":"text","text":"","cut":true})", m, error)) << error;
    EXPECT_FALSE(m.text.more);
    EXPECT_TRUE(m.text.cut);

    // A type the console does not know is no error.
    ASSERT_TRUE(ReadAgentMessage(R"({"type":"news","x":[1]})", m, error)) << error;
    EXPECT_EQ(m.kind, AgentMessage::Other);
    EXPECT_EQ(m.type, "news");
}

// Each once ended the console with an uncaught exception, or would have.
TEST(AgentMessage, MalformedMessagesAreErrorsThatNameTheMember)
{
    // Builds a valid finished message and then replaces or adds one member, so that only this
    // member can be the cause of the error. A name starting with "totals." goes into the nested
    // object: the prefix is 7 characters, so "totals.failures" sets `failures` there. Plain
    // "totals" has no dot and replaces the whole object, as with the list {1, 2}.
    auto finished = [](const char* member, json value) {
        json m{{"type", "finished"}, {"status", "completed"}, {"totals", kTotals}};
        if (std::string(member).rfind("totals.", 0) == 0)
            m["totals"][std::string(member).substr(7)] = value;
        else
            m[member] = value;
        return m.dump();
    };
    // Works as the helper above does, on a timings message with an empty list of jobs.
    auto timings = [](const char* member, json value) {
        json m{{"type", "timings"}, {"end_s", 1}, {"jobs", json::array()}, {"totals", kTotals}};
        if (std::string(member).rfind("totals.", 0) == 0)
            m["totals"][std::string(member).substr(7)] = value;
        else
            m[member] = value;
        return m.dump();
    };
    // A progress message carries the totals at its top level, not in a `totals` member, so no
    // prefix is handled here and the expected errors name plain `executions` or `users`.
    auto progress = [](const char* member, json value) {
        json m = kTotals;
        m["type"] = "progress";
        m[member] = value;
        return m.dump();
    };
    struct Case {
        std::string line;
        // A part of the error that must occur in it, not the whole text, so a row may leave out
        // the message type or the end of the sentence.
        const char* error;
        bool finished;     // the line is a finished message all the same
    };
    // Some rows rest on exact numbers. The job 4294967296 is 2^32, which would become 0 if it were
    // cut to 32 bits before the range check. In "not json" the second byte is where the text stops
    // matching `null`. The 70 brackets lie inside the outer object, well past the 64 levels
    // allowed. Entries of `jobs` are counted from 1 in errors, so the first faulty one is "entry
    // 1".
    const std::vector<Case> cases = {
        {finished("totals.elapsed_s", "1.5"), "'finished' message's 'totals.elapsed_s' must be a number", true},
        {finished("totals", {1, 2}), "'finished' message's 'totals' must be an object", true},
        {finished("status", 3), "'finished' message's 'status' must be a text", true},
        {finished("status", "done"), "'status' must be \"completed\", \"failed\" or \"stopped\"", true},
        {finished("reason", json::object()), "'reason' must be a text", true},
        {finished("totals.failures", -1), "'totals.failures' must be a whole number from 0", true},
        {finished("result_pages_lost", "2"), "'finished' message's 'result_pages_lost' must be a whole number", true},
        {finished("result_wait_s", -1), "'finished' message's 'result_wait_s' must be a number of seconds", true},
        {R"({"type":"finished","status":"completed"})", "'finished' message has no 'totals'", true},
        {progress("executions", 1.5), "'progress' message's 'executions' must be a whole number", false},
        {progress("users", "2"), "'progress' message's 'users' must be a whole number", false},
        {progress("elapsed_s", -1), "'elapsed_s' must be a number of seconds of 0 or more", false},
        {R"({"type":"started","jobs":"a"})", "'started' message's 'jobs' must be a list of job names", false},
        {R"({"type":"started","jobs":["a",1]})", "'jobs' must be a list of job names", false},
        {R"({"type":"started","jobs":[],"users":"2"})", "'users' must be a whole number", false},
        {R"({"type":"log","level":"2","text":"x"})", "'log' message's 'level' must be a whole number", false},
        {R"({"type":"log","level":2,"text":["x"]})", "'log' message's 'text' must be a text", false},
        {R"({"type":"log","level":2,"text":"x","location":3})", "'location' must be a text", false},
        {R"({"type":"result","user":1,"job":-1,"text":""})", "'result' message's 'job' must be a whole number", false},
        {R"({"type":"result","user":1,"job":4294967296,"text":""})", "'job' must be a whole number from 0 to 2147483647",
         false},
        {R"({"type":"result","user":1,"job":0,"text":"","cut":1})", "'result' message's 'cut' must be true or false",
         false},
        // Only a text message cuts a text.
        {R"({"type":"result","user":1,"job":0,"text":"ro","cut":true})",
         "the 'result' message is marked 'cut', which only a 'text' message may be", false},
        {R"({"type":"log","level":1,"text":"x","more":true,"cut":true})",
         "the 'log' message is marked 'cut', which only a 'text' message may be", false},
        {R"({"type":"result","user":1,"job":0,"setup":1,"text":""})",
         "'result' message's 'setup' must be true or false", false},
        {R"({"type":"started","jobs":[],"setup_jobs":[3]})",
         "'started' message's 'setup_jobs' must be a list of job names", false},
        {timings("end_s", "1"), "'timings' message's 'end_s' must be a number", false},
        {timings("jobs", json::object()), "'timings' message's 'jobs' must be a list", false},
        {timings("jobs", json::array({{{"job", 0}}})), "'jobs' entry 1: the timing's 'count'", false},
        {timings("totals", 3), "'timings' message's 'totals' must be an object", false},
        {timings("totals.executions", "8"), "'timings' message's 'totals.executions' must be a whole number", false},
        {R"({"type":"timings","end_s":1,"jobs":[]})", "'timings' message has no 'totals'", false},
        {R"({"type":"result","user":1,"job":0,"text":"","more":"yes"})", "'result' message's 'more' must be true or false",
         false},
        {R"({"type":"log","level":1,"text":"","more":1})", "'log' message's 'more' must be true or false", false},
        {R"({"type":"text","more":true})", "'text' message has no 'text'", false},
        {R"({"type":"text","text":"","cut":"no"})", "'text' message's 'cut' must be true or false", false},
        {R"({"type":"hello","pid":"7"})", "'hello' message's 'pid' must be a whole number", false},
        {"not json", "not valid JSON (error at byte 2)", false},
        {R"({"type":"log","level":1e999,"text":""})", "a number out of range", false},
        {R"(["finished"])", "a message has no type", false},
        {R"({"type":7})", "a message has no type", false},
        {R"({"type":"log","x":)" + std::string(70, '[') + std::string(70, ']') + "}", "nests deeper than 64 levels",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new message and error for each row, so that neither a kind nor a text left from the
        // row before can satisfy the checks.
        AgentMessage m;
        std::string error;
        // An ASSERT here leaves the whole test, so the first malformed line that is accepted keeps
        // the remaining rows from running. The two checks below let the loop go on.
        ASSERT_FALSE(ReadAgentMessage(c.line, m, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // Checked in both directions: a finished message keeps its kind even when its members are
        // refused, so a caller can still tell that the agent has ended, and no other refused line
        // may pass for one.
        EXPECT_EQ(m.kind == AgentMessage::Finished, c.finished);
    }
}

TEST(AgentMessage, WhatAMessageMayTakeInMemoryIsBounded)
{
    // 1,000 values take about 16 KB parsed; a bound of 8 KB refuses them,
    // whatever member holds them.
    std::string values;
    // The first value has no comma before it, which gives 1,999 characters for 1,000 zeros. The
    // line is thus about 2 KB long, well under the 8 KB bound, so it is the parsed size that gets
    // it refused and not its length.
    for (int i = 0; i < 1000; ++i)
        values += (i ? ",0" : "0");
    const std::string line = R"({"type":"log","level":1,"text":"x","pad":[)" + values + "]}";
    AgentMessage m;
    std::string error;
    // The same line is read under both bounds, so only the fourth argument decides the outcome.
    EXPECT_TRUE(ReadAgentMessage(line, m, error, 64 * 1024)) << error;
    EXPECT_FALSE(ReadAgentMessage(line, m, error, 8 * 1024));
    EXPECT_NE(error.find("more values than the console takes in one message"), std::string::npos) << error;

    // A list of jobs holds no more entries than the test has jobs; other
    // lists are not bounded so.
    const std::string started = R"({"type":"started","jobs":["a","b","c"],"setup_jobs":["s"],"x":[1,2,3,4]})";
    // The job bound is the fifth argument, so the memory bound has to be spelled out before it.
    // Three jobs under a bound of 3 pass, which makes the bound inclusive. The two job lists are
    // not added together, as 3 + 1 would exceed it, and the four values of `x` do not count.
    EXPECT_TRUE(ReadAgentMessage(started, m, error, kMaxParsedBytes, 3)) << error;
    EXPECT_FALSE(ReadAgentMessage(started, m, error, kMaxParsedBytes, 2));
    EXPECT_EQ(error, "a message's 'jobs' lists more jobs than the test has (2)");
    // With `jobs` empty, only the setup list can exceed the bound, which shows that it is measured
    // by itself and named in the error.
    const std::string setup = R"({"type":"started","jobs":[],"setup_jobs":["s","t"]})";
    EXPECT_FALSE(ReadAgentMessage(setup, m, error, kMaxParsedBytes, 1));
    EXPECT_EQ(error, "a message's 'setup_jobs' lists more jobs than the test has (1)");
    kxmeasure::JobTally tally;
    tally.Add(true, 1, 1);
    // Here `jobs` holds tally entries instead of names. Two entries pass under a bound of 2 and
    // fail under 1, so the bound counts the entries and not the values inside them.
    const json timings{{"type", "timings"},
                       {"end_s", 1},
                       {"jobs", {kxproto::TallyEntry(0, tally), kxproto::TallyEntry(1, tally)}},
                       {"totals", kTotals}};
    EXPECT_TRUE(ReadAgentMessage(timings.dump(), m, error, kMaxParsedBytes, 2)) << error;
    EXPECT_FALSE(ReadAgentMessage(timings.dump(), m, error, kMaxParsedBytes, 1));
    EXPECT_EQ(error, "a message's 'jobs' lists more jobs than the test has (1)");
}

}  // namespace
}  // namespace zrvconsole
