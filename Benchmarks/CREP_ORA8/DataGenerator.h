// Column value generators: one random value per row for a column of the
// replication tables, NULL five times in a hundred where the column allows
// it. A generator draws from a random generator it does not own.
#pragma once

#include "KXDateTime.h"
#include "KXRandom.h"
#include "KXTypes.h"

#include <vector>

class IDataGenerator {
public:
    IDataGenerator() : m_bAllowNull(false), m_nStartingRow(0), m_pRandGen(nullptr) {}
    virtual ~IDataGenerator() {}

    // The next value in the generator's own buffer, valid until the next
    // call; *pLen is 8 for a number, the character count for a text, -1
    // for NULL.
    virtual void* GenerateData(int* pLen) = 0;
    virtual void SetStartingRow(__int64 nRow) { m_nStartingRow = nRow; }
    // The buffer of the last value.
    virtual void* GetValue() { return nullptr; }

    void SetAllowNull(bool bAllow) { m_bAllowNull = bAllow; }
    void SetRandGen(CRandGen* pRandGen) { m_pRandGen = pRandGen; }
    // Decides, by one draw when NULLs are allowed, whether the next value
    // is NULL.
    bool NeedNull();

    bool m_bAllowNull;
    __int64 m_nStartingRow;
    CRandGen* m_pRandGen;
};

class CSequenceGenerator : public IDataGenerator {
public:
    CSequenceGenerator() : m_fSequence(0.0), m_nNextValue(1), m_nStep(1) {}

    void* GenerateData(int* pLen) override;
    void SetStartingRow(__int64 nRow) override;
    void* GetValue() override { return &m_fSequence; }
    void SetStep(int nStep) { m_nStep = nStep; }
    int GetStep() const { return m_nStep; }

    double m_fSequence;
    __int64 m_nNextValue;
    int m_nStep;
};

enum eNumericType { eDecmial = 0, eFloat = 1, eReal = 2, eInt = 3 };

class CNumberGenerator : public IDataGenerator {
public:
    CNumberGenerator(int nPrecision, int nScale) : m_fValue(0.0), m_nPercision(nPrecision), m_nScale(nScale) {}

    void* GenerateData(int* pLen) override;
    void* GetValue() override { return &m_fValue; }
    eNumericType GetTypeCode() const;

    double m_fValue;
    int m_nPercision;
    int m_nScale;
};

class CStrGenerator : public IDataGenerator {
public:
    explicit CStrGenerator(int nSize);

    void* GenerateData(int* pLen) override;
    void* GetValue() override { return m_lpValue.empty() ? nullptr : m_lpValue.data(); }
    // A new zero-filled buffer of m_nMaxLength bytes.
    bool AllocStr();

    int m_nMaxLength;
    std::vector<char> m_lpValue;
};

class CDateGenerator : public IDataGenerator {
public:
    CDateGenerator();

    void* GenerateData(int* pLen) override;
    void* GetValue() override { return m_szDate; }

    char m_szDate[35];
};

// The range of generated dates.
extern const kxDateTime dtStartDate;
extern const kxDateTime dtEndDate;
