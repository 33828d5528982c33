/*
 * Answers a test check's questions about job classes and benchmark jobs from wxWidgets' run-time
 * class information and a loaded plug-in. KindOf sorts a class, and both NewJob and
 * LoadedJobCatalogue::Class go by it before an object is created. BenchmarkJobs loads the library
 * into the catalogue's own plug-in, which also makes its classes known to later Class calls.
 * Strings change between KXString and UTF-8 on the way in and out.
 */
#include "KXJobCatalogue.h"

#include "KXUserXact.h"

namespace kxrun {

namespace {

using kxtestdef::JobClass;

std::string UTF8(const KXString& text) { return text.ToUTF8(); }
KXString Text(const std::string& utf8) { return KXString::FromUTF8(utf8.c_str()); }

// What the class is to a test; only a job class's objects are created.
JobClass::Kind KindOf(const wxClassInfo* info)
{
    // A class that is not dynamic has no constructor wxWidgets can call, so it counts the same as
    // an unknown name.
    if (!info || !info->IsDynamic())
        return JobClass::None;
    if (!info->IsKindOf(wxCLASSINFO(CXact)))
        return JobClass::NotAJob;
    // The bases do nothing when run.
    if (info == wxCLASSINFO(CXact) || info == wxCLASSINFO(CUserXact))
        return JobClass::Base;
    return JobClass::Job;
}

std::vector<kxtestdef::Job> Jobs(const std::vector<CJobDefinition>& jobs)
{
    std::vector<kxtestdef::Job> out;
    for (const CJobDefinition& def : jobs) {
        kxtestdef::Job job;
        job.className = UTF8(def.m_szClass);
        for (const auto& property : def.m_Properties)
            job.properties.emplace_back(UTF8(property.first), UTF8(property.second));
        out.push_back(job);
    }
    return out;
}

}  // namespace

CXact* NewJob(const KXString& className)
{
    const wxClassInfo* info = wxClassInfo::FindClass(className.wx());
    // CreateObject runs only for JobClass::Job; a null info is safely sorted as None first.
    return KindOf(info) == JobClass::Job ? wxDynamicCast(info->CreateObject(), CXact) : nullptr;
}

PDNBenchmark* RegisterBenchmarkJobs(const KXString& library, int registerAll, double scale, CBenchmarkPlugin& plugin,
                                    KXString& error)
{
    if (!plugin.Load(library)) {
        error = plugin.GetError();
        return nullptr;
    }
    PDNBenchmark* bench = plugin.GetBenchmark();
    // The scale is set before the registration, so that the jobs are registered at it.
    bench->SetBenchmarkScale(scale);
    bench->RegisterTransactions(registerAll);
    return bench;
}

kxtestdef::JobCatalogue::Answer LoadedJobCatalogue::BenchmarkJobs(const std::string& library, int registerAll,
                                                                   double scale,
                                                                   std::vector<kxtestdef::BenchmarkJob>& jobs,
                                                                   std::string& error) const
{
    KXString why;
    PDNBenchmark* bench = RegisterBenchmarkJobs(Text(library), registerAll, scale, m_Plugin, why);
    if (!bench) {
        error = UTF8(why);
        return Refused;
    }
    // Cleared only once the plug-in is loaded: after Refused the caller's list is as it was.
    jobs.clear();
    for (CXact* job : bench->GetXacts())
        if (job)
            jobs.push_back({job->GetXactID(), UTF8(job->GetName())});
    return Known;
}

JobClass LoadedJobCatalogue::Class(const std::string& name, const std::string&) const
{
    JobClass c;
    const KXString className = Text(name);
    // The library's name is not used, because wxWidgets looks classes up by name over the whole
    // process; a plug-in's class is found only while its library is loaded.
    c.kind = KindOf(wxClassInfo::FindClass(className.wx()));
    // A sample job, made only to be asked for its name and SQL type, and deleted on return.
    const std::unique_ptr<CXact> job(c.kind == JobClass::Job ? NewJob(className) : nullptr);
    if (!job)
        return c;
    c.defaultName = UTF8(job->GetName());
    c.sqlType = job->GetSQLType();
    // Looked up by name, so this code needs no declaration of the class; where it is not
    // registered, statement is false.
    const wxClassInfo* statement = wxClassInfo::FindClass(L"CSQLStatementXact");
    c.statement = statement && job->IsKindOf(statement);
    return c;
}

kxtestdef::Test CheckedForm(const CTestDefinition& test)
{
    kxtestdef::Test out;
    out.name = UTF8(test.m_szName);
    out.driver = test.m_nDriverID;
    out.scale = test.m_dScale;
    out.jobs = Jobs(test.m_Jobs);
    out.setup = Jobs(test.m_SetupJobs);
    // The benchmark's fields below are copied even when this is false, so a reader has to look at
    // it first.
    out.hasBenchmark = test.m_bBenchmark != FALSE;
    out.benchmark.library = UTF8(test.m_Benchmark.m_szLibrary);
    out.benchmark.ids = test.m_Benchmark.m_JobIDs;
    out.benchmark.registerAll = test.m_Benchmark.m_nRegisterAll;
    return out;
}

}  // namespace kxrun
