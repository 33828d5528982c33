// Column data types and the manager that reads them from their names.
//
// Names are the SQL texts of the types, upper case:
//   CHAR(n)  VARCHAR2(n)  NUMBER  NUMBER(p)  NUMBER(p,s)  FLOAT  FLOAT(p)
//   INTEGER  DATE  TIMESTAMP  TIMESTAMP(f)  LONG
// Parse accepts any letter case and blanks around the parts, and
// Parse(t.GetName()) gives a type equal to t.
#pragma once

#include "KXString.h"

class KX_EXPORT CDbType {
public:
    enum eKind {
        DBTYPE_CHAR,
        DBTYPE_VARCHAR2,
        DBTYPE_NUMBER,
        DBTYPE_FLOAT,
        DBTYPE_INTEGER,
        DBTYPE_DATE,
        DBTYPE_TIMESTAMP,
        DBTYPE_LONG,
    };
    enum { UNSPECIFIED = -1000 };

    // length: characters of CHAR and VARCHAR2; precision: digits of NUMBER
    // and FLOAT, fraction digits of TIMESTAMP; UNSPECIFIED where not given.
    explicit CDbType(eKind kind, int length = UNSPECIFIED, int precision = UNSPECIFIED, int scale = UNSPECIFIED);
    virtual ~CDbType() {}

    eKind GetKind() const { return m_eKind; }
    int GetLength() const { return m_nLength; }
    int GetPrecision() const { return m_nPrecision; }
    int GetScale() const { return m_nScale; }
    // The type's SQL text.
    KXString GetName() const;
    CDbType* Clone() const { return new CDbType(*this); }

    bool operator==(const CDbType& o) const
    {
        return m_eKind == o.m_eKind && m_nLength == o.m_nLength && m_nPrecision == o.m_nPrecision &&
               m_nScale == o.m_nScale;
    }
    bool operator!=(const CDbType& o) const { return !(*this == o); }

private:
    eKind m_eKind;
    int m_nLength;
    int m_nPrecision;
    int m_nScale;
};

class KX_EXPORT CDbTypeManager {
public:
    // The type a name stands for, as a new object the caller owns; null for
    // a text that names no type or gives sizes out of the type's range.
    CDbType* Parse(const KXString& name) const;
};

KX_EXPORT CDbTypeManager* PDNGetDBTypeManager();
