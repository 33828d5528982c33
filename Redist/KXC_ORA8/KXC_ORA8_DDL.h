// Bases of the schema jobs of the Oracle plug-ins. A derived job fills the
// members in its constructor; the base's Execute runs the statement on a
// statement handle of its own, committing on success. The bases have no
// class record of their own.
#pragma once

#include "KXXact.h"

class COracle8Driver;

class CXact_CreateTableBase_ORA8 : public CXact {
public:
    CXact_CreateTableBase_ORA8();
    // Runs m_szSQL, or the user's non-empty creation SQL of m_szTableName when
    // creation-SQL mappings are on; the built-in text gets " " and the
    // partition clause when partitioning is on for the job and the database.
    BOOL Execute() override;
    virtual KXString& GetPartitionString() { return m_szPartitionString; }

    KXString m_szPartitionString;
    KXString m_szSQL;
    KXString m_szTableName;
    __int64 m_nRows;
    __int64 m_nBytes;
};

class CXact_CreateIndexBase_ORA8 : public CXact {
public:
    CXact_CreateIndexBase_ORA8();
    // As the create-table base, keyed by m_szIndexName; the partition clause
    // also follows a mapped text, and only on servers above version 9. An
    // index name in use (error 955) fails the job without a message.
    BOOL Execute() override;
    virtual KXString& GetPartitionString() { return m_szPartitionString; }

    KXString m_szPartitionString;
    KXString m_szSQL;
    KXString m_szIndexName;
    __int64 m_nRows;
    __int64 m_nBytes;
};

class CXact_DropTableBase_ORA8 : public CXact {
public:
    CXact_DropTableBase_ORA8();
    // Drops <table>_BAK (its result aside), then the table; the result is
    // that of dropping the table. m_szSQL is not run.
    BOOL Execute() override;

    KXString m_szSQL;
    KXString m_szTableName;
    __int64 m_nRows;
    __int64 m_nBytes;
};

// Jobs that run their m_szSQL once with commit on success (procedures,
// types, sequences). Their class records name CXact as their base; this base
// only holds the shared Execute.
class CXact_StatementBase_ORA8 : public CXact {
public:
    CXact_StatementBase_ORA8() : m_nRows(0) {}
    // Starts the timer, runs m_szSQL and ends the timer with the job base's
    // counts; a failure is reported through the driver.
    BOOL Execute() override;

    // Runs m_szSQL with the missing-object errors 942 and 4043 unreported.
    BOOL ExecuteIgnoringMissing();

    KXString m_szSQL;
    __int64 m_nRows;

private:
    BOOL Run(bool bIgnoreMissing);
};

// Drop jobs of objects other than tables (indexes, procedures, types): a
// missing object (942, 4043) fails the job without a message.
class CXact_DropObjectBase_ORA8 : public CXact_StatementBase_ORA8 {
public:
    BOOL Execute() override { return ExecuteIgnoringMissing(); }
};
