// The load-progress protocol (KXLoadProgress.h) on Oracle. The claim is one
// anonymous PL/SQL block: it locks the object's block row, takes over an
// unfinished block of an earlier run or hands out the next new one, and
// commits, all in one execution. The progress upsert binds its values and
// commits on request; a block's progress rows go in one execution that
// commits, so a loader's rows and their progress commit together.
#pragma once

#include "KXLoadProgress.h"

class COracle8Driver;

class KX_EXPORT COraBenchmarkLoadProgressManager : public CBenchmarkLoadProgressManager {
public:
    COraBenchmarkLoadProgressManager() {}
    explicit COraBenchmarkLoadProgressManager(CDriverBase* pDriver) : CBenchmarkLoadProgressManager(pDriver) {}

    // MAX(VERSION) + 1 of the progress table, 1 when it is empty; -1 on
    // failure.
    int GetVersion() override;
    using CBenchmarkLoadProgressManager::SetProperty;
    // Inserts or updates the row with bound values on the driver's service
    // context; bAutoCommit commits the connection's open transaction with it.
    bool SetProperty(const KXString& strObjectName, int nVersion, int nSetNumber, const KXString& strPropName,
                     const KXString& strPropValue, bool bAutoCommit) override;
    // The block's three progress rows in one MERGE executed once per row
    // (one round trip), committing the connection's open transaction with
    // them; no check that the table exists.
    bool UpdateProgress(const KXString& strObjectName, int nVersion, int nSetNumber, int nBlockID, int nLoadedRows,
                        __int64 nTotalLoadedRows) override;
    // The claim. block is filled also when no block is left (block 0, the
    // caller's version and set); unchanged on failure.
    int GetNextBlock(const KXString& strObjectName, int nVersion, int nSetNumber, int nMaxBlock,
                     CLoadBlock& block) override;
    // Creates a table from its text; one that exists (error 955) counts as
    // created.
    bool CreateTable(const KXString& strCreationSQL) override;

protected:
    bool HasDriver() override { return Driver() != nullptr; }
    bool Execute(const KXString& sql) override;
    bool Query(const KXString& sql, Rows& rows, int nMaxRows) override;
    // A PL/SQL block run as one statement through the driver.
    bool ExecuteBatch(const KXString& sql, const wchar_t* lpContext) override;
    bool TableExist(const KXString& strTableName) override;
    bool DropTable(const KXString& strTableName) override;
    // The base's step-wise claim is not used here (GetNextBlock is one
    // block); its steps fail.
    bool BeginClaim() override { return false; }
    bool EndClaim(bool bCommit) override
    {
        (void)bCommit;
        return false;
    }

    const CLoadProgressTexts& Texts() override;
    // DBMS_LOCK user locks: the session needs EXECUTE on DBMS_LOCK.
    int SessionLock(SessionLockStep step, __int64 nKey) override;

private:
    COracle8Driver* Driver();
};
