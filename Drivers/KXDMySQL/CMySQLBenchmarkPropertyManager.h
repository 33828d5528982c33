// The benchmark property table (KXPropertyManager.h) on MySQL.
#pragma once

#include "CMySQLDriver.h"
#include "KXDriverManagers.h"

class KX_EXPORT CMySQLBenchmarkPropertyManager : public CSQLDriverPropertyManager<CMySQLDriver> {
public:
    using CSQLDriverPropertyManager::CSQLDriverPropertyManager;

    // Counts the rows of the name, then inserts or updates; false when
    // either step fails.
    bool SetProperty(const wchar_t* lpPropName, const wchar_t* lpPropValue) override;

protected:
    const wchar_t* TableText() override;
};
