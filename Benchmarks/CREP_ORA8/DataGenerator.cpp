/*
 * Produces the random values that fill the replication tables, one per call, in a buffer the
 * generator owns and overwrites. Each GenerateData first lets NeedNull decide on a NULL and
 * otherwise makes a number, text or date and reports its length. SetRandGen must come before the
 * first GenerateData, except for CSequenceGenerator, which can count without a random generator.
 */
#include "DataGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

const kxDateTime dtStartDate(1950, 1, 1, 0, 0, 0);
const kxDateTime dtEndDate(2500, 12, 30, 12, 12, 12);

namespace {

const int kFloatScale = -127;

}  // namespace

// Draws 1 to 5 out of 1 to 100 mean NULL. Where NULLs are not allowed nothing is drawn, so such a
// column uses up no random number here.
bool IDataGenerator::NeedNull() { return m_bAllowNull && m_pRandGen && m_pRandGen->UnifInt(1, 100) < 6; }

void* CSequenceGenerator::GenerateData(int* pLen)
{
    if (NeedNull()) {
        *pLen = -1;
        return &m_fSequence;
    }
    // The counter moves on only for a real value, so a NULL leaves no gap. Starting at 1 with step
    // 1, the values are 1, 2, 3.
    m_fSequence = static_cast<double>(m_nNextValue);
    m_nNextValue += m_nStep;
    *pLen = 8;
    return &m_fSequence;
}

void CSequenceGenerator::SetStartingRow(__int64 nRow)
{
    IDataGenerator::SetStartingRow(nRow);
    m_nNextValue = nRow;
}

eNumericType CNumberGenerator::GetTypeCode() const
{
    if (m_nScale != kFloatScale)
        return eDecmial;
    if (m_nPercision == 0)
        return eInt;
    return m_nPercision == 63 ? eReal : eFloat;
}

void* CNumberGenerator::GenerateData(int* pLen)
{
    if (NeedNull()) {
        *pLen = -1;
        return &m_fValue;
    }
    *pLen = 8;
    switch (GetTypeCode()) {
    case eInt:
        m_fValue = static_cast<double>(m_pRandGen->UnifInt(1, 2147483647));
        break;
    case eReal:
        m_fValue = m_pRandGen->UnifReal(1.0, 9999.99);
        break;
    case eFloat:
        m_fValue = m_pRandGen->UnifReal(1.0, 999999.99);
        break;
    case eDecmial:
        if (m_nPercision > m_nScale) {
            int digits = m_nPercision - m_nScale;
            // One digit less keeps the value clear of the column's limit: precision 5 and scale -2
            // give 7 digits, cut to 6, so the bound is 999999. With scale 2 there are 3 digits and
            // the bound is 999.
            if (m_nScale < 0)
                --digits;
            const double bound = digits >= 1 && digits <= 15 ? std::pow(10.0, digits) - 1.0 : 2147483647.0;
            m_fValue = m_pRandGen->UnifReal(0.0, bound);
        } else if (m_nPercision > 10 || m_nScale > 10) {
            m_fValue = 0.0;
        } else {
            // The column holds only fractions here. Precision 2 and scale 4 allow at most 0.0099,
            // and the bound is 99 / 100000 = 0.00099, a tenth of that.
            m_fValue = m_pRandGen->UnifReal(0.0, (std::pow(10.0, m_nPercision) - 1.0) / std::pow(10.0, m_nScale + 1));
        }
        break;
    }
    return &m_fValue;
}

CStrGenerator::CStrGenerator(int nSize) : m_nMaxLength(nSize + 1) { AllocStr(); }

bool CStrGenerator::AllocStr()
{
    m_lpValue.assign(static_cast<size_t>(std::max(m_nMaxLength, 1)), '\0');
    return true;
}

void* CStrGenerator::GenerateData(int* pLen)
{
    if (m_lpValue.empty()) {
        *pLen = -1;
        return nullptr;
    }
    const bool null = NeedNull();
    std::fill(m_lpValue.begin(), m_lpValue.end(), '\0');
    if (null) {
        *pLen = -1;
        // A NULL still returns the buffer, because CStrBind::SetData refuses a null pointer even
        // with length -1.
        return m_lpValue.data();
    }
    std::string text;
    const int most = m_nMaxLength - 1;
    // Capping the count keeps the last byte zero, so the text stays terminated.
    const int n = std::min(m_pRandGen->MakeAlphaString(1, most, text), most);
    std::memcpy(m_lpValue.data(), text.data(), static_cast<size_t>(std::max(n, 0)));
    *pLen = n;
    return m_lpValue.data();
}

CDateGenerator::CDateGenerator() { std::memset(m_szDate, 0, sizeof m_szDate); }

void* CDateGenerator::GenerateData(int* pLen)
{
    std::memset(m_szDate, 0, sizeof m_szDate);
    if (NeedNull()) {
        *pLen = -1;
        return m_szDate;
    }
    kxDateTime date;
    m_pRandGen->GenerateDate(dtStartDate.ToDouble(), dtEndDate.ToDouble(), date);
    const std::string text = date.Format(L"%Y/%m/%d %H:%M:%S").ToUTF8();
    // The format yields 19 characters, such as 1950/01/01 00:00:00, well within the buffer; the
    // cap keeps a terminating zero in any case.
    const size_t n = std::min(text.size(), sizeof m_szDate - 1);
    std::memcpy(m_szDate, text.data(), n);
    *pLen = static_cast<int>(n);
    return m_szDate;
}
