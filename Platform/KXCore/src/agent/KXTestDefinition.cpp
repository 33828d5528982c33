// Reading a test definition from its JSON text.
#include "KXAgentTest.h"

#include "KXAgentProtocol.h"
#include "KXProfile.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <limits>

using json = nlohmann::ordered_json;

namespace {

struct Invalid {
    KXString text;
};

[[noreturn]] void Throw(const wchar_t* format, const std::string& what)
{
    Invalid e;
    e.text.Format(format, what.c_str());
    throw e;
}

// Value of an optional member, checked against its type; def when absent.
const json* Member(const json& object, const char* key)
{
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Whether v is a whole number from min to max, at any size it was written
// in (a number beyond 64 bits is no whole number to the reader).
bool WholeNumberIn(const json& v, int min, int max)
{
    if (v.is_number_unsigned())
        return max >= 0 && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(max) &&
               static_cast<long long>(v.get<std::uint64_t>()) >= min;
    return v.is_number_integer() && v.get<long long>() >= min && v.get<long long>() <= max;
}

[[noreturn]] void NotWholeNumber(const wchar_t* format, const char* key, int min, int max)
{
    Invalid e;
    e.text.Format(format, key, min, max);
    throw e;
}

int IntMember(const json& object, const char* key, int def, int min, int max)
{
    const json* v = Member(object, key);
    if (!v)
        return def;
    if (!WholeNumberIn(*v, min, max))
        NotWholeNumber(L"'%s' must be a whole number from %d to %d.", key, min, max);
    return v->get<int>();
}

// A number from 0 to max, what (L"a number", ...) telling what it counts.
double NumberMember(const json& object, const char* key, double def, double max, const wchar_t* what)
{
    const json* v = Member(object, key);
    if (!v)
        return def;
    if (!v->is_number() || !(v->get<double>() >= 0.0 && v->get<double>() <= max)) {
        Invalid e;
        e.text.Format(L"'%s' must be %s from 0 to %.0f.", key, what, max);
        throw e;
    }
    return v->get<double>();
}

// Seconds of a run: a deadline this far off still fits the clocks.
const double kMaxDuration = 1e9;

double DurationMember(const json& object, const char* key)
{
    return NumberMember(object, key, 0.0, kMaxDuration, L"a number of seconds");
}

// Scales count units the jobs hold in an int (warehouses, ...); the
// refresh jobs refuse what their own keys cannot hold.
const double kMaxScale = INT_MAX;

double ScaleMember(const json& object, const char* key, double def)
{
    return NumberMember(object, key, def, kMaxScale, L"a number");
}

bool BoolMember(const json& object, const char* key, bool def)
{
    const json* v = Member(object, key);
    if (!v)
        return def;
    if (!v->is_boolean())
        Throw(L"'%s' must be true or false.", key);
    return v->get<bool>();
}

KXString TextMember(const json& object, const char* key, bool required)
{
    const json* v = Member(object, key);
    if (!v) {
        if (required)
            Throw(L"'%s' is missing.", key);
        return KXString();
    }
    if (!v->is_string())
        Throw(L"'%s' must be a text.", key);
    return KXString::FromUTF8(v->get_ref<const std::string&>().c_str());
}

// Numbers and switches are given to the objects as their decimal text.
KXString ValueText(const json& value, const std::string& key)
{
    if (value.is_string())
        return KXString::FromUTF8(value.get_ref<const std::string&>().c_str());
    if (value.is_boolean())
        return KXString(value.get<bool>() ? L"1" : L"0");
    if (value.is_number())
        return KXString(value.dump());
    Throw(L"The value of '%s' must be a text, a number or a switch.", key);
}

CKeyValueList KeyValues(const json& object, const char* what)
{
    CKeyValueList list;
    if (!object.is_object())
        Throw(L"'%s' must be an object of keys and values.", what);
    for (auto it = object.begin(); it != object.end(); ++it)
        list.emplace_back(KXString::FromUTF8(it.key().c_str()), ValueText(it.value(), it.key()));
    return list;
}

// The job base's own whole-number properties must fit their type: a job id
// beyond it would otherwise run as another job.
void CheckJobNumbers(const CKeyValueList& properties)
{
    static const wchar_t* const keys[] = {L"XACTID", L"WEIGHT"};
    for (const auto& property : properties) {
        for (const wchar_t* key : keys) {
            if (property.first.CompareNoCase(key) != 0)
                continue;
            const std::string text = property.second.ToUTF8();
            errno = 0;
            char* end = nullptr;
            const long long value = std::strtoll(text.c_str(), &end, 10);
            while (end && *end && std::isspace(static_cast<unsigned char>(*end)))
                ++end;
            if (text.empty() || !end || *end || errno == ERANGE || value < INT_MIN || value > INT_MAX)
                NotWholeNumber(L"The job property '%s' must be a whole number from %d to %d.",
                               property.first.ToUTF8().c_str(), INT_MIN, INT_MAX);
        }
    }
}

std::vector<CJobDefinition> Jobs(const json& test, const char* key)
{
    std::vector<CJobDefinition> jobs;
    const json* list = Member(test, key);
    if (!list)
        return jobs;
    if (!list->is_array())
        Throw(L"'%s' must be a list of jobs.", key);
    for (const json& item : *list) {
        if (!item.is_object())
            Throw(L"Every entry of '%s' must be an object.", key);
        CJobDefinition job;
        job.m_szClass = TextMember(item, "class", true);
        if (const json* props = Member(item, "properties"))
            job.m_Properties = KeyValues(*props, "properties");
        CheckJobNumbers(job.m_Properties);
        jobs.push_back(job);
    }
    return jobs;
}

// A plain file name: no folder, not hidden, not empty.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos && name.size() <= 255;
}

void ReadProfile(const json& test, CTestDefinition& out)
{
    const json* profile = Member(test, "profile");
    if (!profile || !profile->is_object())
        Throw(L"'%s' is missing or not an object.", "profile");
    out.m_nDriverID = IntMember(*profile, "driver", -1, 0, std::numeric_limits<int>::max());
    if (out.m_nDriverID < 0)
        Throw(L"'%s' is missing.", "profile.driver");
    if (const json* settings = Member(*profile, "settings"))
        out.m_ProfileSettings = KeyValues(*settings, "profile.settings");
}

void ReadBenchmark(const json& test, CTestDefinition& out)
{
    const json* b = Member(test, "benchmark");
    if (!b)
        return;
    if (!b->is_object())
        Throw(L"'%s' must be an object.", "benchmark");
    out.m_bBenchmark = TRUE;
    out.m_Benchmark.m_szLibrary = TextMember(*b, "library", true);
    out.m_Benchmark.m_nRegisterAll = IntMember(*b, "register_all", 1, 0, 1);
    out.m_Benchmark.m_nSetCount = IntMember(*b, "set_count", 1, 1, 1000000);
    out.m_Benchmark.m_nSetNumber = IntMember(*b, "set_number", 1, 1, out.m_Benchmark.m_nSetCount);
    // Every user of a parallel load needs a set of its own.
    if (out.m_Benchmark.m_nSetCount > 1 &&
        out.m_Benchmark.m_nSetNumber + out.m_nUsers - 1 > out.m_Benchmark.m_nSetCount)
        Throw(L"'%s' leaves users without a set of their own.", "benchmark.set_number");
    const json* ids = Member(*b, "jobs");
    if (!ids || !ids->is_array() || ids->empty())
        Throw(L"'%s' must list at least one job id.", "benchmark.jobs");
    for (const json& id : *ids) {
        if (!WholeNumberIn(id, INT_MIN, INT_MAX))
            NotWholeNumber(L"'%s' must list whole numbers from %d to %d.", "benchmark.jobs", INT_MIN, INT_MAX);
        out.m_Benchmark.m_JobIDs.push_back(id.get<int>());
    }
    if (const json* weights = Member(*b, "weights")) {
        if (!weights->is_array() || weights->size() != ids->size())
            Throw(L"'%s' must give one weight for each job.", "benchmark.weights");
        for (const json& w : *weights) {
            if (!WholeNumberIn(w, 1, 1000000))
                Throw(L"'%s' must be whole numbers from 1 to 1000000.", "benchmark.weights");
            out.m_Benchmark.m_Weights.push_back(w.get<int>());
        }
    }
}

void ReadFiles(const json& test, CTestDefinition& out)
{
    const json* files = Member(test, "files");
    if (!files)
        return;
    if (!files->is_array())
        Throw(L"'%s' must be a list.", "files");
    for (const json& f : *files) {
        if (!f.is_object())
            Throw(L"Every entry of '%s' must be an object.", "files");
        // The name as received: a NUL inside must not cut it before the check.
        TextMember(f, "name", true);
        const std::string& name = f.at("name").get_ref<const std::string&>();
        if (!IsPlainFileName(name))
            Throw(L"The file name '%s' must be a plain file name without folders.", name);
        CTestFile file;
        file.m_szName = KXString::FromUTF8(name.c_str());
        const json* content = Member(f, "content");
        if (!content || !content->is_string())
            Throw(L"The file '%s' has no content text.", name);
        file.m_Content = content->get<std::string>();
        out.m_Files.push_back(file);
    }
}

}  // namespace

BOOL CTestDefinition::Parse(const std::string& text, CTestDefinition& out, KXString& error)
{
    out = CTestDefinition();
    if (!kxproto::NestingWithin(text, kxproto::kMaxNesting)) {
        error.Format(L"The test nests deeper than %d levels.", kxproto::kMaxNesting);
        return FALSE;
    }
    try {
        const json test = json::parse(text);
        if (!test.is_object())
            Throw(L"A test must be a JSON object%s.", "");
        out.m_szName = TextMember(test, "name", false);
        if (out.m_szName.IsEmpty())
            out.m_szName = L"test";
        ReadProfile(test, out);
        out.m_nUsers = IntMember(test, "users", 1, 1, 10000);
        out.m_nIterations = IntMember(test, "iterations", 0, 0, std::numeric_limits<int>::max());
        out.m_dDuration = DurationMember(test, "duration");
        if (out.m_nIterations == 0 && out.m_dDuration <= 0.0)
            Throw(L"Give 'iterations' or 'duration'%s.", "");
        out.m_nThinkTime = IntMember(test, "think_time", 0, 0, 3600000);
        out.m_nRunID = IntMember(test, "run_id", 1, 0, std::numeric_limits<int>::max());
        out.m_dScale = ScaleMember(test, "scale", 1.0);
        if (out.m_dScale <= 0.0)
            Throw(L"'%s' must be above 0.", "scale");
        out.m_dRefreshScale = ScaleMember(test, "refresh_scale", 0.0);
        out.m_dRefreshToScale = ScaleMember(test, "refresh_to_scale", out.m_dScale);
        out.m_bMix = BoolMember(test, "mix", false) ? TRUE : FALSE;
        out.m_bOutputResults = BoolMember(test, "output_results", false) ? TRUE : FALSE;
        out.m_Jobs = Jobs(test, "jobs");
        ReadBenchmark(test, out);
        if (out.m_Jobs.empty() && !out.m_bBenchmark)
            Throw(L"The test has no jobs%s.", "");
        out.m_SetupJobs = Jobs(test, "setup");
        out.m_nSetupIterations = IntMember(test, "setup_iterations", 1, 1, std::numeric_limits<int>::max());
        ReadFiles(test, out);
    } catch (const Invalid& e) {
        error = e.text;
        out = CTestDefinition();
        return FALSE;
    } catch (const json::parse_error& e) {
        // The position only: the parser's own message quotes the text.
        error.Format(L"The test is not valid JSON (error at byte %d).", static_cast<int>(e.byte));
        out = CTestDefinition();
        return FALSE;
    } catch (const json::out_of_range&) {
        error = L"The test holds a number out of range.";
        out = CTestDefinition();
        return FALSE;
    } catch (const json::exception&) {
        error = L"The test is not a valid test definition.";
        out = CTestDefinition();
        return FALSE;
    }
    return TRUE;
}

CProfile* CTestDefinition::CreateProfile(KXString& error) const
{
    CProfile* profile;
    switch (m_nDriverID) {
    case KX_DRIVER_ORACLE: profile = new COracleProfile; break;
    case KX_DRIVER_MYSQL: profile = new CMySQLProfile; break;
    case KX_DRIVER_POSTGRESQL: profile = new CPostgreSQLProfile; break;
    default: profile = new CProfile(m_nDriverID); break;
    }
    profile->SetDriverID(m_nDriverID);
    for (const auto& setting : m_ProfileSettings) {
        if (!profile->SetSetting(setting.first, setting.second)) {
            error.Format(L"The profile setting '%s' is unknown or its value is not valid.", setting.first);
            delete profile;
            return nullptr;
        }
    }
    return profile;
}
