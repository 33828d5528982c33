/*
 * Answers which jobs a benchmark library registers and what kind of class a name stands for, from
 * maps held in memory, and turns those maps into JSON and back. Both questions look a library up
 * through Find, which folds case just as AddLibrary does when storing, so the spelling of a
 * library name does not matter. Read fills a catalogue from the layout ToJson writes, and the two
 * must change together.
 */
#include "JobCatalogue.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

using json = nlohmann::json;

namespace kxtestdef {

namespace {

// Library names compare as the agent's benchmark list compares them.
std::string Lower(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for a negative char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Indexed by JobClass::Kind, so the order must match the enum: "base" at index 2 is
// JobClass::Base. ReadClasses turns the position found here back into the kind.
const char* const kKinds[] = {"none", "not_a_job", "base", "job", "unknown"};

json ClassesJson(const StoredJobCatalogue::Classes& classes)
{
    json out = json::object();
    for (const auto& c : classes) {
        json entry{{"kind", kKinds[c.second.kind]}};
        // Only a Job carries these three members; ReadClasses demands them for that kind alone.
        if (c.second.kind == JobClass::Job) {
            entry["name"] = c.second.defaultName;
            entry["sql_type"] = c.second.sqlType;
            entry["statement"] = c.second.statement;
        }
        out[c.first] = entry;
    }
    return out;
}

StoredJobCatalogue::Classes ReadClasses(const json& classes)
{
    StoredJobCatalogue::Classes out;
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        JobClass c;
        const std::string kind = it.value().at("kind").get<std::string>();
        const auto found = std::find(std::begin(kKinds), std::end(kKinds), kind);
        if (found == std::end(kKinds))
            throw std::invalid_argument("unknown kind " + kind);
        c.kind = static_cast<JobClass::Kind>(found - std::begin(kKinds));
        if (c.kind == JobClass::Job) {
            c.defaultName = it.value().at("name").get<std::string>();
            c.sqlType = it.value().at("sql_type").get<int>();
            c.statement = it.value().at("statement").get<bool>();
        }
        out[it.key()] = c;
    }
    return out;
}

}  // namespace

JobCatalogue::Answer StoredJobCatalogue::BenchmarkJobs(const std::string& library, int registerAll, double,
                                                       std::vector<BenchmarkJob>& jobs, std::string&) const
{
    const Library* found = Find(library);
    if (!found)
        return Unknown;
    // Any non-zero registerAll selects the full list in slot 1. The assignment replaces what jobs
    // held, while an unknown library leaves it untouched.
    jobs = found->jobs[registerAll ? 1 : 0];
    return Known;
}

JobClass StoredJobCatalogue::Class(const std::string& name, const std::string& library) const
{
    // Core classes win over a plug-in's class of the same name, and are found even when the
    // library is not known.
    auto core = m_Core.find(name);
    if (core != m_Core.end())
        return core->second;
    JobClass none;
    if (library.empty())
        return none;
    const Library* found = Find(library);
    if (!found) {
        // Unknown is kept apart from None: here the class may exist in a library the catalogue
        // does not hold.
        none.kind = JobClass::Unknown;
        return none;
    }
    auto own = found->classes.find(name);
    return own == found->classes.end() ? none : own->second;
}

void StoredJobCatalogue::AddLibrary(const std::string& name, const Library& library)
{
    // Adding "ABC" after "abc" replaces the first entry, as both share one key.
    m_Libraries[Lower(name)] = library;
}

const StoredJobCatalogue::Library* StoredJobCatalogue::Find(const std::string& library) const
{
    auto it = m_Libraries.find(Lower(library));
    return it == m_Libraries.end() ? nullptr : &it->second;
}

json StoredJobCatalogue::ToJson() const
{
    json libraries = json::object();
    for (const auto& l : m_Libraries) {
        // Position carries the meaning: list 0 is for registerAll 0, list 1 for 1, each job an
        // [id, name] pair.
        json lists = json::array();
        for (const std::vector<BenchmarkJob>& list : l.second.jobs) {
            json jobs = json::array();
            for (const BenchmarkJob& job : list)
                jobs.push_back({job.id, job.name});
            lists.push_back(jobs);
        }
        libraries[l.first] = {{"classes", ClassesJson(l.second.classes)}, {"jobs", lists}};
    }
    return {{"classes", ClassesJson(m_Core)}, {"benchmarks", libraries}};
}

bool StoredJobCatalogue::Read(const std::string& text, StoredJobCatalogue& out, std::string& error)
{
    out = StoredJobCatalogue();
    try {
        const json catalogue = json::parse(text);
        out.m_Core = ReadClasses(catalogue.at("classes"));
        const json& libraries = catalogue.at("benchmarks");
        for (auto it = libraries.begin(); it != libraries.end(); ++it) {
            Library library;
            library.classes = ReadClasses(it.value().at("classes"));
            const json& lists = it.value().at("jobs");
            // Both lists must be present, even if empty: at() throws for a missing one, which
            // fails the whole read.
            for (size_t all = 0; all < 2; ++all)
                for (const json& job : lists.at(all))
                    library.jobs[all].push_back({job.at(0).get<int>(), job.at(1).get<std::string>()});
            out.AddLibrary(it.key(), library);
        }
        return true;
    } catch (const std::exception& e) {
        error = std::string("the job catalogue is not valid: ") + e.what();
        // Drops whatever was read before the failure, so the caller gets an empty catalogue, not
        // half of one.
        out = StoredJobCatalogue();
        return false;
    }
}

}  // namespace kxtestdef
