// The TPC-E refresh jobs on PostgreSQL (901-932) and the truncate jobs 451
// and 452: each brings its table back to the loaded range of keys (or
// empties it, or empties and loads it again). Every statement runs in a
// transaction of its own on the job's connection; a refresh that fails or
// is cancelled answers 0.
#pragma once

#include "CTPCE_LoadTables_PostgreSQL.h"
#include "KXXact.h"
#include "TPCE_Defs.h"
#include "TPCE_Refresh.h"

class CPostgreSQLDriver;

class CTPCE_Refresh_Base_PostgreSQL : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CTPCE_Refresh_Base_PostgreSQL);

public:
    CTPCE_Refresh_Base_PostgreSQL();

    // The job's refresh (Refresh), once its refresh values are found in
    // range (TPCE_RefreshValuesFit).
    BOOL Execute() override;
    // Refuses to keep a scale other than the loaded one, or 0
    // (KXC_LoadedScale.h): deleting by key cannot give a smaller scale's
    // tables, and the reloads load at the kept scale.
    BOOL PreBenchmark() override;
    // Nothing to release.
    BOOL PostBenchmark() override { return TRUE; }
    // The key range (start, end] of the job; 0 when it has none.
    virtual int GetRowInfo(long& iStartRows, long& iTotalRows);

    // Runs one statement in a transaction of its own: BEGIN, the statement,
    // COMMIT, or ROLLBACK when it fails (reported with "Sql execute fail ").
    // 1 when it and the commit succeeded.
    BOOL ExecuteSQL(const KXString& sql);
    // "TRUNCATE  TABLE <table> CASCADE" through the driver; an empty name
    // and a missing table succeed.
    BOOL TruncateTable(const wchar_t* lpTableName);

    KXString m_strSQL;
    KXString m_strTableName;
    KXString m_strColumnName;
    int m_iRowsPerBatch;

protected:
    // The work of one Execute: the refresh the job's definition gives (the
    // bare base's: its range from GetRowInfo, so it truncates its table,
    // which it has none of).
    virtual BOOL Refresh();
    // Id, kind, caption, table, key column and batch of refresh job nID.
    void SetUp(int nID);
    // Runs the job cycle of an embedded loader with this job's run values;
    // 1 when every step succeeded.
    BOOL RunLoader(CXact& loader);

    const TPCE_REFRESH_DEF* m_pDef;

private:
    enum Outcome { DONE, FAILED, CANCELLED };
    // Batches of keys above the start, or a truncate when the start is 0;
    // pBound, when given, gets the low key of the first batch not run (it
    // is left as it is after a truncate).
    Outcome RefreshKeys(__int64* pBound = nullptr);
    // The key group: the batches, then one statement for every key above.
    BOOL RefreshKeyTable();
    BOOL RefreshCustomerKeys();
    BOOL RefreshTrades();
    BOOL RefreshSymbols();
    // The job's key range at its refresh fractions.
    TPCE_KEY_RANGE Range() const;
    void Info(const KXString& text);
};

class CTPCE_Refresh_FixedTable_PostgreSQL : public CTPCE_Refresh_Base_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CTPCE_Refresh_FixedTable_PostgreSQL);

protected:
    // Truncates the table when the start fraction is exactly 0; else the
    // table keeps its fixed rows.
    BOOL Refresh() override;
};

#define TPCE_PG_DECLARE_REFRESH(name, id, base)              \
    class CTPCE_Refresh_##name##_PostgreSQL : public base {  \
        wxDECLARE_DYNAMIC_CLASS(CTPCE_Refresh_##name##_PostgreSQL); \
                                                             \
    public:                                                  \
        CTPCE_Refresh_##name##_PostgreSQL() { SetUp(id); }   \
    };
#define TPCE_PG_DECLARE_FIXED_REFRESH(name, id) TPCE_PG_DECLARE_REFRESH(name, id, CTPCE_Refresh_FixedTable_PostgreSQL)
#define TPCE_PG_DECLARE_RANGE_REFRESH(name, id) TPCE_PG_DECLARE_REFRESH(name, id, CTPCE_Refresh_Base_PostgreSQL)
TPCE_REFRESH_FIXED_JOBS(TPCE_PG_DECLARE_FIXED_REFRESH)
TPCE_REFRESH_RANGE_JOBS(TPCE_PG_DECLARE_RANGE_REFRESH)

// Empties E_DAILY_MARKET and loads it again with its loader.
class CTPCE_Refresh_E_Dialy_Market_PostgreSQL : public CTPCE_Refresh_Base_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CTPCE_Refresh_E_Dialy_Market_PostgreSQL);

public:
    CTPCE_Refresh_E_Dialy_Market_PostgreSQL();

    CXact_Load_E_DAILY_MARKET_PostgreSQL m_DailyMarketLoader;

protected:
    BOOL Refresh() override;
};

// Empties E_HOLDING_SUMMARY, E_HOLDING and E_HOLDING_HISTORY and loads them
// again with the holding loader.
class CTPCE_Refresh_E_Holding_History_PostgreSQL : public CTPCE_Refresh_Base_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CTPCE_Refresh_E_Holding_History_PostgreSQL);

public:
    CTPCE_Refresh_E_Holding_History_PostgreSQL();

    CXact_Load_E_HOLDING_HISTORY_PostgreSQL m_HoldingHistoryLoader;

protected:
    BOOL Refresh() override;
};

// The truncate jobs 451 and 452 (not added by the benchmark).
class CXact_Truncate_E_Holding_PostgreSQL : public CTPCE_Refresh_Base_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CXact_Truncate_E_Holding_PostgreSQL);

public:
    CXact_Truncate_E_Holding_PostgreSQL();
};

class CXact_Truncate_E_Holding_History_PostgreSQL : public CTPCE_Refresh_Base_PostgreSQL {
    wxDECLARE_DYNAMIC_CLASS(CXact_Truncate_E_Holding_History_PostgreSQL);

public:
    CXact_Truncate_E_Holding_History_PostgreSQL();
};

// A new refresh or truncate job of that id; null for another id.
CXact* TPCE_PG_NewRefreshJob(int nID);
