// Direct client calls of the driver's operations and managers: a statement
// handle of their own beside the driver's current statement, rows of the
// current statement as texts, and texts cut to fixed buffers.
#pragma once

#include "KXCoreFunctions.h"
#include "KXString.h"

#include <oci.h>

#include <string>
#include <vector>

class COracle8Driver;

namespace ora {

// A statement handle allocated from the driver's environment, run on its
// service context with its error handle, and freed with the object.
class OwnStatement {
public:
    explicit OwnStatement(COracle8Driver& driver) : m_driver(driver) {}
    ~OwnStatement() { Free(); }
    OwnStatement(const OwnStatement&) = delete;
    OwnStatement& operator=(const OwnStatement&) = delete;

    sword Allocate();
    // Allocates; a failure is reported by the driver as an error with the
    // context (null: none) and gives false.
    bool Allocate(const wchar_t* szContext);
    // Prepares the text (native syntax, default mode); it may be prepared
    // again on the same handle.
    sword Prepare(const KXString& sql) { return Prepare(Narrowed(sql)); }
    sword Prepare(const std::string& sql);
    sword BindByName(const char* name, void* buffer, sb4 size, ub2 type, sb2* indicator = nullptr);
    sword DefineByPos(ub4 position, void* buffer, sb4 size, ub2 type, sb2* indicator = nullptr);
    sword Execute(ub4 iterations, ub4 mode = OCI_DEFAULT);
    // One row, the next.
    sword Fetch();
    void Free();

    OCIStmt* Get() const { return m_pStmt; }

private:
    static std::string Narrowed(const KXString& sql);

    COracle8Driver& m_driver;
    OCIStmt* m_pStmt = nullptr;
    std::string m_szText;       // the prepared text, for as long as it may be read
};

// The next row of the driver's current statement: NULL columns as empty
// texts, long values whole. False at the end of the rows or on a failure
// (which FetchRow reports).
bool FetchValues(COracle8Driver& driver, std::vector<KXString>& values);

typedef KXTextRows Rows;

// Runs the text as the driver's current statement and closes it; true when
// ExecuteSQL answered 1.
bool RunStatement(COracle8Driver& driver, const KXString& sql);
// Runs a query as the current statement and appends up to nMaxRows rows
// (all when negative) as FetchValues reads them; false when the statement
// fails, also while rows are read.
bool RunQuery(COracle8Driver& driver, const KXString& sql, Rows& rows, int nMaxRows);

// text in the client's narrow form, at most maxBytes bytes: a longer text
// is cut before the first character that does not fit, and the driver logs
// a warning that says so.
std::string NarrowCut(COracle8Driver& driver, const KXString& text, size_t maxBytes);

// A table name that may follow FROM: identifiers joined by ".".
bool IsTableName(const KXString& name);

}  // namespace ora
