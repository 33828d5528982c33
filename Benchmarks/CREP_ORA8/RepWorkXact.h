// What the insert, update and delete transactions share: a statement
// handle kept for the run, the number of tables, and the run of one
// literal data change.
#pragma once

#include "KXXact.h"
#include "RepOracle.h"

#include <memory>

class CRepWorkXact : public CXact {
public:
    CRepWorkXact() : m_nNumberOfTables(0) {}

    // Frees the statement, then the job base's PostBenchmark.
    BOOL PostBenchmark() override;
    void Cleanup() { m_pStmt.reset(); }

    int m_nNumberOfTables;

protected:
    // Reads the number of tables, allocates the statement handle (a failure
    // is reported with szContext) and seeds the job's generator with the
    // user number + nSeedOffset. Null on failure, else the driver.
    COracle8Driver* PrepareRun(const wchar_t* szContext, int nSeedOffset);
    // Prepares and executes sql with commit on success and reads the rows
    // it changed; -1 after a reported failure.
    long long RunChange(COracle8Driver& driver, const KXString& sql, const wchar_t* szPrepareContext);
    // The largest row id loaded: the scale's whole units times 1000.
    int LoadedRows();

    std::unique_ptr<rep::Statement> m_pStmt;
};
