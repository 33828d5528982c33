// The benchmark property table (KXPropertyManager.h) on MySQL.
#pragma once

#include "KXPropertyManager.h"

class KX_EXPORT CMySQLBenchmarkPropertyManager : public CBenchmarkPropertyManager {
public:
    CMySQLBenchmarkPropertyManager() {}
    explicit CMySQLBenchmarkPropertyManager(CDriverBase* pDriver) : CBenchmarkPropertyManager(pDriver) {}

    // Counts the rows of the name, then inserts or updates; false when
    // either step fails.
    bool SetProperty(const wchar_t* lpPropName, const wchar_t* lpPropValue) override;

protected:
    bool HasDriver() override;
    bool Execute(const KXString& sql) override;
    bool QueryValue(const KXString& sql, KXString& strValue) override;
    bool TableExist(const KXString& strTableName) override;
    bool DropTable(const KXString& strTableName) override;
    KXString Name(const KXString& strName) override;
    KXString Literal(const KXString& strValue) override;
    const wchar_t* TableText() override;
};
