/*
 * Turns the scale fractions of a refresh job into a key range and deletes those keys from one
 * table, in batches or symbol by symbol. TPCE_RefreshRange computes the range, and TPCE_RunRefresh
 * chooses the route from the job's group and the range's start. Statements, truncates and messages
 * go out through the caller's CTPCE_RefreshSteps, which keeps the dialect out of this code. The
 * batch cursor's low key becomes the bound of the closing tail statement, so it must move only
 * after a batch has succeeded. TPCE_RunRefresh does not check the refresh values itself; the job
 * calls TPCE_RefreshValuesFit before it.
 */
#include "TPCE_Refresh.h"

#include "CDS_TPCE.h"
#include "KXC_RefreshValues.h"
#include "KXLoadProgress.h"

#include <algorithm>
#include <cmath>

void TPCE_RestartBlocks(CBenchmarkLoadProgressManager& progress, const KXString& strTable)
{
    KXString blockSize;
    blockSize.Format(L"%d", CLoadBlock::m_nBlockSize);
    progress.UpdateBlock(strTable, 0, -1);
    progress.SetBlockStatus(strTable, true);
    progress.SetProperty(strTable, KX_PROP_LAST_BLOCK_LOADED_ROWS, blockSize);
}

__int64 TPCE_RowsAtScale(int nTable, double fScale)
{
    // The comparison is negated so that NaN also gives 0; a test for fScale <= 0.0 would let NaN
    // through to the data set.
    if (!(fScale > 0.0))
        return 0;
    CDS_TPCE dataSet;
    dataSet.SetBenchmarkScale(fScale);
    const PDNTable* table = dataSet.GetTable(nTable);
    return table ? table->GetRowCount() : 0;
}

TPCE_KEY_RANGE TPCE_RefreshRange(const TPCE_REFRESH_DEF& def, double f0, double f1)
{
    // A job without keys per customer multiplies by 1, so its row counts are the keys. With 10
    // keys per customer and 1000 customers per scale unit, the scales 1 and 2 give the range
    // (10000, 20000].
    const __int64 keys = def.keysPerCustomer > 0 ? def.keysPerCustomer : 1;
    return {TPCE_RowsAtScale(def.countTable, f0) * keys, TPCE_RowsAtScale(def.countTable, f1) * keys};
}

bool TPCE_RefreshValuesFit(const CXact& job)
{
    return KXC_RefreshScalesInRange(job, TPCE_MAX_REFRESH_SCALE, L"the largest scale whose customer ids the data "
                                                                 L"set holds");
}

// The batch size is raised to at least 1, because with 0 the low key would never move and More()
// would stay true for ever.
CTPCE_RefreshBatches::CTPCE_RefreshBatches(const TPCE_KEY_RANGE& range, int nRowsPerBatch)
    : m_nLow(range.start), m_nEnd(range.end), m_nTotal(range.end - range.start),
      m_nBatch(std::max(1, nRowsPerBatch)), m_nDone(0)
{
}

void CTPCE_RefreshBatches::Done()
{
    m_nLow += m_nBatch;
    m_nDone += m_nBatch;
}

// Done() counts whole batches, and More() still allows one that starts at the end. For the range
// (10000, 20000] and batches of 5000 the lows are 10000, 15000 and 20000, giving 50, 100 and 150
// percent, the last cut to 100.
double CTPCE_RefreshBatches::Percent() const
{
    if (m_nTotal <= 0)
        return 100.0;
    return std::min(100.0, 100.0 * static_cast<double>(m_nDone) / static_cast<double>(m_nTotal));
}

TPCE_SYMBOL_RANGE TPCE_SymbolRange(const TPCE_KEY_RANGE& range)
{
    // For the range (1000, 1100] this gives first 1001, end 1100 and total 99, although 100 ids
    // are deleted; that is how the percentage can pass 100. An empty range puts first above end,
    // so the loop over the ids does not run.
    return {range.start + 1, range.end, range.end - (range.start + 1)};
}

double TPCE_SymbolPercent(__int64 nCount, __int64 nTotal)
{
    return nTotal > 0 ? 100.0 * static_cast<double>(nCount) / static_cast<double>(nTotal) : 100.0;
}

KXString TPCE_RefreshBatchSQL(const TPCE_REFRESH_DEF& def, __int64 nLow, __int64 nHigh)
{
    KXString sql;
    sql.Format(L"DELETE FROM %s WHERE %s > %lld AND %s <= %lld", def.table, def.column, nLow, def.column, nHigh);
    return sql;
}

KXString TPCE_RefreshTailSQL(const TPCE_REFRESH_DEF& def, __int64 nBound)
{
    KXString sql;
    sql.Format(L"DELETE FROM %s WHERE %s > %lld", def.table, def.column, nBound);
    return sql;
}

KXString TPCE_RefreshSymbolSQL(const TPCE_REFRESH_DEF& def, const std::string& symbol)
{
    KXString sql;
    sql.Format(L"DELETE FROM %s WHERE %s = '%s'", def.table, def.column, symbol.c_str());
    return sql;
}

KXString TPCE_RefreshMessage(const char* table, double dPercent)
{
    KXString text;
    text.Format(L"Refresh Table %s (%3.2f%%) was completed.", table, dPercent);
    return text;
}

namespace {

enumTPCERefreshOutcome RefreshKeys(const TPCE_REFRESH_DEF& def, const TPCE_KEY_RANGE& range,
                                   CTPCE_RefreshSteps& steps, __int64& nBound)
{
    CTPCE_RefreshBatches batches(range, def.rowsPerBatch);
    nBound = batches.Low();
    // The bound moves together with the cursor, and only after a batch has succeeded. On a failure
    // or cancel it stays at the low key of the batch that was not done, so a tail statement from
    // there covers that batch as well.
    for (; batches.More(); batches.Done(), nBound = batches.Low()) {
        if (steps.Cancelled())
            return TPCE_REFRESH_CANCELLED;
        if (!steps.Run(TPCE_RefreshBatchSQL(def, batches.Low(), batches.High())))
            return TPCE_REFRESH_FAILED;
        // A copy is advanced to report the batch just deleted, since the cursor itself does not
        // move until the loop's own step.
        CTPCE_RefreshBatches after = batches;
        after.Done();
        steps.Info(TPCE_RefreshMessage(def.table, after.Percent()));
    }
    return TPCE_REFRESH_DONE;
}

enumTPCERefreshOutcome RefreshSymbols(const TPCE_REFRESH_DEF& def, const TPCE_KEY_RANGE& range, double f1,
                                      CTPCE_RefreshSteps& steps)
{
    const TPCE_SYMBOL_RANGE symbols = TPCE_SymbolRange(range);
    CESymbGen generator;
    // The end fraction is rounded up to a whole scale: 0.5 becomes 1 and 1.2 becomes 2.
    generator.SetScale(std::ceil(f1));
    __int64 count = 0;
    for (__int64 id = symbols.first; id <= symbols.end; ++id) {
        if (steps.Cancelled())
            return TPCE_REFRESH_CANCELLED;
        if (!steps.Run(TPCE_RefreshSymbolSQL(def, generator.GetSymbol(static_cast<int>(id)))))
            return TPCE_REFRESH_FAILED;
        // The count is of statements, one for each symbol. With 100 per batch and 250 symbols,
        // messages follow the 100th and 200th, and none follows the last 50.
        if (++count % def.rowsPerBatch == 0)
            steps.Info(TPCE_RefreshMessage(def.table, TPCE_SymbolPercent(count, symbols.total)));
    }
    return TPCE_REFRESH_DONE;
}

}  // namespace

enumTPCERefreshOutcome TPCE_RunRefresh(const TPCE_REFRESH_DEF& def, const TPCE_KEY_RANGE& range, double f1,
                                       CTPCE_RefreshSteps& steps)
{
    if (def.group == TPCE_REFRESH_TRUNCATE || def.group == TPCE_REFRESH_TRUNCATE_JOB)
        return steps.Truncate(def.table) ? TPCE_REFRESH_DONE : TPCE_REFRESH_FAILED;
    enumTPCERefreshOutcome outcome = TPCE_REFRESH_DONE;
    __int64 nBound = range.start;
    // A start of 0 keeps nothing, so truncating replaces the batches. The customer-key group goes
    // on to the switch and also runs its tail statement, with the bound 0.
    if (range.start == 0) {
        if (!steps.Truncate(def.table))
            return TPCE_REFRESH_FAILED;
        // The trade and symbol groups end with their truncate.
        if (def.group != TPCE_REFRESH_CUSTOMER_KEYS)
            return TPCE_REFRESH_DONE;
    } else if (def.group == TPCE_REFRESH_SYMBOLS) {
        // Symbols are deleted by equality, not by key order, so this group returns here without a
        // tail statement.
        return RefreshSymbols(def, range, f1, steps);
    } else {
        outcome = RefreshKeys(def, range, steps, nBound);
    }
    switch (def.group) {
    case TPCE_REFRESH_KEYS:
        // Rows above the batches, of a larger earlier load, go once every
        // batch is done.
        if (outcome != TPCE_REFRESH_DONE)
            return outcome;
        break;
    case TPCE_REFRESH_CUSTOMER_KEYS:
        // A failed batch ends the job; else every key above the start goes.
        if (outcome == TPCE_REFRESH_FAILED)
            return outcome;
        nBound = range.start;
        break;
    // Without tailFromStart the tail begins where the batches stopped. For the range (100, 200]
    // and batches of 50 that is 250 when all succeed and 150 when the second fails; with
    // tailFromStart it is 100 in both cases.
    case TPCE_REFRESH_TRADES:
        if (def.tailFromStart)
            nBound = range.start;
        break;
    default:
        return outcome;
    }
    // One statement deletes what the batches left above the bound.
    if (!steps.Run(TPCE_RefreshTailSQL(def, nBound)))
        return TPCE_REFRESH_FAILED;
    // A tail that succeeds does not hide an earlier failed or cancelled batch: the outcome of the
    // batches is returned.
    return outcome;
}
