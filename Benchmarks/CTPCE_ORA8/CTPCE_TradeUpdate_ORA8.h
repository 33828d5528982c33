// Trade-Update: one of three frames that read up to 20 trades, change a few
// of them and commit: the executor names of random trades (frame 1), the
// settlement cash types of an account's trades (frame 2) or the cash
// transaction names of a security's trades (frame 3). Every trade handled is
// read with its settlement, cash transaction and history.
#pragma once

#include "CTPCE_Tran_ORA8.h"

class CXact_Tran_TradeUpdate_ORA8 : public CTPCE_Tran_Base_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_TradeUpdate_ORA8);

public:
    static constexpr int kTrades = 20;

    CXact_Tran_TradeUpdate_ORA8();
    BOOL Execute() override;

    BOOL ExecuteFrame1();
    BOOL ExecuteFrame2();
    BOOL ExecuteFrame3();
    // The readers of the trade in m_fTradeID: 1 to go on, 0 when the
    // transaction has ended.
    BOOL FetchSettlement();
    BOOL FetchCashTrans();
    BOOL FetchTradeHistory();
    // The first row of an amount, a date and a name of nNameSize bytes.
    BOOL FetchAmountRow(CKXOraStatement& stmt, sb4 nNameSize, const wchar_t* szExecute, const wchar_t* szFetch);

    int m_nMaxTrades;
    CKXOraStatement m_pTradeHisotryStmt;
    CKXOraStatement m_pCashTranStmt;
    CKXOraStatement m_pSettlementStmt;
    CKXOraStatement m_pFrame1Stmt;
    CKXOraStatement m_pFrame1JoinStmt;
    int m_nNumFound;
    int m_nNumUpdated;
    int m_nMaxUpdates;
    double m_fTradeID;
    CKXOraStatement m_pFrame2TradeStmt;
    CKXOraStatement m_pFrame2UpdateSettStmt;
    __int64 m_nAcctID;
    __int64 m_nIsCash;
    __int64 m_nRowsUpdated;
    char m_szStartDts[13];
    char m_szEndDts[13];
    CKXOraStatement m_pFrame3Stmt;
    CKXOraStatement m_pUpdateCashTranStmt;
    char m_szSymbol[16];
    char m_szSymbName[71];
    char m_szTradeType[13];
    __int64 m_nQty;

protected:
    BOOL PrepareStatements() override;

private:
    BOOL InitFrame1();
    BOOL InitFrame2();
    BOOL InitFrame3();
    // The trades of a frame 2 or 3 query, fetched at once: their number, or
    // -1 when the transaction failed.
    int FetchTrades(CKXOraStatement& stmt, const wchar_t* szFetch);
};
