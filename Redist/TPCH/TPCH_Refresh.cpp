#include "TPCH_Refresh.h"

#include <algorithm>

TPCH_REFRESH_RANGE TPCH_RefreshRange(double f0, double f1, __int64 nBaseRows)
{
    const double n = static_cast<double>(nBaseRows);
    return {static_cast<__int64>(f0 * n), static_cast<__int64>(f1 * n)};
}

CTPCH_RefreshBatches::CTPCH_RefreshBatches(const TPCH_REFRESH_RANGE& range, int nRowsPerBatch, bool bOrderKeys)
    : m_nStart(range.start), m_nEnd(range.end), m_nTotal(range.end - range.start), m_nBatch(std::max(1, nRowsPerBatch)),
      m_bOrderKeys(bOrderKeys), m_nDeleted(0)
{
}

bool CTPCH_RefreshBatches::Next(__int64& nLowKey, __int64& nHighKey)
{
    if (m_nStart > m_nEnd)
        return false;
    nLowKey = Key(m_nStart);
    nHighKey = Key(m_nStart + m_nBatch);
    m_nStart += m_nBatch;
    m_nDeleted += m_nBatch;
    return true;
}

double CTPCH_RefreshBatches::Percent() const
{
    if (m_nTotal <= 0)
        return 100.0;
    return std::min(100.0, 100.0 * static_cast<double>(m_nDeleted) / static_cast<double>(m_nTotal));
}

KXString TPCH_RefreshMessage(const KXString& table, double dPercent)
{
    KXString text;
    text.Format(L"Refresh Table %s (%3.2f%%) was completed.", table, dPercent);
    return text;
}
