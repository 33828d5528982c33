// The TPC-C schema on PostgreSQL: table and index definitions, and the
// thirty-six schema jobs generated from them.
#pragma once

#include "KXC_PostgreSQL_DDL.h"

// Tables in id order: X(class part, position).
#define TPCC_PG_TABLES(X) \
    X(Warehouse, 0)       \
    X(District, 1)        \
    X(Customer, 2)        \
    X(History, 3)         \
    X(New_Order, 4)       \
    X(Order, 5)           \
    X(Order_Line, 6)      \
    X(Item, 7)            \
    X(Stock, 8)

// Indexes in id order.
#define TPCC_PG_INDEXES(X) \
    X(Warehouse_I1, 0)     \
    X(District_I1, 1)      \
    X(Customer_I1, 2)      \
    X(Customer_I2, 3)      \
    X(New_Order_I1, 4)     \
    X(Order_I1, 5)         \
    X(Order_Line_I1, 6)    \
    X(Item_I1, 7)          \
    X(Stock_I1, 8)

constexpr int TPCC_PG_TABLE_COUNT = 9;

struct TPCC_PG_COLUMN {
    const char* name;
    const char* type;
    int nameTabs;   // tabs after the name
    int typeTabs;   // tabs after the type
};

// "CREATE TABLE <table> (" and the column clauses "name<tabs>TYPE<tabs>NULL"
// joined by ", ", the last ending in " )". The column order is that of the
// COPY lines.
KXString TPCC_PG_CreateTableSQL(int nTable);

// Job set-up by position in the table or index order.
void TPCC_PG_SetUpCreateTable(CXact_CreateTableBase_PostgreSQL& job, int nTable);
void TPCC_PG_SetUpCreateIndex(CXact_CreateIndexBase_PostgreSQL& job, int nIndex);
void TPCC_PG_SetUpDropTable(CXact_DropTableBase_PostgreSQL& job, int nTable);
void TPCC_PG_SetUpDropIndex(CXact_DropIndexBase_PostgreSQL& job, int nIndex);

// A job class of the schema; members adds to its body.
#define TPCC_PG_DECLARE_JOB(cls, base, members) \
    class cls : public base {                   \
        wxDECLARE_DYNAMIC_CLASS(cls);           \
                                                \
    public:                                     \
        cls();                                  \
        members                                 \
    };
// Create jobs report their built-in text.
#define TPCC_PG_BUILT_IN_SQL \
    KXString GetExecuteSQL() override { return m_szSQL; }

#define TPCC_PG_DECLARE_CREATE_TABLE(name, n) \
    TPCC_PG_DECLARE_JOB(CXact_Create_##name##_PostgreSQL, CXact_CreateTableBase_PostgreSQL, TPCC_PG_BUILT_IN_SQL)
#define TPCC_PG_DECLARE_CREATE_INDEX(name, n) \
    TPCC_PG_DECLARE_JOB(CXact_Create_##name##_PostgreSQL, CXact_CreateIndexBase_PostgreSQL, TPCC_PG_BUILT_IN_SQL)
#define TPCC_PG_DECLARE_DROP_TABLE(name, n) \
    TPCC_PG_DECLARE_JOB(CXact_Drop_##name##_PostgreSQL, CXact_DropTableBase_PostgreSQL, )
#define TPCC_PG_DECLARE_DROP_INDEX(name, n) \
    TPCC_PG_DECLARE_JOB(CXact_Drop_##name##_PostgreSQL, CXact_DropIndexBase_PostgreSQL, )

TPCC_PG_TABLES(TPCC_PG_DECLARE_CREATE_TABLE)
TPCC_PG_INDEXES(TPCC_PG_DECLARE_CREATE_INDEX)
TPCC_PG_TABLES(TPCC_PG_DECLARE_DROP_TABLE)
TPCC_PG_INDEXES(TPCC_PG_DECLARE_DROP_INDEX)

// Each unit defines the constructors of one family and registers its class
// records, whose recorded base is CXact.
#define TPCC_PG_IMPLEMENT_JOB(verb, name, n, setUp)                             \
    CXact_##verb##_##name##_PostgreSQL::CXact_##verb##_##name##_PostgreSQL() { setUp(*this, n); } \
    wxIMPLEMENT_DYNAMIC_CLASS(CXact_##verb##_##name##_PostgreSQL, CXact);
