#include "TestFile.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zrvconsole {

namespace {

const char kMask[] = "********";

bool IsSecretKey(std::string key)
{
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
    return key.find("PASSWORD") != std::string::npos;
}

bool ReadWhole(const std::string& path, std::string& content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    content = text.str();
    return true;
}

// Replaces every ${NAME} of value; false with error naming a missing
// variable.
bool Expand(std::string& value, const std::function<const char*(const char*)>& getenv, std::string& error)
{
    std::string out;
    size_t pos = 0;
    while (pos < value.size()) {
        const size_t start = value.find("${", pos);
        const size_t end = start == std::string::npos ? std::string::npos : value.find('}', start);
        if (end == std::string::npos) {
            out.append(value, pos, std::string::npos);
            break;
        }
        out.append(value, pos, start - pos);
        const std::string name = value.substr(start + 2, end - start - 2);
        const char* found = getenv(name.c_str());
        if (!found) {
            error = "the environment variable " + name + " is not set";
            return false;
        }
        out += found;
        pos = end + 1;
    }
    value = out;
    return true;
}

}  // namespace

bool TestFile::Load(const std::string& path, std::string& error,
                    const std::function<const char*(const char*)>& getenvFn)
{
    auto getenv = getenvFn ? getenvFn : [](const char* n) -> const char* { return std::getenv(n); };
    std::string content;
    if (!ReadWhole(path, content)) {
        error = "cannot read the test file " + path;
        return false;
    }
    try {
        test = nlohmann::ordered_json::parse(content);
    } catch (const nlohmann::json::parse_error& e) {
        error = path + " is not valid JSON (error at byte " + std::to_string(e.byte) + ")";
        return false;
    }
    if (!test.is_object() || !test.contains("profile") || !test["profile"].is_object()) {
        error = path + " holds no test with a profile";
        return false;
    }
    name = test.value("name", std::string("test"));
    auto& settings = test["profile"]["settings"];
    if (settings.is_null())
        settings = nlohmann::ordered_json::object();
    if (!settings.is_object()) {
        error = "the profile settings must be an object";
        return false;
    }
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        if (!it.value().is_string())
            continue;
        std::string value = it.value().get<std::string>();
        std::string why;
        if (!Expand(value, getenv, why)) {
            error = "profile setting " + it.key() + ": " + why;
            return false;
        }
        it.value() = value;
        if (IsSecretKey(it.key()) && !value.empty())
            secrets.push_back(value);
    }

    // Files named relative to the test file travel with the test.
    if (test.contains("files")) {
        if (!test["files"].is_array()) {
            error = "'files' must be a list of file names";
            return false;
        }
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
        nlohmann::ordered_json files = nlohmann::ordered_json::array();
        for (const auto& entry : test["files"]) {
            if (!entry.is_string()) {
                error = "'files' must be a list of file names";
                return false;
            }
            const std::string file = entry.get<std::string>();
            const std::string full = !file.empty() && file[0] == '/' ? file : folder + "/" + file;
            std::string data;
            if (!ReadWhole(full, data)) {
                error = "cannot read the file " + full;
                return false;
            }
            const size_t s = file.rfind('/');
            files.push_back({{"name", s == std::string::npos ? file : file.substr(s + 1)}, {"content", data}});
        }
        test["files"] = files;
    }
    return ReadSteps(error);
}

bool TestFile::ReadSteps(std::string& error)
{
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
        if (!step.is_object() || step.contains("profile") || step.contains("files")) {
            error = "every step must be an object that keeps the test's profile and files";
            return false;
        }
        nlohmann::ordered_json merged = base;
        for (auto it = step.begin(); it != step.end(); ++it)
            merged[it.key()] = it.value();
        if (!step.contains("name"))
            merged["name"] = name + " step " + std::to_string(steps.size() + 1);
        steps.push_back(merged);
    }
    return true;
}

std::string TestFile::Mask(const std::string& text) const
{
    std::string out = text;
    for (const std::string& secret : secrets) {
        for (size_t pos = out.find(secret); pos != std::string::npos; pos = out.find(secret, pos + sizeof kMask - 1))
            out.replace(pos, secret.size(), kMask);
    }
    return out;
}

void TestFile::MaskValues(nlohmann::ordered_json& value) const
{
    if (value.is_string())
        value = Mask(value.get_ref<const std::string&>());
    else if (value.is_structured())
        for (auto& item : value)
            MaskValues(item);
}

nlohmann::ordered_json TestFile::Record() const
{
    nlohmann::ordered_json record = test;
    for (auto it = record["profile"]["settings"].begin(); it != record["profile"]["settings"].end(); ++it)
        if (IsSecretKey(it.key()))
            it.value() = kMask;
    if (record.contains("files"))
        for (auto& file : record["files"])
            file.erase("content");
    // A secret may stand in any text, an SQL text for one.
    MaskValues(record);
    return record;
}

}  // namespace zrvconsole
