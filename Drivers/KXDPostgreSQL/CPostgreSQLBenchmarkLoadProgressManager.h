// The load-progress protocol (KXLoadProgress.h) on PostgreSQL: the claim
// runs as statements in one transaction of the driver's connection, with
// SELECT ... FOR UPDATE on the object's block row.
#pragma once

#include "KXLoadProgress.h"

class KX_EXPORT CPostgreSQLBenchmarkLoadProgressManager : public CBenchmarkLoadProgressManager {
public:
    CPostgreSQLBenchmarkLoadProgressManager() {}
    explicit CPostgreSQLBenchmarkLoadProgressManager(CDriverBase* pDriver) : CBenchmarkLoadProgressManager(pDriver) {}

    void SetDriver(CDriverBase* pDriver) override { m_pDriver = pDriver; }
    using CBenchmarkLoadProgressManager::SetProperty;
    // An anonymous block that updates the row or inserts it. The statement
    // commits unless the connection has a transaction open; bAutoCommit is
    // not used.
    bool SetProperty(const KXString& strObjectName, int nVersion, int nSetNumber, const KXString& strPropName,
                     const KXString& strPropValue, bool bAutoCommit) override;
    // Runs the creation text through the driver; an existing table fails.
    bool CreateTable(const KXString& strCreationSQL) override;

protected:
    bool HasDriver() override;
    bool Execute(const KXString& sql) override;
    bool Query(const KXString& sql, Rows& rows, int nMaxRows) override;
    bool ExecuteBatch(const KXString& sql, const wchar_t* lpContext) override;
    bool TableExist(const KXString& strTableName) override;
    bool DropTable(const KXString& strTableName) override;
    bool BeginClaim() override;
    bool EndClaim(bool bCommit) override;
    KXString Name(const KXString& strName) override;
    KXString Literal(const KXString& strValue) override;

    const wchar_t* ProgressTableText() override;
    const wchar_t* BlockTableText() override;
    const wchar_t* LoadedRowsText() override;
    const wchar_t* PendingBlocksText() override;
    const wchar_t* ObjectNameText() override;
    const wchar_t* LockBlockText() override;
    const wchar_t* PendingBlockText() override;
    const wchar_t* BlockStatusText() override;
    const wchar_t* NewBlockText() override;
};
