// The replication benchmark on Oracle (benchmark 16, driver 9): numbered
// tables with random column layouts. The plug-in's entry point
// GetBenchmarkClassInfo creates it.
#pragma once

#include "KXBenchmark.h"

#include <mutex>
#include <set>
#include <utility>

// Rows the insert transactions added, for the update and delete
// transactions to reuse. Entries are (table, row id) pairs, so rows of
// different tables never share an entry; the first entry is the one with
// the smallest row id. Safe for users running on several threads.
class CRepInsertedRows {
public:
    enum { MAX_ROWS = 100 };

    // Remembers the row unless 100 rows are remembered already; true when
    // it is remembered.
    bool Add(__int64 table, __int64 row);
    // The first entry; false when there is none.
    bool GetFirst(__int64& table, __int64& row) const;
    bool Remove(__int64 table, __int64 row);
    int GetCount() const;
    void RemoveAll();

private:
    mutable std::mutex m_Lock;
    std::set<std::pair<__int64, __int64>> m_Rows;   // (row id, table)
};

class CREP_ORA8 : public PDNBenchmark {
    wxDECLARE_DYNAMIC_CLASS(CREP_ORA8);

public:
    CREP_ORA8();
    ~CREP_ORA8() override;

    // With all non-zero the ten create, drop, load and refresh jobs, then
    // always the insert, update and delete transactions.
    BOOL RegisterTransactions(int all) override;

    // The job's benchmark when it is the replication benchmark, else null.
    static CREP_ORA8* Of(const CXact& job);

    CRepInsertedRows m_MapTableNumToRowID;
};

extern "C" KX_EXPORT BOOL GetBenchmarkClassInfo(PDNBenchmark** ppBenchmark);
