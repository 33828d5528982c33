// Steps the SQL drivers share: the profile texts evaluated as scripts, the
// statement a statement job runs with, the job's timed execution through the
// driver's current statement, and the managers' statements.
#pragma once

#include "KXDatabaseDriver.h"

#include <functional>
#include <vector>

class CBenchmarkObjectArray;
class CXact;

namespace kxdriver {

typedef std::vector<std::vector<KXString>> Rows;

// The text after script evaluation for the driver's test parameters; a
// script error is reported as a warning "SCRIPT ERROR> " + the engine's text
// and the text is used as the engine left it.
KX_EXPORT KXString EvaluateProfileText(CDriverBase& driver, const KXString& text);

// The statement handle a statement job (CSQLStatementXact) runs with: for
// type -1002 the one registered under the job's prepared name, else the
// job's own (0: none yet), and the job's row limit. false for any other job,
// and for a name not registered (reported as "Could not find prepared stmt
// '<name>'").
KX_EXPORT bool JobStatement(CDatabaseDriver& driver, CXact* pXact, int& nMaxRowCount, __int64& nHandle);

// Executes the driver's current statement under the job's timer and walks
// its rows: into the job's result page when it outputs results, else up to
// the row limit.
KX_EXPORT void RunJob(CDatabaseDriver& driver, CXact& xact, int nMaxRowCount);

// Sets the existence flag of every object whose kind (table, view, index)
// nMask asks for, to exists(kind, name). FALSE for a null or empty array.
KX_EXPORT BOOL CheckObjects(CBenchmarkObjectArray* pObjects, int nMask,
                            const std::function<BOOL(unsigned int nKind, const KXString& name)>& exists);
// Stores the row count of every table object, counted through the current
// statement with the name as quote gives it, until the driver's stop event
// is set (FALSE). A failed count calls reportFailure and answers FALSE.
KX_EXPORT BOOL CountTableRows(CDatabaseDriver& driver, CBenchmarkObjectArray* pObjects,
                              const std::function<KXString(const KXString&)>& quote,
                              const std::function<void()>& reportFailure);

// SetSQL, ExecuteSQL, CloseSQL; true when the statement executed.
KX_EXPORT bool Execute(CDatabaseDriver& driver, const KXString& sql);
// Appends up to nMaxRows rows, whole (all for a negative count); false when
// the statement fails, also while rows are read.
KX_EXPORT bool Query(CDatabaseDriver& driver, const KXString& sql, Rows& rows, int nMaxRows);

}  // namespace kxdriver
