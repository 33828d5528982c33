// The key arithmetic of the TPC-H refresh jobs. A job keeps the rows of the
// range's start: it deletes keys above start, batch after batch, until the
// batches reach the range's end; the last batch deletes every key above its
// lower bound, so rows of a larger earlier load go too, whatever the batch
// size. Tables keyed by order delete by row index, each bound mapped to its
// sparse order key.
#pragma once

#include "KXString.h"
#include "TPCH_Defs.h"

#include <functional>

class CXact;

// start = f0 x N and end = f1 x N, each truncated toward zero.
struct TPCH_REFRESH_RANGE {
    __int64 start;
    __int64 end;
};
TPCH_REFRESH_RANGE TPCH_RefreshRange(double f0, double f1, __int64 nBaseRows);

// One batch: the keys above lowKey up to highKey, or every key above lowKey
// when it is open.
struct TPCH_REFRESH_BATCH {
    __int64 lowKey;
    __int64 highKey;
    bool open;
};

// The batches of one range, and the share of the range done after each.
// Batches of nRowsPerBatch rows follow each other from the start while they
// end within the range; the one that would pass the end is open (a start
// above the end gives that one batch only).
class CTPCH_RefreshBatches {
public:
    CTPCH_RefreshBatches(const TPCH_REFRESH_RANGE& range, int nRowsPerBatch, bool bOrderKeys);

    // The next batch; false after the open one.
    bool Next(TPCH_REFRESH_BATCH& batch);
    // Percent of the range deleted after the batches so far, at most 100.
    double Percent() const;

private:
    __int64 Key(__int64 nIndex) const { return m_bOrderKeys ? TPCH_SparseOrderKey(nIndex) : nIndex; }

    __int64 m_nStart;
    const __int64 m_nEnd;
    const __int64 m_nTotal;
    const int m_nBatch;
    const bool m_bOrderKeys;
    __int64 m_nDeleted;
    bool m_bOpenGiven;
};

// "Refresh Table <table> (<percent>%) was completed."
KXString TPCH_RefreshMessage(const KXString& table, double dPercent);

// The largest refresh value: the supplier keys, 10000 per scale unit, are
// 32-bit INTEGER columns, the narrowest keys of the tables.
constexpr double TPCH_MAX_REFRESH_SCALE = 2147483647.0 / 10000.0;

// Whether the job's refresh values are from 0 to TPCH_MAX_REFRESH_SCALE;
// false, reported through its driver, when not. Every refresh job asks
// before its first statement, so a refused refresh changes no table.
bool TPCH_RefreshValuesFit(const CXact& job);

// The range (start, end) of the refresh of the table at nTable for the
// job's refresh values, scaled by its base generator in the job's
// benchmark's data set; false (reported through the job's driver) without
// that data set, or when a refresh value is not from 0 to
// TPCH_MAX_REFRESH_SCALE.
bool TPCH_JobRefreshRange(CXact& job, int nTable, long& iStartRows, long& iTotalRows);

// Deletes every key above the range's start from table, batch after
// batch, each through run (which commits; false: it failed and reported,
// the refresh stops with false), with a progress message after each. A
// cancel seen before a batch ends the refresh with true. sql holds the last
// text.
bool TPCH_DeleteBatches(CXact& job, const TPCH_REFRESH_RANGE& range, int nRowsPerBatch, bool bOrderKeys,
                        const KXString& table, const KXString& column, KXString& sql,
                        const std::function<bool(const KXString&)>& run);
