// Customer-Position: a customer, by id or by tax id, the balance and the
// holdings value of each of its accounts, and about half the time the
// latest trades of one of them.
#pragma once

#include "CTPCE_Tran_ORA8.h"
#include "ZRVCollections.h"

class CXact_Tran_CustomerPosition_ORA8 : public CTPCE_Tran_Base_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_CustomerPosition_ORA8);

public:
    CXact_Tran_CustomerPosition_ORA8();
    BOOL Execute() override;

    CZRVArray<long, long> m_CAIDArray;
    CKXOraStatement m_pFrame1Stmt, m_pFrame2Stmt;
    int m_nCustomerID;
    char m_szTaxID[30];
    CKXOraStatement m_pCustomerCursor;
    char m_szSTID[5], m_szLName[31], m_szFName[31], m_szMName[2], m_szGender[2];
    int m_nTier;
    char m_szDOB[21];
    int m_nADID;
    char m_szCtry1[4], m_szArea1[4], m_szLocal1[11], m_szExt1[6];
    char m_szCtry2[4], m_szArea2[4], m_szLocal2[11], m_szExt2[6];
    char m_szCtry3[4], m_szArea3[4], m_szLocal3[11], m_szExt3[6];
    char m_szEMail1[51], m_szEMail2[51];
    CKXOraStatement m_pCACursor;
    int m_nCAID;
    double m_fBalance;
    double m_fVolume;
    char m_szTHDTS[21];
    int m_nQty;
    char m_szSymbol[16];
    double m_fTID;
    char m_szSTName[11];

protected:
    BOOL PrepareStatements() override;

private:
    void ClearCustomer();
    __int64 CustomerBytes() const;
    void CustomerResult();
    // The latest trades of a random account of the customer.
    BOOL Frame2();
};
