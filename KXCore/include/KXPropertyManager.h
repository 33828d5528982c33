// The benchmark property table: name and value pairs a benchmark keeps in
// its target database (PROP_NAME, PROP_VALUE; one row per name) so later
// runs and other agents can read them back. The base holds what all
// dialects share; a driver's manager supplies its statement texts and the
// primitives that run them.
#pragma once

#include "KXString.h"

#include <vector>

class CBenchmarkProperties;
class CDriverBase;

class KX_EXPORT CBenchmarkPropertyManager {
public:
    CBenchmarkPropertyManager();
    explicit CBenchmarkPropertyManager(CDriverBase* pDriver);

    // ---- Operations, in slot order (false on failure or without a usable
    // driver).

    virtual bool CreateTable();
    virtual bool RemoveTable();
    virtual bool IsTableExist();
    // Inserts the property or updates its value.
    virtual bool SetProperty(const wchar_t* lpPropName, const wchar_t* lpPropValue) = 0;
    // Stores a run's property set, creating the table when it is missing:
    // "BENCHMARK_ID", "SCALE", "CURRENT_SCALE", "LOADED_MAX_SCALE".
    virtual bool SetProperties(const CBenchmarkProperties& properties);
    // The value of a stored property; false (value unchanged) otherwise.
    virtual bool GetProperty(const wchar_t* lpPropName, KXString& strPropValue);

    // A stored property told apart from its absence: 1 with its value, 0
    // when none is stored (no table or no row), -1 when the table could not
    // be read (the driver reported why) or without a usable driver. The
    // value is left as it is unless 1.
    int ReadProperty(const wchar_t* lpPropName, KXString& strPropValue);

    virtual ~CBenchmarkPropertyManager() {}

    void SetDriver(CDriverBase* pDriver) { m_pDriver = pDriver; }
    // Forms the table name from the benchmark number (the same in every
    // agent).
    void SetBenchmarkName(int nBenchmark);

    KXString m_strBenchmarkName;    // the benchmark number as text
    KXString m_strTableName;
    CDriverBase* m_pDriver;         // not owned

protected:
    // ---- What a dialect supplies.

    // m_pDriver is set and of the dialect's driver class.
    virtual bool HasDriver() = 0;
    // Runs one statement through the driver; true when it executed.
    virtual bool Execute(const KXString& sql) = 0;
    // The first column of the query's first row (empty when the row has
    // none); false when the statement fails or gives no row.
    virtual bool QueryValue(const KXString& sql, KXString& strValue) = 0;
    virtual bool TableExist(const KXString& strTableName) = 0;
    virtual bool DropTable(const KXString& strTableName) = 0;
    // A table name and a value as SQL text. The base's: the name as it is;
    // the value between single quotes, quotes doubled.
    virtual KXString Name(const KXString& strName) { return strName; }
    virtual KXString Literal(const KXString& strValue);
    // The table's creation text; its format takes the table.
    virtual const wchar_t* TableText() = 0;
};
