// Refresh jobs: cut a TPC-H table back to the range start f0 x N of its
// base row count N (the job's refresh fractions), deleting the keys above in
// batches of one transaction each, or empty it when f0 x N is 0. Nation and
// Region keep their fixed rows.
#pragma once

#include "KXXact.h"
#include "TPCH_Defs.h"

class CPostgreSQLDriver;

class CTPCH_Refresh_Base_PostgreSQL : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CTPCH_Refresh_Base_PostgreSQL);

public:
    CTPCH_Refresh_Base_PostgreSQL();

    // The range of a table keyed by row id; the base has none (0).
    virtual BOOL GetRowInfo(long& iStartRows, long& iTotalRows);
    // Refuses to keep a scale below the loaded one (KXC_LoadedScale.h):
    // deleting by key cannot give a smaller scale's tables.
    BOOL PreBenchmark() override;
    BOOL PostBenchmark() override { return TRUE; }
    // Runs one statement in a transaction of its own; 0 when the statement,
    // the begin or the commit failed (rolled back, reported).
    BOOL Execute(const wchar_t* lpSQL);
    BOOL Execute() override;

    KXString m_strSQL;
    KXString m_strTableName;
    KXString m_strColumnName;
    int m_iRowsPerBatch;

protected:
    // The refresh of the table at nTable (id order); its job sets it up.
    void SetUp(int nTable);
    int m_nTable;
};

#define TPCH_PG_DECLARE_REFRESH(name, n)                                               \
    class CTPCH_Refresh_H_##name##_PostgreSQL : public CTPCH_Refresh_Base_PostgreSQL { \
        wxDECLARE_DYNAMIC_CLASS(CTPCH_Refresh_H_##name##_PostgreSQL);                  \
                                                                                       \
    public:                                                                            \
        CTPCH_Refresh_H_##name##_PostgreSQL() { SetUp(n); }                            \
    };

TPCH_REFRESH_JOBS(TPCH_PG_DECLARE_REFRESH)
