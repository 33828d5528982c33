/*
 * Keeps the progress of table loads in two database tables, so that several sets, in one process
 * or in many, can share a load and go on with it later. The last set prepares a run with
 * PrepareRun, which records the run's settings under a new version; the other sets find that
 * version through JoinRun and compare their own settings with it. Blocks are claimed with
 * GetNextBlock and their rows recorded with UpdateProgress. Session locks keep a preparation apart
 * from sets that are loading. SetBenchmarkName has to come first, because it names both tables,
 * and lock keys are built from the progress table's name.
 */
#include "KXLoadProgress.h"

#include "KXConfig.h"
#include "KXDriverBase.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// How long a set waits at first and at most before it looks again for the
// last set's preparation.
const std::chrono::milliseconds kJoinFirstWait(1);
// The waits double up to this one: 1, 2, 4, 8, 16, 32, then 50 ms. A preparation in another
// process does not move the counts here, so it is noticed only when such a wait runs out.
const std::chrono::milliseconds kJoinLongestWait(50);

// The preparations of this process, counted per object: a set that waits to
// join wakes when the count of its object moves.
class Preparations {
public:
    unsigned long long Count(const std::wstring& object)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // An object not seen before is entered with count 0.
        return m_Counts[object];
    }
    void Add(const std::wstring& object)
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            ++m_Counts[object];
        }
        // One condition variable serves all objects, so every waiter is woken and tests its own
        // count. The lock is let go first, so that a woken thread does not run into it.
        m_Changed.notify_all();
    }
    // Waits until the object's count is no longer seen, or for the time.
    void WaitPast(const std::wstring& object, unsigned long long seen, std::chrono::milliseconds time)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        // The count is tested before sleeping as well, so an Add that came between the caller's
        // Count and this call ends the wait at once.
        m_Changed.wait_for(lock, time, [&] { return m_Counts[object] != seen; });
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::map<std::wstring, unsigned long long> m_Counts;
};

Preparations& ThisProcess()
{
    static Preparations preparations;
    return preparations;
}

// Null or empty text, and text that starts with no number, give 0. Callers that must tell a failed
// query from a real 0 check the query's result before they convert.
__int64 ToInt64(const KXString& text)
{
    const wchar_t* p = text;
    return p && *p ? static_cast<__int64>(wcstoll(p, nullptr, 10)) : 0;
}

int ToInt(const KXString& text) { return static_cast<int>(ToInt64(text)); }

// A row with too few columns reads as empty text, which ToInt64 turns into 0.
KXString Column(const std::vector<KXString>& row, size_t i) { return i < row.size() ? row[i] : KXString(); }

KXString Number(__int64 value)
{
    KXString text;
    text.Format(L"%lld", value);
    return text;
}

// A scale of whole millionths as the user wrote it.
KXString ScaleText(__int64 millionths)
{
    KXString text;
    // %g leaves out trailing zeros: 1500000 millionths become 1.5 and 10000 become 0.01.
    text.Format(L"%g", static_cast<double>(millionths) / 1e6);
    return text;
}

// How a set's settings differ from a recorded run's: what the run does and
// what the set does, and what to do about it; empty when they agree (the
// set count is compared only when bSetCount).
struct Difference {
    KXString run, set, advice;
    bool IsEmpty() const { return run.IsEmpty(); }
};

// Reports the first difference found, in the order set count, scale or row count, block size.
// bJoin picks the advice: a set that joins has to match the other agents, while a set that goes on
// with a filled table must either take over the old setting or empty the table.
Difference Differs(const CLoadRun& run, const CLoadSettings& settings, bool bSetCount, bool bJoin)
{
    Difference d;
    // A run without its complete settings offers nothing to compare and passes as agreeing.
    if (!run.bRecorded)
        return d;
    const __int64 scale = settings.ScaleMillionths();
    if (bSetCount && run.nSetCount != settings.nSetCount) {
        d.run.Format(L"runs as %d sets", run.nSetCount);
        d.set.Format(L"is one of %d sets", settings.nSetCount);
        d.advice = L"Give every agent of a load the same set count.";
    } else if (run.nTableRows != settings.nTableRows || run.nScale != scale) {
        d.run.Format(L"is at scale %s (%lld keys)", ScaleText(run.nScale), run.nTableRows);
        d.set.Format(L"is at scale %s (%lld keys)", ScaleText(scale), settings.nTableRows);
        if (bJoin)
            d.advice = L"Give every agent of a load the same scale.";
        else
            d.advice.Format(L"To load it at scale %s, drop and create the table (or empty it) and load it again.",
                            ScaleText(scale));
    } else if (run.nBlockSize != settings.nBlockSize) {
        d.run.Format(L"has blocks of %d rows", run.nBlockSize);
        d.set.Format(L"has blocks of %d rows (LoadBlockSize)", settings.nBlockSize);
        if (bJoin)
            d.advice = L"Give every agent of a load the same LoadBlockSize.";
        else
            d.advice.Format(L"Set LoadBlockSize to %d to go on with that load, or empty the table to load it in "
                            L"blocks of %d rows.",
                            run.nBlockSize, settings.nBlockSize);
    }
    return d;
}

// "Table T holds rows of a load that ..., and this load ...": a table's rows
// were made at other settings.
KXString HoldsOtherRows(const KXString& strObjectName, const Difference& d)
{
    KXString text;
    text.Format(L"Table %s holds rows of a load that %s, and this load %s. %s", strObjectName, d.run, d.set,
                d.advice);
    return text;
}

// 64-bit FNV-1a of the text's UTF-8 bytes.
unsigned long long Fnv1a(const std::string& text)
{
    unsigned long long hash = 14695981039346656037ULL;
    // Read as unsigned char, so that bytes from 0x80 up are not sign-extended into the hash. The
    // multiplication wraps modulo 2^64, as the algorithm requires.
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

}  // namespace

// Scales are stored and compared as integers, so that a scale such as 0.1, which has no exact
// binary form, rounds to 100000 each time and compares equal.
__int64 CLoadSettings::ScaleMillionths() const { return static_cast<__int64>(std::llround(dScale * 1e6)); }

// ---------------------------------------------------------------------------
// CLoadBlock

int CLoadBlock::m_nBlockSize = CLoadBlock::DEFAULT_BLOCK_SIZE;

CLoadBlock::CLoadBlock()
    : m_nVersion(0), m_nSetNumber(0), m_nBlockID(0), m_nLoadedRows(0), m_nTotalLoadedRows(0)
{
}

// Key of the next row to load, counted from 1. With blocks of 1000 rows, block 3 with 200 rows
// loaded goes on at 2 * 1000 + 200 + 1 = 2201. The widening comes before the multiplication, so
// that large tables do not overflow an int.
__int64 CLoadBlock::GetStartID() const
{
    if (m_nBlockID < 1)
        return 0;
    return static_cast<__int64>(m_nBlockID - 1) * m_nBlockSize + m_nLoadedRows + 1;
}

// The last block may be short: 2500 rows in blocks of 1000 make 3 blocks, and block 3 is full at
// 2500 - 2 * 1000 = 500 rows. A block past nMaxBlock has no rows to load and counts as full.
bool CLoadBlock::HoldsAllRows(__int64 nTableRows, int nMaxBlock) const
{
    if (m_nBlockID > nMaxBlock)
        return true;
    const __int64 size = m_nBlockSize;
    const __int64 rows = m_nBlockID < nMaxBlock ? size : nTableRows - (nMaxBlock - 1) * size;
    return m_nLoadedRows >= rows;
}

BOOL CLoadBlock::SetBlockSize(int nRows)
{
    if (nRows < 1)
        return FALSE;
    m_nBlockSize = nRows;
    return TRUE;
}

// The block size is static, so a new value takes effect for every manager in the process, whatever
// benchmark it serves.
void CLoadBlock::ReadBlockSizeSetting()
{
    // Missing or unreadable, the size in use stays (and is the one said).
    m_nBlockSize = KXGetConfig()->GetProfileIntWithin(L"Settings", L"LoadBlockSize", m_nBlockSize, 1,
                                                      DEFAULT_BLOCK_SIZE, INT_MAX, INT_MAX);
}

// ---------------------------------------------------------------------------
// CLoadJoinRecord

KXString CLoadJoinRecord::GaveUpOn(int nSetNumber) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // An empty answer means that the set has not given up on a table of this run.
    const auto found = m_Tables.find(nSetNumber);
    return found == m_Tables.end() ? KXString() : found->second;
}

void CLoadJoinRecord::GiveUp(int nSetNumber, const KXString& strObjectName)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // emplace keeps an entry that is there, so the table named in later messages is the first one
    // the set gave up on.
    m_Tables.emplace(nSetNumber, strObjectName);
}

bool CLoadJoinRecord::StartsWaiting(int nSetNumber)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // True for the first call with a set number and false for later ones, decided under the lock,
    // so that one caller alone gets true.
    return m_Waited.insert(nSetNumber).second;
}

// ---------------------------------------------------------------------------
// CBenchmarkLoadProgressManager

std::atomic<int> CBenchmarkLoadProgressManager::m_nJoinBound(CBenchmarkLoadProgressManager::JOIN_BOUND_SECONDS);

// Refuses bounds below one second and keeps the bound in use. A new bound applies to each JoinRun
// that starts later and to each JoinableVersion check from then on, in the whole process.
BOOL CBenchmarkLoadProgressManager::SetJoinBound(int nSeconds)
{
    if (nSeconds < 1)
        return FALSE;
    m_nJoinBound = nSeconds;
    return TRUE;
}

void CBenchmarkLoadProgressManager::ReadJoinBoundSetting()
{
    SetJoinBound(KXGetConfig()->GetProfileIntWithin(L"Settings", L"LoadJoinBound", m_nJoinBound, 1,
                                                    JOIN_BOUND_SECONDS, INT_MAX, INT_MAX));
}

// A manager made this way has no driver yet; methods that test HasDriver answer with their failure
// value until one is set.
CBenchmarkLoadProgressManager::CBenchmarkLoadProgressManager() : m_pDriver(nullptr) {}

CBenchmarkLoadProgressManager::CBenchmarkLoadProgressManager(CDriverBase* pDriver) : m_pDriver(pDriver) {}

// Benchmark 3 gets KX_LOAD_PROGRESS_3 and KX_LOAD_BLOCKS_3. The two settings are read again here
// too, so a changed configuration takes effect with the next benchmark that is named.
void CBenchmarkLoadProgressManager::SetBenchmarkName(int nBenchmark)
{
    m_strProgressTableName.Format(L"KX_LOAD_PROGRESS_%d", nBenchmark);
    m_strBlockTableName.Format(L"KX_LOAD_BLOCKS_%d", nBenchmark);
    CLoadBlock::ReadBlockSizeSetting();
    ReadJoinBoundSetting();
}

// Wraps the text in single quotes and doubles those inside it, so that O'Neil becomes 'O''Neil'
// and stays one SQL string literal.
KXString KXSQLLiteral(const KXString& value)
{
    KXString quoted(L"'");
    for (const wchar_t* p = value; *p; ++p) {
        if (*p == L'\'')
            quoted += L'\'';
        quoted += *p;
    }
    quoted += L'\'';
    return quoted;
}

KXString CBenchmarkLoadProgressManager::Literal(const KXString& strValue) { return KXSQLLiteral(strValue); }

void CBenchmarkLoadProgressManager::ReportError(const KXString& strText)
{
    // Without a driver there is nowhere to report to, and the text is dropped.
    if (m_pDriver)
        m_pDriver->HandleErrorMsg(strText, FALSE);
}

// False stands for a failed query as well as for an answer without rows. Methods that must tell
// the two apart call Query themselves.
bool CBenchmarkLoadProgressManager::QueryValue(const KXString& sql, KXString& strValue)
{
    Rows rows;
    if (!Query(sql, rows, 1) || rows.empty())
        return false;
    strValue = Column(rows[0], 0);
    return true;
}

bool CBenchmarkLoadProgressManager::CreateMissingTable(const KXString& strTableName, const wchar_t* lpText)
{
    if (TableExist(strTableName))
        return true;
    KXString sql;
    sql.Format(lpText, Name(strTableName));
    // Another session may create the table between the first check and this statement, which then
    // fails although the table is there; so a failure is checked once more.
    return CreateTable(sql) || TableExist(strTableName);
}

bool CBenchmarkLoadProgressManager::CreateObjects()
{
    if (!HasDriver())
        return false;
    // The loaders of several tables start at once: within this process they
    // create the shared tables and the seed row one at a time, and with the
    // loaders of other agents under the progress table's lock.
    static std::mutex creation;
    std::lock_guard<std::mutex> lock(creation);
    // The empty name gives a lock key of its own, apart from the keys of the loaded tables, so
    // creating the shared tables does not collide with a load that is running.
    return RunAlone(KXString(), [&] {
        if (!CreateMissingTable(m_strProgressTableName, Texts().progressTable)
            || !CreateMissingTable(m_strBlockTableName, Texts().blockTable))
            return false;
        // The seed row, unless it is there already.
        KXString sql, count;
        sql.Format(L"SELECT COUNT(1) FROM %s WHERE TABLENAME = 'INIT_CREATE' AND VERSION = 0 AND SETNUMBER = 0 "
                   L"AND PROP_NAME = 'INIT_CREATE'",
                   Name(m_strProgressTableName));
        // Inserted only when the count was read and is 0, so that repeated calls do not add a
        // second seed row. Its version 0 makes GetVersion answer 1 for the first run.
        if (QueryValue(sql, count) && ToInt(count) == 0) {
            sql.Format(L"INSERT INTO %s (TABLENAME, VERSION, SETNUMBER, PROP_NAME, PROP_VALUE) "
                       L"VALUES('INIT_CREATE', 0, 0, 'INIT_CREATE', '0')",
                       Name(m_strProgressTableName));
            Execute(sql);
        }
        return true;
    });
}

// Drops both tables and answers true once there is a driver, whatever came of the drops.
bool CBenchmarkLoadProgressManager::Cleanup()
{
    if (!HasDriver())
        return false;
    DropTable(m_strProgressTableName);
    DropTable(m_strBlockTableName);
    return true;
}

bool CBenchmarkLoadProgressManager::AllObjectExist()
{
    if (!HasDriver())
        return false;
    return TableExist(m_strProgressTableName) && TableExist(m_strBlockTableName);
}

bool CBenchmarkLoadProgressManager::CleanProgress()
{
    if (!HasDriver())
        return false;
    // Truncating takes the seed row and all recorded versions along, so GetVersion starts again at
    // 1. A table that does not exist counts as empty already.
    for (const KXString* table : {&m_strProgressTableName, &m_strBlockTableName}) {
        if (!TableExist(*table))
            continue;
        KXString sql;
        sql.Format(L"TRUNCATE TABLE %s", Name(*table));
        Execute(sql);
    }
    return true;
}

// Gives -1 when the rows cannot be asked for and 0 when nothing is recorded, so callers can tell
// an unknown count from an empty one. The total is the second column of the answer.
__int64 CBenchmarkLoadProgressManager::GetLoadedRows(const KXString& strObjectName)
{
    if (!HasDriver())
        return -1;
    KXString sql;
    sql.Format(Texts().loadedRows, Literal(KX_PROP_TOTAL_LOADED_ROWS), Name(m_strProgressTableName),
               Literal(strObjectName));
    Rows rows;
    if (!Query(sql, rows, 1))
        return -1;
    return rows.empty() ? 0 : ToInt64(Column(rows[0], 1));
}

// Appends one CLoadBlock for each row of the answer, and the caller has to delete them. The query
// is given the nominal block size, so a short last block can be listed although it is full;
// HoldsAllRows sorts that out.
bool CBenchmarkLoadProgressManager::GetPendingBlocks(const KXString& strObjectName, CLoadBlockArray& Array)
{
    if (!HasDriver())
        return false;
    KXString sql;
    sql.Format(Texts().pendingBlocks, Literal(KX_PROP_LAST_LOADED_BLOCK), Literal(KX_PROP_LAST_BLOCK_LOADED_ROWS),
               Literal(KX_PROP_TOTAL_LOADED_ROWS), Name(m_strProgressTableName), Literal(strObjectName),
               CLoadBlock::m_nBlockSize);
    Rows rows;
    if (!Query(sql, rows, -1))
        return false;
    for (const std::vector<KXString>& row : rows) {
        // Made with new and handed over in the array; IsLoadComplete and SettleBlockStatus each
        // put it into a unique_ptr.
        CLoadBlock* block = new CLoadBlock;
        block->m_strTableName = Column(row, 0);
        block->m_nVersion = ToInt(Column(row, 1));
        block->m_nSetNumber = ToInt(Column(row, 2));
        block->m_nBlockID = ToInt(Column(row, 3));
        block->m_nLoadedRows = ToInt(Column(row, 4));
        block->m_nTotalLoadedRows = ToInt64(Column(row, 5));
        Array.Add(block);
    }
    return true;
}

bool CBenchmarkLoadProgressManager::UpdateObjectName(const KXString& strOrginalName, const KXString& strNewName)
{
    if (!HasDriver())
        return false;
    KXString sql;
    // Renames the object in both tables in one batch, because its progress records and its block
    // row are matched by the same name.
    sql.Format(Texts().objectName, Name(m_strProgressTableName), Literal(strNewName), Literal(strOrginalName),
               Name(m_strBlockTableName), Literal(strNewName), Literal(strOrginalName));
    return ExecuteBatch(sql, L"UpdateObjectName");
}

// Version for the next run: one more than the highest recorded for any object, or -1 when the
// query fails. With versions up to 4 it answers 5.
int CBenchmarkLoadProgressManager::GetVersion()
{
    if (!HasDriver())
        return -1;
    KXString sql;
    sql.Format(L"SELECT MAX(VERSION) FROM %s", Name(m_strProgressTableName));
    Rows rows;
    if (!Query(sql, rows, 1))
        return -1;
    if (rows.empty())
        return 0;
    return ToInt(Column(rows[0], 0)) + 1;
}

// Changes the property in the records of all versions and sets of the object. It is an UPDATE
// alone, so a property that was not recorded before is not added.
bool CBenchmarkLoadProgressManager::SetProperty(const KXString& strObjectName, const KXString& strPropName,
                                                const KXString& strPropValue)
{
    if (!HasDriver() || !TableExist(m_strProgressTableName))
        return false;
    KXString sql;
    sql.Format(L"UPDATE %s SET PROP_VALUE = %s WHERE PROP_NAME = %s AND TABLENAME = %s",
               Name(m_strProgressTableName), Literal(strPropValue), Literal(strPropName), Literal(strObjectName));
    return Execute(sql);
}

// False also when the property is not recorded, which SetProgress uses to find the values it still
// has to write.
bool CBenchmarkLoadProgressManager::GetProperty(const KXString& strObject, int nVersion, int nSetNumber,
                                                const KXString& strPropName, KXString& strPropValue)
{
    if (!HasDriver() || !TableExist(m_strProgressTableName))
        return false;
    KXString sql;
    sql.Format(L"SELECT PROP_VALUE FROM %s WHERE TABLENAME = %s AND VERSION = %d AND SETNUMBER = %d "
               L"AND PROP_NAME = %s",
               Name(m_strProgressTableName), Literal(strObject), nVersion, nSetNumber, Literal(strPropName));
    return QueryValue(sql, strPropValue);
}

bool CBenchmarkLoadProgressManager::HasLoadProgress()
{
    if (!HasDriver())
        return false;
    KXString sql, count;
    sql.Format(L"SELECT COUNT(1) FROM %s", Name(m_strProgressTableName));
    return QueryValue(sql, count) && ToInt64(count) >= 1;
}

// Number of block rows of the object, or -1 when that cannot be asked. PrepareRun adds a row on 0
// but stops on -1, so that a failed query does not lead to a second row.
int CBenchmarkLoadProgressManager::HasBlock(const KXString& strObjectName)
{
    if (!HasDriver())
        return -1;
    KXString sql;
    sql.Format(L"SELECT COUNT(1) FROM %s WHERE TABLENAME = %s", Name(m_strBlockTableName), Literal(strObjectName));
    Rows rows;
    if (!Query(sql, rows, 1))
        return -1;
    return rows.empty() ? 0 : ToInt(Column(rows[0], 0));
}

// Adds the object's row in the block table. nBlock is the last block handed out, so PrepareRun
// passes 0 and the first claim gets block 1.
bool CBenchmarkLoadProgressManager::InitializeBlock(const KXString& strObjectName, int nBlock, int nMaxBlock)
{
    if (!HasDriver())
        return false;
    KXString sql;
    sql.Format(L"INSERT INTO %s (TABLENAME, CURRENT_BLOCK, MAX_BLOCK) VALUES(%s, %d, %d)",
               Name(m_strBlockTableName), Literal(strObjectName), nBlock, nMaxBlock);
    return Execute(sql);
}

// Moves the point from which new blocks are handed out: GetNextBlock goes on with the block after
// nBlock.
bool CBenchmarkLoadProgressManager::UpdateBlock(const KXString& strObjectName, int nBlock, int nMaxBlock)
{
    if (!HasDriver())
        return false;
    KXString sql;
    sql.Format(L"UPDATE %s SET CURRENT_BLOCK = %d, MAX_BLOCK = %d WHERE TABLENAME = %s", Name(m_strBlockTableName),
               nBlock, nMaxBlock, Literal(strObjectName));
    return Execute(sql);
}

// ---------------------------------------------------------------------------
// Sets of one load run

int CBenchmarkLoadProgressManager::GetHighestVersion()
{
    if (!HasDriver())
        return -1;
    // Without the table no run has been recorded, which is version 0 and no failure.
    if (!TableExist(m_strProgressTableName))
        return 0;
    const int next = GetVersion();
    // GetVersion answers one more than the highest version, so 5 gives 4 here; anything below 1 is
    // a failure and becomes -1.
    return next < 1 ? -1 : next - 1;
}

// Highest version this set has records of for the object, 0 when there are none and -1 when the
// query fails. For the last set, that is the newest run it prepared.
int CBenchmarkLoadProgressManager::GetSetVersion(const KXString& strObjectName, int nSetNumber)
{
    if (!HasDriver())
        return -1;
    KXString sql;
    sql.Format(L"SELECT MAX(VERSION) FROM %s WHERE TABLENAME = %s AND SETNUMBER = %d", Name(m_strProgressTableName),
               Literal(strObjectName), nSetNumber);
    Rows rows;
    if (!Query(sql, rows, 1))
        return -1;
    return rows.empty() ? 0 : ToInt(Column(rows[0], 0));
}

bool CBenchmarkLoadProgressManager::RemoveObject(const KXString& strObjectName)
{
    if (!HasDriver())
        return false;
    // Without its block row the object's blocks are all handed out anew, so
    // no block is left handed out without its records.
    KXString sql;
    sql.Format(L"DELETE FROM %s WHERE TABLENAME = %s", Name(m_strBlockTableName), Literal(strObjectName));
    if (!Execute(sql))
        return false;
    sql.Format(L"DELETE FROM %s WHERE TABLENAME = %s", Name(m_strProgressTableName), Literal(strObjectName));
    return Execute(sql);
}

// Tells whether a table that already holds rows can be loaded further at these settings, and
// reports the difference if not. The set count is left out of the comparison, since another number
// of sets can go on with the same blocks. A table without a recorded run passes.
bool CBenchmarkLoadProgressManager::HeldRowsFit(const KXString& strObjectName, const CLoadSettings& settings)
{
    CLoadRun run;
    // Version 0 asks for the newest prepared run.
    if (!ReadRun(strObjectName, 0, run))
        return false;
    const Difference d = Differs(run, settings, false, false);
    if (d.IsEmpty())
        return true;
    ReportError(HoldsOtherRows(strObjectName, d));
    return false;
}

// Called by the last set of a run; answers the run's version, or -1 after a failure. For an empty
// table the old records go first, while for a filled one they stay, so that its unfinished blocks
// are taken up again. Everything the other sets rely on is in place before the version is
// published, because they may join as soon as they see it.
int CBenchmarkLoadProgressManager::PrepareRun(const KXString& strObjectName, const CLoadSettings& settings,
                                              bool bTableEmpty, int nSeenVersion, int nMaxBlock)
{
    if (!HasDriver())
        return -1;
    if (!AllObjectExist() && !CreateObjects()) {
        ReportError(L"Failed to create load progress table!");
        return -1;
    }
    // A table that holds rows goes on only at the settings that made them.
    if (!bTableEmpty && !HeldRowsFit(strObjectName, settings))
        return -1;
    if (bTableEmpty && !RemoveObject(strObjectName))
        return -1;
    const int blocks = HasBlock(strObjectName);
    // The row has to exist before the run is published, for the insert below selects from it and
    // would add nothing without it.
    if (blocks < 0 || (blocks == 0 && !InitializeBlock(strObjectName, 0, -1)))
        return -1;
    // Frees the unfinished blocks of earlier runs to be claimed again and holds back the full
    // ones, before another set can see the run and claim.
    if (!SettleBlockStatus(strObjectName, settings.nTableRows, nMaxBlock)) {
        ReportError(L"Unable to update block's status!");
        return -1;
    }
    // If the sets noted version 7 and the records were then deleted, this gives 1. Sets that wait
    // for a version above 7 would not see it, so 8 is taken instead.
    int version = GetVersion();
    if (version < 1) {
        ReportError(L"Unable to get Version information!");
        return -1;
    }
    // Records deleted since the sets noted the highest version take no
    // version below it back.
    version = std::max(version, nSeenVersion + 1);
    // Published last, in one statement: the other sets join once the run's
    // settings are there. The time of the preparation is the database's,
    // the same for every agent.
    const int set = settings.nSetCount;
    const KXString object = Literal(strObjectName), blocksTable = Name(m_strBlockTableName);
    // The clock is an SQL expression, evaluated by the database, and the other values are numbers;
    // so the second parts go into the statement without quotes.
    const std::pair<const wchar_t*, KXString> values[] = {
        {KX_PROP_PREPARED_AT, Texts().clock},
        {KX_PROP_TABLE_ROWS, Number(settings.nTableRows)},
        {KX_PROP_SCALE, Number(settings.ScaleMillionths())},
        {KX_PROP_BLOCK_SIZE, Number(settings.nBlockSize)},
        {KX_PROP_SET_COUNT, Number(set)},
    };
    KXString rows, row;
    for (const auto& value : values) {
        // The constants are selected from the object's block row, which gives one row for each
        // property. Joined with UNION ALL, they are inserted together, so another set does not see
        // half of the settings.
        row.Format(L"SELECT TABLENAME, %d, %d, %s, %s FROM %s WHERE TABLENAME = %s", version, set,
                   Literal(value.first), value.second, blocksTable, object);
        if (!rows.IsEmpty())
            rows += L" UNION ALL ";
        rows += row;
    }
    KXString sql;
    sql.Format(L"INSERT INTO %s (TABLENAME, VERSION, SETNUMBER, PROP_NAME, PROP_VALUE) %s",
               Name(m_strProgressTableName), rows);
    if (!Execute(sql) || !SetProgress(strObjectName, version, set))
        return -1;
    // Comes after the records are written, so that a set of this process woken by it finds them.
    ThisProcess().Add(WaitKey(strObjectName));
    return version;
}

// A missing progress table is a successful look that found no run: true, with run.bRecorded false.
// False means that the look itself failed.
bool CBenchmarkLoadProgressManager::ReadRun(const KXString& strObjectName, int nVersion, CLoadRun& run)
{
    run = CLoadRun();
    if (!HasDriver())
        return false;
    return !TableExist(m_strProgressTableName) || QueryRun(strObjectName, nVersion, run, nullptr);
}

// Reads the settings of run nVersion, or of the newest prepared run when nVersion is 0. With
// pNewest, the newest prepared version comes back from the same statement, so both answers show
// one state of the table.
bool CBenchmarkLoadProgressManager::QueryRun(const KXString& strObjectName, int nVersion, CLoadRun& run,
                                             int* pNewest)
{
    run = CLoadRun();
    const KXString table = Name(m_strProgressTableName), object = Literal(strObjectName),
                   prepared = Literal(KX_PROP_PREPARED_AT);
    KXString newest, version;
    newest.Format(L"SELECT MAX(VERSION) FROM %s WHERE TABLENAME = %s AND PROP_NAME = %s", table, object, prepared);
    // Only records of a preparation count for the newest run, since the inner query asks for the
    // time of preparation.
    if (nVersion > 0)
        version.Format(L"%d", nVersion);
    else
        version = L"(" + newest + L")";
    KXString sql;
    sql.Format(L"SELECT VERSION, PROP_NAME, PROP_VALUE FROM %s WHERE TABLENAME = %s AND VERSION = %s "
               L"AND PROP_NAME IN (%s, %s, %s, %s, %s)",
               table, object, version, prepared, Literal(KX_PROP_TABLE_ROWS), Literal(KX_PROP_SCALE),
               Literal(KX_PROP_BLOCK_SIZE), Literal(KX_PROP_SET_COUNT));
    // The newest run's version comes as a row of its own.
    if (pNewest) {
        // The empty name marks this row for the loop below. The text is changed after the subquery
        // above was built from it, so the subquery keeps its single column.
        newest.Replace(L"SELECT MAX(VERSION)", L"SELECT MAX(VERSION), '', ''");
        sql += L" UNION ALL " + newest;
    }
    Rows rows;
    if (!Query(sql, rows, -1))
        return false;
    int found = 0;
    for (const std::vector<KXString>& r : rows) {
        const KXString name = Column(r, 1), value = Column(r, 2);
        // The properties asked for all have names, so an empty name can only be the added row,
        // which is there only when pNewest is set.
        if (name.IsEmpty()) {
            *pNewest = ToInt(Column(r, 0));
            continue;
        }
        run.nVersion = ToInt(Column(r, 0));
        if (name == KX_PROP_TABLE_ROWS)
            run.nTableRows = ToInt64(value), found |= 1;
        else if (name == KX_PROP_SCALE)
            run.nScale = ToInt64(value), found |= 2;
        else if (name == KX_PROP_BLOCK_SIZE)
            run.nBlockSize = ToInt(value), found |= 4;
        else if (name == KX_PROP_SET_COUNT)
            run.nSetCount = ToInt(value), found |= 8;
    }
    if (nVersion > 0)
        run.nVersion = nVersion;
    // Each setting has a bit of its own, 1, 2, 4 and 8, and 15 means that all four were read. A
    // run with fewer is treated as not recorded.
    run.bRecorded = found == 15;
    return true;
}

// 1 when every block was handed out and holds all its rows, 0 when not, -1 when that cannot be
// asked.
int CBenchmarkLoadProgressManager::IsLoadComplete(const KXString& strObjectName, __int64 nTableRows, int nMaxBlock)
{
    if (!HasDriver())
        return -1;
    KXString sql, current;
    sql.Format(L"SELECT CURRENT_BLOCK FROM %s WHERE TABLENAME = %s", Name(m_strBlockTableName),
               Literal(strObjectName));
    Rows rows;
    if (!Query(sql, rows, 1))
        return -1;
    // Blocks above the current one were not handed out yet, so the load cannot be complete and the
    // pending blocks need no look.
    if (rows.empty() || ToInt(Column(rows[0], 0)) < nMaxBlock)
        return 0;
    CLoadBlockArray pending;
    if (!GetPendingBlocks(strObjectName, pending))
        return -1;
    bool complete = true;
    // Goes through all blocks even after an incomplete one, because each pass also deletes its
    // block.
    for (INT_PTR i = 0; i < pending.GetSize(); ++i) {
        const std::unique_ptr<CLoadBlock> block(pending.GetAt(i));
        complete = complete && block->HoldsAllRows(nTableRows, nMaxBlock);
    }
    return complete ? 1 : 0;
}

// Looks for a run that the last set prepared after this set noted nSeenVersion. 0 means not yet,
// and -1 that the look failed. With 7 seen, version 8 is answered and 7 gives 0.
int CBenchmarkLoadProgressManager::GetPreparedVersion(const KXString& strObjectName, int nLastSet, int nSeenVersion)
{
    if (!HasDriver())
        return -1;
    if (!TableExist(m_strProgressTableName))
        return 0;
    const int version = GetSetVersion(strObjectName, nLastSet);
    return version > nSeenVersion ? version : version < 0 ? -1 : 0;
}

// Finds a run to join when the last set belongs to another agent, which may have prepared it
// before this set noted the versions. The run has to be the last set's newest, must hold no
// records of this set yet, and must have been prepared within the join bound; otherwise the answer
// is 0.
int CBenchmarkLoadProgressManager::JoinableVersion(const KXString& strObjectName, int nSetNumber, int nLastSet)
{
    if (!HasDriver())
        return -1;
    if (!TableExist(m_strProgressTableName))
        return 0;
    const KXString table = Name(m_strProgressTableName), object = Literal(strObjectName);
    KXString sql;
    // The inner MAX keeps to the last set's newest run. NOT EXISTS leaves out a run that this set
    // has already taken part in, so that a repeated load does not join its predecessor.
    sql.Format(L"SELECT P.VERSION, P.PROP_VALUE, %s FROM %s P WHERE P.TABLENAME = %s AND P.SETNUMBER = %d "
               L"AND P.PROP_NAME = %s AND P.VERSION = (SELECT MAX(VERSION) FROM %s WHERE TABLENAME = %s "
               L"AND SETNUMBER = %d) AND NOT EXISTS (SELECT 1 FROM %s WHERE TABLENAME = %s AND SETNUMBER = %d "
               L"AND VERSION = P.VERSION)",
               Texts().clock, table, object, nLastSet, Literal(KX_PROP_PREPARED_AT), table, object, nLastSet, table,
               object, nSetNumber);
    Rows rows;
    if (!Query(sql, rows, 1))
        return -1;
    if (rows.empty())
        return 0;
    const __int64 prepared = ToInt64(Column(rows[0], 1)), now = ToInt64(Column(rows[0], 2));
    // Both times come from the database, so the agents' clocks need not agree. With a bound of
    // 300, a run prepared at 1000 is joined at 1250 and refused at 1301.
    return prepared > 0 && now - prepared <= m_nJoinBound.load() ? ToInt(Column(rows[0], 0)) : 0;
}

// Waits for the last set's preparation and joins it. Answers the run's version, TABLE_COMPLETE
// when the table was loaded meanwhile, 0 when fnStop ends the wait, and -1 after an error or when
// the bound runs out. Each turn looks first and sleeps afterwards, so a run that is already
// prepared is joined without delay.
int CBenchmarkLoadProgressManager::JoinRun(const CLoadJoin& join)
{
    typedef std::chrono::steady_clock Clock;
    const KXString& object = join.strObjectName;
    const int set = join.nSetNumber, sets = join.settings.nSetCount;
    // A set that gave up on an earlier table of its run looks once.
    const KXString gaveUpOn = join.pJoins ? join.pJoins->GaveUpOn(set) : KXString();
    const Clock::duration bound =
        gaveUpOn.IsEmpty() ? Clock::duration(std::chrono::seconds(m_nJoinBound.load())) : Clock::duration::zero();
    // After an earlier failure the bound is zero, so the first look is also the last one and a
    // missing last set costs the full wait once, not once for each table.
    const auto deadline = Clock::now() + bound;
    const std::wstring key = WaitKey(object);
    std::chrono::milliseconds wait = kJoinFirstWait;
    for (bool first = true;; first = false) {
        if (join.fnStop && join.fnStop())
            return 0;
        // Counted before the look, so a preparation after it ends the wait.
        const unsigned long long seen = ThisProcess().Count(key);
        // Decided before the look, so that one full look is still made after the deadline has
        // passed.
        const bool last = Clock::now() >= deadline;
        int version = GetPreparedVersion(object, sets, join.nSeenVersion);
        if (version == 0 && join.bLastSetElsewhere)
            version = JoinableVersion(object, set, sets);
        if (version < 0)
            return -1;
        if (version > 0) {
            // 0 means that the run cannot be joined right now, because the lock is taken or a
            // later run has replaced it; the wait then goes on.
            const int joined = JoinPrepared(join, version);
            if (joined != 0)
                return joined;
        } else if (first || last) {
            // A table loaded meanwhile was loaded by a run the set joins; so
            // the first look and the last ask.
            const int loaded = FindLoaded(join);
            if (loaded != 0)
                return loaded > 0 ? TABLE_COMPLETE : -1;
        }
        const Clock::time_point now = Clock::now();
        if (last) {
            KXString text;
            if (gaveUpOn.IsEmpty()) {
                text.Format(L"Set %d of %d gave up waiting for the last set to prepare the load of table %s.", set,
                            sets, object);
                if (join.pJoins)
                    join.pJoins->GiveUp(set, object);
            } else {
                text.Format(L"Set %d of %d did not wait for the last set to prepare the load of table %s: it gave "
                            L"up waiting for the last set on table %s.",
                            set, sets, object, gaveUpOn);
            }
            ReportError(text);
            return -1;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // The cast cuts off fractions: 0.4 ms left would become 0 and the loop would spin until
        // the deadline. The added millisecond carries the sleep past it, so the next turn is the
        // last.
        ThisProcess().WaitPast(key, seen, std::min(wait, left + std::chrono::milliseconds(1)));
        wait = std::min(wait * 2, kJoinLongestWait);
    }
}

// Joins run nVersion under a shared lock. Answers the version with the lock still held, 0 when
// JoinRun should look again, and -1 after a failure or a difference in settings. Each way out
// after the lock, other than success, calls ReleaseLoads, which lets go of all locks this manager
// holds.
int CBenchmarkLoadProgressManager::JoinPrepared(const CLoadJoin& join, int nVersion)
{
    // Loading from here on: the lock first, so that no run is prepared
    // after the look that follows.
    const int locked = JoinLoad(join.strTable);
    // 0 means that another session holds the lock in a way that shuts this one out, as during a
    // preparation; -1 is a failed query.
    if (locked <= 0)
        return locked;
    const KXString& object = join.strObjectName;
    // The run's settings and the newest run prepared, in one look: a later
    // preparation (which took the lock while no set held it) has made the
    // run an abandoned one.
    CLoadRun run;
    int newest = 0;
    if (!QueryRun(object, nVersion, run, &newest)) {
        ReleaseLoads();
        return -1;
    }
    Difference d = Differs(run, join.settings, true, true);
    const wchar_t* which = L"that load";
    // If version 5 was found but 6 has been prepared since, 5 must not be joined any more. When
    // the settings of 6 agree, the answer is 0 and JoinRun finds the later run on its next look;
    // when they differ, waiting would not help and the difference is reported.
    if (d.IsEmpty() && newest > nVersion) {
        CLoadRun later;
        if (!ReadRun(object, newest, later)) {
            ReleaseLoads();
            return -1;
        }
        d = Differs(later, join.settings, true, true);
        which = L"a later load of it";
        if (d.IsEmpty()) {
            ReleaseLoads();
            return 0;
        }
    }
    if (!d.IsEmpty()) {
        ReleaseLoads();
        KXString text;
        text.Format(L"Set %d of %d cannot join the load of table %s: %s %s, and this set %s. %s", join.nSetNumber,
                    join.settings.nSetCount, object, which, d.run, d.set, d.advice);
        ReportError(text);
        return -1;
    }
    // Writes this set's starting records for the version, which also keep JoinableVersion from
    // offering the same run to it again.
    if (!SetProgress(object, nVersion, join.nSetNumber)) {
        ReleaseLoads();
        return -1;
    }
    return nVersion;
}

// Tells whether the table was loaded while this set waited: 1 when complete, 0 when there is
// nothing to go by or rows are still to come, -1 after a failure or when the rows were made at
// other settings.
int CBenchmarkLoadProgressManager::FindLoaded(const CLoadJoin& join)
{
    if (!join.fnHasRows)
        return 0;
    const KXString& object = join.strObjectName;
    CLoadRun newest;
    if (!ReadRun(object, 0, newest))
        return -1;
    if (!newest.bRecorded)
        return 0;
    // An emptied table is loaded again by the run its last set prepares.
    const int hasRows = join.fnHasRows();
    // Passes on 0 for an empty table and a negative answer for a failure.
    if (hasRows <= 0)
        return hasRows;
    const Difference d = Differs(newest, join.settings, false, false);
    if (!d.IsEmpty()) {
        ReportError(HoldsOtherRows(object, d));
        return -1;
    }
    return IsLoadComplete(object, join.settings.nTableRows, join.nMaxBlock);
}

// The progress table's name is part of the key, so that tables of the same name in two benchmarks
// do not wake each other's sets.
std::wstring CBenchmarkLoadProgressManager::WaitKey(const KXString& strObjectName) const
{
    return std::wstring(static_cast<const wchar_t*>(m_strProgressTableName)) + L"/"
        + static_cast<const wchar_t*>(strObjectName);
}

// ---------------------------------------------------------------------------
// Session locks

__int64 CBenchmarkLoadProgressManager::LockKey(const KXString& strName) const
{
    // Agents have to reach the same number from the same name, so the key is a fixed hash of the
    // text. The cast keeps all 64 bits and may give a negative number. Two names with the same
    // hash would share one lock.
    const KXString name = m_strProgressTableName + L"/" + strName;
    return static_cast<__int64>(Fnv1a(name.ToUTF8()));
}

// Runs one step of the driver's lock statements. 1 means done, 0 that a try was refused, -1 that
// the query failed, and NO_SESSION_LOCKS that the driver has no statement for the step.
int CBenchmarkLoadProgressManager::SessionLock(SessionLockStep step, __int64 nKey)
{
    const wchar_t* text = Texts().sessionLock[step];
    if (!text || !*text)
        return NO_SESSION_LOCKS;
    KXString sql, value;
    // This statement names the key twice, the others once.
    if (step == TO_SHARED)
        sql.Format(text, nKey, nKey);
    else
        sql.Format(text, nKey);
    if (!QueryValue(sql, value))
        return -1;
    // The other steps have no refusal to report: once their query has answered, they are done.
    if (step != TRY_EXCLUSIVE && step != TRY_SHARED)
        return 1;
    value.MakeLower();
    // The answer to a try may come as t, true or 1, in any case of letters; other text counts as
    // refused.
    return value == L"t" || value == L"true" || value == L"1" ? 1 : 0;
}

int CBenchmarkLoadProgressManager::ReserveLoad(const KXString& strTable) { return TakeLoad(strTable, true); }

int CBenchmarkLoadProgressManager::JoinLoad(const KXString& strTable) { return TakeLoad(strTable, false); }

// Takes the table's lock without waiting, exclusive for a preparation (bAlone) and shared for
// loading. 1 means that the load may go on, 0 that another session is in the way, -1 a failure.
// m_HeldLocks maps each key to true for an exclusive lock and false for a shared one.
int CBenchmarkLoadProgressManager::TakeLoad(const KXString& strTable, bool bAlone)
{
    if (!HasDriver())
        return -1;
    const __int64 key = LockKey(strTable);
    const auto held = m_HeldLocks.find(key);
    if (held != m_HeldLocks.end()) {
        // An exclusive lock covers a shared request too, so asking again does not stack a second
        // lock that would need its own release. Only going from shared to exclusive needs a new
        // lock, and for that all held locks are given up first.
        if (held->second || !bAlone)
            return 1;
        ReleaseLoads();
    }
    const int taken = SessionLock(bAlone ? TRY_EXCLUSIVE : TRY_SHARED, key);
    // Without lock statements the load goes on unguarded. Nothing is noted, so ShareLoad and
    // ReleaseLoads have nothing to undo.
    if (taken == NO_SESSION_LOCKS)
        return 1;
    if (taken == 1)
        m_HeldLocks[key] = bAlone;
    return taken;
}

// Turns the exclusive lock of a preparation into a shared one, so that other sets can join while
// this one loads. Without an exclusive lock there is nothing to change, and the answer is true.
bool CBenchmarkLoadProgressManager::ShareLoad(const KXString& strTable)
{
    const auto held = m_HeldLocks.find(LockKey(strTable));
    if (held == m_HeldLocks.end() || !held->second)
        return true;
    // After a failure the entry stays marked exclusive, so ReleaseLoads still uses the matching
    // unlock step.
    if (SessionLock(TO_SHARED, held->first) < 0)
        return false;
    held->second = false;
    return true;
}

// Waits for the exclusive lock, runs work and answers its result; false also when the lock query
// fails, in which case work is not run.
bool CBenchmarkLoadProgressManager::RunAlone(const KXString& strName, const std::function<bool()>& work)
{
    const __int64 key = LockKey(strName);
    const int locked = SessionLock(WAIT_EXCLUSIVE, key);
    if (locked < 0)
        return false;
    const bool done = work();
    // Any other result took no lock, so there is none to release.
    if (locked == 1)
        SessionLock(UNLOCK_EXCLUSIVE, key);
    return done;
}

void CBenchmarkLoadProgressManager::ReleaseLoads()
{
    // A lost session took its locks with it.
    if (HasDriver() && m_pDriver->m_bConnected)
        for (const auto& held : m_HeldLocks)
            SessionLock(held.second ? UNLOCK_EXCLUSIVE : UNLOCK_SHARED, held.first);
    // Forgotten in either case, so that TakeLoad asks the database again and does not rely on
    // locks of an earlier session.
    m_HeldLocks.clear();
}

// ---------------------------------------------------------------------------
// The claim

int CBenchmarkLoadProgressManager::LockBlock(const KXString& strObjectName)
{
    KXString sql, value;
    // Reads the number of the last block handed out. GetNextBlock calls this first in its claim,
    // because the choice of the next block rests on this number. An object without a block row
    // gives -1, the same as a failed query.
    sql.Format(Texts().lockBlock, Name(m_strBlockTableName), Literal(strObjectName));
    if (!QueryValue(sql, value))
        return -1;
    return ToInt(value);
}

// Fills block with an unfinished block and answers its number, 0 when there is none, -1 when the
// query fails. The set and version come from the record found, which may belong to another set or
// an earlier run.
int CBenchmarkLoadProgressManager::GetPendingBlock(const KXString& strObjectName, int nVersion, CLoadBlock& block)
{
    KXString sql;
    sql.Format(Texts().pendingBlock, Literal(KX_PROP_LAST_LOADED_BLOCK), Literal(KX_PROP_LAST_BLOCK_LOADED_ROWS),
               Literal(KX_PROP_TOTAL_LOADED_ROWS), Literal(KX_PROP_LAST_BLOCK_STATUS), Name(m_strProgressTableName),
               Literal(strObjectName), nVersion, CLoadBlock::m_nBlockSize);
    Rows rows;
    if (!Query(sql, rows, 1))
        return -1;
    if (rows.empty())
        return 0;
    block.m_strTableName = strObjectName;
    block.m_nVersion = ToInt(Column(rows[0], 0));
    block.m_nSetNumber = ToInt(Column(rows[0], 1));
    block.m_nBlockID = ToInt(Column(rows[0], 2));
    block.m_nLoadedRows = ToInt(Column(rows[0], 3));
    block.m_nTotalLoadedRows = ToInt64(Column(rows[0], 4));
    return block.m_nBlockID;
}

// Marks the status of one set's record in one version, so that the block just picked is not handed
// out twice. The overload with a bool changes all records of the object.
bool CBenchmarkLoadProgressManager::SetBlockStatus(const KXString& strObjectName, int nSetNumber, int nVersion)
{
    KXString sql;
    sql.Format(Texts().blockStatus, Name(m_strProgressTableName), Literal(strObjectName), nSetNumber, nVersion,
               Literal(KX_PROP_LAST_BLOCK_STATUS));
    return Execute(sql);
}

bool CBenchmarkLoadProgressManager::InitializeBlock(const KXString& strObjectName, int nVersion, int nSetNumber,
                                                    int nBlockID)
{
    KXString sql;
    sql.Format(Texts().newBlock, Name(m_strProgressTableName), nBlockID, Literal(strObjectName), nVersion, nSetNumber,
               Literal(KX_PROP_LAST_LOADED_BLOCK), Name(m_strProgressTableName), Literal(strObjectName), nVersion,
               nSetNumber, Literal(KX_PROP_LAST_BLOCK_LOADED_ROWS), Name(m_strBlockTableName), nBlockID,
               Literal(strObjectName));
    // The set's records and the block table's counter change in one batch, so that the counter
    // does not move past a block that no set has on record.
    return ExecuteBatch(sql, L"InitializeBlock");
}

// Claims one block: an unfinished one if there is any, else the next new one. Answers its number,
// 0 when none is left, and -1 after a failure. All steps run between BeginClaim and EndClaim, and
// every way out goes through EndClaim once, with false after a failure.
int CBenchmarkLoadProgressManager::GetNextBlock(const KXString& strObjectName, int nVersion, int nSetNumber,
                                                int nMaxBlock, CLoadBlock& block)
{
    if (!HasDriver())
        return -1;
    if (!BeginClaim()) {
        EndClaim(false);
        return -1;
    }
    // The work is done on a copy, so the caller's block stays as it was when the claim fails or
    // finds nothing.
    CLoadBlock claimed(block);
    const wchar_t* failure = nullptr;
    int result = 0;
    const int current = LockBlock(strObjectName);
    if (current < 0) {
        failure = L"Unable to lock block for object '%s'.";
    } else {
        const int pending = GetPendingBlock(strObjectName, nVersion, claimed);
        if (pending < 0) {
            failure = L"Unable to retrieve pending block for object '%s'.";
        } else if (pending > 0) {
            // The claimed block keeps the set number, version and row count of its record, so
            // loading goes on behind the rows that are already there.
            if (SetBlockStatus(strObjectName, claimed.m_nSetNumber, claimed.m_nVersion))
                result = pending;
            else
                failure = L"Unable to set block's status for object '%s'.";
        } else if (current < nMaxBlock) {
            // With current 4 and nMaxBlock 10, block 5 is next. At current 10 neither branch
            // applies and the result stays 0.
            const int next = current + 1;
            if (InitializeBlock(strObjectName, nVersion, nSetNumber, next)) {
                claimed.m_strTableName = strObjectName;
                claimed.m_nBlockID = next;
                claimed.m_nLoadedRows = 0;
                claimed.m_nTotalLoadedRows = 0;
                claimed.m_nVersion = nVersion;
                claimed.m_nSetNumber = nSetNumber;
                result = next;
            } else {
                failure = L"Unable to initialize new block for object '%s'.";
            }
        }
    }
    if (failure) {
        KXString text;
        text.Format(failure, strObjectName);
        ReportError(text);
        EndClaim(false);
        return -1;
    }
    // The claim counts once it has ended well; before that, another set could still be given the
    // same block, so a failure here hands out nothing.
    if (!EndClaim(true))
        return -1;
    if (result > 0)
        block = claimed;
    return result;
}

// ---------------------------------------------------------------------------
// Progress

KXString CBenchmarkLoadProgressManager::ProgressStatement(const wchar_t* lpText, const KXString& strObjectName,
                                                          int nVersion, int nSetNumber,
                                                          const std::vector<std::pair<const wchar_t*, KXString>>& values)
{
    const KXString object = Literal(strObjectName);
    KXString rows, row;
    // Makes one row for each property, separated by commas, and puts them into lpText after the
    // table's name. SetProgress and UpdateProgress share this and differ in the statement they
    // pass.
    for (const auto& value : values) {
        row.Format(Texts().progressRow, object, nVersion, nSetNumber, Literal(value.first), Literal(value.second));
        if (!rows.IsEmpty())
            rows += L", ";
        rows += row;
    }
    KXString sql;
    sql.Format(lpText, Name(m_strProgressTableName), rows);
    return sql;
}

// The three values that describe how far a set has come. The block status is not among them, so
// recording progress through this list does not name it.
std::vector<std::pair<const wchar_t*, KXString>> CBenchmarkLoadProgressManager::BlockProgress(int nBlockID,
                                                                                              int nLoadedRows,
                                                                                              __int64 nTotalLoadedRows)
{
    KXString block, rows, total;
    block.Format(L"%d", nBlockID);
    rows.Format(L"%d", nLoadedRows);
    total.Format(L"%lld", nTotalLoadedRows);
    return {{KX_PROP_LAST_LOADED_BLOCK, block}, {KX_PROP_LAST_BLOCK_LOADED_ROWS, rows}, {KX_PROP_TOTAL_LOADED_ROWS, total}};
}

// Makes sure that a set has its four starting records for a version, each 0. PrepareRun calls it
// for the last set and JoinPrepared for the others, before any of them claims a block.
bool CBenchmarkLoadProgressManager::SetProgress(const KXString& strObjectName, int nVersion, int nSetNumber)
{
    static const wchar_t* const names[] = {KX_PROP_LAST_LOADED_BLOCK, KX_PROP_LAST_BLOCK_LOADED_ROWS,
                                           KX_PROP_TOTAL_LOADED_ROWS, KX_PROP_LAST_BLOCK_STATUS};
    if (!HasDriver())
        return false;
    const wchar_t* start = Texts().progressStart;
    // Drivers with a statement for this write all four records in one batch; the others go through
    // the properties one by one.
    if (start && *start) {
        std::vector<std::pair<const wchar_t*, KXString>> values;
        for (const wchar_t* name : names)
            values.emplace_back(name, L"0");
        return ExecuteBatch(ProgressStatement(start, strObjectName, nVersion, nSetNumber, values), L"SetProgress");
    }
    for (const wchar_t* name : names) {
        KXString value;
        if (GetProperty(strObjectName, nVersion, nSetNumber, name, value))
            continue;   // a recorded value is kept
        if (!SetProperty(strObjectName, nVersion, nSetNumber, name, L"0", true))
            return false;
    }
    return true;
}

// Records a set's block, the rows loaded in it and the set's total in one batch, so that a later
// start does not pair a new block number with an old row count. The version and set number have to
// be those of the block's record.
bool CBenchmarkLoadProgressManager::UpdateProgress(const KXString& strObjectName, int nVersion, int nSetNumber,
                                                   int nBlockID, int nLoadedRows, __int64 nTotalLoadedRows)
{
    if (!HasDriver())
        return false;
    return ExecuteBatch(ProgressStatement(Texts().progressUpdate, strObjectName, nVersion, nSetNumber,
                                          BlockProgress(nBlockID, nLoadedRows, nTotalLoadedRows)),
                        L"UpdateProgress");
}

// Sets the status in all records of the object, across versions and sets. False frees the
// unfinished blocks for a new claim.
bool CBenchmarkLoadProgressManager::SetBlockStatus(const KXString& strObjectName, bool bTakenOver)
{
    return SetProperty(strObjectName, KX_PROP_LAST_BLOCK_STATUS, bTakenOver ? L"1" : L"0");
}

// Resets the status of the object's records before a run: 1 for blocks that hold all their rows, 0
// for the rest. In a table of 2500 rows with blocks of 1000, a last block with 500 rows looks
// unfinished by its size alone, and without the mark it would be handed out again with nothing
// left to load.
bool CBenchmarkLoadProgressManager::SettleBlockStatus(const KXString& strObjectName, __int64 nTableRows,
                                                      int nMaxBlock)
{
    if (!HasDriver())
        return false;
    CLoadBlockArray pending;
    if (!GetPendingBlocks(strObjectName, pending))
        return false;
    KXString complete, group;
    for (INT_PTR i = 0; i < pending.GetSize(); ++i) {
        const std::unique_ptr<CLoadBlock> block(pending.GetAt(i));
        if (!block->HoldsAllRows(nTableRows, nMaxBlock))
            continue;
        // Version and set number together pick out one record of the object, so the parts can be
        // joined with OR.
        group.Format(L"(VERSION = %d AND SETNUMBER = %d)", block->m_nVersion, block->m_nSetNumber);
        if (!complete.IsEmpty())
            complete += L" OR ";
        complete += group;
    }
    // With no full block in the list the CASE would have no condition, so all records are simply
    // set to 0.
    if (complete.IsEmpty())
        return SetBlockStatus(strObjectName, false);
    KXString sql;
    // One statement settles both kinds, so there is no moment at which a full block stands as free
    // to be claimed.
    sql.Format(L"UPDATE %s SET PROP_VALUE = CASE WHEN %s THEN '1' ELSE '0' END WHERE PROP_NAME = %s "
               L"AND TABLENAME = %s",
               Name(m_strProgressTableName), complete, Literal(KX_PROP_LAST_BLOCK_STATUS), Literal(strObjectName));
    return Execute(sql);
}
