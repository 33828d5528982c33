/*
 * Turns one line of JSON from an agent into a typed AgentMessage, or into an error text.
 * ReadAgentMessage checks the nesting, parses under a Budget that watches the parser's events,
 * takes the type and hands the object to the reader of its kind. The readers fetch members through
 * Members, whose calls return false at a problem, so that their && chains stop there with that
 * error standing. An optional member that is absent passes and leaves the field's default. After a
 * failure the fields may be half filled, and only type and kind are of use.
 */
#include "AgentMessage.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <functional>

namespace zrvconsole {

namespace {

using json = nlohmann::json;

// Counts what the parser builds, and the entries of the message's lists of
// jobs; beyond a bound it keeps nothing more.
class Budget {
public:
    Budget(size_t maxBytes, size_t maxListed) : m_nMax(maxBytes), m_nMaxListed(maxListed) {}
    // Returning false makes the parser discard the value but not stop reading, so the flags have
    // to be asked once the parse ends. depth counts the containers open around the event: the
    // message's own keys come at 1, the entries of its lists at 2, and what lies inside an entry
    // deeper.
    bool operator()(int depth, json::parse_event_t event, json& parsed)
    {
        if (m_bOver || m_bListOver)
            return false;
        // A member of the message names the list its entries go to.
        if (depth == 1 && event == json::parse_event_t::key) {
            const std::string& key = parsed.get_ref<const std::string&>();
            m_bInList = key == "jobs" || key == "setup_jobs";
            if (m_bInList)
                m_List = key;
            m_nListed = 0;
        }
        const bool entry = event == json::parse_event_t::value || event == json::parse_event_t::object_start ||
                           event == json::parse_event_t::array_start;
        // An entry of whatever type counts once, by its value or its opening bracket. With a bound
        // of 2, the third entry makes 3 > 2 and sets the flag.
        if (depth == 2 && m_bInList && entry && ++m_nListed > m_nMaxListed) {
            m_bListOver = true;
            return false;
        }
        // For {"a":1} this adds 48, 96 and 16, so 160 in all; a closing event adds nothing.
        switch (event) {
        case json::parse_event_t::key: m_nBytes += 96; break;
        case json::parse_event_t::object_start:
        case json::parse_event_t::array_start: m_nBytes += 48; break;
        case json::parse_event_t::value: m_nBytes += 16; break;
        default: break;
        }
        m_bOver = m_nBytes > m_nMax;
        return !m_bOver;
    }
    bool Over() const { return m_bOver; }
    // The list that held too many entries.
    const std::string* ListOver() const { return m_bListOver ? &m_List : nullptr; }

private:
    size_t m_nMax;
    size_t m_nBytes = 0;
    bool m_bOver = false;
    size_t m_nMaxListed;
    bool m_bInList = false;
    std::string m_List;
    size_t m_nListed = 0;
    bool m_bListOver = false;
};

// The members of one object of a message; the first problem goes to error.
class Members {
public:
    // Keeps references to the object, the type and the error, so these must outlive it. The prefix
    // is copied, since callers pass a literal that becomes a temporary string.
    Members(json& object, const std::string& type, const std::string& prefix, std::string& error)
        : m_Object(object), m_Type(type), m_Prefix(prefix), m_Error(error)
    {
    }

    // The pointer leads into the message itself, so a caller can move the value out. A null for an
    // optional member leaves m_Error as it was.
    json* Find(const char* key, bool required)
    {
        auto found = m_Object.find(key);
        if (found != m_Object.end())
            return &*found;
        if (required)
            m_Error = "the '" + m_Type + "' message has no '" + m_Prefix + key + "'";
        return nullptr;
    }
    // Returns false in every case, so a check can return it directly. With the prefix "totals."
    // and the key "users" the error names 'totals.users'.
    bool Fail(const char* key, const std::string& what)
    {
        m_Error = "the '" + m_Type + "' message's '" + m_Prefix + key + "' must be " + what;
        return false;
    }
    bool Text(const char* key, std::string& out, bool required)
    {
        json* value = Find(key, required);
        if (!value)
            return !required;
        if (!value->is_string())
            return Fail(key, "a text");
        // Moved out of the message: a second read of the same member would not find its text.
        out = std::move(value->get_ref<std::string&>());
        return true;
    }
    bool Whole(const char* key, long long& out, long long max, bool required)
    {
        json* value = Find(key, required);
        if (!value)
            return !required;
        // The parser stores a whole number without a minus sign as unsigned, and is_number_integer
        // is true for those too, so the unsigned case goes first. 9223372036854775808 would turn
        // negative as a long long; compared unsigned it is above any max. -1 takes the second case
        // and fails, and 5.0 is a float and fails as well.
        const bool fits = value->is_number_unsigned() ? value->get<unsigned long long>() <= static_cast<unsigned long long>(max)
                          : value->is_number_integer() ? value->get<long long>() >= 0 && value->get<long long>() <= max
                                                       : false;
        if (!fits)
            return Fail(key, "a whole number from 0 to " + std::to_string(max));
        out = value->get<long long>();
        return true;
    }
    bool Whole(const char* key, int& out, bool required)
    {
        // Starts from the present value, so that an absent optional member leaves out unchanged.
        // The bound of INT_MAX keeps the cast below from losing anything.
        long long value = out;
        if (!Whole(key, value, INT_MAX, required))
            return false;
        out = static_cast<int>(value);
        return true;
    }
    bool Flag(const char* key, bool& out, bool required)
    {
        json* value = Find(key, required);
        if (!value)
            return !required;
        if (!value->is_boolean())
            return Fail(key, "true or false");
        out = value->get<bool>();
        return true;
    }
    bool Seconds(const char* key, double& out, bool required)
    {
        json* value = Find(key, required);
        if (!value)
            return !required;
        if (!value->is_number() || value->get<double>() < 0.0)
            return Fail(key, "a number of seconds of 0 or more");
        out = value->get<double>();
        return true;
    }
    bool Object(const char* key, json*& out)
    {
        // out is set even when the value is no object, so it is to be used only after true.
        out = Find(key, true);
        if (!out)
            return false;
        return out->is_object() || Fail(key, "an object");
    }

private:
    json& m_Object;
    const std::string& m_Type;
    std::string m_Prefix;
    std::string& m_Error;
};

// All seven are required, and && goes from left to right, so the error names the first bad one.
bool ReadTotals(Members& m, Totals& t)
{
    return m.Whole("users_running", t.usersRunning, LLONG_MAX, true) && m.Whole("users", t.users, LLONG_MAX, true) &&
           m.Whole("iterations", t.iterations, LLONG_MAX, true) &&
           m.Whole("executions", t.executions, LLONG_MAX, true) && m.Whole("failures", t.failures, LLONG_MAX, true) &&
           m.Whole("errors", t.errors, LLONG_MAX, true) && m.Seconds("elapsed_s", t.elapsedSeconds, true);
}

bool ReadNames(Members& m, const char* key, std::vector<std::string>& out, bool required)
{
    json* names = m.Find(key, required);
    if (!names)
        return !required;
    if (!names->is_array())
        return m.Fail(key, "a list of job names");
    for (json& name : *names) {
        if (!name.is_string())
            return m.Fail(key, "a list of job names");
        out.push_back(std::move(name.get_ref<std::string&>()));
    }
    return true;
}

bool ReadStarted(Members& m, AgentMessage& out)
{
    return ReadNames(m, "jobs", out.started.jobs, true) && ReadNames(m, "setup_jobs", out.started.setupJobs, false) &&
           m.Text("name", out.started.name, false) && m.Whole("users", out.started.users, INT_MAX, false);
}

// Only a text message cuts a text: the first message of one is never cut.
bool NoCut(Members& m, const std::string& type, std::string& error)
{
    bool cut = false;
    if (!m.Flag("cut", cut, false))
        return false;
    if (cut)
        error = "the '" + type + "' message is marked 'cut', which only a 'text' message may be";
    return !cut;
}

bool ReadTimings(Members& m, AgentMessage& out, std::string& error)
{
    json* totals = nullptr;
    if (!m.Seconds("end_s", out.timings.endSeconds, true) || !m.Object("totals", totals))
        return false;
    // A second Members over the nested object, so that an error names 'totals.errors' rather than
    // an 'errors' of the message itself.
    Members t(*totals, out.type, "totals.", error);
    if (!ReadTotals(t, out.timings.totals))
        return false;
    json* jobs = m.Find("jobs", true);
    if (!jobs)
        return false;
    if (!jobs->is_array())
        return m.Fail("jobs", "a list of timings");
    for (size_t i = 0; i < jobs->size(); ++i) {
        int job = -1;
        kxmeasure::JobTally tally;
        std::string why;
        if (!kxproto::ReadTallyEntry((*jobs)[i], job, tally, why)) {
            // Counted from 1: the entry at index 0 is reported as entry 1.
            error = "the 'timings' message's 'jobs' entry " + std::to_string(i + 1) + ": " + why;
            return false;
        }
        // The job number is not held against the test's jobs here, as a timings message does not
        // name them; ConsoleSession::OnTimings does that.
        out.timings.jobs.emplace_back(job, std::move(tally));
    }
    return true;
}

bool ReadFinished(Members& m, AgentMessage& out, std::string& error)
{
    std::string& status = out.finished.status;
    if (!m.Text("status", status, true))
        return false;
    // ConsoleSession compares the status with these words to decide whether a next step starts and
    // which exit status the run gets.
    if (status != "completed" && status != "failed" && status != "stopped")
        return m.Fail("status", "\"completed\", \"failed\" or \"stopped\"");
    json* totals = nullptr;
    if (!m.Text("reason", out.finished.reason, false) ||
        !m.Whole("result_pages_lost", out.finished.resultPagesLost, LLONG_MAX, false) ||
        !m.Seconds("result_wait_s", out.finished.resultWaitSeconds, false) || !m.Object("totals", totals))
        return false;
    Members t(*totals, out.type, "totals.", error);
    return ReadTotals(t, out.finished.totals);
}

// out.type and out.kind must be set before the call: the one goes into the errors, the other picks
// the reader.
bool ReadMembers(json& message, AgentMessage& out, std::string& error)
{
    Members m(message, out.type, "", error);
    switch (out.kind) {
    case AgentMessage::Hello:
        return m.Text("host", out.hello.host, false) && m.Whole("pid", out.hello.pid, LLONG_MAX, false);
    case AgentMessage::Started:
        return ReadStarted(m, out);
    case AgentMessage::Timings:
        return ReadTimings(m, out, error);
    case AgentMessage::Progress:
        return ReadTotals(m, out.progress);
    case AgentMessage::Log: {
        long long level = 0;
        if (!m.Whole("level", level, INT_MAX, true))
            return false;
        out.log.level = static_cast<int>(level);
        return m.Text("text", out.log.text, true) && m.Text("location", out.log.location, false) &&
               m.Flag("more", out.log.more, false) && m.Flag("refused", out.log.refused, false) &&
               NoCut(m, out.type, error);
    }
    case AgentMessage::Result:
        return m.Whole("user", out.result.user, true) && m.Whole("job", out.result.job, true) &&
               m.Flag("setup", out.result.setup, false) && m.Text("text", out.result.text, true) &&
               m.Flag("more", out.result.more, false) && NoCut(m, out.type, error);
    case AgentMessage::Text:
        return m.Text("text", out.text.text, true) && m.Flag("more", out.text.more, false) &&
               m.Flag("cut", out.text.cut, false);
    case AgentMessage::Finished:
        return ReadFinished(m, out, error);
    // No member of these is read. An unknown type passes too, and ConsoleSession::Handle logs that
    // it is ignored.
    case AgentMessage::Alive:
    case AgentMessage::Interrupted:
    case AgentMessage::Other:
        break;
    }
    return true;
}

AgentMessage::Kind KindOf(const std::string& type)
{
    static const std::pair<const char*, AgentMessage::Kind> kinds[] = {
        {"hello", AgentMessage::Hello},       {"started", AgentMessage::Started}, {"timings", AgentMessage::Timings},
        {"progress", AgentMessage::Progress}, {"log", AgentMessage::Log},         {"result", AgentMessage::Result},
        {"text", AgentMessage::Text},         {"finished", AgentMessage::Finished}, {"alive", AgentMessage::Alive},
        {"interrupted", AgentMessage::Interrupted}};
    for (const auto& k : kinds)
        if (type == k.first)
            return k.second;
    return AgentMessage::Other;
}

}  // namespace

bool ReadAgentMessage(const std::string& line, AgentMessage& out, std::string& error, size_t maxParsedBytes,
                      size_t maxListedJobs)
{
    out = AgentMessage();
    error.clear();
    // Looks at the raw line before the parser does, so a message that is too deep builds no
    // values.
    if (!kxproto::NestingWithin(line, kxproto::kMaxNesting)) {
        error = "a message nests deeper than " + std::to_string(kxproto::kMaxNesting) + " levels";
        return false;
    }
    json message;
    Budget budget(maxParsedBytes, maxListedJobs);
    try {
        // json::parse takes its callback by value. Without std::ref it would count in a copy, and
        // Over and ListOver below would report nothing.
        message = json::parse(line, std::ref(budget));
    } catch (const json::parse_error& e) {
        error = "a message is not valid JSON (error at byte " + std::to_string(e.byte) + ")";
        return false;
    } catch (const json::exception&) {
        // Such as 1e999, which is valid JSON but no finite double.
        error = "a message holds a number out of range";
        return false;
    }
    // Both bounds are asked before the type: a parse that went over one has discarded values, and
    // the message would be reported as having no type.
    if (budget.Over()) {
        error = "a message holds more values than the console takes in one message";
        return false;
    }
    if (const std::string* list = budget.ListOver()) {
        error = "a message's '" + *list + "' lists more jobs than the test has (" + std::to_string(maxListedJobs) + ")";
        return false;
    }
    auto type = message.is_object() ? message.find("type") : message.end();
    if (!message.is_object() || type == message.end() || !type->is_string()) {
        error = "a message has no type";
        return false;
    }
    // Set before the members are read, so that a caller can tell the kind of a message that fails:
    // ConsoleSession::Handle ends the step on a finished message even then.
    out.type = type->get<std::string>();
    out.kind = KindOf(out.type);
    return ReadMembers(message, out, error);
}

}  // namespace zrvconsole
