// CSQLXact: a job that runs one SQL text written by the user. The text may
// hold script functions; it is evaluated by the job's script engine before
// every execution and then handed to the driver's DynamicSQL, which knows
// the job by its SQL type.
//
// SQL types of the SQL jobs (CXact::m_nSQLType): -1000 plain SQL, -1001 a
// statement prepared by the job, -1002 a named prepared statement executed,
// -1005 a file of statements.
//
// Archive and property keys: "SQL", "MAXROWCOUNT". Storing a job first takes
// its row limit from the configuration (Settings/DefaultRowCount, -1 when
// absent).
#pragma once

#include "KXXact.h"

enum {
    KX_SQLTYPE_SQL = -1000,
    KX_SQLTYPE_PREPARE = -1001,
    KX_SQLTYPE_EXECUTE_PREPARED = -1002,
    KX_SQLTYPE_FILE = -1005,
};

class KX_EXPORT CSQLXact : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CSQLXact);

public:
    CSQLXact();
    CSQLXact(const CSQLXact& other);
    CSQLXact& operator=(const CSQLXact& other);
    ~CSQLXact() override {}

    void Serialize(CKXArchive& ar) override;
    void SetProperty(KXString& key, KXString& value) override;
    BOOL Execute() override;
    BOOL CanSearchReplace() override { return TRUE; }
    void GlobalSearchReplace(KXString& find, KXString& replace, BOOL option1, BOOL option2) override;
    BOOL PreBenchmark() override;
    BOOL PostBenchmark() override;
    BOOL PreIteration() override;
    BOOL PostIteration() override;
    KXString GetScript() override { return m_szSQL; }
    // A new statement job (-1001) with this job's trimmed text; the caller
    // owns it.
    CXact* ConvertToSQLStatement() override;
    void CopyObject(const CXact* pOther) override;

    const KXString& GetSQL() const { return m_szSQL; }
    void SetSQL(const KXString& sql) { m_szSQL = sql; }
    int GetMaxRowCount() const { return m_nMaxRowCount; }
    void SetMaxRowCount(int n) { m_nMaxRowCount = n; }
    int GetKXScriptHandle() const { return m_hSQL; }

    KXString m_szSQL;       // the evaluated text after each execution
    int m_nMaxRowCount;     // -1: no limit set
    int m_hSQL;             // script handle; 0 = none
};

KX_EXPORT CKXArchive& operator>>(CKXArchive& ar, CSQLXact*& pXact);
