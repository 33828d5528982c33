// Trade-Result: completes a trade. Reads a random trade of the loaded
// population, its type and the account's holding summary (frame 1), books
// the trade into the holdings (frame 2), taxes the trade read (frame 3),
// reads the commission rate (frame 4), records the completion (frame 5) and
// the settlement and cash (frame 6) under a new id of the user's trade-id
// stream, and commits.
#pragma once

#include "CTPCE_Tran_ORA8.h"
#include "KXDateTime.h"
#include "KXRandom.h"

class CXact_Tran_TradeResult_ORA8 : public CTPCE_Tran_Base_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_TradeResult_ORA8);

public:
    CXact_Tran_TradeResult_ORA8();

    BOOL PreIteration() override;
    BOOL Execute() override;

    BOOL ExecuteFrame1();
    BOOL ExecuteFrame2();
    BOOL ExecuteFrame3();
    BOOL ExecuteFrame4();
    BOOL ExecuteFrame5();
    BOOL ExecuteFrame6();

    CRandGen m_rand;
    CKXOraStatement m_pDirectStmt;
    double m_fTradeID;
    __int64 m_nAcctID;
    double m_dCharge;
    __int64 m_nHsQty;
    int m_nIsLifo;
    int m_nStatus;
    char m_szSymbol[16];
    int m_nTradeIsCash;
    __int64 m_nTradeQty;
    int m_nIsMarket;
    int m_nIsSell;
    char m_szTradeTypeName[13];
    char m_szTradeTypeID[5];
    CKXOraStatement m_pCustAcctCur;
    CKXOraStatement m_pHoldListCur;
    __int64 m_nBrokerID;
    double m_dBuyValue;
    __int64 m_nCustomerID;
    double m_dSellValue;
    int m_nTaxStatus;
    double m_dTradePrice;
    char m_szTradeDate[13];
    kxDateTime m_Date;
    double m_dTaxAmount;
    CKXOraStatement m_pFrame3Stmt1;
    CKXOraStatement m_pFrame3Stmt2;
    double m_dCommRate;
    char m_szSecurityName[71];
    CKXOraStatement m_pFrame5Stmt;
    double m_dCommAmount;           // money: kept with its cents
    char m_szCompleteID[5];
    char m_szDueDate[13];
    double m_dSeAmount;
    double m_dCustomerBal;

protected:
    BOOL PrepareStatements() override;

private:
    BOOL InitFrame2();
    BOOL InitFrame3();
    BOOL InitFrame5();
    // Frame 2: reads the account's summary of the symbol again, locked
    // until the transaction ends, into m_nHsQty (0 without a row).
    bool LockSummary();
    // Frame 2: the sell and the buy walk over the holdings; false when the
    // transaction ended.
    bool BookSell(__int64 nNewID);
    bool BookBuy(__int64 nNewID);
    // Opens the hold list and walks it while shares are needed.
    bool WalkHoldings(bool bSell, __int64 nNewID, __int64& nNeed);
    // A new holding of nQty shares (and its history row) under the new id.
    bool NewHolding(bool bSell, __int64 nNewID, __int64 nQty);
    bool SendSummary(const wchar_t* szFormat, const wchar_t* szError, std::initializer_list<__int64> numbers);
};
