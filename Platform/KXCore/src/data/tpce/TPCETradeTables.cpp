// Generators of the trade side of TPC-E, all derived from CETrade: trades,
// settlements, cash transactions, trade history and the holdings.
#include "data/tpce/TPCEData.h"

#include <algorithm>
#include <cmath>

using namespace tpce;

namespace {

constexpr __int64 kTradesPerUnit = 17280000;
// Trades 100h+1 .. 100h+100 have 60 x 2 + 39 x 3 + 2 history rows.
constexpr __int64 kHistoryRowsPer100 = 239;

// History rows of trades 1..n.
__int64 HistoryRows(__int64 n)
{
    if (n < 1)
        return 0;
    // A started hundred counts two rows for each of its first 60 trades and three for each one
    // after. For n = 175 this is 239 + 2 * 60 + 3 * 15 = 404. The last trade of a hundred has
    // remainder 0 and two rows, which the 239 already includes.
    const __int64 r = n % 100;
    return n / 100 * kHistoryRowsPer100 + 2 * std::min<__int64>(r, 60) + 3 * std::max<__int64>(r - 60, 0);
}

} // namespace

TPCE_TABLE_BASICS(E_TRADE, kTradesPerUnit, true, TPCE().GetTradeCount())

BOOL CTB_E_TRADE::Generate(__int64 nID, E_TRADE_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    // The object is reused per thread, so the reference holds this trade only until the thread
    // makes another one. Copy what is needed before calling Trade again.
    const CETrade& trade = Trade(nID, TPCE().GetBenchmarkScale());
    row.T_ID = nID;
    row.T_DTS = TradeDate(trade);
    Put(row.T_ST_ID, trade.m_szStatusID);
    Put(row.T_TT_ID, trade.m_szTradeTypeID);
    row.T_IS_CASH = trade.m_bIsCash;
    Put(row.T_S_SYMB, trade.m_szSymb);
    row.T_QTY = trade.m_nQty;
    row.T_BID_PRICE = trade.m_fBidPrice;
    row.T_CA_ID = trade.m_nCA_ID;
    Put(row.T_EXEC_NAME, trade.m_szExecName);
    row.T_TRADE_PRICE = trade.m_fTradePrice;
    row.T_CHRG = trade.m_fCharge;
    row.T_COMM = trade.m_fCommission;
    row.T_TAX = trade.m_fTax;
    row.T_LIFO = trade.m_bLIFO;
    return TRUE;
}

// One settlement per trade; the amount is the trade's total price.
TPCE_TABLE_BASICS(E_SETTLEMENT, kTradesPerUnit, true, TPCE().GetTradeCount())

BOOL CTB_E_SETTLEMENT::Generate(__int64 nID, E_SETTLEMENT_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    const CETrade& trade = Trade(nID, TPCE().GetBenchmarkScale());
    row.SE_T_ID = nID;
    Put(row.SE_CASH_TYPE, trade.m_bIsCash ? "Cash Account" : "Margin");
    // Two calendar days; weekends are not skipped.
    row.SE_CASH_DUE_DATE = DaysAfter(TradeDate(trade), 2);
    // Rounded to a whole amount, while CT_AMT of the cash transaction takes the same total price
    // unrounded.
    row.SE_AMT = static_cast<int>(std::lround(trade.GetTotalPrice()));
    return TRUE;
}

TPCE_TABLE_BASICS(E_CASH_TRANSACTION, kTradesPerUnit, true, TPCE().GetTradeCount())

BOOL CTB_E_CASH_TRANSACTION::Generate(__int64 nID, E_CASH_TRANSACTION_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    const CETrade& trade = Trade(nID, TPCE().GetBenchmarkScale());
    // Margin trades have no cash transaction. GetRowCount still counts every trade, so it is the
    // highest row number to try, and FALSE within that range means a gap, not the end of the
    // table.
    if (!trade.m_bIsCash)
        return FALSE;
    row.CT_T_ID = nID;
    row.CT_DTS = TradeDate(trade);
    row.CT_AMT = trade.GetTotalPrice();
    std::snprintf(row.CT_NAME, sizeof row.CT_NAME, "%s %d shares of %s",
                  szTradeTypeNames[trade.m_nTradeTypeIndex], trade.m_nQty, trade.m_szSymb.c_str());
    return TRUE;
}

// The base count is 172800 hundreds of 239 rows, 41299200 per scale unit.
CTB_E_TRADE_HISTORY::CTB_E_TRADE_HISTORY(const CDS_TPCE* p)
    : CTB_E_Table(p, HistoryRows(kTradesPerUnit), true)
{
}
CTB_E_TRADE_HISTORY::~CTB_E_TRADE_HISTORY() = default;
__int64 CTB_E_TRADE_HISTORY::GetRowCount() const { return HistoryRows(TPCE().GetTradeCount()); }

BOOL CTB_E_TRADE_HISTORY::Generate(__int64 nID, TRADE_HISTORY_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    // Rows counted from trade 0, which would have had 2.
    const __int64 x = nID + 1;
    // The place within a block of 239 rows that starts with the trade whose number is a multiple
    // of 100. Its 61 two-row trades, remainders 0..60, fill places 0..121. Row 1 gives x = 2 and
    // so the first row of trade 1; row 238 gives x = 239, place 0 of the next block, the first row
    // of trade 100.
    const __int64 o = x % kHistoryRowsPer100;
    __int64 m;
    int k, n;
    if (o < 122) {   // remainders 0..60: two rows each
        m = o / 2;
        k = static_cast<int>(o % 2);
        n = 2;
    } else {         // remainders 61..99: three rows each
        // Row 123 has place 124: m = 61 + 2 / 3 = 61 and k = 2, the last of the three rows of
        // trade 61.
        m = 61 + (o - 122) / 3;
        k = static_cast<int>((o - 122) % 3);
        n = 3;
    }
    // The first index is the row count less 2. The third entry of the two-row list only fills the
    // array, as k stays below n.
    static const char* const kStatuses[2][3] = {{"SBMT", "CMPT", ""}, {"PNDG", "SBMT", "CMPT"}};
    row.nTradeID = x / kHistoryRowsPer100 * 100 + m;
    // The date does not depend on k: all history rows of a trade carry its start time.
    row.dtDate = CETrade::StartDateTime(row.nTradeID, TPCE().GetBenchmarkScale());
    Put(row.szType, kStatuses[n - 2][k]);
    return TRUE;
}

// ---------------------------------------------------------------------------

TPCE_TABLE_BASICS(E_HOLDING_HISTORY, kTradesPerUnit, true, TPCE().GetTradeCount())

BOOL CTB_E_HOLDING_HISTORY::Generate(__int64 nID, E_HOLDING_HISTORY_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    const CETrade& trade = Trade(nID, TPCE().GetBenchmarkScale());
    // Types 0 and 4 buy; 1, 2 and 3 are those E_TRADE_TYPE marks as sells. The sign of
    // HH_AFTER_QTY follows from this.
    const bool bBuy = trade.m_nTradeTypeIndex == 0 || trade.m_nTradeTypeIndex == 4;
    row.HH_H_T_ID = nID;
    row.HH_T_ID = nID;
    row.HH_BEFORE_QTY = 0;
    row.HH_AFTER_QTY = bBuy ? trade.m_nQty : -trade.m_nQty;
    return TRUE;
}

// Makes the row in the cursor and, as a side effect, adds up the holdings while rows are made in
// sequence. After rows 1, 2, 3 the map covers trades 1..3; making row 2 again or jumping to row 7
// leaves it as it is, and only row 4 extends it.
BOOL CTB_E_HOLDING_HISTORY::MakeRow(__int64 nID)
{
    HoldingCursor& c = static_cast<HoldingCursor&>(RowCursor());
    if (!Generate(nID, c.m_Row))
        return FALSE;
    c.m_nNextID = nID + 1;
    // Row 1 starts the sum anew. This must come before the next test, which then sees 0 + 1 and
    // adds trade 1.
    if (nID == 1) {
        c.m_Holdings.clear();
        c.m_nThrough = 0;
    }
    if (nID == c.m_nThrough + 1) {
        AddHolding(c.m_Holdings, Trade(nID, TPCE().GetBenchmarkScale()));
        c.m_nThrough = nID;
    }
    return TRUE;
}

// The map and m_nThrough are cleared together, since the map has to hold exactly the trades
// 1..m_nThrough.
void CTB_E_HOLDING_HISTORY::Reset()
{
    CTB_E_Table::Reset();
    HoldingCursor& c = static_cast<HoldingCursor&>(RowCursor());
    c.m_Holdings.clear();
    c.m_nThrough = 0;
}

// Returns the cursor's own map, not a copy: later calls of MakeRow or Reset change it.
// GetHoldingsThrough tells the last trade it includes.
const CHoldingMap& CTB_E_HOLDING_HISTORY::GetHoldings() const
{
    return static_cast<HoldingCursor&>(RowCursor()).m_Holdings;
}

__int64 CTB_E_HOLDING_HISTORY::GetHoldingsThrough() const
{
    return static_cast<HoldingCursor&>(RowCursor()).m_nThrough;
}

std::string CTB_E_HOLDING_HISTORY::HoldingKey(int nCAID, const std::string& strSymb)
{
    char key[16];
    // Zero padding to 11 places makes the text order of keys follow the account number, then the
    // symbol. Account 42 gives "00000000042" before the symbol.
    std::snprintf(key, sizeof key, "%011d", nCAID);
    return key + strSymb;
}

// The holdings are not a fixed number per scale unit: base count 0.
CTB_E_HOLDING::CTB_E_HOLDING(const CDS_TPCE* p) : CTB_E_Table(p, 0, true) {}
CTB_E_HOLDING::~CTB_E_HOLDING() = default;

// Needs the holdings of the whole history, so the first call at a scale has to build them; later
// calls at that scale use the kept result.
__int64 CTB_E_HOLDING::GetRowCount() const
{
    const CDS_TPCE& set = TPCE();
    return static_cast<__int64>(set.Shared().GetHoldings(set.GetBenchmarkScale(), set.GetTradeCount())->rows.size());
}

BOOL CTB_E_HOLDING::Generate(__int64 nID, E_HOLDING_ROW& row) const
{
    const CDS_TPCE& set = TPCE();
    // Holding the shared pointer keeps these rows alive while they are read, even if another
    // thread asks for a different scale meanwhile.
    const auto holdings = set.Shared().GetHoldings(set.GetBenchmarkScale(), set.GetTradeCount());
    if (nID < 1 || nID > static_cast<__int64>(holdings->rows.size()))
        return FALSE;
    row = holdings->rows[static_cast<size_t>(nID - 1)];
    return TRUE;
}

CTB_E_HOLDING_SUMMARY::CTB_E_HOLDING_SUMMARY(const CDS_TPCE* p) : CTB_E_Table(p, 0, true) {}
CTB_E_HOLDING_SUMMARY::~CTB_E_HOLDING_SUMMARY() = default;

__int64 CTB_E_HOLDING_SUMMARY::GetRowCount() const
{
    const CDS_TPCE& set = TPCE();
    return static_cast<__int64>(
        set.Shared().GetHoldings(set.GetBenchmarkScale(), set.GetTradeCount())->summary.size());
}

BOOL CTB_E_HOLDING_SUMMARY::Generate(__int64 nID, E_HOLDING_SUMMARY_ROW& row) const
{
    const CDS_TPCE& set = TPCE();
    const auto holdings = set.Shared().GetHoldings(set.GetBenchmarkScale(), set.GetTradeCount());
    if (nID < 1 || nID > static_cast<__int64>(holdings->summary.size()))
        return FALSE;
    // The summary stores indices into rows, leaving out quantities of 0, so its row numbers differ
    // from those of E_HOLDING. With summary {0, 2}, row 2 here is rows[2], the third holding.
    const E_HOLDING_ROW& h = holdings->rows[holdings->summary[static_cast<size_t>(nID - 1)]];
    row.HS_CA_ID = h.iCAID;
    Put(row.HS_S_SYMB, h.strSymb);
    row.HS_QTY = h.iQTY;
    return TRUE;
}
