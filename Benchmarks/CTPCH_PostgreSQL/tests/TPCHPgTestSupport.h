// The TPC-H plug-in's jobs on the test server (see PgPluginTestSupport.h),
// and one database loaded at scale 0.01 and indexed once per test program,
// which tests copy.
#pragma once

#include "CDS_TPCH.h"
#include "CTPCH_PostgreSQL.h"
#include "CTPCH_Schema_PostgreSQL.h"
#include "TPCH_Defs.h"
#include "PgPluginTestSupport.h"

#include <memory>
#include <thread>
#include <vector>
#include <string>

namespace tpchpg {

using kxpgplugin::BlockSize;
using kxpgplugin::ErrorLog;
using kxpgplugin::LoadSettings;
using kxpgplugin::Pg;
using kxpgplugin::SetUpLoad;

const double kScale = 0.01;

inline PDNBenchmark* NewBenchmark() { return new CTPCH_PostgreSQL; }

class TestDatabase : public kxpgplugin::TestDatabase {
public:
    explicit TestDatabase(const std::string& templateName = "") : kxpgplugin::TestDatabase("tpchpg", templateName) {}
};

class User : public kxpgplugin::User {
public:
    explicit User(const std::string& database) : kxpgplugin::User(database, NewBenchmark())
    {
        m_pBenchmark->SetBenchmarkScale(kScale);
    }
};

inline bool ParallelLoad(const std::string& database, int id, int sets, const LoadSettings& settings)
{
    return kxpgplugin::ParallelLoad<User>([&] { return std::make_unique<User>(database); }, id, sets, settings);
}

// Runs the jobs with ids first .. first + count - 1; false (with the
// messages) at the first failure.
inline ::testing::AssertionResult RunJobs(User& user, int first, int count)
{
    for (int id = first; id < first + count; ++id)
        if (!user.Run(id))
            return ::testing::AssertionFailure() << "job " << id << ":\n" << user.m_Errors.Dump();
    return ::testing::AssertionSuccess();
}

// Creates the eight tables and loads them at the scale, each in `sets`
// parallel sets: Region first (its load makes the progress tables), then
// the others at once.
inline ::testing::AssertionResult CreateAndLoad(const std::string& database, double scale, int sets)
{
    {
        User user(database);
        ::testing::AssertionResult created = RunJobs(user, 101, 8);
        if (!created)
            return created;
    }
    LoadSettings settings;
    settings.scale = scale;
    if (!ParallelLoad(database, 408, sets, settings))
        return ::testing::AssertionFailure() << "load job 408";
    std::vector<int> ok(7, 0);
    std::vector<std::thread> tables;
    for (int n = 0; n < 7; ++n)
        tables.emplace_back([&, n] { ok[n] = ParallelLoad(database, 401 + n, sets, settings); });
    for (std::thread& t : tables)
        t.join();
    for (int n = 0; n < 7; ++n)
        if (!ok[n])
            return ::testing::AssertionFailure() << "load job " << 401 + n;
    return ::testing::AssertionSuccess();
}

// The database loaded at kScale in three sets of small blocks and indexed,
// made at first use and dropped when the program ends.
inline const std::string& LoadedTemplate()
{
    struct Template {
        Template()
        {
            BlockSize blocks(700);
            if (!CreateAndLoad(db.Name(), kScale, 3)) {
                ADD_FAILURE() << "loading the template database";
                return;
            }
            User user(db.Name());
            for (const TPCH_PG_INDEX_DEF& index : TPCH_PG_INDEXES)
                if (!user.Run(index.id))
                    ADD_FAILURE() << "index " << index.id << ":\n" << user.m_Errors.Dump();
        }
        TestDatabase db;
    };
    static Template loaded;
    return loaded.db.Name();
}

}  // namespace tpchpg
