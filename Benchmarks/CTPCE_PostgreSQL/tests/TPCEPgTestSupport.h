// The TPC-E plug-in's jobs on the test server: users of libtpce_pgsql, the
// tables and their loaders, and the rows a load is expected to leave.
#pragma once

#include "PgPluginTestSupport.h"

#include "CDS_TPCE.h"
#include "TPCE_Defs.h"

#include <map>

namespace tpcepg {

// Load progress of the TPC-E benchmark (number 15).
const char* const kProgressTable = "kx_load_progress_15";

using kxpgplugin::BlockSize;
using kxpgplugin::LoadSettings;
using kxpgplugin::Pg;
using kxpgplugin::SetUpLoad;

// The plug-in, loaded once per process.
inline CKXLibrary& Plugin()
{
    static CKXLibrary library(L"tpce_pgsql");
    return library;
}

inline PDNBenchmark* NewBenchmark() { return kxpgplugin::NewBenchmark(Plugin()); }

class User : public kxpgplugin::User {
public:
    explicit User(const std::string& database) : kxpgplugin::User(database, Plugin()) {}
};

class TestDatabase : public kxpgplugin::TestDatabase {
public:
    explicit TestDatabase(const std::string& templateName = "") : kxpgplugin::TestDatabase("tpcepg", templateName) {}
};

inline bool ParallelLoad(const std::string& database, int id, int sets, const LoadSettings& settings = {})
{
    return kxpgplugin::ParallelLoad<User>([&] { return std::make_unique<User>(database); }, id, sets, settings);
}

// The load jobs the benchmark adds, in its order.
inline std::vector<int> LoadJobs()
{
    std::unique_ptr<PDNBenchmark> benchmark(NewBenchmark());
    std::vector<int> ids;
    if (!benchmark)
        return ids;
    benchmark->RegisterTransactions(1);
    for (CXact* job : benchmark->GetXacts())
        if (job->GetTransactionType() == LOAD_TABLE)
            ids.push_back(job->GetXactID());
    return ids;
}

// Creates all 33 tables.
inline ::testing::AssertionResult CreateTables(const std::string& database)
{
    User user(database);
    for (int n = 0; n < TPCE_SCHEMA_TABLE_COUNT; ++n)
        if (!user.Run(TPCE_ID_CREATE_TABLE + n))
            return ::testing::AssertionFailure() << "create job " << 101 + n << ":\n" << user.m_Errors.Dump();
    return ::testing::AssertionSuccess();
}

// Creates the tables and loads them all, each loader run as `sets` sets.
inline ::testing::AssertionResult LoadAll(const std::string& database, double scale, int sets)
{
    const ::testing::AssertionResult created = CreateTables(database);
    if (!created)
        return created;
    LoadSettings settings;
    settings.scale = scale;
    for (int id : LoadJobs())
        if (!ParallelLoad(database, id, sets, settings))
            return ::testing::AssertionFailure() << "load job " << id;
    return ::testing::AssertionSuccess();
}

// The trades of the initial history at a scale that are cash trades.
inline long long CashTrades(double scale)
{
    CDS_TPCE dataSet;
    dataSet.SetBenchmarkScale(scale);
    long long cash = 0;
    for (__int64 id = 1; id <= dataSet.GetTradeCount(); ++id) {
        CETrade trade;
        trade.SetTradeID(id, scale);
        cash += trade.GetIsCash() ? 1 : 0;
    }
    return cash;
}

// The rows of every table after a load at the scale.
inline std::map<std::string, long long> ExpectedRows(double scale)
{
    CDS_TPCE dataSet;
    dataSet.SetBenchmarkScale(scale);
    std::map<std::string, long long> rows;
    for (int n = 0; n < TPCE_SCHEMA_TABLE_COUNT; ++n) {
        const int generator = TPCE_DataSetTable(n);
        rows[TPCE_TABLE_NAMES[n]] = generator < 0 ? 0 : dataSet.GetTable(generator)->GetRowCount();
    }
    // Keyed by trade id: only the cash trades have one.
    rows["E_CASH_TRANSACTION"] = CashTrades(scale);
    return rows;
}

// Rows recorded as loaded for a progress name.
inline long long RecordedRows(Pg& pg, const std::string& object)
{
    if (!pg.TableExists(kProgressTable))
        return 0;
    return pg.Number(std::string("SELECT coalesce(sum(CAST(prop_value AS bigint)), 0) FROM ") + kProgressTable
                     + " WHERE tablename = '" + object + "' AND prop_name = 'TOTAL_LOADED_ROWS'");
}

// A digest of a table's rows, for comparing its content before and after.
inline std::string Digest(Pg& pg, const std::string& table)
{
    return pg.Text("SELECT count(*) || ':' || coalesce(md5(string_agg(t::text, '|' ORDER BY t::text)), '') FROM "
                   + table + " t");
}

}  // namespace tpcepg
