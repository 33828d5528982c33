// Jobs that run user SQL as prepared statements with bind parameters,
// through the driver's registry of named statements:
//   CSQLStatementXact   -1001: prepares its text under its job name,
//                       registers it and executes; -1002: executes the
//                       statement registered under its prepared name.
//   CPrepareSQLXact     prepares under its job name ("PrepareStmt"),
//                       executes only when told to.
//   CExecutePreparedSQLXact  executes the statement of its prepared name
//                       ("PrepareStmt").
#pragma once

#include "KXBindParameter.h"
#include "KXSQLXact.h"

class CDatabaseDriver;

class KX_EXPORT CSQLStatementXact : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CSQLStatementXact);

public:
    CSQLStatementXact();
    CSQLStatementXact(const CSQLStatementXact& other);
    CSQLStatementXact& operator=(const CSQLStatementXact& other);
    ~CSQLStatementXact() override {}

    // Keys "SQL", "BIND_PARAMETERS", "PREPAREDSQLNAME", "MAXROWCOUNT",
    // "EXECUTE_AFTER_PREPARE".
    void Serialize(CKXArchive& ar) override;
    void SetProperty(KXString& key, KXString& value) override;
    // "BIND_PARAMETERS" empties the binds and returns this job; "ELEMENT"
    // adds a new bind parameter of the class named by value.
    wxObject* SetChildObject(KXString& name, KXString& value) override;
    BOOL Execute() override;
    BOOL CanSearchReplace() override { return TRUE; }
    void GlobalSearchReplace(KXString& find, KXString& replace, BOOL option1, BOOL option2) override;
    BOOL PreBenchmark() override;
    BOOL PostBenchmark() override;
    BOOL PreIteration() override;
    BOOL PostIteration() override;
    // The text followed by every bind's base value.
    KXString GetScript() override;
    KXString GetPreparedSQLName() override { return m_szPreparedSQLName; }
    void SetFreeAfterExecute(BOOL bFree) override { m_bFreeAfterExecute = bFree; }
    BOOL IsFreeAfterExecute() override { return m_bFreeAfterExecute; }
    // Describes a failed statement: text, binds, user, agent, job, scenario.
    KXString GetDetailInformation() override;
    void CopyObject(const CXact* pOther) override;
    // Rows "SQL", "PREPAREDSQLNAME", "EXECUTE_AFTER_PREPARE", "XACTTYPE",
    // then the job base's.
    void GetPropertyTable(REST_PROPERTY_TABLE& table) override;

    // Frees and unregisters the statement registered under the job name
    // (or under name).
    void FreeOldStatement();
    void FreeOldStatement(const wchar_t* szName);
    int PrepareExecuteMethod();
    int ExecutePreparedMethod();

    const KXString& GetSQL() const { return m_szSQL; }
    void SetSQL(const KXString& sql) { m_szSQL = sql; }
    __int64 GetStatementData() const { return m_nStatementData; }
    void SetStatementData(__int64 h) { m_nStatementData = h; }
    CBindParameterArray* GetBindParameters() { return &m_BindParameters; }
    void SetBindParameters(const CBindParameterArray& binds) { m_BindParameters = binds; }
    BOOL GetExecuteAfterPrepare() const { return m_bExecuteAfterPrepare; }
    void SetExecuteAfterPrepare(BOOL b) { m_bExecuteAfterPrepare = b; }
    int GetMaxRowCount() const { return m_nMaxRowCount; }
    void SetMaxRowCount(int n) { m_nMaxRowCount = n; }
    void SetPreparedSQLName(const KXString& name) { m_szPreparedSQLName = name; }
    int GetKXScriptHandle() const { return m_hSQL; }

    KXString m_szSQL;
    __int64 m_nStatementData;           // the driver's statement handle; 0 = none
    CBindParameterArray m_BindParameters;
    KXString m_szPreparedSQLName;
    BOOL m_bExecuteAfterPrepare;
    int m_nMaxRowCount;
    BOOL m_bFreeAfterExecute;
    int m_hSQL;
};

class KX_EXPORT CPrepareSQLXact : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CPrepareSQLXact);

public:
    CPrepareSQLXact();
    CPrepareSQLXact(const CPrepareSQLXact& other);
    CPrepareSQLXact& operator=(const CPrepareSQLXact& other);
    ~CPrepareSQLXact() override {}

    // Keys "SQL", "BIND_PARAMETERS", "EXECUTE_AFTER_PREPARE", "MAXROWCOUNT".
    void Serialize(CKXArchive& ar) override;
    void SetProperty(KXString& key, KXString& value) override;
    // "BIND_PARAMETERS": the bind array.
    wxObject* SetChildObject(KXString& name, KXString& value) override;
    BOOL Execute() override;
    BOOL CanSearchReplace() override { return TRUE; }
    void GlobalSearchReplace(KXString& find, KXString& replace, BOOL option1, BOOL option2) override;
    BOOL PreBenchmark() override;
    BOOL PostBenchmark() override;
    BOOL PreIteration() override;
    BOOL PostIteration() override;
    KXString GetScript() override;
    CXact* ConvertToSQLStatement() override;
    void CopyObject(const CXact* pOther) override;

    void FreeOldStatement();

    const KXString& GetSQL() const { return m_szSQL; }
    void SetSQL(const KXString& sql) { m_szSQL = sql; }
    __int64 GetStatementData() const { return m_nStatementData; }
    void SetStatementData(__int64 h) { m_nStatementData = h; }
    CBindParameterArray* GetBindParameters() { return &m_BindParameters; }
    void SetBindParameters(const CBindParameterArray& binds) { m_BindParameters = binds; }
    BOOL GetExecuteAfterPrepare() const { return m_bExecuteAfterPrepare; }
    void SetExecuteAfterPrepare(BOOL b) { m_bExecuteAfterPrepare = b; }
    int GetMaxRowCount() const { return m_nMaxRowCount; }
    void SetMaxRowCount(int n) { m_nMaxRowCount = n; }
    int GetKXScriptHandle() const { return m_hSQL; }

    KXString m_szSQL;
    __int64 m_nStatementData;
    CBindParameterArray m_BindParameters;
    BOOL m_bExecuteAfterPrepare;
    int m_nMaxRowCount;
    int m_hSQL;
};

class KX_EXPORT CExecutePreparedSQLXact : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CExecutePreparedSQLXact);

public:
    CExecutePreparedSQLXact();
    CExecutePreparedSQLXact(const CExecutePreparedSQLXact& other);
    CExecutePreparedSQLXact& operator=(const CExecutePreparedSQLXact& other);
    ~CExecutePreparedSQLXact() override {}

    // Keys "PREPAREDSQLNAME", "MAXROWCOUNT".
    void Serialize(CKXArchive& ar) override;
    void SetProperty(KXString& key, KXString& value) override;
    BOOL Execute() override;
    CXact* ConvertToSQLStatement() override;
    KXString GetPreparedSQLName() override { return m_szPreparedSQLName; }
    void CopyObject(const CXact* pOther) override;

    // Stores the name; a job without a name that executes "PrepCursor<n>" is
    // named "Execute cursor #<n>".
    void SetPreparedSQLName(const wchar_t* szName);
    __int64 GetStatementData() const { return m_nStatementData; }
    void SetStatementData(__int64 h) { m_nStatementData = h; }
    int GetMaxRowCount() const { return m_nMaxRowCount; }
    void SetMaxRowCount(int n) { m_nMaxRowCount = n; }

    KXString m_szPreparedSQLName;
    __int64 m_nStatementData;
    int m_nMaxRowCount;
};

KX_EXPORT CKXArchive& operator>>(CKXArchive& ar, CSQLStatementXact*& pXact);
KX_EXPORT CKXArchive& operator>>(CKXArchive& ar, CPrepareSQLXact*& pXact);
KX_EXPORT CKXArchive& operator>>(CKXArchive& ar, CExecutePreparedSQLXact*& pXact);
