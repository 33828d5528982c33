// The schema jobs of the TPC-H tables on Oracle: a create-table and a
// drop-table job per table, a create-index and a drop-index job per index.
// The families are generated from the lists below; execution is the Oracle
// bases'.
#pragma once

#include "KXC_ORA8_DDL.h"
#include "TPCH_Defs.h"

// The indexes in id order: X(class word, position in TPCH_ORA_INDEXES).
#define TPCH_ORA_INDEX_LIST(X) \
    X(Lineitem, 0)             \
    X(Orders, 1)               \
    X(Partsupp, 2)             \
    X(Customer, 3)

constexpr int TPCH_ORA_INDEX_COUNT = 4;

struct TPCH_ORA_INDEX_DEF {
    const char* name;           // the index and its benchmark object: "H_lineitem_idx1"
    int id;                     // create job; the drop job has id + 500
    const wchar_t* description; // second caption of the create job
    const char* sql;
    const char* partition;      // global partition clause; null: none
};
extern const TPCH_ORA_INDEX_DEF TPCH_ORA_INDEXES[TPCH_ORA_INDEX_COUNT];
// The index name without its "H_": "lineitem_idx1".
KXString TPCH_ORA_IndexShortName(int nIndex);

// A create-table job of the table at nTable: its DDL, and the partition
// clause of the table at the benchmark's scale.
class CTPCH_CreateTable_ORA8 : public CXact_CreateTableBase_ORA8 {
public:
    explicit CTPCH_CreateTable_ORA8(int nTable);

    // The DDL without a partition clause.
    KXString GetExecuteSQL() override { return m_szSQL; }
    // Rebuilds the clause: hash partitions by the rows at the benchmark's
    // scale, monthly ranges with hash subpartitions, or none (unchanged).
    KXString& GetPartitionString() override;

private:
    const int m_nTable;
};

class CTPCH_DropTable_ORA8 : public CXact_DropTableBase_ORA8 {
public:
    explicit CTPCH_DropTable_ORA8(int nTable);
};

class CTPCH_CreateIndex_ORA8 : public CXact_CreateIndexBase_ORA8 {
public:
    explicit CTPCH_CreateIndex_ORA8(int nIndex);

    KXString GetExecuteSQL() override { return m_szSQL; }
    // The index's global partition clause, or the base's empty one.
    KXString& GetPartitionString() override;

private:
    const int m_nIndex;
};

// Drops the index with the missing-object errors 942 and 4043 unreported.
class CTPCH_DropIndex_ORA8 : public CXact_DropObjectBase_ORA8 {
public:
    explicit CTPCH_DropIndex_ORA8(int nIndex);
};

#define TPCH_ORA_DECLARE_JOB(cls, base, arg)       \
    class cls : public base {                      \
        wxDECLARE_DYNAMIC_CLASS(cls);              \
                                                   \
    public:                                        \
        cls() : base(arg) {}                       \
    };

#define TPCH_ORA_DECLARE_TABLE_JOBS(name, word, n)                                 \
    TPCH_ORA_DECLARE_JOB(CXact_Create_H_##name##_ORA8, CTPCH_CreateTable_ORA8, n) \
    TPCH_ORA_DECLARE_JOB(CXact_Delete_H_##word##_ORA8, CTPCH_DropTable_ORA8, n)
TPCH_TABLE_LIST(TPCH_ORA_DECLARE_TABLE_JOBS)

#define TPCH_ORA_DECLARE_INDEX_JOBS(name, n)                                                \
    TPCH_ORA_DECLARE_JOB(CXact_Create_H_##name##_Index_1_ORA8, CTPCH_CreateIndex_ORA8, n) \
    TPCH_ORA_DECLARE_JOB(CXact_Drop_H_##name##_Index_1_ORA8, CTPCH_DropIndex_ORA8, n)
TPCH_ORA_INDEX_LIST(TPCH_ORA_DECLARE_INDEX_JOBS)
