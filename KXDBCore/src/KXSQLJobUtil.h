// Helpers shared by the SQL jobs.
#pragma once

#include "KXCoreFunctions.h"
#include "KXDatabaseDriver.h"
#include "KXError.h"
#include "KXScriptEngine.h"
#include "KXXact.h"


namespace kxsql {

using CoreFunctions::LeadingInt;
using CoreFunctions::LeadingInt64;

inline bool IsKey(const KXString& key, const wchar_t* name) { return key.CompareNoCase(name) == 0; }

// The job's driver as a database driver; null when it is none.
inline CDatabaseDriver* DatabaseDriver(const CXact& job) { return dynamic_cast<CDatabaseDriver*>(job.GetDriver()); }

// Reports text through the job's driver, its password masked; nothing
// without a driver.
void Report(const CXact& job, eErrorLevel level, const KXString& text);
// Reports the engine's last error as "SCRIPT ERROR> " + text.
void ReportScriptError(const CXact& job, eErrorLevel level);
// The row limit a stored job carries: Settings/DefaultRowCount, else -1.
int ConfiguredRowCount();
// Hands the job to the driver and, with keepResult, keeps the answer as the
// engine's last result. FALSE without a driver.
BOOL RunDynamicSQL(CXact& job, bool keepResult = true);

// Evaluates the job's prepared script into sql; FALSE (reported at error
// level) when the engine fails. Nothing to do without engine or handle.
BOOL EvaluateScript(CXact& job, int hScript, KXString& sql);
// Phase step of the job's prepared script; FALSE (reported at critical
// level) when the engine fails.
enum ScriptPhase { PHASE_PRE_ITERATION, PHASE_POST_ITERATION, PHASE_POST_BENCHMARK };
BOOL RunScriptPhase(CXact& job, int hScript, ScriptPhase phase);
// Removes the job's prepared script (if any) and clears the handle.
void RemoveScript(CXact& job, int& hScript);

}  // namespace kxsql
