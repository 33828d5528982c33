#include "TestDefinitionReader.h"

#include "KXProtocolWire.h"
#include "KXTextFormat.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

using json = nlohmann::ordered_json;

namespace kxtestdef {

using kxproto::Format;
using kxproto::Shown;

namespace {

struct Invalid {
    std::string text;
};

[[noreturn]] void Throw(std::string text) { throw Invalid{std::move(text)}; }

// A key as the job sees it, as far as a NUL, for a message.
std::string ShownKey(const std::string& key) { return Shown(key.c_str()); }

// Value of an optional member; null when absent or null.
const json* Member(const json& object, const char* key)
{
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Whether v is a whole number from min to max, at any size it was written
// in (a number beyond 64 bits is no whole number to the reader).
bool WholeNumberIn(const json& v, long long min, long long max)
{
    if (v.is_number_unsigned())
        return max >= 0 && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(max) &&
               static_cast<long long>(v.get<std::uint64_t>()) >= min;
    return v.is_number_integer() && v.get<long long>() >= min && v.get<long long>() <= max;
}

// Members are named by their place in the test ("profile.driver"): in
// names the object's place with its dot, empty at the top.
int IntMember(const json& object, const char* in, const char* key, int def, int min, int max)
{
    const json* v = Member(object, key);
    if (!v)
        return def;
    if (!WholeNumberIn(*v, min, max))
        Throw(Format("'%s%s' must be a whole number from %d to %d.", in, key, min, max));
    return v->get<int>();
}

// A number from 0 to max, what ("a number", ...) telling what it counts.
double NumberMember(const json& object, const char* key, double def, double max, const char* what)
{
    const json* v = Member(object, key);
    if (!v)
        return def;
    if (!v->is_number() || !(v->get<double>() >= 0.0 && v->get<double>() <= max))
        Throw(Format("'%s' must be %s from 0 to %.0f.", key, what, max));
    return v->get<double>();
}

// Seconds of a run: a deadline this far off still fits the clocks.
const double kMaxDuration = 1e9;

// Scales count units the jobs hold in an int (warehouses, ...); the
// refresh jobs refuse what their own keys cannot hold.
const double kMaxScale = INT_MAX;

bool BoolMember(const json& object, const char* key, bool def)
{
    const json* v = Member(object, key);
    if (!v)
        return def;
    if (!v->is_boolean())
        Throw(Format("'%s' must be true or false.", key));
    return v->get<bool>();
}

std::string TextMember(const json& object, const char* in, const char* key, bool required)
{
    const json* v = Member(object, key);
    if (!v) {
        if (required)
            Throw(Format("'%s%s' is missing.", in, key));
        return std::string();
    }
    if (!v->is_string())
        Throw(Format("'%s%s' must be a text.", in, key));
    return v->get<std::string>();
}

// A required text of an entry of a list, which label names.
std::string EntryText(const json& entry, const std::string& label, const char* key)
{
    const json* v = Member(entry, key);
    if (!v)
        Throw(label + ": '" + key + "' is missing.");
    if (!v->is_string())
        Throw(label + ": '" + key + "' must be a text.");
    return v->get<std::string>();
}

// A job property the job classes read as a number, and the values it takes.
struct NumberProperty {
    const char* key;
    enum Kind {
        Whole,      // a whole number
        Switch,     // a whole number, or true or false
        Fraction,   // a number whose fraction is dropped
    } kind;
    long long min;  // of the whole number or part
    long long max;
};

const NumberProperty kNumberProperties[] = {
    {"XACTID", NumberProperty::Whole, INT_MIN, INT_MAX},
    // As benchmark weights.
    {"WEIGHT", NumberProperty::Whole, 1, 1000000},
    {"MAXROWCOUNT", NumberProperty::Whole, INT_MIN, INT_MAX},
    {"EXECUTE_AFTER_PREPARE", NumberProperty::Switch, INT_MIN, INT_MAX},
    {"XACT_COUNT", NumberProperty::Whole, LLONG_MIN, LLONG_MAX},
    {"MODIFY_TIME", NumberProperty::Fraction, INT_MIN, INT_MAX},
};

const NumberProperty* NumberPropertyOf(const std::string& key)
{
    for (const NumberProperty& p : kNumberProperties)
        if (SameKey(key, p.key))
            return &p;
    return nullptr;
}

// A number in a text as the job classes read it: base 10, blanks around it
// allowed, with a fraction after a point when fraction is set (the jobs
// read the whole part), nothing else.
bool NumberText(const std::string& text, bool fraction, long long min, long long max)
{
    const char* p = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const char* digits = *p == '+' || *p == '-' ? p + 1 : p;
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(p, &end, 10);
    if (errno == ERANGE)
        return false;
    if (fraction && *end == '.')
        for (++end; std::isdigit(static_cast<unsigned char>(*end));)
            ++end;
    while (std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    return end == text.c_str() + text.size() && value >= min && value <= max;
}

// Numbers and switches are given to the objects as their decimal text;
// false for any other value.
bool ValueText(const json& value, std::string& text)
{
    if (value.is_string())
        text = value.get<std::string>();
    else if (value.is_boolean())
        text = value.get<bool>() ? "1" : "0";
    else if (value.is_number())
        text = value.dump();
    else
        return false;
    return true;
}

// Whether a job reads value (its text as given to the job) as the number
// property p takes: a blank, a text that is no number, or a number beyond
// the range is none.
bool TakesNumber(const NumberProperty& p, const json& value, const std::string& text)
{
    if (value.is_boolean())
        return p.kind == NumberProperty::Switch;
    if (value.is_number() && p.kind != NumberProperty::Fraction)
        return WholeNumberIn(value, p.min, p.max);
    // A fraction reaches the job as its text, which must hold no exponent.
    return NumberText(text, p.kind == NumberProperty::Fraction, p.min, p.max);
}

std::string NumberRule(const NumberProperty& p)
{
    switch (p.kind) {
    case NumberProperty::Switch:
        return Format("true, false or a whole number from %lld to %lld", p.min, p.max);
    case NumberProperty::Fraction:
        return Format("a number whose whole part is from %lld to %lld", p.min, p.max);
    default:
        return Format("a whole number from %lld to %lld", p.min, p.max);
    }
}

KeyValues KeyValueList(const json& object, const char* what)
{
    if (!object.is_object())
        Throw(Format("'%s' must be an object of keys and values.", what));
    KeyValues list;
    std::string text;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!ValueText(it.value(), text))
            Throw(Format("The value of '%s.%s' must be a text, a number or a switch.", what,
                         ShownKey(it.key()).c_str()));
        list.emplace_back(it.key(), text);
    }
    return list;
}

// The property keys of the job classes of the SQL core, by class: each
// class's own, then its base's ("" for none).
struct JobClass {
    const char* name;
    const char* base;
    std::vector<std::string> keys;
};

const std::vector<JobClass>& JobClasses()
{
    static const std::vector<JobClass> classes = {
        {"CXact", "", {"NAME", "DESCRIPTION", "XACTID", "WEIGHT"}},
        {"CUserXact", "CXact", {"USERNAME"}},
        {"CSQLXact", "CXact", {"SQL", "MAXROWCOUNT"}},
        {"CSQLStatementXact", "CXact", {"SQL", "PREPAREDSQLNAME", "EXECUTE_AFTER_PREPARE", "MAXROWCOUNT"}},
        {"CPrepareSQLXact", "CXact", {"SQL", "EXECUTE_AFTER_PREPARE", "MAXROWCOUNT"}},
        {"CExecutePreparedSQLXact", "CXact", {"PREPAREDSQLNAME", "MAXROWCOUNT"}},
        {"CSQLFileXact", "CUserXact", {"FILENAME", "MAXROWCOUNT", "XACT_COUNT", "MODIFY_TIME"}},
    };
    return classes;
}

const JobClass* JobClassOf(const std::string& name)
{
    for (const JobClass& c : JobClasses())
        if (name == c.name)
            return &c;
    return nullptr;
}

bool Takes(const std::vector<std::string>& keys, const std::string& key)
{
    for (const std::string& k : keys)
        if (SameKey(key, k.c_str()))
            return true;
    return false;
}

std::string Joined(const std::vector<std::string>& keys)
{
    std::string text;
    for (const std::string& k : keys)
        text += (text.empty() ? "" : ", ") + k;
    return text;
}

// The label of a job as the test gives it (JobLabel).
std::string LabelOf(const json& item, const char* list, size_t index)
{
    const json* props = item.is_object() ? Member(item, "properties") : nullptr;
    std::string name;
    if (props && props->is_object())
        for (auto it = props->begin(); it != props->end(); ++it)
            if (SameKey(it.key(), "NAME") && !ValueText(it.value(), name))
                name.clear();
    return JobLabel(index, list, name);
}

// The job's properties in order; every one must be a key its class takes
// (when the class is known) with a value the job reads as meant.
KeyValues JobProperties(const json& props, const std::string& className, const std::string& label)
{
    if (!props.is_object())
        Throw(label + ": 'properties' must be an object of keys and values.");
    const std::vector<std::string>* keys = JobPropertyKeys(className);
    KeyValues list;
    std::string text;
    for (auto it = props.begin(); it != props.end(); ++it) {
        const std::string& key = it.key();
        const std::string shown = ShownKey(key);
        if (keys && !Takes(*keys, key))
            Throw(label + Format(": the class '%s' takes no property '%s' (it takes %s).", className.c_str(),
                                 shown.c_str(), Joined(*keys).c_str()));
        if (!ValueText(it.value(), text))
            Throw(label + Format(": the value of the property '%s' must be a text, a number or a switch.",
                                 shown.c_str()));
        const NumberProperty* p = NumberPropertyOf(key);
        if (p && !TakesNumber(*p, it.value(), text))
            Throw(label + Format(": the property '%s' must be %s.", shown.c_str(), NumberRule(*p).c_str()));
        list.emplace_back(key, text);
    }
    return list;
}

std::vector<Job> Jobs(const json& test, const char* key)
{
    std::vector<Job> jobs;
    const json* list = Member(test, key);
    if (!list)
        return jobs;
    if (!list->is_array())
        Throw(Format("'%s' must be a list of jobs.", key));
    for (const json& item : *list) {
        const std::string label = LabelOf(item, key, jobs.size() + 1);
        if (!item.is_object())
            Throw(label + " must be an object.");
        Job job;
        job.className = EntryText(item, label, "class");
        if (const json* props = Member(item, "properties"))
            job.properties = JobProperties(*props, job.className, label);
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// A plain file name: no folder, not hidden, not empty.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos && name.size() <= 255;
}

const char* const kBlanks = " \t\n\v\f\r";

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(kBlanks);
    return first == std::string::npos ? std::string()
                                      : text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The items of a list separated by commas, as they stand.
std::vector<std::string> ListItems(const std::string& list)
{
    std::vector<std::string> items;
    size_t start = 0;
    for (size_t comma = list.find(','); comma != std::string::npos; comma = list.find(',', start)) {
        items.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    items.push_back(list.substr(start));
    return items;
}

// Whether a profile reads the text as a switch: 1, 0, true or false (any
// case), blanks around it allowed.
bool SwitchText(const std::string& text)
{
    std::string t = Trimmed(text);
    for (char& c : t)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t == "1" || t == "0" || t == "TRUE" || t == "FALSE";
}

// PostgreSQL's ports pair with the hosts of its server: one port for all
// or one per host. The server is the profile's text 1, which SERVER and
// TEXT1 both set; the last of each setting holds, as in the profile. An
// empty server is the agent's PGHOST, which only the agent's host knows:
// its client library pairs the ports then.
void PortsMatchHosts(const KeyValues::value_type* ports, const KeyValues::value_type* server)
{
    if (!ports || !server || server->second.empty())
        return;
    const size_t count = PortListCount(ports->second);
    const size_t hosts = HostCount(server ? server->second : std::string());
    if (count != 1 && count != hosts)
        Throw(Format("'profile.settings.%s' lists %zu ports for the %zu %s of 'profile.settings.%s': give one "
                     "port for all hosts or one per host.",
                     ShownKey(ports->first).c_str(), count, hosts, hosts == 1 ? "host" : "hosts",
                     server ? ShownKey(server->first).c_str() : "SERVER"));
}

// libpq takes PostgreSQL's hosts as they stand: a blank around one would be
// part of its name.
void HostsWithoutBlanks(const KeyValues::value_type* server)
{
    if (server && HasBlankAroundAnItem(server->second))
        Throw(Format("'profile.settings.%s' has a blank around a host: separate the hosts by commas alone "
                     "(\"host1,host2\").",
                     ShownKey(server->first).c_str()));
}

// Every setting must be one the driver's profile takes, with a value it
// reads as meant.
void ProfileSettingsOf(int driver, const KeyValues& settings)
{
    const std::vector<ProfileSetting> taken = ProfileSettings(driver);
    const KeyValues::value_type* ports = nullptr;
    const KeyValues::value_type* server = nullptr;
    for (const auto& setting : settings) {
        const std::string key = ShownKey(setting.first);
        auto it = std::find_if(taken.begin(), taken.end(),
                               [&](const ProfileSetting& s) { return SameKey(setting.first, s.key); });
        if (it == taken.end()) {
            std::vector<std::string> keys;
            for (const ProfileSetting& s : taken)
                keys.push_back(s.key);
            Throw(Format("The profile of driver %d takes no setting '%s' (it takes %s).", driver, key.c_str(),
                         Joined(keys).c_str()));
        }
        if (it->kind == ProfileSetting::Whole && !NumberText(setting.second, false, INT_MIN, INT_MAX))
            Throw(Format("'profile.settings.%s' must be a whole number from %d to %d.", key.c_str(), INT_MIN,
                         INT_MAX));
        if (it->kind == ProfileSetting::Switch && !SwitchText(setting.second))
            Throw(Format("'profile.settings.%s' must be true, false, 1 or 0.", key.c_str()));
        if (it->kind == ProfileSetting::Port && !PortText(setting.second))
            Throw(Format("'profile.settings.%s' must be a port number from 0 to 65535.", key.c_str()));
        if (it->kind == ProfileSetting::PortList) {
            if (PortListCount(setting.second) == 0)
                Throw(Format("'profile.settings.%s' must be port numbers from 1 to 65535 separated by commas, one "
                             "for all hosts or one per host (an empty one for the default port).",
                             key.c_str()));
            ports = &setting;
        }
        if (SameKey(setting.first, "SERVER") || SameKey(setting.first, "TEXT1"))
            server = &setting;
    }
    if (driver == 21)
        HostsWithoutBlanks(server);
    PortsMatchHosts(ports, server);
}

void Profile(const json& test, Test& out)
{
    const json* profile = Member(test, "profile");
    if (!profile || !profile->is_object())
        Throw("'profile' is missing or not an object.");
    out.driver = IntMember(*profile, "profile.", "driver", -1, 0, INT_MAX);
    if (out.driver < 0)
        Throw("'profile.driver' is missing.");
    if (const json* settings = Member(*profile, "settings"))
        out.settings = KeyValueList(*settings, "profile.settings");
    ProfileSettingsOf(out.driver, out.settings);
}

void Benchmark(const json& test, Test& out)
{
    const json* b = Member(test, "benchmark");
    if (!b)
        return;
    if (!b->is_object())
        Throw("'benchmark' must be an object.");
    const char* in = "benchmark.";
    out.hasBenchmark = true;
    out.benchmark.library = TextMember(*b, in, "library", true);
    out.benchmark.registerAll = IntMember(*b, in, "register_all", 1, 0, 1);
    out.benchmark.setCount = IntMember(*b, in, "set_count", 1, 1, 1000000);
    out.benchmark.setNumber = IntMember(*b, in, "set_number", 1, 1, out.benchmark.setCount);
    // Every user of a parallel load needs a set of its own.
    if (out.benchmark.setCount > 1 && out.benchmark.setNumber + out.users - 1 > out.benchmark.setCount)
        Throw("'benchmark.set_number' leaves users without a set of their own.");
    const json* ids = Member(*b, "jobs");
    if (!ids || !ids->is_array() || ids->empty())
        Throw("'benchmark.jobs' must list at least one job id.");
    for (const json& id : *ids) {
        if (!WholeNumberIn(id, INT_MIN, INT_MAX))
            Throw(Format("'benchmark.jobs' must list whole numbers from %d to %d.", INT_MIN, INT_MAX));
        out.benchmark.ids.push_back(id.get<int>());
    }
    if (const json* weights = Member(*b, "weights")) {
        if (!weights->is_array() || weights->size() != ids->size())
            Throw("'benchmark.weights' must give one weight for each job.");
        for (const json& w : *weights) {
            if (!WholeNumberIn(w, 1, 1000000))
                Throw("'benchmark.weights' must be whole numbers from 1 to 1000000.");
            out.benchmark.weights.push_back(w.get<int>());
        }
    }
}

void Files(const json& test, Test& out)
{
    const json* files = Member(test, "files");
    if (!files)
        return;
    if (!files->is_array())
        Throw("'files' must be a list.");
    for (const json& f : *files) {
        const std::string label = Format("File %zu in 'files'", out.files.size() + 1);
        if (!f.is_object())
            Throw(label + " must be an object.");
        // The name as received: a NUL inside must not cut it before the check.
        const std::string name = EntryText(f, label, "name");
        if (!IsPlainFileName(name))
            Throw("The file name '" + Shown(name) + "' must be a plain file name without folders.");
        const json* content = Member(f, "content");
        if (!content || !content->is_string())
            Throw("The file '" + Shown(name) + "' has no content text.");
        out.files.push_back({name, content->get<std::string>()});
    }
}

void Members(const json& test, Test& out)
{
    if (!test.is_object())
        Throw("A test must be a JSON object.");
    out.name = TextMember(test, "", "name", false);
    if (out.name.empty())
        out.name = "test";
    Profile(test, out);
    out.users = IntMember(test, "", "users", 1, 1, 10000);
    out.iterations = IntMember(test, "", "iterations", 0, 0, INT_MAX);
    out.duration = NumberMember(test, "duration", 0.0, kMaxDuration, "a number of seconds");
    if (out.iterations == 0 && out.duration <= 0.0)
        Throw("Give 'iterations' or 'duration'.");
    out.thinkTime = IntMember(test, "", "think_time", 0, 0, 3600000);
    out.runId = IntMember(test, "", "run_id", 1, 0, INT_MAX);
    out.scale = NumberMember(test, "scale", 1.0, kMaxScale, "a number");
    if (out.scale <= 0.0)
        Throw("'scale' must be above 0.");
    out.refreshScale = NumberMember(test, "refresh_scale", 0.0, kMaxScale, "a number");
    out.refreshToScale = NumberMember(test, "refresh_to_scale", out.scale, kMaxScale, "a number");
    out.mix = BoolMember(test, "mix", false);
    out.outputResults = BoolMember(test, "output_results", false);
    out.jobs = Jobs(test, "jobs");
    Benchmark(test, out);
    if (out.jobs.empty() && !out.hasBenchmark)
        Throw("The test has no jobs.");
    out.setup = Jobs(test, "setup");
    out.setupIterations = IntMember(test, "", "setup_iterations", 1, 1, INT_MAX);
    Files(test, out);
}

// Runs a reading step; false with error set (and out reset) when the test
// is not valid.
template <typename Step>
bool Checked(Test& out, std::string& error, Step step)
{
    try {
        step();
        return true;
    } catch (const Invalid& e) {
        error = e.text;
    } catch (const json::exception&) {
        error = "The test is not a valid test definition.";
    }
    out = Test();
    return false;
}

// Follows where the parser is, so a number it cannot take is named by the
// members that lead to it.
class PathTracker {
public:
    bool operator()(int depth, json::parse_event_t event, json& parsed)
    {
        switch (event) {
        case json::parse_event_t::object_start:
        case json::parse_event_t::array_start:
            Element(depth);
            m_Path.resize(static_cast<size_t>(depth) + 1);
            m_Path.back().index = event == json::parse_event_t::array_start ? -1 : kObject;
            break;
        case json::parse_event_t::key:
            m_Path.resize(static_cast<size_t>(depth));
            m_Path.back().key = parsed.get<std::string>();
            break;
        case json::parse_event_t::value:
            Element(depth);
            break;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            m_Path.resize(static_cast<size_t>(depth));
            break;
        }
        return true;
    }

    // The place of the value the parser is reading.
    std::vector<PathStep> Where() const
    {
        std::vector<PathStep> where;
        for (const Level& level : m_Path) {
            if (level.index == kObject)
                where.push_back({level.key, -1});
            else
                where.push_back({std::string(), &level == &m_Path.back() ? level.index + 1 : level.index});
        }
        return where;
    }

private:
    static const long kObject = -2;
    struct Level {
        std::string key;     // object: the member being read
        long index = kObject;  // array: the element being read
    };

    void Element(int depth)
    {
        if (depth > 0 && static_cast<size_t>(depth) <= m_Path.size() && m_Path[depth - 1].index != kObject)
            ++m_Path[depth - 1].index;
    }

    std::vector<Level> m_Path;
};

}  // namespace

// Keys reach the jobs as far as a NUL in them.
bool SameKey(const std::string& key, const char* name)
{
    const char* k = key.c_str();
    for (; *k && *name; ++k, ++name)
        if (std::toupper(static_cast<unsigned char>(*k)) != *name)
            return false;
    return !*k && !*name;
}

std::string JobLabel(size_t number, const char* list, const std::string& name)
{
    const std::string label = Format("Job %zu in '%s'", number, list);
    return name.empty() ? label : label + " ('" + Shown(name) + "')";
}

bool NameOf(const Job& job, std::string& name)
{
    bool named = false;
    for (const auto& property : job.properties)
        if (SameKey(property.first, "NAME")) {
            // The job takes the value as far as a NUL.
            name = property.second.c_str();
            named = true;
        }
    return named;
}

std::vector<ProfileSetting> ProfileSettings(int driver)
{
    typedef ProfileSetting S;
    std::vector<S> settings;
    switch (driver) {
    case 9:
        settings = {{"ALIAS", S::Text},         {"USER", S::Text},        {"PASSWORD", S::Text, true},
                    {"HOST", S::Text},          {"SERVICENAME", S::Text}, {"SID", S::Text},
                    {"STATSPACKPASSWORD", S::Text, true}, {"CLIENTPATH", S::Text}, {"CONNECTMETHOD", S::Whole},
                    {"CONNECTAS", S::Whole},    {"PORT", S::Port},        {"USESERVICENAME", S::Whole},
                    {"STATSPACK", S::Whole},    {"AWR", S::Whole},        {"ADDM", S::Whole}};
        break;
    case 20:
        settings = {{"HOST", S::Text}, {"PORT", S::Port}, {"DATABASE", S::Text}, {"USER", S::Text},
                    {"PASSWORD", S::Text, true}};
        break;
    case 21:
        settings = {{"SERVER", S::Text}, {"PORT", S::PortList}, {"DATABASE", S::Text}, {"USER", S::Text},
                    {"PASSWORD", S::Text, true}};
        break;
    default:
        break;
    }
    const S every[] = {{"TEXT1", S::Text},
                       {"TEXT2", S::Text},
                       {"TEXT3", S::Text},
                       {"TEXT4", S::Text},
                       {"VENDOR", S::Text},
                       {"DRIVERID", S::Whole},
                       {"DATABASETYPE", S::Whole},
                       {"NODECOUNT", S::Whole},
                       {"CONNECTIONTIMEOUT", S::Whole},
                       {"RECONNECTATTEMPTS", S::Whole},
                       {"RECONNECTINTERVAL", S::Whole},
                       {"ENABLECLUSTERING", S::Switch},
                       {"INFINITECONNECTIONTIMEOUT", S::Switch},
                       {"FLUSHBUFFERCACHE", S::Switch},
                       {"FLUSHSHAREDPOOL", S::Switch}};
    const size_t own = settings.size();
    settings.insert(settings.end(), std::begin(every), std::end(every));
    if (const int text = PasswordText(driver))
        settings[own + text - 1].password = true;
    return settings;
}

int PasswordText(int driver)
{
    switch (driver) {
    case 9:
    case 20:
    case 21:
        return 4;
    case 4:
    case 11:
    case 12:
        return 3;
    default:
        return 0;
    }
}

bool SetsPassword(int driver, const KeyValues& settings, const std::string& key)
{
    int reader = driver;
    if (driver != 9 && driver != 20 && driver != 21)
        for (const auto& setting : settings)
            if (SameKey(setting.first, "DRIVERID") && NumberText(setting.second, false, INT_MIN, INT_MAX))
                reader = std::stoi(Trimmed(setting.second));
    for (const ProfileSetting& s : ProfileSettings(reader))
        if (s.password && SameKey(key, s.key))
            return true;
    return false;
}

std::vector<std::string> ProfilePasswords(int driver, const KeyValues& settings)
{
    std::vector<std::string> values;
    for (const auto& setting : settings)
        if (!setting.second.empty() && SetsPassword(driver, settings, setting.first))
            values.push_back(setting.second);
    return values;
}

bool PortText(const std::string& text) { return NumberText(text, false, 0, 65535); }

size_t PortListCount(const std::string& text)
{
    const std::vector<std::string> ports = ListItems(Trimmed(text));
    for (const std::string& item : ports)
        if (!item.empty() && !NumberText(item, false, 1, 65535))
            return 0;
    return ports.size();
}

size_t HostCount(const std::string& server) { return std::count(server.begin(), server.end(), ',') + 1; }

bool HasBlankAroundAnItem(const std::string& list)
{
    const std::vector<std::string> items = ListItems(list);
    return std::any_of(items.begin(), items.end(), [](const std::string& item) { return Trimmed(item) != item; });
}

const std::vector<std::string>* JobPropertyKeys(const std::string& className)
{
    // Filled once, the first time: each class's keys and its bases'.
    static const std::vector<std::pair<std::string, std::vector<std::string>>> keys = [] {
        std::vector<std::pair<std::string, std::vector<std::string>>> all;
        for (const JobClass& c : JobClasses()) {
            std::vector<std::string> list = c.keys;
            for (const JobClass* base = JobClassOf(c.base); base; base = JobClassOf(base->base))
                list.insert(list.end(), base->keys.begin(), base->keys.end());
            all.emplace_back(c.name, list);
        }
        return all;
    }();
    for (const auto& c : keys)
        if (c.first == className)
            return &c.second;
    return nullptr;
}

std::vector<std::string> KnownJobClasses()
{
    std::vector<std::string> names;
    for (const JobClass& c : JobClasses())
        names.push_back(c.name);
    return names;
}

bool ParseText(const std::string& text, json& out, ParseFailure& failure)
{
    failure = ParseFailure();
    if (!kxproto::NestingWithin(text, kxproto::kMaxNesting)) {
        failure.kind = ParseFailure::Nesting;
        return false;
    }
    PathTracker tracker;
    try {
        out = json::parse(text, std::ref(tracker));
        return true;
    } catch (const json::parse_error& e) {
        failure.kind = ParseFailure::Syntax;
        failure.byte = e.byte;
    } catch (const json::exception&) {
        // The only other thing the parser refuses: a number beyond a double.
        failure.kind = ParseFailure::Range;
        failure.where = tracker.Where();
    }
    out = json();
    return false;
}

std::string MemberName(const std::vector<PathStep>& where, size_t from)
{
    std::string name;
    for (size_t i = from; i < where.size(); ++i)
        if (where[i].index < 0)
            name += (name.empty() ? "" : ".") + where[i].key;
    return name;
}

bool Read(const std::string& text, Test& out, std::string& error)
{
    out = Test();
    json test;
    ParseFailure failure;
    if (!ParseText(text, test, failure)) {
        if (failure.kind == ParseFailure::Nesting)
            error = Format("The test nests deeper than %d levels.", kxproto::kMaxNesting);
        else if (failure.kind == ParseFailure::Syntax)
            // The position only: the parser's own message quotes the text.
            error = Format("The test is not valid JSON (error at byte %d).", static_cast<int>(failure.byte));
        else
            error = "The test holds a number out of range.";
        return false;
    }
    return Read(test, out, error);
}

bool Read(const json& test, Test& out, std::string& error)
{
    out = Test();
    return Checked(out, error, [&] { Members(test, out); });
}

bool ReadName(const json& test, std::string& name, std::string& error)
{
    Test out;
    return Checked(out, error, [&] {
        name = TextMember(test, "", "name", false);
        if (name.empty())
            name = "test";
    });
}

bool ReadProfile(const json& test, Test& out, std::string& error)
{
    return Checked(out, error, [&] { Profile(test, out); });
}

bool ReadFiles(const json& test, Test& out, std::string& error)
{
    return Checked(out, error, [&] { Files(test, out); });
}

}  // namespace kxtestdef
