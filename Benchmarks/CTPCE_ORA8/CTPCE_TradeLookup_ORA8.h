// Trade-Lookup: one of four frames over a list of trades (E_TradeList):
// twenty random trades, an account's or a security's trades in a date range,
// or the holding history of an account's first trade from a date on.
#pragma once

#include "CTPCE_Tran_ORA8.h"

class CXact_Tran_TradeLookup_ORA8 : public CTPCE_Tran_Base_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_TradeLookup_ORA8);

public:
    static constexpr int kTrades = 20;

    CXact_Tran_TradeLookup_ORA8();
    BOOL Execute() override;

    BOOL ExecuteFrame1();
    BOOL ExecuteFrame2();
    BOOL ExecuteFrame3();
    BOOL ExecuteFrame4();
    // Reads the four cursors of frames 1 to 3.
    BOOL FetchTradeLookupOutput();

    CKXOraStatement m_pFrame1Stmt, m_pFrame2Stmt, m_pFrame3Stmt, m_pFrame4Stmt;
    double m_fTradeID[kTrades];
    int m_nMaxTrades;
    CKXOraStatement m_pTCursor;
    char m_szExecName[65];
    CKXOraStatement m_pSECursor;
    char m_szSECashType[41];
    CKXOraStatement m_pCTCursor;
    double m_fCTAmount;
    CKXOraStatement m_pTHCursor;
    char m_szTHDTS[25];
    int m_nAcctID;
    char m_szStartTradeDate[13];
    char m_szEndTradeDate[13];
    char m_szSymbol[16];
    CKXOraStatement m_pHHCursor;
    double m_fHH_H_T_ID;
    double m_fHH_T_ID;
    int m_nBeforeQty;
    int m_nAfterQty;

protected:
    BOOL PrepareStatements() override;

private:
    // Starts the timer and executes a frame's block: false (reported, timer
    // ended) when it failed.
    bool RunFrame(CKXOraStatement& stmt);
};
