// The five TPC-C transactions on Oracle. Each job prepares its statements
// and binds them to its members once in PreBenchmark, runs one transaction
// per Execute, and frees the statements in PostBenchmark. Every Execute ends
// its database transaction: with the commit of the job or of its procedure,
// or with a rollback.
#pragma once

#include "KXC_ORA8_Statement.h"
#include "KXXact.h"
#include "TPCC_Inputs.h"
#include "TPCC_ORA8_Date.h"

#include <string>

class COracle8Driver;

// Transactions in id order: X(class, position).
#define TPCC_ORA8_TRANSACTIONS(X)        \
    X(CXact_Tran_New_Order_ORA8, 0)      \
    X(CXact_Tran_Payment_ORA8, 1)        \
    X(CXact_Tran_Order_Status, 2)        \
    X(CXact_Tran_Delivery_ORA8, 3)       \
    X(CXact_Tran_Stock_Level_ORA8, 4)

constexpr int TPCC_ORA8_LINES = TPCC_MAX_OL_CNT;
constexpr int TPCC_ORA8_DISTRICTS = 10;

// The indicator, length and return-code arrays beside a bound or defined
// array of N entries.
template <int N>
struct TPCC_ORA8_Cells {
    sb2 ind[N] = {};
    ub2 alen[N] = {};
    ub2 rcode[N] = {};

    // Entry i present with a value of n bytes, or NULL.
    void Set(int i, ub2 n)
    {
        ind[i] = 0;
        alen[i] = n;
    }
    void Null(int i)
    {
        ind[i] = -1;
        alen[i] = 0;
    }
};

// What the five jobs share: the driver, the inputs, the statements' failures
// and the transaction's end.
class CTPCC_Tran_Base_ORA8 : public CXact {
public:
    // The job at nPosition of TPCC_ORA8_TRANSACTIONS.
    explicit CTPCC_Tran_Base_ORA8(int nPosition);

    // Refuses a scale above the loaded one (KXC_LoadedScale.h), takes the
    // warehouses from the benchmark scale and prepares the statements; 0
    // (reported) on the first failure. Statements made so far stay for
    // PostBenchmark.
    BOOL PreBenchmark() override;
    // Frees every statement; 1.
    BOOL PostBenchmark() override;

    std::string m_szSQL;                // empty; not used
    long m_nRows;
    __int64 m_nBytes;

protected:
    virtual BOOL PrepareStatements() = 0;
    virtual void FreeStatements() = 0;

    // Clears the counts, starts the timer and draws the inputs of one run;
    // false (the timer ended) when there are none.
    template <typename Input>
    bool Start(BOOL (CTPCCInputs::*draw)(CRandom&, Input&) const, Input& in)
    {
        m_nRows = 0;
        m_nBytes = 0;
        return TPCC_StartRun(*this, m_Inputs, draw, in);
    }

    // Allocates and prepares stmt; a failure reports szAlloc or szPrepare and
    // the status.
    bool Prepare(CKXOraStatement& stmt, const std::string& text, const wchar_t* szAlloc, const wchar_t* szPrepare);
    // The first failed status of a group of bind, define or skip calls:
    // reports szError and that status. true when all succeeded.
    bool Group(std::initializer_list<sword> statuses, const wchar_t* szError);
    // Reports szError (when given) and the status (when not OCI_SUCCESS).
    void Report(const wchar_t* szError, sword status);
    // Reports, rolls back and ends the timer with nothing done: 0.
    BOOL Fail(const wchar_t* szError, sword status = OCI_SUCCESS);
    // Reports and ends the timer with nothing done, leaving the transaction
    // to the procedure (no rollback): 0.
    BOOL Stop(const wchar_t* szError, sword status);
    // Rolls back and ends the timer with nothing done.
    void RollBack();
    // Commits; a failure is reported with szError, and the timer ended with
    // nothing done. true when committed.
    bool Commit(const wchar_t* szError);
    // The statement's row count, or -1 (reported with szError, rolled back).
    long RowCount(CKXOraStatement& stmt, const wchar_t* szError);
    // The last call failed with "no data": status 100, or error 1403.
    bool NoData(sword status);
    // A result line ended and flushed.
    std::wostream& Out() { return GetResultsFile(); }

    COracle8Driver* m_pOra;
    CTPCCInputs m_Inputs;
};

class CXact_Tran_New_Order_ORA8 : public CTPCC_Tran_Base_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_New_Order_ORA8);

public:
    CXact_Tran_New_Order_ORA8();
    BOOL Execute() override;
    // Exchanges entries a and b of every array the item query fills.
    void SwapItemStock(int a, int b);

    CKXOraStatement m_pStmt1;           // the procedure call
    CKXOraStatement m_pStmt2;           // the stock update
    CKXOraStatement m_pStmt3[TPCC_ORA8_DISTRICTS];  // items and stock, per district
    CKXOraStatement m_pStmt4;           // the order-line insert
    std::string szSQL1, szSQL2, szSQL4;
    CZRVStringArray szSQL3;

    long m_lW_ID, m_lD_ID, m_lC_ID, m_lO_OL_Cnt, m_lO_All_Local;
    float m_fC_Discount;
    sb2 m_nC_Discountindp;
    char m_szCust_Last[21];
    char m_szCust_Credit[7];
    float m_fDistrict_Tax;
    sb2 m_nDistrict_Taxindp;
    float m_fWarehouse_Tax;
    sb2 m_nWarehouse_Taxindp;
    long m_lOrder_ID;
    long m_lRetry;
    char m_szToday[13];

    // Lines of the stock update and the insert.
    long m_lI_ID[TPCC_ORA8_LINES];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_lI_ID_cells;
    long m_lS_W_ID[TPCC_ORA8_LINES];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_lS_W_ID_cells;
    long m_lOL_Qty[TPCC_ORA8_LINES];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_lOL_Qty_cells;
    long m_lS_Remote[TPCC_ORA8_LINES];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_lS_Remote_cells;

    // Lines the item query fills.
    long m_lCons[TPCC_ORA8_LINES];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_lCons_cells;
    char m_szS_Rowid[TPCC_ORA8_LINES][20];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_szS_Rowid_cells;
    float m_fI_Price[TPCC_ORA8_LINES];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_fI_Price_cells;
    char m_szI_Name[TPCC_ORA8_LINES][25];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_szI_Name_cells;
    char m_szI_Data[TPCC_ORA8_LINES][51];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_szI_Data_cells;
    char m_szS_Dist_Info[TPCC_ORA8_LINES][25];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_szS_Dist_Info_cells;
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_nOL_Dist_Info;   // the insert's
    char m_szS_Data[TPCC_ORA8_LINES][51];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_szS_Data_cells;
    long m_lS_Quantity[TPCC_ORA8_LINES];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_lS_Quantity_cells;

    // Lines of the insert.
    long m_lOL_O_ID[TPCC_ORA8_LINES];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_lOL_O_ID_cells;
    long m_lOL_D_ID[TPCC_ORA8_LINES];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_lOL_D_ID_cells;
    long m_lOL_W_ID[TPCC_ORA8_LINES];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_lOL_W_ID_cells;
    long m_lOL_Number[TPCC_ORA8_LINES];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_lOL_Number_cells;
    unsigned char m_szNull_Date[TPCC_ORA8_LINES][7];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_szNull_Date_cells;
    float m_fOL_Amount[TPCC_ORA8_LINES];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_fOL_Amount_cells;

protected:
    BOOL PrepareStatements() override;
    void FreeStatements() override;

private:
    // The procedure call, tried up to ten times; 0 when it failed (reported,
    // rolled back).
    BOOL CallProcedure();
    // Puts the fetched rows in line order; the number of absent lines.
    int ReorderLines(int nFetched);
    // Inserts the present lines; false when that failed (reported, rolled back).
    bool InsertLines(int nAbsent);
    // Ends an order with a missing item: the planned invalid item is a
    // rollback that counts as done, any other a failure.
    BOOL MissingItem(long lLine);
    void SetLine(int i, bool bPresent);
    void WriteResults(double dTotal);

    long m_lRollback;                   // 1: the last line names the invalid item
};

class CXact_Tran_Payment_ORA8 : public CTPCC_Tran_Base_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_Payment_ORA8);

public:
    CXact_Tran_Payment_ORA8();
    BOOL Execute() override;

    std::string szSQL1, szSQL2;
    CKXOraStatement m_pStmtByID;
    CKXOraStatement m_pStmtByName;
    long m_lW_ID, m_lD_ID, m_lC_W_ID, m_lC_D_ID, m_lC_ID, m_lByName;
    float m_fH_Amount;
    std::string m_szC_Last;
    char m_szC_LastRet[21];
    char m_szW_Street_1[25], m_szW_Street_2[25], m_szW_City[25], m_szW_State[7], m_szW_Zip[14];
    char m_szD_Street_1[25], m_szD_Street_2[25], m_szD_City[25], m_szD_State[7], m_szD_Zip[14];
    char m_szC_First[21], m_szC_Middle[7], m_szC_Street_1[25], m_szC_Street_2[25], m_szC_City[25];
    char m_szC_State[7], m_szC_Zip[14], m_szC_Phone[21];
    unsigned char m_szC_Since[7];
    char m_szC_Credit[7];
    float m_fC_Credit_Lim;
    sb2 m_nC_Credit_Limindp;
    float m_fC_Discount;
    sb2 m_nC_Discountindp;
    float m_fC_Balance;
    char m_szScreen_Data[205];
    long m_lRetry;
    char m_szH_Date[13];

protected:
    BOOL PrepareStatements() override;
    void FreeStatements() override;

private:
    bool Bind(CKXOraStatement& stmt, const wchar_t* szError);
    void ResetOutputs();
    void WriteResults();
};

class CXact_Tran_Order_Status : public CTPCC_Tran_Base_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_Order_Status);

public:
    CXact_Tran_Order_Status();
    BOOL Execute() override;

    std::string szSQL1, szSQL2, szSQL3;
    CKXOraStatement m_pStmtByID;
    CKXOraStatement m_pStmtByName;
    CKXOraStatement m_pStmtOL;
    long m_lByName, m_lW_ID, m_lD_ID, m_lC_ID;
    std::string m_szC_Last;
    long m_lC_IDRet;
    char m_szC_First[21];
    char m_szC_Middle[7];
    char m_szC_LastRet[21];
    double m_fC_Balance;
    long m_lO_ID;
    sb2 m_nO_ID_indp;
    unsigned char m_szO_Entry_D[7];
    sb2 m_nO_Entry_D_indp;
    long m_lO_Carrier_ID;
    sb2 m_nO_Carrier_IDindp;
    long m_lOL_Cnt;
    sb2 m_nC_Balanceindp;
    sb2 m_nOL_Cntindp;
    long m_lOL_Supply_W_ID[TPCC_ORA8_LINES];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_lOL_Supply_W_ID_cells;
    long m_lOL_I_ID[TPCC_ORA8_LINES];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_lOL_I_ID_cells;
    long m_lOL_Quantity[TPCC_ORA8_LINES];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_lOL_Quantity_cells;
    double m_fOL_Amount[TPCC_ORA8_LINES];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_fOL_Amount_cells;
    unsigned char m_szOL_Delivery_D[TPCC_ORA8_LINES][7];
    TPCC_ORA8_Cells<TPCC_ORA8_LINES> m_szOL_Delivery_D_cells;
    sb2 m_nC_ID_indp, m_nC_LAST_indp, m_nC_FIRST_indp, m_nC_MID_indp;

protected:
    BOOL PrepareStatements() override;
    void FreeStatements() override;

private:
    bool Bind(CKXOraStatement& stmt, const wchar_t* szError);
    // The order's line count as the arrays can hold it: a NULL count is 0,
    // a count above their entries is cut to them.
    int Lines() const;
    void WriteResults(int nLines);
};

class CXact_Tran_Delivery_ORA8 : public CTPCC_Tran_Base_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_Delivery_ORA8);

public:
    CXact_Tran_Delivery_ORA8();
    BOOL Execute() override;

    CKXOraStatement m_pStmt1, m_pStmt2, m_pStmt3, m_pStmt4, m_pStmt5, m_pStmt6;
    std::string szSQL1, szSQL2, szSQL3, szSQL4, szSQL5, szSQL6;
    long m_lW_ID;
    long m_lD_ID[TPCC_ORA8_DISTRICTS];
    TPCC_ORA8_Cells<TPCC_ORA8_DISTRICTS> m_lD_ID_cells;
    long m_lDel_O_ID[TPCC_ORA8_DISTRICTS];
    TPCC_ORA8_Cells<TPCC_ORA8_DISTRICTS> m_lDel_O_ID_cells;
    OCIRowid* m_pNO_Rid[TPCC_ORA8_DISTRICTS];
    TPCC_ORA8_Cells<TPCC_ORA8_DISTRICTS> m_pNO_Rid_cells;
    long m_lC_ID[TPCC_ORA8_DISTRICTS];
    TPCC_ORA8_Cells<TPCC_ORA8_DISTRICTS> m_lC_ID_cells;
    OCIRowid* m_pO_Rid[TPCC_ORA8_DISTRICTS];
    TPCC_ORA8_Cells<TPCC_ORA8_DISTRICTS> m_pO_Rid_cells;
    long m_lCarrier_ID[TPCC_ORA8_DISTRICTS];
    TPCC_ORA8_Cells<TPCC_ORA8_DISTRICTS> m_lCarrier_ID_cells;
    long m_lW_ID2[TPCC_ORA8_DISTRICTS];
    TPCC_ORA8_Cells<TPCC_ORA8_DISTRICTS> m_lW_ID2_cells;
    char m_szToday[TPCC_ORA8_DISTRICTS][13];
    TPCC_ORA8_Cells<TPCC_ORA8_DISTRICTS> m_szToday_cells;
    long m_lCons[TPCC_ORA8_DISTRICTS];
    TPCC_ORA8_Cells<TPCC_ORA8_DISTRICTS> m_lCons_cells;
    double m_fAmt[TPCC_ORA8_DISTRICTS];
    TPCC_ORA8_Cells<TPCC_ORA8_DISTRICTS> m_fAmt_cells;

protected:
    BOOL PrepareStatements() override;
    void FreeStatements() override;

private:
    // Fetches and deletes the new orders, again while another delivery takes
    // some of them first, until the job is cancelled; the number taken, 0
    // when the delivery ended (reported, rolled back).
    int TakeNewOrders();
    // Puts the sums in the order of the fetched districts; false when one is
    // missing.
    bool ReorderSums(int n);
    BOOL Run(CKXOraStatement& stmt, int n, const wchar_t* szExecute);
};

class CXact_Tran_Stock_Level_ORA8 : public CTPCC_Tran_Base_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_Stock_Level_ORA8);

public:
    CXact_Tran_Stock_Level_ORA8();
    BOOL Execute() override;

    CKXOraStatement m_pStmt1;
    std::string szSQL1;
    long m_lW_ID, m_lD_ID, m_lThreshold, m_lLowStock;
    sb2 m_nLowStockindp;

protected:
    BOOL PrepareStatements() override;
    void FreeStatements() override;
};
