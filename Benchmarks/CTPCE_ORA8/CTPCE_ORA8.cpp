/*
 * Sets the benchmark's identity, creates its data set and fills its job list. The job classes are
 * named in macro lists, from which the preprocessor generates both plain additions and the switch
 * statements that turn a position into a new object. RegisterTransactions walks them in a fixed
 * order: transactions and refresh jobs in every case, then, on request, the jobs that create,
 * load, index and drop the schema. The order within a list is thus the order in which its jobs are
 * added.
 */
#include "KXCoreStatics.h"

#include "CTPCE_ORA8.h"

#include "CTPCE_BrokerVolume_ORA8.h"
#include "CTPCE_CustomerPosition_ORA8.h"
#include "CTPCE_MarketFeed_ORA8.h"
#include "CTPCE_MarketWatch_ORA8.h"
#include "CTPCE_SecurityDetail_ORA8.h"
#include "CTPCE_TradeLookup_ORA8.h"
#include "CTPCE_TradeOrder_ORA8.h"
#include "CTPCE_TradeResult_ORA8.h"
#include "CTPCE_TradeStatus_ORA8.h"
#include "CTPCE_TradeUpdate_ORA8.h"
#include "CTPCE_RefreshTables_ORA8.h"
#include "KXC_DriverCast.h"
#include "TPCE_ORA8_Schema.h"

// The ten transactions, in the order they are added (801-810).
#define TPCE_ORA8_TRANSACTIONS(X) \
    X(CXact_Tran_BrokerVolume_ORA8) \
    X(CXact_Tran_CustomerPosition_ORA8) \
    X(CXact_Tran_MarketFeed_ORA8) \
    X(CXact_Tran_MarketWatch_ORA8) \
    X(CXact_Tran_SecurityDetail_ORA8) \
    X(CXact_Tran_TradeLookup_ORA8) \
    X(CXact_Tran_TradeOrder_ORA8) \
    X(CXact_Tran_TradeResult_ORA8) \
    X(CXact_Tran_TradeStatus_ORA8) \
    X(CXact_Tran_TradeUpdate_ORA8)

// The loaders the benchmark adds, in that order, with the truncate steps of
// the holding tables before the holding-history loader. The loaders of
// E_ACCOUNT_PERMISSION, E_WATCH_ITEM and E_HOLDING_SUMMARY, whose rows their
// parents' loaders write, exist by class name only.
#define TPCE_ORA8_ADDED_LOADS(X)              \
    X(CXact_Load_E_CHARGE_ORA8)               \
    X(CXact_Load_E_COMMISSION_RATE_ORA8)      \
    X(CXact_Load_E_TRADE_TYPE_ORA8)           \
    X(CXact_Load_E_EXCHANGE_ORA8)             \
    X(CXact_Load_E_INDUSTRY_ORA8)             \
    X(CXact_Load_E_SECTOR_ORA8)               \
    X(CXact_Load_E_STATUS_TYPE_ORA8)          \
    X(CXact_Load_E_TAXRATE_ORA8)              \
    X(CXact_Load_E_ZIP_CODE_ORA8)             \
    X(CXact_Load_E_CUSTOMER_ORA8)             \
    X(CXact_Load_E_CUSTOMER_TAXRATE_ORA8)     \
    X(CXact_Load_E_ADDRESS_ORA8)              \
    X(CXact_Load_E_BROKER_ORA8)               \
    X(CXact_Load_E_COMPANY_ORA8)              \
    X(CXact_Load_E_COMPANY_COMPETITOR_ORA8)   \
    X(CXact_Load_E_DAILY_MARKET_ORA8)         \
    X(CXact_Load_E_FINANCIAL_ORA8)            \
    X(CXact_Load_E_LAST_TRADE_ORA8)           \
    X(CXact_Load_E_NEWS_ITEM_ORA8)            \
    X(CXact_Load_E_NEWS_XREF_ORA8)            \
    X(CXact_Load_E_SECURITY_ORA8)             \
    X(CXact_Load_E_SETTLEMENT_ORA8)           \
    X(CXact_Load_E_TRADE_REQUEST_ORA8)        \
    X(CXact_Load_E_TRADE_ORA8)                \
    X(CXact_Load_E_HOLDING_ORA8)              \
    X(CXact_Load_E_CASH_TRANSACTION_ORA8)     \
    X(CXact_Load_E_TRADE_HISTORY_ORA8)        \
    X(CXact_Truncate_E_Holding_ORA8)          \
    X(CXact_Truncate_E_Holding_History_ORA8)  \
    X(CXact_Load_E_HOLDING_HISTORY_ORA8)      \
    X(CXact_Load_E_CUSTOMER_ACCOUNT_ORA8)     \
    X(CXact_Load_E_WATCH_LIST_ORA8)

namespace {

// New jobs by position in TPCE_TABLES or TPCE_INDEXES.
CXact* NewCreateTable(int n)
{
    switch (n) {
// TPCE_TABLES expands this once per table: an entry with position 0 becomes case 0, returning a
// new object of the class whose name is built around the table's. A table in the list therefore
// needs a create class and a drop class named to this pattern.
#define TPCE_ORA8_NEW(T, i) \
    case i:                 \
        return new CXact_Create_##T##_ORA8;
        TPCE_TABLES(TPCE_ORA8_NEW)
#undef TPCE_ORA8_NEW
    }
    // Reached only by a position without an entry. The loops in RegisterTransactions run up to the
    // table count, which has to agree with the list, or AddXact would be handed null.
    return nullptr;
}

CXact* NewDropTable(int n)
{
    switch (n) {
// The same macro name with another body, which is why each of these functions undefines it after
// use.
#define TPCE_ORA8_NEW(T, i) \
    case i:                 \
        return new CXact_Drop_##T##_ORA8;
        TPCE_TABLES(TPCE_ORA8_NEW)
#undef TPCE_ORA8_NEW
    }
    return nullptr;
}

CXact* NewCreateIndex(int n)
{
    switch (n) {
// Index positions are a numbering of their own, separate from the table positions.
#define TPCE_ORA8_NEW(stem, i) \
    case i:                    \
        return new CXact_Create_##stem##_ORA8;
        TPCE_INDEXES(TPCE_ORA8_NEW)
#undef TPCE_ORA8_NEW
    }
    return nullptr;
}

}  // namespace

CTPCE_ORA8::CTPCE_ORA8()
{
    SetBenchmarkID(15);
    SetDriverID(KX_DRIVER_ORACLE);
    SetName(KXString("TPC-E"));
    m_pDataSet = new CDS_TPCE;
}

CTPCE_ORA8::~CTPCE_ORA8()
{
    delete m_pDataSet;
    // The member is inherited, so the base's destructor, which runs next, finds null and not a
    // dangling pointer.
    m_pDataSet = nullptr;
}

BOOL CTPCE_ORA8::RegisterTransactions(int all)
{
// The semicolon is part of the macro because the list entries follow each other without
// separators.
#define TPCE_ORA8_ADD(cls) AddXact(new cls);
    TPCE_ORA8_TRANSACTIONS(TPCE_ORA8_ADD)
    for (int id : TPCE_REFRESH_ORDER)
        AddXact(TPCE_ORA8_NewRefreshJob(id));
    if (!all)
        return TRUE;
    for (int n = 0; n < TPCE_SCHEMA_TABLE_COUNT; ++n)
        AddXact(NewCreateTable(n));
    TPCE_ORA8_ADDED_LOADS(TPCE_ORA8_ADD)
    for (int n : TPCE_SECONDARY_INDEX_ORDER)
        AddXact(NewCreateIndex(n));
    // The secondary indexes have been added in the order of their own list; this loop adds the
    // rest by position, from TPCE_SECONDARY_INDEX_COUNT up.
    for (int n = TPCE_SECONDARY_INDEX_COUNT; n < TPCE_INDEX_COUNT; ++n)
        AddXact(NewCreateIndex(n));
    AddXact(new CXact_Create_Types_ORA8);
    for (int n = 0; n < TPCE_SCHEMA_TABLE_COUNT; ++n)
        AddXact(NewDropTable(n));
    AddXact(new CXact_Drop_Types_ORA8);
#undef TPCE_ORA8_ADD
    return TRUE;
}

wxIMPLEMENT_DYNAMIC_CLASS(CTPCE_ORA8, PDNBenchmark);
