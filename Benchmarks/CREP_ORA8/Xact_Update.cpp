/*
 * Builds an UPDATE with literal values by borrowing the insert loader as a value source. BuildSQL
 * chooses the row, describes its table, has a one-row loader generate a record, and turns each
 * bind's value into a piece of the set list. That loader never sends its row; the text runs
 * through ExecuteChange on the inherited statement.
 */
#include "Xact_Update.h"

#include "CREP_ORA8.h"
#include "RepTable.h"
#include "TableLoader.h"

#include <wx/log.h>

namespace {

// The text as a quoted SQL literal.
KXString Quoted(const char* text)
{
    KXString body = KXString::FromUTF8(text);
    // Doubling keeps a quote inside the text from ending the literal: a'b becomes 'a''b'.
    body.Replace(L"'", L"''");
    return KXString(L"'") + body + L"'";
}

// "<name>=<value>," for one column, from the value its generator made last;
// empty for a column the update leaves alone.
KXString SetPiece(int position, IBind& bind, __int64 rowID)
{
    const CColumn& column = *bind.GetColumn();
    KXString piece;
    if (column.IsPrimaryKey()) {
        // Writes back the id that the where clause selects, so the row keeps its key.
        piece.Format(L"ID=%lld,", rowID);
        return piece;
    }
    IDataGenerator* generator = bind.GetDataGenerator();
    const ub2 type = column.GetDataType();
    if (!generator || !(CColumn::IsNumberType(type) || CColumn::IsTextType(type) || CColumn::IsDateType(type)))
        return piece;
    KXString value;
    // NULL is asked of the bind, since GetValue alone does not tell it. Slot 0 is the only one, as
    // the loader was made for one row.
    if (bind.IsNull(0))
        value = L"NULL";
    else if (CColumn::IsNumberType(type))
        value.Format(L"%f", *static_cast<const double*>(generator->GetValue()));
    else if (CColumn::IsTextType(type))
        value = Quoted(static_cast<const char*>(generator->GetValue()));
    else
        value.Format(L"TO_DATE(%s, 'YYYY-MM-DD HH24:MI:SS')", Quoted(static_cast<const char*>(generator->GetValue())));
    // The name comes from the select-list position, not from the column, so the tables must name
    // their columns COLUMN1, COLUMN2 and so on after the ID. Position 2 with value 12.5 gives
    // "COLUMN2=12.500000,".
    piece.Format(L"COLUMN%d=%s,", position, value);
    return piece;
}

}  // namespace

CXact_Update::CXact_Update()
{
    SetXactID(141);
    SetName(L"Update Transaction");
    SetDescription(L"Replication benchmark update transaction");
}

BOOL CXact_Update::PreBenchmark() { return PrepareRun(L"Unable statement handle in Update Transaction!", 2) != nullptr; }

void CXact_Update::BuildSQL()
{
    // Emptied first, so that an early return leaves no text of the previous run for ExecuteChange
    // to run again.
    m_szSQL.Empty();
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return;
    // Draws of 51 to 100 ask for a remembered row, about half of them; with none remembered,
    // ChooseRow falls back to a random one.
    ChooseRow(GetRandomGenerator().GetRandomInt(1, 100) > 50);
    const KXString name = rep::TableName(m_nTableID);
    wxLogDebug(L"Update --- User [%d] Table [%s]\n", GetUserID(), name.wx());

    CRepTable description(driver, name);
    if (!description.Initialize()) {
        driver->HandleErrorMsg(L"Unable to retrieve table information in Update Transaction");
        return;
    }
    std::unique_ptr<CTableLoader> loader(description.CreateLoader(1, RepLoaderSeed(*this)));
    if (!loader || !loader->BindColumns() || !loader->MakeRecord(m_nRowID))
        return;
    KXString list;
    CZRVArray<IBind*, IBind*>& binds = loader->GetBindArray();
    for (int i = 0; i < description.GetColumnCount(); ++i)
        if (IBind* bind = binds.GetAt(i))
            list += SetPiece(i, *bind, m_nRowID);
    // Each piece ends in a comma, and the last one would break the statement.
    if (!list.IsEmpty())
        list = list.Left(list.GetLength() - 1);
    m_szSQL.Format(L"update %s set %s where id = %lld", name, list, m_nRowID);
}

BOOL CXact_Update::Execute() { return ExecuteChange(L"Unable to prepare statement for update transaction."); }

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Update, CXact);
