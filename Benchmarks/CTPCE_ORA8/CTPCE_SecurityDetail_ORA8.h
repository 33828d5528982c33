// Security-Detail: one security's company and exchange, last trade,
// financial and market history, news and competitors, read through six ref
// cursors of one block.
#pragma once

#include "CTPCE_Tran_ORA8.h"

class CXact_Tran_SecurityDetail_ORA8 : public CTPCE_Tran_Base_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_SecurityDetail_ORA8);

public:
    CXact_Tran_SecurityDetail_ORA8();
    BOOL Execute() override;

    CKXOraStatement m_pFrame1Stmt;
    CKXOraStatement m_pInfoCursor, m_pLastTradeCursor, m_pFinancialCursor, m_pDMCursor, m_pNewsCursor,
        m_pCompanyCursor;
    char m_szSymbol[15];
    int m_nCompanyID;
    int m_nAccessLOB;
    int m_nMaxRows;
    char m_szSName[71];
    int m_nSCompanyID;
    double m_fLTPrice, m_fLTOpenPrice, m_fLTVolume;
    int m_nYear, m_nQtr;
    char m_szDMDate[26];
    double m_fDMClose, m_fDMHigh, m_fDMLow, m_fDMVolume;
    char m_szNIHeadline[81], m_szNISummary[256], m_szNIDTS[25], m_szNISource[31], m_szNIAuthor[31];
    char m_szCOName[61], m_szIndustryName[51];

protected:
    BOOL PrepareStatements() override;

private:
    sword DefineCursors();
};
