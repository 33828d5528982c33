// The managers' primitives over an SQL driver of class Driver: statements
// through the driver's current statement, the driver's table checks and
// drops, its transaction, and its own quoting (Driver::QuoteName,
// QuoteLiteral). A driver's managers derive from these and add the texts and
// steps of their dialect.
#pragma once

#include "KXDriverSupport.h"
#include "KXLoadProgress.h"
#include "KXPropertyManager.h"

#include <string>

namespace kxdriver {

// Where the load-progress texts of the SQL drivers differ.
struct SQLProgressDialect {
    // PROP_VALUE as a number: function + "(PROP_VALUE" + tail + ")".
    const wchar_t* lpNumberFunction;
    const wchar_t* lpNumberTail;
    // The statement that opens a transaction.
    const wchar_t* lpBegin;
    // What ends the block lock and the pending-block query, the status
    // update, and the new block's last update.
    const wchar_t* lpQueryEnd;
    const wchar_t* lpUpdateEnd;
    const wchar_t* lpBatchEnd;
    // What follows "INSERT ... VALUES <rows>" when a row is there already:
    // replace its value, or keep it.
    const wchar_t* lpReplaceValue;
    const wchar_t* lpKeepValue;
    // The database's time in whole seconds since 1970 (UTC).
    const wchar_t* lpClock;
    // The session-lock queries, in the order of the manager's steps (see
    // CLoadProgressTexts::sessionLock); null: the dialect has none.
    const wchar_t* const* lpSessionLocks;
};

// The load-progress texts of an SQL dialect, built once from one set of
// texts.
class KX_EXPORT SQLProgressTexts {
public:
    explicit SQLProgressTexts(const SQLProgressDialect& dialect);
    SQLProgressTexts(const SQLProgressTexts&) = delete;
    SQLProgressTexts& operator=(const SQLProgressTexts&) = delete;

    const CLoadProgressTexts& Table() const { return m_Table; }

private:
    std::wstring m_szLoadedRows, m_szPendingBlocks, m_szObjectName, m_szLockBlock, m_szPendingBlock, m_szBlockStatus,
        m_szNewBlock, m_szProgressUpdate, m_szProgressStart;
    CLoadProgressTexts m_Table;
};

}  // namespace kxdriver

// What both managers (Manager: their core base) run the same way.
template <class Driver, class Manager>
class CSQLDriverManager : public Manager {
public:
    CSQLDriverManager() {}
    explicit CSQLDriverManager(CDriverBase* pDriver) : Manager(pDriver) {}

protected:
    // The driver when it is of the dialect's class, else null.
    Driver* GetDriver() const { return dynamic_cast<Driver*>(this->m_pDriver); }

    bool HasDriver() override { return GetDriver() != nullptr; }
    bool Execute(const KXString& sql) override { return kxdriver::Execute(*GetDriver(), sql); }
    bool TableExist(const KXString& strTableName) override { return GetDriver()->TableExist(strTableName) != 0; }
    bool DropTable(const KXString& strTableName) override { return GetDriver()->DropTable(strTableName) != 0; }
    KXString Name(const KXString& strName) override { return Driver::QuoteName(strName); }
    KXString Literal(const KXString& strValue) override { return GetDriver()->QuoteLiteral(strValue); }
};

template <class Driver>
class CSQLDriverLoadProgressManager : public CSQLDriverManager<Driver, CBenchmarkLoadProgressManager> {
public:
    CSQLDriverLoadProgressManager() {}
    explicit CSQLDriverLoadProgressManager(CDriverBase* pDriver)
        : CSQLDriverManager<Driver, CBenchmarkLoadProgressManager>(pDriver)
    {
    }

protected:
    bool Query(const KXString& sql, CBenchmarkLoadProgressManager::Rows& rows, int nMaxRows) override
    {
        return kxdriver::Query(*this->GetDriver(), sql, rows, nMaxRows);
    }
    bool BeginClaim() override { return this->GetDriver()->BeginTransaction() != 0; }
};

template <class Driver>
class CSQLDriverPropertyManager : public CSQLDriverManager<Driver, CBenchmarkPropertyManager> {
public:
    CSQLDriverPropertyManager() {}
    explicit CSQLDriverPropertyManager(CDriverBase* pDriver)
        : CSQLDriverManager<Driver, CBenchmarkPropertyManager>(pDriver)
    {
    }

protected:
    bool QueryValue(const KXString& sql, KXString& strValue) override
    {
        kxdriver::Rows rows;
        if (!kxdriver::Query(*this->GetDriver(), sql, rows, 1) || rows.empty())
            return false;
        strValue = rows[0].empty() ? KXString() : rows[0][0];
        return true;
    }
};
