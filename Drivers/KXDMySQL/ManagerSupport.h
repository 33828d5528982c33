// Running the managers' statements through a MySQL driver.
#pragma once

#include "CMySQLDriver.h"

namespace kxmy {

typedef CMySQLDriver::Rows Rows;

// The driver when it is a MySQL driver, else null.
CMySQLDriver* DriverOf(CDriverBase* pDriver);
// SetSQL, ExecuteSQL, CloseSQL; true when the statement executed.
bool Execute(CMySQLDriver* pDriver, const KXString& sql);
// Appends up to nMaxRows rows (all when negative); false when the statement
// fails, also while rows are read.
bool Query(CMySQLDriver* pDriver, const KXString& sql, Rows& rows, int nMaxRows);

}  // namespace kxmy
