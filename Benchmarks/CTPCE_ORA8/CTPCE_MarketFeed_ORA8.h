// Market-Feed: a ticker of 20 price changes; each moves the security's last
// trade and submits the pending limit orders it triggers, and is committed
// on its own.
#pragma once

#include "CTPCE_Tran_ORA8.h"
#include "KXRandom.h"

class CXact_Tran_MarketFeed_ORA8 : public CTPCE_Tran_Base_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_MarketFeed_ORA8);

public:
    static constexpr int kTicker = 20;

    CXact_Tran_MarketFeed_ORA8();
    BOOL Execute() override;

    CKXOraStatement m_pTradeReqStmt;
    CKXOraStatement m_pExecDirStmt;
    char m_szSymbol[16];
    char m_szLimitBuy[4], m_szLimitSell[4], m_szStopLoss[4];
    char m_szSubmitStatus[5];
    double m_dPrice;
    long m_nTradeQty;
    int m_nRowUpdated;
    char m_szTradeDate[13];
    CRandGen m_randGen;
    char m_szSymbols[kTicker][16];
    double m_dPrices[kTicker];
    long m_nTradeQtys[kTicker];

protected:
    BOOL PrepareStatements() override;

private:
    // One fetched request.
    struct Request {
        double fTradeID = 0;
        double fBidPrice = 0;
        char szTypeID[4] = {};
        __int64 nQty = 0;
    };

    BOOL ExecuteFrame1();
    // Moves the last trade of ticker entry i; false when the transaction failed.
    bool UpdateLastTrade(int i);
    // Submits the triggered requests of the current symbol; false when the
    // transaction failed or was cancelled.
    bool SubmitRequests(Request& r);
};
