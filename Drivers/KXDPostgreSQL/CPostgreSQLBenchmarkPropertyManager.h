// The benchmark property table (KXPropertyManager.h) on PostgreSQL.
#pragma once

#include "KXPropertyManager.h"

class KX_EXPORT CPostgreSQLBenchmarkPropertyManager : public CBenchmarkPropertyManager {
public:
    CPostgreSQLBenchmarkPropertyManager() {}
    explicit CPostgreSQLBenchmarkPropertyManager(CDriverBase* pDriver) : CBenchmarkPropertyManager(pDriver) {}

    // An anonymous block that updates the row or inserts it.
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
