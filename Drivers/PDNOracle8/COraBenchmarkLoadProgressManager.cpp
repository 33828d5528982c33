/*
 * Keeps a bulk load's progress in two Oracle tables so that loading sets can share out numbered
 * blocks and later versions can pick up blocks left part loaded. The block table has one row per
 * object with the last block handed out; the progress table has name and value rows per object,
 * version and set. GetNextBlock claims a block and UpdateProgress records what was loaded of it,
 * but the object's block row and the set's progress rows must exist before the first claim. Plain
 * texts run through the driver, while calls that need binds, fetches or special error handling use
 * statements of their own. Failures come back as false or -1.
 */
#include "COraBenchmarkLoadProgressManager.h"

#include "COracle8Driver.h"
#include "OracleDirect.h"
#include "OracleErrors.h"
#include "OracleText.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// ORA-00955, the name is already used by an existing object: CreateTable takes it as success.
const int kErrorNameUsed = 955;
// ORA-01403, no data found: in GetNextBlock it means that the object has no row in the block
// table.
const int kErrorNoData = 1403;
// Longest object name in bytes that the binds carry. Buffers are one byte larger for the
// terminator SQLT_STR needs.
const size_t kObjectBytes = 50;

// Names and values are filled in as SQL literals. The answer is assigned
// before the COMMIT, so a claim commits whole or not at all.
const wchar_t kClaimBlock[] =
    L"DECLARE v_version NUMBER; "
    L" v_setnumber NUMBER; "
    L" v_last_rows NUMBER; "
    L" v_last_totalrows NUMBER; "
    L" v_block_id NUMBER; "
    L"BEGIN "
    L" SELECT CURRENT_BLOCK INTO v_block_id FROM %s WHERE TABLENAME = %s FOR UPDATE; "
    L" BEGIN "
    L"\tSELECT VERSION, SETNUMBER, LAST_LOADED_BLOCK, LAST_BLOCK_LOADED_ROWS, TOTAL_LOADED_ROWS  "
    L"\t  INTO v_version, v_setnumber, v_block_id, v_last_rows, v_last_totalrows "
    L"    FROM (SELECT TABLENAME, VERSION, SETNUMBER, MAX(DECODE (PROP_NAME, %s, TO_NUMBER (PROP_VALUE), NULL)) "
    L"LAST_LOADED_BLOCK, "
    L"\t\t\t\t   MAX(DECODE (PROP_NAME, %s, TO_NUMBER (PROP_VALUE), 0)) LAST_BLOCK_LOADED_ROWS, "
    L"\t\t\t\t   MAX(DECODE (PROP_NAME, %s, TO_NUMBER (PROP_VALUE), 0)) TOTAL_LOADED_ROWS, "
    L"\t\t\t\t   MAX(DECODE (PROP_NAME, %s, TO_NUMBER (PROP_VALUE), 0)) BLOCK_STATUS "
    L"\t\t\tFROM %s WHERE TABLENAME = %s AND VERSION < %d GROUP BY TABLENAME, VERSION, SETNUMBER "
    L"ORDER BY LAST_LOADED_BLOCK "
    L"\t) WHERE LAST_LOADED_BLOCK IS NOT NULL AND LAST_LOADED_BLOCK > 0 AND LAST_BLOCK_LOADED_ROWS <> %d "
    L"AND BLOCK_STATUS <> '1' AND ROWNUM < 2; "
    L"  UPDATE %s SET PROP_VALUE = '1' WHERE TABLENAME = %s AND SETNUMBER = v_setnumber AND VERSION = v_version "
    L"AND PROP_NAME = %s; "
    L" EXCEPTION "
    L"   WHEN NO_DATA_FOUND THEN "
    L"\t    v_block_id := v_block_id + 1; "
    L"      IF v_block_id > %d THEN "
    L"         v_block_id := 0; "
    L"      ELSE "
    L"         UPDATE %s SET PROP_VALUE = to_char(v_block_id) WHERE TABLENAME = %s AND VERSION = %d "
    L"AND SETNUMBER = %d AND PROP_NAME = %s; "
    L"         UPDATE %s SET PROP_VALUE = '0' WHERE TABLENAME = %s AND VERSION = %d AND SETNUMBER = %d "
    L"AND PROP_NAME = %s; "
    L"         UPDATE %s SET CURRENT_BLOCK = v_block_id WHERE TABLENAME = %s; "
    L"      END IF; "
    L"\t WHEN OTHERS THEN ROLLBACK; RAISE; "
    L" END; "
    L" :version\t\t:= v_version; "
    L" :setnumber\t:= v_setnumber; "
    L" :block_id\t:= v_block_id; "
    L" :rows\t\t:= v_last_rows; "
    L" :totalrows\t:= v_last_totalrows; "
    L" COMMIT; "
    L"EXCEPTION "
    L"  WHEN NO_DATA_FOUND THEN  ROLLBACK; RAISE;  "
    L"  WHEN OTHERS THEN ROLLBACK; RAISE; "
    L"END; ";

// SetProperty's update or insert of one property. The three %s are all the progress table. Its
// primary key is object, version, set and property name, so the count is 0 or 1. A placeholder
// that occurs several times in a PL/SQL block is one bind variable, so five binds by name fill the
// whole block.
const wchar_t kUpsertBlock[] =
    L"DECLARE v_count NUMBER; "
    L"BEGIN "
    L" SELECT COUNT(*) INTO v_count FROM %s WHERE TABLENAME = :tname AND VERSION = :version "
    L"AND SETNUMBER = :set_number AND PROP_NAME = :prop_name; "
    L" IF v_count > 0 THEN "
    L"   UPDATE %s SET PROP_VALUE = :prop_value WHERE TABLENAME = :tname AND VERSION = :version "
    L"AND SETNUMBER = :set_number AND PROP_NAME = :prop_name; "
    L" ELSE "
    L"   INSERT INTO %s (TABLENAME, VERSION, SETNUMBER, PROP_NAME, PROP_VALUE) VALUES(:tname, :version, "
    L":set_number, :prop_name, :prop_value); "
    L" END IF; "
    L"END;";

// A block's three progress rows in one execution: one iteration per row.
const wchar_t kMergeProgress[] =
    L"MERGE INTO %s P USING (SELECT :tname TABLENAME, :version VERSION, :set_number SETNUMBER, "
    L":prop_name PROP_NAME, :prop_value PROP_VALUE FROM DUAL) S "
    L"ON (P.TABLENAME = S.TABLENAME AND P.VERSION = S.VERSION AND P.SETNUMBER = S.SETNUMBER "
    L"AND P.PROP_NAME = S.PROP_NAME) "
    L"WHEN MATCHED THEN UPDATE SET P.PROP_VALUE = S.PROP_VALUE "
    L"WHEN NOT MATCHED THEN INSERT (TABLENAME, VERSION, SETNUMBER, PROP_NAME, PROP_VALUE) "
    L"VALUES (S.TABLENAME, S.VERSION, S.SETNUMBER, S.PROP_NAME, S.PROP_VALUE)";
// These two follow the widths of PROP_NAME and PROP_VALUE in the creation text in Texts. Change
// them together: UpdateProgress cuts its values to these sizes before binding.
const size_t kNameBytes = 50;
const size_t kValueBytes = 255;

// DBMS_LOCK's shared and exclusive modes, and its wait without end.
const int kSharedMode = 4;
const int kExclusiveMode = 6;
const int kMaxWait = 32767;

}  // namespace

// Null when m_pDriver is null or is not an Oracle driver. The direct calls further down test for
// that and return their failure value before they touch a statement.
COracle8Driver* COraBenchmarkLoadProgressManager::Driver() { return dynamic_cast<COracle8Driver*>(m_pDriver); }

// ---- Statements through the driver.

bool COraBenchmarkLoadProgressManager::Execute(const KXString& sql) { return ora::RunStatement(*Driver(), sql); }

bool COraBenchmarkLoadProgressManager::Query(const KXString& sql, Rows& rows, int nMaxRows)
{
    return ora::RunQuery(*Driver(), sql, rows, nMaxRows);
}

// Runs the text as it stands, with no rows read back. The outcome is saved before CloseSQL, which
// runs after a failure too, so the driver's statement is not left open for the next caller.
bool COraBenchmarkLoadProgressManager::ExecuteBatch(const KXString& sql, const wchar_t* lpContext)
{
    (void)lpContext;
    COracle8Driver* driver = Driver();
    driver->SetSQL(sql, nullptr);
    const bool executed = driver->ExecuteSQL(FALSE) != 0;
    driver->CloseSQL();
    return executed;
}

bool COraBenchmarkLoadProgressManager::TableExist(const KXString& strTableName)
{
    return Driver()->TableExist(strTableName) != 0;
}

bool COraBenchmarkLoadProgressManager::DropTable(const KXString& strTableName)
{
    return Driver()->DropTable(strTableName) != 0;
}

// ---- Texts. The claim runs as one block (GetNextBlock), without the
// base's step texts.

const CLoadProgressTexts& COraBenchmarkLoadProgressManager::Texts()
{
    // The initialisers are matched to the members of CLoadProgressTexts by position, so an entry
    // must not be dropped or moved, even one this class does not use. The %s and %d inside a text
    // are filled by position as well. The renaming text is one PL/SQL block over both tables: if
    // its second UPDATE fails, Oracle undoes the first with it, and the two tables keep the same
    // name. The last text gives whole seconds since 1970 in UTC, from a difference in days times
    // 86400.
    static const CLoadProgressTexts texts = {
        L"Create Table %s (TABLENAME VARCHAR2(30) NOT NULL, VERSION Number NOT NULL, SETNUMBER NUMBER NOT NULL, "
        L"PROP_NAME VARCHAR2(50) NOT NULL, PROP_VALUE VARCHAR2(255) NULL , "
        L"PRIMARY KEY(TABLENAME, VERSION, SETNUMBER, PROP_NAME))",
        L"Create Table %s (TABLENAME VARCHAR2(30) NOT NULL, CURRENT_BLOCK NUMBER NOT NULL, "
        L"MAX_BLOCK NUMBER NOT NULL, PRIMARY KEY(TABLENAME))",
        L"SELECT TABLENAME,   SUM(Decode(PROP_NAME, %s, TO_NUMBER(PROP_VALUE), NULL)) TOTAL_LOADED_ROWS  "
        L"FROM %s WHERE TABLENAME = %s GROUP BY TABLENAME",
        // Block 0 is a set that has not claimed yet, not a pending block.
        L"SELECT TABLENAME, VERSION, SETNUMBER, LAST_LOADED_BLOCK, NVL(LAST_BLOCK_LOADED_ROWS, 0), "
        L"TOTAL_LOADED_ROWS FROM (  SELECT TABLENAME, VERSION, SETNUMBER,    "
        L"MAX(Decode(PROP_NAME, %s, TO_NUMBER(PROP_VALUE), NULL)) LAST_LOADED_BLOCK,    "
        L"MAX(Decode(PROP_NAME, %s, TO_NUMBER(PROP_VALUE), NULL)) LAST_BLOCK_LOADED_ROWS,     "
        L"MAX(Decode(PROP_NAME, %s, TO_NUMBER(PROP_VALUE), NULL)) TOTAL_LOADED_ROWS  "
        L"FROM %s WHERE TABLENAME = %s GROUP BY TABLENAME, VERSION, SETNUMBER ) "
        L"WHERE NVL(LAST_BLOCK_LOADED_ROWS, 0) <> %d AND LAST_LOADED_BLOCK IS NOT NULL AND LAST_LOADED_BLOCK > 0 "
        L"ORDER BY 1, 2, 3",
        L"BEGIN UPDATE %s SET TABLENAME = %s WHERE TABLENAME = %s; "
        L"UPDATE %s SET TABLENAME = %s WHERE TABLENAME = %s; END;",
        L"",
        L"",
        L"",
        L"",
        // Progress rows are bound (UpdateProgress, SetProperty).
        L"",
        L"",
        L"",
        L"ROUND((CAST(SYS_EXTRACT_UTC(SYSTIMESTAMP) AS DATE) - DATE '1970-01-01') * 86400)",
        // Session locks are user locks (SessionLock).
        {},
    };
    return texts;
}

// ---- Session locks: DBMS_LOCK user locks, held by the session (not
// released by a commit), which the server releases with the session. The
// answer: 0 success, 1 timed out (held by another session), 4 already held
// (REQUEST) or not held (RELEASE).

int COraBenchmarkLoadProgressManager::SessionLock(SessionLockStep step, __int64 nKey)
{
    // Returns 1 when the step is done, 0 when a TRY step finds the lock held by another session,
    // and -1 for an error. Only the TRY steps can answer 0, so a caller of the other steps has
    // just success and failure to tell apart.
    COracle8Driver* driver = Driver();
    if (!driver)
        return -1;
    // User lock ids run from 0 to 1073741823.
    const long long id = static_cast<long long>(static_cast<unsigned long long>(nKey) % 1073741823ULL) + 1;
    KXString text;
    switch (step) {
    case TRY_EXCLUSIVE:
    case TRY_SHARED:
    case WAIT_EXCLUSIVE:
        // REQUEST's last argument is release_on_commit. FALSE is essential here, since
        // UpdateProgress and the claim commit while a load is running. A wait of 0 makes the TRY
        // steps answer at once.
        text.Format(L"BEGIN :result := DBMS_LOCK.REQUEST(%lld, %d, %d, FALSE); END;", id,
                    step == TRY_SHARED ? kSharedMode : kExclusiveMode, step == WAIT_EXCLUSIVE ? kMaxWait : 0);
        break;
    case TO_SHARED:
        // CONVERT changes the mode of the lock already held, so there is no moment between a
        // release and a new request in which another session could take it exclusively.
        text.Format(L"BEGIN :result := DBMS_LOCK.CONVERT(%lld, %d, 0); END;", id, kSharedMode);
        break;
    default:
        // Both unlock steps end here, because RELEASE takes no mode.
        text.Format(L"BEGIN :result := DBMS_LOCK.RELEASE(%lld); END;", id);
        break;
    }
    ora::OwnStatement stmt(*driver);
    if (!stmt.Allocate(nullptr))
        return -1;
    sword status = stmt.Prepare(text);
    // Unanswered, the block is no success.
    sb4 result = -1;
    sb2 indicator = 0;
    if (status == OCI_SUCCESS)
        status = stmt.BindByName(":result", &result, sizeof result, SQLT_INT, &indicator);
    if (status == OCI_SUCCESS)
        status = stmt.Execute(1);
    if (!ora::Succeeded(status)) {
        driver->HandleError(status, driver->m_pError, 0, 0);
        return -1;
    }
    // An indicator of -1 means the block returned NULL. That is turned into -1 so that it cannot
    // pass for the 0 of a success.
    if (indicator == -1)
        result = -1;
    const bool tries = step == TRY_EXCLUSIVE || step == TRY_SHARED;
    // With REQUEST, 4 means this session has the lock already; with RELEASE, that there is nothing
    // left to release. Both leave what the caller wanted. With CONVERT, 4 means there was no lock
    // to convert, so TO_SHARED must fail.
    if (result == 0 || (result == 4 && step != TO_SHARED))
        return 1;
    if (result == 1 && tries)
        return 0;
    // What remains is an error: for example 1 as the answer to WAIT_EXCLUSIVE, or 4 to TO_SHARED.
    // DBMS_LOCK gives these as return values and not as Oracle errors, so the message has to be
    // made here.
    KXString message;
    message.Format(L"The load's session lock %lld was not %s: DBMS_LOCK answered %d.", id,
                   step == UNLOCK_EXCLUSIVE || step == UNLOCK_SHARED ? L"released" : L"taken", static_cast<int>(result));
    driver->HandleErrorMsg(message);
    return -1;
}

// ---- Direct calls.

bool COraBenchmarkLoadProgressManager::CreateTable(const KXString& strCreationSQL)
{
    COracle8Driver* driver = Driver();
    if (!driver)
        return false;
    ora::OwnStatement stmt(*driver);
    if (stmt.Allocate() != OCI_SUCCESS) {
        driver->HandleErrorMsg(L"Unable to allocate statement handle!");
        return false;
    }
    sword status = stmt.Prepare(strCreationSQL);
    if (status != OCI_SUCCESS) {
        driver->HandleError(status, driver->m_pError, 0, 0);
        return false;
    }
    status = stmt.Execute(1);
    if (ora::Succeeded(status))
        return true;
    // The error is read for its code before anything is reported, so that an existing table leaves
    // no message in the run.
    sb4 code = 0;
    const KXString text = ora::ErrorText(status, driver->m_pError, code);
    if (code == kErrorNameUsed)
        return true;
    driver->HandleErrorMsg(text);
    return false;
}

// Gives the number after the highest version stored for any object, or -1 on failure. With 7 as
// the highest the answer is 8. Nothing is reserved: the number counts as used only once a progress
// row with it is stored.
int COraBenchmarkLoadProgressManager::GetVersion()
{
    wxASSERT_MSG(m_pDriver, "m_pDriver != __null");
    COracle8Driver* driver = Driver();
    if (!driver)
        return -1;
    KXString sql;
    sql.Format(L"SELECT MAX(VERSION) FROM %s", m_strProgressTableName);
    ora::OwnStatement stmt(*driver);
    sword status = stmt.Allocate();
    if (status == OCI_SUCCESS)
        status = stmt.Prepare(sql);
    // Zero iterations execute the query without fetching, which lets the output variable be
    // defined afterwards and the row be read by Fetch.
    if (status == OCI_SUCCESS)
        status = stmt.Execute(0);
    sb4 maxVersion = -1;
    sb2 indicator = 0;
    if (status == OCI_SUCCESS)
        status = stmt.DefineByPos(1, &maxVersion, sizeof maxVersion, SQLT_INT, &indicator);
    if (status != OCI_SUCCESS) {
        driver->HandleError(status, driver->m_pError, 0, 0);
        return -1;
    }
    status = stmt.Fetch();
    switch (status) {
    case OCI_SUCCESS:
    case OCI_SUCCESS_WITH_INFO:
        // MAX over an empty table still gives one row, holding NULL. The indicator is therefore
        // what tells an empty table, whose first version is 1, from a real maximum.
        return indicator == -1 ? 1 : maxVersion + 1;
    case OCI_NO_DATA:
        return 1;
    case OCI_INVALID_HANDLE:
        driver->HandleErrorMsg(L"An invalid handle was passed in call.");
        return -1;
    case OCI_ERROR:
        driver->HandleError(status, driver->m_pError, 0, 0);
        return -1;
    default:
        return -1;
    }
}

// Writes one property, replacing the value it had. With bAutoCommit false the change stays in the
// session's open transaction, and the caller has to commit it.
bool COraBenchmarkLoadProgressManager::SetProperty(const KXString& strObjectName, int nVersion, int nSetNumber,
                                                   const KXString& strPropName, const KXString& strPropValue,
                                                   bool bAutoCommit)
{
    wxASSERT_MSG(m_pDriver, "m_pDriver != __null");
    COracle8Driver* driver = Driver();
    // The driver is tested first because TableExist uses it without a test of its own.
    if (!driver || strPropName.IsEmpty() || !TableExist(m_strProgressTableName))
        return false;
    ora::OwnStatement stmt(*driver);
    if (!stmt.Allocate(nullptr))
        return false;
    KXString block;
    block.Format(kUpsertBlock, m_strProgressTableName, m_strProgressTableName, m_strProgressTableName);
    sword status = stmt.Prepare(block);
    if (status != OCI_SUCCESS) {
        driver->HandleError(status, driver->m_pError, 0, 0);
        return false;
    }
    // The lengths bound below are size() + 1, to take in the terminator std::string keeps behind
    // its last character. An empty value is thus bound with length 1, and Oracle stores it as
    // NULL, which PROP_VALUE allows. The value is not cut to the column's width here, unlike in
    // UpdateProgress.
    std::string name = ora::Narrow(strPropName);
    std::string value = ora::Narrow(strPropValue);
    // Zeroed in full and one byte longer than the longest name, so the copied bytes are terminated
    // without a further step.
    char object[kObjectBytes + 1] = {};
    const std::string objectText = ora::NarrowCut(*driver, strObjectName, kObjectBytes);
    std::memcpy(object, objectText.data(), objectText.size());
    sb4 version = nVersion, setNumber = nSetNumber;
    stmt.BindByName(":prop_name", &name[0], static_cast<sb4>(name.size() + 1), SQLT_STR);
    stmt.BindByName(":Prop_value", &value[0], static_cast<sb4>(value.size() + 1), SQLT_STR);
    stmt.BindByName(":set_number", &setNumber, sizeof setNumber, SQLT_INT);
    stmt.BindByName(":tname", object, sizeof object, SQLT_STR);
    stmt.BindByName(":version", &version, sizeof version, SQLT_INT);
    // OCI reads the bound variables during the execution, so they have to stay in scope and
    // unmoved until this returns.
    status = stmt.Execute(1, bAutoCommit ? OCI_COMMIT_ON_SUCCESS : OCI_DEFAULT);
    if (status != OCI_SUCCESS)
        driver->HandleError(status, driver->m_pError, 0, 0);
    return status == OCI_SUCCESS;
}

// Stores the rows BlockProgress gives for a block in one array execution, one server call instead
// of one per property. Rows that do not exist yet are inserted, so it also works for a set without
// progress rows.
bool COraBenchmarkLoadProgressManager::UpdateProgress(const KXString& strObjectName, int nVersion, int nSetNumber,
                                                      int nBlockID, int nLoadedRows, __int64 nTotalLoadedRows)
{
    COracle8Driver* driver = Driver();
    if (!driver)
        return false;
    ora::OwnStatement stmt(*driver);
    if (!stmt.Allocate(nullptr))
        return false;
    KXString text;
    text.Format(kMergeProgress, m_strProgressTableName);
    sword status = stmt.Prepare(text);
    if (status != OCI_SUCCESS) {
        driver->HandleError(status, driver->m_pError, 0, 0);
        return false;
    }
    const auto values = BlockProgress(nBlockID, nLoadedRows, nTotalLoadedRows);
    // Array binds step through memory by the bound size, so the texts lie in slots of fixed width.
    // With 3 rows, names has 3 * 51 = 153 bytes and its third name starts at byte 102. The vectors
    // start zeroed and at most 50 or 255 bytes are copied into a slot, which leaves a terminator
    // in each.
    const ub4 rows = static_cast<ub4>(values.size());
    std::vector<char> objects(rows * (kObjectBytes + 1)), names(rows * (kNameBytes + 1)),
        texts(rows * (kValueBytes + 1));
    // The same version and set for the whole call, but repeated, since each iteration reads its
    // own element.
    std::vector<sb4> versions(rows, nVersion), sets(rows, nSetNumber);
    const std::string object = ora::NarrowCut(*driver, strObjectName, kObjectBytes);
    for (ub4 i = 0; i < rows; ++i) {
        std::memcpy(&objects[i * (kObjectBytes + 1)], object.data(), object.size());
        const std::string name = ora::Narrow(values[i].first), value = ora::Narrow(values[i].second);
        std::memcpy(&names[i * (kNameBytes + 1)], name.data(), std::min(name.size(), kNameBytes));
        std::memcpy(&texts[i * (kValueBytes + 1)], value.data(), std::min(value.size(), kValueBytes));
    }
    const sword binds[] = {
        stmt.BindByName(":tname", objects.data(), kObjectBytes + 1, SQLT_STR),
        stmt.BindByName(":version", versions.data(), sizeof(sb4), SQLT_INT),
        stmt.BindByName(":set_number", sets.data(), sizeof(sb4), SQLT_INT),
        stmt.BindByName(":prop_name", names.data(), kNameBytes + 1, SQLT_STR),
        stmt.BindByName(":prop_value", texts.data(), kValueBytes + 1, SQLT_STR),
    };
    // The binds are checked before the execution, so a failed one stops the call with nothing
    // written or committed.
    for (sword bound : binds) {
        if (bound != OCI_SUCCESS) {
            driver->HandleError(bound, driver->m_pError, 0, 0);
            return false;
        }
    }
    // The loader's rows commit with their progress.
    status = stmt.Execute(rows, OCI_COMMIT_ON_SUCCESS);
    if (status != OCI_SUCCESS)
        driver->HandleError(status, driver->m_pError, 0, 0);
    return status == OCI_SUCCESS;
}

// Claims a block and returns its number, 0 when none is left, or -1 on failure, when block is left
// unchanged. FOR UPDATE on the object's block row makes claims for that object wait for one
// another. A part-loaded block of an earlier version goes first, marked with status 1 so that it
// is not given twice. Otherwise the counter moves on: with CURRENT_BLOCK 4 and nMaxBlock 5 this
// call gives 5 and the next gives 0. The claim only updates the set's progress rows; if they are
// missing, it records nothing there and raises no error.
int COraBenchmarkLoadProgressManager::GetNextBlock(const KXString& strObjectName, int nVersion, int nSetNumber,
                                                   int nMaxBlock, CLoadBlock& block)
{
    COracle8Driver* driver = Driver();
    if (!driver)
        return -1;
    ora::OwnStatement stmt(*driver);
    if (stmt.Allocate() != OCI_SUCCESS) {
        driver->HandleErrorMsg(L"Unable to allocate statement handle for GetNextBlock.");
        return -1;
    }
    const KXString object = Literal(strObjectName);
    const KXString lastBlock = Literal(KX_PROP_LAST_LOADED_BLOCK), lastRows = Literal(KX_PROP_LAST_BLOCK_LOADED_ROWS);
    const KXString status = Literal(KX_PROP_LAST_BLOCK_STATUS);
    KXString text;
    // The arguments follow the placeholders of kClaimBlock strictly in order, and many neighbours
    // are strings, so a swapped pair would still format and only go wrong on the server. Any
    // change to the block's text needs the same change here. The part up to
    // CLoadBlock::m_nBlockSize picks an earlier version's block, and nMaxBlock begins the part for
    // a new one.
    text.Format(kClaimBlock, m_strBlockTableName, object, lastBlock, lastRows, Literal(KX_PROP_TOTAL_LOADED_ROWS),
                status, m_strProgressTableName, object, nVersion, CLoadBlock::m_nBlockSize, m_strProgressTableName,
                object, status, nMaxBlock, m_strProgressTableName, object, nVersion, nSetNumber, lastBlock,
                m_strProgressTableName, object, nVersion, nSetNumber, lastRows, m_strBlockTableName, object);
    sword result = stmt.Prepare(text);
    if (result != OCI_SUCCESS) {
        driver->HandleError(result, driver->m_pError, 0, 0);
        return -1;
    }
    // Values the block leaves NULL keep these presets.
    sb4 version = nVersion, setNumber = nSetNumber, blockID = 0, rows = 0;
    // The total can pass the 2147483647 an sb4 holds. It is fetched as a double, which is exact
    // for whole numbers up to 2^53.
    double total = 0;
    sb2 versionNull = 0, setNull = 0, rowsNull = 0, totalNull = 0;
    const sword binds[] = {
        stmt.BindByName(":version", &version, sizeof version, SQLT_INT, &versionNull),
        stmt.BindByName(":setnumber", &setNumber, sizeof setNumber, SQLT_INT, &setNull),
        stmt.BindByName(":block_id", &blockID, sizeof blockID, SQLT_INT),
        stmt.BindByName(":rows", &rows, sizeof rows, SQLT_INT, &rowsNull),
        stmt.BindByName(":totalrows", &total, sizeof total, SQLT_FLT, &totalNull),
    };
    for (sword bound : binds) {
        if (bound != OCI_SUCCESS) {
            driver->HandleError(bound, driver->m_pError, 0, 0);
            return -1;
        }
    }
    result = stmt.Execute(1);
    if (!ora::Succeeded(result)) {
        // No block row raises "no data found", which the driver does not
        // report; the failed claim still is.
        sb4 code = 0;
        ora::ErrorText(result, driver->m_pError, code);
        if (code == kErrorNoData) {
            KXString text;
            text.Format(L"Unable to lock block for object '%s'.", strObjectName);
            driver->HandleErrorMsg(text);
        } else {
            driver->HandleError(result, driver->m_pError, 0, 0);
        }
        return -1;
    }
    // The block committed: a note from the server does not undo the claim.
    if (result == OCI_SUCCESS_WITH_INFO)
        driver->HandleError(result, driver->m_pError, 0, 1);
    // A new block leaves version, set and row counts NULL, so it gets the caller's own version and
    // set, with 0 rows loaded. A block taken over from an earlier version comes back with that
    // version, its set and the rows already loaded, which may differ from what the caller passed
    // in.
    block.m_nVersion = versionNull == -1 ? nVersion : version;
    block.m_nSetNumber = setNull == -1 ? nSetNumber : setNumber;
    block.m_nBlockID = blockID;
    block.m_nLoadedRows = rowsNull == -1 ? 0 : rows;
    block.m_nTotalLoadedRows = totalNull == -1 ? 0 : static_cast<__int64>(total);
    return blockID;
}
