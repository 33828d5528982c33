// What the Oracle plug-ins' jobs share for their own client calls: the
// job's driver as the Oracle driver, a statement handle that frees itself,
// the driver's ignore list held for the life of an object, and one statement
// run with commit.
#pragma once

#include "KXC_ORA8_Status.h"
#include "KXString.h"

#include <oci.h>

#include <initializer_list>
#include <string>
#include <vector>

class COracle8Driver;
class CXact;

// The job's driver as the Oracle driver; null, reported on the job's
// driver, when it is another driver (KXC_CheckedDriverCast).
COracle8Driver* KXC_OracleDriver(CXact& job);

// The client's narrow text of a job's text.
inline std::string KXC_OraText(const KXString& text) { return text.ToUTF8(); }

// text with every single quote doubled, to stand between quotes in a SQL
// literal.
std::string KXC_OraQuote(const char* text);

// A statement handle allocated from the driver's environment; freed with the
// object, or by Free.
class CKXOraStatement {
public:
    CKXOraStatement() = default;
    ~CKXOraStatement() { Free(); }
    CKXOraStatement(const CKXOraStatement&) = delete;
    CKXOraStatement& operator=(const CKXOraStatement&) = delete;

    // Allocates a new handle (an older one is freed first).
    sword Allocate(COracle8Driver& driver);
    // Prepares text (native syntax, default mode).
    sword Prepare(const std::string& text);
    // Binds a buffer by placeholder name, with optional indicator, length and
    // return-code arrays.
    sword BindByName(const char* name, void* value, sb4 size, ub2 type, void* ind = nullptr, ub2* alen = nullptr,
                     ub2* rcode = nullptr, OCIBind** ppBind = nullptr);
    sword DefineByPos(ub4 position, void* value, sb4 size, ub2 type, void* ind = nullptr, ub2* rlen = nullptr,
                      ub2* rcode = nullptr, OCIDefine** ppDefine = nullptr);
    // Executes on the driver's service context.
    sword Execute(ub4 iters, ub4 rowoff = 0, ub4 mode = OCI_DEFAULT);
    // Fetches the next nrows rows into the defines.
    sword Fetch(ub4 nrows = 1);
    // OCI_ATTR_ROW_COUNT into rows.
    sword RowCount(ub4& rows);
    void Free();

    OCIStmt* Get() const { return m_pStmt; }
    // The driver of the last Allocate; null before.
    COracle8Driver* Driver() const { return m_pDriver; }
    // The handle's place, for binding it as a ref cursor (SQLT_RSET).
    OCIStmt** GetAddress() { return &m_pStmt; }
    bool IsSet() const { return m_pStmt != nullptr; }

private:
    COracle8Driver* m_pDriver = nullptr;
    OCIStmt* m_pStmt = nullptr;
};

// Puts Oracle error numbers on the driver's ignore list for the life of the
// object; errors with those numbers are then not reported.
class CKXOraIgnoreErrors {
public:
    CKXOraIgnoreErrors(COracle8Driver& driver, std::initializer_list<int> errors);
    ~CKXOraIgnoreErrors();
    CKXOraIgnoreErrors(const CKXOraIgnoreErrors&) = delete;
    CKXOraIgnoreErrors& operator=(const CKXOraIgnoreErrors&) = delete;

private:
    COracle8Driver& m_driver;
    std::vector<int> m_errors;
};

// Allocates stmt from the driver when it has no handle yet; a failure is
// reported through the driver and leaves no handle. true when stmt has one.
bool KXC_OraEnsureStatement(CKXOraStatement& stmt, COracle8Driver& driver);

// Prepares text on stmt and executes it once with mode: the prepare must
// give OCI_SUCCESS, the execute is judged by rule. A failure (a warning too)
// is reported through the statement's driver (KXC_OraReport). true when the
// statement ran.
bool KXC_OraRunText(CKXOraStatement& stmt, const std::string& text, KXC_OraRule rule, ub4 mode);

// KXC_OraRunText on a statement allocated for the one text (commit on
// success by default), freed after; a failed allocation is reported too.
bool KXC_OraExecuteOnce(COracle8Driver& driver, const KXString& text, KXC_OraRule rule,
                        ub4 mode = OCI_COMMIT_ON_SUCCESS);
