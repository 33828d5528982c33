/*
 * Draws the random inputs of the five TPC-C transactions. SetUp must succeed first: it checks the
 * scale and user count and stores the rule by which a user gets a home warehouse, and the Draw
 * methods return FALSE without it. Each of them picks the home warehouse first and derives the
 * rest from it, with the caller's generator as the source of randomness. The methods are const, so
 * draws change only the generator and the output.
 */
#include "TPCC_Inputs.h"

#include "KXDateTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const char* const kSyllables[10] = {
    "BAR", "OUGHT", "ABLE", "PRI", "PRES", "ESE", "ANTI", "CALLY", "ATION", "EING"
};

// Today as "%m/%d/%Y", cut to the 13-byte buffers of the statements.
void Today(char (&out)[13])
{
    // A date such as 12/31/2024 takes 10 characters and a terminator, so it fits; snprintf would
    // cut anything longer.
    std::snprintf(out, sizeof out, "%s", kxDateTime::Now().Format(L"%m/%d/%Y").ToChar().c_str());
}

} // namespace

// Joins one syllable per decimal digit, hundreds first: 371 gives PRI, CALLY, OUGHT. Digits above
// the hundreds are ignored, and the unsigned conversion keeps the indexes within the table even
// for a negative number.
void TPCC_LastName(int num, std::string& out)
{
    const unsigned n = static_cast<unsigned>(num);
    out = kSyllables[n / 100 % 10];
    out += kSyllables[n / 10 % 10];
    out += kSyllables[n % 10];
}

// The OR of two draws favours values with many set bits, which makes the result non-uniform. The
// modulo brings it back into x..y: for A = 1023 and 1..3000, draws of 1023 and 3000 give 3071,
// then 71, then 72.
long TPCC_NURand(CRandom& random, long A, long x, long y)
{
    const auto a = static_cast<unsigned long long>(random.GetRandom(0L, A));
    const auto b = static_cast<unsigned long long>(random.GetRandom(x, y));
    return static_cast<long>((a | b) % static_cast<unsigned long long>(y - x + 1)) + x;
}

long TPCC_WarehousesOfScale(double dScale)
{
    // Fractions are dropped, so 2.9 gives 2. The upper bound keeps the cast within a 32-bit long,
    // and NaN fails the comparisons and gives 0.
    return dScale >= 1.0 && dScale < 2147483648.0 ? static_cast<long>(dScale) : 0;
}

BOOL CTPCCInputs::SetUp(double dScale, long nUserID, long nMaxUserLoad, Rule rule, KXString& strError)
{
    // Cleared first, so a failed call also disables the inputs of an earlier successful one.
    m_bSetUp = false;
    const long lW = TPCC_WarehousesOfScale(dScale);
    if (lW < 1) {
        strError.Format(L"The TPC-C transactions need at least one warehouse; the benchmark scale is %g.", dScale);
        return FALSE;
    }
    // Only the SLICED rule divides by the user count, so the other accepts any value.
    if (rule == SLICED && nMaxUserLoad < 1) {
        strError.Format(L"The TPC-C transactions need at least one user; the maximum user load is %ld.", nMaxUserLoad);
        return FALSE;
    }
    m_Rule = rule;
    m_lW = lW;
    m_lUser = nUserID;
    m_lMaxUsers = nMaxUserLoad;
    m_bSetUp = true;
    return TRUE;
}

long CTPCCInputs::HomeWarehouse(CRandom& random) const
{
    // With more warehouses than users, each user draws from a slice of its own. For 10 warehouses
    // and 4 users, user 1 gets 0 to 2.25, thus warehouses 1 to 3, and user 2 gets 3 to 4.5, thus 4
    // to 5. Where a bound is a whole number, neighbours share that warehouse. The slices assume
    // user numbers starting at 1.
    if (m_Rule == SLICED && static_cast<long long>(m_lW) > static_cast<long long>(m_lMaxUsers)) {
        // Each step in single precision: multiply first, then divide.
        const float fW1 = static_cast<float>(m_lW - 1);
        const float fU = static_cast<float>(m_lMaxUsers);
        const float fLoProduct = static_cast<float>(m_lUser - 1) * fW1;
        const float fHiProduct = static_cast<float>(m_lUser) * fW1;
        const float fLo = std::ceil(fLoProduct / fU);
        const float fHi = fHiProduct / fU;
        const long lLo = static_cast<int>(fLo);
        const long lHi = static_cast<int>(fHi);
        return random.GetRandom(lLo, lHi) + 1;
    }
    // Users go round the warehouses: with 5 of them, user 4 gets 5 and user 5 gets 1.
    return m_lUser % m_lW + 1;
}

long CTPCCInputs::RemoteWarehouse(CRandom& random, long lHome) const
{
    // Needs at least two warehouses, which the callers check. Drawing from one fewer and stepping
    // over the home keeps the choice even: with 5 warehouses and home 3, draws 1, 2, 3, 4 become
    // 1, 2, 4, 5.
    const long y = random.GetRandom(1L, m_lW - 1);
    return y >= lHome ? y + 1 : y;
}

void CTPCCInputs::DrawCustomer(CRandom& random, long& lC_ID, long& lByName, std::string& szLast) const
{
    // 60 of 100 draws select by last name, with the id set to 0; the others select by id and leave
    // the name empty.
    if (random.GetRandom(1L, 100L) <= 60) {
        lC_ID = 0;
        lByName = 1;
        TPCC_LastName(static_cast<int>(TPCC_NURand(random, 255, 0, 999)), szLast);
    } else {
        lC_ID = TPCC_NURand(random, 1023, 1, 3000);
        lByName = 0;
        szLast.clear();
    }
}

BOOL CTPCCInputs::DrawNewOrder(CRandom& random, TPCC_NEW_ORDER_INPUT& in) const
{
    if (!m_bSetUp)
        return FALSE;
    in = TPCC_NEW_ORDER_INPUT{};
    in.m_lW_ID = HomeWarehouse(random);
    in.m_lD_ID = random.GetRandom(1L, 10L);
    in.m_lC_ID = TPCC_NURand(random, 1023, 1, 3000);
    in.m_lO_OL_Cnt = random.GetRandom(5L, 15L);
    in.m_lRollback = random.GetRandom(1L, 100L);
    in.m_lO_All_Local = 1;
    Today(in.m_szToday);
    const long lLines = std::min<long>(in.m_lO_OL_Cnt, TPCC_MAX_OL_CNT);
    for (long i = 0; i < lLines; ++i) {
        in.m_lI_ID[i] = TPCC_NURand(random, 8191, 1, 100000);
        // One order in 100 gets an invalid item, and only in its last line, so the lines before it
        // are ordinary ones.
        if (i == in.m_lO_OL_Cnt - 1 && in.m_lRollback == 1)
            in.m_lI_ID[i] = TPCC_INVALID_ITEM;
        in.m_lS_W_ID[i] = in.m_lW_ID;
        in.m_lS_Remote[i] = 0;
        // One line in 100 is remote, and a single such line clears m_lO_All_Local for the whole
        // order. With one warehouse nothing is drawn here, so the random sequence differs from
        // that of larger scales.
        if (m_lW > 1 && random.GetRandom(1L, 100L) == 1) {
            in.m_lS_W_ID[i] = RemoteWarehouse(random, in.m_lW_ID);
            in.m_lS_Remote[i] = 1;
            in.m_lO_All_Local = 0;
        }
        in.m_lOL_Qty[i] = random.GetRandom(1L, 10L);
        in.m_lOL_W_ID[i] = in.m_lW_ID;
        in.m_lOL_D_ID[i] = in.m_lD_ID;
        in.m_lOL_Number[i] = i + 1;
    }
    return TRUE;
}

BOOL CTPCCInputs::DrawPayment(CRandom& random, TPCC_PAYMENT_INPUT& in) const
{
    if (!m_bSetUp)
        return FALSE;
    in.m_lW_ID = HomeWarehouse(random);
    in.m_lD_ID = random.GetRandom(1L, 10L);
    in.m_lC_D_ID = in.m_lD_ID;
    in.m_lC_W_ID = in.m_lW_ID;
    // The values 86 to 100, 15 in 100, give a customer of another warehouse, whose district is
    // drawn anew.
    if (m_lW > 1 && random.GetRandom(1L, 100L) > 85) {
        in.m_lC_D_ID = random.GetRandom(1L, 10L);
        in.m_lC_W_ID = RemoteWarehouse(random, in.m_lW_ID);
    }
    DrawCustomer(random, in.m_lC_ID, in.m_lByName, in.m_szC_Last);
    const long lCents = random.GetRandom(100L, 500000L);
    // Both amounts come from the same whole cents, 1.00 to 5000.00; the float is the less exact of
    // the two.
    in.m_fH_Amount = static_cast<float>(static_cast<float>(lCents) / 100.0);
    in.m_dH_Amount = lCents / 100.0;
    Today(in.m_szH_Date);
    return TRUE;
}

BOOL CTPCCInputs::DrawOrderStatus(CRandom& random, TPCC_ORDER_STATUS_INPUT& in) const
{
    if (!m_bSetUp)
        return FALSE;
    in.m_lW_ID = HomeWarehouse(random);
    in.m_lD_ID = random.GetRandom(1L, 10L);
    DrawCustomer(random, in.m_lC_ID, in.m_lByName, in.m_szC_Last);
    return TRUE;
}

BOOL CTPCCInputs::DrawDelivery(CRandom& random, TPCC_DELIVERY_INPUT& in) const
{
    if (!m_bSetUp)
        return FALSE;
    in.m_lW_ID = HomeWarehouse(random);
    in.m_lO_Carrier_ID = random.GetRandom(1L, 10L);
    Today(in.m_szToday);
    return TRUE;
}

BOOL CTPCCInputs::DrawStockLevel(CRandom& random, TPCC_STOCK_LEVEL_INPUT& in) const
{
    if (!m_bSetUp)
        return FALSE;
    in.m_lW_ID = HomeWarehouse(random);
    // Outside SLICED a user keeps one district: user 13 gets 13 % 10 + 1 = 4.
    in.m_lD_ID = m_Rule == SLICED ? random.GetRandom(1L, 10L) : m_lUser % 10 + 1;
    in.m_lThreshold = random.GetRandom(10L, 20L);
    return TRUE;
}
