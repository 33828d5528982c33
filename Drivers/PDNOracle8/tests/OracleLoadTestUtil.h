// Loader tests on the scripted client: the load-progress tables of a
// benchmark exist, block claims answer as queued, progress updates are read
// back from the journal, and the block size and configuration file are the
// test's own.
#pragma once

#include "OracleTestUtil.h"

#include "KXConfig.h"
#include "KXLoadProgress.h"

#include <unistd.h>

#include <cstdio>
#include <ostream>

namespace oraload {

const char kClaim[] = "^DECLARE v_version NUMBER;";
const char kUpsert[] = "DECLARE v_count NUMBER; BEGIN";
// A block's progress: one MERGE run for the three rows.
const char kProgress[] = "MERGE INTO KX_LOAD_PROGRESS_";

// The driver's question whether a table exists.
inline std::string Exists(const std::string& table)
{
    return "SELECT 1 FROM USER_OBJECTS WHERE OBJECT_TYPE IN ('TABLE') AND OBJECT_NAME = '" + table + "'";
}

// The progress tables of benchmark nBenchmark exist, and no other load runs.
inline void ProgressTablesExist(int nBenchmark)
{
    UserLocksFree();
    si::On(Exists("KX_LOAD_PROGRESS_" + std::to_string(nBenchmark))).Rows({{1}});
    si::On(Exists("KX_LOAD_BLOCKS_" + std::to_string(nBenchmark))).Rows({{1}});
}

// The next claim hands out this block.
inline void Claim(int block, int version = 1, int set = 1, int rows = 0, double total = 0)
{
    si::OnMatch(kClaim)
        .Once()
        .Out(":block_id", block)
        .Out(":version", version)
        .Out(":setnumber", set)
        .Out(":rows", rows)
        .Out(":totalrows", total);
}

// Claims without a block queued find none left.
inline void NoMoreBlocks() { si::OnMatch(kClaim).Out(":block_id", 0); }

// One progress update: the block's rows and the running total, committed.
struct Progress {
    long long block, rows, total;
    long long version, set;
    bool operator==(const Progress& o) const
    {
        return block == o.block && rows == o.rows && total == o.total && version == o.version && set == o.set;
    }
};

inline void PrintTo(const Progress& p, std::ostream* os)
{
    *os << "{block " << p.block << ", rows " << p.rows << ", total " << p.total << ", v" << p.version << " s" << p.set
        << "}";
}

// The progress updates so far: block, rows and total written by one
// execution, which commits them with the loader's rows.
inline std::vector<Progress> Updates()
{
    std::vector<Progress> updates;
    for (const si::Call& call : si::Journal(si::CallKind::Execute)) {
        if (call.sql.rfind(kProgress, 0) != 0)
            continue;
        EXPECT_EQ(call.iters, 3u);
        EXPECT_EQ(call.mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
        if (call.iters != 3)
            continue;
        auto value = [&](size_t row) { return std::stoll(call.Bound(row, ":prop_value")->value.AsText()); };
        updates.push_back({value(0), value(1), value(2), call.Bound(0, ":version")->value.AsInt(),
                           call.Bound(0, ":set_number")->value.AsInt()});
    }
    return updates;
}

// A block size and a configuration file of the test's own, for its life.
class LoadSettings {
public:
    LoadSettings(int nBlockSize, const std::string& name)
        : m_nBlockSize(CLoadBlock::m_nBlockSize), m_szConfig("/tmp/" + name + "_" + std::to_string(getpid()) + ".conf")
    {
        CLoadBlock::SetBlockSize(nBlockSize);
        std::remove(m_szConfig.c_str());
        KXGetConfig()->SetProfile(KXString(m_szConfig.c_str()));
    }
    ~LoadSettings()
    {
        CLoadBlock::SetBlockSize(m_nBlockSize);
        KXGetConfig()->SetProfile(KXString());
        std::remove(m_szConfig.c_str());
    }
    LoadSettings(const LoadSettings&) = delete;
    LoadSettings& operator=(const LoadSettings&) = delete;

    void RowsPerCommit(int rows) { KXGetConfig()->WriteProfileInt(L"Settings", L"RowsPerCommit", rows); }

private:
    const int m_nBlockSize;
    const std::string m_szConfig;
};

}  // namespace oraload
