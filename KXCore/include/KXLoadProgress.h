// Shared table loads: loaders in one or several agents fill one table
// together, one block of rows at a time, and a later run finishes the blocks
// an interrupted run left unfinished. The state lives in two tables of the
// target database:
//
//   progress table (TABLENAME, VERSION, SETNUMBER, PROP_NAME, PROP_VALUE):
//     per object, load run (version) and set, the properties
//     LAST_LOADED_BLOCK      the block the group claimed last (0: none yet)
//     LAST_BLOCK_LOADED_ROWS rows of that block committed so far
//     TOTAL_LOADED_ROWS      rows the group committed in all its blocks
//     LAST_BLOCK_STATUS      "1" while a later run has the unfinished block
//                            taken over, else "0"
//     and the seed row ('INIT_CREATE', 0, 0, 'INIT_CREATE', '0').
//   block table (TABLENAME, CURRENT_BLOCK, MAX_BLOCK): per object the
//     highest block handed out as a new block.
//
// The claim (GetNextBlock) runs in one transaction under a row lock on the
// object's block row: it hands out the unfinished block of an earlier run
// (marking it taken over) before a new block, so every block is handed out
// once. The base holds the protocol; a driver's manager supplies the
// statement texts of its dialect and a few primitives that run them.
//
// A load run of several sets: every set notes the highest version recorded
// before any set of its agent can prepare (GetHighestVersion, in the job's
// PreBenchmark: the core starts no iteration before every user's
// PreBenchmark has run). The last set (its number is the set count) prepares
// the object's records and takes a version above the one it noted and above
// every recorded one (PrepareRun); it publishes the version last, with the
// database's time of the preparation (PREPARED_AT). The other sets join the
// first version of the last set above the one they noted (JoinRun). A set
// whose last set runs in another agent may have started after that agent's
// preparation: it also joins the last set's newest version when that was
// prepared no longer than the join bound ago and the set has no records
// under it yet. So no set of the run claims before the preparation is
// complete, and a set joins no version of an earlier run it took part in,
// nor one prepared longer ago than the bound.
//
// The bound holds for a set's whole load, not for each table: the loads of
// one test run note, in the run's benchmark object (CLoadJoinRecord), the
// sets that gave up waiting for their last set; such a set looks once for
// each later table's run and gives up at once when it is not there.
//
// What makes a table's rows is recorded with the run's preparation, under
// the last set's records: the table's keys, the scale, the block size and
// the set count. A set joins only a run of its own settings, and the last
// set starts a run on a table that holds rows only at the settings of the
// table's recorded run; else each is refused, naming both values. A set
// that finds the table complete at its settings ends at once.
//
// A run is live while a set of it loads: every loading set holds a session
// lock on the table (shared), which the database releases with the session,
// so a killed agent's run is over at once. The last set prepares under the
// lock held alone (exclusive) and keeps it shared; no set prepares while
// another set of any run loads the table, so no block being loaded is
// released or handed out again. A dialect without session locks prepares
// as if no other load ran.
#pragma once

#include "KXCoreFunctions.h"
#include "KXString.h"
#include "ZRVCollections.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CDriverBase;

#define KX_PROP_LAST_LOADED_BLOCK L"LAST_LOADED_BLOCK"
#define KX_PROP_LAST_BLOCK_LOADED_ROWS L"LAST_BLOCK_LOADED_ROWS"
#define KX_PROP_TOTAL_LOADED_ROWS L"TOTAL_LOADED_ROWS"
#define KX_PROP_LAST_BLOCK_STATUS L"LAST_BLOCK_STATUS"
// The last set's record of its run: the database's clock, in seconds since
// 1970 (UTC), when it prepared the run.
#define KX_PROP_PREPARED_AT L"PREPARED_AT"
// The run's settings, recorded with PREPARED_AT: the table's keys, the scale
// in millionths, the rows of a block and the number of sets.
#define KX_PROP_TABLE_ROWS L"TABLE_ROWS"
#define KX_PROP_SCALE L"SCALE_MILLIONTHS"
#define KX_PROP_BLOCK_SIZE L"BLOCK_SIZE"
#define KX_PROP_SET_COUNT L"SET_COUNT"

// The value between single quotes, its quotes doubled: an SQL string literal.
KX_EXPORT KXString KXSQLLiteral(const KXString& value);

// One claimed block of a table load.
class KX_EXPORT CLoadBlock {
public:
    enum { DEFAULT_BLOCK_SIZE = 10000 };

    CLoadBlock();

    // Row ids run from 1; block n holds ids (n-1)*size+1 .. n*size. The
    // first id of the block not yet loaded.
    __int64 GetStartID() const;
    // Whether the block, of a table of nTableRows rows in nMaxBlock blocks,
    // holds all its rows: the last block holds what the others leave, and a
    // block past the last has none to load.
    bool HoldsAllRows(__int64 nTableRows, int nMaxBlock) const;

    // Sets the block size of the process; FALSE (nothing changed) below 1.
    // Every agent loading one table must use the same size.
    static BOOL SetBlockSize(int nRows);
    // Takes "LoadBlockSize" of section "Settings" from the configuration when
    // it is set there.
    static void ReadBlockSizeSetting();

    KXString m_strTableName;
    int m_nVersion;
    int m_nSetNumber;
    int m_nBlockID;
    int m_nLoadedRows;              // rows of the block already loaded
    __int64 m_nTotalLoadedRows;     // rows loaded so far by that run and set

    static int m_nBlockSize;        // rows per block
};

typedef CZRVArray<CLoadBlock*, CLoadBlock*> CLoadBlockArray;

// The statement texts of a load-progress dialect, as formats filled in
// this order.
struct CLoadProgressTexts {
    // progressTable, blockTable: the table.
    const wchar_t* progressTable;
    const wchar_t* blockTable;
    // loadedRows: the property name, the progress table, the object; the sum
    // in the second column.
    const wchar_t* loadedRows;
    // pendingBlocks: LAST_LOADED_BLOCK, LAST_BLOCK_LOADED_ROWS,
    // TOTAL_LOADED_ROWS, the progress table, the object, the block size;
    // columns name, version, set, block, rows, total.
    const wchar_t* pendingBlocks;
    // objectName: progress table, new name, old name, block table, new name,
    // old name (run as one batch).
    const wchar_t* objectName;
    // lockBlock: the block table, the object.
    const wchar_t* lockBlock;
    // pendingBlock: LAST_LOADED_BLOCK, LAST_BLOCK_LOADED_ROWS,
    // TOTAL_LOADED_ROWS, LAST_BLOCK_STATUS, the progress table, the object,
    // the version, the block size; columns version, set, block, rows, total.
    const wchar_t* pendingBlock;
    // blockStatus: the progress table, the object, the set, the version,
    // LAST_BLOCK_STATUS.
    const wchar_t* blockStatus;
    // newBlock (run as one batch): the progress table, the block, the object,
    // the version, the set, LAST_LOADED_BLOCK; the progress table, the
    // object, the version, the set, LAST_BLOCK_LOADED_ROWS; the block table,
    // the block, the object.
    const wchar_t* newBlock;
    // progressRow: one progress row as SQL values: the object, the version,
    // the set, the property name, the value.
    const wchar_t* progressRow;
    // progressUpdate: one statement that writes the rows, inserting the
    // missing ones: the progress table, the rows (progressRow, joined by
    // ", "). progressStart: the same, keeping the recorded values. Empty:
    // the dialect writes progress in its own way.
    const wchar_t* progressUpdate;
    const wchar_t* progressStart;
    // clock: the database's time in whole seconds since 1970 (UTC), an SQL
    // expression.
    const wchar_t* clock;
    // sessionLock: per step of CBenchmarkLoadProgressManager::SessionLock, a
    // query of the lock's key (twice in TO_SHARED's: take it shared, let the
    // exclusive go) whose first column answers a try ("t", "true" or "1":
    // taken); empty: the dialect has no session locks.
    const wchar_t* sessionLock[6];
};

// What makes a table's rows in a load run, and the run's sets.
struct KX_EXPORT CLoadSettings {
    __int64 nTableRows;     // the keys the generator makes
    double dScale;
    int nBlockSize;         // rows per block
    int nSetCount;
    // The scale as recorded: whole millionths.
    __int64 ScaleMillionths() const;
};

// A run's settings as recorded with its preparation.
struct CLoadRun {
    int nVersion = 0;           // 0: no run prepared
    bool bRecorded = false;     // its settings were recorded (the run is
                                // of a version that records them)
    __int64 nTableRows = 0;
    __int64 nScale = 0;         // millionths
    int nBlockSize = 0;
    int nSetCount = 0;
};

class CLoadJoinRecord;

// A set that is not the last joins its run (JoinRun).
struct CLoadJoin {
    KXString strObjectName;     // the name its progress is recorded under
    KXString strTable;          // the table, which names its session lock
    int nSetNumber = 0;
    CLoadSettings settings = {0, 0.0, 0, 0};
    int nMaxBlock = 0;          // the table's blocks
    int nSeenVersion = 0;
    // The last set runs in another agent, so it may have prepared before
    // this set noted nSeenVersion.
    bool bLastSetElsewhere = false;
    // Asked before every look; true ends the wait.
    std::function<bool()> fnStop;
    // Whether the table holds a row (1), is empty (0) or cannot be read
    // (-1); without it the set never finds the table complete.
    std::function<int()> fnHasRows;
    // The test run's record of the sets that gave up (see below); optional.
    CLoadJoinRecord* pJoins = nullptr;
};

// The sets of one test run that gave up waiting for their last set, and the
// table each gave up on; and the sets that have waited for it (which say so
// once a run). The run's benchmark object keeps it, so it lasts
// from one load job to the next of the run and goes with the run.
class KX_EXPORT CLoadJoinRecord {
public:
    // The table the set gave up on; empty while it has not.
    KXString GaveUpOn(int nSetNumber) const;
    // Notes that the set gave up on the table (the first table is kept).
    void GiveUp(int nSetNumber, const KXString& strObjectName);
    // Notes that the set waits for its last set; true the first time.
    bool StartsWaiting(int nSetNumber);

private:
    mutable std::mutex m_Lock;
    std::map<int, KXString> m_Tables;
    std::set<int> m_Waited;
};

class KX_EXPORT CBenchmarkLoadProgressManager {
public:
    typedef KXTextRows Rows;

    CBenchmarkLoadProgressManager();
    explicit CBenchmarkLoadProgressManager(CDriverBase* pDriver);

    // ---- Protocol operations, in slot order. Without a usable driver each
    // answers its failure value (false or -1) and runs nothing.

    virtual void SetDriver(CDriverBase* pDriver) { m_pDriver = pDriver; }
    // Creates the missing tables; the seed row is there afterwards. One
    // creator at a time, in any agent, where the dialect has session locks.
    virtual bool CreateObjects();
    // Drops both tables (true once both drops were tried).
    virtual bool Cleanup();
    virtual bool AllObjectExist();
    // Empties the existing tables, seed row included.
    virtual bool CleanProgress();
    // Sum of the object's TOTAL_LOADED_ROWS over all runs and sets; 0 without.
    virtual __int64 GetLoadedRows(const KXString& strObjectName);
    // Appends a new record (the caller owns it) per unfinished block of the
    // object, of every run.
    virtual bool GetPendingBlocks(const KXString& strObjectName, CLoadBlockArray& Array);
    // Moves the object's rows in both tables to another name, in one
    // transaction.
    virtual bool UpdateObjectName(const KXString& strOrginalName, const KXString& strNewName);
    // The version of a new run: the highest recorded plus 1 (1 for empty
    // tables); 0 when no row can be read.
    virtual int GetVersion();
    // Inserts or updates one progress row. bAutoCommit asks to commit the
    // connection's open transaction with it where the dialect does so.
    virtual bool SetProperty(const KXString& strObjectName, int nVersion, int nSetNumber, const KXString& strPropName,
                             const KXString& strPropValue, bool bAutoCommit) = 0;
    // Updates the property in every run and set of the object.
    virtual bool SetProperty(const KXString& strObjectName, const KXString& strPropName,
                             const KXString& strPropValue);
    // true with the value when the row exists.
    virtual bool GetProperty(const KXString& strObject, int nVersion, int nSetNumber, const KXString& strPropName,
                             KXString& strPropValue);
    virtual bool HasLoadProgress();
    // Block-table rows of the object (0 or 1).
    virtual int HasBlock(const KXString& strObjectName);
    // Inserts the object's block row.
    virtual bool InitializeBlock(const KXString& strObjectName, int nBlock, int nMaxBlock);
    virtual bool UpdateBlock(const KXString& strObjectName, int nBlock, int nMaxBlock);
    // The claim: the block number with block filled; 0 when none is left
    // (block unchanged); -1 on failure (reported, rolled back).
    virtual int GetNextBlock(const KXString& strObjectName, int nVersion, int nSetNumber, int nMaxBlock,
                             CLoadBlock& block);

    // ---- Progress of one run and set, on the loader's own connection.

    // Records the group's four properties (value 0) where they are missing;
    // called once per run and set before the first claim. One statement
    // where the dialect has progressStart.
    virtual bool SetProgress(const KXString& strObjectName, int nVersion, int nSetNumber);
    // Records the block, the rows committed in it and the group's running
    // total: one statement on the loader's connection, with no check that
    // the tables exist (a missing table fails the statement, reported). It
    // runs in the loader's open transaction; where the dialect commits with
    // its write (Oracle), rows and progress commit together.
    virtual bool UpdateProgress(const KXString& strObjectName, int nVersion, int nSetNumber, int nBlockID,
                                int nLoadedRows, __int64 nTotalLoadedRows);
    // true marks every unfinished block of the object as taken over (none is
    // handed out again); false releases them, so the next claims resume
    // them. Called while a table is prepared, before the run claims.
    virtual bool SetBlockStatus(const KXString& strObjectName, bool bTakenOver);
    // The same in one statement for a table of nTableRows rows in nMaxBlock
    // blocks (the last holds the rows the others leave): the blocks of
    // earlier runs that hold all their rows are marked taken over (the
    // table's short last block, a one-block load), the others released.
    bool SettleBlockStatus(const KXString& strObjectName, __int64 nTableRows, int nMaxBlock);

    virtual ~CBenchmarkLoadProgressManager() {}

    // Forms both table names from the benchmark number (the same in every
    // agent) and reads the block-size and join-bound settings.
    void SetBenchmarkName(int nBenchmark);
    const KXString& GetProgressTableName() const { return m_strProgressTableName; }
    const KXString& GetBlockTableName() const { return m_strBlockTableName; }

    // ---- Session locks on a table's load. strTable is the table, whatever
    // name its progress is recorded under; the manager keeps what it holds
    // and releases it with ReleaseLoads.

    // Takes the lock alone: 1 taken (also without session locks), 0 another
    // session holds it, -1 failure (reported).
    int ReserveLoad(const KXString& strTable);
    // Holds the reserved lock shared instead, as a loading set does; false
    // on failure (reported).
    bool ShareLoad(const KXString& strTable);
    // Takes the lock shared: 1 taken (or held already, or no session
    // locks), 0 another session holds it alone, -1 failure (reported).
    int JoinLoad(const KXString& strTable);
    // Releases every lock the manager holds (on a lost connection the
    // database has released them).
    void ReleaseLoads();
    // Runs work alone among the sessions that run work of that name (in any
    // agent), waiting for them; without session locks it just runs. work's
    // result; false when the lock fails (reported).
    bool RunAlone(const KXString& strName, const std::function<bool()>& work);

    // ---- Sets of one load run.

    // The highest version recorded for any object: 0 without the progress
    // table or rows; -1 on failure.
    int GetHighestVersion();
    // The highest version the set has records of for the object; 0 without;
    // -1 on failure.
    int GetSetVersion(const KXString& strObjectName, int nSetNumber);
    // Deletes the object's records: its block row, then its progress rows.
    bool RemoveObject(const KXString& strObjectName);
    // The last set's (set settings.nSetCount) preparation of a table in
    // nMaxBlock blocks: creates the tables when missing; refuses a table
    // that holds rows when the object's recorded run has other settings
    // (keys, scale or block size), naming both; deletes the records of an
    // empty table (they count rows that are gone), creates the object's
    // block row, settles the blocks' status (SettleBlockStatus), takes the
    // run's version (above nSeenVersion and every recorded one) and, last,
    // records the run's settings with the time of the preparation, then the
    // set's progress, under it, which lets the other sets join. No set of
    // the run claims before: the deletion and the status are the run's
    // start. The version, or -1 (reported).
    int PrepareRun(const KXString& strObjectName, const CLoadSettings& settings, bool bTableEmpty, int nSeenVersion,
                   int nMaxBlock);
    // Whether the rows the object's table holds may be gone on with at the
    // settings: its newest run recorded them, or none (a load that kept no
    // settings). False when not (reported) or on failure.
    bool HeldRowsFit(const KXString& strObjectName, const CLoadSettings& settings);
    // The settings recorded with run nVersion of the object, or with its
    // newest prepared run when nVersion is 0 (run.nVersion 0: none); false
    // on failure.
    bool ReadRun(const KXString& strObjectName, int nVersion, CLoadRun& run);
    // Whether every block of a table of nTableRows keys in nMaxBlock blocks
    // is handed out and holds all its rows: 1, 0, or -1 on failure.
    int IsLoadComplete(const KXString& strObjectName, __int64 nTableRows, int nMaxBlock);
    // The last set's version of the object once it is above nSeenVersion;
    // 0 before; -1 on failure.
    int GetPreparedVersion(const KXString& strObjectName, int nLastSet, int nSeenVersion);
    // Another set: waits (bounded) until the last set has prepared a version
    // above nSeenVersion and joins it: takes the table's lock shared, makes
    // sure no later run was prepared meanwhile, and records the set's
    // progress under it. A run recorded with other settings (set count,
    // keys, scale, block size) is refused, naming both. A preparation in
    // this process wakes the wait at once; one in another process is found
    // by asking again after a short wait that doubles up to a limit.
    // bLastSetElsewhere: the set then also joins the last set's newest
    // version that JoinableVersion finds. When there is no run to join and
    // the table holds rows, the newest recorded run decides: at other
    // settings the set is refused, and complete at the set's it ends at
    // once (TABLE_COMPLETE), whatever the bound. pJoins, when given, is the
    // test run's record: a set it names as given up looks once and does
    // not wait, and a set whose wait runs out is noted there. The version;
    // 0 when stopped; TABLE_COMPLETE; -1 on failure, refusal or when the
    // wait bound passed (reported).
    int JoinRun(const CLoadJoin& join);
    static constexpr int TABLE_COMPLETE = -2;
    // The newest version of the last set (nLastSet) when the set has no
    // records under it and it was prepared no longer than the join bound
    // ago, by the database's clock; 0 when not; -1 on failure.
    int JoinableVersion(const KXString& strObjectName, int nSetNumber, int nLastSet);
    // The join bound in seconds: how long a set's load waits for the last
    // set's preparation, and how long after a preparation a set of another
    // agent still joins it. Every agent of one load must use the same bound.
    static constexpr int JOIN_BOUND_SECONDS = 300;     // the default
    static std::atomic<int> m_nJoinBound;
    // Sets the join bound of the process; FALSE (nothing changed) below 1.
    static BOOL SetJoinBound(int nSeconds);
    // Takes "LoadJoinBound" of section "Settings" from the configuration
    // when it is set there (above 0).
    static void ReadJoinBoundSetting();

    // ---- Steps of the claim, inside its transaction.

    // The object's CURRENT_BLOCK, its row locked until the transaction ends;
    // -1 when the statement fails or there is no row.
    int LockBlock(const KXString& strObjectName);
    // The first unfinished, not taken-over block of a run before nVersion,
    // with block filled; 0 when there is none; -1 when the statement fails.
    int GetPendingBlock(const KXString& strObjectName, int nVersion, CLoadBlock& block);
    // Marks that run's and set's block as taken over.
    bool SetBlockStatus(const KXString& strObjectName, int nSetNumber, int nVersion);
    // Records a new block for the run and set and advances CURRENT_BLOCK.
    bool InitializeBlock(const KXString& strObjectName, int nVersion, int nSetNumber, int nBlockID);

    CDriverBase* m_pDriver;             // not owned
    KXString m_strProgressTableName;
    KXString m_strBlockTableName;

protected:
    // ---- What a dialect supplies.

    // m_pDriver is set and of the dialect's driver class.
    virtual bool HasDriver() = 0;
    // Runs one statement through the driver; true when it executed.
    virtual bool Execute(const KXString& sql) = 0;
    // Runs a query through the driver and appends up to nMaxRows rows (all
    // for a negative count); false when the statement fails.
    virtual bool Query(const KXString& sql, Rows& rows, int nMaxRows) = 0;
    // Sends a text of several statements directly on the connection;
    // failures are reported with the context.
    virtual bool ExecuteBatch(const KXString& sql, const wchar_t* lpContext) = 0;
    virtual bool TableExist(const KXString& strTableName) = 0;
    virtual bool DropTable(const KXString& strTableName) = 0;
    // The claim's transaction. EndClaim commits (false when that fails) or
    // rolls back, and closes the driver's statement.
    virtual bool BeginClaim() = 0;
    virtual bool EndClaim(bool bCommit) = 0;
    // A table name and a value as SQL text. The base's: the name as it is;
    // the value between single quotes, quotes doubled.
    virtual KXString Name(const KXString& strName) { return strName; }
    virtual KXString Literal(const KXString& strValue);
    // Creates a table from its text; the base runs it through the driver.
    virtual bool CreateTable(const KXString& strCreationSQL) { return Execute(strCreationSQL); }

    // The dialect's statement texts.
    virtual const CLoadProgressTexts& Texts() = 0;

    // The steps of a session lock, which the database releases when the
    // session ends.
    enum SessionLockStep {
        TRY_EXCLUSIVE,      // take it alone, without waiting
        TRY_SHARED,         // take it shared, without waiting
        WAIT_EXCLUSIVE,     // take it alone, waiting for it
        TO_SHARED,          // hold the lock taken alone shared instead
        UNLOCK_EXCLUSIVE,
        UNLOCK_SHARED,
    };
    static constexpr int NO_SESSION_LOCKS = 2;
    // One step on lock nKey: 1 done (a try: taken), 0 a try found it held,
    // -1 failure (reported); NO_SESSION_LOCKS when the dialect has none.
    // The base's runs the step's text of Texts().sessionLock, the key in
    // place of its %lld (twice in TO_SHARED's).
    virtual int SessionLock(SessionLockStep step, __int64 nKey);
    // The key of a lock: the same name gives the same key in every agent.
    __int64 LockKey(const KXString& strName) const;

    // Reports a failure through the driver (level 3).
    void ReportError(const KXString& strText);
    // The dialect's progress statement (progressUpdate or progressStart)
    // writing the named properties with their values.
    KXString ProgressStatement(const wchar_t* lpText, const KXString& strObjectName, int nVersion, int nSetNumber,
                               const std::vector<std::pair<const wchar_t*, KXString>>& values);
    // The three values of a block's progress, by property name.
    static std::vector<std::pair<const wchar_t*, KXString>> BlockProgress(int nBlockID, int nLoadedRows,
                                                                          __int64 nTotalLoadedRows);

private:
    // What the join of a run the set found needs: the version joined, 0
    // when it is not joinable yet, -1 on failure or refusal (reported).
    int JoinPrepared(const CLoadJoin& join, int nVersion);
    // A set without a run to join: 1 the table is complete at its
    // settings, 0 not, -1 on failure or when the table holds rows of other
    // settings (reported).
    int FindLoaded(const CLoadJoin& join);
    // ReserveLoad (bAlone) or JoinLoad.
    int TakeLoad(const KXString& strTable, bool bAlone);
    // ReadRun on an existing progress table; pNewest, when given, gets the
    // version of the object's newest run prepared (0: none) in the same look.
    bool QueryRun(const KXString& strObjectName, int nVersion, CLoadRun& run, int* pNewest);
    // Names the object's preparations in this process.
    std::wstring WaitKey(const KXString& strObjectName) const;
    // Creates the table from its text unless it exists; a table another
    // loader created meanwhile counts as created.
    bool CreateMissingTable(const KXString& strTableName, const wchar_t* lpText);
    // The first column of a query's first row; false when the statement
    // fails or gives no row.
    bool QueryValue(const KXString& sql, KXString& strValue);

    // The session locks this manager holds: key, true when held alone.
    std::map<__int64, bool> m_HeldLocks;
};
