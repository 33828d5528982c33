/*
 * Keeps one contiguous byte array per column, with row n at n times the column's width. Bind
 * creates the arrays and gives OCI their addresses; a Row then writes its values in column order
 * through Next, which checks each slot. Bind must come before filling, since until then there are
 * no arrays and the values are dropped.
 */
#include "KXC_ORA8_Columns.h"

#include "COracle8Driver.h"
#include "KXC_ORA8_Statement.h"

#include <cstdio>
#include <cstring>

// m_Cuts is sized from the member, not from the parameter, which has been moved from by then.
CKXOraColumnArrays::CKXOraColumnArrays(std::vector<KXC_ORA8_COLUMN> columns, int nRows)
    : m_Columns(std::move(columns)), m_nRows(nRows), m_Cuts(m_Columns.size(), 0)
{
}

sword CKXOraColumnArrays::Bind(COracle8Driver& driver, OCIStmt* pStmt)
{
    // Made once, so binding again keeps the same addresses and contents. A column 51 wide with 100
    // rows takes 5100 bytes.
    if (m_Arrays.empty())
        for (const KXC_ORA8_COLUMN& c : m_Columns)
            m_Arrays.emplace_back(static_cast<size_t>(c.width) * static_cast<size_t>(m_nRows));
    for (size_t i = 0; i < m_Columns.size(); ++i) {
        const KXC_ORA8_COLUMN& c = m_Columns[i];
        OCIBind* bind = nullptr;
        // The width given as the value size is also OCI's step between array elements, so it must
        // match the offsets computed in Next.
        const sword status = OCIBindByName(pStmt, &bind, driver.m_pError, reinterpret_cast<const OraText*>(c.name),
                                           static_cast<sb4>(std::strlen(c.name)), m_Arrays[i].data(), c.width,
                                           c.type, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
        if (status != OCI_SUCCESS)
            return status;
    }
    return OCI_SUCCESS;
}

BOOL CKXOraColumnArrays::BindForLoad(CXact& job, OCIStmt* pStmt)
{
    COracle8Driver* driver = KXC_OracleDriver(job);
    if (!driver)
        return FALSE;
    const sword status = Bind(*driver, pStmt);
    if (status == OCI_SUCCESS)
        return TRUE;
    job.GetTimer().SetEndTime(0, 0);
    driver->HandleError(status, driver->m_pError, 0, 0);
    return FALSE;
}

void* CKXOraColumnArrays::Row::Next(ub2 type)
{
    // The column advances even when the value is refused, so one mismatch does not shift the
    // values after it.
    const size_t column = m_nColumn++;
    if (column >= m_arrays.m_Columns.size() || m_arrays.m_Arrays.empty() || m_nRow < 0 ||
        m_nRow >= m_arrays.m_nRows || m_arrays.m_Columns[column].type != type)
        return nullptr;
    return m_arrays.m_Arrays[column].data() + static_cast<size_t>(m_nRow) * m_arrays.m_Columns[column].width;
}

CKXOraColumnArrays::Row& CKXOraColumnArrays::Row::Int(int value)
{
    if (void* p = Next(SQLT_INT))
        std::memcpy(p, &value, sizeof value);
    return *this;
}

CKXOraColumnArrays::Row& CKXOraColumnArrays::Row::BigInt(long long value)
{
    const size_t column = m_nColumn;
    void* p = Next(SQLT_INT);
    // Without the width test, 8 bytes written into a 4-byte element would run over the next row.
    if (p && m_arrays.m_Columns[column].width == sizeof value)
        std::memcpy(p, &value, sizeof value);
    return *this;
}

CKXOraColumnArrays::Row& CKXOraColumnArrays::Row::Real(double value)
{
    if (void* p = Next(SQLT_FLT))
        std::memcpy(p, &value, sizeof value);
    return *this;
}

CKXOraColumnArrays::Row& CKXOraColumnArrays::Row::Text(const char* value)
{
    // Noted before Next moves on, to find the width and the cut counter.
    const size_t column = m_nColumn;
    if (void* p = Next(SQLT_STR)) {
        const size_t width = static_cast<size_t>(m_arrays.m_Columns[column].width);
        // snprintf returns the full length it wanted: at width 5, "abcde" gives 5, is stored as
        // "abcd" and counted, while "abcd" gives 4 and fits.
        if (std::snprintf(static_cast<char*>(p), width, "%s", value ? value : "") >= static_cast<int>(width))
            ++m_arrays.m_Cuts[column];
    }
    return *this;
}

CKXOraColumnArrays::Row& CKXOraColumnArrays::Row::Date(const struct tm& value)
{
    char text[50];
    // When strftime returns 0 the buffer's contents are unspecified, so an empty text is stored
    // instead.
    if (std::strftime(text, sizeof text, "%m/%d/%Y", &value) == 0)
        text[0] = '\0';
    return Text(text);
}
