// The console messages and the test definitions they carry.
#include "KXAgentProtocol.h"
#include "KXProfile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using json = nlohmann::json;

namespace {

// The text arrives in pieces that break inside messages, as socket reads may. Next has to return
// false while a line is unfinished, and hand out each line without its end, be that CRLF or a bare
// LF.
TEST(AgentProtocol, LinesAreHandedOutWhenCompleteWhateverTheReadsAre)
{
    kxproto::LineBuffer buffer;
    std::string line;
    auto append = [&](const std::string& text) { buffer.Append(text.data(), text.size()); };
    append("{\"type\":");
    EXPECT_FALSE(buffer.Next(line));
    // One block ends the first line, carries a whole second one and starts a third. Two calls of
    // Next succeed, and the start of the third line has to survive them until ":2}\n" arrives.
    append("\"stop\"}\r\n{\"a\":1}\n{\"b\"");
    ASSERT_TRUE(buffer.Next(line));
    EXPECT_EQ(line, "{\"type\":\"stop\"}");
    ASSERT_TRUE(buffer.Next(line));
    EXPECT_EQ(line, "{\"a\":1}");
    EXPECT_FALSE(buffer.Next(line));
    append(":2}\n");
    ASSERT_TRUE(buffer.Next(line));
    EXPECT_EQ(line, "{\"b\":2}");
    EXPECT_FALSE(buffer.Overflow());

    kxproto::LineBuffer small(8);
    small.Append("0123456789", 10);
    EXPECT_TRUE(small.Overflow());
}

TEST(AgentProtocol, ALineLongerThanTheLimitIsCaughtWhileItArrives)
{
    // A complete line before it must not hide the endless one behind it.
    kxproto::LineBuffer buffer(16);
    std::string line;
    // These 8 bytes are a complete line that nobody has taken yet. With the first ten x the buffer
    // has been given 18 bytes, more than 16, but the unfinished line is 10 long and does not
    // overflow. The second ten make it 20. The limit is thus on a line, not on the sum of what is
    // held.
    buffer.Append("{\"a\":1}\n", 8);
    const std::string endless(10, 'x');
    buffer.Append(endless.data(), endless.size());
    EXPECT_FALSE(buffer.Overflow());
    buffer.Append(endless.data(), endless.size());
    EXPECT_TRUE(buffer.Overflow());
    EXPECT_EQ(buffer.Held(), 0u);     // nothing more is kept
    // The complete line in front is given up with the rest: after this overflow Next hands out
    // nothing.
    EXPECT_FALSE(buffer.Next(line));

    // A whole line over the limit inside one block.
    kxproto::LineBuffer whole(16);
    // The overflow is asked for after Next, so the test holds whether Append or Next finds the
    // long line, as long as the line is not handed out.
    const std::string big = std::string(20, 'y') + "\n";
    whole.Append(big.data(), big.size());
    EXPECT_FALSE(whole.Next(line));
    EXPECT_TRUE(whole.Overflow());
}

TEST(AgentProtocol, AFloodOfEmptyLinesIsConsumedInOnePassWithLittleHeld)
{
    // 60 MiB of empty lines: every line handed out at once, the consumed
    // front dropped as the lines go.
    kxproto::LineBuffer buffer;
    const std::string block(1 << 20, '\n');
    std::string line;
    size_t lines = 0, mostHeld = 0;
    for (int i = 0; i < 60; ++i) {
        buffer.Append(block.data(), block.size());
        // Measured after Append and before the lines are taken, when the buffer is fullest. Two
        // blocks leave room for a consumed front not dropped yet, but the bound fails if consumed
        // bytes pile up over the rounds.
        mostHeld = std::max(mostHeld, buffer.Held());
        while (buffer.Next(line)) {
            EXPECT_TRUE(line.empty());
            ++lines;
        }
    }
    EXPECT_EQ(lines, 60u << 20);
    EXPECT_FALSE(buffer.Overflow());
    EXPECT_LE(mostHeld, 2 * block.size());
}

TEST(AgentProtocol, MessagesThatCannotBeReadAreReportedNotThrown)
{
    // The brackets are balanced, so this is valid JSON and is refused for its depth alone. Code
    // that recursed once per level could run out of stack at 100,000 levels.
    const std::string deep = R"({"type":"test","test":{"profile":{"driver":21},"jobs":)" + std::string(100000, '[') +
                             std::string(100000, ']') + "}}";
    struct Case {
        const char* what;
        std::string line;
        const wchar_t* error;
    };
    // A null error marks a message that must be read, here as a stop. Its 1000 brackets stand
    // inside a text, so a depth count that did not follow the quotes would refuse it.
    const std::vector<Case> cases = {
        {"number out of range", R"({"type":"stop","n":1e999})", L"number out of range"},
        {"number out of range in a test",
         R"({"type":"test","test":{"profile":{"driver":21},"users":1e400,"iterations":1}})", L"number out of range"},
        {"deep nesting", deep, L"nests deeper than 64 levels"},
        {"brackets inside texts do not count", R"({"type":"stop","t":")" + std::string(1000, '[') + R"("})", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kxproto::Command command;
        // By default nlohmann's parser throws for a number such as 1e999 that no double can hold.
        // Parse has to turn that into an Invalid command with an error text.
        ASSERT_NO_THROW(command = kxproto::Parse(c.line));
        if (!c.error) {
            EXPECT_EQ(command.kind, kxproto::Command::Stop);
            continue;
        }
        EXPECT_EQ(command.kind, kxproto::Command::Invalid);
        EXPECT_NE(command.error.Find(c.error), -1) << command.error.ToUTF8();
    }
}

TEST(AgentProtocol, CommandsOfTheConsole)
{
    EXPECT_EQ(kxproto::Parse("{\"type\":\"stop\"}").kind, kxproto::Command::Stop);
    // A well-formed message of a type that is not known is told apart from an unreadable one: it
    // is Unknown, not Invalid, and keeps its type so that the caller can name it.
    kxproto::Command unknown = kxproto::Parse("{\"type\":\"dance\"}");
    EXPECT_EQ(unknown.kind, kxproto::Command::Unknown);
    EXPECT_EQ(unknown.type, "dance");
    // Four ways to have no usable type: no JSON, an array instead of an object, no "type" member,
    // and a "type" that is not a text.
    for (const char* bad : {"not json", "[1,2]", "{\"kind\":\"stop\"}", "{\"type\":7}"}) {
        SCOPED_TRACE(bad);
        kxproto::Command c = kxproto::Parse(bad);
        EXPECT_EQ(c.kind, kxproto::Command::Invalid);
        EXPECT_FALSE(c.error.IsEmpty());
    }

    // nlohmann::json makes an object of a braced list whose entries are all pairs starting with a
    // text, and an array of any other list. The extra braces after "jobs" give an array of one
    // job; without them it would be a single object.
    const json test{{"type", "test"},
                    {"test",
                     {{"name", "t"},
                      {"profile", {{"driver", 21}, {"settings", {{"SERVER", "db"}, {"PASSWORD", "pw"}}}}},
                      {"users", 3},
                      {"duration", 1.5},
                      {"jobs", {{{"class", "CSQLXact"}, {"properties", {{"SQL", "SELECT 1"}, {"MAXROWCOUNT", 5}}}}}}}}};
    kxproto::Command c = kxproto::Parse(test.dump());
    ASSERT_EQ(c.kind, kxproto::Command::Test);
    EXPECT_TRUE(c.error.IsEmpty()) << c.error.ToUTF8();
    EXPECT_EQ(c.test.m_nUsers, 3);
    EXPECT_DOUBLE_EQ(c.test.m_dDuration, 1.5);
    ASSERT_EQ(c.test.m_Jobs.size(), 1u);
    bool found = false;
    for (const auto& property : c.test.m_Jobs[0].m_Properties)
        if (property.first == KXString(L"MAXROWCOUNT")) {
            found = true;
            EXPECT_EQ(property.second.ToUTF8(), "5");
        }
    EXPECT_TRUE(found);

    // Properties reach the job in the order of the message.
    c = kxproto::Parse(R"({"type":"test","test":{"profile":{"driver":21},"iterations":1,"jobs":[{"class":)"
                       R"("CSQLStatementXact","properties":{"SQL":"SELECT 1","NAME":"q","MAXROWCOUNT":5,)"
                       R"("EXECUTE_AFTER_PREPARE":true}}]}})");
    ASSERT_TRUE(c.error.IsEmpty()) << c.error.ToUTF8();
    ASSERT_EQ(c.test.m_Jobs.size(), 1u);
    // The message above is raw text because nlohmann::json sorts the keys of its objects, which
    // would lose the order under test. Values arrive as texts, 5 as "5" and true as "1".
    std::vector<std::string> properties;
    for (const auto& property : c.test.m_Jobs[0].m_Properties)
        properties.push_back(property.first.ToUTF8() + "=" + property.second.ToUTF8());
    EXPECT_EQ(properties,
              (std::vector<std::string>{"SQL=SELECT 1", "NAME=q", "MAXROWCOUNT=5", "EXECUTE_AFTER_PREPARE=1"}));

    EXPECT_FALSE(c.more);
    json announcing = test;
    announcing["more"] = true;
    EXPECT_TRUE(kxproto::Parse(announcing.dump()).more);

    // A test that can be read but not run keeps the kind Test and carries an error naming the
    // member. A caller therefore has to look at the error even when the kind is Test.
    json broken = test;
    broken["test"]["users"] = 0;
    c = kxproto::Parse(broken.dump());
    EXPECT_EQ(c.kind, kxproto::Command::Test);
    EXPECT_NE(c.error.Find(L"'users'"), -1) << c.error.ToUTF8();
}

TEST(AgentProtocol, MessagesOfTheAgentAreSingleJsonLines)
{
    CTestOutcome outcome;
    outcome.m_szStatus = L"failed";
    outcome.m_szReason = L"line one\nline two";
    outcome.m_Totals.m_nExecutions = 42;
    // The reason holds a line break, which must leave as an escape: a raw one would split the
    // message in two for a reader of lines. Parsing gives the break back.
    const std::string finished = kxproto::Finished(outcome, 3, 2.34567);
    ASSERT_EQ(finished.back(), '\n');
    EXPECT_EQ(finished.find('\n'), finished.size() - 1);
    const json f = json::parse(finished);
    EXPECT_EQ(f["type"], "finished");
    EXPECT_EQ(f["reason"], "line one\nline two");
    EXPECT_EQ(f["totals"]["executions"], 42);
    EXPECT_EQ(f["result_pages_lost"], 3);
    // The users' wait for the console, in milliseconds; none below one.
    EXPECT_EQ(f["result_wait_s"], 2.346);
    // 0.0004 s is 0.4 ms, so the member is missing instead of being 0. The 2.34567 s above are
    // rounded to 2.346.
    EXPECT_FALSE(json::parse(kxproto::Finished(outcome, 0, 0.0004)).contains("result_wait_s"));

    const json log = json::parse(kxproto::Log(3, L"Fehler \u00e4", L"-1", L"User 2"));
    EXPECT_EQ(log["text"], "Fehler \xc3\xa4");
    EXPECT_EQ(log["location"], "User 2");
}

// The lines of a text message, without their ends; each line but the last
// ends at one of its breaks.
std::vector<std::string> LinesOf(const kxproto::TextLines& message)
{
    // A break is the offset just past a line's '\n'. For "ab\ncd\n" with the break 3, the loop
    // takes 2 characters from 0, and the last line takes 6 - 1 - 3 = 2 from 3, giving "ab" and
    // "cd".
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at : message.breaks) {
        // Breaks have to rise strictly. One equal to the offset before it would make the length at
        // - 1 - from wrap around in size_t.
        EXPECT_GT(at, from);
        EXPECT_EQ(message.lines[at - 1], '\n');
        lines.push_back(message.lines.substr(from, at - 1 - from));
        from = at;
    }
    EXPECT_EQ(message.lines.back(), '\n');
    lines.push_back(message.lines.substr(from, message.lines.size() - 1 - from));
    for (const std::string& line : lines)
        EXPECT_EQ(line.find('\n'), std::string::npos);
    return lines;
}

// A long result text or log message goes as whole messages of some 16 KiB
// of text each: the first with its members, then text messages, each but
// the last with "more"; their texts join to the whole, pieces ending
// between characters. Ended after any line but the last with the cut line,
// what came is a text that says it was cut. A short text is one message.
TEST(AgentProtocol, ALongTextGoesInWholeMessagesThatJoinToItAndMayEndCutAfterAnyOfThem)
{
    // Escapes and characters of two to four bytes at every offset mod 16.
    std::string text;
    // One round is 25 bytes, an odd number, so its start moves through all 16 offsets; 4000 rounds
    // make 100,000 bytes. The literal is split before d, e and f because these are hex digits and
    // would be read as part of the escape in front of them.
    while (text.size() < 100000)
        text += "a\"b\\c\n\x01" "d\xc3\xa4" "e\xe2\x82\xac" "f\xf0\x9f\x98\x80" "<html>";
    struct Case {
        const char* what;
        kxproto::TextLines message;
        json head;
    };
    const std::vector<Case> cases = {
        {"a result", kxproto::Result(3, 1, false, text), {{"type", "result"}, {"user", 3}, {"job", 1}}},
        {"a setup job's result", kxproto::Result(1, 0, true, text),
         {{"type", "result"}, {"user", 1}, {"job", 0}, {"setup", true}}},
        {"a log message", kxproto::LogLines(3, KXString::FromUTF8(text.c_str()), L"-1", L"User 2"),
         {{"type", "log"}, {"level", 3}, {"number", "-1"}, {"location", "User 2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> lines = LinesOf(c.message);
        // 100,000 / 16,384 is 6 in whole numbers, so fewer than six messages would mean that
        // pieces are larger than 16 KiB.
        ASSERT_GE(lines.size(), text.size() / (16 << 10));
        std::string joined;
        for (size_t i = 0; i < lines.size(); ++i) {
            // With exceptions off, a broken line gives a discarded value, which is not an object.
            // The ASSERT then reports the number of the line.
            json m = json::parse(lines[i], nullptr, false);
            ASSERT_TRUE(m.is_object()) << "line " << i;
            const std::string piece = m["text"].get<std::string>();
            // A character of four bytes that starts on the last byte of the 16 KiB takes three
            // more, so a piece may be that much longer.
            EXPECT_LE(piece.size(), (16u << 10) + 3) << "line " << i;
            EXPECT_EQ(m.value("more", false), i + 1 < lines.size()) << "line " << i;
            EXPECT_FALSE(m.contains("cut"));
            if (i == 0) {
                for (auto member = c.head.begin(); member != c.head.end(); ++member)
                    EXPECT_EQ(m[member.key()], member.value()) << member.key();
            } else {
                EXPECT_EQ(m["type"], "text");
            }
            joined += piece;
        }
        EXPECT_EQ(joined, text);

        // Cut after each line: the lines so far, then the cut line.
        for (size_t i = 0; i < c.message.breaks.size(); ++i) {
            // For i = 0 this is the first line and the cut line, for i = 1 two lines and the cut
            // line. As breaks[i] lies just past a line's end, kCutLine starts a line of its own.
            // The last line has no break, because after it the text is complete.
            const std::string cut = c.message.lines.substr(0, c.message.breaks[i]) + kxproto::kCutLine;
            kxproto::TextLines ended;
            ended.lines = cut;
            // The i + 1 breaks kept are the ends of the lines before the cut line. LinesOf then
            // takes the cut line as the last one, which needs kCutLine to end with '\n'.
            for (size_t k = 0; k <= i; ++k)
                ended.breaks.push_back(c.message.breaks[k]);
            const std::vector<std::string> got = LinesOf(ended);
            const json last = json::parse(got.back(), nullptr, false);
            ASSERT_TRUE(last.is_object()) << "after line " << i;
            EXPECT_EQ(last["type"], "text");
            EXPECT_EQ(last["cut"], true);
            EXPECT_EQ(last["text"], "");
            EXPECT_FALSE(last.value("more", false));
        }
    }

    // A page's message is made in the room it takes: its text is held no
    // more than twice meanwhile.
    const kxproto::TextLines page = kxproto::Result(3, 1, false, text);
    // The spare room may be two bytes for each message plus 100; seven messages, for example, may
    // leave 114 bytes unused.
    EXPECT_LE(page.lines.capacity() - page.lines.size(), 2 * (page.breaks.size() + 1) + 100)
        << page.lines.size() << " bytes in " << page.lines.capacity();

    const kxproto::TextLines shortText = kxproto::Result(1, 0, false, "one row\n");
    EXPECT_TRUE(shortText.breaks.empty());
    // Comparing the whole object also shows that "more" and "setup" are left out when they do not
    // apply, not sent as false.
    EXPECT_EQ(json::parse(shortText.lines),
              (json{{"type", "result"}, {"user", 1}, {"job", 0}, {"text", "one row\n"}}));
}

// The start names the setup's jobs apart from the run's, and only when
// there are any.
TEST(AgentProtocol, TheStartNamesTheSetupsJobsWhenThereAreAny)
{
    // The comparison is with the whole object, so an empty "setup_jobs" member would fail it.
    const json plain = json::parse(kxproto::Started(L"t", {L"q", L"mk"}, {}, 2));
    EXPECT_EQ(plain, (json{{"type", "started"}, {"name", "t"}, {"jobs", {"q", "mk"}}, {"users", 2}}));
    const json setup = json::parse(kxproto::Started(L"t", {L"q"}, {L"mk", L"q"}, 1));
    EXPECT_EQ(setup["jobs"], json({"q"}));
    EXPECT_EQ(setup["setup_jobs"], json({"mk", "q"}));
}

// The console reads the tallies of a timings line back whole; jobs that did
// nothing in the interval are left out.
TEST(AgentProtocol, TimingsCarryEveryJobsTallyWhole)
{
    // Job 1 gets no Add and must not appear in the line. Job 0 has three executions, one of them
    // failed, and job 2 has one, which agrees with the 4 in the totals that are passed in
    // separately.
    std::vector<kxmeasure::JobTally> jobs(3);
    jobs[0].Add(true, 1200, 1500);
    jobs[0].Add(false, 0, 0);
    jobs[0].Add(true, 900000, 250000000);
    jobs[2].Add(true, 3, 7);
    CTestProgress totals;
    totals.m_nUsers = 2;
    totals.m_nExecutions = 4;
    totals.m_dElapsed = 2.0004;
    const std::string line = kxproto::Timings(2.0004, jobs, totals);
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    const json t = json::parse(line);
    EXPECT_EQ(t["type"], "timings");
    // 2.0004 s goes out as 2.0. The elapsed time of the totals has to be rounded in the same way,
    // or the two would differ for the same moment.
    EXPECT_DOUBLE_EQ(t["end_s"].get<double>(), 2.0);
    EXPECT_EQ(t["totals"]["executions"], 4);
    EXPECT_EQ(t["totals"]["users"], 2);
    EXPECT_EQ(t["totals"]["elapsed_s"], t["end_s"]);
    ASSERT_EQ(t["jobs"].size(), 2u);
    for (const json& entry : t["jobs"]) {
        int job = -1;
        kxmeasure::JobTally read;
        std::string error;
        ASSERT_TRUE(kxproto::ReadTallyEntry(entry, job, read, error)) << error << entry.dump();
        // With job 1 left out, an entry's place in the array is not its job: the second entry is
        // job 2. This is an ASSERT because the number is used as an index next.
        ASSERT_TRUE(job == 0 || job == 2) << job;
        const kxmeasure::JobTally& sent = jobs[static_cast<size_t>(job)];
        EXPECT_EQ(read.Count(), sent.Count());
        EXPECT_EQ(read.Failures(), sent.Failures());
        EXPECT_EQ(read.SumNs(), sent.SumNs());
        EXPECT_EQ(read.MinNs(), sent.MinNs());
        EXPECT_EQ(read.MaxNs(), sent.MaxNs());
        EXPECT_EQ(read.ResponseSumNs(), sent.ResponseSumNs());
        EXPECT_EQ(read.Histogram().Sparse(), sent.Histogram().Sparse());
    }

    // Entries the console cannot take are refused, not half read.
    const json good = t["jobs"][0];
    // Each change breaks one rule of a good entry. In the wrapping case the buckets hold 2^64 - 1
    // and one more than count minus failures. For job 0 that is 3, and the unsigned sum wraps to
    // 2, just the number of executions that did not fail, so comparing the sum alone would accept
    // it.
    const std::vector<std::pair<const char*, std::function<void(json&)>>> broken = {
        {"a bucket out of range", [](json& e) { e["histogram"][0] = 7424; }},
        {"buckets that miss executions", [](json& e) { e["count"] = e["count"].get<int>() + 1; }},
        {"more failures than executions", [](json& e) { e["failures"] = 9; }},
        {"a negative count", [](json& e) { e["count"] = -1; }},
        {"a fractional sum", [](json& e) { e["sum_ns"] = 1.5; }},
        {"an unpaired bucket", [](json& e) { e["histogram"].push_back(3); }},
        {"bucket counts whose sum wraps to the executions",
         [](json& e) { e["histogram"] = {1, 18446744073709551615ULL, 2, e["count"].get<int>() - e["failures"].get<int>() + 1}; }},
        {"no job", [](json& e) { e.erase("job"); }},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.first);
        json entry = good;
        b.second(entry);
        int job = -1;
        kxmeasure::JobTally read;
        std::string error;
        EXPECT_FALSE(kxproto::ReadTallyEntry(entry, job, read, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(AgentTestDefinition, InvalidTestsAreRefusedWithoutShowingProfileValues)
{
    const json valid{{"profile", {{"driver", 21}, {"settings", {{"PASSWORD", "hunter2"}}}}},
                     {"iterations", 1},
                     {"jobs", {{{"class", "CSQLXact"}}}}};
    struct Case {
        const char* what;
        json test;
        const wchar_t* error;
    };
    // Each case is the valid test with one member changed, so the error can come from that change
    // alone. A null value removes the member.
    auto with = [&](const char* key, json value) {
        json t = valid;
        if (value.is_null())
            t.erase(key);
        else
            t[key] = value;
        return t;
    };
    // The name with a NUL is built with its length of 11. Without the length the string would end
    // at the NUL and be the acceptable name "a.xml".
    const std::vector<Case> cases = {
        {"no profile", with("profile", nullptr), L"'profile'"},
        {"no driver", with("profile", {{"settings", json::object()}}), L"'profile.driver'"},
        {"setting not a text or number", with("profile", {{"driver", 21}, {"settings", {{"PASSWORD", {1}}}}}),
         L"'profile.settings.PASSWORD'"},
        {"neither iterations nor duration", with("iterations", nullptr), L"'iterations' or 'duration'"},
        {"negative duration", with("duration", -1), L"'duration'"},
        {"no jobs", with("jobs", json::array()), L"no jobs"},
        {"job without class", with("jobs", {{{"properties", json::object()}}}), L"'class'"},
        {"file with folder", with("files", {{{"name", "../x.xml"}, {"content", ""}}}), L"plain file name"},
        {"hidden file", with("files", {{{"name", ".profile"}, {"content", ""}}}), L"plain file name"},
        {"benchmark without jobs", with("benchmark", {{"library", "tpcc_pgsql"}}), L"'benchmark.jobs'"},
        {"weights not one per job", with("benchmark", {{"library", "b"}, {"jobs", {801, 802}}, {"weights", {1}}}),
         L"'benchmark.weights'"},
        {"weight below 1", with("benchmark", {{"library", "b"}, {"jobs", {801, 802}}, {"weights", {1, 0}}}),
         L"'benchmark.weights'"},
        {"users without a set of their own",
         [&] {
             // This case changes two members, which the helper cannot do in one call. Three users
             // start at set 2 of 3, and from there on only two sets are left.
             json t = with("benchmark", {{"library", "b"}, {"jobs", {401}}, {"set_number", 2}, {"set_count", 3}});
             t["users"] = 3;
             return t;
         }(),
         L"'benchmark.set_number'"},
        {"mix not a switch", with("mix", "yes"), L"'mix'"},
        {"negative refresh scale", with("refresh_scale", -1), L"'refresh_scale'"},
        {"negative refresh end", with("refresh_to_scale", -0.5), L"'refresh_to_scale'"},
        {"duration beyond the clocks", with("duration", 1e10), L"'duration' must be a number of seconds"},
        {"file name with a NUL", with("files", {{{"name", std::string("a.xml\0/../x", 11)}, {"content", ""}}}),
         L"plain file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTestDefinition def;
        KXString error;
        EXPECT_FALSE(CTestDefinition::Parse(c.test.dump(), def, error));
        EXPECT_NE(error.Find(c.error), -1) << error.ToUTF8();
        // The valid test carries a password, so this check covers errors about the profile as well
        // as those about other members.
        EXPECT_EQ(error.ToUTF8().find("hunter2"), std::string::npos);
    }

    // Texts the parser cannot take whole are refused as well.
    for (const auto& text : {std::string(R"({"users":1e400})"), std::string(100, '[') + std::string(100, ']')}) {
        CTestDefinition def;
        KXString error;
        EXPECT_FALSE(CTestDefinition::Parse(text, def, error));
        EXPECT_FALSE(error.IsEmpty());
    }

    // A parse error names a position, not the text around it.
    CTestDefinition def;
    KXString error;
    // The text goes wrong right after the settings have closed, so an error that quoted the input
    // around that place could show the password.
    EXPECT_FALSE(CTestDefinition::Parse("{\"profile\":{\"settings\":{\"PASSWORD\":\"hunter2\"}} x", def, error));
    EXPECT_EQ(error.ToUTF8().find("hunter2"), std::string::npos) << error.ToUTF8();
}

TEST(AgentTestDefinition, NumbersTheirTypeCannotHoldAreRefused)
{
    const json valid{{"profile", {{"driver", 21}}},
                     {"iterations", 1},
                     {"benchmark", {{"library", "tpcc_pgsql"}, {"jobs", {801, 901}}}}};
    struct Case {
        const char* key;
        json value;
        const wchar_t* error;
    };
    // The values lie just past a limit or far beyond it. 18446744073709551615 is 2^64 - 1 and
    // would turn into -1 in a signed 64-bit number, and -1e-300 shows that a number below 0 is
    // refused however small it is.
    const std::vector<Case> cases = {
        // 2^32 + 801 once ran job 801.
        {"benchmark.jobs", {801, 4294968097LL},
         L"'benchmark.jobs' must list whole numbers from -2147483648 to 2147483647."},
        {"benchmark.jobs", {-2147483649LL}, L"'benchmark.jobs' must list whole numbers"},
        {"benchmark.jobs", {18446744073709551615ULL}, L"'benchmark.jobs' must list whole numbers"},
        {"benchmark.jobs", {1e20}, L"'benchmark.jobs' must list whole numbers"},
        {"benchmark.weights", {1, 18446744073709551615ULL}, L"'benchmark.weights' must be whole numbers"},
        {"users", 18446744073709551615ULL, L"'users' must be a whole number from 1 to 10000."},
        {"run_id", 2147483648LL, L"'run_id' must be a whole number from 0 to 2147483647."},
        {"refresh_scale", 1e10, L"'refresh_scale' must be a number from 0 to 2147483647."},
        {"refresh_scale", 1e300, L"'refresh_scale' must be a number from 0 to 2147483647."},
        {"refresh_to_scale", 1e10, L"'refresh_to_scale' must be a number from 0 to 2147483647."},
        {"refresh_to_scale", -1e-300, L"'refresh_to_scale' must be a number from 0 to 2147483647."},
        {"scale", 1e300, L"'scale' must be a number from 0 to 2147483647."},
        {"duration", 1e300, L"'duration' must be a number of seconds from 0 to 1000000000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value.dump());
        json test = valid;
        const std::string key = c.key;
        // "benchmark." has 10 characters, so substr(10) leaves the member's name inside the
        // benchmark object. Other keys belong to the test itself.
        if (key.compare(0, 10, "benchmark.") == 0) {
            test["benchmark"][key.substr(10)] = c.value;
            if (key == "benchmark.weights")
                test["benchmark"]["jobs"] = {801, 802};
        } else {
            test[key] = c.value;
        }
        CTestDefinition def;
        KXString error;
        EXPECT_FALSE(CTestDefinition::Parse(test.dump(), def, error));
        EXPECT_NE(error.Find(c.error), -1) << error.ToUTF8();
    }

    // Whole-number properties of a job by class name: the job base's own and
    // the SQL jobs'.
    const std::vector<std::pair<json, bool>> properties = {
        {{{"XACTID", 4294968097LL}}, false}, {{{"xactid", "4294968097"}}, false},
        {{{"WEIGHT", "4294967297"}}, false}, {{{"WEIGHT", "2x"}}, false},
        {{{"XACTID", " "}}, false}, {{{"WEIGHT", true}}, false}, {{{"MAXROWCOUNT", "4294967297"}}, false},
        {{{"XACTID", -2147483648LL}}, true}, {{{"WEIGHT", " 7 "}}, true},
    };
    for (const auto& p : properties) {
        SCOPED_TRACE(p.first.dump());
        json test{{"profile", {{"driver", 21}}},
                  {"iterations", 1},
                  {"jobs", {{{"class", "CSQLStatementXact"}, {"properties", p.first}}}}};
        CTestDefinition def;
        KXString error;
        EXPECT_EQ(CTestDefinition::Parse(test.dump(), def, error), p.second) << error.ToUTF8();
        if (!p.second) {
            // A weight is one of a benchmark's.
            const bool weight = p.first.begin().key() == "WEIGHT";
            EXPECT_NE(error.Find(weight ? L"must be a whole number from 1 to 1000000."
                                        : L"must be a whole number from -2147483648 to 2147483647."),
                      -1)
                << error.ToUTF8();
        }
    }

    // The ends of the ranges are taken.
    json test = valid;
    test["benchmark"]["jobs"] = {-2147483648LL, 2147483647LL};
    test["refresh_scale"] = 2147483647.0;
    test["refresh_to_scale"] = 0;
    CTestDefinition def;
    KXString error;
    ASSERT_TRUE(CTestDefinition::Parse(test.dump(), def, error)) << error.ToUTF8();
    // The lowest int is written as a difference because 2147483648 alone does not fit an int.
    EXPECT_EQ(def.m_Benchmark.m_JobIDs, (std::vector<int>{-2147483647 - 1, 2147483647}));
    EXPECT_EQ(def.m_dRefreshScale, 2147483647.0);
    EXPECT_EQ(def.m_dRefreshToScale, 0.0);
}

TEST(AgentTestDefinition, TheProfileIsOfTheDriversClassWithItsSettings)
{
    const json test{{"profile", {{"driver", 21}, {"settings", {{"SERVER", "db1"}, {"PORT", 5433}, {"USER", "u"}}}}},
                    {"iterations", 2},
                    {"jobs", {{{"class", "CSQLXact"}}}}};
    CTestDefinition def;
    KXString error;
    ASSERT_TRUE(CTestDefinition::Parse(test.dump(), def, error)) << error.ToUTF8();
    // The caller owns the profile that CreateProfile returns; pg below only points into it. The
    // cast gives null if driver 21 led to another class, and the ASSERT stops before it is used.
    std::unique_ptr<CProfile> profile(def.CreateProfile(error));
    auto* pg = dynamic_cast<CPostgreSQLProfile*>(profile.get());
    ASSERT_NE(pg, nullptr);
    EXPECT_EQ(pg->GetDriverID(), 21);
    EXPECT_EQ(pg->GetServerName(), KXString(L"db1"));
    // The port was sent as a number and is kept as a text.
    EXPECT_EQ(pg->GetPort(), KXString(L"5433"));
    EXPECT_EQ(pg->GetUserName(), KXString(L"u"));
}

}  // namespace
