// The TPC-C schema of the PostgreSQL and MySQL plug-ins: the nine tables and
// nine unique indexes in id order, their statement texts and captions, and
// the set-up of the generated schema jobs from them.
#pragma once

#include "KXC_SchemaSteps.h"
#include "KXXact.h"
#include "TPCC_JobIDs.h"

class PDNBenchmark;

// Tables in id order: X(class part, position).
#define TPCC_TABLES(X) \
    X(Warehouse, 0)    \
    X(District, 1)     \
    X(Customer, 2)     \
    X(History, 3)      \
    X(New_Order, 4)    \
    X(Order, 5)        \
    X(Order_Line, 6)   \
    X(Item, 7)         \
    X(Stock, 8)

// Indexes in id order.
#define TPCC_INDEXES(X) \
    X(Warehouse_I1, 0)  \
    X(District_I1, 1)   \
    X(Customer_I1, 2)   \
    X(Customer_I2, 3)   \
    X(New_Order_I1, 4)  \
    X(Order_I1, 5)      \
    X(Order_Line_I1, 6) \
    X(Item_I1, 7)       \
    X(Stock_I1, 8)

constexpr int TPCC_TABLE_COUNT = 9;

// "CREATE TABLE <table> (" and the column clauses "name<tabs>TYPE<tabs>NULL"
// joined by ", ", the last ending in " )". The column order is that of the
// PostgreSQL COPY lines.
KXString TPCC_CreateTableSQL(int nTable);
// "CREATE UNIQUE INDEX <index> ON <table> (<columns>)".
KXString TPCC_CreateIndexSQL(int nIndex);
// The table of the index at nIndex.
const char* TPCC_IndexTable(int nIndex);

// Declares the nine tables and the nine indexes as benchmark objects with
// their create, drop and load job ids (indexes: no load job).
void TPCC_AddBenchmarkObjects(PDNBenchmark& benchmark);

// Identity of a schema job: id, kind and both captions.
inline void TPCC_SetUpSchemaJob(CXact& job, int nID, int nKind, const KXString& caption)
{
    KXC_SetUpJob(job, nID, nKind, caption);
}
// "<verb> C_Warehouse Table"; "<verb> C_Customer Index 2".
KXString TPCC_TableCaption(const wchar_t* verb, int nTable);
KXString TPCC_IndexCaption(const wchar_t* verb, int nIndex);

// Job set-up by position in the table or index order, for the DDL bases of
// any dialect (their members m_szSQL and m_szTableName or m_szIndexName).
// The create jobs run sql, the dialect's statement; without it the texts
// above.
template <class Job>
void TPCC_SetUpCreateTable(Job& job, int nTable, const KXString& sql)
{
    TPCC_SetUpSchemaJob(job, TPCC_ID_CREATE_TABLE + nTable, CREATE_TABLE, TPCC_TableCaption(L"Create", nTable));
    job.m_szTableName = TPCC_TABLE_ORDER[nTable];
    job.m_szSQL = sql;
}
template <class Job>
void TPCC_SetUpCreateTable(Job& job, int nTable)
{
    TPCC_SetUpCreateTable(job, nTable, TPCC_CreateTableSQL(nTable));
}

template <class Job>
void TPCC_SetUpCreateIndex(Job& job, int nIndex, const KXString& sql)
{
    TPCC_SetUpSchemaJob(job, TPCC_ID_CREATE_INDEX + nIndex, CREATE_INDEX, TPCC_IndexCaption(L"Create", nIndex));
    job.m_szIndexName = TPCC_INDEX_ORDER[nIndex];
    job.m_szSQL = sql;
}
template <class Job>
void TPCC_SetUpCreateIndex(Job& job, int nIndex)
{
    TPCC_SetUpCreateIndex(job, nIndex, TPCC_CreateIndexSQL(nIndex));
}

template <class Job>
void TPCC_SetUpDropTable(Job& job, int nTable)
{
    TPCC_SetUpSchemaJob(job, TPCC_ID_DROP_TABLE + nTable, DROP_TABLE, TPCC_TableCaption(L"Delete", nTable));
    job.m_szTableName = TPCC_TABLE_ORDER[nTable];
    job.m_szSQL = KXString(L"DROP TABLE ") + TPCC_TABLE_ORDER[nTable];
}

// The drop-index text is the dialect's.
template <class Job>
void TPCC_SetUpDropIndex(Job& job, int nIndex, const KXString& sql)
{
    TPCC_SetUpSchemaJob(job, TPCC_ID_DROP_INDEX + nIndex, DROP_INDEX, TPCC_IndexCaption(L"Drop", nIndex));
    job.m_szSQL = sql;
}

// Loaders in id order: X(class part, position, row type of CDS_TPCC.h, its
// generator's position in the data set).
#define TPCC_LOADERS(X)                                      \
    X(Warehouse, 0, TPCC_WAREHOUSE_ROW, TPCC_WAREHOUSE)      \
    X(District, 1, TPCC_DISTRICT_ROW, TPCC_DISTRICT)         \
    X(Customer, 2, TPCC_CUSTOMER_ROW, TPCC_CUSTOMER)         \
    X(History, 3, TPCC_HISTORY_ROW, TPCC_HISTORY)            \
    X(New_Order, 4, TPCC_NEW_ORDER_ROW, TPCC_NEW_ORDER)      \
    X(Order, 5, TPCC_ORDER_ROW, TPCC_ORDER)                  \
    X(Order_Line, 6, TPCC_ORDER_LINE_ROW, TPCC_ORDER_LINE)   \
    X(Item, 7, TPCC_ITEM_ROW, TPCC_ITEM)                     \
    X(Stock, 8, TPCC_STOCK_ROW, TPCC_STOCK)

// Id, kind and both captions ("Load C_Warehouse Table ") of a load job.
void TPCC_SetUpLoad(CXact& job, int nTable);
// Whether the load job's scale gives at least one warehouse; false, reported
// through its driver, when not. Every load job asks before it starts, the
// item table's too, so a refused load writes no row.
bool TPCC_LoadHasWarehouses(CXact& job);
// Id, kind and captions of the transaction at nPosition (0 New-Order,
// 1 Payment, 2 Order-Status, 3 Delivery, 4 Stock-Level).
void TPCC_SetUpTransaction(CXact& job, int nPosition);

// Generated schema job classes (KXC_SchemaSteps.h).
#define TPCC_DECLARE_JOB KXC_DECLARE_JOB
#define TPCC_BUILT_IN_SQL KXC_BUILT_IN_SQL
#define TPCC_IMPLEMENT_SCHEMA_JOB KXC_IMPLEMENT_JOB
