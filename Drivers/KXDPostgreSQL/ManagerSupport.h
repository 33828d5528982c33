// Running the managers' statements through a PostgreSQL driver.
#pragma once

#include "CPostgreSQLDriver.h"

#include <vector>

namespace kxpg {

typedef std::vector<std::vector<KXString>> Rows;

// The driver when it is a PostgreSQL driver, else null.
CPostgreSQLDriver* DriverOf(CDriverBase* pDriver);
// SetSQL, ExecuteSQL, CloseSQL; true when the statement executed.
bool Execute(CPostgreSQLDriver* pDriver, const KXString& sql);
// Appends up to nMaxRows rows (all when negative); false when the statement
// fails, also while rows are read.
bool Query(CPostgreSQLDriver* pDriver, const KXString& sql, Rows& rows, int nMaxRows);
// Sends a text of several statements on the connection; a failure is
// reported with the context, and a transaction the text began is rolled back.
bool ExecuteBatch(CPostgreSQLDriver* pDriver, const KXString& sql, const wchar_t* lpContext);
// "DO <tag> <body><tag>;" with the tag "$$", or another dollar-quote tag
// when the body holds "$$".
KXString DoBlock(const KXString& body);

}  // namespace kxpg
