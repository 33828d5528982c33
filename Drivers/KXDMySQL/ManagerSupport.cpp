/*
 * Runs a whole SQL text on the driver's single current statement and closes it, so a caller must
 * not still be reading another result there.
 */
#include "ManagerSupport.h"

namespace kxmy {

CMySQLDriver* DriverOf(CDriverBase* pDriver) { return dynamic_cast<CMySQLDriver*>(pDriver); }

bool Execute(CMySQLDriver* pDriver, const KXString& sql)
{
    pDriver->SetSQL(sql, nullptr);
    const bool ok = pDriver->ExecuteSQL(FALSE) == 1;
    pDriver->CloseSQL();
    return ok;
}

bool Query(CMySQLDriver* pDriver, const KXString& sql, Rows& rows, int nMaxRows)
{
    pDriver->SetSQL(sql, nullptr);
    bool ok = pDriver->ExecuteSQL(FALSE) == 1;
    // Rows already in the caller's list count towards the limit; a negative limit means none.
    while (ok && (nMaxRows < 0 || static_cast<int>(rows.size()) < nMaxRows) && pDriver->FetchRow()) {
        CDBResultRow row;
        row.SetTruncateData(FALSE);
        pDriver->RetrieveOneRow(row);
        std::vector<KXString> columns;
        for (INT_PTR i = 0; i < row.GetColumnCount(); ++i)
            columns.push_back(row.GetColumnData(static_cast<int>(i)));
        rows.push_back(columns);
    }
    // FetchRow also answers false on an error; the status tells that from the end.
    ok = ok && !pDriver->SQLErrored();
    pDriver->CloseSQL();
    return ok;
}

}  // namespace kxmy
