// What every replication job needs of the Oracle driver: the job's driver
// checked to be the Oracle driver, and a statement handle of its own that is
// freed on every path.
#pragma once

#include "COracle8Driver.h"

#include <oci.h>

#include <string>

class CXact;

namespace rep {

// The job's driver as the Oracle driver. Null without a driver, and null
// with an error reported on the driver when it is another driver.
COracle8Driver* OracleDriver(CXact& job);

// "KX_REP_TABLE<t>", the name of replication table t.
KXString TableName(long long t);

// The rows of a scale: 1000 per unit, a fraction of a row dropped. A scale
// such as 1.001, which a double holds as 1.000999..., gives 1001.
long long RowsAtScale(double scale);

// The client's narrow form of a statement text.
std::string Narrow(const KXString& sql);

// A statement handle allocated from the driver's environment, executed on
// its service context with its error handle, freed with the object.
class Statement {
public:
    explicit Statement(COracle8Driver& driver) : m_driver(driver) {}
    ~Statement() { Free(); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // A handle is allocated unless the object already holds one.
    sword Allocate();
    // Native syntax; the text may be prepared again on the same handle.
    sword Prepare(const KXString& sql);
    sword Execute(ub4 iterations, ub4 mode);
    // Prepares the text and executes it once.
    sword Run(const KXString& sql, ub4 mode);
    // The rows the last execute processed; -1 when it cannot be read.
    long long RowCount();
    void Free();

    OCIStmt* Get() const { return m_pStmt; }
    bool IsAllocated() const { return m_pStmt != nullptr; }

private:
    COracle8Driver& m_driver;
    OCIStmt* m_pStmt = nullptr;
    std::string m_szText;
};

bool Succeeded(sword status);

// Reports a failed call through the driver, without context text.
void Report(COracle8Driver& driver, sword status);
// Ends the job's timer with the counts, reports the failed call; FALSE.
BOOL Fail(CXact& job, COracle8Driver& driver, sword status, long long rows, long long bytes);

}  // namespace rep
