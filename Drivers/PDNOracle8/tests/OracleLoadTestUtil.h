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

// The driver's question whether a table exists.
inline std::string Exists(const std::string& table)
{
    return "SELECT 1 FROM USER_OBJECTS WHERE OBJECT_TYPE IN ('TABLE') AND OBJECT_NAME = '" + table + "'";
}

// The progress tables of benchmark nBenchmark exist.
inline void ProgressTablesExist(int nBenchmark)
{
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

// The progress updates so far: block, rows and total written together, the
// total committing them.
inline std::vector<Progress> Updates()
{
    std::vector<Progress> updates;
    std::vector<std::pair<std::string, si::Call>> writes;
    for (const si::Call& call : si::Journal(si::CallKind::Execute))
        if (call.sql.rfind(kUpsert, 0) == 0)
            writes.emplace_back(call.Bound(0, ":prop_name")->value.AsText(), call);
    for (size_t i = 2; i < writes.size(); ++i) {
        if (writes[i - 2].first != "LAST_LOADED_BLOCK" || writes[i - 1].first != "LAST_BLOCK_LOADED_ROWS" ||
            writes[i].first != "TOTAL_LOADED_ROWS" || writes[i - 2].second.mode != OCI_DEFAULT)
            continue;
        EXPECT_EQ(writes[i].second.mode, static_cast<ub4>(OCI_COMMIT_ON_SUCCESS));
        auto value = [](const si::Call& c) { return std::stoll(c.Bound(0, ":prop_value")->value.AsText()); };
        const si::Call& c = writes[i].second;
        updates.push_back({value(writes[i - 2].second), value(writes[i - 1].second), value(c),
                           c.Bound(0, ":version")->value.AsInt(), c.Bound(0, ":set_number")->value.AsInt()});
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
