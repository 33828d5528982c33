// The jobs that remove the replication schema: the numbered tables with
// their backup copies, the id sequence and the properties table. A missing
// object ends or skips the work without a report.
#pragma once

#include "KXC_ORA8_DDL.h"
#include "KXXact.h"

class CXact_Drop_RepTables : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CXact_Drop_RepTables);

public:
    CXact_Drop_RepTables();

    // Drops consecutive tables from the first table attribute (at least 1)
    // until one does not exist (ORA-00942), the run is cancelled, or
    // m_nMaxTables tables were dropped (reported, FALSE).
    BOOL Execute() override;

    KXString m_szSQL;
    __int64 m_nRows;
    __int64 m_nBytes;
    int m_nMaxTables;
};

class CXact_Drop_Sequence : public CXact {
    wxDECLARE_DYNAMIC_CLASS(CXact_Drop_Sequence);

public:
    CXact_Drop_Sequence();
    BOOL Execute() override;
};

// A missing properties table fails the job without a report.
class CXact_Drop_Replication_Properties_Table : public CXact_DropObjectBase_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Drop_Replication_Properties_Table);

public:
    CXact_Drop_Replication_Properties_Table();
};
