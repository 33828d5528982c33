// The 33 TPC-E load jobs on Oracle (ids 401-433): each claims blocks of its
// table's row ids, copies the rows of the TPC-E data set (or rows derived
// from trade ids) into column arrays and sends them as array inserts, each
// committed by its progress update.
#pragma once

#include "CDS_TPCE.h"
#include "KXC_ORA8_Columns.h"
#include "KXC_ORA8_Load.h"
#include "KXC_ParentLoad.h"
#include "TPCE_Defs.h"
#include "TPCE_ORA8_Columns.h"

class COracle8Driver;

// Allocates a statement on the driver's environment and prepares strSQL;
// the caller frees it with OCIHandleFree. Null, reported through the
// driver, when either step fails.
KX_EXPORT OCIStmt* CreateStatement(COracle8Driver* pDriver, OCIError* pError, KXString& strSQL);

// Identity of a load job: id, kind, both captions, table and INSERT text.
void TPCE_ORA8_SetUpLoad(CKXC_LoadTableBase& job, int nTable, const char* lpInsert);

// The element of each column kind, and the writing of one row record into
// array row out, column after column.
#define TPCE_ORA8_TYPE_INT SQLT_INT
#define TPCE_ORA8_TYPE_REAL SQLT_FLT
#define TPCE_ORA8_TYPE_ID SQLT_FLT
#define TPCE_ORA8_TYPE_TEXT SQLT_STR
#define TPCE_ORA8_TYPE_DATE SQLT_STR
#define TPCE_ORA8_TYPE_YN SQLT_STR
#define TPCE_ORA8_TYPE_BIT SQLT_STR
#define TPCE_ORA8_COLUMN(kind, field, name, width) {name, TPCE_ORA8_TYPE_##kind, width},
#define TPCE_ORA8_COLUMNS(columns) std::vector<KXC_ORA8_COLUMN>{columns(TPCE_ORA8_COLUMN)}

typedef CKXOraColumnArrays::Row TPCE_ORA8_ROW;
void TPCE_ORA8_Fill(const E_CHARGE_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_COMMISSION_RATE_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_TRADE_TYPE_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_EXCHANGE_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_INDUSTRY_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_SECTOR_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_STATUS_TYPE_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_TAXRATE_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_ZIP_CODE_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_CUSTOMER_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_CUSTOMER_TAXRATE_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_ACCOUNT_PERMISSION_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_ADDRESS_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_BROKER_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_COMPANY_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_COMPANY_COMPETITOR_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_FINANCIAL_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_LAST_TRADE_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_NEWS_ITEM_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_NEWS_XREF_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_SECURITY_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const WATCH_ITEM_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_HOLDING_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_HOLDING_SUMMARY_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_SETTLEMENT_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_TRADE_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_CUSTOMER_ACCOUNT_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_WATCH_LIST_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_DAILY_MARKET_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_CASH_TRANSACTION_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const TRADE_HISTORY_ROW& row, TPCE_ORA8_ROW&& out);
void TPCE_ORA8_Fill(const E_HOLDING_HISTORY_ROW& row, TPCE_ORA8_ROW&& out);
// An E_HOLDING_SUMMARY row of a holding.
void TPCE_ORA8_FillSummary(const E_HOLDING_ROW& row, TPCE_ORA8_ROW&& out);

// Binds the arrays to pStmt; on a failure ends the job's timer with no rows,
// reports it through the driver and answers 0.
BOOL TPCE_ORA8_BindColumns(CXact& job, CKXOraColumnArrays& arrays, OCIStmt* pStmt);
// Arrays of nArrayRows rows hold the largest batch of nMaxBatchRows rows,
// or every row of a table of nRows rows (a fixed table, whose arrays are
// smaller); else reported, false.
bool TPCE_ORA8_ArraysHold(CXact& job, const KXString& table, __int64 nRows, int nMaxBatchRows, int nArrayRows);

// A loader of the table at nTable (id order) whose rows are the records of
// the data set's generator GEN (a CTB_ class), copied into column arrays of
// nArrayRows rows. A fixed table's arrays hold the whole table.
template <class GEN>
class CTPCE_Load_ORA8 : public CXact_LoadTableBaseEx_ORA8 {
public:
    CTPCE_Load_ORA8(int nTable, const char* lpInsert, std::vector<KXC_ORA8_COLUMN> columns, int nArrayRows)
        : CXact_LoadTableBaseEx_ORA8(100, 1000), m_Columns(std::move(columns), nArrayRows)
    {
        TPCE_ORA8_SetUpLoad(*this, nTable, lpInsert);
    }

    // The data set's generator of the table, reset, at the scale.
    BOOL InitializeDataSet(double fScale) override
    {
        if (!UseDataSetTable(GEN::kTable, fScale) || !dynamic_cast<GEN*>(m_pTable)) {
            m_pTable = nullptr;
            return FALSE;
        }
        return TRUE;
    }
    BOOL BindColumns(OCIStmt* pStmt) override { return TPCE_ORA8_BindColumns(*this, m_Columns, pStmt); }
    // Row nKey of the generator into array row nRowIndex; 0 when the
    // generator has no such row or the row is beyond the arrays.
    BOOL SetRowData(int nRowIndex, __int64 nKey) override
    {
        if (nRowIndex < 0 || nRowIndex >= m_Columns.Rows() || !Table().MakeRow(nKey))
            return FALSE;
        TPCE_ORA8_Fill(Table().GetRow(), m_Columns.At(nRowIndex));
        return TRUE;
    }

    CKXOraColumnArrays m_Columns;

protected:
    GEN& Table() const { return *static_cast<GEN*>(m_pTable); }
    bool OpenLoad() override
    {
        return TPCE_ORA8_ArraysHold(*this, m_szTableName, m_pTable->GetRowCount(), m_nMaxRowsPerCommit,
                                    m_Columns.Rows()) &&
               CXact_LoadTableBaseEx_ORA8::OpenLoad();
    }
};

#define TPCE_ORA8_DECLARE_ROW_LOADER(T, id, rows, insert)                              \
    class CXact_Load_##T##_ORA8 : public CTPCE_Load_ORA8<CTB_##T> {                    \
        wxDECLARE_DYNAMIC_CLASS(CXact_Load_##T##_ORA8);                                \
                                                                                       \
    public:                                                                            \
        CXact_Load_##T##_ORA8()                                                        \
            : CTPCE_Load_ORA8<CTB_##T>(TPCE_T_##T, insert, TPCE_ORA8_COLUMNS(TPCE_ORA8_##T##_COLUMNS), rows) \
        {                                                                              \
        }                                                                              \
    };
TPCE_ORA8_ROW_LOADERS(TPCE_ORA8_DECLARE_ROW_LOADER)

// A loader whose parent rows bring child rows with them (accounts their
// permissions, watch lists their items): after each parent array insert
// the children made with the batch go out through their own INSERT in
// arrays of the rows per commit, in the same transaction, and the child
// table follows the parent's backup course.
template <class GEN, class CHILD>
class CTPCE_LoadWithChildren_ORA8 : public CKXC_ParentLoad<CTPCE_Load_ORA8<GEN>> {
public:
    typedef CZRVArray<CHILD, CHILD> ChildArray;

    CTPCE_LoadWithChildren_ORA8(int nTable, const char* lpInsert, std::vector<KXC_ORA8_COLUMN> columns,
                                int nChildTable, const char* lpChildInsert, std::vector<KXC_ORA8_COLUMN> childColumns);
    ~CTPCE_LoadWithChildren_ORA8() override;

    // Frees the parent's and the child's statement; 1.
    BOOL Cleanup() override;

    KXString m_szChildSQL;
    OCIStmt* m_pChildStmt;
    CKXOraColumnArrays m_ChildColumns;

protected:
    // The generator's children made since the last batch.
    virtual ChildArray& Children() = 0;
    // Also prepares the child INSERT and binds its arrays.
    bool OpenLoad() override;
    bool SendChildRows() override;
};

class CXact_Load_E_CUSTOMER_ACCOUNT_ORA8
    : public CTPCE_LoadWithChildren_ORA8<CTB_E_CUSTOMER_ACCOUNT, E_ACCOUNT_PERMISSION_ROW> {
    wxDECLARE_DYNAMIC_CLASS(CXact_Load_E_CUSTOMER_ACCOUNT_ORA8);

public:
    CXact_Load_E_CUSTOMER_ACCOUNT_ORA8();

protected:
    ChildArray& Children() override { return Table().GetAccountPermissions(); }
};

class CXact_Load_E_WATCH_LIST_ORA8 : public CTPCE_LoadWithChildren_ORA8<CTB_E_WATCH_LIST, WATCH_ITEM_ROW> {
    wxDECLARE_DYNAMIC_CLASS(CXact_Load_E_WATCH_LIST_ORA8);

public:
    CXact_Load_E_WATCH_LIST_ORA8();

protected:
    ChildArray& Children() override { return Table().GetWatchItems(); }
    // A batch also goes out once its lists hold a batch of items.
    bool IsBatchFull(int k) override;
};

// E_DAILY_MARKET. Run by its refresh (an end fraction above 0), it records
// no benchmark properties and hands every block of the emptied table out
// again from the first.
class CXact_Load_E_DAILY_MARKET_ORA8 : public CTPCE_Load_ORA8<CTB_E_DAILY_MARKET> {
    wxDECLARE_DYNAMIC_CLASS(CXact_Load_E_DAILY_MARKET_ORA8);

public:
    CXact_Load_E_DAILY_MARKET_ORA8();

    BOOL PreIteration() override;
};

// E_TRADE_REQUEST is filled by the workload: its load job only restores it
// from its backup when the backup options ask for that.
class CXact_Load_E_TRADE_REQUEST_ORA8 : public CXact_LoadTableBase_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Load_E_TRADE_REQUEST_ORA8);

public:
    CXact_Load_E_TRADE_REQUEST_ORA8();

protected:
    // It sends no rows.
    bool SendBatch(int, const CLoadBlock&, int, __int64) override { return false; }
    void AbortBatch(int, bool) override {}
};

// The loaders whose rows come from the trades of the initial history (ids
// 1 to scale x 17,280,000), made with CETrade: a cash transaction per cash
// trade, two or three status rows per trade. A block's progress counts the
// trades handled, the running total the rows inserted; the rows of one
// trade always go out in one array insert.
class CTPCE_LoadTrades_ORA8 : public CXact_LoadTableBaseEx_ORA8 {
public:
    CTPCE_LoadTrades_ORA8(int nTable, const char* lpInsert, std::vector<KXC_ORA8_COLUMN> columns);

    // The trade generator, for the trade count.
    BOOL InitializeDataSet(double fScale) override;
    BOOL BindColumns(OCIStmt* pStmt) override { return TPCE_ORA8_BindColumns(*this, m_Columns, pStmt); }

    CKXOraColumnArrays m_Columns;

protected:
    // Sends the rows made for the batch's trades.
    bool SendBatch(int k, const CLoadBlock& block, int nLoaded, __int64 nTotal) override;
    void AbortBatch(int k, bool bCancelled) override;
    // The rows the last trade made.
    int RowCount() override { return m_nKeyRows; }
    // A trade makes no row or several: the load is complete once every
    // block has all its trades.
    bool IsRecordedComplete(__int64 nLoadedRows) override
    {
        (void)nLoadedRows;
        return EveryBlockRecorded();
    }

    int m_nPending;     // rows made for the open batch
    int m_nKeyRows;     // rows made for the last trade
};

class CXact_Load_E_CASH_TRANSACTION_ORA8 : public CTPCE_LoadTrades_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Load_E_CASH_TRANSACTION_ORA8);

public:
    CXact_Load_E_CASH_TRANSACTION_ORA8();
    // The cash transaction of trade nKey, when it is a cash trade.
    BOOL SetRowData(int nRowIndex, __int64 nKey) override;
};

class CXact_Load_E_TRADE_HISTORY_ORA8 : public CTPCE_LoadTrades_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Load_E_TRADE_HISTORY_ORA8);

public:
    CXact_Load_E_TRADE_HISTORY_ORA8();
    // The status rows of trade nKey.
    BOOL SetRowData(int nRowIndex, __int64 nKey) override;
    // The status rows of a trade into pRow (three records); their number.
    int GenerateRecord(__int64 nTradeID, TRADE_HISTORY_ROW* pRow);

protected:
    // Out when the next trade's rows would not fit beside the batch's rows;
    // an empty batch takes a trade whatever its rows.
    bool IsBatchFull(int k) override;

private:
    __int64 m_nLastTrade;
};

// E_HOLDING_HISTORY, then E_HOLDING and E_HOLDING_SUMMARY from the holdings
// that making the history builds. The history is one block, which the last
// set loads; the three tables are emptied before they are loaded, so a load
// that did not complete starts again from the first trade.
class CXact_Load_E_HOLDING_HISTORY_ORA8 : public CXact_LoadTableBaseEx_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Load_E_HOLDING_HISTORY_ORA8);

public:
    CXact_Load_E_HOLDING_HISTORY_ORA8();

    BOOL PreBenchmark() override;
    BOOL PreIteration() override;
    BOOL Execute() override;
    BOOL PostBenchmark() override;
    // Rows are made by Execute itself.
    BOOL SetRowData(int nRowIndex, __int64 nKey) override;
    BOOL BindColumns(OCIStmt* pStmt) override;
    BOOL InitializeDataSet(double fScale) override;

    // Empties the table (through the driver); false on failure (reported).
    BOOL PreExecute(COracle8Driver* pDriver, KXString strTableName);
    // E_HOLDING, or E_HOLDING_SUMMARY (the holdings whose quantity is not 0),
    // from the holdings map, in array inserts of nRowsPerCommit rows that
    // commit themselves.
    BOOL LoadHolding(int nRowsPerCommit);
    BOOL LoadHoldingSummary(int nRowsPerCommit);
    // The three tables are one block.
    int MaxBlock(__int64 nRows) const override
    {
        (void)nRows;
        return 1;
    }

    // Bits of the tables without a backup when PreBenchmark ran in backup
    // mode: 2 E_HOLDING_HISTORY, 1 E_HOLDING, 4 E_HOLDING_SUMMARY.
    int m_nFlag;

private:
    // 1 when the recorded load holds every trade's history row and the
    // table has rows, 0 when not, -1 on failure.
    int IsLoadComplete(const KXString& name);
    // The last set's backup steps of the three tables.
    BOOL PrepareBackups();
    // The last set's preparation after its backup steps: a complete load
    // stays, else its records go and a run is prepared.
    BOOL Prepare();
    BOOL LoadAll(COracle8Driver& driver);
    BOOL LoadHistory(COracle8Driver& driver, const CLoadBlock& block, int nRowsPerCommit);
    BOOL LoadHoldings(bool bSummary, int nRowsPerCommit);
    BOOL RecordCompletion(__int64 nRows);

    CKXOraColumnArrays m_Columns;
    bool m_bComplete;       // the recorded load was complete: nothing to load
    bool m_bLoaded;         // this run loaded the three tables
};
