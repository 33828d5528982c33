// CDatabaseDriver: the contract of the database drivers. It adds to the
// core's driver base the statement operations the SQL jobs, the script
// functions and the benchmarks use, and the registry of named prepared
// statements shared by the jobs of one connection.
//
// A driver runs one current statement at a time: SetSQL, ExecuteSQL(FALSE),
// then FetchRow and RetrieveOneRow per row, then CloseSQL.
#pragma once

#include "KXDriverBase.h"
#include "ZRVCollections.h"

class CBindParameterArray;
class CDBResultRow;

// One entry of the registry of named prepared statements.
class KX_EXPORT CPreparedStatementInfo {
public:
    CPreparedStatementInfo() : m_nStatementData(0), m_pBindParameters(nullptr) {}

    __int64 m_nStatementData;                   // the driver's statement handle
    CBindParameterArray* m_pBindParameters;     // not owned
};

// The connection-profile items a driver publishes, shown by the result page.
class KX_EXPORT CProfileInfo {
public:
    CZRVMapStringToString* GetProfileMap() { return &m_ProfileMap; }
    CZRVMapStringToString* GetStatementMap() { return &m_StatementMap; }
    // Stores value under key, replacing an earlier value.
    void AddToStatementMap(const KXString& key, const wchar_t* value);
    void AddToProfileMap(const KXString& key, const wchar_t* value);

    CZRVMapStringToString m_ProfileMap;
    CZRVMapStringToString m_StatementMap;
    KXString m_szVendor;
};

class KX_EXPORT CDatabaseDriver : public CDriverBase {
    wxDECLARE_ABSTRACT_CLASS(CDatabaseDriver);

public:
    CDatabaseDriver();
    // Deletes the registry's records; statement handles are not freed here.
    ~CDatabaseDriver() override;

    // ---- Statement operations, in slot order after the driver base's. A
    // driver adds its own virtual operations after these.

    // Text and bind parameters of the next prepare or execution.
    virtual void SetSQL(const wchar_t* szSQL, CBindParameterArray* pBinds) = 0;
    virtual KXString GetSQL() = 0;
    // Ends the current statement and releases its result.
    virtual void CloseSQL() = 0;
    // Rows and bytes fetched so far for the current statement.
    virtual int GetRows() = 0;
    virtual int GetBytes() = 0;
    // Prepares the current text with pBinds and stores the handle in
    // *pHandle; FALSE on failure.
    virtual BOOL PrepareStatement(CBindParameterArray* pBinds, __int64* pHandle) = 0;
    virtual void FreeStatement(__int64 nHandle, CBindParameterArray* pBinds) = 0;
    // Registers handle and binds under name (an existing record is updated
    // in place); FALSE for an empty name.
    virtual BOOL SaveStatement(KXString szName, __int64 nHandle, CBindParameterArray* pBinds);
    // Unregisters name and deletes its record; frees neither handle nor binds.
    virtual void RemoveStatement(const wchar_t* szName);
    virtual BOOL ExecuteNonQuery() { return TRUE; }
    // Executes the current statement; callers pass FALSE.
    virtual BOOL ExecuteSQL(BOOL bNonBlocking) = 0;
    // Asks the running statement to stop; may come from another thread.
    virtual void CancelSQL() = 0;
    virtual BOOL SQLCancelled() = 0;
    virtual BOOL SQLErrored() = 0;
    virtual KXString ErrorMessage() = 0;
    virtual int SQLReturnedRows() = 0;
    // Advances to the next row; false when there is none or on failure.
    virtual bool FetchRow() = 0;
    // Fills row with the current row's columns; false without a row.
    virtual bool RetrieveOneRow(CDBResultRow& row) = 0;
    virtual CProfileInfo* GetProfileInfo() = 0;
    // Stores the test parameters and logs on.
    virtual BOOL Connect(wxObject* pCTestParmsObj) = 0;
    virtual BOOL IsSyntaxCheckSuppored() = 0;
    // Checks the current statement's syntax; the base finds nothing wrong.
    virtual KXString SQLSyntaxCheck(BOOL* pbOK)
    {
        if (pbOK)
            *pbOK = TRUE;
        return KXString();
    }
    virtual int GetDBVersion() = 0;
    virtual void GetMappingDevices(CZRVStringArray& devices) { (void)devices; }

    // ---- Registry and flags.

    // The record registered under name; null when there is none.
    CPreparedStatementInfo* GetStatement(const wchar_t* szName);
    // The driver's column information: the base keeps none, so the list is
    // empty.
    CZRVStringArray GetColumnInfo() const;

    void SetNewResultSet(BOOL b) { m_bNewResultSet = b; }
    BOOL GetNewResultSet() const { return m_bNewResultSet; }
    void SetLoadLOBData(BOOL b) { m_bLoadLOBData = b; }
    BOOL GetLoadLOBData() const { return m_bLoadLOBData; }

protected:
    // Gives the core the driver's own ExecuteDirect (a member of Driver that
    // runs one text on the connection), for the base's Commit.
    template <class Driver>
    void SetExecuteDirect()
    {
        m_StatementLayer.pfnExecuteDirect = [](CDriverBase& driver, const wchar_t* szSQL) {
            return static_cast<Driver&>(driver).ExecuteDirect(szSQL);
        };
    }

public:
    BOOL m_bNewResultSet;       // the next retrieved row begins a result set
    BOOL m_bLoadLOBData;        // load large-object data with the rows
    CZRVMapStringToPtr m_PreparedStatementsMap;   // name -> CPreparedStatementInfo*
};
