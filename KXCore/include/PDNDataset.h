// Row generators of the benchmarks' data sets.
//
// A row is a pure function of (table, row id, scale): any user, set or agent
// that makes row n of a table gets the same values, in any order. Row ids run
// from 1 to GetRowCount().
//
// One table object is shared by every user of its data set. What a caller
// positions and makes lives in a cursor of the calling thread (each virtual
// user is a thread), so users never see each other's rows; a caller that
// wants no per-thread state uses the typed Generate of the derived tables.
#pragma once

#include "KXTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class PDNDataset;

class KX_EXPORT PDNTable {
public:
    // nBaseRows: rows per scale unit, or the fixed row count when !bScaled.
    PDNTable(const PDNDataset* pDataSet, __int64 nBaseRows, bool bScaled);
    virtual ~PDNTable();

    PDNTable(const PDNTable&) = delete;
    PDNTable& operator=(const PDNTable&) = delete;

    // Puts this thread's cursor back on the first row.
    virtual void Reset();
    // Positions this thread's cursor at nID; 0 when nID is not a row id.
    virtual BOOL SetStartID(__int64 nID);
    // Makes row nID into this thread's cursor (read it with the derived
    // table's GetRow); 0 when the table has no such row.
    virtual BOOL MakeRow(__int64 nID) = 0;
    virtual __int64 GetRowCount() const;
    virtual __int64 GetBaseRowCount() const { return m_nBaseRows; }
    bool IsScaled() const { return m_bScaled; }
    // The id the next MakeRow of this thread is expected to ask for.
    __int64 GetNextID() const;

protected:
    struct KX_EXPORT PDNCursor {
        virtual ~PDNCursor();
        __int64 m_nNextID = 1;
    };
    // A derived table returns its own cursor type, which holds its row.
    virtual PDNCursor* NewCursor() const;
    // This thread's cursor of this table, created on first use.
    PDNCursor& ThreadCursor() const;

    const PDNDataset* m_pDataSet;

private:
    const __int64 m_nBaseRows;
    const bool m_bScaled;
    const std::uint64_t m_nSerial;   // never reused, unlike addresses
    mutable std::mutex m_CursorLock;
    mutable std::unordered_map<std::thread::id, std::unique_ptr<PDNCursor>> m_Cursors;
};

class KX_EXPORT PDNDataset {
public:
    PDNDataset();
    virtual ~PDNDataset();

    PDNDataset(const PDNDataset&) = delete;
    PDNDataset& operator=(const PDNDataset&) = delete;

    // May be called at any time, also after table pointers were taken.
    virtual void SetBenchmarkScale(double dScale);
    double GetBenchmarkScale() const { return m_dScale.load(std::memory_order_relaxed); }

    int GetTableCount() const { return static_cast<int>(m_Tables.size()); }
    // The generator at position n; null when there is none.
    PDNTable* GetTable(int n) const;

protected:
    // Takes ownership; tables are numbered in the order they are added.
    void AddTable(PDNTable* pTable);

private:
    std::atomic<double> m_dScale;
    std::vector<std::unique_ptr<PDNTable>> m_Tables;
};
