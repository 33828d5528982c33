#include "AgentMessage.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <functional>

namespace zrvconsole {

namespace {

using json = nlohmann::json;

// Counts what the parser builds; beyond the bound it keeps nothing more.
class Budget {
public:
    explicit Budget(size_t maxBytes) : m_nMax(maxBytes) {}
    bool operator()(int, json::parse_event_t event, json&)
    {
        if (m_bOver)
            return false;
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

private:
    size_t m_nMax;
    size_t m_nBytes = 0;
    bool m_bOver = false;
};

// The members of one object of a message; the first problem goes to error.
class Members {
public:
    Members(json& object, const std::string& type, const std::string& prefix, std::string& error)
        : m_Object(object), m_Type(type), m_Prefix(prefix), m_Error(error)
    {
    }

    json* Find(const char* key, bool required)
    {
        auto found = m_Object.find(key);
        if (found != m_Object.end())
            return &*found;
        if (required)
            m_Error = "the '" + m_Type + "' message has no '" + m_Prefix + key + "'";
        return nullptr;
    }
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
        out = std::move(value->get_ref<std::string&>());
        return true;
    }
    bool Whole(const char* key, long long& out, long long max, bool required)
    {
        json* value = Find(key, required);
        if (!value)
            return !required;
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

bool ReadTotals(Members& m, Totals& t)
{
    return m.Whole("users_running", t.usersRunning, LLONG_MAX, true) && m.Whole("users", t.users, LLONG_MAX, true) &&
           m.Whole("iterations", t.iterations, LLONG_MAX, true) &&
           m.Whole("executions", t.executions, LLONG_MAX, true) && m.Whole("failures", t.failures, LLONG_MAX, true) &&
           m.Whole("errors", t.errors, LLONG_MAX, true) && m.Seconds("elapsed_s", t.elapsedSeconds, true);
}

bool ReadStarted(Members& m, AgentMessage& out)
{
    json* jobs = m.Find("jobs", true);
    if (!jobs)
        return false;
    if (!jobs->is_array())
        return m.Fail("jobs", "a list of job names");
    for (json& job : *jobs) {
        if (!job.is_string())
            return m.Fail("jobs", "a list of job names");
        out.started.jobs.push_back(std::move(job.get_ref<std::string&>()));
    }
    return m.Text("name", out.started.name, false) && m.Whole("users", out.started.users, INT_MAX, false);
}

bool ReadTimings(Members& m, AgentMessage& out, std::string& error)
{
    json* totals = nullptr;
    if (!m.Seconds("end_s", out.timings.endSeconds, true) || !m.Object("totals", totals))
        return false;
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
            error = "the 'timings' message's 'jobs' entry " + std::to_string(i + 1) + ": " + why;
            return false;
        }
        out.timings.jobs.emplace_back(job, std::move(tally));
    }
    return true;
}

bool ReadFinished(Members& m, AgentMessage& out, std::string& error)
{
    std::string& status = out.finished.status;
    if (!m.Text("status", status, true))
        return false;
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
               m.Flag("more", out.log.more, false);
    }
    case AgentMessage::Result:
        return m.Whole("user", out.result.user, true) && m.Whole("job", out.result.job, true) &&
               m.Text("text", out.result.text, true) && m.Flag("more", out.result.more, false) &&
               m.Flag("cut", out.result.cut, false);
    case AgentMessage::Text:
        return m.Text("text", out.text.text, true) && m.Flag("more", out.text.more, false) &&
               m.Flag("cut", out.text.cut, false);
    case AgentMessage::Finished:
        return ReadFinished(m, out, error);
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
        {"text", AgentMessage::Text},         {"finished", AgentMessage::Finished}};
    for (const auto& k : kinds)
        if (type == k.first)
            return k.second;
    return AgentMessage::Other;
}

}  // namespace

bool ReadAgentMessage(const std::string& line, AgentMessage& out, std::string& error, size_t maxParsedBytes)
{
    out = AgentMessage();
    error.clear();
    if (!kxproto::NestingWithin(line, kxproto::kMaxNesting)) {
        error = "a message nests deeper than " + std::to_string(kxproto::kMaxNesting) + " levels";
        return false;
    }
    json message;
    Budget budget(maxParsedBytes);
    try {
        message = json::parse(line, std::ref(budget));
    } catch (const json::parse_error& e) {
        error = "a message is not valid JSON (error at byte " + std::to_string(e.byte) + ")";
        return false;
    } catch (const json::exception&) {
        error = "a message holds a number out of range";
        return false;
    }
    if (budget.Over()) {
        error = "a message holds more values than the console takes in one message";
        return false;
    }
    auto type = message.is_object() ? message.find("type") : message.end();
    if (!message.is_object() || type == message.end() || !type->is_string()) {
        error = "a message has no type";
        return false;
    }
    out.type = type->get<std::string>();
    out.kind = KindOf(out.type);
    return ReadMembers(message, out, error);
}

}  // namespace zrvconsole
