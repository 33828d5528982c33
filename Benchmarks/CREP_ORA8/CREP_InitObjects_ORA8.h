// The load job of the replication benchmark: 1000 generated rows per scale
// unit into each table, the tables shared out among the users, in backup
// mode into each table's "_BAK" copy from which the table is then rebuilt.
//
// The sets of a table load it as blocks claimed from the load-progress
// tables (the Oracle load base): the last set creates a missing copy before
// the others start, a cancelled load goes on from its recorded progress, and
// a table is rebuilt from its copy only once every row of it is in. Rows up
// to the current scale count as loaded. The courses per table:
//   no backup mode         load the table
//   copy missing           create it empty, load it from id 1, rebuild
//   copy exists            load it above the current scale, rebuild
#pragma once

#include "KXC_ORA8_Load.h"

#include <memory>
#include <vector>

class CRepTable;
class CTableLoader;

class CXact_LoadTable_ORA8 : public CXact_LoadTableBaseEx_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_LoadTable_ORA8);

public:
    CXact_LoadTable_ORA8();
    ~CXact_LoadTable_ORA8() override;

    // Assigns the user's tables and notes the missing backup copies.
    BOOL PreBenchmark() override;
    // The last set creates the missing copies and prepares each table's
    // progress; the other sets join it.
    BOOL PreIteration() override;
    BOOL Execute() override;
    // Backup mode, last set: rebuilds each table from its copy once every
    // row is in it. FALSE when a table could not be rebuilt.
    BOOL PostBenchmark() override;

    // Fills m_TableArray and the job's set number and number of sets;
    // returns the number of tables.
    int InitializeTables();

    BOOL SetRowData(int nRowIndex, __int64 nKey) override;
    BOOL BindColumns(OCIStmt* pStmt) override;
    BOOL InitializeDataSet(double fScale) override;
    BOOL Cleanup() override;

    CZRVArray<KXString, KXString> m_TableArray;
    CZRVMap<KXString, int> m_BackupTableMap;

protected:
    bool OpenLoad() override;
    __int64 PresentRows() override;
    void ReportLoad(const wchar_t* lpVerb) override;

private:
    // Makes table i of m_TableArray the one the base works on.
    void SelectTable(int i);

    // Per table of m_TableArray: the run's version and whether this set
    // loaded every block it claimed.
    std::vector<int> m_Versions;
    std::vector<BOOL> m_Completed;

    std::unique_ptr<PDNTable> m_pIds;
    std::unique_ptr<CRepTable> m_pDescription;
    std::unique_ptr<CTableLoader> m_pLoader;
    __int64 m_nNextID;
};
