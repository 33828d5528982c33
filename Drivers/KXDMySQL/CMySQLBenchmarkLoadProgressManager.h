// The load-progress protocol (KXLoadProgress.h) on MySQL: the claim runs as
// statements in one transaction of the driver's connection, with
// SELECT ... FOR UPDATE on the object's block row; the new block's three
// updates go as one text inside that transaction. MySQL's named locks have
// no shared mode, so this manager has no session locks: no benchmark loads
// through MySQL, and a preparation here does not look for a live run.
#pragma once

#include "CMySQLDriver.h"
#include "KXDriverManagers.h"

class KX_EXPORT CMySQLBenchmarkLoadProgressManager : public CSQLDriverLoadProgressManager<CMySQLDriver> {
public:
    using CSQLDriverLoadProgressManager::CSQLDriverLoadProgressManager;
    using CBenchmarkLoadProgressManager::SetProperty;
    // Counts the row, then inserts or updates it; false when either step
    // fails. bAutoCommit is not used: the statements commit as the
    // connection does.
    bool SetProperty(const KXString& strObjectName, int nVersion, int nSetNumber, const KXString& strPropName,
                     const KXString& strPropValue, bool bAutoCommit) override;

protected:
    // Sends the text directly; a failure is reported as "<context> Failed!"
    // and a transaction the text began is rolled back.
    bool ExecuteBatch(const KXString& sql, const wchar_t* lpContext) override;
    // Commits with the driver's Commit.
    bool EndClaim(bool bCommit) override;
    const CLoadProgressTexts& Texts() override;
};
