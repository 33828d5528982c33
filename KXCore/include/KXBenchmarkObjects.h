// The database objects a benchmark declares, and the user's own creation
// SQL for them.
#pragma once

#include "ZRVCollections.h"

// Category bits of CBenchmarkObject::m_nFlags.
enum {
    BENCHMARK_OBJECT_TABLE = 0x40,
    BENCHMARK_OBJECT_INDEX = 0x80,
    BENCHMARK_OBJECT_VIEW = 0x100,
    BENCHMARK_OBJECT_PROCEDURE = 0x400,
    BENCHMARK_OBJECT_SCALED = 0x40000000,   // rows grow with the scale
};

class KX_EXPORT CBenchmarkObject {
public:
    CBenchmarkObject();
    CBenchmarkObject(const KXString& name, int rowsPerScale, int rowBytes, unsigned int flags, int createID,
                     int dropID, int loadID, double value1, double value2, int benchmarkID);

    // True when the object has any of the category bits.
    bool IsType(unsigned int bits) const { return (m_nFlags & bits) != 0; }
    const KXString& GetName() const { return m_szName; }

    KXString m_szName;
    int m_nRowsPerScale;        // rows per scale unit (fixed tables: rows)
    int m_nRowBytes;            // average bytes of a row
    unsigned int m_nFlags;
    int m_nCreateXactID;
    int m_nDropXactID;
    int m_nLoadXactID;          // -1: no load job
    double m_dValue1;
    double m_dValue2;
    int m_nBenchmarkID;         // number of the declaring benchmark
    int m_nExists;              // set by the driver's object check
    __int64 m_nActualRows;      // set by the driver's row count
};

// Objects in declaration order; the array does not own them.
class KX_EXPORT CBenchmarkObjectArray : public CZRVArray<CBenchmarkObject*, CBenchmarkObject*> {
public:
    // The object of that name (letter case ignored, as database dictionaries
    // change it), or null.
    CBenchmarkObject* Find(const KXString& name) const;
};

// The user's creation SQL of one object for one driver.
class KX_EXPORT CBenchmarkCreationSQLMapping {
public:
    CBenchmarkCreationSQLMapping() : m_nDriverID(0) {}
    CBenchmarkCreationSQLMapping(const KXString& objectName, int driverID, const KXString& sql)
        : m_szObjectName(objectName), m_nDriverID(driverID), m_szSQL(sql)
    {
    }

    KXString m_szObjectName;
    int m_nDriverID;
    KXString m_szSQL;
};

// Mappings by value; the pointers GetMap returns stay valid until the array
// changes.
class KX_EXPORT CBenchmarkCreationSQLMappingsArray
    : public CZRVArray<CBenchmarkCreationSQLMapping, const CBenchmarkCreationSQLMapping&> {
public:
    // Adds or replaces the mapping of (object, driver).
    void SetMap(const KXString& objectName, int driverID, const KXString& sql);
    // The mapping of the object (letter case ignored) for the driver, or null.
    const CBenchmarkCreationSQLMapping* GetMap(const KXString& objectName, int driverID) const;
};
