// The benchmark property table (KXPropertyManager.h) on Oracle. The upsert
// is one PL/SQL block with the name and the value bound.
#pragma once

#include "KXPropertyManager.h"

#include <oci.h>

class COracle8Driver;

class KX_EXPORT COraBenchmarkPropertyManager : public CBenchmarkPropertyManager {
public:
    COraBenchmarkPropertyManager() {}
    explicit COraBenchmarkPropertyManager(CDriverBase* pDriver) : CBenchmarkPropertyManager(pDriver) {}

    // Inserts or updates the row, committed with the connection's open
    // transaction.
    bool SetProperty(const wchar_t* lpPropName, const wchar_t* lpPropValue) override;

    // A statement handle from the driver's environment, or null (reported).
    OCIStmt* CreateStatement();
    void FreeStatement(OCIStmt* pStmt);

protected:
    bool HasDriver() override { return Driver() != nullptr; }
    bool Execute(const KXString& sql) override;
    bool QueryValue(const KXString& sql, KXString& strValue) override;
    // Counts the name in USER_TABLES as it is written.
    bool TableExist(const KXString& strTableName) override;
    // Ignores a missing table (error 942), which gives false.
    bool DropTable(const KXString& strTableName) override;
    const wchar_t* TableText() override;

private:
    COracle8Driver* Driver();
};
