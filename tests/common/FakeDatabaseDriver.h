// An in-memory driver that fulfils the driver contract, for tests of what
// runs on top of a driver. Statements are answered from results scripted per
// SQL text (no rows otherwise); every prepare, execute and free is written to
// a journal, executions with the values of their binds.
//
// DynamicSQL dispatches on the job's SQL type as the real drivers do: -1000
// runs the plain job's text, -1001 the statement the job prepared, -1002 the
// statement registered under the job's prepared name. Rows go to a result
// page when the job writes results, else they are fetched and discarded, up
// to the job's row limit.
#pragma once

#include "KXBindParameter.h"
#include "KXDBResults.h"
#include "KXDatabaseDriver.h"
#include "KXSQLStatementXact.h"
#include "KXSQLXact.h"

#include <map>
#include <string>
#include <vector>

namespace kxtest {

// What one SQL text is scripted to do. Rows, error and flags are independent, so a script can
// deliver rows and then fail, or be flagged cancelled and still deliver rows.
struct FakeResult {
    // Each row: (column name, value) pairs.
    std::vector<std::vector<std::pair<std::wstring, std::wstring>>> rows;
    // Row indexes before which a further result set begins.
    std::vector<size_t> newResultSetAt;
    std::wstring error;             // reported by ExecuteSQL
    // With 3 rows and errorAfterRows 2, two fetches succeed and the third raises the error. With
    // errorAfterRows 5 the rows run out first, and the error is not raised.
    size_t errorAfterRows = 0;      // with an error: rows delivered before it
    // Sets what SQLCancelled answers; FetchRow does not look at it, and DynamicSQL's own result
    // depends on errors instead.
    bool cancelled = false;
    bool prepareFails = false;
    // Makes ExecuteSQL return FALSE, whereas an error alone leaves it returning TRUE with
    // SQLErrored set.
    bool executeFails = false;
};

// A run goes through SetSQL, ExecuteSQL, which looks up the scripted result by exact text, then
// FetchRow to step to a row and RetrieveOneRow to copy it out, and CloseSQL to let go of the
// result. DynamicSQL drives that sequence for a job and adds the journal entry of the execution;
// calling ExecuteSQL directly leaves no entry.
class FakeDatabaseDriver : public CDatabaseDriver {
public:
    FakeDatabaseDriver() { m_ProfileInfo.m_szVendor = L"Fake Driver"; }
    ~FakeDatabaseDriver() override {}

    // Scripting the same text again replaces its result; the text must match the executed SQL
    // character for character.
    void Script(const std::wstring& sql, const FakeResult& result) { m_Results[sql] = result; }

    std::vector<std::wstring> m_Journal;
    CProfileInfo m_ProfileInfo;
    // Counts calls, including those refused for a null job or an unknown SQL type.
    int m_nDynamicCalls = 0;
    // Answer of DynamicSQL when nothing failed.
    BOOL m_bDynamicResult = TRUE;

    // ---- Contract.

    BOOL logon() override
    {
        m_bConnected = TRUE;
        return TRUE;
    }
    void logoff() override { m_bConnected = FALSE; }
    // The qualified call is not dispatched virtually, so it runs the CDriverBase code instead of
    // coming back here.
    BOOL Connect(wxObject* pCTestParmsObj) override { return CDriverBase::Connect(pCTestParmsObj); }

    void SetSQL(const wchar_t* szSQL, CBindParameterArray* pBinds) override
    {
        m_szSQL = szSQL ? szSQL : L"";
        m_pBinds = pBinds;
    }
    KXString GetSQL() override { return m_szSQL; }
    // Leaves the row and byte counts, the error and the cancelled flag as they are, so a caller
    // can still read them after DynamicSQL has closed the statement.
    void CloseSQL() override
    {
        m_pCurrent = nullptr;
        m_nRow = 0;
    }
    int GetRows() override { return m_nRows; }
    int GetBytes() override { return m_nBytes; }

    BOOL PrepareStatement(CBindParameterArray* pBinds, __int64* pHandle) override
    {
        // Written before the scripted failure is checked, so a failed prepare is in the journal
        // too.
        m_Journal.push_back(L"prepare " + m_szSQL.wx().ToStdWstring());
        auto found = m_Results.find(m_szSQL.wx().ToStdWstring());
        if (found != m_Results.end() && found->second.prepareFails) {
            HandleErrorMsg(L"prepare failed");
            return FALSE;
        }
        const __int64 handle = ++m_nLastHandle;
        // The bind array is kept by pointer, not copied: it must outlive the executions of this
        // handle, and values changed between two executions show up in the second one's journal
        // entry.
        m_Prepared[handle] = Prepared{m_szSQL, pBinds};
        if (pHandle)
            *pHandle = handle;
        return TRUE;
    }
    void FreeStatement(__int64 nHandle, CBindParameterArray* pBinds) override
    {
        (void)pBinds;
        // Freeing an unknown handle is still journalled, and the erase then does nothing.
        m_Journal.push_back(L"free " + std::to_wstring(nHandle));
        m_Prepared.erase(nHandle);
    }

    BOOL ExecuteSQL(BOOL bNonBlocking) override
    {
        (void)bNonBlocking;
        m_bErrored = FALSE;
        m_bCancelled = FALSE;
        m_szError.Empty();
        m_nRows = 0;
        m_nBytes = 0;
        m_nRow = 0;
        m_bNewResultSet = TRUE;
        auto found = m_Results.find(m_szSQL.wx().ToStdWstring());
        // Unscripted SQL gets the empty result, so it succeeds without rows.
        m_pCurrent = found == m_Results.end() ? &m_NoRows : &found->second;
        m_bCancelled = m_pCurrent->cancelled;
        if (m_pCurrent->executeFails) {
            Fail();
            return FALSE;
        }
        // The error is raised here but the call still returns TRUE; the failure shows in
        // SQLErrored, and FetchRow then delivers nothing.
        if (!m_pCurrent->error.empty() && m_pCurrent->errorAfterRows == 0)
            Fail();
        return TRUE;
    }
    void CancelSQL() override {}
    BOOL SQLCancelled() override { return m_bCancelled; }
    BOOL SQLErrored() override { return m_bErrored; }
    KXString ErrorMessage() override { return m_szError; }
    int SQLReturnedRows() override { return m_nRows; }

    bool FetchRow() override
    {
        // An error already raised ends the fetch here, which keeps it from being reported a second
        // time below.
        if (!m_pCurrent || m_bErrored)
            return false;
        if (!m_pCurrent->error.empty() && m_nRow >= m_pCurrent->errorAfterRows) {
            Fail();
            return false;
        }
        if (m_nRow >= m_pCurrent->rows.size())
            return false;
        // Runs before the row counter moves, so an index of 2 raises the flag together with the
        // third row. Index 0 is skipped because ExecuteSQL has already raised it for the first
        // set.
        for (size_t at : m_pCurrent->newResultSetAt)
            if (at == m_nRow && m_nRow > 0)
                m_bNewResultSet = TRUE;
        ++m_nRow;
        ++m_nRows;
        // Adds up the lengths of the values in characters; column names do not count.
        for (const auto& column : m_pCurrent->rows[m_nRow - 1])
            m_nBytes += static_cast<int>(column.second.size());
        return true;
    }
    bool RetrieveOneRow(CDBResultRow& row) override
    {
        if (!m_pCurrent || m_nRow == 0)
            return false;
        // The counter already stands one past the fetched row, hence the minus one. Calling this
        // again without a fetch yields the same row.
        for (const auto& column : m_pCurrent->rows[m_nRow - 1])
            row.AddColumn(KXString(column.first), KXString(column.second));
        return true;
    }
    CProfileInfo* GetProfileInfo() override { return &m_ProfileInfo; }
    BOOL IsSyntaxCheckSuppored() override { return FALSE; }
    int GetDBVersion() override { return 1; }

    BOOL DynamicSQL(CXact* pXact) override
    {
        ++m_nDynamicCalls;
        if (!pXact)
            return FALSE;
        // Stays -1 for a job run by its prepared name, as that branch reads no row limit from the
        // job.
        int maxRows = -1;
        switch (pXact->GetSQLType()) {
        case KX_SQLTYPE_SQL: {
            CSQLXact* job = dynamic_cast<CSQLXact*>(pXact);
            if (!job)
                return FALSE;
            m_Journal.push_back(L"execute " + job->GetSQL().wx().ToStdWstring());
            SetSQL(job->GetSQL(), nullptr);
            maxRows = job->GetMaxRowCount();
            break;
        }
        case KX_SQLTYPE_PREPARE: {
            // Handles start at 1, so a job that is neither of the two types below keeps 0 and
            // fails as an unknown handle.
            __int64 handle = 0;
            if (auto* s = dynamic_cast<CSQLStatementXact*>(pXact)) {
                handle = s->GetStatementData();
                maxRows = s->GetMaxRowCount();
            } else if (auto* p = dynamic_cast<CPrepareSQLXact*>(pXact)) {
                handle = p->GetStatementData();
                maxRows = p->GetMaxRowCount();
            }
            if (!RunPrepared(handle))
                return FALSE;
            break;
        }
        case KX_SQLTYPE_EXECUTE_PREPARED: {
            CPreparedStatementInfo* info = GetStatement(pXact->GetPreparedSQLName());
            if (!info || !RunPrepared(info->m_nStatementData))
                return FALSE;
            break;
        }
        default:
            return FALSE;
        }
        if (!ExecuteSQL(FALSE)) {
            CloseSQL();
            return FALSE;
        }
        if (pXact->OutputResults()) {
            CDBResultsToHTML page;
            page.SetDriver(this);
            page.SetRequestedRows(maxRows);
            page.FetchAllToHTML(pXact->GetResultsFile());
        } else {
            CDBResults results;
            results.SetDriver(this);
            results.FetchRows(maxRows);
        }
        // Read after the fetch, since an error scripted behind some rows is raised by FetchRow and
        // not by ExecuteSQL.
        const BOOL ok = !m_bErrored;
        CloseSQL();
        return ok ? m_bDynamicResult : FALSE;
    }

    // The values of binds as a driver would send them.
    static std::wstring BindValues(CBindParameterArray* pBinds)
    {
        // Joined by commas without quoting: a bind of 7 followed by a null one gives 7,NULL. A
        // null array gives an empty text.
        std::wstring text;
        for (INT_PTR i = 0; pBinds && i < pBinds->GetSize(); ++i) {
            CBindParameter* bind = pBinds->GetAt(i);
            text += i ? L"," : L"";
            text += bind->IsNull() ? std::wstring(L"NULL") : std::wstring(bind->GetStringBindVar());
        }
        return text;
    }

    size_t PreparedCount() const { return m_Prepared.size(); }

private:
    struct Prepared {
        KXString sql;
        CBindParameterArray* binds = nullptr;
    };

    // Journals the execution with the binds' present values and makes the prepared text current;
    // the caller still has to call ExecuteSQL. An entry looks like execute 1 [7,NULL].
    bool RunPrepared(__int64 handle)
    {
        auto found = m_Prepared.find(handle);
        if (found == m_Prepared.end()) {
            HandleErrorMsg(L"unknown statement handle");
            return false;
        }
        m_Journal.push_back(L"execute " + std::to_wstring(handle) + L" [" + BindValues(found->second.binds) + L"]");
        SetSQL(found->second.sql, found->second.binds);
        return true;
    }

    // Needs m_pCurrent set beforehand to find the scripted text; without one, as with a bare
    // executeFails, the message is a fixed one.
    void Fail()
    {
        m_bErrored = TRUE;
        m_szError = m_pCurrent && !m_pCurrent->error.empty() ? KXString(m_pCurrent->error.c_str())
                                                              : KXString(L"execute failed");
        HandleErrorMsg(m_szError);
    }

    std::map<std::wstring, FakeResult> m_Results;
    FakeResult m_NoRows;
    // Points into m_Results or at m_NoRows. Map entries stay in place when others are added, so
    // scripting another text does not disturb an open result.
    const FakeResult* m_pCurrent = nullptr;
    std::map<__int64, Prepared> m_Prepared;
    __int64 m_nLastHandle = 0;
    KXString m_szSQL;
    CBindParameterArray* m_pBinds = nullptr;
    KXString m_szError;
    BOOL m_bErrored = FALSE;
    BOOL m_bCancelled = FALSE;
    // Position in the current result, reset by CloseSQL, while m_nRows below is the count that
    // outlives it.
    size_t m_nRow = 0;
    int m_nRows = 0;
    int m_nBytes = 0;
};

}  // namespace kxtest
