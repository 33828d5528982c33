// A test definition file as the console reads it: the test the agent
// receives, with ${NAME} in profile settings taken from the environment
// and the files it names attached.
#pragma once

#include "TestJobCheck.h"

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
    // Jobs are checked against what jobs holds.
    explicit TestFile(const kxtestdef::JobCatalogue& jobs) : catalogue(jobs) {}

    nlohmann::ordered_json test;          // as read, settings expanded
    std::vector<nlohmann::ordered_json> steps;   // the tests sent, in order
    std::vector<std::string> stepNames;   // their names
    // The jobs each test's run reports, as the agent's start must name them.
    std::vector<kxtestdef::RunJobs> runs;
    std::vector<std::string> perMinute;   // job names
    std::vector<std::string> secrets;     // values never shown
    std::string name;

    // Reads path. getenv looks variables up (the process environment by
    // default). false with error set; the error never holds a setting's value.
    // Every test sent is checked as the agent checks it, so a file the
    // agent would refuse is refused here, before anything is sent; every
    // name of "per_minute" must be one of a job of a step.
    bool Load(const std::string& path, std::string& error,
              const std::function<const char*(const char*)>& getenv = nullptr);
    // The same for the file's content; the files it names are read from
    // path's folder.
    bool Read(const std::string& content, const std::string& path, std::string& error,
              const std::function<const char*(const char*)>& getenv = nullptr);

    // The message that hands a step's test to the agent, without its line end.
    std::string Message(size_t step) const;

    // text with every secret replaced by "********".
    std::string Mask(const std::string& text) const;
    // The same of at most limit bytes of text, cut at a character boundary
    // and before a secret the cut would split; leftOut counts the bytes
    // left out.
    std::string MaskedPrefix(const std::string& text, size_t limit, size_t& leftOut) const;
    // The test with secrets masked wherever they stand and file contents
    // left out.
    nlohmann::ordered_json Record() const;

private:
    const kxtestdef::JobCatalogue& catalogue;

    std::vector<std::string> passwordKeys;   // the profile settings that set a password

    bool ExpandSettings(const std::function<const char*(const char*)>& getenv, std::string& error);
    void KeepPasswords(const kxtestdef::Test& profile);
    bool AttachFiles(const std::string& path, std::string& error);
    bool ReadSteps(std::string& error);
    bool CheckSteps(std::string& error);
    bool CheckPerMinute(std::string& error) const;
    void MaskValues(nlohmann::ordered_json& value) const;
};

}  // namespace zrvconsole
