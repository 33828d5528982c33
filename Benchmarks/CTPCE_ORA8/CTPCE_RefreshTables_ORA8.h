// The TPC-E refresh jobs on Oracle (901-932) and the truncate jobs 451 and
// 452: each brings its table back to the loaded range of keys, empties it,
// or empties and loads it again. Every statement runs on the job's own
// statement handle with commit on success. A job first looks whether its
// session holds uncommitted work, which that commit would take along, and
// says so. A refresh that fails or is cancelled answers 0.
#pragma once

#include "CTPCE_LoadTables_ORA8.h"
#include "KXC_ORA8_Statement.h"
#include "KXXact.h"
#include "TPCE_Defs.h"
#include "TPCE_Refresh.h"

class CTPCE_Refresh_Base_ORA8 : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CTPCE_Refresh_Base_ORA8);

public:
    CTPCE_Refresh_Base_ORA8();

    // The refresh of the job (Refresh), once its refresh values are found
    // in range (TPCE_RefreshValuesFit).
    BOOL Execute() override;
    // Refuses to keep a scale other than the loaded one, or 0
    // (KXC_LoadedScale.h): deleting by key cannot give a smaller scale's
    // tables, and the reloads load at the kept scale.
    BOOL PreBenchmark() override;
    // Frees the statement handle; 1.
    BOOL PostBenchmark() override;
    // The key range (start, end] of the job; 0, both left as they are, when
    // it has none.
    virtual int GetRowInfo(long& iStartRows, long& iTotalRows);

    // Runs one statement on the job's handle (allocated on first use) with
    // commit on success; 1 on success or success with information. A failure
    // is reported through the driver.
    BOOL Execute(const char* lpSQL);

    KXString m_strSQL;              // the last statement the job formatted
    KXString m_strTableName;
    KXString m_strColumnName;
    CKXOraStatement m_hstmt;
    int m_iRowsPerBatch;

protected:
    // The work of one Execute: the refresh the job's definition gives (a
    // bare base's: a truncate of its empty table name, which fails).
    virtual BOOL Refresh();
    // Id, kind, caption, table, key column and batch of job nID.
    void SetUp(int nID);
    // Formats "TRUNCATE TABLE <table>" into m_strSQL and runs it.
    BOOL Truncate(const KXString& table);
    // Runs an embedded loader through its job cycle with this job's run
    // values; 1 when every step of the cycle succeeded.
    BOOL RunLoader(CXact& loader);
    void Info(const KXString& text);

    const TPCE_REFRESH_DEF* m_pDef;

private:
    // Warns once per Execute when the session holds uncommitted work.
    void CheckSession();

    bool m_bSessionChecked;
};

class CTPCE_Refresh_FixedTable_ORA8 : public CTPCE_Refresh_Base_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CTPCE_Refresh_FixedTable_ORA8);

public:
    CTPCE_Refresh_FixedTable_ORA8() {}

protected:
    // Truncates the table when the start fraction is exactly 0; else the
    // table keeps its fixed rows.
    BOOL Refresh() override;
};

#define TPCE_ORA8_DECLARE_REFRESH(name, id, base)              \
    class CTPCE_Refresh_##name##_ORA8 : public base {          \
        wxDECLARE_DYNAMIC_CLASS(CTPCE_Refresh_##name##_ORA8);  \
                                                               \
    public:                                                    \
        CTPCE_Refresh_##name##_ORA8() { SetUp(id); }           \
    };
#define TPCE_ORA8_DECLARE_FIXED_REFRESH(name, id) \
    TPCE_ORA8_DECLARE_REFRESH(name, id, CTPCE_Refresh_FixedTable_ORA8)
#define TPCE_ORA8_DECLARE_RANGE_REFRESH(name, id) TPCE_ORA8_DECLARE_REFRESH(name, id, CTPCE_Refresh_Base_ORA8)
TPCE_REFRESH_FIXED_JOBS(TPCE_ORA8_DECLARE_FIXED_REFRESH)
TPCE_REFRESH_RANGE_JOBS(TPCE_ORA8_DECLARE_RANGE_REFRESH)

// Empties E_DAILY_MARKET and loads it again with its loader.
class CTPCE_Refresh_E_Dialy_Market_ORA8 : public CTPCE_Refresh_Base_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CTPCE_Refresh_E_Dialy_Market_ORA8);

public:
    CTPCE_Refresh_E_Dialy_Market_ORA8() { SetUp(918); }

    CXact_Load_E_DAILY_MARKET_ORA8 m_DailyMarketLoader;

protected:
    BOOL Refresh() override;
};

// Empties E_HOLDING_HISTORY, E_HOLDING and E_HOLDING_SUMMARY and loads them
// again with the holding loader.
class CTPCE_Refresh_E_HoldingHistory_ORA8 : public CTPCE_Refresh_Base_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CTPCE_Refresh_E_HoldingHistory_ORA8);

public:
    CTPCE_Refresh_E_HoldingHistory_ORA8() { SetUp(932); }

    CXact_Load_E_HOLDING_HISTORY_ORA8 m_HoldingHistoryLoader;

protected:
    BOOL Refresh() override;
};

// The truncate jobs of the load list (kind 7).
class CXact_Truncate_E_Holding_ORA8 : public CTPCE_Refresh_Base_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Truncate_E_Holding_ORA8);

public:
    CXact_Truncate_E_Holding_ORA8();
};

class CXact_Truncate_E_Holding_History_ORA8 : public CTPCE_Refresh_Base_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Truncate_E_Holding_History_ORA8);

public:
    CXact_Truncate_E_Holding_History_ORA8();
};

// A new refresh or truncate job of that id; null for another id.
CXact* TPCE_ORA8_NewRefreshJob(int nID);
