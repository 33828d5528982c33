/*
 * Holds the column descriptions and settings of a benchmark. Each ColumnInfo owns its data type
 * and each ColumnInfoArray owns its entries, so copying either one makes deep copies and
 * destroying it frees them. The property classes only set starting values here.
 */
#include "KXBenchmarkProperties.h"

wxIMPLEMENT_DYNAMIC_CLASS(ColumnInfo, wxObject);

ColumnInfo::ColumnInfo() : m_pDataType(nullptr), m_nWeight(0), m_bIsNull(false) {}

ColumnInfo::ColumnInfo(const ColumnInfo& other)
    : wxObject(), m_pDataType(other.m_pDataType ? other.m_pDataType->Clone() : nullptr),
      m_nWeight(other.m_nWeight), m_bIsNull(other.m_bIsNull)
{
}

ColumnInfo& ColumnInfo::operator=(const ColumnInfo& other)
{
    if (this != &other) {
        // Cloning gives both objects a type of their own; sharing the pointer would delete it
        // twice. SetDataType frees the type held so far.
        SetDataType(other.m_pDataType ? other.m_pDataType->Clone() : nullptr);
        m_nWeight = other.m_nWeight;
        m_bIsNull = other.m_bIsNull;
    }
    return *this;
}

ColumnInfo::~ColumnInfo() { delete m_pDataType; }

// Takes ownership of type, which may be null. Passing the pointer already held is allowed and must
// not delete it.
void ColumnInfo::SetDataType(CDbType* type)
{
    if (type != m_pDataType)
        delete m_pDataType;
    m_pDataType = type;
}

KXString ColumnInfo::GetTypeName() const { return m_pDataType ? m_pDataType->GetName() : KXString(); }

ColumnInfoArray::ColumnInfoArray(const ColumnInfoArray& other) : CZRVObArray() { *this = other; }

ColumnInfoArray& ColumnInfoArray::operator=(const ColumnInfoArray& other)
{
    if (this == &other)
        return *this;
    RemoveAll();
    for (wxObject* object : other.m_arrayimpl) {
        ColumnInfo* info = wxDynamicCast(object, ColumnInfo);
        // Entries that are not column kinds are not copied: the list ends
        // at the first one anyway.
        if (!info)
            break;
        Add(new ColumnInfo(*info));
    }
    return *this;
}

// The entries are bare pointers, so they have to be deleted here before the base class goes.
ColumnInfoArray::~ColumnInfoArray() { RemoveAll(); }

void ColumnInfoArray::RemoveAll()
{
    for (wxObject* object : m_arrayimpl)
        delete object;
    m_arrayimpl.clear();
}

// Gives null for an entry that is not a ColumnInfo.
ColumnInfo* ColumnInfoArray::GetColumnInfo(INT_PTR i) const { return wxDynamicCast(GetAt(i), ColumnInfo); }

CRepBenchmarkProperties::CRepBenchmarkProperties()
    : m_nTableNumber(0), m_nMinColumnNumber(0), m_nMaxColumnNumber(0), m_eColumnDistribution(NONE_DISTRIBUTION)
{
}

// The scale starts at 1, while the current, loaded and refresh scales start at 0.
CBenchmarkProperties::CBenchmarkProperties()
    : m_nBenchmarkID(0), m_dScale(1.0), m_dCurrentScale(0.0), m_dLoadedMaxScale(0.0), m_dRefreshFromScale(0.0),
      m_dRefreshToScale(0.0), m_bCreateUseBackup(FALSE), m_bReloadObjects(FALSE), m_bUseLastBackup(FALSE),
      m_nIntAttribute1(0), m_nIntAttribute2(0), m_nIntAttribute3(0)
{
}
