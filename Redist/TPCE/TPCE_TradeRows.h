// Rows that the TPC-E loaders of both plug-ins derive from a trade id of the
// initial trade history (ids 1 to scale x 17,280,000) rather than take from
// a table generator.
#pragma once

#include "CDS_TPCE.h"

// The status rows of a trade into pRows[0..n-1] (the caller provides three),
// each dated now; n is returned: SBMT and CMPT when the id modulo 100 is at
// most 60, else PNDG, SBMT and CMPT.
int TPCE_GenerateTradeHistory(__int64 nTradeID, TRADE_HISTORY_ROW* pRows);
// The number of status rows of a trade (2 or 3).
inline int TPCE_TradeHistoryRows(__int64 nTradeID) { return nTradeID % 100 > 60 ? 3 : 2; }

// The cash transaction of a trade, made by CETrade at the scale: its
// completion date, its total price (negative for a buy) and the name
// "<type name> <quantity> shares of <symbol>" cut to the column. false when
// the trade is not a cash trade (it has no cash transaction).
bool TPCE_MakeCashTransaction(__int64 nTradeID, double fScale, E_CASH_TRANSACTION_ROW& row);
