#include "TPCE_Refresh.h"

#include "CDS_TPCE.h"

#include <algorithm>

__int64 TPCE_RowsAtScale(int nTable, double fScale)
{
    if (!(fScale > 0.0))
        return 0;
    CDS_TPCE dataSet;
    dataSet.SetBenchmarkScale(fScale);
    const PDNTable* table = dataSet.GetTable(nTable);
    return table ? table->GetRowCount() : 0;
}

TPCE_KEY_RANGE TPCE_RefreshRange(const TPCE_REFRESH_DEF& def, double f0, double f1)
{
    const __int64 keys = def.keysPerCustomer > 0 ? def.keysPerCustomer : 1;
    return {TPCE_RowsAtScale(def.countTable, f0) * keys, TPCE_RowsAtScale(def.countTable, f1) * keys};
}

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

double CTPCE_RefreshBatches::Percent() const
{
    if (m_nTotal <= 0)
        return 100.0;
    return std::min(100.0, 100.0 * static_cast<double>(m_nDone) / static_cast<double>(m_nTotal));
}

TPCE_SYMBOL_RANGE TPCE_SymbolRange(const TPCE_KEY_RANGE& range)
{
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
