// Market-Watch: the change in market capitalisation of a list of securities
// (a customer's watch list, an account's holdings or a range of companies of
// an industry) between a past closing day and their last trades.
#pragma once

#include "CTPCE_Tran_ORA8.h"

class CXact_Tran_MarketWatch_ORA8 : public CTPCE_Tran_Base_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_MarketWatch_ORA8);

public:
    CXact_Tran_MarketWatch_ORA8();
    BOOL Execute() override;

    CKXOraStatement m_pFrame1Stmt;
    CKXOraStatement m_pLastTradeStmt, m_pDailyMarketStmt, m_pSecurityStmt;
    CKXOraStatement m_pStockListStmt;
    int m_nCustomerID;
    int m_nAccountID;
    char m_szIndustryName[50];
    int m_nStartingCOID, m_nEndingCOID;
    char m_szDMDate[12];
    char m_szSymbol[16];
    double m_fOldMktCap, m_fNewMktCap, m_fPctChange;

protected:
    BOOL PrepareStatements() override;

private:
    void DrawInputs();
    // The three values of the current symbol; false when a statement failed
    // (reported, broken, timer ended).
    bool ReadSymbol(double& fPrice, double& fShares, double& fClose);
};
