/*
 * Walks the benchmark's job ids and the two job lists, looks each job up in the catalogue and
 * gathers the names per connection. CheckJobs drives it: CheckBenchmark and the CheckList for
 * 'jobs' fill one name list, the CheckList for 'setup' another. The first problem found ends the
 * check with its message in error. A job the catalogue cannot tell about is no error; it only
 * clears the complete flag of its run.
 */
#include "TestJobCheck.h"

#include "KXTextFormat.h"

#include <algorithm>

namespace kxtestdef {

using kxproto::Format;
using kxproto::Shown;

namespace {

// The jobs of one connection: the driver keeps their prepared statements
// by job name, so no two may share one.
class ConnectionJobs {
public:
    // false with error set when another job has the name.
    bool Add(const std::string& name, const std::string& where, std::string& error)
    {
        for (const auto& other : m_Jobs)
            if (other.first == name) {
                error = "Two jobs are named '" + Shown(name) + "' (" + other.second + " and " + where +
                        "); give every job a name of its own.";
                return false;
            }
        // Appending keeps the order of the calls, which is the order Names returns and RunJobs
        // reports.
        m_Jobs.emplace_back(name, where);
        return true;
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& job : m_Jobs)
            names.push_back(job.first);
        return names;
    }

private:
    std::vector<std::pair<std::string, std::string>> m_Jobs;   // name, where it stands
};

// The PostgreSQL (21) and MySQL (20) drivers run the SQL jobs handed to
// them only as statement jobs; any other SQL job would fail every time.
bool RunsOnDriver(const JobClass& job, int driver)
{
    if (driver != 20 && driver != 21)
        return true;
    // A job with any other sqlType does not count as an SQL job here and runs on both drivers.
    const bool sql = job.sqlType == -1000 || job.sqlType == -1001 || job.sqlType == -1002;
    return !sql || job.statement;
}

bool CheckBenchmark(const Test& test, const JobCatalogue& catalogue, ConnectionJobs& names, RunJobs& run,
                    std::string& error)
{
    const BenchmarkJobs& b = test.benchmark;
    const auto& ids = b.ids;
    // Each id is searched for only among those before it, and find returns id itself when there is
    // none. With 5, 7, 5 the third id finds the first, and the message names 5.
    for (auto id = ids.begin(); id != ids.end(); ++id)
        if (std::find(ids.begin(), id, *id) != id) {
            error = Format("'benchmark.jobs' lists the job %d twice.", *id);
            return false;
        }
    std::vector<BenchmarkJob> jobs;
    switch (catalogue.BenchmarkJobs(b.library, b.registerAll, test.scale, jobs, error)) {
    case JobCatalogue::Refused:
        return false;
    case JobCatalogue::Unknown:
        // Neither the ids nor their names can be checked now, so a job in 'jobs' that shares a
        // name with one of them passes here.
        run.complete = false;
        return true;
    case JobCatalogue::Known:
        break;
    }
    // Going by ids rather than by the catalogue's jobs puts the names in the order the test lists
    // them.
    for (const int id : ids) {
        auto job = std::find_if(jobs.begin(), jobs.end(), [id](const BenchmarkJob& j) { return j.id == id; });
        if (job == jobs.end()) {
            error = Format("The benchmark '%s' has no job %d.", Shown(b.library).c_str(), id);
            return false;
        }
        if (!names.Add(job->name, Format("the benchmark's job %d", id), error))
            return false;
    }
    return true;
}

// Why a job of the class, as the catalogue knows it, cannot run; empty
// when it can.
std::string Unfit(const std::string& name, const JobClass& c, int driver)
{
    switch (c.kind) {
    case JobClass::None:
        return Format("there is no job class '%s'.", Shown(name).c_str());
    case JobClass::NotAJob:
        return Format("the class '%s' is not a job class.", Shown(name).c_str());
    case JobClass::Base:
        return Format("the class '%s' is the base of job classes, not a job class.", Shown(name).c_str());
    default:
        break;
    }
    // Only the kind Job is held to the driver; an Unknown class gets an empty reason and is left
    // to CheckList.
    if (c.kind == JobClass::Job && !RunsOnDriver(c, driver))
        return Format("the job class '%s' does not run on driver %d: it runs SQL jobs of the class "
                      "CSQLStatementXact only.",
                      Shown(name).c_str(), driver);
    return std::string();
}

bool CheckList(const Test& test, const std::vector<Job>& jobs, const char* list, const JobCatalogue& catalogue,
               ConnectionJobs& names, RunJobs& run, std::string& error)
{
    const std::string library = test.hasBenchmark ? test.benchmark.library : std::string();
    for (size_t i = 0; i < jobs.size(); ++i) {
        const Job& job = jobs[i];
        std::string name;
        const bool named = NameOf(job, name);
        const std::string label = JobLabel(i + 1, list, name);
        // The class name reaches the agent's runtime as far as a NUL.
        const std::string className = job.className.c_str();
        const JobClass c = catalogue.Class(className, library);
        const std::string unfit = Unfit(className, c, test.driver);
        if (!unfit.empty()) {
            error = label + ": " + unfit;
            return false;
        }
        if (c.kind == JobClass::Unknown) {
            run.complete = false;
            // Even a name given by NAME is not recorded, so names can hold fewer entries than the
            // list has jobs.
            continue;
        }
        // A job without a NAME goes by its class's default name, so two unnamed jobs of the same
        // class are refused as duplicates.
        if (!names.Add(named ? name : c.defaultName, Format("job %zu in '%s'", i + 1, list), error))
            return false;
    }
    return true;
}

}  // namespace

bool CheckJobs(const Test& test, const JobCatalogue& catalogue, RunJobs& run, std::string& error)
{
    run = RunJobs();
    // With a list for each connection, a setup job may have the same name as a job of the run.
    ConnectionJobs users, setup;
    if ((test.hasBenchmark && !CheckBenchmark(test, catalogue, users, run, error)) ||
        !CheckList(test, test.jobs, "jobs", catalogue, users, run, error))
        return false;
    run.names = users.Names();
    // Counts the jobs without names too: three benchmark ids the catalogue cannot tell about and
    // two known jobs give a count of 5 with two names.
    run.count = (test.hasBenchmark ? test.benchmark.ids.size() : 0) + test.jobs.size();
    // A RunJobs of its own keeps an unknown setup class from clearing run.complete; only its
    // complete flag is read afterwards.
    RunJobs setupRun;
    if (!CheckList(test, test.setup, "setup", catalogue, setup, setupRun, error))
        return false;
    run.setupNames = setup.Names();
    run.setupComplete = setupRun.complete;
    run.setupCount = test.setup.size();
    return true;
}

}  // namespace kxtestdef
