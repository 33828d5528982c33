/*
 * Holds the statement bookkeeping shared by PostgreSQL jobs. Prepare creates a statement, owns it
 * and points the job's slot at it; Free and Clear destroy statements and null the slots, so a job
 * never keeps a dangling pointer through them.
 */
#include "KXC_PostgreSQL_Jobs.h"

#include "CPostgreSQLDriver.h"
#include "KXBenchmark.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

PDNDataset* KXC_DataSet(const CXact& job)
{
    const PDNBenchmark* benchmark = job.GetBenchmark();
    return benchmark ? benchmark->m_pDataSet : nullptr;
}

KXC_PG_PARAM KXC_PG_Long(long& value) { return {CStatement::KIND_INT, &value, static_cast<int>(sizeof value), 1}; }

KXC_PG_PARAM KXC_PG_Double(double& value)
{
    return {CStatement::KIND_DOUBLE, &value, static_cast<int>(sizeof value), 1};
}

// ---------------------------------------------------------------------------
// CKXC_PG_Statements

bool CKXC_PG_Statements::Prepare(CPostgreSQLDriver& driver, CStatement*& slot, const char* szSQL,
                                 std::initializer_list<KXC_PG_PARAM> params, const wchar_t* szPrepError)
{
    // The slot's address is kept once, however often it is prepared. Clear writes through it, so
    // the slot must outlive that call.
    if (std::find(m_Slots.begin(), m_Slots.end(), &slot) == m_Slots.end())
        m_Slots.push_back(&slot);
    Free(slot);
    m_Statements.emplace_back(driver.CreateStatement());
    // Set before the prepare, so a statement that fails it is still owned and reachable through
    // the slot.
    slot = m_Statements.back().get();
    if (!slot->Prepare(szSQL, nullptr)) {
        driver.HandleErrorMsg(szPrepError, FALSE);
        return false;
    }
    for (const KXC_PG_PARAM& p : params)
        slot->AddBindParameter(p.nKind, p.pValue, p.nSize, p.nFormat);
    return true;
}

void CKXC_PG_Statements::Free(CStatement*& slot)
{
    // A slot pointing to a statement owned elsewhere matches nothing here and is only emptied.
    auto owned = std::find_if(m_Statements.begin(), m_Statements.end(),
                              [&slot](const std::unique_ptr<CStatement>& s) { return s.get() == slot; });
    if (owned != m_Statements.end())
        m_Statements.erase(owned);
    slot = nullptr;
}

void CKXC_PG_Statements::Clear()
{
    for (CStatement** slot : m_Slots)
        *slot = nullptr;
    m_Slots.clear();
    m_Statements.clear();
}

// ---------------------------------------------------------------------------
// CKXC_PG_Row

CKXC_PG_Row::CKXC_PG_Row(CStatement& statement, bool bOnly) : m_Result(statement.GetResult())
{
    // The wanted result was already taken by the initializer, so discarding cannot lose it.
    if (bOnly)
        statement.DiscardPendingResults();
}
