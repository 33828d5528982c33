/*
 * Keeps, for each OCI statement, the memory its bound parameters are read from. Add creates and
 * fills a slot, Refresh copies the current values before an execution, and Forget releases a
 * statement's slots.
 */
#include "COracle8BindTable.h"

#include "OracleText.h"

#include <algorithm>
#include <cstring>

COracle8BindTable::Slot& COracle8BindTable::Add(OCIStmt* pStmt, CBindParameter* pParameter, bool bWithText)
{
    std::list<Slot>& slots = m_Statements[pStmt];
    // A list leaves earlier slots where they are when one is added.
    slots.push_back(Slot{pParameter, 0, std::vector<char>(bWithText ? kTextBytes : 0, '\0')});
    Fill(slots.back());
    return slots.back();
}

void COracle8BindTable::Refresh(OCIStmt* pStmt)
{
    auto it = m_Statements.find(pStmt);
    if (it == m_Statements.end())
        return;
    for (Slot& slot : it->second)
        Fill(slot);
}

void COracle8BindTable::Forget(OCIStmt* pStmt) { m_Statements.erase(pStmt); }

void COracle8BindTable::Fill(Slot& slot)
{
    slot.nIndicator = slot.pParameter->IsNull() ? -1 : 0;
    if (slot.Text.empty())
        return;
    const std::string text = ora::Narrow(KXString(slot.pParameter->GetStringBindVar()));
    // Longer text is cut to leave room for the terminator.
    const std::size_t length = std::min(text.size(), slot.Text.size() - 1);
    std::memcpy(slot.Text.data(), text.data(), length);
    slot.Text[length] = '\0';
}
