/*
 * Writes the messages the agent sends as lines of JSON and reads the console's lines into a
 * Command. Short messages are built as JSON objects and dumped by Line; those with a long text are
 * put together by hand, with InPieces cutting the text over several lines. In both, bytes that are
 * not UTF-8 are replaced instead of raising an exception. Parse reports trouble in Command::error,
 * so a caller has to look there as well as at kind.
 */
#include "KXAgentProtocol.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

using json = nlohmann::json;

namespace kxproto {

namespace {

// An indent of -1 keeps the dump on one line, and a line end inside a string is escaped, so the
// '\n' added is the message's only one.
std::string Line(const json& message)
{
    return message.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string Text(const KXString& text) { return text.ToUTF8(); }

// A text longer than this goes in pieces, each ending where a character
// begins.
const size_t kPieceBytes = 16 << 10;

const char kTextHead[] = "{\"type\":\"text\",\"text\":\"";
const char kMoreEnd[] = "\",\"more\":true}\n";
const char kLastEnd[] = "\"}\n";

// The JSON string of text, without its quotes.
std::string Escaped(const char* text, size_t size)
{
    const std::string quoted =
        json(std::string(text, size)).dump(-1, ' ', false, json::error_handler_t::replace);
    // The dump begins and ends with a quote; both go, so the rest fits between kTextHead and an
    // end.
    return quoted.substr(1, quoted.size() - 2);
}
std::string Escaped(const std::string& text) { return Escaped(text.data(), text.size()); }

// Where the piece of text that begins at from ends.
size_t PieceEnd(const std::string& text, size_t from)
{
    size_t to = std::min(text.size(), from + kPieceBytes);
    // Moves on past continuation bytes: a three-byte character beginning at 16383 puts 16384 and
    // 16385 in this piece, which then ends at 16386.
    while (to < text.size() && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80)
        ++to;
    return to;
}

// The bytes of Escaped(text) for a text in UTF-8 (one that is not is
// longer by the replacements of its bytes).
size_t EscapedSize(const std::string& text)
{
    size_t size = text.size();
    for (const char c : text) {
        switch (c) {
        case '"': case '\\': case '\b': case '\f': case '\n': case '\r': case '\t':
            size += 1;
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                size += 5;
        }
    }
    return size;
}

// head: the message up to its text member's opening quote, the text last.
// The lines are made in the room they take, so a long text is held no more
// than twice while they are made.
TextLines InPieces(std::string head, const std::string& text)
{
    TextLines out;
    out.lines = std::move(head);
    // An upper bound: 40000 bytes of ASCII give 40000 / 16384 + 1 = 3 pieces of 16384, 16384 and
    // 7232, while exactly 16384 give 2 though one line is made.
    const size_t pieces = text.size() / kPieceBytes + 1;
    out.lines.reserve(out.lines.size() + EscapedSize(text) + pieces * (sizeof kMoreEnd + sizeof kTextHead) +
                      sizeof kLastEnd);
    // An empty text still makes one line, with an empty text member.
    for (size_t from = 0;;) {
        const size_t to = PieceEnd(text, from);
        out.lines += Escaped(text.data() + from, to - from);
        from = to;
        if (from >= text.size()) {
            out.lines += kLastEnd;
            return out;
        }
        out.lines += kMoreEnd;
        // The offset just past a line end, where the next line starts. A message of one line has
        // no breaks.
        out.breaks.push_back(out.lines.size());
        out.lines += kTextHead;
    }
}

std::string LogHead(int level, const KXString& number, const KXString& location)
{
    std::string head = "{\"type\":\"log\",\"level\":" + std::to_string(level);
    // An empty number or location is left out, and the object stays open for the caller to add the
    // text and kLastEnd.
    if (!number.IsEmpty())
        head += ",\"number\":\"" + Escaped(Text(number)) + "\"";
    if (!location.IsEmpty())
        head += ",\"location\":\"" + Escaped(Text(location)) + "\"";
    return head + ",\"text\":\"";
}

// Three decimals keep the lines short.
double Round3(double ms) { return std::round(ms * 1000.0) / 1000.0; }

// Shared by timings, progress and finished, so the totals look the same in each.
json ProgressObject(const CTestProgress& p)
{
    return json{{"users_running", p.m_nUsersRunning}, {"users", p.m_nUsers},   {"iterations", p.m_nIterations},
                {"executions", p.m_nExecutions},      {"failures", p.m_nFailures}, {"errors", p.m_nErrors},
                {"elapsed_s", Round3(p.m_dElapsed)}};
}

}  // namespace

std::string Hello(const std::string& host, long pid)
{
    return Line(json{{"type", "hello"}, {"version", "8.2.0"}, {"host", host}, {"pid", pid}});
}

std::string Started(const KXString& name, const std::vector<KXString>& jobs,
                    const std::vector<KXString>& setupJobs, int users)
{
    const auto names = [](const std::vector<KXString>& list) {
        json out = json::array();
        for (const KXString& job : list)
            out.push_back(Text(job));
        return out;
    };
    json message{{"type", "started"}, {"name", Text(name)}, {"jobs", names(jobs)}, {"users", users}};
    if (!setupJobs.empty())
        message["setup_jobs"] = names(setupJobs);
    return Line(message);
}

std::string Timings(double endSeconds, const std::vector<kxmeasure::JobTally>& jobs, const CTestProgress& totals)
{
    json entries = json::array();
    // The index goes into the entry, since jobs without executions are skipped: counts 0, 5, 2
    // give entries for jobs 1 and 2.
    for (size_t j = 0; j < jobs.size(); ++j)
        if (jobs[j].Count() > 0)
            entries.push_back(TallyEntry(static_cast<int>(j), jobs[j]));
    return Line(json{{"type", "timings"}, {"end_s", Round3(endSeconds)}, {"jobs", entries}, {"totals", ProgressObject(totals)}});
}

std::string Progress(const CTestProgress& progress)
{
    json message = ProgressObject(progress);
    message["type"] = "progress";
    return Line(message);
}

std::string Log(int level, const KXString& text, const KXString& number, const KXString& location)
{
    return LogHead(level, number, location) + Escaped(Text(text)) + kLastEnd;
}

std::string Refusal(const KXString& text)
{
    return Line(json{{"type", "log"}, {"level", static_cast<int>(ERROR_LEVEL)}, {"refused", true}, {"text", Text(text)}});
}

const char kCutLine[] = "{\"type\":\"text\",\"text\":\"\",\"cut\":true}\n";
const char kAliveLine[] = "{\"type\":\"alive\"}\n";

TextLines LogLines(int level, const KXString& text, const KXString& number, const KXString& location)
{
    return InPieces(LogHead(level, number, location), Text(text));
}

TextLines Result(int user, int job, bool setup, const std::string& text)
{
    return InPieces("{\"type\":\"result\",\"user\":" + std::to_string(user) + ",\"job\":" + std::to_string(job) +
                        (setup ? ",\"setup\":true" : "") + ",\"text\":\"",
                    text);
}

std::string Finished(const CTestOutcome& outcome, long long pagesLost, double resultWaitSeconds)
{
    json message{{"type", "finished"},
                 {"status", Text(outcome.m_szStatus)},
                 {"totals", ProgressObject(outcome.m_Totals)},
                 {"result_pages_lost", pagesLost}};
    // Rounded to whole milliseconds first: 1.2346 s is sent as 1.235, and 0.0004 s rounds to 0 and
    // is left out.
    const double waitMs = std::round(resultWaitSeconds * 1000.0);
    if (waitMs >= 1.0)
        message["result_wait_s"] = waitMs / 1000.0;
    if (!outcome.m_szReason.IsEmpty())
        message["reason"] = Text(outcome.m_szReason);
    return Line(message);
}

std::string Interrupted() { return Line(json{{"type", "interrupted"}}); }

Command Parse(const std::string& line)
{
    Command command;
    // Tested on the raw text, so a message nested too deep is refused before a tree is built from
    // it.
    if (!NestingWithin(line, kMaxNesting)) {
        command.error.Format(L"A message from the console nests deeper than %d levels.", kMaxNesting);
        return command;
    }
    // The test's members keep the order they came in: a job's properties
    // are given to it in order.
    nlohmann::ordered_json message;
    try {
        // The handlers go from special to general, since json::exception is the base of the other
        // two and would take theirs. A number such as 1e999 lands in out_of_range.
        message = nlohmann::ordered_json::parse(line);
    } catch (const json::parse_error& e) {
        command.error.Format(L"A message from the console is not valid JSON (error at byte %d).",
                             static_cast<int>(e.byte));
        return command;
    } catch (const json::out_of_range&) {
        command.error = L"A message from the console holds a number out of range.";
        return command;
    } catch (const json::exception&) {
        command.error = L"A message from the console cannot be read.";
        return command;
    }
    auto type = message.is_object() ? message.find("type") : message.end();
    // The order matters: type is read only once message is known to be an object that has it.
    if (!message.is_object() || type == message.end() || !type->is_string()) {
        command.error = L"A message from the console has no type.";
        return command;
    }
    command.type = type->get<std::string>();
    if (command.type == "welcome") {
        command.kind = Command::Welcome;
    } else if (command.type == "stop") {
        command.kind = Command::Stop;
    } else if (command.type == "busy") {
        command.kind = Command::Busy;
        auto text = message.find("text");
        if (text != message.end() && text->is_string()) {
            const std::string& why = text->get_ref<const std::string&>();
            command.text = KXString::FromUTF8(why.data(), why.size());
        }
    } else if (command.type == "test") {
        command.kind = Command::Test;
        auto test = message.find("test");
        // CTestDefinition::Parse takes text, so the member is dumped again. kind stays Test when
        // the test is refused, with error telling why.
        if (test == message.end() || !test->is_object())
            command.error = L"The test message holds no test.";
        else if (!CTestDefinition::Parse(test->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                                         command.test, command.error))
            command.error = L"The test is not valid: " + command.error;
        auto more = message.find("more");
        // A more that is not a boolean counts as false instead of failing the message.
        command.more = more != message.end() && more->is_boolean() && more->get<bool>();
    } else {
        // Not an error: type keeps the name for the caller.
        command.kind = Command::Unknown;
    }
    return command;
}

}  // namespace kxproto
