// The TPC-H schema on PostgreSQL: eight create-table and eight drop-table
// jobs, sixteen create-index and four drop-index jobs, generated from the
// tables below.
#pragma once

#include "KXC_PostgreSQL_DDL.h"
#include "TPCH_Defs.h"

// Create-index jobs in object order: X(table part, index number, position).
#define TPCH_PG_CREATE_INDEXES(X) \
    X(Lineitem, 1, 0)             \
    X(Lineitem, 2, 1)             \
    X(Lineitem, 3, 2)             \
    X(Orders, 1, 3)               \
    X(Orders, 2, 4)               \
    X(Orders, 3, 5)               \
    X(Partsupp, 1, 6)             \
    X(Partsupp, 2, 7)             \
    X(Customer, 1, 8)             \
    X(Customer, 2, 9)             \
    X(Nation, 1, 10)              \
    X(Nation, 2, 11)              \
    X(Part, 1, 12)                \
    X(Region, 1, 13)              \
    X(Supplier, 1, 14)            \
    X(Supplier, 2, 15)

// Drop-index jobs: X(table part, position of the index).
#define TPCH_PG_DROP_INDEXES(X) \
    X(Lineitem, 0)              \
    X(Orders, 3)                \
    X(Partsupp, 6)              \
    X(Customer, 8)

constexpr int TPCH_PG_INDEX_COUNT = 16;

struct TPCH_PG_INDEX_DEF {
    int id;                     // create id; the drop id is 500 more
    const char* name;
    const wchar_t* caption;
    const wchar_t* description;
    const wchar_t* sql;
};
extern const TPCH_PG_INDEX_DEF TPCH_PG_INDEXES[TPCH_PG_INDEX_COUNT];

// The CREATE TABLE text of the table at position n (id order).
const wchar_t* TPCH_PG_CreateTableSQL(int nTable);

// A job class of the schema; members adds to its body.
#define TPCH_PG_DECLARE_JOB(cls, base, members) \
    class cls : public base {                   \
        wxDECLARE_DYNAMIC_CLASS(cls);           \
                                                \
    public:                                     \
        cls();                                  \
        members                                 \
    };
// Create jobs report their built-in text.
#define TPCH_PG_BUILT_IN_SQL \
    KXString GetExecuteSQL() override { return m_szSQL; }

#define TPCH_PG_DECLARE_CREATE_TABLE(name, word, n) \
    TPCH_PG_DECLARE_JOB(CXact_Create_H_##name##_PostgreSQL, CXact_CreateTableBase_PostgreSQL, TPCH_PG_BUILT_IN_SQL)
#define TPCH_PG_DECLARE_DROP_TABLE(name, word, n) \
    TPCH_PG_DECLARE_JOB(CXact_Delete_H_##word##_PostgreSQL, CXact_DropTableBase_PostgreSQL, )
#define TPCH_PG_DECLARE_CREATE_INDEX(table, k, n)                                                             \
    TPCH_PG_DECLARE_JOB(CXact_Create_H_##table##_Index_##k##_PostgreSQL, CXact_CreateIndexBase_PostgreSQL, \
                        TPCH_PG_BUILT_IN_SQL)
#define TPCH_PG_DECLARE_DROP_INDEX(table, n) \
    TPCH_PG_DECLARE_JOB(CXact_Drop_H_##table##_Index_1_PostgreSQL, CXact_DropIndexBase_PostgreSQL, )

TPCH_TABLE_LIST(TPCH_PG_DECLARE_CREATE_TABLE)
TPCH_TABLE_LIST(TPCH_PG_DECLARE_DROP_TABLE)
TPCH_PG_CREATE_INDEXES(TPCH_PG_DECLARE_CREATE_INDEX)
TPCH_PG_DROP_INDEXES(TPCH_PG_DECLARE_DROP_INDEX)

// Job set-up by position in the table or index order.
void TPCH_PG_SetUpCreateTable(CXact_CreateTableBase_PostgreSQL& job, int nTable);
void TPCH_PG_SetUpDropTable(CXact_DropTableBase_PostgreSQL& job, int nTable);
void TPCH_PG_SetUpCreateIndex(CXact_CreateIndexBase_PostgreSQL& job, int nIndex);
void TPCH_PG_SetUpDropIndex(CXact_DropIndexBase_PostgreSQL& job, int nIndex);

// Each unit defines the constructors of one family and registers its class
// records, whose recorded base is CXact.
#define TPCH_PG_IMPLEMENT_JOB(cls, n, setUp) \
    cls::cls() { setUp(*this, n); }          \
    wxIMPLEMENT_DYNAMIC_CLASS(cls, CXact);
