// Trade-Status: an account's owner and broker and its latest 50 trades.
#pragma once

#include "CTPCE_Tran_ORA8.h"

class CXact_Tran_TradeStatus_ORA8 : public CTPCE_Tran_Base_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_TradeStatus_ORA8);

public:
    CXact_Tran_TradeStatus_ORA8();
    BOOL Execute() override;

    CKXOraStatement m_pFrame1Stmt;
    // Bound into the block of m_pFrame1Stmt, which opens both; they can be fetched only after it
    // has run.
    CKXOraStatement m_pCustomerCursor, m_pTCursor;
    // Bound to :acct_id, so it is set before each run.
    int m_nAccountID;
    char m_szLastName[31], m_szFirstName[31], m_szBrokerName[101];
    double m_fCharge;
    char m_szTExecName[65], m_szExecName[101], m_szSName[71], m_szSTName[11], m_szSymbol[16];

protected:
    BOOL PrepareStatements() override;
};
