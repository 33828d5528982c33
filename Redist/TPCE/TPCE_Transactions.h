// The ten TPC-E transactions as both TPC-E plug-ins run them: ids, captions,
// the draws they make alike and the trade-id stream of new trades.
#pragma once

#include "KXTypes.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <type_traits>

class CRandom;
class CXact;
class kxDateTime;

// The transactions in id order: X(position, id, caption).
#define TPCE_TRANSACTIONS(X)                                                   \
    X(TPCE_TRAN_BROKER_VOLUME, 801, L"Broker-Volume Transaction")              \
    X(TPCE_TRAN_CUSTOMER_POSITION, 802, L"CustomerPosition Transaction")       \
    X(TPCE_TRAN_MARKET_FEED, 803, L"MarketFeed Transaction")                   \
    X(TPCE_TRAN_MARKET_WATCH, 804, L"MarketWatch Transaction")                 \
    X(TPCE_TRAN_SECURITY_DETAIL, 805, L"SecurityDetail Transaction")           \
    X(TPCE_TRAN_TRADE_LOOKUP, 806, L"TradeLookup Transaction")                 \
    X(TPCE_TRAN_TRADE_ORDER, 807, L"TradeOrder Transaction")                   \
    X(TPCE_TRAN_TRADE_RESULT, 808, L"TradeResult Transaction")                 \
    X(TPCE_TRAN_TRADE_STATUS, 809, L"TradeStatus Transaction")                 \
    X(TPCE_TRAN_TRADE_UPDATE, 810, L"TradeUpdate Transaction")

enum enumTPCETransaction {
#define TPCE_TRANSACTION_POSITION(position, id, caption) position,
    TPCE_TRANSACTIONS(TPCE_TRANSACTION_POSITION)
#undef TPCE_TRANSACTION_POSITION
    TPCE_TRANSACTION_COUNT
};

// Job id of the transaction at nTransaction.
int TPCE_TransactionID(int nTransaction);
// Its caption (both captions of the job).
const wchar_t* TPCE_TransactionCaption(int nTransaction);
// Sets the job's id, both captions and kind (a random transaction).
void TPCE_SetUpTransaction(CXact& job, int nTransaction);

// Trades of the loaded population per unit of scale.
constexpr __int64 TPCE_TRADES_PER_SCALE = 17280000;

// A trade of the loaded population: t = GetRandomInt(1, 17,280,000), and
// above scale 1 t += (GetRandomInt(1, (int)scale) - 1) x 17,280,000. Below
// scale 1, where only scale x 17,280,000 trades are loaded, t is drawn from
// those.
__int64 TPCE_RandomTradeID(CRandom& random, double dScale);

// The id of account GetRandomInt(1, n) of the n accounts of the customer.
int TPCE_RandomAccount(CRandom& random, int nCustomer);

// Where a user's trade-id stream goes on after reading the table's maximum
// id nMax: the ids of user nUser of nUsers are those equal to nUser modulo
// nUsers, so no two users ever give out the same id in a run; the stream
// takes the first such id above nMax, or nNext when the stream is already
// further.
__int64 TPCE_FirstTradeID(__int64 nMax, int nUser, int nUsers, __int64 nNext);
// The step between two ids of one user's stream: nUsers, at least 1.
int TPCE_TradeIDStride(int nUsers);

// date as "%m/%d/%Y" into out (size bytes, always NUL-terminated).
void TPCE_FormatDate(const kxDateTime& date, char* out, std::size_t size);
// date as "%Y-%m-%d" into out (size bytes, always NUL-terminated).
void TPCE_FormatDay(const kxDateTime& date, char* out, std::size_t size);

// What an order of nNeed shares takes from one holding of nHoldQty shares
// bought or sold at fHoldPrice: a sell (bSell) closes long holdings, a buy
// covers short ones (nHoldQty < 0). The shares taken are valued at the
// holding's price and at the order's price fPrice and added to the buy and
// sell values (a sell: buy value at the holding's price, sell value at the
// order's; a buy the other way round), and nNeed is lowered by them.
struct TPCE_HOLDING_TAKE {
    __int64 nTaken;    // shares taken from the holding
    __int64 nAfter;    // the holding's quantity afterwards
    bool bClosed;      // the order uses the whole holding
};
TPCE_HOLDING_TAKE TPCE_TakeHolding(bool bSell, __int64& nNeed, __int64 nHoldQty, double fHoldPrice, double fPrice,
                                   double& fBuyValue, double& fSellValue);

// A narrow text on a wide stream, each byte one character.
void TPCE_PutText(std::wostream& out, const char* text);

// One result line: the fields separated by tabs, ended and flushed.
template <class... Fields>
void TPCE_WriteResultLine(std::wostream& out, const Fields&... fields)
{
    bool first = true;
    auto put = [&](const auto& field) {
        using Field = std::decay_t<decltype(field)>;
        if (!first)
            out << L'\t';
        first = false;
        if constexpr (std::is_convertible_v<const Field&, const char*>)
            TPCE_PutText(out, field);
        else if constexpr (std::is_same_v<Field, std::string>)
            TPCE_PutText(out, field.c_str());
        else
            out << field;
    };
    (put(fields), ...);
    out << L'\n' << std::flush;
}
