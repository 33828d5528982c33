// The plug-in's jobs on the scripted client: the plug-in loaded by name, a
// benchmark object with all of its jobs, jobs made by class name and a
// driver logged on to the scripted server. Every test leaves no client
// handle behind.
#pragma once

#include "OracleTestUtil.h"

#include "KXBenchmark.h"
#include "KXJobCycle.h"
#include "KXLibrary.h"

#include <wx/object.h>

#include <memory>

namespace tpceora {

inline CKXLibrary& Plugin()
{
    static CKXLibrary library(L"tpce_oracle");
    return library;
}

// A new benchmark object of the plug-in; the caller owns it.
inline PDNBenchmark* NewBenchmark()
{
    auto entry = Plugin().GetEntry<PFN_GetBenchmarkClassInfo>("GetBenchmarkClassInfo");
    PDNBenchmark* benchmark = nullptr;
    if (!entry || !entry(&benchmark))
        ADD_FAILURE() << "GetBenchmarkClassInfo of libtpce_oracle: " << KXGetLibraryError().ToUTF8();
    return benchmark;
}

// A new job of the class; null when no record has that name.
inline std::unique_ptr<CXact> Create(const wxString& className)
{
    Plugin();
    const wxClassInfo* info = wxClassInfo::FindClass(className);
    return std::unique_ptr<CXact>(info ? static_cast<CXact*>(info->CreateObject()) : nullptr);
}

inline CXact* JobById(PDNBenchmark& benchmark, int id)
{
    for (CXact* job : benchmark.GetXacts())
        if (job->GetXactID() == id)
            return job;
    return nullptr;
}

class PluginTest : public OracleTest {
protected:
    void SetUp() override
    {
        OracleTest::SetUp();
        ConnectQuietly();
        benchmark.reset(NewBenchmark());
        ASSERT_TRUE(benchmark);
    }
    void TearDown() override
    {
        benchmark.reset();
        OracleTest::TearDown();
    }

    // A job of the class with this test's driver and benchmark.
    std::unique_ptr<CXact> Job(const wxString& className)
    {
        std::unique_ptr<CXact> job = Create(className);
        EXPECT_TRUE(job) << className.ToStdString();
        if (job) {
            job->SetBenchmark(benchmark.get());
            job->SetDriver(driver.get());
        }
        return job;
    }

    // Messages of a level.
    std::vector<std::string> Messages(eErrorLevel level) const
    {
        std::vector<std::string> out;
        for (const CError& e : errors.records)
            if (e.m_eErrorLevel == level)
                out.push_back(U8(e.m_szErrorMessage));
        return out;
    }

    static std::vector<si::Call> Executes() { return si::Journal(si::CallKind::Execute); }

    std::unique_ptr<PDNBenchmark> benchmark;
};

}  // namespace tpceora
