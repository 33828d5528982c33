// Described columns of a replication table and the bind buffers that hold
// one column's values for a batch of rows.
#pragma once

#include "DataGenerator.h"
#include "KXString.h"
#include "ZRVCollections.h"

#include <oci.h>

#include <memory>
#include <vector>

class IBind;

class CColumn {
public:
    CColumn(OCIStmt* pStmt, OCIError* pError, int nNumber);

    // Reads the column's description from the described statement.
    BOOL Initialize();
    // A bind of nRows rows for the column's type; null (the caller reports
    // it) for a type the loader cannot fill.
    IBind* CreateBind(unsigned int nRows);

    const KXString& GetName() const { return m_strName; }
    ub2 GetDataType() const { return m_nDataType; }
    ub2 GetSize() const { return m_nSize; }
    ub2 GetPrecision() const { return m_nPrecision; }
    sb1 GetScale() const { return m_nScale; }
    int GetColNumber() const { return m_nNumber; }
    bool IsNullable() const { return m_nNullable != 0; }
    bool IsPrimaryKey() const { return m_strName.CompareNoCase(L"ID") == 0; }

    // Describe codes by the kind of value they hold.
    static bool IsNumberType(ub2 type) { return type == SQLT_NUM || type == SQLT_INT || type == SQLT_LNG; }
    static bool IsTextType(ub2 type) { return type == SQLT_CHR || type == SQLT_AFC || type == SQLT_AVC; }
    static bool IsDateType(ub2 type) { return type == SQLT_DAT || type == SQLT_TIMESTAMP; }

    int m_nNumber;
    KXString m_strName;
    ub2 m_nDataType;
    ub2 m_nSize;
    ub2 m_nPrecision;
    sb1 m_nScale;
    ub1 m_nNullable;
    OCIStmt* m_pStmt;
    OCIError* m_pError;
};

// The columns of a described statement, in select-list order. Owns them.
class CColumns {
public:
    CColumns() : m_nColumns(0) {}
    ~CColumns() { DeleteAll(); }
    CColumns(const CColumns&) = delete;
    CColumns& operator=(const CColumns&) = delete;

    BOOL Initialize(OCIStmt* pStmt, OCIError* pError);
    int GetCount() const { return static_cast<int>(m_ColArray.GetSize()); }
    // Null outside 0..count - 1.
    CColumn* GetAt(int index) const;
    CColumn* operator[](int index) const { return GetAt(index); }
    // The first column of that name (letter case ignored), or null.
    CColumn* operator[](const wchar_t* name) const;
    void DeleteAll();

    CZRVArray<CColumn*, CColumn*> m_ColArray;
    ub4 m_nColumns;
};

// One column's values and NULL indicators for a batch of rows, bound by
// position to an array INSERT.
class IBind {
public:
    explicit IBind(CColumn* pColumn) : m_pColumn(pColumn) {}
    virtual ~IBind() {}

    virtual BOOL Initialize() = 0;
    virtual BOOL BindColumn(OCIStmt* pStmt, OCIError* pError) = 0;
    // Stores the value of one row (len -1: NULL).
    virtual BOOL SetData(__int64 nRow, void* pValue, int nLen) = 0;
    // The column's generator, made on first request.
    virtual IDataGenerator* GetDataGenerator() = 0;
    // Whether the row holds NULL.
    virtual bool IsNull(__int64 nRow) const = 0;

    CColumn* GetColumn() const { return m_pColumn; }

protected:
    CColumn* m_pColumn;
};

// Numbers: one 8-byte float per row.
template <class T, ub2 SQLT>
class CBind : public IBind {
public:
    CBind(CColumn* pColumn, unsigned int nRows) : IBind(pColumn), m_pBind(nullptr), m_nMaxRows(nRows) {}

    BOOL Initialize() override
    {
        m_pData.assign(m_nMaxRows, T());
        m_pIndicator.assign(m_nMaxRows, 0);
        return TRUE;
    }

    BOOL BindColumn(OCIStmt* pStmt, OCIError* pError) override
    {
        return BindArray(pStmt, pError, m_pData.data(), sizeof(T));
    }

    BOOL SetData(__int64 nRow, void* pValue, int nLen) override
    {
        if (nRow < 0 || nRow >= static_cast<__int64>(m_nMaxRows) || (nLen != -1 && !pValue))
            return FALSE;
        if (nLen != -1)
            m_pData[static_cast<size_t>(nRow)] = *static_cast<const T*>(pValue);
        m_pIndicator[static_cast<size_t>(nRow)] = static_cast<sb2>(nLen == -1 ? -1 : 0);
        return TRUE;
    }

    IDataGenerator* GetDataGenerator() override
    {
        if (!m_pDataGenerator) {
            if (m_pColumn->IsPrimaryKey())
                m_pDataGenerator.reset(new CSequenceGenerator);
            else
                m_pDataGenerator.reset(new CNumberGenerator(m_pColumn->GetPrecision(), m_pColumn->GetScale()));
            m_pDataGenerator->SetAllowNull(m_pColumn->IsNullable());
        }
        return m_pDataGenerator.get();
    }

    bool IsNull(__int64 nRow) const override
    {
        return nRow >= 0 && nRow < static_cast<__int64>(m_nMaxRows) && m_pIndicator[static_cast<size_t>(nRow)] == -1;
    }

    const T* GetData() const { return m_pData.data(); }

protected:
    // Binds the value array (valueSize bytes a row) and the indicators.
    BOOL BindArray(OCIStmt* pStmt, OCIError* pError, void* pValues, size_t valueSize)
    {
        if (!pStmt)
            return FALSE;
        m_pBind = nullptr;
        if (OCIBindByPos(pStmt, &m_pBind, pError, static_cast<ub4>(m_pColumn->GetColNumber()), pValues,
                         static_cast<sb4>(valueSize), SQLT, m_pIndicator.data(), nullptr, nullptr, 0, nullptr,
                         OCI_DEFAULT) != OCI_SUCCESS)
            return FALSE;
        return OCIBindArrayOfStruct(m_pBind, pError, static_cast<ub4>(valueSize), sizeof(sb2), 0, 0) == OCI_SUCCESS;
    }

    std::vector<T> m_pData;
    std::vector<sb2> m_pIndicator;
    OCIBind* m_pBind;
    std::unique_ptr<IDataGenerator> m_pDataGenerator;
    unsigned int m_nMaxRows;
};

// Texts and dates: a zero-terminated string of m_nMaxChar bytes per row.
template <class T>
class CStrBind : public CBind<T, SQLT_STR> {
    typedef CBind<T, SQLT_STR> Base;

public:
    CStrBind(CColumn* pColumn, int nMaxChar, unsigned int nRows) : Base(pColumn, nRows), m_nMaxChar(nMaxChar) {}

    BOOL Initialize() override
    {
        this->m_pData.assign(static_cast<size_t>(this->m_nMaxRows) * m_nMaxChar, T());
        this->m_pIndicator.assign(this->m_nMaxRows, 0);
        return TRUE;
    }

    BOOL BindColumn(OCIStmt* pStmt, OCIError* pError) override
    {
        return this->BindArray(pStmt, pError, this->m_pData.data(), static_cast<size_t>(m_nMaxChar));
    }

    // A text longer than the slot is cut to fit.
    BOOL SetData(__int64 nRow, void* pValue, int nLen) override
    {
        if (nRow < 0 || nRow >= static_cast<__int64>(this->m_nMaxRows) || !pValue)
            return FALSE;
        T* slot = &this->m_pData[static_cast<size_t>(nRow) * m_nMaxChar];
        if (nLen != -1) {
            const int n = nLen < m_nMaxChar - 1 ? nLen : m_nMaxChar - 1;
            std::copy(static_cast<const T*>(pValue), static_cast<const T*>(pValue) + n, slot);
            slot[n] = T();
        }
        this->m_pIndicator[static_cast<size_t>(nRow)] = static_cast<sb2>(nLen == -1 ? -1 : 0);
        return TRUE;
    }

    IDataGenerator* GetDataGenerator() override
    {
        if (!this->m_pDataGenerator) {
            if (CColumn::IsDateType(this->m_pColumn->GetDataType()))
                this->m_pDataGenerator.reset(new CDateGenerator);
            else
                this->m_pDataGenerator.reset(new CStrGenerator(this->m_pColumn->GetSize()));
            this->m_pDataGenerator->SetAllowNull(this->m_pColumn->IsNullable());
        }
        return this->m_pDataGenerator.get();
    }

    // The text of a row's slot.
    const T* GetText(__int64 nRow) const { return &this->m_pData[static_cast<size_t>(nRow) * m_nMaxChar]; }

    const int m_nMaxChar;
};

typedef CBind<double, SQLT_FLT> CNumberBind;
typedef CStrBind<char> CTextBind;
