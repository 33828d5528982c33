// Trade-Order: one new order of a customer's account: the account, customer
// and broker (frame 1), the executor's permission (frame 2), the security,
// price and estimate against the holdings (frame 3), the trade, request and
// history rows under a new id of the user's trade-id stream (frame 4), then
// a commit, or a rollback for one order in a hundred.
#pragma once

#include "CTPCE_Tran_ORA8.h"
#include "KXRandom.h"

class CXact_Tran_TradeOrder_ORA8 : public CTPCE_Tran_Base_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_TradeOrder_ORA8);

public:
    CXact_Tran_TradeOrder_ORA8();

    BOOL PreIteration() override;
    BOOL Execute() override;

    BOOL ExecuteFrame1();
    BOOL ExecuteFrame2();
    BOOL ExecuteFrame3();
    BOOL ExecuteFrame4();

    CKXOraStatement m_pFrame2Stmt;
    CKXOraStatement m_pFrame4Stmt;
    CRandGen m_rand;
    CKXOraStatement m_pDirectStmt;
    char m_szExecFirstName[31];
    char m_szExecLastName[31];
    char m_szExecTaxId[21];
    char m_szExecName[48];
    std::string m_szFrame1SQL;
    char m_szCaName[51];
    int m_nBrokerId;
    int m_nCustId;
    int m_nTaxSt;
    int m_nAcctId;
    char m_szFirstName[31];
    char m_szLastName[31];
    int m_nTier;
    char m_szTaxId[21];
    char m_szBrokerName[101];
    char m_szApACL[5];
    std::string m_szFrame2SQL;
    int m_nHasRows;
    CKXOraStatement m_pHoldListCur;
    char m_szSymbol[16];
    __int64 m_nCompanyID;
    char m_szCompanyName[61];
    char m_szExchangeId[7];
    char m_szSymbolName[71];
    char m_szIssue[7];
    char m_szTradeTypeId[4];
    double m_dMarketPrice;
    double m_dRequestPrice;
    int m_nIsMarket;
    int m_nIsSell;
    __int64 m_nTradeQty;
    double m_dBuyValue;
    double m_dSellValue;
    double m_dTaxAmount;
    double m_dCommRate;
    double m_dChargeAmt;
    double m_dAcctBalance;
    double m_dCustAssets;
    int m_nIsLifo;
    int m_nTaxStatus;
    int m_nTypeIsMargin;
    __int64 m_dNeedQty;
    char m_szStatusID[5];
    char m_szPendingID[5];
    char m_szSubmitID[5];
    double m_fTradeID;
    char m_szIsCash[2];
    double m_dCommAmt;
    // T_LIFO as the loaders write it: "Y" for LIFO, "N" for FIFO (bind).
    char m_szIsLifo[2];

protected:
    BOOL PrepareStatements() override;

private:
    BOOL InitialFrame2();
    BOOL InitialFrame4();
    // Draws the security and the shape of the order.
    void DrawOrder();
    // Frame 3 in steps; false when the transaction ended.
    bool ResolveSecurity(__int64& nCompanyID);
    bool EstimateHoldings();
    bool EstimateTax();
    bool ReadCharges();
    bool ReadAssets();
};
