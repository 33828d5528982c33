// What the TPC-H plug-ins share besides their dialect: job ids, the tables
// and their sizes, the refresh jobs' tables and keys, and the captions of
// the 22 queries.
#pragma once

#include "CDS_TPCH.h"

enum enumTPCHJobID {
    TPCH_ID_CREATE_TABLE = 101,
    TPCH_ID_CREATE_INDEX = 301,
    TPCH_ID_LOAD = 401,
    TPCH_ID_QUERY = 500,        // Q n has 500 + n
    TPCH_ID_DROP_TABLE = 601,
    TPCH_ID_DROP_INDEX = 801,
    TPCH_ID_REFRESH = 901
};

constexpr int TPCH_TABLE_COUNT = 8;
constexpr int TPCH_QUERY_COUNT = 22;

// Benchmark-object flags.
constexpr unsigned int TPCH_SCALED_TABLE = 0x40000040;
constexpr unsigned int TPCH_FIXED_TABLE = 0x40;
constexpr unsigned int TPCH_INDEX = 128;

// The tables in id order (the order of the ids 1xx, 4xx, 6xx and 9xx).
struct TPCH_TABLE_DEF {
    const char* name;           // "H_Part"
    const char* word;           // lower case, for the drop jobs' class names: "part"
    int rowsPerUnit;            // of the benchmark object
    int rowBytes;
    unsigned int flags;
    int generator;              // position in CDS_TPCH
};
extern const TPCH_TABLE_DEF TPCH_TABLES[TPCH_TABLE_COUNT];

// The tables in id order: X(class word, drop-job word, position in
// TPCH_TABLES).
#define TPCH_TABLE_LIST(X)    \
    X(Part, part, 0)          \
    X(Supplier, supplier, 1)  \
    X(Partsupp, partsupp, 2)  \
    X(Customer, customer, 3)  \
    X(Order, order, 4)        \
    X(Lineitem, lineitem, 5)  \
    X(Nation, nation, 6)      \
    X(Region, region, 7)

// The loaders in id order: X(class word, position, row type of CDS_TPCH).
#define TPCH_LOADERS(X)                \
    X(Part, 0, TPCH_PART_ROW)          \
    X(Supplier, 1, TPCH_SUPPLIER_ROW)  \
    X(Partsupp, 2, TPCH_PARTSUPP_ROW)  \
    X(Customer, 3, TPCH_CUSTOMER_ROW)  \
    X(Order, 4, TPCH_ORDER_ROW)        \
    X(Lineitem, 5, TPCH_LINEITEM_ROW)  \
    X(Nation, 6, TPCH_NATION_ROW)      \
    X(Region, 7, TPCH_REGION_ROW)

// How a refresh job cuts its table back.
enum enumTPCHRefreshKind {
    TPCH_REFRESH_KEYS,          // batches of keys = row ids
    TPCH_REFRESH_ORDER_KEYS,    // batches of row indexes mapped to sparse order keys
    TPCH_REFRESH_FIXED          // keeps the fixed rows: keys up to lastKey
};

// The refresh job of each table, in table id order.
struct TPCH_REFRESH_DEF {
    const char* column;         // the key column
    enumTPCHRefreshKind kind;
    int rowsPerBatch;
    int baseGenerator;          // CDS_TPCH position whose base count scales the range; -1 none
    int lastKey;                // TPCH_REFRESH_FIXED: the highest key kept
};
extern const TPCH_REFRESH_DEF TPCH_REFRESH[TPCH_TABLE_COUNT];

// The registration order of the refresh jobs (positions in table order):
// Order comes last.
extern const int TPCH_REFRESH_ORDER[TPCH_TABLE_COUNT];

// The refresh jobs in registration order: X(class word, position).
#define TPCH_REFRESH_JOBS(X) \
    X(Part, 0)               \
    X(Supplier, 1)           \
    X(Partsupp, 2)           \
    X(Customer, 3)           \
    X(Lineitem, 5)           \
    X(Nation, 6)             \
    X(Region, 7)             \
    X(Order, 4)

// First caption ("Pricing Summary Report Query (Q1)") and description of
// query n (1-22).
const wchar_t* TPCH_QueryTitle(int nQuery);
const wchar_t* TPCH_QueryDescription(int nQuery);
// The title before " Query": "Shipping Modes and Order Priority".
KXString TPCH_QueryName(int nQuery);
