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
        piece.Format(L"ID=%lld,", rowID);
        return piece;
    }
    IDataGenerator* generator = bind.GetDataGenerator();
    const ub2 type = column.GetDataType();
    if (!generator || !(CColumn::IsNumberType(type) || CColumn::IsTextType(type) || CColumn::IsDateType(type)))
        return piece;
    KXString value;
    if (bind.IsNull(0))
        value = L"NULL";
    else if (CColumn::IsNumberType(type))
        value.Format(L"%f", *static_cast<const double*>(generator->GetValue()));
    else if (CColumn::IsTextType(type))
        value = Quoted(static_cast<const char*>(generator->GetValue()));
    else
        value.Format(L"TO_DATE(%s, 'YYYY-MM-DD HH24:MI:SS')", Quoted(static_cast<const char*>(generator->GetValue())));
    piece.Format(L"COLUMN%d=%s,", position, value);
    return piece;
}

}  // namespace

CXact_Update::CXact_Update() : m_nTableID(0), m_nRowID(0)
{
    SetXactID(141);
    SetName(L"Update Transaction");
    SetDescription(L"Replication benchmark update transaction");
}

BOOL CXact_Update::PreBenchmark() { return PrepareRun(L"Unable statement handle in Update Transaction!", 2) != nullptr; }

void CXact_Update::BuildSQL()
{
    m_szSQL.Empty();
    COracle8Driver* driver = rep::OracleDriver(*this);
    if (!driver)
        return;
    CREP_ORA8* benchmark = CREP_ORA8::Of(*this);
    const int choice = GetRandomGenerator().GetRandomInt(1, 100);
    __int64 table = 0, row = 0;
    if (choice > 50 && benchmark && benchmark->m_MapTableNumToRowID.GetFirst(table, row)) {
        m_nTableID = table;
        m_nRowID = row;
    } else {
        m_nTableID = GetRandomGenerator().GetRandomInt(1, m_nNumberOfTables);
        m_nRowID = GetRandomGenerator().GetRandomInt(1, LoadedRows());
    }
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
    if (!list.IsEmpty())
        list = list.Left(list.GetLength() - 1);
    m_szSQL.Format(L"update %s set %s where id = %lld", name, list, m_nRowID);
}

BOOL CXact_Update::Execute()
{
    COracle8Driver* driver = rep::OracleDriver(*this);
    if (!driver)
        return FALSE;
    GetTimer().SetStartTime();
    long long rows = 0;
    if (CREP_ORA8::Of(*this)) {
        BuildSQL();
        if (m_szSQL.IsEmpty()) {
            GetTimer().SetEndTime(0, 0);
            return FALSE;
        }
        GetTimer().SetResponseTime();
        rows = RunChange(*driver, m_szSQL, L"Unable to prepare statement for update transaction.");
        if (rows < 0) {
            GetTimer().SetEndTime(0, 0);
            return FALSE;
        }
    }
    GetTimer().SetEndTime(rows, 0);
    return TRUE;
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Update, CXact);
