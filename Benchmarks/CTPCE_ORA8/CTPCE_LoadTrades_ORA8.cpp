/*
 * Turns the trades of the initial history into array rows for two tables, where one trade can
 * yield no row or several. Trades and array rows therefore run on separate counts: SetRowData
 * ignores the row index it is given and appends at m_nPending, and SendBatch sends that many rows.
 * A batch must end in SendBatch or AbortBatch, which both set the count back to 0.
 */
#include "KXCoreStatics.h"

#include "CTPCE_LoadTables_ORA8.h"

#include "TPCE_TradeRows.h"

CTPCE_LoadTrades_ORA8::CTPCE_LoadTrades_ORA8(int nTable, const char* lpInsert, std::vector<KXC_ORA8_COLUMN> columns)
    : CXact_LoadTableBaseEx_ORA8(100, 1000), m_Columns(std::move(columns), 1000), m_nPending(0), m_nKeyRows(0)
{
    TPCE_ORA8_SetUpLoad(*this, nTable, lpInsert);
}

BOOL CTPCE_LoadTrades_ORA8::InitializeDataSet(double fScale)
{
    m_nPending = 0;
    if (!UseDataSetTable(CTB_E_TRADE::kTable, fScale) || !dynamic_cast<CTB_E_TRADE*>(m_pTable)) {
        m_pTable = nullptr;
        return FALSE;
    }
    return TRUE;
}

bool CTPCE_LoadTrades_ORA8::SendBatch(int k, const CLoadBlock& block, int nLoaded, __int64 nTotal)
{
    (void)k;
    // The row count replaces k, while nLoaded passes through unchanged: 100 trades with 92 cash
    // trades among them send 92 rows. Clearing the count before the send makes the next batch
    // start at array row 0 even if this one fails.
    const int rows = m_nPending;
    m_nPending = 0;
    return CXact_LoadTableBaseEx_ORA8::SendBatch(rows, block, nLoaded, nTotal);
}

void CTPCE_LoadTrades_ORA8::AbortBatch(int k, bool bCancelled)
{
    m_nPending = 0;
    CXact_LoadTableBaseEx_ORA8::AbortBatch(k, bCancelled);
}

CXact_Load_E_CASH_TRANSACTION_ORA8::CXact_Load_E_CASH_TRANSACTION_ORA8()
    : CTPCE_LoadTrades_ORA8(TPCE_T_E_CASH_TRANSACTION,
                            "INSERT INTO E_CASH_TRANSACTION(CT_T_ID, CT_DTS, CT_AMT, CT_NAME) VALUES (:ct_t_id, "
                            "TO_DATE(:ct_dts,'mm/dd/YYYY'), :ct_amt, :ct_name)",
                            TPCE_ORA8_COLUMNS(TPCE_ORA8_E_CASH_TRANSACTION_COLUMNS))
{
}

BOOL CXact_Load_E_CASH_TRANSACTION_ORA8::SetRowData(int nRowIndex, __int64 nKey)
{
    (void)nRowIndex;
    E_CASH_TRANSACTION_ROW row;
    // Cleared first, so RowCount answers 0 for a trade that makes no row.
    m_nKeyRows = 0;
    // A trade that is not a cash trade has no row.
    if (!TPCE_MakeCashTransaction(nKey, m_dScale, row))
        return TRUE;
    if (m_nPending >= m_Columns.Rows())
        return FALSE;
    TPCE_ORA8_Fill(row, m_Columns.At(m_nPending++));
    m_nKeyRows = 1;
    return TRUE;
}

CXact_Load_E_TRADE_HISTORY_ORA8::CXact_Load_E_TRADE_HISTORY_ORA8()
    : CTPCE_LoadTrades_ORA8(TPCE_T_E_TRADE_HISTORY,
                            "INSERT INTO E_TRADE_HISTORY(TH_T_ID, TH_DTS, TH_ST_ID) VALUES (:th_t_id, "
                            "TO_DATE(:th_dts,'mm/dd/YYYY'), :th_st_id)",
                            TPCE_ORA8_COLUMNS(TPCE_ORA8_E_TRADE_HISTORY_COLUMNS)),
      m_nLastTrade(0)
{
}

int CXact_Load_E_TRADE_HISTORY_ORA8::GenerateRecord(__int64 nTradeID, TRADE_HISTORY_ROW* pRow)
{
    return TPCE_GenerateTradeHistory(nTradeID, pRow);
}

BOOL CXact_Load_E_TRADE_HISTORY_ORA8::SetRowData(int nRowIndex, __int64 nKey)
{
    (void)nRowIndex;
    TRADE_HISTORY_ROW rows[3];
    const int n = GenerateRecord(nKey, rows);
    m_nKeyRows = 0;
    // Checked before the first row is written, so a trade is never split: with 998 rows pending in
    // 1000, a trade of three is refused whole.
    if (m_nPending + n > m_Columns.Rows())
        return FALSE;
    m_nKeyRows = n;
    for (int i = 0; i < n; ++i)
        TPCE_ORA8_Fill(rows[i], m_Columns.At(m_nPending++));
    m_nLastTrade = nKey;
    return TRUE;
}

bool CXact_Load_E_TRADE_HISTORY_ORA8::IsBatchFull(int k)
{
    (void)k;
    const int nBatchRows = RowsPerCommit();
    // Looks ahead to the next id, so it relies on a batch's trades being consecutive. At 100 rows
    // per commit with 98 pending, a next trade of three rows sends the batch, one of two still
    // fits.
    return m_nPending >= nBatchRows || (m_nPending > 0 && m_nPending + TPCE_TradeHistoryRows(m_nLastTrade + 1) > nBatchRows);
}
