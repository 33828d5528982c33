#include "ManagerSupport.h"

namespace kxpg {

CPostgreSQLDriver* DriverOf(CDriverBase* pDriver) { return dynamic_cast<CPostgreSQLDriver*>(pDriver); }

bool Execute(CPostgreSQLDriver* pDriver, const KXString& sql)
{
    pDriver->SetSQL(sql, nullptr);
    const bool ok = pDriver->ExecuteSQL(FALSE) == 1;
    pDriver->CloseSQL();
    return ok;
}

bool Query(CPostgreSQLDriver* pDriver, const KXString& sql, Rows& rows, int nMaxRows)
{
    pDriver->SetSQL(sql, nullptr);
    if (!pDriver->ExecuteSQL(FALSE)) {
        pDriver->CloseSQL();
        return false;
    }
    while ((nMaxRows < 0 || static_cast<int>(rows.size()) < nMaxRows) && pDriver->FetchRow()) {
        CDBResultRow row;
        pDriver->RetrieveOneRow(row);
        std::vector<KXString> columns;
        for (INT_PTR i = 0; i < row.GetColumnCount(); ++i)
            columns.push_back(row.GetColumnData(static_cast<int>(i)));
        rows.push_back(columns);
    }
    const bool ok = !pDriver->SQLErrored();
    pDriver->CloseSQL();
    return ok;
}

bool ExecuteBatch(CPostgreSQLDriver* pDriver, const KXString& sql, const wchar_t* lpContext)
{
    PGconn* conn = pDriver->GetConnection();
    if (!conn)
        return false;
    PGresult* res = PQexec(conn, sql.ToChar().c_str());
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    if (!ok)
        pDriver->HandleError(res, lpContext);
    PQclear(res);
    pDriver->LoopResultUntilReturnNull();
    KXString head = sql;
    head.TrimLeft();
    if (!ok && PQtransactionStatus(conn) == PQTRANS_INERROR && head.Left(6).CompareNoCase(L"BEGIN;") == 0)
        pDriver->RollBackTransaction();
    return ok;
}

KXString DoBlock(const KXString& body)
{
    KXString tag(L"$$");
    for (int n = 0; body.Find(tag) >= 0; ++n)
        tag.Format(L"$kx%d$", n);
    return KXString(L"DO ") + tag + L" " + body + tag + L";";
}

}  // namespace kxpg
