// Refresh jobs: cut a TPC-H table back to the start f0 x N of its range (N
// the base row count of the table's generator, f0 and f1 the job's refresh
// fractions), deleting the keys above in committed batches up to f1 x N,
// the last of which takes every key above it, or empty it when f0 x N is 0.
// Nation and Region keep their fixed rows. Each job keeps one statement
// handle for all its statements.
#pragma once

#include "KXC_ORA8_Statement.h"
#include "KXXact.h"
#include "TPCH_Defs.h"

class CTPCH_Refresh_Base_ORA8 : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CTPCH_Refresh_Base_ORA8);

public:
    CTPCH_Refresh_Base_ORA8();

    // The range of a table keyed by row id; 0, unchanged, for the others.
    virtual BOOL GetRowInfo(long& iStartRows, long& iTotalRows);
    // Refuses to keep a scale below the loaded one (KXC_LoadedScale.h):
    // deleting by key cannot give a smaller scale's tables.
    BOOL PreBenchmark() override;
    BOOL Execute() override;
    // Frees the statement handle.
    BOOL PostBenchmark() override;
    // Runs one statement with commit on success; a success with information
    // counts as success. 0 when a call failed (reported).
    BOOL Execute(const char* lpSQL);

    KXString m_strSQL;
    KXString m_strTableName;
    KXString m_strColumnName;
    CKXOraStatement m_hstmt;
    int m_iRowsPerBatch;

protected:
    // The refresh of the table at nTable (TPCH_TABLES order).
    explicit CTPCH_Refresh_Base_ORA8(int nTable);

private:
    BOOL Run(const KXString& text);

    const int m_nTable;
};

#define TPCH_ORA_DECLARE_REFRESH(name, n)                                    \
    class CTPCH_Refresh_H_##name##_ORA8 : public CTPCH_Refresh_Base_ORA8 {   \
        wxDECLARE_DYNAMIC_CLASS(CTPCH_Refresh_H_##name##_ORA8);              \
                                                                             \
    public:                                                                  \
        CTPCH_Refresh_H_##name##_ORA8() : CTPCH_Refresh_Base_ORA8(n) {}      \
    };
TPCH_REFRESH_JOBS(TPCH_ORA_DECLARE_REFRESH)
