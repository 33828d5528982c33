// The five TPC-C transactions on PostgreSQL. Each job prepares its
// statements once in PreBenchmark (parameters bound to its members), runs
// one database transaction per Execute and frees the statements in
// PostBenchmark.
#pragma once

#include "KXXact.h"
#include "Statement.h"
#include "TPCC_Inputs.h"

#include <libpq-fe.h>

#include <initializer_list>
#include <memory>
#include <vector>

class CPostgreSQLDriver;

// Transactions in id order: X(class part, position, first caption, second caption).
#define TPCC_PG_TRANSACTIONS(X)                                                         \
    X(New_Order, 0, "New Order Transaction", "New Order Transaction")                   \
    X(Payment, 1, "Payment Transaction", "Payment Transaction")                         \
    X(Order_Status, 2, "Order-Status Transaction", "Order-Status Transaction")          \
    X(Delivery, 3, "Delivery Transaction", "Delivery Transaction")                      \
    X(Stock_Level, 4, "Stock-Level Transaction", "Stock-Level Order Transaction")

// One statement parameter: kind 1 a long, 2 a double, 3 a char buffer of size bytes.
struct TPCC_PG_PARAM {
    int nKind;
    void* pValue;
    int nSize;
};
TPCC_PG_PARAM TPCC_PG_Long(long& value);
TPCC_PG_PARAM TPCC_PG_Double(double& value);
template <size_t N>
TPCC_PG_PARAM TPCC_PG_Text(char (&buffer)[N])
{
    return {3, buffer, static_cast<int>(N)};
}

// One result of a statement: a row when it is a single-row result. Owns the
// result.
class CTPCC_PG_Row {
public:
    explicit CTPCC_PG_Row(PGresult* pResult) : m_pResult(pResult) {}
    // The statement's next result; with bOnly the statement's other results
    // are released.
    CTPCC_PG_Row(CStatement& statement, bool bOnly);
    ~CTPCC_PG_Row() { PQclear(m_pResult); }
    CTPCC_PG_Row(const CTPCC_PG_Row&) = delete;
    CTPCC_PG_Row& operator=(const CTPCC_PG_Row&) = delete;

    bool Present() const { return m_pResult && PQresultStatus(m_pResult) == PGRES_SINGLE_TUPLE; }
    // A column as text ("" for NULL), integer or real.
    const char* Text(int nColumn) const { return PQgetvalue(m_pResult, 0, nColumn); }
    long Long(int nColumn) const;
    double Double(int nColumn) const;
    // Copies the column, cut to the buffer.
    template <size_t N>
    void Copy(int nColumn, char (&buffer)[N]) const
    {
        CopyText(nColumn, buffer, N);
    }

private:
    void CopyText(int nColumn, char* pBuffer, size_t nSize) const;
    PGresult* m_pResult;
};

// What the five jobs share: the driver, the inputs, the statements, the
// counts and the transaction's ending.
class CTPCC_Tran_Base_PostgreSQL : public CXact {
public:
    // The job at nPosition of TPCC_PG_TRANSACTIONS.
    explicit CTPCC_Tran_Base_PostgreSQL(int nPosition);

    // Takes the warehouses from the benchmark scale and prepares the
    // statements (PrepareStatements); 0 after the first failure.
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

    // Creates and prepares a statement with its parameters in $1, $2, ...
    // order; a failure reports szPrepError. The statement stays in slot
    // either way, for PostBenchmark.
    BOOL Prepare(CStatement*& slot, const char* szSQL, std::initializer_list<TPCC_PG_PARAM> params,
                 const wchar_t* szPrepError);

    // Clears the counts, starts the timer and draws the inputs of one run;
    // false (the timer ended) when there are none.
    template <typename Input>
    bool Start(BOOL (CTPCCInputs::*draw)(CRandom&, Input&) const, Input& in)
    {
        m_nRows = 0;
        m_nBytes = 0;
        m_Timer.SetStartTime();
        if ((m_Inputs.*draw)(GetRandomGenerator(), in))
            return true;
        m_Timer.SetEndTime(0, 0);
        return false;
    }
    // Begins the database transaction; without one the run ends (0).
    BOOL Begin();
    // Runs a prepared statement; false on a failure (the statement layer
    // reports the server's message).
    static bool Run(CStatement* pStatement);
    // Ends with a rollback: reports szError (when given) and the result 0.
    BOOL Fail(const wchar_t* szError);
    // Rolls back and ends the timer with nothing done.
    void RollBack();
    // Commits and ends the timer with the counts; a failed commit gives 0.
    BOOL Commit();
    void Warn(const KXString& text);

    CPostgreSQLDriver* m_pPG;
    CTPCCInputs m_Inputs;

private:
    // The statements, owned here, and the members that name them.
    std::vector<std::unique_ptr<CStatement>> m_Statements;
    std::vector<CStatement**> m_Slots;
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
    BOOL DeliverDistrict(std::wostream& report);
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
