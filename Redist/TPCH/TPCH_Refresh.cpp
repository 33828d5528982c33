/*
 * Turns a refresh between two scales into DELETE statements over key ranges. TPCH_JobRefreshRange
 * checks the job's scales and converts them to row indexes; CTPCH_RefreshBatches walks such a
 * range in steps and maps each bound to a key; TPCH_DeleteBatches formats one statement per step
 * and hands it to the caller's run. A batch object serves one pass: Next moves its state forward,
 * and Percent counts the batches handed out so far, so it is reported only after run has
 * succeeded.
 */
#include "TPCH_Refresh.h"

#include "KXBenchmark.h"
#include "KXC_RefreshValues.h"
#include "KXDriverBase.h"
#include "KXXact.h"
#include "PDNDataset.h"

#include <algorithm>

TPCH_REFRESH_RANGE TPCH_RefreshRange(double f0, double f1, __int64 nBaseRows)
{
    const double n = static_cast<double>(nBaseRows);
    return {static_cast<__int64>(f0 * n), static_cast<__int64>(f1 * n)};
}

// A batch size below 1 becomes 1; with a step of zero or less, Next might never pass the end and
// its caller would loop forever.
CTPCH_RefreshBatches::CTPCH_RefreshBatches(const TPCH_REFRESH_RANGE& range, int nRowsPerBatch, bool bOrderKeys)
    : m_nStart(range.start), m_nEnd(range.end), m_nTotal(range.end - range.start), m_nBatch(std::max(1, nRowsPerBatch)),
      m_bOrderKeys(bOrderKeys), m_nDeleted(0), m_bOpenGiven(false)
{
}

bool CTPCH_RefreshBatches::Next(TPCH_REFRESH_BATCH& batch)
{
    if (m_bOpenGiven)
        return false;
    batch.lowKey = Key(m_nStart);
    batch.highKey = Key(m_nStart + m_nBatch);
    // From 200000 to 210000 in steps of 5000, two batches are closed and the third, which would
    // reach 215000, is open. A closed batch that stops exactly at the end is thus still followed
    // by an open one.
    batch.open = m_nStart + m_nBatch > m_nEnd;
    m_bOpenGiven = batch.open;
    m_nStart += m_nBatch;
    m_nDeleted += m_nBatch;
    return true;
}

double CTPCH_RefreshBatches::Percent() const
{
    if (m_nTotal <= 0)
        return 100.0;
    // The open batch counts at full size, 15000 of 10000 rows in that example, hence the cap.
    return std::min(100.0, 100.0 * static_cast<double>(m_nDeleted) / static_cast<double>(m_nTotal));
}

KXString TPCH_RefreshMessage(const KXString& table, double dPercent)
{
    KXString text;
    text.Format(L"Refresh Table %s (%3.2f%%) was completed.", table, dPercent);
    return text;
}

bool TPCH_RefreshValuesFit(const CXact& job)
{
    return KXC_RefreshScalesInRange(job, TPCH_MAX_REFRESH_SCALE, L"the largest scale whose supplier keys fit "
                                                                 L"their 32-bit key column");
}

bool TPCH_JobRefreshRange(CXact& job, int nTable, long& iStartRows, long& iTotalRows)
{
    const PDNBenchmark* benchmark = job.GetBenchmark();
    const PDNDataset* dataSet = benchmark ? benchmark->m_pDataSet : nullptr;
    const PDNTable* table = dataSet ? dataSet->GetTable(TPCH_REFRESH[nTable].baseGenerator) : nullptr;
    if (!table) {
        if (CDriverBase* driver = job.GetDriver())
            driver->HandleErrorMsg(KXString(L"The refresh of ") + KXString(TPCH_TABLES[nTable].name) +
                                   L" needs the TPC-H data set of its benchmark.");
        return false;
    }
    // Comes before the range is computed, since converting a double too large for __int64 is
    // undefined.
    if (!TPCH_RefreshValuesFit(job))
        return false;
    const TPCH_REFRESH_RANGE range =
        TPCH_RefreshRange(job.m_dRefreshFromScale, job.m_dRefreshToScale, table->GetBaseRowCount());
    iStartRows = static_cast<long>(range.start);
    iTotalRows = static_cast<long>(range.end);
    return true;
}

bool TPCH_DeleteBatches(CXact& job, const TPCH_REFRESH_RANGE& range, int nRowsPerBatch, bool bOrderKeys,
                        const KXString& table, const KXString& column, KXString& sql,
                        const std::function<bool(const KXString&)>& run)
{
    CTPCH_RefreshBatches batches(range, nRowsPerBatch, bOrderKeys);
    const wchar_t* format = bOrderKeys ? L"DELETE FROM %s WHERE %s > %lld and %s <= %lld"
                                       : L"DELETE FROM %s WHERE %s > %lld AND %s <= %lld";
    TPCH_REFRESH_BATCH batch;
    while (batches.Next(batch)) {
        if (batch.open)
            sql.Format(L"DELETE FROM %s WHERE %s > %lld", table, column, batch.lowKey);
        else
            sql.Format(format, table, column, batch.lowKey, column, batch.highKey);
        // sql is already formatted here, so after a cancel it holds a statement that was not run.
        if (job.CancelXact())
            return true;
        if (!run(sql))
            return false;
        if (CDriverBase* driver = job.GetDriver())
            driver->HandleInfoMsg(TPCH_RefreshMessage(table, batches.Percent()));
    }
    return true;
}
