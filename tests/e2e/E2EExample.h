// The shipped example test (examples/orders.json), run through a console
// and an agent against another profile and a table of its own.
#pragma once

#include "E2EProcess.h"

#include <nlohmann/json.hpp>

namespace e2e {

struct ExampleRun {
    int consoleStatus = -1;
    int agentStatus = -1;
    std::string consoleOut, consoleErr, agentErr;
    std::string results;            // the results folder
    nlohmann::json summary;
};

// Runs the example with its table renamed, the profile replaced, and the
// given users and iterations per user.
ExampleRun RunExample(const TempDir& dir, const nlohmann::ordered_json& profile, const std::string& table, int users,
                      int iterations);

std::string Replace(std::string text, const std::string& from, const std::string& to);

}  // namespace e2e
