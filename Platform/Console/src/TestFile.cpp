/*
 * Turns a test definition into the messages that hand its tests to an agent, and masks its
 * passwords in text meant to be shown. Read parses the content, expands settings, attaches files,
 * collects the secrets, builds one whole test per step and checks each, stopping with error set at
 * the first fault. The order matters: secrets are taken from expanded settings, and steps are
 * copied from the test once its files are attached. Message, Mask, MaskedPrefix and Record then
 * work from the members Read filled.
 */
#include "TestFile.h"

#include "KXProtocolWire.h"
#include "KXTextFormat.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace zrvconsole {

namespace {

// An array and not a pointer, so sizeof gives its length with the ending null: 9, hence the "- 1"
// in Mask.
const char kMask[] = "********";

// No file larger than a message to the agent may hold is of use: reading
// stops one byte beyond it (and so ends on an endless file too). what
// names the file in the error; the path is shown as text (the test file
// names the files it attaches).
bool ReadWhole(const std::string& path, const char* what, std::string& content, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::string("cannot read ") + what + " " + kxproto::Shown(path);
        return false;
    }
    content.clear();
    char buffer[65536];
    // The last read mostly falls short and fails, yet gcount still tells what it got: 70000 bytes
    // come as 65536 and then 4464. The next read gets 0 and ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        content.append(buffer, static_cast<size_t>(in.gcount()));
        if (content.size() > kxproto::kMaxLineBytes) {
            error = kxproto::Shown(path) + " is larger than the " + std::to_string(kxproto::kMaxLineBytes >> 20) +
                    " MiB a test sent to an agent may hold";
            return false;
        }
    }
    return true;
}

// Replaces every ${NAME} of value; false with error naming a missing
// variable.
bool Expand(std::string& value, const std::function<const char*(const char*)>& getenv, std::string& error)
{
    // The result is built apart from value, so a "${" that comes out of a variable is not expanded
    // again, and value is unchanged on failure.
    std::string out;
    size_t pos = 0;
    while (pos < value.size()) {
        const size_t start = value.find("${", pos);
        const size_t end = start == std::string::npos ? std::string::npos : value.find('}', start);
        // Without another "${", or with one that has no closing brace, the rest is taken as it
        // stands.
        if (end == std::string::npos) {
            out.append(value, pos, std::string::npos);
            break;
        }
        out.append(value, pos, start - pos);
        // In "a${B}c" start is 1 and end is 4, so the name is the one character at 3; the search
        // goes on at 5.
        const std::string name = value.substr(start + 2, end - start - 2);
        const char* found = getenv(name.c_str());
        if (!found) {
            error = "the environment variable " + kxproto::Shown(name) + " is not set";
            return false;
        }
        out += found;
        pos = end + 1;
    }
    value = out;
    return true;
}

// Whether text can travel in a message: the JSON writer takes UTF-8 only.
bool IsUtf8(const std::string& text)
{
    // dump() throws on bytes that are not UTF-8, so a trial run of it is the test.
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

std::string ParseError(const std::string& path, const kxtestdef::ParseFailure& failure)
{
    switch (failure.kind) {
    case kxtestdef::ParseFailure::Nesting:
        return path + " nests arrays and objects deeper than " + std::to_string(kxproto::kMaxNesting) + " levels";
    case kxtestdef::ParseFailure::Syntax:
        return path + " is not valid JSON (error at byte " + std::to_string(failure.byte) + ")";
    default:
        break;
    }
    const auto& where = failure.where;
    // An element of where with an empty key is an array index. A path that begins with "steps" and
    // index 1 is told as "step 2", and the member's name then starts at the third element.
    const bool inStep = where.size() >= 2 && where[0].key == "steps" && where[1].key.empty();
    const std::string member = kxproto::Shown(kxtestdef::MemberName(where, inStep ? 2 : 0));
    const std::string place = member.empty() ? std::string() : "'" + member + "' ";
    const std::string holder = inStep ? "step " + std::to_string(where[1].index + 1) : path;
    if (place.empty())
        return holder + " holds a number out of range";
    return (inStep ? holder + ": " : std::string()) + place + "holds a number out of range";
}

// ReadSteps refuses these in a step. The secrets are collected once, from the file's own profile,
// so a profile given in a step would bring passwords that Mask does not know.
const char* const kFileMembers[] = {"profile", "files", "steps", "per_minute"};

}  // namespace

bool TestFile::Load(const std::string& path, std::string& error,
                    const std::function<const char*(const char*)>& getenvFn)
{
    std::string content;
    if (!ReadWhole(path, "the test file", content, error))
        return false;
    return Read(content, path, error, getenvFn);
}

bool TestFile::Read(const std::string& content, const std::string& path, std::string& error,
                    const std::function<const char*(const char*)>& getenvFn)
{
    // An empty function, the default, means the process environment.
    auto getenv = getenvFn ? getenvFn : [](const char* n) -> const char* { return std::getenv(n); };
    kxtestdef::ParseFailure failure;
    if (!kxtestdef::ParseText(content, test, failure)) {
        error = ParseError(path, failure);
        return false;
    }
    // The profile must be an object here already, because ExpandSettings indexes into it, which
    // throws on other kinds of value.
    if (!test.is_object() || !test.contains("profile") || !test["profile"].is_object()) {
        error = path + " holds no test with a profile";
        return false;
    }
    // Each call runs only if the one before it succeeded, so error keeps the first fault. The name
    // is read now because ReadSteps builds step names from it.
    if (!kxtestdef::ReadName(test, name, error) || !ExpandSettings(getenv, error) || !AttachFiles(path, error))
        return false;
    // Every step has the file's profile and files: a fault in them is the
    // file's, named without a step.
    kxtestdef::Test checked;
    if (!kxtestdef::ReadProfile(test, checked, error) || !kxtestdef::ReadFiles(test, checked, error))
        return false;
    KeepPasswords(checked);
    return ReadSteps(error) && CheckSteps(error);
}

bool TestFile::ExpandSettings(const std::function<const char*(const char*)>& getenv, std::string& error)
{
    // A reference into test, so values are expanded in place. Indexing adds a missing "settings"
    // as null, which becomes an empty object; Record counts on finding it.
    auto& settings = test["profile"]["settings"];
    if (settings.is_null())
        settings = nlohmann::ordered_json::object();
    // Anything else is refused with the profile.
    if (!settings.is_object())
        return true;
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        if (!it.value().is_string())
            continue;
        std::string value = it.value().get<std::string>();
        std::string why;
        if (!Expand(value, getenv, why)) {
            // The message names the setting and the variable, not the value.
            error = "profile setting " + kxproto::Shown(it.key()) + ": " + why;
            return false;
        }
        // Caught here, the fault can be told with its setting; left in, the bytes would make
        // dump() throw in Message.
        if (!IsUtf8(value)) {
            error = "profile setting " + kxproto::Shown(it.key()) +
                    ": the environment gives a value that is not UTF-8 text";
            return false;
        }
        it.value() = value;
    }
    return true;
}

// A password is known by the setting it sets, however its key is spelled
// (PostgreSQL's TEXT4 is its PASSWORD); a number reaches the agent as its
// decimal text, the secret then. Longest first: a password within another
// is masked after it.
void TestFile::KeepPasswords(const kxtestdef::Test& profile)
{
    // The keys serve Record, which masks by setting; the values collected next serve Mask, which
    // searches text.
    for (const auto& setting : profile.settings)
        if (kxtestdef::SetsPassword(profile.driver, profile.settings, setting.first))
            passwordKeys.push_back(setting.first);
    secrets = kxtestdef::ProfilePasswords(profile.driver, profile.settings);
    // With "abc" and "abcdef", masking the short one first would turn the long one into
    // "********def" and show its end.
    std::stable_sort(secrets.begin(), secrets.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

// Files named relative to the test file travel with the test.
bool TestFile::AttachFiles(const std::string& path, std::string& error)
{
    if (!test.contains("files"))
        return true;
    if (!test["files"].is_array()) {
        error = "'files' must be a list of file names";
        return false;
    }
    // "dir/t.json" gives "dir", and "t.json" gives ".". "/t.json" gives an empty folder, which
    // still works, as the slash added below leads to the root.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    // Built apart, since the loop is still reading the list of names this one replaces.
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const auto& entry : test["files"]) {
        if (!entry.is_string()) {
            error = "'files' must be a list of file names";
            return false;
        }
        const std::string file = entry.get<std::string>();
        const std::string full = !file.empty() && file[0] == '/' ? file : folder + "/" + file;
        std::string data;
        if (!ReadWhole(full, "the file", data, error))
            return false;
        if (!IsUtf8(data)) {
            error = "the file " + kxproto::Shown(full) + " is not UTF-8 text";
            return false;
        }
        const size_t s = file.rfind('/');
        // Only the last part of the path travels as the name: "sql/a.sql" is sent as "a.sql".
        files.push_back({{"name", s == std::string::npos ? file : file.substr(s + 1)}, {"content", data}});
    }
    test["files"] = files;
    return true;
}

bool TestFile::ReadSteps(std::string& error)
{
    // What the steps share. "per_minute" is taken out too: the console uses it itself and it is
    // not sent.
    nlohmann::ordered_json base = test;
    base.erase("steps");
    base.erase("per_minute");
    if (test.contains("per_minute")) {
        const auto& jobs = test["per_minute"];
        if (!jobs.is_array() || !std::all_of(jobs.begin(), jobs.end(), [](const auto& j) { return j.is_string(); })) {
            error = "'per_minute' must be a list of job names";
            return false;
        }
        for (const auto& job : jobs)
            perMinute.push_back(job.get<std::string>());
    }
    // A file without "steps" is itself the single test. An empty list is refused below rather than
    // taken as this case.
    if (!test.contains("steps")) {
        steps.push_back(base);
        return true;
    }
    const auto& list = test["steps"];
    if (!list.is_array() || list.empty()) {
        error = "'steps' must be a list of tests";
        return false;
    }
    for (const auto& step : list) {
        // steps grows by one with each entry passed, so its size plus one is the number of the
        // current entry, counted from 1.
        const std::string number = "step " + std::to_string(steps.size() + 1);
        if (!step.is_object()) {
            error = number + " must be an object of test members";
            return false;
        }
        for (const char* member : kFileMembers)
            if (step.contains(member)) {
                error = number + ": '" + member + "' is the test's own and cannot be given in a step";
                return false;
            }
        // The merge is one level deep: a member of the step replaces the file's whole member, even
        // where both are objects.
        nlohmann::ordered_json merged = base;
        for (auto it = step.begin(); it != step.end(); ++it)
            merged[it.key()] = it.value();
        // Otherwise the step would carry the file's own name. The second step of "load" becomes
        // "load step 2"; a null name counts as none.
        if (!step.contains("name") || step.at("name").is_null())
            merged["name"] = name + " " + number;
        steps.push_back(merged);
    }
    return true;
}

// Each test is checked as the agent will check it, in the message that
// carries it.
bool TestFile::CheckSteps(std::string& error)
{
    // Errors name a step only if the file lists steps.
    const bool numbered = test.contains("steps");
    // Sized before the loop, as CheckJobs fills the entry of each step; CheckPerMinute reads them
    // all after it.
    runs.assign(steps.size(), kxtestdef::RunJobs());
    for (size_t i = 0; i < steps.size(); ++i) {
        const std::string where = numbered ? "step " + std::to_string(i + 1) + ": " : "";
        kxtestdef::Test checked;
        std::string why;
        if (!kxtestdef::Read(steps[i], checked, why) || !kxtestdef::CheckJobs(checked, catalogue, runs[i], why)) {
            error = where + why;
            return false;
        }
        const std::string message = Message(i);
        // The message wraps the test in an object of its own, which takes one level; the error
        // therefore gives the test one less than the limit.
        if (!kxproto::NestingWithin(message, kxproto::kMaxNesting)) {
            error = where + "the test nests arrays and objects deeper than " +
                    std::to_string(kxproto::kMaxNesting - 1) + " levels";
            return false;
        }
        if (message.size() > kxproto::kMaxLineBytes) {
            error = where + "the test is larger than the " + std::to_string(kxproto::kMaxLineBytes >> 20) +
                    " MiB an agent takes";
            return false;
        }
        stepNames.push_back(checked.name);
    }
    return CheckPerMinute(error);
}

// A name that is no job's would give no rate: only a step with jobs the
// catalogue cannot name may hold it.
bool TestFile::CheckPerMinute(std::string& error) const
{
    for (const std::string& name : perMinute) {
        bool found = false;
        // A run whose job names are not complete matches every name, since the missing ones cannot
        // be ruled out.
        for (const kxtestdef::RunJobs& run : runs)
            found = found || !run.complete || std::find(run.names.begin(), run.names.end(), name) != run.names.end();
        if (!found) {
            error = "'per_minute' names '" + kxproto::Shown(name) + "', which is no job of the test";
            return false;
        }
    }
    return true;
}

std::string TestFile::Message(size_t step) const
{
    // step must be below steps.size(). "more" is set on each message but the last and is absent
    // there: of three, the first two carry it.
    nlohmann::ordered_json message{{"type", "test"}, {"test", steps[step]}};
    if (step + 1 < steps.size())
        message["more"] = true;
    return message.dump();
}

std::string TestFile::Mask(const std::string& text) const
{
    std::string out = text;
    for (const std::string& secret : secrets) {
        // The search goes on behind the mask just written. A secret of "*" would otherwise be
        // found in its own mask without end.
        for (size_t pos = out.find(secret); pos != std::string::npos; pos = out.find(secret, pos + sizeof kMask - 1))
            out.replace(pos, secret.size(), kMask);
    }
    return out;
}

std::string TestFile::MaskedPrefix(const std::string& text, size_t limit, size_t& leftOut) const
{
    // The text is cut first and masked afterwards, so limit bounds the bytes taken from text; the
    // result can be longer where a secret is shorter than its mask.
    size_t cut = text.size();
    if (cut > limit) {
        cut = limit;
        // A UTF-8 continuation byte belongs to the character before it.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        // A secret the cut splits goes whole; moving the cut may split
        // another one.
        for (bool moved = true; moved;) {
            // Each move lowers cut, so the loop comes to an end; it repeats until no secret lies
            // across the cut.
            moved = false;
            for (const std::string& secret : secrets) {
                // The window holds just the places where a match begins before the cut and ends
                // after it. For a secret of 6 bytes and a cut at 10 it spans bytes 5 to 14, so
                // matches start at 5 to 9; one at 7 moves the cut to 7.
                const size_t from = cut >= secret.size() ? cut - secret.size() + 1 : 0;
                const std::string_view window(text.data() + from, std::min(text.size(), cut + secret.size() - 1) - from);
                const size_t at = window.find(secret);
                if (at != std::string_view::npos && from + at < cut) {
                    cut = from + at;
                    moved = true;
                }
            }
        }
    }
    // Counted in bytes of the text as given, before masking: 100 bytes cut at 90 leave out 10.
    leftOut = text.size() - cut;
    return Mask(leftOut ? text.substr(0, cut) : text);
}

void TestFile::MaskValues(nlohmann::ordered_json& value) const
{
    // Changes value in place and goes down through arrays and objects; numbers, booleans and nulls
    // stay as they are.
    if (value.is_string())
        value = Mask(value.get_ref<const std::string&>());
    else if (value.is_structured())
        for (auto& item : value)
            MaskValues(item);
}

nlohmann::ordered_json TestFile::Record() const
{
    // A copy, since test itself must keep the real values.
    nlohmann::ordered_json record = test;
    // Masking by key also covers a password given as a number, which MaskValues would pass over
    // because it changes strings only.
    for (auto it = record["profile"]["settings"].begin(); it != record["profile"]["settings"].end(); ++it)
        if (std::find(passwordKeys.begin(), passwordKeys.end(), it.key()) != passwordKeys.end())
            it.value() = kMask;
    // Contents go before the masking below, which then has no need to search them.
    if (record.contains("files"))
        for (auto& file : record["files"])
            file.erase("content");
    // A secret may stand in any text, an SQL text for one.
    MaskValues(record);
    return record;
}

}  // namespace zrvconsole
