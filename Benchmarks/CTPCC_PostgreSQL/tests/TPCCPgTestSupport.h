// The TPC-C plug-in's jobs on the test server (see PgPluginTestSupport.h).
#pragma once

#include "PgPluginTestSupport.h"

namespace tpccpg {

using kxpgplugin::BlockSize;
using kxpgplugin::ErrorLog;
using kxpgplugin::HookedDriver;
using kxpgplugin::LoadSettings;
using kxpgplugin::Pg;
using kxpgplugin::SetUpLoad;

// The plug-in, loaded once per process.
inline CKXLibrary& Plugin()
{
    static CKXLibrary library(L"tpcc_pgsql");
    return library;
}

inline PDNBenchmark* NewBenchmark() { return kxpgplugin::NewBenchmark(Plugin()); }

class TestDatabase : public kxpgplugin::TestDatabase {
public:
    explicit TestDatabase(const std::string& templateName = "") : kxpgplugin::TestDatabase("tpccpg", templateName) {}
};

class User : public kxpgplugin::User {
public:
    explicit User(const std::string& database) : kxpgplugin::User(database, Plugin()) {}
};

// Runs load job id as `sets` parallel sets (see kxpgplugin::LoadSets).
inline std::vector<std::string> LoadSets(const std::string& database, int id, int sets,
                                         const LoadSettings& settings = {},
                                         const std::function<void(int set, User& user, CXact& job)>& setUp = {})
{
    return kxpgplugin::LoadSets<User>([&] { return std::make_unique<User>(database); }, id, sets, settings, setUp);
}

inline bool ParallelLoad(const std::string& database, int id, int sets, const LoadSettings& settings = {},
                         const std::function<void(int set, User& user, CXact& job)>& setUp = {})
{
    return kxpgplugin::ParallelLoad<User>([&] { return std::make_unique<User>(database); }, id, sets, settings,
                                          setUp);
}

// Runs the nine create-table jobs; false (with the messages) on a failure.
inline ::testing::AssertionResult CreateTables(User& user)
{
    for (int n = 0; n < 9; ++n)
        if (!user.Run(101 + n))
            return ::testing::AssertionFailure() << "create job " << 101 + n << ":\n" << user.m_Errors.Dump();
    return ::testing::AssertionSuccess();
}

}  // namespace tpccpg
