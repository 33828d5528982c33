/*
 * Gives the transaction jobs their ids and captions, draws random trades and accounts, and does
 * the arithmetic for trade-id streams and holdings. The functions keep no state between calls: the
 * random source, the shares still needed and the running values belong to the caller, who passes
 * them in again each time.
 */
#include "TPCE_Transactions.h"

#include "CDS_TPCE.h"
#include "KXXact.h"

#include <cstdio>

namespace {

struct TPCE_TRANSACTION_DEF {
    int nID;
    const wchar_t* szCaption;
};

// Expanded from the same list as enumTPCETransaction, so a row's index is its enum value. The
// lookups below index it unchecked and need a value below TPCE_TRANSACTION_COUNT.
const TPCE_TRANSACTION_DEF kTransactions[TPCE_TRANSACTION_COUNT] = {
#define TPCE_TRANSACTION_DEF_ROW(position, id, caption) {id, caption},
    TPCE_TRANSACTIONS(TPCE_TRANSACTION_DEF_ROW)
#undef TPCE_TRANSACTION_DEF_ROW
};

}  // namespace

int TPCE_TransactionID(int nTransaction) { return kTransactions[nTransaction].nID; }

const wchar_t* TPCE_TransactionCaption(int nTransaction) { return kTransactions[nTransaction].szCaption; }

void TPCE_SetUpTransaction(CXact& job, int nTransaction)
{
    job.m_szXactName = kTransactions[nTransaction].szCaption;
    job.m_szXactDescription = kTransactions[nTransaction].szCaption;
    job.m_nXactKind = randomTRANSACTION;
    job.m_nXactID = kTransactions[nTransaction].nID;
}

__int64 TPCE_RandomTradeID(CRandom& random, double dScale)
{
    if (dScale < 1.0) {
        // Scale 0.5 gives 8,640,000 trades. A scale too small for one trade draws from 1 to 1,
        // which keeps the range valid.
        const int loaded = static_cast<int>(dScale * static_cast<double>(TPCE_TRADES_PER_SCALE));
        return random.GetRandomInt(1, loaded < 1 ? 1 : loaded);
    }
    // The first draw picks a trade within one scale unit, the second the unit. Scale 2.5 is cut to
    // 2 units, so ids reach 34,560,000.
    __int64 t = random.GetRandomInt(1, static_cast<int>(TPCE_TRADES_PER_SCALE));
    if (dScale > 1.0)
        t += static_cast<__int64>(random.GetRandomInt(1, static_cast<int>(dScale)) - 1) * TPCE_TRADES_PER_SCALE;
    return t;
}

int TPCE_RandomAccount(CRandom& random, int nCustomer)
{
    CECustomer customer;
    customer.SetCustomerID(nCustomer);
    const int a = random.GetRandomInt(1, customer.GetNumberOfAccounts());
    return customer.GetAccounts()[a - 1].nCAID;
}

int TPCE_TradeIDStride(int nUsers) { return nUsers < 1 ? 1 : nUsers; }

__int64 TPCE_FirstTradeID(__int64 nMax, int nUser, int nUsers, __int64 nNext)
{
    const __int64 stride = TPCE_TradeIDStride(nUsers);
    // The remainder is taken twice because % keeps the sign of a negative operand. For nMax 17 and
    // user 2 of 5, mine is 2, below is 15 and first is 17, which is not above the maximum, so it
    // becomes 22. An nNext of 27 is in the same stream and wins; 28 is not and is ignored.
    const __int64 mine = ((nUser % stride) + stride) % stride;
    const __int64 below = nMax - ((nMax % stride) + stride) % stride;
    __int64 first = below + mine;
    if (first <= nMax)
        first += stride;
    const bool sameStream = ((nNext % stride) + stride) % stride == mine;
    return sameStream && nNext > first ? nNext : first;
}

void TPCE_FormatDate(const kxDateTime& date, char* out, std::size_t size)
{
    std::snprintf(out, size, "%s", date.Format(L"%m/%d/%Y").ToUTF8().c_str());
}

void TPCE_FormatDay(const kxDateTime& date, char* out, std::size_t size)
{
    std::snprintf(out, size, "%s", date.Format(L"%Y-%m-%d").ToUTF8().c_str());
}

// Called once per holding, with nNeed carrying over what is left. Selling 100 against a holding of
// 30 closes it and leaves 70 to sell. Buying 40 against -100 takes 40 and leaves the holding at
// -60.
TPCE_HOLDING_TAKE TPCE_TakeHolding(bool bSell, __int64& nNeed, __int64 nHoldQty, double fHoldPrice, double fPrice,
                                   double& fBuyValue, double& fSellValue)
{
    TPCE_HOLDING_TAKE take;
    if (bSell) {
        take.bClosed = nHoldQty <= nNeed;
        take.nTaken = take.bClosed ? nHoldQty : nNeed;
        take.nAfter = nHoldQty - take.nTaken;
        fBuyValue += static_cast<double>(take.nTaken) * fHoldPrice;
        fSellValue += static_cast<double>(take.nTaken) * fPrice;
    } else {
        take.bClosed = nHoldQty + nNeed >= 0;
        take.nTaken = take.bClosed ? -nHoldQty : nNeed;
        take.nAfter = nHoldQty + take.nTaken;
        fSellValue += static_cast<double>(take.nTaken) * fHoldPrice;
        fBuyValue += static_cast<double>(take.nTaken) * fPrice;
    }
    nNeed -= take.nTaken;
    return take;
}

void TPCE_PutText(std::wostream& out, const char* text)
{
    // The cast through unsigned char keeps bytes above 127 positive where char is signed: 0xE9
    // becomes character 233.
    for (const char* p = text; *p; ++p)
        out.put(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
}
