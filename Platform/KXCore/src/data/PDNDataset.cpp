/*
 * Keeps read positions and row counts for generated tables, and the data set that owns those
 * tables. Each table holds one cursor per thread, made on first use by ThreadCursor, so threads
 * step through the same table without disturbing each other. Scaled counts are worked out from the
 * data set's benchmark scale on every call, so a new scale changes the accepted ids at once.
 */
#include "PDNDataset.h"

#include <cmath>
#include <limits>

namespace {

std::atomic<std::uint64_t> g_nNextTableSerial{1};

// The cursor this thread used last, so that a loader's row loop takes no lock.
// Serials are never reused, so an entry of a destroyed table never matches.
struct LastCursor {
    std::uint64_t nSerial = 0;
    void* pCursor = nullptr;
};
thread_local LastCursor t_LastCursor;

} // namespace

PDNTable::PDNCursor::~PDNCursor() = default;

PDNTable::PDNTable(const PDNDataset* pDataSet, __int64 nBaseRows, bool bScaled)
    : m_pDataSet(pDataSet), m_nBaseRows(nBaseRows), m_bScaled(bScaled),
      m_nSerial(g_nNextTableSerial.fetch_add(1))
{
}

PDNTable::~PDNTable() = default;

void PDNTable::Reset()
{
    ThreadCursor().m_nNextID = 1;
}

BOOL PDNTable::SetStartID(__int64 nID)
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    ThreadCursor().m_nNextID = nID;
    return TRUE;
}

__int64 PDNTable::GetRowCount() const
{
    if (!m_bScaled)
        return GetBaseRowCount();
    const double dRows = std::floor(static_cast<double>(GetBaseRowCount()) * m_pDataSet->GetBenchmarkScale());
    // Written as a negation so that a NaN product also gives 0 rows. Ten base rows at scale 0.25
    // floor to 2, at 0.05 to 0.
    if (!(dRows >= 1.0))
        return 0;
    // Casting a double beyond the integer range is undefined, so the cap must come first.
    if (dRows >= static_cast<double>(std::numeric_limits<__int64>::max()))
        return std::numeric_limits<__int64>::max();
    return static_cast<__int64>(dRows);
}

__int64 PDNTable::GetNextID() const
{
    return ThreadCursor().m_nNextID;
}

PDNTable::PDNCursor* PDNTable::NewCursor() const
{
    return new PDNCursor;
}

PDNTable::PDNCursor& PDNTable::ThreadCursor() const
{
    if (t_LastCursor.nSerial == m_nSerial)
        return *static_cast<PDNCursor*>(t_LastCursor.pCursor);
    std::lock_guard<std::mutex> lock(m_CursorLock);
    // The cursor is held by pointer, so its address outlives the lock and later insertions into
    // the map.
    std::unique_ptr<PDNCursor>& slot = m_Cursors[std::this_thread::get_id()];
    if (!slot)
        slot.reset(NewCursor());
    t_LastCursor.nSerial = m_nSerial;
    t_LastCursor.pCursor = slot.get();
    return *slot;
}

PDNDataset::PDNDataset() : m_dScale(0.0) {}

PDNDataset::~PDNDataset() = default;

void PDNDataset::SetBenchmarkScale(double dScale)
{
    m_dScale.store(dScale, std::memory_order_relaxed);
}

PDNTable* PDNDataset::GetTable(int n) const
{
    if (n < 0 || n >= GetTableCount())
        return nullptr;
    return m_Tables[static_cast<size_t>(n)].get();
}

void PDNDataset::AddTable(PDNTable* pTable)
{
    m_Tables.emplace_back(pTable);
}
