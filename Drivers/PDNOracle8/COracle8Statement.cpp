// The current statement: text, preparing, binding, execution, fetching,
// cancellation, the SQL jobs and error reports.
#include "COracle8Driver.h"

#include "COracle8BindTable.h"
#include "COracle8Column.h"
#include "KXBindParameter.h"
#include "KXDBResults.h"
#include "KXDriverSupport.h"
#include "KXSQLStatementXact.h"
#include "KXSQLXact.h"
#include "OracleErrors.h"
#include "OracleText.h"

#include <cstdlib>

namespace {

// Works on one current statement, m_pStmt, whose text is m_szSQL. ExecuteSQL prepares it when none
// is open, FetchRow defines the columns on first use and then reads row by row, and CloseSQL frees
// it all. PrepareStatement instead hands a prepared handle to its caller, who gives it back
// through FreeStatement. DynamicSQL runs a job on its own text or on such a handle, lent for that
// one run, and must not free a lent one. Server errors pass through HandleError, which turns them
// into the driver's error records.
const ub4 kMaxDataSize = 1000;
// With truncation on, a column of display length 255 is printed and one of 256 is replaced by a
// note.
const int kTruncateFrom = 256;
// ORA-01013: the call was ended by a break (OCIBreak).
const sb4 kCancelledByBreak = 1013;

// The inverse of AsHandle; both go through intptr_t so that the conversion also fits pointers
// shorter than 64 bits. A value of 0 stands for no statement.
OCIStmt* AsStatement(__int64 nHandle) { return reinterpret_cast<OCIStmt*>(static_cast<intptr_t>(nHandle)); }
__int64 AsHandle(OCIStmt* pStmt) { return static_cast<__int64>(reinterpret_cast<intptr_t>(pStmt)); }

// The two type tests decide what kind of handle a bind owns: a statement handle for cursors, a
// locator descriptor for LOBs. Allocating and freeing both rely on them.
bool IsCursorType(int nNative) { return nNative == SQLT_CUR || nNative == SQLT_RSET; }
bool IsLobType(int nNative) { return nNative == SQLT_CLOB || nNative == SQLT_BLOB; }

// The handle a native bind holder keeps.
void*& HeldHandle(CBindParameter* pParameter) { return *static_cast<void**>(pParameter->GetNativeBindVar()); }

}  // namespace

// ---- Text and preparing.

void COracle8Driver::SetSQL(const wchar_t* szSQL, CBindParameterArray* pBinds)
{
    (void)pBinds;
    m_szSQL = szSQL ? szSQL : L"";
    m_szSQL.Replace(L'\t', L' ');
    m_szSQL.Replace(L'\r', L' ');
    m_szSQL.TrimRight();
    m_szSQL.TrimLeft();
    // A lone semicolon at the end is dropped, since OCI does not accept it after plain SQL. With
    // several the text is left alone, as a PL/SQL block needs its last one: "SELECT 1 FROM dual;"
    // loses it, "BEGIN a; END;" keeps both.
    const int first = m_szSQL.Find(L';');
    if (first >= 0 && first == m_szSQL.ReverseFind(L';') && first == m_szSQL.GetLength() - 1)
        m_szSQL.Delete(first);
}

// Turns m_szSQL into a new current statement. After a failure m_pStmt is null, so no half-prepared
// handle is left behind.
BOOL COracle8Driver::PrepareSQL()
{
    // An open statement would be lost when its handle is replaced.
    if (m_pStmt)
        CloseSQL();
    sword status = OCIHandleAlloc(m_pEnv, reinterpret_cast<void**>(&m_pStmt), OCI_HTYPE_STMT, 0, nullptr);
    if (status != OCI_SUCCESS) {
        HandleError(status, m_pError, L"Unable to allocate a statement handle in PrepareSQL().", 0, 0);
        if (m_pStmt)
            OCIHandleFree(m_pStmt, OCI_HTYPE_STMT);
        m_pStmt = nullptr;
        return FALSE;
    }
    const std::string text = ora::Narrow(m_szSQL);
    status = OCIStmtPrepare(m_pStmt, m_pError, reinterpret_cast<const OraText*>(text.c_str()),
                            static_cast<ub4>(text.size()), OCI_NTV_SYNTAX, OCI_DEFAULT);
    if (status != OCI_SUCCESS) {
        HandleError(status, m_pError, L"Unable to prepare statement for execution in PrepareSQL().", 0, 0);
        OCIHandleFree(m_pStmt, OCI_HTYPE_STMT);
        m_pStmt = nullptr;
        return FALSE;
    }
    return TRUE;
}

// ---- Binding.

BOOL COracle8Driver::PrepareStatement(CBindParameterArray* pBindParameters, __int64* pStatement)
{
    wxASSERT_MSG(pBindParameters, "pBindParameters");
    wxASSERT_MSG(pStatement, "pStatement");
    if (!pStatement)
        return FALSE;
    *pStatement = 0;
    // The text prepared is whatever SetSQL stored last, so that call has to come first.
    if (!PrepareSQL())
        return FALSE;
    // The handle is the caller's from here on, never the current statement.
    OCIStmt* stmt = m_pStmt;
    // From here CloseSQL and PrepareSQL can no longer free the handle that goes to the caller.
    m_pStmt = nullptr;
    ub4 count = 0;
    // If the count cannot be read it is taken as 0 and nothing is bound.
    if (OCIAttrGet(stmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_BIND_COUNT, m_pError) != OCI_SUCCESS)
        count = 0;
    const INT_PTR size = pBindParameters ? pBindParameters->GetSize() : 0;
    // Binds no more parameters than the text has placeholders: of five parameters for a text with
    // three, the first three are used.
    for (INT_PTR i = 0; i < size && i < static_cast<INT_PTR>(count); ++i) {
        if (!BindParameter(stmt, pBindParameters->GetAt(i))) {
            // A statement whose binds failed is nobody's: freed here.
            m_pBindTable->Forget(stmt);
            OCIHandleFree(stmt, OCI_HTYPE_STMT);
            return FALSE;
        }
    }
    *pStatement = AsHandle(stmt);
    return TRUE;
}

// Frees the cursor or LOB handle inside the holder by the call that fits its kind, then detaches
// the holder from the parameter, so that a second call finds nothing to do. Parameters of other
// native types are left as they are.
void COracle8Driver::FreeNativeBind(CBindParameter* pParameter)
{
    if (!pParameter || !pParameter->GetNativeBindVar())
        return;
    const int native = pParameter->GetNativeBindType();
    void*& handle = HeldHandle(pParameter);
    if (handle && IsCursorType(native))
        OCIHandleFree(handle, OCI_HTYPE_STMT);
    else if (handle && IsLobType(native))
        OCIDescriptorFree(handle, OCI_DTYPE_LOB);
    if (IsCursorType(native) || IsLobType(native))
        pParameter->SetNativeBindVar(nullptr);
}

void* COracle8Driver::NewNativeBind(CBindParameter* pParameter)
{
    // A parameter bound before still holds a handle, which would be lost when the new holder
    // replaces it.
    FreeNativeBind(pParameter);
    // The parentheses zero the buffer, so the holder contains a null handle until the allocation
    // succeeds.
    char* holder = new char[sizeof(void*)]();
    pParameter->SetNativeBindVar(holder);
    void** handle = &HeldHandle(pParameter);
    const sword status = IsLobType(pParameter->GetNativeBindType())
                             ? OCIDescriptorAlloc(m_pEnv, handle, OCI_DTYPE_LOB, 0, nullptr)
                             : OCIHandleAlloc(m_pEnv, handle, OCI_HTYPE_STMT, 0, nullptr);
    if (status != OCI_SUCCESS) {
        HandleError(status, m_pError, 0, 0);
        pParameter->SetNativeBindVar(nullptr);
        return nullptr;
    }
    // Returns the address where the handle is kept, not the handle, because that is what OCI
    // expects as the buffer of such a bind.
    return holder;
}

// Picks buffer, size and external type from the parameter, then binds by name or by position. A
// parameter that is neither number, date, cursor nor LOB goes as text, through a buffer in the
// bind table.
BOOL COracle8Driver::BindParameter(OCIStmt* pStmt, CBindParameter* pParameter)
{
    if (!pParameter)
        return FALSE;
    const int type = pParameter->GetBindType();
    int native = pParameter->GetNativeBindType();
    void* buffer = nullptr;
    sb4 size = pParameter->GetBindSize();
    ub2 external = SQLT_STR;
    bool text = false;
    if (type == CBindParameter::BIND_INTEGER) {
        buffer = pParameter->GetIntBindVar();
        external = SQLT_INT;
    } else if (type == CBindParameter::BIND_FLOAT) {
        buffer = pParameter->GetFloatBindVar();
        external = SQLT_FLT;
    } else if (type == CBindParameter::BIND_DATETIME) {
        buffer = pParameter->GetOracleDate();
        external = SQLT_DAT;
        // Oracle's external DATE format has a fixed length of 7 bytes: century, year, month, day,
        // hour, minute and second.
        size = 7;
    } else {
        if (native <= 0 && type == CBindParameter::BIND_CURSOR) {
            // Stored in the parameter as well, since FreeNativeBind later reads the type there to
            // decide how to free the handle.
            pParameter->SetNativeBindType(SQLT_CUR);
            native = SQLT_CUR;
        }
        if (IsCursorType(native) || IsLobType(native)) {
            buffer = NewNativeBind(pParameter);
            if (!buffer)
                return FALSE;
            external = IsLobType(native) ? static_cast<ub2>(native) : SQLT_RSET;
            size = 0;
        } else {
            text = true;
            size = COracle8BindTable::kTextBytes;
        }
    }
    // OCI keeps the addresses of the text and the indicator until the statement runs, so the slot
    // has to live in the table and not on the stack. Forget drops it together with the statement.
    COracle8BindTable::Slot& slot = m_pBindTable->Add(pStmt, pParameter, text);
    if (text)
        buffer = slot.Text.data();

    OCIBind* bind = nullptr;
    const KXString& placeholder = pParameter->GetBindParameter();
    const std::string name = ora::Narrow(placeholder);
    sword status = OCI_SUCCESS;
    // ":id" is bound by name and "3" as the third placeholder.
    if (placeholder.Find(L':') >= 0) {
        status = OCIBindByName(pStmt, &bind, m_pError, reinterpret_cast<const OraText*>(name.c_str()),
                               static_cast<sb4>(name.size()), buffer, size, external, &slot.nIndicator, nullptr,
                               nullptr, 0, nullptr, OCI_DEFAULT);
    } else {
        const long position = std::strtol(name.c_str(), nullptr, 10);
        // Positions start at 1; text without a number parses as 0 and is turned away here too.
        if (position < 1) {
            HandleErrorMsg(L"Invalid bind position given");
            return FALSE;
        }
        status = OCIBindByPos(pStmt, &bind, m_pError, static_cast<ub4>(position), buffer, size, external,
                              &slot.nIndicator, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    }
    if (status != OCI_SUCCESS) {
        HandleErrorMsg(L"OCIBind error");
        HandleError(status, m_pError, 0, 0);
        return FALSE;
    }
    // Bounds the server-side buffer for the bind's data after character set conversion.
    ub4 maxData = kMaxDataSize;
    OCIAttrSet(bind, OCI_HTYPE_BIND, &maxData, sizeof maxData, OCI_ATTR_MAXDATA_SIZE, m_pError);
    return TRUE;
}

// The counterpart of PrepareStatement. The native binds are freed first, even when the handle is
// 0.
void COracle8Driver::FreeStatement(__int64 nStatementData, CBindParameterArray* pBindParameters)
{
    if (pBindParameters)
        for (INT_PTR i = 0; i < pBindParameters->GetSize(); ++i)
            FreeNativeBind(pBindParameters->GetAt(i));
    OCIStmt* stmt = AsStatement(nStatementData);
    if (!stmt)
        return;
    // If the handle is also the current statement, its columns and the pointer must go as well, or
    // a later CloseSQL would free it a second time.
    if (stmt == m_pStmt) {
        DeleteColumns();
        m_pStmt = nullptr;
    }
    m_pBindTable->Forget(stmt);
    OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

// ---- Execution.

BOOL COracle8Driver::ExecuteSQL(BOOL bCancelable)
{
    m_bResultsChecked = 0;
    // The counter is handled atomically because a cancel can come from another thread while a
    // statement runs. Resetting it here means that a cancel made before this point has no effect
    // on the new run.
    __atomic_exchange_n(&m_nCancelled, 0L, __ATOMIC_SEQ_CST);
    ResetErrorStatus();
    m_nRows = 0;
    m_nBytes = 0;
    // Columns of an earlier run are dropped so that FetchRow defines them afresh.
    DeleteColumns();
    // An open or lent statement is executed again as it stands; new text from SetSQL takes effect
    // only when no statement is open.
    if (!m_pStmt && !PrepareSQL())
        return FALSE;
    m_pBindTable->Refresh(m_pStmt);

    ub2 type = OCI_STMT_SELECT;
    sword status = OCIAttrGet(m_pStmt, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, m_pError);
    if (status != OCI_SUCCESS) {
        HandleError(status, m_pError, L"Unable to get the attributes of the handle in DynamicSQL().", 0, 0);
        return FALSE;
    }
    const bool query = type == OCI_STMT_SELECT;
    // A query runs with 0 iterations, which executes it without fetching; its rows come through
    // FetchRow. Anything else runs once and is committed on success.
    status = OCIStmtExecute(m_pSvcCtx, m_pStmt, m_pError, query ? 0 : 1, 0, nullptr, nullptr,
                            query ? OCI_DEFAULT : OCI_COMMIT_ON_SUCCESS);
    // A cancelable call accepts only a plain OCI_SUCCESS, other calls whatever ora::Succeeded
    // accepts.
    const bool executed = bCancelable ? status == OCI_SUCCESS : ora::Succeeded(status);
    if (!executed) {
        HandleError(status, m_pError, L"Unable to execute statement in ExecuteSQL().", 0, 0);
        return FALSE;
    }
    return TRUE;
}

// Only counts the request and does not interrupt a running call; FetchRow notices it before its
// next row.
void COracle8Driver::CancelSQL() { __atomic_add_fetch(&m_nCancelled, 1L, __ATOMIC_SEQ_CST); }

BOOL COracle8Driver::SQLCancelled()
{
    // While a job runs, the job alone decides and the driver's own counter is not consulted.
    if (m_pCurrentXact)
        return m_pCurrentXact->CancelXact();
    return __atomic_load_n(&m_nCancelled, __ATOMIC_SEQ_CST) > 0;
}

// Lets the server parse m_szSQL without running it. Returns empty text when that succeeds, and the
// error message otherwise; pResult may be null. The statement stays current afterwards.
KXString COracle8Driver::SQLSyntaxCheck(BOOL* pResult)
{
    BOOL ignored = FALSE;
    BOOL& result = pResult ? *pResult : ignored;
    result = FALSE;
    if (PrepareSQL()) {
        const sword status = OCIStmtExecute(m_pSvcCtx, m_pStmt, m_pError, 0, 0, nullptr, nullptr, OCI_PARSE_ONLY);
        if (ora::Succeeded(status)) {
            result = TRUE;
            return KXString();
        }
        HandleError(status, m_pError, KXString(), 0, 0);
        // ORA-24333 complains about the zero iteration count, which a statement other than a query
        // gets from the call above. It says nothing against the syntax, so the result is TRUE even
        // though the message is still returned.
        if (ErrorMessage().Find(L"ORA-24333") >= 0)
            result = TRUE;
    }
    return ErrorMessage();
}

// ---- Columns and rows.

void COracle8Driver::DeleteColumns()
{
    for (COracle8Column* column : m_column)
        delete column;
    m_column.RemoveAll();
    // A count of 0 is the sign for BindColumns to define the columns anew.
    m_nNumberColumns = 0;
}

void COracle8Driver::BindColumns()
{
    // Runs before each row but does its work only once per execution, as the count stays above 0
    // afterwards.
    if (m_nNumberColumns > 0 || !m_pStmt)
        return;
    ub4 count = 0;
    const sword status = OCIAttrGet(m_pStmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, m_pError);
    if (status != OCI_SUCCESS) {
        HandleError(status, m_pError, L"Unable to get number of columns in BindColumns()", 0, 0);
        return;
    }
    m_nNumberColumns = static_cast<short>(count);
    for (short position = 1; position <= m_nNumberColumns; ++position) {
        auto* column = new COracle8Column(position, m_pSvcCtx, m_pEnv, m_pStmt, m_pError);
        const sb4 defined = column->Define();
        // Object and reference columns end the loop. The column itself is kept, the ones behind it
        // are never defined: if the third of five is an object, m_column holds three while
        // m_nNumberColumns stays 5.
        if (column->GetDataType() == SQLT_NTY || column->GetDataType() == SQLT_REF) {
            KXString text;
            text.Format(L"Column '%s' has unsupported datatype %s, reset column(s) are ignored.",
                        ora::Wide(column->GetColName()), ora::Wide(column->GetTypeName()));
            HandleWarningMsg(text);
            m_column.Add(column);
            break;
        }
        // A column that could not be defined is not added, so the row consists of those before it.
        if (!ora::Succeeded(defined)) {
            HandleError(defined, m_pError, L"Error during column defining", 0, 0);
            delete column;
            break;
        }
        m_column.Add(column);
    }
}

// False stands for the end of the rows, a cancel or an error alike; DynamicSQL tells an error
// apart with SQLErrored.
bool COracle8Driver::FetchRow()
{
    m_bResultsChecked = 1;
    BindColumns();
    // A statement that returns no columns, such as an update, ends here without a fetch.
    if (m_nNumberColumns < 1 || !m_pStmt)
        return false;
    if (SQLCancelled()) {
        // The rows the cancel left unread. The error status stays as it is;
        // a cut the run's stop made is recorded for the runner: the stop is
        // signalled, or the running job was asked to stop (only the stop
        // asks that, just before it signals the driver).
        if (m_pCurrentXact || kxdriver::StopSignalled(*this))
            NoteEndedByStop();
        return false;
    }
    const sword status = OCIStmtFetch(m_pStmt, m_pError, 1, OCI_FETCH_NEXT, OCI_DEFAULT);
    // The cast to a signed 16-bit value restores negative codes after the mask: OCI_ERROR, -1, is
    // masked to 0xFFFF and becomes -1 again.
    const sb2 lowBits = static_cast<sb2>(status & 0xFFFF);
    if (lowBits == OCI_NO_DATA)
        return false;
    // OCI_NEED_DATA is no error here: the columns read their data in the loop below.
    if (lowBits != OCI_SUCCESS && lowBits != OCI_SUCCESS_WITH_INFO && lowBits != OCI_NEED_DATA) {
        HandleError(status, m_pError, L"Unable to execute statement in FetchRow", 0, 0);
        return false;
    }
    for (COracle8Column* column : m_column) {
        const int fetched = column->FetchColumn(m_bLoadLOBData);
        if (!ora::Succeeded(fetched)) {
            HandleError(fetched, m_pError, L"Error during FetchColumn", 0, 0);
            // Such a row is not counted in m_nRows, though the bytes of its earlier columns are
            // already in m_nBytes.
            return false;
        }
        m_nBytes += static_cast<int>(column->GetBytesRead());
    }
    ++m_nRows;
    return true;
}

// Formats the row that FetchRow read last. An SQL null is printed as the word NULL and so looks
// like a column holding that text.
bool COracle8Driver::RetrieveOneRow(CDBResultRow& row)
{
    for (COracle8Column* column : m_column) {
        if (!column)
            break;
        KXString data;
        if (column->IsNull())
            data = L"NULL";
        else if (!row.m_bTruncateData || column->GetDisplayLength() < static_cast<ub4>(kTruncateFrom))
            data = ora::Wide(column->GetColumnData());
        else
            data = L"Too much data to print.";
        row.AddColumn(ora::Wide(column->GetColName()), data);
    }
    return true;
}

void COracle8Driver::CloseSQL()
{
    // The columns were built on the statement handle and are deleted before it is freed. The
    // method may be called with no statement open.
    DeleteColumns();
    if (!m_pStmt)
        return;
    m_pBindTable->Forget(m_pStmt);
    OCIHandleFree(m_pStmt, OCI_HTYPE_STMT);
    m_pStmt = nullptr;
}

// ---- SQL jobs.

BOOL COracle8Driver::LendStatement(__int64 nStatementData)
{
    OCIStmt* stmt = AsStatement(nStatementData);
    // The driver's own open statement is freed before the pointer changes; lending the one that is
    // already current leaves it alone.
    if (m_pStmt && m_pStmt != stmt)
        CloseSQL();
    m_pStmt = stmt;
    // Tells DynamicSQL to let go of the handle after the run instead of freeing it. A null handle
    // is accepted here and turned away there.
    m_bStatementLent = true;
    return TRUE;
}

// Looks the name up among the driver's prepared statements; an unknown name is an error and lends
// nothing.
BOOL COracle8Driver::LendNamedStatement(const KXString& szName)
{
    CPreparedStatementInfo* info = GetStatement(szName);
    if (!info) {
        HandleErrorMsg(KXString(L"Could not find prepared stmt '") + szName + L"'");
        return FALSE;
    }
    return LendStatement(info->m_nStatementData);
}

// Prepares the driver for one job: it lends the job's prepared handle or stores the job's text,
// and passes on the row limit. FALSE means the job cannot run, because its type or class does not
// fit or its named statement is unknown.
BOOL COracle8Driver::SetPropertyByTestType(CXact* pBaseXact, int& nMaxRowCount)
{
    wxASSERT_MSG(pBaseXact, "pBaseXact");
    m_bStatementLent = false;
    if (!pBaseXact)
        return FALSE;
    // This class is tested before the SQL type because it can carry either a named statement or a
    // handle of its own.
    if (CSQLStatementXact* statement = wxDynamicCast(pBaseXact, CSQLStatementXact)) {
        nMaxRowCount = statement->m_nMaxRowCount;
        if (statement->GetSQLType() == KX_SQLTYPE_EXECUTE_PREPARED)
            return LendNamedStatement(statement->GetPreparedSQLName());
        return LendStatement(statement->m_nStatementData);
    }
    switch (pBaseXact->GetSQLType()) {
    case KX_SQLTYPE_EXECUTE_PREPARED: {
        CExecutePreparedSQLXact* job = wxDynamicCast(pBaseXact, CExecutePreparedSQLXact);
        if (!job || !LendNamedStatement(job->GetPreparedSQLName()))
            return FALSE;
        nMaxRowCount = job->m_nMaxRowCount;
        return TRUE;
    }
    case KX_SQLTYPE_PREPARE: {
        CPrepareSQLXact* job = wxDynamicCast(pBaseXact, CPrepareSQLXact);
        if (!job)
            return FALSE;
        nMaxRowCount = job->m_nMaxRowCount;
        return LendStatement(job->m_nStatementData);
    }
    case KX_SQLTYPE_SQL: {
        CSQLXact* job = wxDynamicCast(pBaseXact, CSQLXact);
        if (!job)
            return FALSE;
        // The job's own text runs, not a statement someone left open.
        CloseSQL();
        SetSQL(job->m_szSQL, nullptr);
        nMaxRowCount = job->m_nMaxRowCount;
        return TRUE;
    }
    default:
        return FALSE;
    }
}

BOOL COracle8Driver::DynamicSQL(CXact* pBaseXact)
{
    wxASSERT_MSG(pBaseXact, "pBaseXact");
    int nMaxRowCount = -1;
    if (!pBaseXact || !SetPropertyByTestType(pBaseXact, nMaxRowCount))
        return FALSE;
    // A lent handle can be null when the statement was never prepared. Without this test
    // ExecuteSQL would prepare and run whatever text m_szSQL still holds.
    if (m_bStatementLent && !m_pStmt) {
        m_bStatementLent = false;
        HandleErrorMsg(L"No prepared statement to execute.");
        return FALSE;
    }
    // Set for the length of the run, so that SQLCancelled asks this job.
    m_pCurrentXact = pBaseXact;
    CTimer& timer = pBaseXact->GetTimer();
    timer.SetStartTime();
    const BOOL executed = ExecuteSQL(0);
    // Response time ends with the execution; the end time below also covers fetching the rows.
    timer.SetResponseTime();
    if (pBaseXact->OutputResults()) {
        CDBResultsToHTML page;
        page.SetDriver(this);
        page.SetRequestedRows(nMaxRowCount);
        page.FetchAllToHTML(pBaseXact->GetResultsFile());
    } else {
        // The rows are read even when no output is wanted, so that the row and byte counts and the
        // end time include the fetching.
        CDBResults results;
        results.SetDriver(this);
        results.FetchRows(nMaxRowCount);
    }
    // SQLErrored adds errors met while fetching, which the result of ExecuteSQL cannot show.
    const BOOL succeeded = executed && !SQLErrored();
    DeleteColumns();
    // A lent handle goes back to its owner; the driver's own is freed.
    if (!m_bStatementLent)
        FreeStatement(AsHandle(m_pStmt), nullptr);
    // Cleared in both cases; for a lent handle this is the only thing done, and its owner can use
    // it again.
    m_pStmt = nullptr;
    m_bStatementLent = false;
    timer.SetEndTime(GetRows(), GetBytes());
    m_pCurrentXact = nullptr;
    return succeeded;
}

// ---- Errors.

void COracle8Driver::HandleError(sword status, OCIError* pError, KXString szMsg, BOOL bCritical, BOOL bWarning)
{
    wxASSERT_MSG(pError, "pError");
    sb4 code = 0;
    KXString text = ora::ErrorText(status, pError, code);
    // The server's text for a refused log-on does not name the user, so it is replaced by one that
    // does.
    if (text.Find(L"ORA-01017") >= 0) {
        text.Format(L"Login failed for user '%s', invalid username/password.", m_szLoggedInUsername);
    } else if (text.Find(L"ORA-01435") >= 0 && m_szSQL.Find(L"ALTER SESSION SET CURRENT_SCHEMA") == 0) {
        // The schema is what follows the "=" in the current text: "ALTER SESSION SET
        // CURRENT_SCHEMA=bench2" gives 'bench2'. The caller's context is dropped because this
        // sentence stands by itself.
        text.Format(L"Unable to change the current schema to '%s', because the user doesn't exist.",
                    m_szSQL.Mid(m_szSQL.Find(L'=') + 1));
        szMsg.Empty();
    }
    // A statement the break ended once the stop had come.
    if (code == kCancelledByBreak && kxdriver::StopSignalled(*this))
        NoteEndedByStop();
    KXString number;
    // An error without an Oracle code is recorded under the number -1.
    number.Format(L"%d", code != 0 ? static_cast<int>(code) : -1);
    // Critical wins over warning when both flags are set, and with neither set the record is a
    // plain error. Empty texts are passed as null.
    CError error = kxdriver::ErrorRecord(bCritical ? CRITICAL_LEVEL : (bWarning ? WARNING_LEVEL : ERROR_LEVEL), number,
                                         szMsg.IsEmpty() ? nullptr : static_cast<const wchar_t*>(szMsg),
                                         text.IsEmpty() ? nullptr : static_cast<const wchar_t*>(text));
    CDriverBase::HandleError(&error);
}

void COracle8Driver::HandleError(sword wStatus, OCIError* pError, BOOL bCritical, BOOL bWarning)
{
    HandleError(wStatus, pError, KXString(), bCritical, bWarning);
}
