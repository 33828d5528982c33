// The load-progress protocol (KXLoadProgress.h) on PostgreSQL: the claim
// runs as statements in one transaction of the driver's connection, with
// SELECT ... FOR UPDATE on the object's block row; progress rows are written
// by one INSERT ... ON CONFLICT sent directly on the connection.
#pragma once

#include "CPostgreSQLDriver.h"
#include "KXDriverManagers.h"

class KX_EXPORT CPostgreSQLBenchmarkLoadProgressManager : public CSQLDriverLoadProgressManager<CPostgreSQLDriver> {
public:
    using CSQLDriverLoadProgressManager::CSQLDriverLoadProgressManager;
    using CBenchmarkLoadProgressManager::SetProperty;
    // An anonymous block that updates the row or inserts it. The statement
    // commits unless the connection has a transaction open; bAutoCommit is
    // not used.
    bool SetProperty(const KXString& strObjectName, int nVersion, int nSetNumber, const KXString& strPropName,
                     const KXString& strPropValue, bool bAutoCommit) override;
    // Runs the creation text through the driver; an existing table fails.
    bool CreateTable(const KXString& strCreationSQL) override;
    // Records the block's progress (as UpdateProgress) and commits the
    // connection's open transaction, in one round trip. false when either
    // fails (reported with the context "UpdateProgress", or as a commit that
    // rolled back); the caller then rolls back.
    bool CommitProgress(const KXString& strObjectName, int nVersion, int nSetNumber, int nBlockID, int nLoadedRows,
                        __int64 nTotalLoadedRows);

protected:
    // Sends the text on the connection; a failure is reported with the
    // context, and a transaction the text began is rolled back.
    bool ExecuteBatch(const KXString& sql, const wchar_t* lpContext) override;
    bool EndClaim(bool bCommit) override;
    const CLoadProgressTexts& Texts() override;
};
