// The run values a benchmark's jobs share, and the replication layout.
#pragma once

#include "KXDbType.h"
#include "ZRVCollections.h"

#include <memory>

// Column distribution of the replication tables (recorded, not applied).
enum enumDistType {
    NONE_DISTRIBUTION = 0,
    ABSOLUTE_DISTRIBUTION = 1,
    UNIFORM_DISTRIBUTION = 2,
    NEGEXP_DISTRIBUTION = 3,
    NORMAL_DISTRIBUTION = 4,
    POISSON_DISTRIBUTION = 5,
};

// One column kind of a replication table layout. Owns its data type.
class KX_EXPORT ColumnInfo : public wxObject {
    wxDECLARE_DYNAMIC_CLASS(ColumnInfo);

public:
    ColumnInfo();
    ColumnInfo(const ColumnInfo& other);
    ColumnInfo& operator=(const ColumnInfo& other);
    ~ColumnInfo() override;

    // Takes the type (null allowed).
    void SetDataType(CDbType* type);
    CDbType* GetDataType() const { return m_pDataType; }
    // The type's SQL text; empty without a type.
    KXString GetTypeName() const;
    void SetWeight(int weight) { m_nWeight = weight; }
    int GetWeight() const { return m_nWeight; }
    void SetIsNull(bool isNull) { m_bIsNull = isNull; }
    bool GetIsNull() const { return m_bIsNull; }

private:
    CDbType* m_pDataType;
    int m_nWeight;
    bool m_bIsNull;
};

// Column kinds in layout order. Owns its elements: they are deleted with the
// array or by RemoveAll, and copies of the array copy them.
class KX_EXPORT ColumnInfoArray : public CZRVObArray {
public:
    ColumnInfoArray() {}
    ColumnInfoArray(const ColumnInfoArray& other);
    ColumnInfoArray& operator=(const ColumnInfoArray& other);
    ~ColumnInfoArray() override;

    void RemoveAll();
    // Element i when it is a ColumnInfo, else null.
    ColumnInfo* GetColumnInfo(INT_PTR i) const;
};

class KX_EXPORT CRepBenchmarkProperties {
public:
    CRepBenchmarkProperties();

    void SetTableNumber(int n) { m_nTableNumber = n; }
    int GetTableNumber() const { return m_nTableNumber; }
    void SetMinColumnNumber(int n) { m_nMinColumnNumber = n; }
    int GetMinColumnNumber() const { return m_nMinColumnNumber; }
    void SetMaxColumnNumber(int n) { m_nMaxColumnNumber = n; }
    int GetMaxColumnNumber() const { return m_nMaxColumnNumber; }
    void SetColumnDistribution(enumDistType d) { m_eColumnDistribution = d; }
    enumDistType GetColumnDistribution() const { return m_eColumnDistribution; }
    ColumnInfoArray* GetColumnInfo() { return &m_ColumnInfo; }
    const ColumnInfoArray* GetColumnInfo() const { return &m_ColumnInfo; }

private:
    int m_nTableNumber;
    int m_nMinColumnNumber;
    int m_nMaxColumnNumber;
    enumDistType m_eColumnDistribution;
    ColumnInfoArray m_ColumnInfo;
};

// Values of one run of a benchmark that every job of it reads. Copies are
// deep: a copy owns its own column kinds.
class KX_EXPORT CBenchmarkProperties {
public:
    CBenchmarkProperties();

    void SetBenchmarkID(int id) { m_nBenchmarkID = id; }
    int GetBenchmarkID() const { return m_nBenchmarkID; }
    // The run's scale, the scale already loaded and the largest ever loaded.
    void SetScale(double scale) { m_dScale = scale; }
    double GetScale() const { return m_dScale; }
    void SetCurrentScale(double scale) { m_dCurrentScale = scale; }
    double GetCurrentScale() const { return m_dCurrentScale; }
    void SetLoadedMaxScale(double scale) { m_dLoadedMaxScale = scale; }
    double GetLoadedMaxScale() const { return m_dLoadedMaxScale; }
    // Kept share of a table's generated key range: (from, to].
    void SetRefreshFromScale(double f) { m_dRefreshFromScale = f; }
    double GetRefreshFromScale() const { return m_dRefreshFromScale; }
    void SetRefreshToScale(double f) { m_dRefreshToScale = f; }
    double GetRefreshToScale() const { return m_dRefreshToScale; }
    // Loads go to the backup tables; the first and second reload option.
    void SetCreateUseBackup(BOOL b) { m_bCreateUseBackup = b; }
    BOOL IsCreateUseBackup() const { return m_bCreateUseBackup; }
    void SetReloadObjects(BOOL b) { m_bReloadObjects = b; }
    BOOL GetReloadObjects() const { return m_bReloadObjects; }
    void SetUseLastBackup(BOOL b) { m_bUseLastBackup = b; }
    BOOL GetUseLastBackup() const { return m_bUseLastBackup; }
    // Benchmark-specific numbers (the replication benchmark: first table to
    // create, backup refresh switch, first table to load).
    void SetIntAttribute1(int v) { m_nIntAttribute1 = v; }
    int GetIntAttribute1() const { return m_nIntAttribute1; }
    void SetIntAttribute2(int v) { m_nIntAttribute2 = v; }
    int GetIntAttribute2() const { return m_nIntAttribute2; }
    void SetIntAttribute3(int v) { m_nIntAttribute3 = v; }
    int GetIntAttribute3() const { return m_nIntAttribute3; }

    CRepBenchmarkProperties* GetRepBenchmarkProperties() { return &m_RepProperties; }
    const CRepBenchmarkProperties* GetRepBenchmarkProperties() const { return &m_RepProperties; }

private:
    int m_nBenchmarkID;
    double m_dScale;
    double m_dCurrentScale;
    double m_dLoadedMaxScale;
    double m_dRefreshFromScale;
    double m_dRefreshToScale;
    BOOL m_bCreateUseBackup;
    BOOL m_bReloadObjects;
    BOOL m_bUseLastBackup;
    int m_nIntAttribute1;
    int m_nIntAttribute2;
    int m_nIntAttribute3;
    CRepBenchmarkProperties m_RepProperties;
};
