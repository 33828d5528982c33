// The console checks a test against a catalogue of jobs built into it and
// a profile's settings against the reader's table: both must say what the
// agent's runtime does with what it loads, or the two sides part.
#include "BuiltJobCatalogue.h"
#include "KXBenchmarkManager.h"
#include "KXLibrary.h"
#include "KXProfile.h"
#include "KXVirtualUser.h"
#include "TestDefinitionReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

using json = nlohmann::json;

std::string UTF8(const KXString& text) { return text.ToUTF8(); }

class AgentCatalogue : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NE(KXLoadLibrary(L"KXDBCore"), nullptr) << UTF8(KXGetLibraryError());
        // The list as shipped: the installed copy is the user's to edit.
        ASSERT_TRUE(PDNGetBenchmarkManager()->Read(KXString::FromUTF8(KX_SHIPPED_BENCHMARK_LIST)));
    }

    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(zrvconsole::BuiltJobCatalogue(built, error)) << error;
        catalogue = built.ToJson();
    }

    // Whether the runner makes of the class what the catalogue says.
    static void ExpectCreatedAsCatalogued(const std::string& name, const json& entry)
    {
        SCOPED_TRACE(name);
        CJobDefinition def;
        def.m_szClass = KXString::FromUTF8(name.c_str());
        KXString error;
        std::unique_ptr<CXact> job(kxrun::CreateJob(def, error));
        ASSERT_EQ(job != nullptr, entry["kind"] == "job") << UTF8(error);
        if (!job)
            return;
        EXPECT_EQ(UTF8(job->GetName()), entry["name"]);
        EXPECT_EQ(job->GetSQLType(), entry["sql_type"]);
        EXPECT_EQ(job->IsKindOf(wxClassInfo::FindClass(L"CSQLStatementXact")), entry["statement"].get<bool>());
        // A NAME in any case names it; the later holds.
        def.m_Properties = {{L"name", L"first"}, {L"NAME", L"second"}};
        job.reset(kxrun::CreateJob(def, error));
        EXPECT_EQ(UTF8(job->GetName()), "second");
    }

    kxtestdef::StoredJobCatalogue built;
    json catalogue;
};

// The build's plug-ins are those the agent's list names as shipped.
TEST_F(AgentCatalogue, NamesThePluginsOfTheAgentsList)
{
    std::set<std::string> listed, catalogued;
    for (const CBenchmarkInfo& info : PDNGetBenchmarkManager()->GetBenchmarks())
        listed.insert(UTF8(info.m_szLibrary));
    for (const auto& library : catalogue["benchmarks"].items())
        catalogued.insert(library.key());
    EXPECT_EQ(catalogued, listed);
    EXPECT_GE(listed.size(), 8u);
}

// The runner picks a plug-in's jobs by id at the test's scale; the console's
// catalogue was made at scale 1.
TEST_F(AgentCatalogue, HoldsTheJobsTheRunnerPicksFromEachPlugin)
{
    for (const auto& library : catalogue["benchmarks"].items())
        for (int all = 0; all < 2; ++all)
            for (double scale : {1.0, 7.0}) {
                SCOPED_TRACE(library.key() + " register_all " + std::to_string(all) + " scale " +
                             std::to_string(scale));
                const json& listed = library.value()["jobs"][all];
                CTestDefinition test;
                test.m_dScale = scale;
                test.m_Benchmark.m_szLibrary = KXString::FromUTF8(library.key().c_str());
                test.m_Benchmark.m_nRegisterAll = all;
                for (const json& job : listed)
                    test.m_Benchmark.m_JobIDs.push_back(job[0]);
                CBenchmarkPlugin plugin;
                std::vector<CXact*> picked;
                KXString error;
                ASSERT_TRUE(kxrun::PickBenchmarkJobs(test, plugin, picked, error)) << UTF8(error);
                EXPECT_EQ(static_cast<size_t>(plugin.GetBenchmark()->GetXacts().GetSize()), listed.size());
                ASSERT_EQ(picked.size(), listed.size());
                for (size_t i = 0; i < picked.size(); ++i) {
                    EXPECT_EQ(picked[i]->GetXactID(), listed[i][0]);
                    EXPECT_EQ(UTF8(picked[i]->GetName()), listed[i][1]);
                }
            }
}

TEST_F(AgentCatalogue, HoldsTheJobClassesTheRunnerCreates)
{
    // Every job class registered is catalogued, the core's or (those of
    // the plug-ins loaded so far) a plug-in's.
    std::set<std::string> catalogued;
    for (const auto& c : catalogue["classes"].items())
        catalogued.insert(c.key());
    for (const auto& library : catalogue["benchmarks"].items())
        for (const auto& c : library.value()["classes"].items())
            EXPECT_TRUE(catalogued.insert(c.key()).second) << c.key() << " twice";
    for (const wxClassInfo* info = wxClassInfo::GetFirst(); info; info = info->GetNext()) {
        const std::string name = UTF8(KXString(info->GetClassName()));
        if (info->IsKindOf(wxCLASSINFO(CXact)) && info->IsDynamic()) {
            EXPECT_EQ(catalogued.count(name), 1u) << name;
        }
    }
    for (const auto& c : catalogue["classes"].items())
        ExpectCreatedAsCatalogued(c.key(), c.value());
    EXPECT_EQ(catalogue["classes"]["CSQLStatementXact"]["kind"], "job");
    EXPECT_EQ(catalogue["classes"]["CXact"]["kind"], "base");
    EXPECT_EQ(catalogue["classes"]["CProfile"]["kind"], "not_a_job");

    // A plug-in's classes, once it is loaded.
    for (const auto& library : catalogue["benchmarks"].items()) {
        CBenchmarkPlugin plugin;
        ASSERT_TRUE(plugin.Load(KXString::FromUTF8(library.key().c_str()))) << UTF8(plugin.GetError());
        EXPECT_FALSE(library.value()["classes"].empty()) << library.key();
        for (const auto& c : library.value()["classes"].items())
            ExpectCreatedAsCatalogued(c.key(), c.value());
    }
}

// Every setting the reader takes, the driver's profile takes; a value the
// reader refuses, the profile refuses too.
TEST(ProfileSettings, AreThoseTheProfilesTake)
{
    typedef kxtestdef::ProfileSetting S;
    struct Value {
        const char* text;
        bool taken;
    };
    const std::map<S::Kind, std::vector<Value>> values = {
        {S::Text, {{"any text", true}}},
        {S::Whole, {{" -42 ", true}, {"42x", false}}},
        {S::Switch, {{" TRUE ", true}, {"0", true}, {"yes", false}}},
        {S::Port, {{" 65535 ", true}, {"0", true}, {"65536", false}, {"-1", false}, {"", false}}},
        {S::PortList,
         {{" 5433 , 5432 ", true}, {"", true}, {"5432,", true}, {"0", false}, {"1,65536", false}, {"1;2", false}}},
    };
    for (int driver : {KX_DRIVER_ORACLE, KX_DRIVER_MYSQL, KX_DRIVER_POSTGRESQL, KX_DRIVER_DATA_SOURCE_4}) {
        for (const S& s : kxtestdef::ProfileSettings(driver)) {
            ASSERT_EQ(values.count(s.kind), 1u) << s.key;
            for (const Value& v : values.at(s.kind)) {
                SCOPED_TRACE(std::to_string(driver) + " " + s.key + " '" + v.text + "'");
                CTestDefinition test;
                test.m_nDriverID = driver;
                test.m_ProfileSettings = {{KXString::FromUTF8(s.key), KXString::FromUTF8(v.text)}};
                KXString error;
                EXPECT_EQ(std::unique_ptr<CProfile>(test.CreateProfile(error)) != nullptr, v.taken);
                // A list of ports for as many hosts.
                json settings = s.kind == S::PortList ? json{{"SERVER", "a,b"}} : json::object();
                settings[s.key] = v.text;
                const json read{{"profile", {{"driver", driver}, {"settings", settings}}},
                                {"iterations", 1},
                                {"jobs", {{{"class", "CPluginXact"}}}}};
                kxtestdef::Test out;
                std::string why;
                EXPECT_EQ(kxtestdef::Read(read.dump(), out, why), v.taken) << why;
            }
        }
        CTestDefinition unknown;
        unknown.m_nDriverID = driver;
        unknown.m_ProfileSettings = {{L"COLOUR", L"red"}};
        KXString error;
        EXPECT_FALSE(std::unique_ptr<CProfile>(unknown.CreateProfile(error)));
    }
}

// The console masks the settings the reader says set a password; the agent
// the passwords the profile holds: each key, alone or after a DRIVERID, is
// one when its value is one the profile holds.
TEST(ProfileSettings, ThoseThatSetAPasswordAreThePasswordsTheProfileHolds)
{
    for (int driver : {KX_DRIVER_ORACLE, KX_DRIVER_MYSQL, KX_DRIVER_POSTGRESQL, KX_DRIVER_DATA_SOURCE_4,
                       KX_DRIVER_DATA_SOURCE_11, KX_DRIVER_DATA_SOURCE_12, KX_DRIVER_SERVER_1}) {
        int passwords = 0;
        for (const char* driverId : {"", "9", "11", "1"}) {
            for (const kxtestdef::ProfileSetting& s : kxtestdef::ProfileSettings(driver)) {
                if (s.kind != kxtestdef::ProfileSetting::Text)
                    continue;
                SCOPED_TRACE(std::to_string(driver) + " DRIVERID '" + driverId + "' " + s.key);
                kxtestdef::KeyValues settings;
                if (*driverId)
                    settings.emplace_back("DRIVERID", driverId);
                settings.emplace_back(s.key, "the value");
                CTestDefinition test;
                test.m_nDriverID = driver;
                for (const auto& setting : settings)
                    test.m_ProfileSettings.emplace_back(KXString::FromUTF8(setting.first.c_str()),
                                                        KXString::FromUTF8(setting.second.c_str()));
                KXString error;
                const std::unique_ptr<CProfile> profile(test.CreateProfile(error));
                ASSERT_TRUE(profile) << error.ToUTF8();
                const std::vector<KXString> held = KXProfilePasswords(profile.get());
                const bool holds = std::find(held.begin(), held.end(), KXString(L"the value")) != held.end();
                EXPECT_EQ(kxtestdef::SetsPassword(driver, settings, s.key), holds);
                EXPECT_EQ(kxtestdef::ProfilePasswords(driver, settings),
                          holds ? std::vector<std::string>{"the value"} : std::vector<std::string>());
                passwords += holds;
            }
        }
        // Some key sets a password of every profile (of driver 1 after a DRIVERID).
        EXPECT_GT(passwords, 0) << driver;
    }
}

}  // namespace
