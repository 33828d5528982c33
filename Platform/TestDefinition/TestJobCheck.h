// The check of a test's jobs against the jobs there are, the one the agent
// runs before it starts a test and the console before it sends one.
#pragma once

#include "JobCatalogue.h"
#include "TestDefinitionReader.h"

#include <string>
#include <vector>

namespace kxtestdef {

// The jobs a run of the test reports, by name: the benchmark's, then those
// of 'jobs' (as the agent's 'started' message lists them), and apart from
// them those of 'setup'.
struct RunJobs {
    std::vector<std::string> names;
    bool complete = true;   // false: the catalogue could not name them all
    size_t count = 0;       // the run's jobs, named or not
    std::vector<std::string> setupNames;
    bool setupComplete = true;
    size_t setupCount = 0;
};

// Checks the test's jobs: every class is a job class (of the core, or of
// the test's benchmark plug-in) that runs on the test's driver, every
// benchmark job id is one the plug-in registers and is listed once, and
// the jobs of one connection (the benchmark's and 'jobs'; 'setup') have
// names of their own. What the catalogue cannot tell is left to the agent.
// false with error set.
bool CheckJobs(const Test& test, const JobCatalogue& catalogue, RunJobs& run, std::string& error);

}  // namespace kxtestdef
