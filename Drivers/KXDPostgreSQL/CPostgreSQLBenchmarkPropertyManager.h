// The benchmark property table (KXPropertyManager.h) on PostgreSQL.
#pragma once

#include "CPostgreSQLDriver.h"
#include "KXDriverManagers.h"

class KX_EXPORT CPostgreSQLBenchmarkPropertyManager : public CSQLDriverPropertyManager<CPostgreSQLDriver> {
public:
    using CSQLDriverPropertyManager::CSQLDriverPropertyManager;

    // An anonymous block that updates the row or inserts it.
    bool SetProperty(const wchar_t* lpPropName, const wchar_t* lpPropValue) override;

protected:
    const wchar_t* TableText() override;
};
