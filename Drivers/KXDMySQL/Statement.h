// CStatement: one prepared statement of the client library's statement
// interface on the driver's connection, and CResultSet, the output side of a
// statement that returns rows. The whole result set is stored on the client
// at execution; rows are then fetched from it one at a time. A statement
// whose columns its preparation does not give (a procedure's CALL) binds
// them from each execution's first result. The results after the first (a
// procedure's further sets and its final status) are read off by EndResults
// once the rows are taken; an error among them fails the execution.
//
// Input binds point at the bind parameters' own fields (integers, doubles)
// or at buffers of the statement, which every execution refreshes from the
// parameters: texts as UTF-8 in a buffer sized to the value, date-times as
// the date-time (not a timestamp) the parameter's timestamp record holds on
// the wall clock. A parameter whose last evaluation gave NULL is sent as
// NULL.
//
// Output values are read as text: NULL as "{null}", integers and doubles
// formatted whole, dates and times from their parts, everything else as the
// server's text, by its length (a zero byte in it is kept). Text buffers
// start small and grow to the value when a fetch reports it truncated, so a
// value is never cut.
//
// Errors go to the next handler (the creator sets it) with the client's
// error number and text.
//
// Every call that waits for the server (preparing, executing, storing the
// result set, closing) watches what m_Watch names (the creator sets it).
// A statement whose connection has closed since it was prepared is
// prepared again on the connection's next one before it executes.
#pragma once

#include "KXDateTime.h"
#include "KXError.h"
#include "NonBlocking.h"

#include <mysql.h>

#include <wx/datetime.h>

#include <memory>
#include <string>
#include <vector>

class CBindParameterArray;
struct TIMESTAMP_STRUCT;

namespace kxmy {

// A level-3 record of a client failure: the client's error number, and
// lpMsg, CR LF and the client's text (either alone when the other is null).
CError ClientError(unsigned int nNumber, const char* lpText, const char* lpMsg);

class KX_EXPORT CResultSet {
public:
    // One column's output buffers.
    struct Column {
        std::vector<char> text;         // text binding: the value, NUL-terminated
        unsigned char number[8];        // integer and double bindings
        MYSQL_TIME time;                // date and time bindings
        unsigned long length;
        my_bool isNull;
        my_bool error;
        enum_field_types fieldType;     // the column's type as the server gave it
    };

    // Fetch failures are reported to pHandler (may be null); storing the
    // result set watches pWatch (null: nothing).
    explicit CResultSet(MYSQL_STMT* hstmt, CErrorHandler* pHandler = nullptr, const Watch* pWatch = nullptr);
    ~CResultSet();
    CResultSet(const CResultSet&) = delete;
    CResultSet& operator=(const CResultSet&) = delete;

    // Allocates and binds one output buffer per column of the metadata.
    bool BindColumns(MYSQL_RES* pMetaData);
    // Stores the executed statement's whole result set on the client.
    bool BindResult();
    // Releases a stored result set; fetching answers false until the next
    // BindResult.
    void ClearResult();
    // The next row; false at the end, and on a failure (reported).
    bool FetchRow();

    int GetColumnCount() const { return m_nColumnCount; }
    // Empty for an index outside the columns.
    KXString GetColumnName(int i) const;
    KXString GetColumnData(int i) const;
    // The value's length as fetched; 0 for NULL or an index outside.
    unsigned long GetColumnDataLen(int i) const;
    KXString GetString(int i) const { return GetColumnData(i); }
    // The value as a number; 0 for NULL, dates and times.
    __int64 GetBigInt(int i) const;
    int GetInt(int i) const { return static_cast<int>(GetBigInt(i)); }
    double GetDouble(int i) const;
    // The column's date and time parts; the zero date (kxDateTime()) for
    // NULL, a column that is not a date or time, and a zero month.
    kxDateTime GetDatetime(int i) const;
    void FreeData();

    MYSQL_STMT* m_hstmt;                        // borrowed
    std::vector<MYSQL_BIND> m_pOutputBinds;     // one per column
    int m_nColumnCount;
    std::vector<KXString> m_vColumnName;

private:
    const Column* ColumnAt(int i) const;
    // The value as a number of type T; 0 for NULL, dates and times.
    template <typename T>
    T ValueAt(int i) const;
    // Refetches the text columns the fetch reported cut, into buffers of
    // their full length.
    bool FetchTruncatedColumns();
    void ReportError(const wchar_t* lpMsg);

    std::vector<Column> m_Columns;
    CErrorHandler* m_pHandler;
    const Watch* m_pWatch;
    bool m_bStored;
};

class KX_EXPORT CStatement : public CErrorHandler {
public:
    explicit CStatement(MYSQL* pMySQL);
    ~CStatement() override;
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    using CErrorHandler::HandleError;

    // Prepares the text (dropping an earlier preparation), binds the array's
    // parameters in order and sets up the result set when the statement
    // returns columns. The array must have at least as many elements as the
    // text has parameters; it is borrowed until the statement is freed.
    bool Prepare(const char* lpSQL, CBindParameterArray* pBindParameters);
    // Reads off what an earlier execution left, refreshes the parameter
    // values, executes, and stores the first result when it has rows.
    bool Execute();
    // Ends the execution's results: releases the stored rows and reads the
    // further results to the last, their rows unread. The first error among
    // them answers false, and is reported when bReport. Without further
    // results it asks nothing of the server.
    bool EndResults(bool bReport = true);
    // Points parameter nParamNumber (from 1) at a caller's buffer of the
    // given type; a text is read up to its NUL, at most nMaxLength bytes.
    // false for a number outside the parameters.
    bool SetBindParameter(int nParamNumber, enum_field_types nType, void* pValue, unsigned long nMaxLength);
    // Rows the last execution changed (for a query: the rows stored).
    int GetAffectRows();
    // Closes the statement and drops its binds and result set.
    void FreeStatement();

    MYSQL* m_pMySQL;                            // borrowed from the driver
    MYSQL_STMT* m_pStatement;                   // owned
    std::unique_ptr<CResultSet> m_pResultSet;   // set when the statement returns rows
    int m_nNumberOfParams;
    int m_nAffectRows;
    CBindParameterArray* m_pBindParameters;     // borrowed; may be null
    Watch m_Watch;                              // what calls on the server watch

private:
    // One parameter's value cells.
    struct Input {
        std::vector<char> text;
        MYSQL_TIME time;
        unsigned long length;
        my_bool isNull;
    };

    bool InitializeBinds();
    // A result set bound to the columns of the statement's current result;
    // none when it has no columns.
    void GetResultMetaData();
    // After an execution: binds (when the preparation had no columns) and
    // stores its first result when it has columns.
    bool StoreFirstResult();
    void InitBindData(int n);
    // Refreshes every parameter; false when a buffer could not be bound.
    bool UpdateBindValue();
    void UpdateBindValue(int i, const wchar_t* lpText);
    // The wall-clock time the record holds; NULL for a month 0 (no date).
    void UpdateBindValue(int i, const TIMESTAMP_STRUCT& when);
    bool BindParams();
    void FreeBindData();
    void HandleError(const char* lpMsg);

    // Prepares the text again when the connection it was prepared on has
    // closed since.
    bool PrepareAgainIfClosed();
    // mysql_stmt_close of the statement, if any.
    void Close();

    std::vector<MYSQL_BIND> m_pInputBinds;
    std::vector<Input> m_Inputs;
    bool m_bRebind;                             // binds changed since the last bind
    bool m_bColumnsPerExecution;                // columns known only once executed
    std::string m_szSQL;                        // the prepared text
};

}  // namespace kxmy

using kxmy::CResultSet;
using kxmy::CStatement;
