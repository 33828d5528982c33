/*
 * Reads the column descriptions of a described statement and makes a bind buffer to suit each
 * column's type. CColumns::Initialize asks for the column count and fills its array in select-list
 * order, and CreateBind then works from the type and size each CColumn has read. The statement
 * must therefore be described before Initialize, and Initialize must succeed before CreateBind.
 */
#include "Column.h"

#include "RepOracle.h"

CColumn::CColumn(OCIStmt* pStmt, OCIError* pError, int nNumber)
    : m_nNumber(nNumber), m_nDataType(0), m_nSize(0), m_nPrecision(0), m_nScale(0), m_nNullable(0), m_pStmt(pStmt),
      m_pError(pError)
{
}

BOOL CColumn::Initialize()
{
    void* param = nullptr;
    if (OCIParamGet(m_pStmt, OCI_HTYPE_STMT, m_pError, &param, static_cast<ub4>(m_nNumber)) != OCI_SUCCESS)
        return FALSE;
    OraText* name = nullptr;
    ub4 nameLength = 0;
    if (OCIAttrGet(param, OCI_DTYPE_PARAM, &name, &nameLength, OCI_ATTR_NAME, m_pError) != OCI_SUCCESS ||
        OCIAttrGet(param, OCI_DTYPE_PARAM, &m_nDataType, nullptr, OCI_ATTR_DATA_TYPE, m_pError) != OCI_SUCCESS ||
        OCIAttrGet(param, OCI_DTYPE_PARAM, &m_nSize, nullptr, OCI_ATTR_DATA_SIZE, m_pError) != OCI_SUCCESS ||
        OCIAttrGet(param, OCI_DTYPE_PARAM, &m_nNullable, nullptr, OCI_ATTR_IS_NULL, m_pError) != OCI_SUCCESS)
        return FALSE;
    // The name is taken with its length because OCI does not promise a terminating zero.
    m_strName = KXString::FromUTF8(reinterpret_cast<const char*>(name), nameLength);
    // Precision and scale are read for SQLT_NUM only; for other types they stay 0.
    if (m_nDataType == SQLT_NUM &&
        (OCIAttrGet(param, OCI_DTYPE_PARAM, &m_nPrecision, nullptr, OCI_ATTR_PRECISION, m_pError) != OCI_SUCCESS ||
         OCIAttrGet(param, OCI_DTYPE_PARAM, &m_nScale, nullptr, OCI_ATTR_SCALE, m_pError) != OCI_SUCCESS))
        return FALSE;
    return TRUE;
}

IBind* CColumn::CreateBind(unsigned int nRows)
{
    IBind* bind = nullptr;
    // A text slot has one byte more than the column size for the terminating zero, so a size of 20
    // gives 21 bytes. Dates travel as text in 35 bytes, the size of CDateGenerator's buffer.
    if (IsNumberType(m_nDataType))
        bind = new CNumberBind(this, nRows);
    else if (IsTextType(m_nDataType))
        bind = new CTextBind(this, m_nSize + 1, nRows);
    else if (IsDateType(m_nDataType))
        bind = new CTextBind(this, 35, nRows);
    if (bind && !bind->Initialize()) {
        delete bind;
        bind = nullptr;
    }
    return bind;
}

BOOL CColumns::Initialize(OCIStmt* pStmt, OCIError* pError)
{
    // Lets the object be used again for another statement without leaking the earlier columns.
    DeleteAll();
    if (OCIAttrGet(pStmt, OCI_HTYPE_STMT, &m_nColumns, nullptr, OCI_ATTR_PARAM_COUNT, pError) != OCI_SUCCESS)
        return FALSE;
    for (ub4 i = 1; i <= m_nColumns; ++i) {
        auto* column = new CColumn(pStmt, pError, static_cast<int>(i));
        if (!column->Initialize()) {
            // This column is not in the array yet, so DeleteAll would miss it. Those added before
            // it stay until the next DeleteAll, which leaves GetCount below m_nColumns.
            delete column;
            return FALSE;
        }
        m_ColArray.Add(column);
    }
    return TRUE;
}

CColumn* CColumns::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_ColArray.GetAt(index);
}

CColumn* CColumns::operator[](const wchar_t* name) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_ColArray.GetAt(i)->GetName().CompareNoCase(name) == 0)
            return m_ColArray.GetAt(i);
    return nullptr;
}

void CColumns::DeleteAll()
{
    for (int i = 0; i < GetCount(); ++i)
        delete m_ColArray.GetAt(i);
    m_ColArray.RemoveAll();
}
