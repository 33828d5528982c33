/*
 * Creates the database objects of the replication benchmark in Oracle. BuildCreationSQL writes one
 * CREATE TABLE text, and Execute of the table job runs it for one table number after another on a
 * single statement handle. The sequence job only works out its start value and leaves the
 * execution to its base class. The properties job creates its table and then fills it with one
 * PL/SQL block that records the settings and column types the tables are drawn from.
 */
#include "CREP_CreateObjects_ORA8.h"

#include "CREP_ORA8.h"
#include "KXXactTypes.h"
#include "RepOracle.h"

#include <algorithm>
#include <vector>

namespace {

const wchar_t kPropertiesTable[] =
    L"CREATE TABLE KX_REP_PROPERTIES ( PROP_NAME VARCHAR2(50) NOT NULL, PROP_VALUE VARCHAR2(255) NOT NULL)";

// The text as the body of a quoted SQL literal.
KXString LiteralBody(const KXString& text)
{
    // Doubling the quotes keeps them from ending the literal early: CHAR(1) DEFAULT 'N' becomes
    // CHAR(1) DEFAULT ''N''.
    KXString body = text;
    body.Replace(L"'", L"''");
    return body;
}

}  // namespace

CXact_Create_RepTables::CXact_Create_RepTables() : m_nRows(0), m_nBytes(0)
{
    SetXactID(100);
    SetTransactionType(8);
    SetName(L"Create Replication Tables");
    SetDescription(L"");
}

// m_szSQL is emptied first and set only at the end, so after a failure it holds no half-built
// statement.
BOOL CXact_Create_RepTables::BuildCreationSQL(int nTableNumber)
{
    m_szSQL.Empty();
    CRepBenchmarkProperties& layout = GetRepBenchmarkProperties();
    const ColumnInfoArray& types = *layout.GetColumnInfo();
    // One slot per unit of weight, in list order.
    std::vector<const ColumnInfo*> slots;
    // Weights 2, 0 and 1 for types A, B and C give the slots A, A, C: A fills two of the three and
    // B cannot be drawn.
    for (INT_PTR i = 0; i < types.GetSize(); ++i)
        if (const ColumnInfo* type = types.GetColumnInfo(i))
            for (int k = 0; k < type->GetWeight(); ++k)
                slots.push_back(type);

    // The column count comes from the job's generator, not from the one seeded below, so the table
    // number alone does not fix it.
    const long count = GetRandomGenerator().GetRandom(layout.GetMinColumnNumber(), layout.GetMaxColumnNumber());
    CDriverBase* driver = GetDriver();
    if (count > 0 && slots.empty()) {
        if (driver)
            driver->HandleErrorMsg(L"The replication column types have no type of positive weight.");
        return FALSE;
    }

    CUniqueRandom draw;
    draw.Seed(nTableNumber);
    KXString sql;
    sql.Format(L"CREATE TABLE %s (ID NUMBER NOT NULL,", rep::TableName(nTableNumber));
    for (long c = 1; c <= count; ++c) {
        // The draw is used as a number from 1 to the slot count, hence the 1 taken off for the
        // index.
        const ColumnInfo& type = *slots[draw.GetRandom(static_cast<long>(slots.size())) - 1];
        const KXString typeName = type.GetTypeName();
        if (typeName.IsEmpty()) {
            if (driver)
                driver->HandleErrorMsg(L"A replication column type has no SQL type.");
            return FALSE;
        }
        KXString column, piece;
        column.Format(L"Column%ld", c);
        const bool last = c == count;
        // The last column also closes the statement. With two columns, the first nullable, the
        // tails are "," and "NOT NULL, PRIMARY KEY(ID))".
        const wchar_t* tail = type.GetIsNull() ? (last ? L", PRIMARY KEY(ID))" : L",")
                                               : (last ? L"NOT NULL, PRIMARY KEY(ID))" : L"NOT NULL,");
        piece.Format(L"%s %s %s", column, typeName, tail);
        sql += piece;
    }
    // The opening text already ends in a comma, so without columns the list reads ID NUMBER NOT
    // NULL, PRIMARY KEY(ID).
    if (count < 1)
        sql += L" PRIMARY KEY(ID))";
    m_szSQL = sql;
    return TRUE;
}

BOOL CXact_Create_RepTables::Execute()
{
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return FALSE;
    CKXOraStatement stmt;
    sword status = stmt.Allocate(*driver);
    if (KXC_OraFailed(status))
        return rep::Fail(*this, *driver, status, m_nRows, m_nBytes);
    m_nRows = 0;
    m_nBytes = 0;
    GetTimer().SetStartTime();
    const int last = GetRepBenchmarkProperties().GetTableNumber();
    // A first attribute of 4 with 6 tables creates 4, 5 and 6; 0 or less starts at 1. Oracle
    // commits each CREATE TABLE by itself, so tables made before a failure or a cancel stay.
    for (int t = std::max(1, GetIntAttribute1()); t <= last; ++t) {
        if (CancelXact())
            break;
        if (!BuildCreationSQL(t)) {
            GetTimer().SetEndTime(m_nRows, m_nBytes);
            return FALSE;
        }
        status = rep::Run(stmt, m_szSQL, OCI_COMMIT_ON_SUCCESS);
        if (KXC_OraFailed(status))
            return rep::Fail(*this, *driver, status, m_nRows, m_nBytes);
    }
    GetTimer().SetEndTime(m_nRows, m_nBytes);
    return TRUE;
}

CXact_Create_Sequence::CXact_Create_Sequence()
{
    SetXactID(161);
    SetTransactionType(12);
    SetName(L"Create Sequence");
    SetDescription(L"Create Sequence");
}

BOOL CXact_Create_Sequence::Execute()
{
    PDNBenchmark* benchmark = GetBenchmark();
    if (!benchmark || !KXC_OracleDriver(*this))
        return FALSE;
    const __int64 start = rep::RowsAtScale(benchmark->GetBenchmarkScale());
    // The sequence must start past the loaded ids: 3000 loaded rows give START WITH 3001.
    m_szSQL.Format(L"CREATE SEQUENCE KX_REP_ID_SEQ START WITH %I64d CACHE 100", start + 1);
    return CXact_StatementBase_ORA8::Execute();
}

CXact_Create_Replication_Properties_Table::CXact_Create_Replication_Properties_Table()
    : m_szSQL(kPropertiesTable), m_nRows(0)
{
    SetXactID(101);
    SetTransactionType(8);
    SetName(L"Create Replication Properties table");
    SetDescription(L"Create Replication Properties Table");
}

KXString CXact_Create_Replication_Properties_Table::BuildInsertBlock()
{
    const CRepBenchmarkProperties& layout = GetRepBenchmarkProperties();
    const struct {
        const wchar_t* name;
        int value;
    } numbers[] = {
        {L"Number Of Tables", layout.GetTableNumber()},
        {L"Minimum Column", layout.GetMinColumnNumber()},
        {L"Maximum Column", layout.GetMaxColumnNumber()},
        {L"Distribution Mode", static_cast<int>(layout.GetColumnDistribution())},
        {L"Scale", static_cast<int>(m_BenchmarkProperties.GetScale())},
    };
    KXString block(L"BEGIN ");
    for (const auto& row : numbers) {
        KXString insert;
        insert.Format(L"INSERT INTO KX_REP_PROPERTIES (PROP_NAME, PROP_VALUE) VALUES('%s', '%d'); ", row.name,
                      row.value);
        block += insert;
    }
    const ColumnInfoArray& types = *layout.GetColumnInfo();
    for (INT_PTR i = 0; i < types.GetSize(); ++i) {
        const ColumnInfo* type = types.GetColumnInfo(i);
        if (!type)
            break;
        KXString value, insert;
        // Type, weight and nullability are joined by @, as in NUMBER@3@1 for a nullable type of
        // weight 3.
        value.Format(L"%s@%d@%d", type->GetTypeName(), type->GetWeight(), type->GetIsNull() ? 1 : 0);
        insert.Format(L"INSERT INTO KX_REP_PROPERTIES (PROP_NAME, PROP_VALUE) VALUES('Column Structure', '%s'); ",
                      LiteralBody(value));
        block += insert;
    }
    block += L" END;";
    return block;
}

BOOL CXact_Create_Replication_Properties_Table::Execute()
{
    if (GetIntAttribute1() > 0)
        return TRUE;
    COracle8Driver* driver = KXC_OracleDriver(*this);
    if (!driver)
        return FALSE;
    CKXOraStatement stmt;
    sword status = stmt.Allocate(*driver);
    if (KXC_OraFailed(status))
        return rep::Fail(*this, *driver, status, 0, 0);
    m_nRows = 0;
    GetTimer().SetStartTime();
    // CREATE TABLE commits by itself, so if the block then fails the table stays, without rows.
    status = rep::Run(stmt, m_szSQL, OCI_DEFAULT);
    // The rows are committed with the block that writes them.
    if (!KXC_OraFailed(status))
        status = rep::Run(stmt, BuildInsertBlock(), OCI_COMMIT_ON_SUCCESS);
    GetTimer().SetEndTime(m_nRows, 0);
    if (KXC_OraFailed(status)) {
        rep::Report(*driver, status);
        return FALSE;
    }
    return TRUE;
}

// These entries let the classes be created by name at run time, for which each needs a default
// constructor.
wxIMPLEMENT_DYNAMIC_CLASS(CXact_Create_RepTables, CXact);
wxIMPLEMENT_DYNAMIC_CLASS(CXact_Create_Sequence, CXact);
wxIMPLEMENT_DYNAMIC_CLASS(CXact_Create_Replication_Properties_Table, CXact);
