// What jobs there are where a test runs: the job classes a test may name
// and the jobs each benchmark plug-in registers. The agent describes what
// it has loaded; the console reads a catalogue made at build time from the
// built libraries (no toolkit here: the console links it).
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace kxtestdef {

// A class a test names for a job.
struct JobClass {
    enum Kind {
        None,      // no class of that name can be created
        NotAJob,   // a class, but no job class
        Base,      // a base of job classes (does nothing when run)
        Job,
        Unknown,   // the catalogue cannot tell (a plug-in it does not know)
    } kind = None;
    std::string defaultName;   // Job: the name of a job of the class without a NAME
    int sqlType = 0;           // Job: its SQL type (0 for no SQL job)
    bool statement = false;    // Job: a statement job (CSQLStatementXact or derived)
};

// A job a benchmark plug-in registers.
struct BenchmarkJob {
    int id = 0;
    std::string name;
};

class JobCatalogue {
public:
    virtual ~JobCatalogue() {}

    enum Answer { Known, Unknown, Refused };
    // The jobs the library registers, in order, when asked for all of them
    // (registerAll 1) or for the workload's (0). Unknown: a library the
    // catalogue does not describe; Refused: error says why it cannot be used.
    virtual Answer BenchmarkJobs(const std::string& library, int registerAll, double scale,
                                 std::vector<BenchmarkJob>& jobs, std::string& error) const = 0;
    // The class of that name; library names the test's benchmark plug-in
    // (empty: none), whose classes a test may name too.
    virtual JobClass Class(const std::string& name, const std::string& library) const = 0;
};

// A catalogue kept as data: what the agent's libraries held when it was made.
class StoredJobCatalogue : public JobCatalogue {
public:
    typedef std::map<std::string, JobClass> Classes;
    struct Library {
        Classes classes;                       // the classes the plug-in adds
        std::vector<BenchmarkJob> jobs[2];     // by register_all
    };

    Answer BenchmarkJobs(const std::string& library, int registerAll, double scale, std::vector<BenchmarkJob>& jobs,
                         std::string& error) const override;
    JobClass Class(const std::string& name, const std::string& library) const override;

    // The classes of the core and the SQL core; those of a plug-in by its
    // library (base name, compared without regard to case).
    Classes& CoreClasses() { return m_Core; }
    void AddLibrary(const std::string& name, const Library& library);

    // The catalogue as JSON and back; Read gives false with error set for
    // a text that is not one.
    nlohmann::json ToJson() const;
    static bool Read(const std::string& text, StoredJobCatalogue& out, std::string& error);

private:
    const Library* Find(const std::string& library) const;

    Classes m_Core;
    std::map<std::string, Library> m_Libraries;   // by lower-case name
};

}  // namespace kxtestdef
