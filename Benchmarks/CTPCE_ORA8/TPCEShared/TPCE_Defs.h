// What the TPC-E plug-ins share besides their dialect: job ids, the 33
// tables in id order, the captions of their jobs, the 58 indexes and the
// refresh jobs.
#pragma once

#include "KXString.h"

enum enumTPCEJobID {
    TPCE_ID_CREATE_TABLE = 101,
    TPCE_ID_CREATE_TYPE = 230,
    TPCE_ID_LOAD = 401,
    TPCE_ID_TRUNCATE_HOLDING = 451,
    TPCE_ID_TRUNCATE_HOLDING_HISTORY = 452,
    TPCE_ID_DROP_TABLE = 501,
    TPCE_ID_DROP_TYPE = 630,
    TPCE_ID_TRANSACTION = 801,
    TPCE_ID_REFRESH = 901,
    // A drop job's id is its create job's id plus this.
    TPCE_ID_DROP_OFFSET = 400
};

// The tables in id order (the order of the ids 1xx, 4xx and 5xx):
// X(table, position).
#define TPCE_TABLES(X)            \
    X(E_ACCOUNT_PERMISSION, 0)    \
    X(E_CUSTOMER, 1)              \
    X(E_CUSTOMER_ACCOUNT, 2)      \
    X(E_CUSTOMER_TAXRATE, 3)      \
    X(E_HOLDING, 4)               \
    X(E_HOLDING_HISTORY, 5)       \
    X(E_HOLDING_SUMMARY, 6)       \
    X(E_WATCH_ITEM, 7)            \
    X(E_WATCH_LIST, 8)            \
    X(E_BROKER, 9)                \
    X(E_CASH_TRANSACTION, 10)     \
    X(E_CHARGE, 11)               \
    X(E_COMMISSION_RATE, 12)      \
    X(E_SETTLEMENT, 13)           \
    X(E_TRADE, 14)                \
    X(E_TRADE_HISTORY, 15)        \
    X(E_TRADE_REQUEST, 16)        \
    X(E_TRADE_TYPE, 17)           \
    X(E_COMPANY, 18)              \
    X(E_COMPANY_COMPETITOR, 19)   \
    X(E_DAILY_MARKET, 20)         \
    X(E_EXCHANGE, 21)             \
    X(E_FINANCIAL, 22)            \
    X(E_INDUSTRY, 23)             \
    X(E_LAST_TRADE, 24)           \
    X(E_NEWS_ITEM, 25)            \
    X(E_NEWS_XREF, 26)            \
    X(E_SECTOR, 27)               \
    X(E_SECURITY, 28)             \
    X(E_ADDRESS, 29)              \
    X(E_STATUS_TYPE, 30)          \
    X(E_TAXRATE, 31)              \
    X(E_ZIP_CODE, 32)

enum enumTPCESchemaTable {
#define TPCE_SCHEMA_POSITION(T, n) TPCE_T_##T = n,
    TPCE_TABLES(TPCE_SCHEMA_POSITION)
#undef TPCE_SCHEMA_POSITION
    TPCE_SCHEMA_TABLE_COUNT
};

// Table names by position.
extern const char* const TPCE_TABLE_NAMES[TPCE_SCHEMA_TABLE_COUNT];

// The data set's generator of the table at nTable (its enumTPCETable
// position); -1 for E_TRADE_REQUEST, which has none.
int TPCE_DataSetTable(int nTable);

// "<verb> <table> Table": "Create E_CUSTOMER Table", "Delete E_CUSTOMER Table".
KXString TPCE_TableCaption(const wchar_t* verb, int nTable);
// "Load <table> Table " with a trailing blank; E_TRADE_REQUEST's has none.
KXString TPCE_LoadCaption(int nTable);

// The indexes in id order: X(class stem, position). Secondary indexes
// 301-325, primary keys 330-362.
#define TPCE_INDEXES(X)             \
    X(INDUSTRY_I1, 0)               \
    X(INDUSTRY_I2, 1)               \
    X(SECTOR_I1, 2)                 \
    X(TRADE_TYPE_I1, 3)             \
    X(TRADE_I1, 4)                  \
    X(TRADE_I2, 5)                  \
    X(BROKER_I1, 6)                 \
    X(BROKER_I2, 7)                 \
    X(HOLDING_I1, 8)                \
    X(HOLDING_HISTORY_I1, 9)        \
    X(TRADE_REQUEST_I1, 10)         \
    X(TRADE_REQUEST_I2, 11)         \
    X(COMPANY_I1, 12)               \
    X(COMPANY_I2, 13)               \
    X(COMPANY_COMPETITOR_I1, 14)    \
    X(CUSTOMER_I1, 15)              \
    X(CUSTOMER_I2, 16)              \
    X(CUSTOMER_ACCOUNT_I1, 17)      \
    X(CUSTOMER_ACCOUNT_I2, 18)      \
    X(CUSTOMER_ACCOUNT_I3, 19)      \
    X(DAILY_MARKET_I1, 20)          \
    X(SECURITY_I1, 21)              \
    X(SECURITY_I2, 22)              \
    X(WATCH_LIST_I1, 23)            \
    X(TRADE_I3, 24)                 \
    X(CHARGE_PK, 25)                \
    X(COMMISSION_RATE_PK, 26)       \
    X(EXCHANGE_PK, 27)              \
    X(INDUSTRY_PK, 28)              \
    X(SECTOR_PK, 29)                \
    X(STATUSTYPE_PK, 30)            \
    X(TAXRATE_PK, 31)               \
    X(TRADETYPE_PK, 32)             \
    X(ZIPCODE_PK, 33)               \
    X(BROKER_PK, 34)                \
    X(TRADEHISTORY_PK, 35)          \
    X(CRASHTRANSACTION_PK, 36)      \
    X(SETTLEMENT_PK, 37)            \
    X(HOLDING_PK, 38)               \
    X(HOLDINGHISTORY_PK, 39)        \
    X(HOLDINGSUMMARY_PK, 40)        \
    X(TRADE_PK, 41)                 \
    X(TRADEREQUEST_PK, 42)          \
    X(ACCOUNTPERMISSION_PK, 43)     \
    X(ADDRESS_PK, 44)               \
    X(COMPANY_PK, 45)               \
    X(COMPANYCOMPETITOR_PK, 46)     \
    X(CUSTOMER_PK, 47)              \
    X(CUSTOMERACCOUNT_PK, 48)       \
    X(CUSTOMERTAXRATE_PK, 49)       \
    X(DAILYMARKET_PK, 50)           \
    X(FINANCIAL_PK, 51)             \
    X(LASTTRADE_PK, 52)             \
    X(NEWSITEM_PK, 53)              \
    X(NEWSXREF_PK, 54)              \
    X(SECURITY_PK, 55)              \
    X(WATCHITEM_PK, 56)             \
    X(WATCHLIST_PK, 57)

constexpr int TPCE_INDEX_COUNT = 58;
constexpr int TPCE_SECONDARY_INDEX_COUNT = 25;

struct TPCE_INDEX_DEF {
    int id;                 // of the create job; the drop job's is 400 more
    int table;              // position in the table order
    int number;             // the index's number; 0 for a primary key
    const char* name;       // "E_INDUSTRY_INDX1", "PK_E_CHARGE"
    const char* columns;    // in key order: "IN_NAME, IN_ID"
    bool unique;
};
// By position in TPCE_INDEXES.
extern const TPCE_INDEX_DEF TPCE_INDEX_DEFS[TPCE_INDEX_COUNT];
// The order in which a benchmark adds the create jobs of the secondary
// indexes: TRADE_I3 right after TRADE_I2.
extern const int TPCE_SECONDARY_INDEX_ORDER[TPCE_SECONDARY_INDEX_COUNT];

// "CREATE [UNIQUE] INDEX <name> ON <table>(<columns>)".
KXString TPCE_CreateIndexSQL(int nIndex);
// "DROP INDEX <name>".
KXString TPCE_DropIndexSQL(int nIndex);
// "<verb> <table> Index <n>" or "<verb> <table> Primary Index".
KXString TPCE_IndexCaption(const wchar_t* verb, int nIndex);

// How a refresh job brings its table back.
enum enumTPCERefreshGroup {
    TPCE_REFRESH_FIXED,         // truncated when the start fraction is 0, else kept
    TPCE_REFRESH_KEYS,          // key batches above the start
    TPCE_REFRESH_CUSTOMER_KEYS, // key batches counted in customers, then a tail
    TPCE_REFRESH_TRADES,        // batches of trade ids, then a tail
    TPCE_REFRESH_SYMBOLS,       // one delete per generated symbol above the start
    TPCE_REFRESH_TRUNCATE,      // truncated whatever the fractions
    TPCE_REFRESH_RELOAD,        // truncated and loaded again
    TPCE_REFRESH_TRUNCATE_JOB   // the truncate jobs 451 and 452
};

// Refresh jobs by the base their class derives from: X(class part, id).
// The jobs of fixed tables:
#define TPCE_REFRESH_FIXED_JOBS(X) \
    X(E_Charge, 901)               \
    X(E_Commision_Rate, 902)       \
    X(E_Exchange, 903)             \
    X(E_Industry, 904)             \
    X(E_Sector, 905)               \
    X(E_Status_Type, 906)          \
    X(E_TaxRate, 907)              \
    X(E_TradeType, 908)            \
    X(E_ZipCode, 909)
// The jobs whose work their definition gives; the two reloading jobs (918,
// 932) and the truncate jobs are each dialect's.
#define TPCE_REFRESH_RANGE_JOBS(X) \
    X(E_Customer, 910)             \
    X(E_Customer_TaxRate, 911)     \
    X(E_Customer_Account, 912)     \
    X(E_Account_Permission, 913)   \
    X(E_Address, 914)              \
    X(E_Broker, 915)               \
    X(E_Company, 916)              \
    X(E_Company_Competitor, 917)   \
    X(E_Financial, 919)            \
    X(E_LastTrade, 920)            \
    X(E_NewsItem, 921)             \
    X(E_NewsXref, 922)             \
    X(E_Security, 923)             \
    X(E_WatchList, 924)            \
    X(E_WatchItem, 925)            \
    X(E_CashTransaction, 926)      \
    X(E_Settlement, 927)           \
    X(E_Trade, 928)                \
    X(E_TradeHistory, 929)         \
    X(E_HoldingSummary, 930)       \
    X(E_TradeRequest, 931)

// The refresh jobs 901-932 by id, then the truncate jobs 451 and 452.
struct TPCE_REFRESH_DEF {
    int id;
    const char* caption;
    const char* table;          // "" where the job has none
    const char* column;         // the key column; "" where the job has none
    enumTPCERefreshGroup group;
    int countTable;             // generator whose base row count is N; -1: N is count
    __int64 count;              // N when countTable is -1
    int rowsPerBatch;
    int keysPerCustomer;        // customer-key jobs: keys of one customer
    bool tailFromStart;         // trade jobs: the tail keeps the range's start,
                                // else the first batch not completed
};
constexpr int TPCE_REFRESH_JOB_COUNT = 34;
extern const TPCE_REFRESH_DEF TPCE_REFRESH_DEFS[TPCE_REFRESH_JOB_COUNT];
// The definition of job id; null for another id.
const TPCE_REFRESH_DEF* TPCE_RefreshDef(int nID);

// The refresh jobs in the order a benchmark adds them (31; not 930).
constexpr int TPCE_ADDED_REFRESH_COUNT = 31;
extern const int TPCE_REFRESH_ORDER[TPCE_ADDED_REFRESH_COUNT];
