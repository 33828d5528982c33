// A test definition file as the console reads it: the test the agent
// receives, with ${NAME} in profile settings taken from the environment
// and the files it names attached.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace zrvconsole {

struct TestFile {
    nlohmann::ordered_json test;          // as sent to the agent
    std::vector<std::string> secrets;     // values never shown
    std::string name;

    // Reads path. getenv looks variables up (the process environment by
    // default). false with error set; the error never holds a setting's value.
    bool Load(const std::string& path, std::string& error,
              const std::function<const char*(const char*)>& getenv = nullptr);

    // text with every secret replaced by "********".
    std::string Mask(const std::string& text) const;
    // The test with secret settings masked and file contents left out.
    nlohmann::ordered_json Record() const;
};

}  // namespace zrvconsole
