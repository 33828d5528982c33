// A replication table described from the database: its columns in
// select-list order.
#pragma once

#include "Column.h"
#include "KXC_ORA8_Statement.h"
#include "KXString.h"


class COracle8Driver;
class CTableLoader;

class CRepTable {
public:
    CRepTable(COracle8Driver* pDriver, KXString name);
    ~CRepTable();
    CRepTable(const CRepTable&) = delete;
    CRepTable& operator=(const CRepTable&) = delete;

    // Describes the table ("SELECT * FROM <name>", describe only).
    BOOL Initialize();
    // A new loader of this table (the caller owns it) with nRows rows per
    // batch; null when the loader cannot fill every column.
    CTableLoader* CreateLoader(unsigned int nRows, long long nSeed);

    int GetColumnCount() const { return m_Columns.GetCount(); }
    CColumns* GetColumns() { return &m_Columns; }
    void SetDriver(COracle8Driver* pDriver) { m_pDriver = pDriver; }
    const KXString& GetName() const { return m_strName; }

    KXString m_strName;
    CColumns m_Columns;
    COracle8Driver* m_pDriver;

private:
    CKXOraStatement m_pStmt;
};
