// The jobs that build the replication schema: the numbered tables with
// their random column layouts, the id sequence and the properties table.
#pragma once

#include "KXC_ORA8_DDL.h"
#include "KXXact.h"

class CXact_Create_RepTables : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CXact_Create_RepTables);

public:
    CXact_Create_RepTables();

    // Creates the tables from the first table attribute (at least 1) up to
    // the number of tables; a cancelled run counts as done.
    BOOL Execute() override;
    KXString GetExecuteSQL() override { return m_szSQL; }

    // The CREATE TABLE text of table t in m_szSQL: a column count drawn
    // between the minimum and maximum, the column types from the weighted
    // type list in an order that depends on t only. FALSE (reported) when
    // columns are asked for and no type has a positive weight, or a drawn
    // type has no SQL text.
    BOOL BuildCreationSQL(int nTableNumber);

    KXString m_szSQL;
    __int64 m_nRows;
    __int64 m_nBytes;
};

class CXact_Create_Sequence : public CXact_StatementBase_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Create_Sequence);

public:
    CXact_Create_Sequence();

    // KX_REP_ID_SEQ, starting after the 1000 rows per scale unit loaded.
    BOOL Execute() override;
};

class CXact_Create_Replication_Properties_Table : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CXact_Create_Replication_Properties_Table);

public:
    CXact_Create_Replication_Properties_Table();

    // Creates KX_REP_PROPERTIES and writes (and commits) the layout's rows;
    // nothing when tables are being added to a schema (first table
    // attribute above 0).
    BOOL Execute() override;

    // The PL/SQL block that inserts the property rows.
    KXString BuildInsertBlock();

    KXString m_szSQL;
    __int64 m_nRows;
};
