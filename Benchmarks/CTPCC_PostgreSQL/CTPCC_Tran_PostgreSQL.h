// The five TPC-C transactions on PostgreSQL. Each job prepares its
// statements once in PreBenchmark (parameters bound to its members), runs
// one database transaction per Execute and frees the statements in
// PostBenchmark.
//
// A transaction talks to the server through a pipeline
// (CKXC_PG_Transaction): BEGIN and the statements whose results it does not
// need before it sends the next one go out together, with COMMIT after the
// last of them.
#pragma once

#include "KXC_PostgreSQL_Jobs.h"
#include "KXC_PostgreSQL_Transaction.h"
#include "KXXact.h"
#include "TPCC_Inputs.h"

#include <initializer_list>
#include <string>
#include <vector>

class CPostgreSQLDriver;

// Transactions in id order: X(class part, position).
#define TPCC_PG_TRANSACTIONS(X) \
    X(New_Order, 0)             \
    X(Payment, 1)               \
    X(Order_Status, 2)          \
    X(Delivery, 3)              \
    X(Stock_Level, 4)

// What the five jobs share: the driver, the inputs, the statements, the
// counts and the transaction's ending.
class CTPCC_Tran_Base_PostgreSQL : public CXact {
public:
    // The job at nPosition of TPCC_PG_TRANSACTIONS.
    explicit CTPCC_Tran_Base_PostgreSQL(int nPosition);

    // Refuses a scale above the loaded one (KXC_LoadedScale.h), takes the
    // warehouses from the benchmark scale and prepares the statements
    // (PrepareStatements); 0 after the first failure.
    BOOL PreBenchmark() override;
    // Frees every statement; 1.
    BOOL PostBenchmark() override;

    KXString m_szSQL;                   // empty; not used
    long m_nRows;
    __int64 m_nBytes;
    long m_lTotalWarehouses;            // W
    BOOL m_bMultipleWarehouses;         // W > 1

protected:
    virtual BOOL PrepareStatements() = 0;

    // Prepares a statement into slot (CKXC_PG_Statements::Prepare).
    BOOL Prepare(CStatement*& slot, const char* szSQL, std::initializer_list<KXC_PG_PARAM> params,
                 const wchar_t* szPrepError);

    // Clears the counts, starts the timer and draws the inputs of one run;
    // false (the timer ended) when there are none.
    template <typename Input>
    bool Start(BOOL (CTPCCInputs::*draw)(CRandom&, Input&) const, Input& in)
    {
        m_nRows = 0;
        m_nBytes = 0;
        return TPCC_StartRun(*this, m_Inputs, draw, in);
    }
    // The transaction's steps (CKXC_PG_Transaction); each that ends the
    // transaction without a commit ends the timer with nothing done.
    //
    // Begins the database transaction (BEGIN goes out with the first
    // statement); without one the run ends (0).
    BOOL Begin();
    // Sends an execution of the statement with the values its members hold
    // now. szError is what the transaction reports when it fails (see Read).
    void Send(CStatement* pStatement, const wchar_t* szError) { m_Transaction.Send(pStatement, szError); }
    // Reads the results sent so far, in order, up to the oldest unread one
    // of pStatement, which goes to *pResult (when given). false when one
    // failed: the server's error and the statement's text are reported; a
    // failure before pStatement's (or of BEGIN) also ends the transaction,
    // while the caller ends it after pStatement's own failure (Fail).
    bool Read(CStatement* pStatement, kxpg::Result* pResult = nullptr);
    // Sends COMMIT after what was sent; Commit reads its result.
    void SendCommit() { m_Transaction.SendCommit(); }
    // Reads every result sent before the COMMIT; false (the transaction
    // ended) when one failed.
    bool ReadSent();
    // Ends with a rollback: reports szError (when given) and the result 0.
    // Once the transaction has ended, only the result.
    BOOL Fail(const wchar_t* szError = nullptr);
    // Rolls back and ends the timer with nothing done.
    void RollBack();
    // Commits (sending COMMIT when it was not sent) and ends the timer with
    // the counts; a failed commit gives 0.
    BOOL Commit();
    void Warn(const KXString& text);

    CPostgreSQLDriver* m_pPG;
    CTPCCInputs m_Inputs;

private:
    // A step failed: when that ended the transaction, the timer ends with
    // nothing done. false.
    bool Failed();

    CKXC_PG_Statements m_Statements;
    CKXC_PG_Transaction m_Transaction;
};

class CXact_Tran_New_Order_PostgreSQL : public CTPCC_Tran_Base_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_New_Order_PostgreSQL);

public:
    CXact_Tran_New_Order_PostgreSQL();
    BOOL Execute() override;

    long m_lW_ID, m_lD_ID, m_lC_ID, m_lO_ID;
    long m_lO_OL_Cnt, m_lO_All_Local;
    long m_lI_IDCurr, m_lS_W_IDCurr, m_lS_QuantityCurr;
    long m_lOL_Number, m_lOL_QtyCurr, m_lRemoteCurr;
    double m_fOL_AmountCurr;
    char m_szDist_InfoCurr[58];
    CStatement* hstmt1 = nullptr;
    CStatement* hstmt2 = nullptr;
    CStatement* hstmt3 = nullptr;
    CStatement* hstmt4 = nullptr;
    CStatement* hstmt5 = nullptr;
    CStatement* hstmt6 = nullptr;
    CStatement* hstmt7 = nullptr;
    CStatement* hstmt8 = nullptr;
    CStatement* hstmt9 = nullptr;

protected:
    BOOL PrepareStatements() override;

private:
    struct Work;
    // Claims the district's next order number; 0 when it failed (reported).
    BOOL ClaimOrderNumber(Work& work);
    // Enters line i; 0 on a failure (reported), -1 when the item does not exist.
    int EnterLine(Work& work, const TPCC_NEW_ORDER_INPUT& in, int i);
    void Report(const Work& work);
};

class CXact_Tran_Payment_PostgreSQL : public CTPCC_Tran_Base_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_Payment_PostgreSQL);

public:
    CXact_Tran_Payment_PostgreSQL();
    BOOL Execute() override;

    double m_fH_Amount;
    long m_lW_ID, m_lD_ID;
    long m_lC_ID;                       // 0 while chosen by name
    long m_lC_W_ID, m_lC_D_ID;
    char m_szC_LastRet[42];
    char m_szH_Data[58];
    char m_szC_Data1[255];
    char m_szC_Data2[255];
    CStatement* hstmt1 = nullptr;
    CStatement* hstmt2 = nullptr;
    CStatement* hstmt3 = nullptr;
    CStatement* hstmt4 = nullptr;
    CStatement* hstmt5 = nullptr;
    CStatement* hstmt6 = nullptr;
    CStatement* hstmtByNm1 = nullptr;
    CStatement* hstmtByNm2 = nullptr;
    CStatement* hstmtByID = nullptr;

protected:
    BOOL PrepareStatements() override;

private:
    struct Work;
    // Reads the paying customer; 0 when it failed or none was found (reported).
    BOOL ReadCustomer(Work& work);
    void RewriteData(Work& work);
    void Report(const Work& work);
};

class CXact_Tran_Order_Status_PostgreSQL : public CTPCC_Tran_Base_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_Order_Status_PostgreSQL);

public:
    CXact_Tran_Order_Status_PostgreSQL();
    BOOL Execute() override;

    long m_lW_ID, m_lD_ID, m_lC_ID;
    char m_szC_LastRet[21];
    long m_lO_ID;
    CStatement* hstmtByNm1 = nullptr;
    CStatement* hstmtByNm2 = nullptr;
    CStatement* hstmtByID = nullptr;
    CStatement* hstmt2 = nullptr;
    CStatement* hstmt3 = nullptr;

protected:
    BOOL PrepareStatements() override;

private:
    struct Work;
    BOOL ReadCustomer(Work& work);
};

class CXact_Tran_Delivery_PostgreSQL : public CTPCC_Tran_Base_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_Delivery_PostgreSQL);

public:
    CXact_Tran_Delivery_PostgreSQL();
    BOOL Execute() override;

    // Takes the oldest new order of district m_lD_ID into m_lO_IDCurr and
    // deletes it; the new-order rows deleted (0 when none or on a failure).
    int DeleteCurrOrder();

    long m_lW_ID;
    long m_lD_ID;                       // the district being delivered
    long m_lO_Carrier_ID;
    long m_lO_IDCurr;
    long m_lC_ID;
    double m_fOL_Total;
    CStatement* hstmt1 = nullptr;
    CStatement* hstmt2 = nullptr;
    CStatement* hstmt3 = nullptr;
    CStatement* hstmt4 = nullptr;
    CStatement* hstmt5 = nullptr;
    CStatement* hstmt6 = nullptr;
    CStatement* hstmt7 = nullptr;

protected:
    BOOL PrepareStatements() override;

private:
    // Delivers district m_lD_ID; its report line is added to report.
    BOOL DeliverDistrict(std::vector<std::wstring>& report);
};

class CXact_Tran_Stock_Level_PostgreSQL : public CTPCC_Tran_Base_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_Stock_Level_PostgreSQL);

public:
    CXact_Tran_Stock_Level_PostgreSQL();
    BOOL Execute() override;

    long m_lW_ID, m_lD_ID, m_lThreshold, m_lD_Next_O_ID, m_lLow_Stock;
    CStatement* hstmt1 = nullptr;
    CStatement* hstmt2 = nullptr;

protected:
    BOOL PrepareStatements() override;
};
