// Reading a test definition from its JSON text (the reader the console
// shares), into the core's types.
#include "KXAgentTest.h"

#include "KXProfile.h"
#include "TestDefinitionReader.h"

namespace {

KXString Text(const std::string& utf8) { return KXString::FromUTF8(utf8.c_str()); }

// Keeps the reader's order and its repeated keys, so settings and properties are applied later in
// the order they were read.
CKeyValueList KeyValues(const kxtestdef::KeyValues& list)
{
    CKeyValueList out;
    for (const auto& item : list)
        out.emplace_back(Text(item.first), Text(item.second));
    return out;
}

std::vector<CJobDefinition> Jobs(const std::vector<kxtestdef::Job>& jobs)
{
    std::vector<CJobDefinition> out;
    for (const kxtestdef::Job& job : jobs) {
        CJobDefinition def;
        def.m_szClass = Text(job.className);
        def.m_Properties = KeyValues(job.properties);
        out.push_back(def);
    }
    return out;
}

}  // namespace

// Clears out first: a failed read leaves a default definition and the reason in error, not a
// mixture of two tests. On success error is left as it was. The numbers are copied as the reader
// gives them, with no range check here.
BOOL CTestDefinition::Parse(const std::string& text, CTestDefinition& out, KXString& error)
{
    out = CTestDefinition();
    kxtestdef::Test test;
    std::string why;
    if (!kxtestdef::Read(text, test, why)) {
        error = Text(why);
        return FALSE;
    }
    out.m_szName = Text(test.name);
    out.m_nDriverID = test.driver;
    out.m_ProfileSettings = KeyValues(test.settings);
    out.m_nUsers = test.users;
    out.m_nIterations = test.iterations;
    out.m_dDuration = test.duration;
    out.m_nThinkTime = test.thinkTime;
    out.m_nRunID = test.runId;
    out.m_dScale = test.scale;
    out.m_dRefreshScale = test.refreshScale;
    out.m_dRefreshToScale = test.refreshToScale;
    out.m_bMix = test.mix ? TRUE : FALSE;
    out.m_bOutputResults = test.outputResults ? TRUE : FALSE;
    out.m_Jobs = Jobs(test.jobs);
    // The benchmark's fields are copied whether or not the test has one; this flag decides whether
    // its jobs are loaded.
    out.m_bBenchmark = test.hasBenchmark ? TRUE : FALSE;
    out.m_Benchmark.m_szLibrary = Text(test.benchmark.library);
    out.m_Benchmark.m_JobIDs = test.benchmark.ids;
    out.m_Benchmark.m_Weights = test.benchmark.weights;
    out.m_Benchmark.m_nRegisterAll = test.benchmark.registerAll;
    out.m_Benchmark.m_nSetNumber = test.benchmark.setNumber;
    out.m_Benchmark.m_nSetCount = test.benchmark.setCount;
    out.m_SetupJobs = Jobs(test.setup);
    out.m_nSetupIterations = test.setupIterations;
    // The contents are moved out of the reader's test, a local that ends with this call, so large
    // files are not copied.
    for (kxtestdef::File& f : test.files) {
        CTestFile file;
        file.m_szName = Text(f.name);
        file.m_Content = std::move(f.content);
        out.m_Files.push_back(std::move(file));
    }
    return TRUE;
}

// The caller owns the profile returned. Null comes with error set.
CProfile* CTestDefinition::CreateProfile(KXString& error) const
{
    CProfile* profile;
    switch (m_nDriverID) {
    case KX_DRIVER_ORACLE: profile = new COracleProfile; break;
    case KX_DRIVER_MYSQL: profile = new CMySQLProfile; break;
    case KX_DRIVER_POSTGRESQL: profile = new CPostgreSQLProfile; break;
    default: profile = new CProfile(m_nDriverID); break;
    }
    // Set for all cases, since the driver-specific classes above are built without the number.
    profile->SetDriverID(m_nDriverID);
    for (const auto& setting : m_ProfileSettings) {
        // Settings are applied in list order and the first one refused ends the attempt: a profile
        // with half its settings is deleted, not returned.
        if (!profile->SetSetting(setting.first, setting.second)) {
            error.Format(L"The profile setting '%s' is unknown or its value is not valid.", setting.first);
            delete profile;
            return nullptr;
        }
    }
    return profile;
}
