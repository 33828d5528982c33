/*
 * Runs one prepared statement through the MySQL client and hands its rows out column by column.
 * Prepare creates the client statement, binds the parameters and, when the metadata has columns,
 * builds a CResultSet over the same handle. Execute then clears old results, refreshes parameter
 * values, sends the statement and stores the first result, after which FetchRow fills the column
 * buffers that the getters read. The client holds raw pointers into m_Columns, m_Inputs and the
 * parameter objects, so those must stay in place while bound, and a moved buffer has to be bound
 * again.
 */
#include "Statement.h"

#include "KXBindParameter.h"
#include "KXDriverSupport.h"
#include "KXTextFormat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace kxmy {

namespace {

// Text columns start with buffers of their declared length up to this size;
// longer values grow the buffer when they come.
const unsigned long kInitialTextBuffer = 8192;
// Text parameters start with a buffer of this size (terminator included).
const size_t kInitialParamBuffer = 1025;

// Names the types whose length UpdateBindValue measures with strnlen when a caller's buffer was
// bound through SetBindParameter.
bool IsTextType(enum_field_types type)
{
    return type == MYSQL_TYPE_VARCHAR || type == MYSQL_TYPE_VAR_STRING || type == MYSQL_TYPE_STRING;
}

}  // namespace

CError ClientError(unsigned int nNumber, const char* lpText, const char* lpMsg)
{
    KXString number;
    number.Format(L"%d", static_cast<int>(nNumber));
    // Both strings are locals because ErrorRecord receives pointers into them. A null argument is
    // passed on as null rather than as an empty string, so the record can tell a part that is
    // absent from one that is blank.
    const KXString text(lpText ? lpText : ""), context(lpMsg ? lpMsg : "");
    return kxdriver::ErrorRecord(ERROR_LEVEL, number, lpMsg ? static_cast<const wchar_t*>(context) : nullptr,
                                 lpText ? static_cast<const wchar_t*>(text) : nullptr);
}

// ---------------------------------------------------------------------------
// CResultSet

CResultSet::CResultSet(MYSQL_STMT* hstmt, CErrorHandler* pHandler, const Watch* pWatch)
    : m_hstmt(hstmt), m_nColumnCount(0), m_pHandler(pHandler), m_pWatch(pWatch), m_bStored(false)
{
}

// Leaves m_hstmt alone: it is borrowed, and FreeStatement has already closed it by the time it
// drops the result set.
CResultSet::~CResultSet() { FreeData(); }

// The client keeps the addresses of these buffers after a bind, so a fetch after this needs
// BindColumns first.
void CResultSet::FreeData()
{
    m_pOutputBinds.clear();
    m_Columns.clear();
    m_vColumnName.clear();
    m_nColumnCount = 0;
}

// Chooses a buffer kind per column type: date and time parts, an 8-byte number, or text. The
// getters later switch on the bound buffer_type, not on the server's type, so a new case here
// needs matching cases in GetColumnData and ValueAt.
bool CResultSet::BindColumns(MYSQL_RES* pMetaData)
{
    FreeData();
    m_nColumnCount = static_cast<int>(mysql_num_fields(pMetaData));
    m_pOutputBinds.assign(m_nColumnCount, MYSQL_BIND());
    // Both vectors get their final size before any address is taken, since a later resize would
    // leave the binds pointing at freed cells.
    m_Columns.assign(m_nColumnCount, Column());
    for (int i = 0; i < m_nColumnCount; ++i) {
        const MYSQL_FIELD* field = mysql_fetch_field_direct(pMetaData, i);
        Column& column = m_Columns[i];
        MYSQL_BIND& bind = m_pOutputBinds[i];
        column.fieldType = field->type;
        bind.length = &column.length;
        bind.is_null = &column.isNull;
        bind.error = &column.error;
        switch (field->type) {
        case MYSQL_TYPE_TIMESTAMP:
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_TIME:
            bind.buffer_type = field->type;
            bind.buffer = &column.time;
            bind.buffer_length = sizeof column.time;
            break;
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
            // The client converts these to double, so one 8-byte read in ValueAt serves them.
            bind.buffer_type = MYSQL_TYPE_DOUBLE;
            bind.buffer = column.number;
            bind.buffer_length = sizeof column.number;
            break;
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_LONGLONG:
            // Narrower integers are widened by the client to 8 bytes. The unsigned flag must
            // follow the column, otherwise 18446744073709551615 in an unsigned BIGINT would read
            // back as -1.
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.buffer = column.number;
            bind.buffer_length = sizeof column.number;
            bind.is_unsigned = (field->flags & UNSIGNED_FLAG) != 0;
            break;
        default: {
            // A declared length of 40 gives a 41-byte buffer bound as 40, and a declared
            // 4294967295 gives 8193 bytes bound as 8192. The extra byte is never offered to the
            // client, so the text stays terminated for strtoll and strtod.
            const unsigned long size = std::min(field->length, kInitialTextBuffer);
            column.text.assign(size + 1, '\0');
            bind.buffer_type = MYSQL_TYPE_STRING;
            bind.buffer = column.text.data();
            bind.buffer_length = size;
            break;
        }
        }
        m_vColumnName.push_back(KXString(field->name, field->name_length));
    }
    return mysql_stmt_bind_result(m_hstmt, m_pOutputBinds.data()) == 0;
}

// Success needs both a wait that ended as Done and a zero result from the client. Only then is
// m_bStored set, which is what lets FetchRow and ClearResult touch the stored rows.
bool CResultSet::BindResult()
{
    int failed = 0;
    const WaitEnd end = Call(m_pWatch ? *m_pWatch : Watch(), m_hstmt->mysql, failed, mysql_stmt_store_result_start,
                             mysql_stmt_store_result_cont, m_hstmt);
    m_bStored = end == WaitEnd::Done && failed == 0;
    return m_bStored;
}

// Clearing the flag makes a second call do nothing, so EndResults can call this before every
// execution.
void CResultSet::ClearResult()
{
    if (m_bStored)
        mysql_stmt_free_result(m_hstmt);
    m_bStored = false;
}

// A truncated row is still a row: it counts as fetched once its cut columns have been read again.
// False covers both the end of the rows and a failure, and only the failure reaches the handler.
bool CResultSet::FetchRow()
{
    if (!m_bStored)
        return false;
    const int rc = mysql_stmt_fetch(m_hstmt);
    if (rc == 0)
        return true;
    if (rc == MYSQL_NO_DATA)
        return false;
    if (rc == MYSQL_DATA_TRUNCATED)
        return FetchTruncatedColumns();
    ReportError(nullptr);
    return false;
}

// Uses the fact that a cut fetch still sets length to the value's full size. For a 10000-byte
// value in an 8192-byte buffer, length is 10000 and error is set, so the buffer becomes 10001
// bytes, bound as 10000, and the column is read again from offset 0 without moving to the next
// row.
bool CResultSet::FetchTruncatedColumns()
{
    bool grown = false;
    for (int i = 0; i < m_nColumnCount; ++i) {
        Column& column = m_Columns[i];
        MYSQL_BIND& bind = m_pOutputBinds[i];
        if (!column.error || column.isNull)
            continue;
        // Only text can grow. A number or date has a fixed buffer, so the row is given up with an
        // error.
        if (bind.buffer_type != MYSQL_TYPE_STRING) {
            ReportError(L"A fetched value does not fit its buffer.");
            return false;
        }
        column.text.assign(column.length + 1, '\0');
        bind.buffer = column.text.data();
        bind.buffer_length = column.length;
        column.error = 0;
        if (mysql_stmt_fetch_column(m_hstmt, &bind, i, 0) != 0) {
            ReportError(nullptr);
            return false;
        }
        grown = true;
    }
    // Later rows use the grown buffers.
    if (grown && mysql_stmt_bind_result(m_hstmt, m_pOutputBinds.data()) != 0) {
        ReportError(nullptr);
        return false;
    }
    return true;
}

// A given lpMsg replaces the client's text. When the client has no error of its own, as with a
// value that does not fit, the number becomes -1 so that the record does not carry 0.
void CResultSet::ReportError(const wchar_t* lpMsg)
{
    if (!m_pHandler)
        return;
    const unsigned int number = mysql_stmt_errno(m_hstmt);
    CError error = ClientError(number, number ? mysql_stmt_error(m_hstmt) : nullptr, nullptr);
    if (lpMsg)
        error.m_szErrorMessage = lpMsg;
    if (!number)
        error.m_szErrorNumber = L"-1";
    m_pHandler->HandleError(&error);
}

// The shared range check of the value getters. The pointer is good until FreeData or the next
// BindColumns.
const CResultSet::Column* CResultSet::ColumnAt(int i) const
{
    return i >= 0 && i < m_nColumnCount ? &m_Columns[i] : nullptr;
}

KXString CResultSet::GetColumnName(int i) const
{
    return i >= 0 && i < static_cast<int>(m_vColumnName.size()) ? m_vColumnName[i] : KXString();
}

// Formats by the bound buffer type. Date and time parts are not padded, so 5 March 2024 gives
// "2024-3-5", and a double has six decimals, so 1.5 gives "1.500000".
KXString CResultSet::GetColumnData(int i) const
{
    const Column* column = ColumnAt(i);
    if (!column)
        return KXString();
    if (column->isNull)
        return KXString(L"{null}");
    const MYSQL_BIND& bind = m_pOutputBinds[i];
    const MYSQL_TIME& t = column->time;
    switch (bind.buffer_type) {
    case MYSQL_TYPE_STRING:
        // Taking the smaller of the two lengths keeps the read inside the buffer.
        return KXString(column->text.data(), std::min(column->length, bind.buffer_length));
    case MYSQL_TYPE_DOUBLE:
        return KXString(kxproto::Format("%f", GetDouble(i)));
    case MYSQL_TYPE_LONGLONG:
        if (bind.is_unsigned)
            return KXString(kxproto::Format("%llu", static_cast<unsigned long long>(GetBigInt(i))));
        return KXString(kxproto::Format("%lld", static_cast<long long>(GetBigInt(i))));
    case MYSQL_TYPE_TIMESTAMP:
        return KXString(kxproto::Format("%d-%d-%d %d:%d:%d", static_cast<int>(t.year), static_cast<int>(t.month),
                                        static_cast<int>(t.day), static_cast<int>(t.hour),
                                        static_cast<int>(t.minute), static_cast<int>(t.second)));
    case MYSQL_TYPE_DATE:
        return KXString(kxproto::Format("%d-%d-%d", static_cast<int>(t.year), static_cast<int>(t.month),
                                        static_cast<int>(t.day)));
    case MYSQL_TYPE_TIME:
        // MYSQL_TIME keeps the sign apart from the parts, so it is written first: minus one and a
        // half hours gives "-1:30:0".
        return KXString(kxproto::Format("%s%d:%d:%d", t.neg ? "-" : "", static_cast<int>(t.hour),
                                        static_cast<int>(t.minute), static_cast<int>(t.second)));
    default:
        return KXString();
    }
}

unsigned long CResultSet::GetColumnDataLen(int i) const
{
    const Column* column = ColumnAt(i);
    return column && !column->isNull ? column->length : 0;
}

// Converts from whichever form the column was bound in. Text is parsed up to the first character
// that does not fit, so "12.7" gives 12 for an integer T and 12.7 for double.
template <typename T>
T CResultSet::ValueAt(int i) const
{
    const Column* column = ColumnAt(i);
    if (!column || column->isNull)
        return T();
    const MYSQL_BIND& bind = m_pOutputBinds[i];
    switch (bind.buffer_type) {
    case MYSQL_TYPE_LONGLONG: {
        long long value;
        // The cell is a plain byte array, so its value is copied out rather than read through a
        // pointer of another type.
        std::memcpy(&value, column->number, sizeof value);
        // Going through unsigned long long matters when T is double: a large unsigned value would
        // otherwise come out negative.
        return bind.is_unsigned ? static_cast<T>(static_cast<unsigned long long>(value)) : static_cast<T>(value);
    }
    case MYSQL_TYPE_DOUBLE: {
        double value;
        std::memcpy(&value, column->number, sizeof value);
        return static_cast<T>(value);
    }
    case MYSQL_TYPE_STRING:
        if (std::is_integral<T>::value)
            return static_cast<T>(std::strtoll(column->text.data(), nullptr, 10));
        return static_cast<T>(std::strtod(column->text.data(), nullptr));
    default:
        return T();
    }
}

__int64 CResultSet::GetBigInt(int i) const { return ValueAt<__int64>(i); }

double CResultSet::GetDouble(int i) const { return ValueAt<double>(i); }

kxDateTime CResultSet::GetDatetime(int i) const
{
    const Column* column = ColumnAt(i);
    if (!column || column->isNull)
        return kxDateTime();
    const enum_field_types type = m_pOutputBinds[i].buffer_type;
    if (type != MYSQL_TYPE_TIMESTAMP && type != MYSQL_TYPE_DATE && type != MYSQL_TYPE_TIME)
        return kxDateTime();
    const MYSQL_TIME& t = column->time;
    if (t.month < 1 || t.month > 12)
        return kxDateTime();
    return kxDateTime(static_cast<int>(t.year), static_cast<int>(t.month), static_cast<int>(t.day),
                      static_cast<int>(t.hour), static_cast<int>(t.minute), static_cast<int>(t.second));
}

// ---------------------------------------------------------------------------
// CStatement

CStatement::CStatement(MYSQL* pMySQL)
    : m_pMySQL(pMySQL), m_pStatement(nullptr), m_nNumberOfParams(0), m_nAffectRows(0), m_pBindParameters(nullptr),
      m_bRebind(false), m_bColumnsPerExecution(false)
{
}

CStatement::~CStatement() { FreeStatement(); }

// Starts from nothing each time: the old statement, binds and result set go first, then the new
// statement is created, prepared and bound. Binding needs the prepared statement because the
// parameter count comes from it.
bool CStatement::Prepare(const char* lpSQL, CBindParameterArray* pBindParameters)
{
    if (!m_pMySQL) {
        HandleErrorMsg(L"The statement has no connection.");
        return false;
    }
    // The text may be the statement's own.
    const std::string sql = lpSQL ? lpSQL : "";
    FreeStatement();
    m_pStatement = mysql_stmt_init(m_pMySQL);
    if (!m_pStatement) {
        HandleError("mysql_stmt_init(), out of memory");
        return false;
    }
    m_szSQL = sql;
    int failed = 0;
    if (Call(m_Watch, m_pMySQL, failed, mysql_stmt_prepare_start, mysql_stmt_prepare_cont, m_pStatement, sql.c_str(),
             static_cast<unsigned long>(sql.size())) != WaitEnd::Done ||
        failed != 0) {
        // The cast selects the const char* overload, as a bare nullptr would also match the
        // inherited overloads that take pointers.
        HandleError(static_cast<const char*>(nullptr));
        return false;
    }
    m_pBindParameters = pBindParameters;
    if (!InitializeBinds())
        return false;
    GetResultMetaData();
    return true;
}

// Null metadata means the statement yields no columns, and m_pResultSet then stays empty, which
// the other methods take as "returns no rows". The metadata is a result of its own and has to be
// freed here, apart from the statement.
void CStatement::GetResultMetaData()
{
    m_pResultSet.reset();
    MYSQL_RES* meta = mysql_stmt_result_metadata(m_pStatement);
    if (!meta)
        return;
    if (mysql_num_fields(meta) > 0) {
        m_pResultSet.reset(new CResultSet(m_pStatement, this, &m_Watch));
        m_pResultSet->BindColumns(meta);
    }
    mysql_free_result(meta);
}

void CStatement::InitBindData(int n)
{
    // Sized once before the length and isNull addresses are taken. The client reads both through
    // these pointers at execution, so a new length or NULL flag needs no new bind.
    m_pInputBinds.assign(n, MYSQL_BIND());
    m_Inputs.assign(n, Input());
    for (int i = 0; i < n; ++i) {
        Input& input = m_Inputs[i];
        MYSQL_BIND& bind = m_pInputBinds[i];
        input.length = 0;
        input.isNull = 0;
        bind.length = &input.length;
        bind.is_null = &input.isNull;
        // Sent as NULL until a value is bound.
        bind.buffer_type = MYSQL_TYPE_NULL;
    }
}

// Parameters are matched by position. With three markers, an array of two is refused, while one of
// five has its first three used. The check comes before m_nNumberOfParams is set, so a refused
// array leaves the count at 0.
bool CStatement::InitializeBinds()
{
    const int n = static_cast<int>(mysql_stmt_param_count(m_pStatement));
    if (n == 0)
        return true;
    if (m_pBindParameters && m_pBindParameters->GetSize() < n) {
        KXString text;
        text.Format(L"BindParameter count mismatch, required %d parameter(s), actual %d parameter(s).", n,
                    static_cast<int>(m_pBindParameters->GetSize()));
        HandleErrorMsg(text);
        return false;
    }
    m_nNumberOfParams = n;
    InitBindData(n);
    for (int i = 0; m_pBindParameters && i < n; ++i) {
        CBindParameter* parameter = m_pBindParameters->GetAt(i);
        MYSQL_BIND& bind = m_pInputBinds[i];
        Input& input = m_Inputs[i];
        if (!parameter)
            continue;
        switch (parameter->GetBindType()) {
        case CBindParameter::BIND_FLOAT:
            bind.buffer_type = MYSQL_TYPE_DOUBLE;
            // Doubles and integers are read straight from the parameter object at execution, so it
            // must outlive the statement's use of it.
            bind.buffer = parameter->GetFloatBindVar();
            break;
        case CBindParameter::BIND_DATETIME:
            bind.buffer_type = MYSQL_TYPE_DATETIME;
            bind.buffer = &input.time;
            bind.buffer_length = sizeof input.time;
            break;
        case CBindParameter::BIND_INTEGER:
            bind.buffer_type = MYSQL_TYPE_LONG;
            bind.buffer = parameter->GetIntBindVar();
            break;
        default:
            input.text.assign(kInitialParamBuffer, '\0');
            bind.buffer_type = MYSQL_TYPE_STRING;
            bind.buffer = input.text.data();
            // One byte is held back for the terminator: 1025 allocated, 1024 bound.
            bind.buffer_length = static_cast<unsigned long>(input.text.size() - 1);
            break;
        }
    }
    return BindParams();
}

bool CStatement::BindParams()
{
    if (mysql_stmt_bind_param(m_pStatement, m_pInputBinds.data()) != 0) {
        HandleError(static_cast<const char*>(nullptr));
        return false;
    }
    m_bRebind = false;
    return true;
}

// Only records the bind. The client learns of it at the next Execute, when UpdateBindValue sees
// m_bRebind. The caller's buffer must still be valid then.
bool CStatement::SetBindParameter(int nParamNumber, enum_field_types nType, void* pValue, unsigned long nMaxLength)
{
    if (nParamNumber < 1 || nParamNumber > m_nNumberOfParams)
        return false;
    MYSQL_BIND& bind = m_pInputBinds[nParamNumber - 1];
    bind.buffer_type = nType;
    bind.buffer = pValue;
    bind.buffer_length = nMaxLength;
    m_bRebind = true;
    return true;
}

void CStatement::UpdateBindValue(int i, const wchar_t* lpText)
{
    const std::string text = KXString(lpText ? lpText : L"").ToUTF8();
    Input& input = m_Inputs[i];
    // Sizes are in UTF-8 bytes, not characters. A 1024-byte value fits the initial 1025-byte
    // buffer, while one of 1025 bytes makes a buffer of 1026. The buffer never shrinks, so a new
    // bind is needed only when it moves.
    if (text.size() + 1 > input.text.size()) {
        input.text.assign(text.size() + 1, '\0');
        MYSQL_BIND& bind = m_pInputBinds[i];
        bind.buffer = input.text.data();
        bind.buffer_length = static_cast<unsigned long>(text.size());
        m_bRebind = true;
    }
    std::memcpy(input.text.data(), text.c_str(), text.size() + 1);
    input.length = static_cast<unsigned long>(text.size());
}

void CStatement::UpdateBindValue(int i, const TIMESTAMP_STRUCT& when)
{
    Input& input = m_Inputs[i];
    if (when.month == 0) {
        // The flag lasts for this execution only, as the loop in UpdateBindValue() sets it afresh
        // from the parameter each time.
        input.isNull = 1;
        return;
    }
    MYSQL_TIME& t = input.time;
    std::memset(&t, 0, sizeof t);
    t.year = static_cast<unsigned int>(when.year);
    t.month = when.month;
    t.day = when.day;
    t.hour = when.hour;
    t.minute = when.minute;
    t.second = when.second;
    t.time_type = MYSQL_TIMESTAMP_DATETIME;
}

// Runs before every execution. Without a parameter array, only the lengths of caller-bound texts
// are measured again, since their content may have changed in place.
bool CStatement::UpdateBindValue()
{
    for (int i = 0; i < m_nNumberOfParams; ++i) {
        Input& input = m_Inputs[i];
        const MYSQL_BIND& bind = m_pInputBinds[i];
        if (!m_pBindParameters) {
            if (IsTextType(bind.buffer_type) && bind.buffer)
                input.length = static_cast<unsigned long>(
                    strnlen(static_cast<const char*>(bind.buffer), bind.buffer_length));
            continue;
        }
        // Relies on the array still holding at least the number of elements that InitializeBinds
        // checked.
        CBindParameter* parameter = m_pBindParameters->GetAt(i);
        input.isNull = !parameter || parameter->IsNull();
        if (input.isNull)
            continue;
        switch (parameter->GetBindType()) {
        case CBindParameter::BIND_INTEGER:
        case CBindParameter::BIND_FLOAT:
            break;
        case CBindParameter::BIND_DATETIME:
            UpdateBindValue(i, *parameter->GetTimeStampStruct());
            break;
        default:
            UpdateBindValue(i, parameter->GetStringBindVar());
            break;
        }
    }
    return !m_bRebind || BindParams();
}

// The client sets the handle's connection pointer to null when that connection closes. The text
// and array are handed to Prepare as copies, because FreeStatement inside it resets
// m_pBindParameters.
bool CStatement::PrepareAgainIfClosed()
{
    // Closing a connection detaches its statements.
    if (m_pStatement->mysql)
        return true;
    const std::string sql = m_szSQL;
    return Prepare(sql.c_str(), m_pBindParameters);
}

bool CStatement::Execute()
{
    if (!m_pStatement) {
        HandleErrorMsg(L"The statement is not prepared.");
        return false;
    }
    m_nAffectRows = 0;
    // The server answers nothing new while an earlier execution's results
    // wait unread.
    EndResults(false);
    // The order matters: preparing again replaces the binds, so values have to be filled in
    // afterwards.
    if (!PrepareAgainIfClosed() || !UpdateBindValue())
        return false;
    int failed = 0;
    if (Call(m_Watch, m_pMySQL, failed, mysql_stmt_execute_start, mysql_stmt_execute_cont, m_pStatement) !=
            WaitEnd::Done ||
        failed != 0) {
        HandleError(static_cast<const char*>(nullptr));
        return false;
    }
    if (!StoreFirstResult())
        return false;
    // Read after the first result is stored, because a query's row count is known only then.
    m_nAffectRows = GetAffectRows();
    return true;
}

// A SELECT got its result set in Prepare and goes straight to storing, and an INSERT has neither
// columns nor set. A CALL that returns rows shows columns only now, so the flag is set and stays
// until FreeStatement, making every later execution build its set anew.
bool CStatement::StoreFirstResult()
{
    // A procedure's columns are those of the set it returns first, which
    // may differ from one execution to the next.
    const bool columns = mysql_stmt_field_count(m_pStatement) > 0;
    if (m_bColumnsPerExecution || (!m_pResultSet && columns)) {
        m_bColumnsPerExecution = true;
        m_pResultSet.reset();
        if (columns)
            GetResultMetaData();
    }
    if (m_pResultSet && !m_pResultSet->BindResult()) {
        HandleError("The result set could not be stored.");
        return false;
    }
    return true;
}

// For a procedure returning two sets, Execute has stored the first. The first pass here reads the
// second set and frees it, the next meets the final status, which has no columns, and the loop
// ends.
bool CStatement::EndResults(bool bReport)
{
    if (m_pResultSet)
        m_pResultSet->ClearResult();
    // A statement whose connection has closed has nothing more to read.
    if (!m_pStatement || !m_pStatement->mysql)
        return true;
    while (mysql_stmt_more_results(m_pStatement)) {
        int status = 0;
        if (Call(m_Watch, m_pMySQL, status, mysql_stmt_next_result_start, mysql_stmt_next_result_cont,
                 m_pStatement) != WaitEnd::Done ||
            status > 0) {
            if (bReport)
                HandleError(static_cast<const char*>(nullptr));
            return false;
        }
        // Above 0 is an error, 0 is a further result, and -1 means there are no more.
        if (status != 0)
            break;
        // A further set: stored, and its rows let go unread.
        if (mysql_stmt_field_count(m_pStatement) == 0)
            continue;
        int failed = 0;
        if (Call(m_Watch, m_pMySQL, failed, mysql_stmt_store_result_start, mysql_stmt_store_result_cont,
                 m_pStatement) != WaitEnd::Done ||
            failed != 0) {
            if (bReport)
                HandleError(static_cast<const char*>(nullptr));
            return false;
        }
        mysql_stmt_free_result(m_pStatement);
    }
    return true;
}

int CStatement::GetAffectRows()
{
    return m_pStatement ? static_cast<int>(mysql_stmt_affected_rows(m_pStatement)) : 0;
}

void CStatement::FreeBindData()
{
    m_pInputBinds.clear();
    m_Inputs.clear();
    m_nNumberOfParams = 0;
    m_bRebind = false;
}

void CStatement::Close()
{
    if (!m_pStatement)
        return;
    // The client frees the statement however the close ends. One whose
    // connection has closed waits for nothing (and may outlive its driver).
    my_bool failed = 0;
    if (!m_pStatement->mysql)
        mysql_stmt_close(m_pStatement);
    else
        Call(m_Watch, m_pMySQL, failed, mysql_stmt_close_start, mysql_stmt_close_cont, m_pStatement);
    m_pStatement = nullptr;
}

// The client statement is closed before the buffers go, so it never holds pointers to freed cells
// while still open.
void CStatement::FreeStatement()
{
    Close();
    m_pResultSet.reset();
    m_bColumnsPerExecution = false;
    FreeBindData();
    m_pBindParameters = nullptr;
}

void CStatement::HandleError(const char* lpMsg)
{
    unsigned int number = m_pStatement ? mysql_stmt_errno(m_pStatement) : 0;
    // Falls back to the connection's error number when the statement has none or was never
    // created. The client's text comes from the statement alone.
    if (!number && m_pMySQL)
        number = mysql_errno(m_pMySQL);
    CError error = ClientError(number, m_pStatement ? mysql_stmt_error(m_pStatement) : nullptr, lpMsg);
    HandleError(&error);
}

}  // namespace kxmy
