// What the insert, update and delete transactions share: a statement
// handle kept for the run, the number of tables, and the run of one
// literal data change.
#pragma once

#include "KXXact.h"
#include "RepOracle.h"


class CREP_ORA8;

class CRepWorkXact : public CXact {
public:
    CRepWorkXact() : m_nNumberOfTables(0), m_nTableID(0), m_nRowID(0) {}

    // Frees the statement, then the job base's PostBenchmark.
    BOOL PostBenchmark() override;
    void Cleanup() { m_pStmt.Free(); }

    // Chooses the row and builds the statement in m_szSQL (empty when it
    // cannot be built).
    virtual void BuildSQL() { m_szSQL.Empty(); }

    KXString m_szSQL;
    int m_nNumberOfTables;
    __int64 m_nTableID;
    __int64 m_nRowID;

protected:
    // One update or delete: the statement of BuildSQL, committed; the rows
    // it changed go to the timer. Nothing is done for a benchmark other
    // than the replication benchmark.
    BOOL ExecuteChange(const wchar_t* szPrepareContext);
    // Called after the statement succeeded.
    virtual void Changed(CREP_ORA8& benchmark) { (void)benchmark; }

    // Reads the number of tables, allocates the statement handle (a failure
    // is reported with szContext) and seeds the job's generator with the
    // user number + nSeedOffset. Null on failure, else the driver.
    COracle8Driver* PrepareRun(const wchar_t* szContext, int nSeedOffset);
    // Prepares and executes sql with commit on success and reads the rows
    // it changed; -1 after a reported failure.
    long long RunChange(COracle8Driver& driver, const KXString& sql, const wchar_t* szPrepareContext);
    // The row to change: with bRemembered the first row the inserts
    // remembered, when there is one (true); else a random table and a
    // random loaded row id (the scale's whole units times 1000).
    bool ChooseRow(bool bRemembered);

    CKXOraStatement m_pStmt;
};
