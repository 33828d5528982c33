// A test definition file as the console reads it: the test the agent
// receives, with ${NAME} in profile settings taken from the environment
// and the files it names attached.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace zrvconsole {

// A test file may run several tests one after another on the same agent:
// "steps" lists them, each a set of members that replace the file's own
// ("profile" and "files" stay the file's). "per_minute" names jobs whose
// successful executions per minute the summary shows.
struct TestFile {
    nlohmann::ordered_json test;          // as read, settings expanded
    std::vector<nlohmann::ordered_json> steps;   // the tests sent, in order
    std::vector<std::string> perMinute;   // job names
    std::vector<std::string> secrets;     // values never shown
    std::string name;

    // Reads path. getenv looks variables up (the process environment by
    // default). false with error set; the error never holds a setting's value.
    bool Load(const std::string& path, std::string& error,
              const std::function<const char*(const char*)>& getenv = nullptr);

    // text with every secret replaced by "********".
    std::string Mask(const std::string& text) const;
    // The test with secrets masked wherever they stand and file contents
    // left out.
    nlohmann::ordered_json Record() const;

private:
    bool ReadSteps(std::string& error);
    void MaskValues(nlohmann::ordered_json& value) const;
};

}  // namespace zrvconsole
