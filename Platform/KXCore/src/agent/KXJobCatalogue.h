// The jobs there are in this process, as the check of a test sees them:
// the job classes registered by the loaded libraries, and the jobs of a
// benchmark plug-in, loaded from the benchmark list.
#pragma once

#include "JobCatalogue.h"
#include "KXAgentTest.h"
#include "KXBenchmarkManager.h"
#include "TestDefinitionReader.h"

#include <memory>

namespace kxrun {

// A new job of the class, or null when the class is not one that runs
// (none, not a job class, a base of job classes); the caller owns it.
CXact* NewJob(const KXString& className);

// Loads the library into plugin and has its benchmark register its jobs
// at the scale; null with error set when the plug-in cannot be loaded.
PDNBenchmark* RegisterBenchmarkJobs(const KXString& library, int registerAll, double scale, CBenchmarkPlugin& plugin,
                                    KXString& error);

// What the check asks, answered from what is loaded. The plug-in the check
// names stays loaded while the catalogue lives, so that its classes can
// be created.
class LoadedJobCatalogue : public kxtestdef::JobCatalogue {
public:
    Answer BenchmarkJobs(const std::string& library, int registerAll, double scale,
                         std::vector<kxtestdef::BenchmarkJob>& jobs, std::string& error) const override;
    kxtestdef::JobClass Class(const std::string& name, const std::string& library) const override;

private:
    mutable CBenchmarkPlugin m_Plugin;
};

// The test in the form the check reads.
kxtestdef::Test CheckedForm(const CTestDefinition& test);

}  // namespace kxrun
