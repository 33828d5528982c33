// The 33 TPC-E load jobs on PostgreSQL (ids 401-433): each turns rows of the
// TPC-E data set, or rows derived from trade ids, into COPY lines.
#pragma once

#include "CDS_TPCE.h"
#include "KXC_PostgreSQL_Load.h"
#include "TPCE_Defs.h"

// A loader of the table at nTable (id order) whose keys and rows are those
// of the data set's generator TABLE (a CTB_ class).
template <class TABLE>
class CTPCE_Load_PostgreSQL : public CXact_LoadTableBaseEx_PostgreSQL {
public:
    explicit CTPCE_Load_PostgreSQL(int nTable);

    BOOL InitializeDataSet(double fScale) override;
    BOOL SetRowData(int nRowIndex, __int64 nKey) override;

protected:
    TABLE& Table() const { return *static_cast<TABLE*>(m_pTable); }
};

// Identity of a load job: id, kind, captions and table.
void TPCE_PG_SetUpLoad(CXact_LoadTableBase_PostgreSQL& job, int nTable);
// Where the job loads table: the table, or its backup in backup mode.
KXString TPCE_PG_LoadName(const CXact& job, const KXString& table);

// The loaders whose lines are their generator's rows, one line a row:
// X(table).
#define TPCE_PG_ROW_LOADERS(X) \
    X(E_ACCOUNT_PERMISSION)    \
    X(E_CUSTOMER)              \
    X(E_CUSTOMER_TAXRATE)      \
    X(E_HOLDING)               \
    X(E_HOLDING_SUMMARY)       \
    X(E_WATCH_ITEM)            \
    X(E_BROKER)                \
    X(E_CHARGE)                \
    X(E_COMMISSION_RATE)       \
    X(E_SETTLEMENT)            \
    X(E_TRADE)                 \
    X(E_TRADE_TYPE)            \
    X(E_COMPANY)               \
    X(E_COMPANY_COMPETITOR)    \
    X(E_EXCHANGE)              \
    X(E_FINANCIAL)             \
    X(E_INDUSTRY)              \
    X(E_LAST_TRADE)            \
    X(E_NEWS_ITEM)             \
    X(E_NEWS_XREF)             \
    X(E_SECTOR)                \
    X(E_SECURITY)              \
    X(E_ADDRESS)               \
    X(E_STATUS_TYPE)           \
    X(E_TAXRATE)               \
    X(E_ZIP_CODE)

#define TPCE_PG_DECLARE_ROW_LOADER(T)                                                    \
    class CXact_Load_##T##_PostgreSQL : public CTPCE_Load_PostgreSQL<CTB_##T> {          \
        wxDECLARE_DYNAMIC_CLASS(CXact_Load_##T##_PostgreSQL);                            \
                                                                                         \
    public:                                                                              \
        CXact_Load_##T##_PostgreSQL() : CTPCE_Load_PostgreSQL<CTB_##T>(TPCE_T_##T) {}    \
    };
TPCE_PG_ROW_LOADERS(TPCE_PG_DECLARE_ROW_LOADER)

// E_DAILY_MARKET. Run by its refresh (an end fraction above 0), it records
// no benchmark properties and hands every block of the emptied table out
// again from the first.
class CXact_Load_E_DAILY_MARKET_PostgreSQL : public CTPCE_Load_PostgreSQL<CTB_E_DAILY_MARKET> {
    wxDECLARE_DYNAMIC_CLASS(CXact_Load_E_DAILY_MARKET_PostgreSQL);

public:
    CXact_Load_E_DAILY_MARKET_PostgreSQL();

    BOOL PreIteration() override;
};

// E_TRADE_REQUEST is filled by the workload: its load job only restores it
// from its backup when the backup options ask for that.
class CXact_Load_E_TRADE_REQUEST_PostgreSQL : public CXact_LoadTableBase_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CXact_Load_E_TRADE_REQUEST_PostgreSQL);

public:
    CXact_Load_E_TRADE_REQUEST_PostgreSQL();
};

// A loader whose rows bring rows of a child table with them, written in
// the same transactions. The child table follows the parent's backup
// course: its backup is prepared, restored from, recreated from and put
// back together with the parent's.
template <class TABLE>
class CTPCE_ParentLoad_PostgreSQL : public CTPCE_Load_PostgreSQL<TABLE> {
public:
    CTPCE_ParentLoad_PostgreSQL(int nTable, const wchar_t* lpChild);

    BOOL Execute() override;

protected:
    BOOL PrepareBackup() override;
    BOOL RecreateFromBackup() override;
    void UndoBackup() override;
    // The child table, or its backup in backup mode.
    KXString ChildLoadName() const;

    const KXString m_szChildTable;
};

// Accounts, and the permission rows the generator makes with them.
class CXact_Load_E_CUSTOMER_ACCOUNT_PostgreSQL : public CTPCE_ParentLoad_PostgreSQL<CTB_E_CUSTOMER_ACCOUNT> {
    wxDECLARE_DYNAMIC_CLASS(CXact_Load_E_CUSTOMER_ACCOUNT_PostgreSQL);

public:
    CXact_Load_E_CUSTOMER_ACCOUNT_PostgreSQL();

protected:
    BOOL EndBatch(CPostgreSQLDriver& driver) override;
};

// Watch lists and their items; a transaction ends early once its lists have
// 1000 items or more.
class CXact_Load_E_WATCH_LIST_PostgreSQL : public CTPCE_ParentLoad_PostgreSQL<CTB_E_WATCH_LIST> {
    wxDECLARE_DYNAMIC_CLASS(CXact_Load_E_WATCH_LIST_PostgreSQL);

public:
    CXact_Load_E_WATCH_LIST_PostgreSQL();

protected:
    bool IsBatchFull(int k) override;
    BOOL EndBatch(CPostgreSQLDriver& driver) override;
};

// The loaders whose keys are the trade ids 1 .. the trade count: a block's
// progress counts trades, the running total the lines written.
class CTPCE_LoadTrades_PostgreSQL : public CXact_LoadTableBaseEx_PostgreSQL {
public:
    explicit CTPCE_LoadTrades_PostgreSQL(int nTable);

protected:
    // A trade makes no line or several: the load is complete once every
    // block has all its trades.
    bool IsRecordedComplete(__int64 nLoadedRows) override;
};

// Cash transactions of the cash trades: a trade that is not a cash trade
// gives no line.
class CXact_Load_E_CASH_TRANSACTION_PostgreSQL : public CTPCE_LoadTrades_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CXact_Load_E_CASH_TRANSACTION_PostgreSQL);

public:
    CXact_Load_E_CASH_TRANSACTION_PostgreSQL();

    BOOL InitializeDataSet(double fScale) override;
    BOOL SetRowData(int nRowIndex, __int64 nKey) override;
};

// Two or three status lines per trade id, never split between two
// transactions.
class CXact_Load_E_TRADE_HISTORY_PostgreSQL : public CTPCE_LoadTrades_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CXact_Load_E_TRADE_HISTORY_PostgreSQL);

public:
    CXact_Load_E_TRADE_HISTORY_PostgreSQL();

    BOOL InitializeDataSet(double fScale) override;
    BOOL SetRowData(int nRowIndex, __int64 nKey) override;
};

// E_HOLDING_HISTORY, then E_HOLDING and E_HOLDING_SUMMARY from the holdings
// the history builds: one unit of work, claimed by one set as the only
// block. A load that did not complete is done again from the start, the
// three tables emptied first; it counts as complete once the history's
// progress records every trade, which is written after the summary.
class CXact_Load_E_HOLDING_HISTORY_PostgreSQL : public CXact_LoadTableBaseEx_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CXact_Load_E_HOLDING_HISTORY_PostgreSQL);

public:
    CXact_Load_E_HOLDING_HISTORY_PostgreSQL();

    BOOL PreBenchmark() override;
    BOOL Execute() override;
    BOOL InitializeDataSet(double fScale) override;
    // Rows are made by Execute itself.
    BOOL SetRowData(int nRowIndex, __int64 nKey) override;

    // Bits of the tables that had no backup when PreBenchmark ran in backup
    // mode: 1 E_HOLDING, 2 E_HOLDING_HISTORY, 4 E_HOLDING_SUMMARY.
    int m_nFlag;

protected:
    BOOL PrepareBackup() override;
    // Also decides whether the recorded load is complete: when it is not,
    // its records go and the block is handed out again.
    BOOL PrepareProgress() override;
    BOOL RecreateFromBackup() override;
    void UndoBackup() override;

private:
    // 1 when every trade's history row is recorded and the table has rows
    // (never for a reload driven by a refresh), 0 when not, -1 on failure.
    int IsLoadComplete();
    // The block's work: the three tables emptied and loaded.
    BOOL LoadAll(CPostgreSQLDriver& driver, const CLoadBlock& block);
    // Sends nCount lines, line i made by makeLine(i, m_szRowBuffer), into
    // table in transactions of m_nDefaultRowsPerCommit lines;
    // beforeCommit(lines sent so far) runs in each before its commit.
    template <class MakeLine, class BeforeCommit>
    BOOL CopyLines(CPostgreSQLDriver& driver, const KXString& table, __int64 nCount, MakeLine makeLine,
                   BeforeCommit beforeCommit);
    // E_HOLDING, or E_HOLDING_SUMMARY (the holdings whose quantity is not 0).
    BOOL LoadHoldings(CPostgreSQLDriver& driver, bool bSummary);
};
