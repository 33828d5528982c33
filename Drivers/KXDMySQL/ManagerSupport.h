// The managers' driver.
#pragma once

#include "CMySQLDriver.h"
#include "KXDriverSupport.h"

namespace kxmy {

typedef CMySQLDriver::Rows Rows;

// The driver when it is a MySQL driver, else null.
inline CMySQLDriver* DriverOf(CDriverBase* pDriver) { return dynamic_cast<CMySQLDriver*>(pDriver); }

}  // namespace kxmy
