/*
 * Assembles the benchmark: it owns the TPC-E data set and registers the jobs that can run against
 * it. GetBenchmarkClassInfo creates the object, and RegisterTransactions then fills it, with the
 * workload and refresh jobs in every case and the schema and load jobs on request. Jobs are
 * created from macro lists and order tables, so the order of registration comes from those lists.
 */
#include "KXCoreStatics.h"

#include "CTPCE_PostgreSQL.h"

#include "CDS_TPCE.h"
#include "CTPCE_LoadTables_PostgreSQL.h"
#include "CTPCE_RefreshTables_PostgreSQL.h"
#include "CTPCE_Transactions_PostgreSQL.h"
#include "TPCE_PG_Schema.h"

// The loaders the benchmark adds, in that order; the loaders of
// E_ACCOUNT_PERMISSION, E_WATCH_ITEM, E_HOLDING and E_HOLDING_SUMMARY, whose
// rows their parents' loaders write, exist only by class name.
#define TPCE_PG_ADDED_LOADERS(X) \
    X(E_CHARGE)                  \
    X(E_COMMISSION_RATE)         \
    X(E_TRADE_TYPE)              \
    X(E_EXCHANGE)                \
    X(E_INDUSTRY)                \
    X(E_SECTOR)                  \
    X(E_STATUS_TYPE)             \
    X(E_TAXRATE)                 \
    X(E_ZIP_CODE)                \
    X(E_CUSTOMER)                \
    X(E_CUSTOMER_TAXRATE)        \
    X(E_CUSTOMER_ACCOUNT)        \
    X(E_ADDRESS)                 \
    X(E_BROKER)                  \
    X(E_COMPANY)                 \
    X(E_COMPANY_COMPETITOR)      \
    X(E_DAILY_MARKET)            \
    X(E_FINANCIAL)               \
    X(E_LAST_TRADE)              \
    X(E_NEWS_ITEM)               \
    X(E_NEWS_XREF)               \
    X(E_SECURITY)                \
    X(E_WATCH_LIST)              \
    X(E_CASH_TRANSACTION)        \
    X(E_HOLDING_HISTORY)         \
    X(E_SETTLEMENT)              \
    X(E_TRADE)                   \
    X(E_TRADE_HISTORY)           \
    X(E_TRADE_REQUEST)

namespace {

// New jobs by position in TPCE_TABLES or TPCE_INDEXES.
CXact* NewCreateTable(int n)
{
    // The list macro expands to one case per table, each returning a new job of the class named
    // after that table. A position outside the list gives nullptr.
    switch (n) {
#define TPCE_PG_NEW(T, i) \
    case i:               \
        return new CXact_Create_##T##_PostgreSQL;
        TPCE_TABLES(TPCE_PG_NEW)
#undef TPCE_PG_NEW
    }
    return nullptr;
}

CXact* NewDropTable(int n)
{
    switch (n) {
#define TPCE_PG_NEW(T, i) \
    case i:               \
        return new CXact_Drop_##T##_PostgreSQL;
        TPCE_TABLES(TPCE_PG_NEW)
#undef TPCE_PG_NEW
    }
    return nullptr;
}

CXact* NewCreateIndex(int n)
{
    // Index jobs follow the same pattern, with the index's stem in the class name in place of the
    // table.
    switch (n) {
#define TPCE_PG_NEW(stem, i) \
    case i:                  \
        return new CXact_Create_##stem##_PostgreSQL;
        TPCE_INDEXES(TPCE_PG_NEW)
#undef TPCE_PG_NEW
    }
    return nullptr;
}

CXact* NewDropIndex(int n)
{
    switch (n) {
#define TPCE_PG_NEW(stem, i) \
    case i:                  \
        return new CXact_Drop_##stem##_PostgreSQL;
        TPCE_INDEXES(TPCE_PG_NEW)
#undef TPCE_PG_NEW
    }
    return nullptr;
}

}  // namespace

CTPCE_PostgreSQL::CTPCE_PostgreSQL()
{
    SetBenchmarkID(15);
    SetDriverID(21);
    SetName(KXString("TPC-E"));
    m_pDataSet = new CDS_TPCE;
}

CTPCE_PostgreSQL::~CTPCE_PostgreSQL()
{
    delete m_pDataSet;
    // The pointer is inherited, so it is cleared for the base class destructor, which runs after
    // this one and would otherwise see a deleted object.
    m_pDataSet = nullptr;
}

BOOL CTPCE_PostgreSQL::RegisterTransactions(int all)
{
#define TPCE_PG_ADD_TRANSACTION(name) AddXact(new CXact_Tran_##name##_PostgreSQL);
    TPCE_PG_TRANSACTIONS(TPCE_PG_ADD_TRANSACTION)
    for (int id : TPCE_REFRESH_ORDER)
        AddXact(TPCE_PG_NewRefreshJob(id));
    if (!all)
        return TRUE;
    for (int n = 0; n < TPCE_SCHEMA_TABLE_COUNT; ++n)
        AddXact(NewCreateTable(n));
    // Positions below TPCE_SECONDARY_INDEX_COUNT are added in the order the table gives; the
    // remaining positions follow in plain ascending order.
    for (int n : TPCE_SECONDARY_INDEX_ORDER)
        AddXact(NewCreateIndex(n));
    for (int n = TPCE_SECONDARY_INDEX_COUNT; n < TPCE_INDEX_COUNT; ++n)
        AddXact(NewCreateIndex(n));
    // Dropping has an order table of its own, so the drop jobs need not mirror the create jobs.
    for (int n : TPCE_PG_DROP_INDEX_ORDER)
        AddXact(NewDropIndex(n));
    for (int n = TPCE_SECONDARY_INDEX_COUNT; n < TPCE_INDEX_COUNT; ++n)
        AddXact(NewDropIndex(n));
// Turns each name of the list at the top into its loader class; a loader left out of that list is
// not registered.
#define TPCE_PG_ADD_LOADER(T) AddXact(new CXact_Load_##T##_PostgreSQL);
    TPCE_PG_ADDED_LOADERS(TPCE_PG_ADD_LOADER)
    for (int n = 0; n < TPCE_SCHEMA_TABLE_COUNT; ++n)
        AddXact(NewDropTable(n));
    return TRUE;
}

wxIMPLEMENT_DYNAMIC_CLASS(CTPCE_PostgreSQL, PDNBenchmark);

extern "C" KX_EXPORT BOOL GetBenchmarkClassInfo(PDNBenchmark** ppBenchmark)
{
    // A null argument is refused. Otherwise the caller receives a newly allocated benchmark, on
    // which RegisterTransactions has not been called yet.
    if (!ppBenchmark)
        return FALSE;
    *ppBenchmark = new CTPCE_PostgreSQL;
    return TRUE;
}
