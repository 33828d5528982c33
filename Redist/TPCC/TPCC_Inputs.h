// The inputs of the five TPC-C transactions, drawn from a job's own random
// generator in a fixed order, and the TPC-C last name of a number.
#pragma once

#include "KXRandom.h"
#include "KXString.h"
#include "KXXact.h"

#include <string>

// The last name of num (0..999): the syllables of its hundreds, tens and
// units digits. out is replaced.
void TPCC_LastName(int num, std::string& out);

// NURand(A, x, y) with the run constant 0: a = R(0, A) first, then b = R(x, y).
long TPCC_NURand(CRandom& random, long A, long x, long y);

// The warehouses of a benchmark scale: the scale truncated, or 0 when it is
// below 1 or beyond the 32-bit warehouse numbers.
long TPCC_WarehousesOfScale(double dScale);

constexpr int TPCC_MAX_OL_CNT = 15;
constexpr long TPCC_INVALID_ITEM = 100001;

struct TPCC_NEW_ORDER_INPUT {
    long m_lW_ID;
    long m_lD_ID;
    long m_lC_ID;
    long m_lO_OL_Cnt;
    long m_lRollback;              // 1: the last line names TPCC_INVALID_ITEM
    long m_lO_All_Local;
    char m_szToday[13];            // "%m/%d/%Y"
    long m_lI_ID[TPCC_MAX_OL_CNT];
    long m_lS_W_ID[TPCC_MAX_OL_CNT];
    long m_lS_Remote[TPCC_MAX_OL_CNT];
    long m_lOL_Qty[TPCC_MAX_OL_CNT];
    long m_lOL_W_ID[TPCC_MAX_OL_CNT];
    long m_lOL_D_ID[TPCC_MAX_OL_CNT];
    long m_lOL_Number[TPCC_MAX_OL_CNT];
};

struct TPCC_PAYMENT_INPUT {
    long m_lW_ID;
    long m_lD_ID;
    long m_lC_W_ID;
    long m_lC_D_ID;
    long m_lC_ID;                  // 0 when chosen by last name
    long m_lByName;
    std::string m_szC_Last;        // empty when chosen by number
    float m_fH_Amount;             // single precision, as the procedures take it
    double m_dH_Amount;            // the same draw in double precision
    char m_szH_Date[13];
};

struct TPCC_ORDER_STATUS_INPUT {
    long m_lW_ID;
    long m_lD_ID;
    long m_lC_ID;
    long m_lByName;
    std::string m_szC_Last;
};

struct TPCC_DELIVERY_INPUT {
    long m_lW_ID;
    long m_lO_Carrier_ID;
    char m_szToday[13];
};

struct TPCC_STOCK_LEVEL_INPUT {
    long m_lW_ID;
    long m_lD_ID;
    long m_lThreshold;
};

// Draws the inputs of one user. Each Draw... makes every draw of one
// execution, in the transaction's order, and returns 0 without drawing when
// SetUp has not succeeded.
class CTPCCInputs {
public:
    enum Rule {
        // Home warehouse from the user's slice when there are more warehouses
        // than users; Stock-Level draws its district.
        SLICED,
        // Home warehouse (user mod W) + 1; Stock-Level's district is
        // (user mod 10) + 1, not drawn.
        PER_USER
    };

    CTPCCInputs() = default;

    // W is dScale truncated. Fails, with a message in strError, when there is
    // less than one warehouse, or (SLICED) when the maximum user load is below 1.
    BOOL SetUp(double dScale, long nUserID, long nMaxUserLoad, Rule rule, KXString& strError);
    bool IsSetUp() const { return m_bSetUp; }
    long GetWarehouses() const { return m_lW; }

    BOOL DrawNewOrder(CRandom& random, TPCC_NEW_ORDER_INPUT& in) const;
    BOOL DrawPayment(CRandom& random, TPCC_PAYMENT_INPUT& in) const;
    BOOL DrawOrderStatus(CRandom& random, TPCC_ORDER_STATUS_INPUT& in) const;
    BOOL DrawDelivery(CRandom& random, TPCC_DELIVERY_INPUT& in) const;
    BOOL DrawStockLevel(CRandom& random, TPCC_STOCK_LEVEL_INPUT& in) const;

private:
    // The home warehouse (draws only when SLICED and W > U).
    long HomeWarehouse(CRandom& random) const;
    // Another warehouse than home, every one equally likely (W > 1).
    long RemoteWarehouse(CRandom& random, long lHome) const;
    // Customer by last name (60 %) or by number.
    void DrawCustomer(CRandom& random, long& lC_ID, long& lByName, std::string& szLast) const;

    bool m_bSetUp = false;
    Rule m_Rule = SLICED;
    long m_lW = 0;
    long m_lUser = 0;
    long m_lMaxUsers = 0;
};

// Starts one run of a transaction job: its timer, then the draws of the
// run's inputs from the job's generator; false (the timer ended with nothing
// done) when there are none.
template <typename Input>
bool TPCC_StartRun(CXact& job, const CTPCCInputs& inputs, BOOL (CTPCCInputs::*draw)(CRandom&, Input&) const,
                   Input& in)
{
    job.m_Timer.SetStartTime();
    if ((inputs.*draw)(job.GetRandomGenerator(), in))
        return true;
    job.m_Timer.SetEndTime(0, 0);
    return false;
}
