// CSQLFileXact: runs the statements of an SQL definition file as one user
// transaction. Each execution opens the file (preferring the copy received
// from the console) and hands out one worker job per Statement element:
//
//   <Statements NumberOfStatements="n">
//     <Statement SQLType="ExecuteSQL|ExecutePreparedSQL|PrepareSQL">
//       <NAME>..</NAME> <SQL>..</SQL> ...
//     </Statement>
//   </Statements>
//
// Archive and property keys: "FILENAME", "MAXROWCOUNT", "XACT_COUNT",
// "MODIFY_TIME".
#pragma once

#include "KXSQLStatementXact.h"
#include "KXUserXact.h"

#include <wx/datetime.h>

#include <memory>

class CXMLArchive;
class SAXParse;

class KX_EXPORT CSQLFileXact : public CUserXact {
    wxDECLARE_DYNAMIC_CLASS(CSQLFileXact);

public:
    CSQLFileXact();
    CSQLFileXact(const CSQLFileXact& other);
    CSQLFileXact& operator=(const CSQLFileXact& other);
    // Releases the archive, the reader and any worker still held.
    ~CSQLFileXact() override;

    void Serialize(CKXArchive& ar) override;
    void SetProperty(KXString& key, KXString& value) override;
    // Opens the file and renews the workers; FALSE (reported) when the file
    // cannot be opened or read.
    BOOL PreExecute() override;
    BOOL PostExecute() override;
    BOOL PostBenchmark() override;
    BOOL PostIteration() override;
    BOOL IsUserXact() override { return TRUE; }
    // The worker of the next statement; null at the end or on failure.
    CXact* GetNextXactToExecute() override;
    // Statements in the file: 0 without a path, -1 when it cannot be read.
    __int64 GetXactCount() override;
    KXString GetFileName() override { return m_szFileName; }
    void CopyObject(const CXact* pOther) override;
    // Row "FILENAME", then the job base's.
    void GetPropertyTable(REST_PROPERTY_TABLE& table) override;
    BOOL GetDisplayChildren() override { return FALSE; }
    // Rewrites the file with latency in every statement (through a new file
    // renamed over the old one).
    void ChangeXactLatencies(CLatency& latency) override;
    // Writes the rewritten file to szNewPath; true when written completely.
    bool ChangeXactLatencies(CLatency& latency, KXString& szNewPath);

    void SetFileName(const KXString& path) { m_szFileName = path; }
    int GetMaxRowCount() const { return m_nMaxRowCount; }
    void SetMaxRowCount(int n) { m_nMaxRowCount = n; }

    std::unique_ptr<CXMLArchive> m_pSQLFileArchive;
    KXString m_szFileName;
    CZRVMapStringToOb m_StatementMap;                   // name -> CSQLStatementXact, owned
    CZRVMap<int, CSQLXact*> m_SQLXactMap;               // the plain worker, m_pSQLXact
    CPrepareSQLXact* m_pPrepareSQLXact;                 // always null
    std::unique_ptr<CExecutePreparedSQLXact> m_pExecutePreparedSQLXact;
    std::unique_ptr<CSQLXact> m_pSQLXact;               // also kept in m_SQLXactMap
    std::unique_ptr<CSQLStatementXact> m_pSQLStatementExecXact;
    CSQLStatementXact* m_pSQLStatementPrepXact;         // an entry of m_StatementMap
    int m_nMaxRowCount;
    __int64 m_nXactCount;                               // -1: not counted
    wxDateTime m_ModifyTime;
    std::unique_ptr<SAXParse> m_pXMLReader;

private:
    void InitializeWorker(CXact* pWorker, int& nMaxRowCount);
    BOOL ScriptsPreparedPerStatement() const;
    CXact* NextExecuteSQL();
    CXact* NextExecutePreparedSQL();
    CXact* NextPrepareSQL();
    // Ends the statement workers' runs, then deletes them.
    void ReleaseStatementWorkers();
    // The one place the statement workers are deleted.
    void DeleteStatementWorkers();
    void ReleasePlainWorkers();
    void ReportError(eErrorLevel level, const KXString& text);

    KXString m_szScriptSource;      // the text of the kept plain worker's script
    int m_nStatementNumber;         // statements handed out in this execution
};

KX_EXPORT CKXArchive& operator>>(CKXArchive& ar, CSQLFileXact*& pXact);
