/*
 * Describes the database objects of a benchmark and keeps SQL text for creating them per driver.
 * Object names are compared without regard to case throughout, and lookups that find nothing
 * return null. SetMap and GetMap use the same key, the object name together with the driver
 * number.
 */
#include "KXBenchmarkObjects.h"

// The transaction IDs start at -1 here, while the counts, flags and values start at 0.
CBenchmarkObject::CBenchmarkObject()
    : m_nRowsPerScale(0), m_nRowBytes(0), m_nFlags(0), m_nCreateXactID(-1), m_nDropXactID(-1), m_nLoadXactID(-1),
      m_dValue1(0.0), m_dValue2(0.0), m_nBenchmarkID(0), m_nExists(0), m_nActualRows(0)
{
}

CBenchmarkObject::CBenchmarkObject(const KXString& name, int rowsPerScale, int rowBytes, unsigned int flags,
                                   int createID, int dropID, int loadID, double value1, double value2,
                                   int benchmarkID)
    : m_szName(name), m_nRowsPerScale(rowsPerScale), m_nRowBytes(rowBytes), m_nFlags(flags),
      m_nCreateXactID(createID), m_nDropXactID(dropID), m_nLoadXactID(loadID), m_dValue1(value1),
      m_dValue2(value2), m_nBenchmarkID(benchmarkID), m_nExists(0), m_nActualRows(0)
{
}

CBenchmarkObject* CBenchmarkObjectArray::Find(const KXString& name) const
{
    for (CBenchmarkObject* object : m_arrayimpl)
        if (object && object->m_szName.CompareNoCase(name) == 0)
            return object;
    return nullptr;
}

void CBenchmarkCreationSQLMappingsArray::SetMap(const KXString& objectName, int driverID, const KXString& sql)
{
    // An existing entry is overwritten in place, so SetMap leaves no second entry for the same
    // name and driver.
    for (CBenchmarkCreationSQLMapping& mapping : m_arrayimpl) {
        if (mapping.m_nDriverID == driverID && mapping.m_szObjectName.CompareNoCase(objectName) == 0) {
            mapping.m_szSQL = sql;
            return;
        }
    }
    Add(CBenchmarkCreationSQLMapping(objectName, driverID, sql));
}

const CBenchmarkCreationSQLMapping* CBenchmarkCreationSQLMappingsArray::GetMap(const KXString& objectName,
                                                                               int driverID) const
{
    // The result points into the array, so do not keep it across changes to the array.
    for (const CBenchmarkCreationSQLMapping& mapping : m_arrayimpl)
        if (mapping.m_nDriverID == driverID && mapping.m_szObjectName.CompareNoCase(objectName) == 0)
            return &mapping;
    return nullptr;
}
