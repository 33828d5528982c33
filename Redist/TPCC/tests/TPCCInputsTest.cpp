/*
 * Checks the TPC-C input generator against a scripted random source, so that both the drawn values
 * and the exact sequence of requested ranges are known. Each drawing test prepares a CTPCCInputs
 * for a scale and user, queues the results of the draws, runs one Draw method and compares the
 * recorded ranges and the filled structure. The order of queued values is thus part of what is
 * tested: an added, dropped or moved draw shifts every later value.
 */
#include "TPCC_Inputs.h"

#include <gtest/gtest.h>

#include <deque>
#include <regex>
#include <utility>
#include <vector>

namespace {

using Range = std::pair<long, long>;

// Returns queued values (the low bound once the queue is empty) and records
// every range asked for.
class ScriptedRandom : public CRandom {
public:
    // An empty script is enough where only the ranges matter, since each draw then yields its low
    // bound.
    explicit ScriptedRandom(std::deque<long> values = {}) : m_Values(std::move(values)) {}

    long GetRandom(long a, long b) override
    {
        // Recorded before the queue is looked at, so draws past the end of the script show up too.
        m_Calls.emplace_back(a, b);
        if (m_Values.empty())
            return a;
        const long v = m_Values.front();
        m_Values.pop_front();
        return v;
    }
    // The other ways to draw would bypass m_Calls, so using one fails the test.
    long GetRandom(long) override { ADD_FAILURE() << "GetRandom(n) used"; return 0; }
    int GetRandomInt(int) override { ADD_FAILURE() << "GetRandomInt used"; return 0; }
    int GetRandomInt(int, int) override { ADD_FAILURE() << "GetRandomInt used"; return 0; }

    std::deque<long> m_Values;
    std::vector<Range> m_Calls;
};

// Takes the user before the number of users. EXPECT is used because gtest's ASSERT macros need a
// function returning void; if SetUp fails, the draw methods return 0 and the callers' ASSERT_TRUE
// stops the test.
CTPCCInputs Prepared(double scale, long user, long users, CTPCCInputs::Rule rule = CTPCCInputs::SLICED)
{
    CTPCCInputs inputs;
    KXString error;
    EXPECT_TRUE(inputs.SetUp(scale, user, users, rule, error)) << error.ToChar();
    return inputs;
}

// Checks only the shape of the date, so the tests do not depend on the day they run.
bool IsDate(const char* text)
{
    return std::regex_match(text, std::regex("[0-9]{2}/[0-9]{2}/[0-9]{4}"));
}

} // namespace

TEST(TPCCLastName, SyllablesOfTheDigits)
{
    // 123 splits into 1, 2, 3: OUGHT, ABLE, PRI. 0 and 90 show that leading zeros still give a
    // syllable, BAR.
    const std::pair<int, const char*> cases[] = {
        {0, "BARBARBAR"}, {371, "PRICALLYOUGHT"}, {123, "OUGHTABLEPRI"},
        {999, "EINGEINGEING"}, {90, "BAREINGBAR"},
    };
    for (const auto& c : cases) {
        // Starts non-empty to show that the name replaces the old text rather than being appended.
        std::string out = "previous";
        TPCC_LastName(c.first, out);
        EXPECT_EQ(out, c.second) << c.first;
    }
}

TEST(TPCCNURand, DrawsAThenBAndFoldsIntoRange)
{
    ScriptedRandom random({255, 999});
    // The range 0..999 holds 1000 values, so 1023 % 1000 + 0 = 23.
    EXPECT_EQ(TPCC_NURand(random, 255, 0, 999), 23);   // 255 | 999 = 1023
    EXPECT_EQ(random.m_Calls, (std::vector<Range>{{0, 255}, {0, 999}}));

    // Here the low bound is 1: 8191 | 100000 = 106495, which folds to 6495 and becomes 6496.
    ScriptedRandom top({8191, 100000});
    EXPECT_EQ(TPCC_NURand(top, 8191, 1, 100000), ((8191 | 100000) % 100000) + 1);
}

TEST(TPCCInputs, HomeWarehouseSlices)
{
    struct Case {
        long W, U, u;
        bool draws;
        Range slice;      // when it draws
        long warehouse;   // when it does not
    };
    // With W <= U the warehouse is u mod W + 1, so users 10 and 20 of ten warehouses both get 1.
    // Otherwise the slice bounds fit (u - 1) * 99 / 10 rounded up and u * 99 / 10 truncated: user
    // 10 gets 89.1 and 99, hence 90 to 99.
    const Case cases[] = {
        {10, 20, 3, false, {}, 4},
        {10, 20, 10, false, {}, 1},
        {10, 20, 20, false, {}, 1},
        {100, 10, 1, true, {0, 9}, 0},
        {100, 10, 2, true, {10, 19}, 0},   // ceil(9.9), 19.8 truncated
        {100, 10, 10, true, {90, 99}, 0},
    };
    for (const Case& c : cases) {
        CTPCCInputs inputs = Prepared(static_cast<double>(c.W), c.u, c.U);
        // No script: the slice draw returns its low bound, which makes the expected warehouse
        // predictable.
        ScriptedRandom random;
        TPCC_STOCK_LEVEL_INPUT in;
        ASSERT_TRUE(inputs.DrawStockLevel(random, in));
        if (c.draws) {
            // Warehouse, district and threshold; without a slice the first of these is missing.
            ASSERT_EQ(random.m_Calls.size(), 3u);
            EXPECT_EQ(random.m_Calls[0], c.slice) << "W " << c.W << " u " << c.u;
            // The draw counts from 0 and warehouses from 1, hence the added 1.
            EXPECT_EQ(in.m_lW_ID, c.slice.first + 1);
        } else {
            ASSERT_EQ(random.m_Calls.size(), 2u);
            EXPECT_EQ(in.m_lW_ID, c.warehouse) << "W " << c.W << " u " << c.u;
        }
    }
}

TEST(TPCCInputs, ScaleIsTruncatedToWarehouses)
{
    // 2.9 distinguishes truncation from rounding, which would give 3.
    CTPCCInputs inputs = Prepared(2.9, 1, 1);
    EXPECT_EQ(inputs.GetWarehouses(), 2);
}

TEST(TPCCInputs, NewOrderDrawOrderWithRemoteLineAndInvalidItem)
{
    // W = 5, U = 5, user 2: home warehouse 3 without a draw.
    CTPCCInputs inputs = Prepared(5, 2, 5);
    ScriptedRandom random({
        4,              // district
        0, 7,           // customer: (0 | 7) % 3000 + 1
        5,              // lines
        1,              // rollback switch
        0, 41, 1, 3, 9, // line 1: item 42, remote, y = 3 >= home -> 4, quantity 9
        0, 1, 1, 1, 2,  // line 2: item 2, remote, y = 1 < home -> 1, quantity 2
        0, 2, 50, 3,    // line 3: item 3, local, quantity 3
        0, 3, 50, 4,    // line 4
        0, 4, 50, 5,    // line 5: drawn, then replaced by the invalid item
    });
    TPCC_NEW_ORDER_INPUT in;
    ASSERT_TRUE(inputs.DrawNewOrder(random, in));
    // An exhausted queue silently returns low bounds, so this check and the comparison of m_Calls
    // together show that the script fits the draws exactly.
    EXPECT_TRUE(random.m_Values.empty());

    const std::vector<Range> line = {{0, 8191}, {1, 100000}, {1, 100}};
    std::vector<Range> expected = {{1, 10}, {0, 1023}, {1, 3000}, {5, 15}, {1, 100}};
    for (int i = 0; i < 5; ++i) {
        expected.insert(expected.end(), line.begin(), line.end());
        // Only the two remote lines ask for another warehouse. The range is 1..4, one short of W,
        // because home is left out: values from home upward move up by one, so 3 becomes 4 while 1
        // stays.
        if (i < 2)
            expected.emplace_back(1, 4);
        expected.emplace_back(1, 10);
    }
    EXPECT_EQ(random.m_Calls, expected);

    EXPECT_EQ(in.m_lW_ID, 3);
    EXPECT_EQ(in.m_lD_ID, 4);
    EXPECT_EQ(in.m_lC_ID, 8);
    EXPECT_EQ(in.m_lO_OL_Cnt, 5);
    // One remote line is enough to clear the flag; here there are two.
    EXPECT_EQ(in.m_lO_All_Local, 0);
    EXPECT_TRUE(IsDate(in.m_szToday)) << in.m_szToday;
    // The fifth item would have been (0 | 4) + 1 = 5. Its supply warehouse and quantity keep their
    // drawn values.
    const long items[] = {42, 2, 3, 4, TPCC_INVALID_ITEM};
    const long supply[] = {4, 1, 3, 3, 3};
    const long remote[] = {1, 1, 0, 0, 0};
    const long qty[] = {9, 2, 3, 4, 5};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(in.m_lI_ID[i], items[i]) << i;
        EXPECT_EQ(in.m_lS_W_ID[i], supply[i]) << i;
        EXPECT_EQ(in.m_lS_Remote[i], remote[i]) << i;
        EXPECT_EQ(in.m_lOL_Qty[i], qty[i]) << i;
        EXPECT_EQ(in.m_lOL_W_ID[i], 3) << i;
        EXPECT_EQ(in.m_lOL_D_ID[i], 4) << i;
        EXPECT_EQ(in.m_lOL_Number[i], i + 1) << i;
    }
}

TEST(TPCCInputs, NewOrderWithOneWarehouseDrawsNoRemoteSwitch)
{
    CTPCCInputs inputs = Prepared(1, 1, 1);
    // The script ends after the header draws for district 1, customer 2 and six lines; the line
    // draws then return their low bounds.
    ScriptedRandom random({1, 0, 1, 6, 2});   // rollback switch 2: every item valid
    TPCC_NEW_ORDER_INPUT in;
    ASSERT_TRUE(inputs.DrawNewOrder(random, in));
    // Each line makes three draws: two for the item and one for the quantity. With no other
    // warehouse to choose, the remote switch is left out.
    ASSERT_EQ(random.m_Calls.size(), 5u + 6 * 3);
    // The third draw of each line must be the quantity; a remote switch would show as 1..100 here.
    for (size_t i = 5; i < random.m_Calls.size(); i += 3)
        EXPECT_EQ(random.m_Calls[i + 2], Range(1, 10));
    EXPECT_EQ(in.m_lO_All_Local, 1);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(in.m_lS_W_ID[i], 1);
        EXPECT_NE(in.m_lI_ID[i], TPCC_INVALID_ITEM);
    }
}

TEST(TPCCInputs, PaymentRemoteCustomerByName)
{
    CTPCCInputs inputs = Prepared(4, 4, 4);   // home warehouse 1
    // 86 selects a remote customer and 60 a choice by name. With 85 and 61 in the next test they
    // pin both thresholds from either side. The remote district is drawn before the remote
    // warehouse.
    ScriptedRandom random({7, 86, 2, 1, 60, 255, 999, 12345});
    TPCC_PAYMENT_INPUT in;
    ASSERT_TRUE(inputs.DrawPayment(random, in));
    EXPECT_EQ(random.m_Calls, (std::vector<Range>{{1, 10}, {1, 100}, {1, 10}, {1, 3}, {1, 100},
                                                  {0, 255}, {0, 999}, {100, 500000}}));
    EXPECT_EQ(in.m_lW_ID, 1);
    EXPECT_EQ(in.m_lD_ID, 7);
    EXPECT_EQ(in.m_lC_D_ID, 2);
    EXPECT_EQ(in.m_lC_W_ID, 2);   // y = 1 >= home
    EXPECT_EQ(in.m_lByName, 1);
    EXPECT_EQ(in.m_lC_ID, 0);
    // The digits 0, 2 and 3 give BAR, ABLE and PRI.
    EXPECT_EQ(in.m_szC_Last, "BARABLEPRI");   // 1023 % 1000 = 23
    // The division is done in double and narrowed afterwards; the expected value repeats that
    // order so that the floats can be compared exactly.
    EXPECT_EQ(in.m_fH_Amount, static_cast<float>(12345.0f / 100.0));
    EXPECT_DOUBLE_EQ(in.m_dH_Amount, 123.45);
    EXPECT_TRUE(IsDate(in.m_szH_Date)) << in.m_szH_Date;
}

TEST(TPCCInputs, PaymentLocalCustomerByNumber)
{
    CTPCCInputs inputs = Prepared(4, 2, 4);   // home warehouse 3
    ScriptedRandom random({5, 85, 61, 3, 4, 100});
    TPCC_PAYMENT_INPUT in;
    // A structure may be reused between runs, so a name left by an earlier draw must be cleared
    // when the customer is chosen by number.
    in.m_szC_Last = "stale";
    ASSERT_TRUE(inputs.DrawPayment(random, in));
    // A local customer takes the home warehouse and district, so no draws for them appear between
    // the two switches.
    EXPECT_EQ(random.m_Calls, (std::vector<Range>{{1, 10}, {1, 100}, {1, 100}, {0, 1023}, {1, 3000},
                                                  {100, 500000}}));
    EXPECT_EQ(in.m_lC_W_ID, 3);
    EXPECT_EQ(in.m_lC_D_ID, 5);
    EXPECT_EQ(in.m_lByName, 0);
    // 3 | 4 = 7, so the customer is 8.
    EXPECT_EQ(in.m_lC_ID, (3 | 4) % 3000 + 1);
    EXPECT_EQ(in.m_szC_Last, "");
    EXPECT_DOUBLE_EQ(in.m_dH_Amount, 1.0);
}

TEST(TPCCInputs, OrderStatusDeliveryAndStockLevelDrawOrder)
{
    // One object serves all three blocks because the draw methods are const; each block has its
    // own script.
    CTPCCInputs sliced = Prepared(20, 2, 2);   // warehouse from 10..19
    {
        ScriptedRandom random({12, 3, 61, 0, 5});
        TPCC_ORDER_STATUS_INPUT in;
        ASSERT_TRUE(sliced.DrawOrderStatus(random, in));
        EXPECT_EQ(random.m_Calls, (std::vector<Range>{{10, 19}, {1, 10}, {1, 100}, {0, 1023}, {1, 3000}}));
        EXPECT_EQ(in.m_lW_ID, 13);
        EXPECT_EQ(in.m_lD_ID, 3);
        EXPECT_EQ(in.m_lC_ID, 6);
    }
    {
        ScriptedRandom random({10, 7});
        TPCC_DELIVERY_INPUT in;
        ASSERT_TRUE(sliced.DrawDelivery(random, in));
        EXPECT_EQ(random.m_Calls, (std::vector<Range>{{10, 19}, {1, 10}}));
        EXPECT_EQ(in.m_lW_ID, 11);
        EXPECT_EQ(in.m_lO_Carrier_ID, 7);
        EXPECT_TRUE(IsDate(in.m_szToday)) << in.m_szToday;
    }
    {
        ScriptedRandom random({19, 9, 17});
        TPCC_STOCK_LEVEL_INPUT in;
        ASSERT_TRUE(sliced.DrawStockLevel(random, in));
        EXPECT_EQ(random.m_Calls, (std::vector<Range>{{10, 19}, {1, 10}, {10, 20}}));
        // The top of the slice, 19, reaches the last warehouse, 20.
        EXPECT_EQ(in.m_lW_ID, 20);
        EXPECT_EQ(in.m_lD_ID, 9);
        EXPECT_EQ(in.m_lThreshold, 17);
    }
}

TEST(TPCCInputs, PerUserRuleTakesWarehouseAndStockLevelDistrictFromTheUser)
{
    // More warehouses than users, yet no slice draw.
    CTPCCInputs inputs = Prepared(20, 13, 2, CTPCCInputs::PER_USER);
    ScriptedRandom random({15});
    TPCC_STOCK_LEVEL_INPUT in;
    ASSERT_TRUE(inputs.DrawStockLevel(random, in));
    EXPECT_EQ(random.m_Calls, (std::vector<Range>{{10, 20}}));
    EXPECT_EQ(in.m_lW_ID, 14);
    EXPECT_EQ(in.m_lD_ID, 4);
    EXPECT_EQ(in.m_lThreshold, 15);
}

TEST(TPCCInputs, UnusableScaleIsRejectedAndDrawsNothing)
{
    struct Case {
        double scale;
        long users;
        CTPCCInputs::Rule rule;
        const char* message;
    };
    // 0.9 truncates to no warehouse under either rule. The last case has enough warehouses but no
    // users to divide them among.
    const Case cases[] = {
        {0.0, 1, CTPCCInputs::SLICED, "at least one warehouse"},
        {0.9, 1, CTPCCInputs::PER_USER, "at least one warehouse"},
        {-3.0, 1, CTPCCInputs::SLICED, "at least one warehouse"},
        {5.0, 0, CTPCCInputs::SLICED, "at least one user"},
    };
    for (const Case& c : cases) {
        CTPCCInputs inputs;
        KXString error;
        EXPECT_FALSE(inputs.SetUp(c.scale, 1, c.users, c.rule, error));
        EXPECT_NE(error.ToChar().find(c.message), std::string::npos) << error.ToChar();
        EXPECT_FALSE(inputs.IsSetUp());

        ScriptedRandom random;
        TPCC_NEW_ORDER_INPUT no;
        TPCC_PAYMENT_INPUT pay;
        TPCC_ORDER_STATUS_INPUT os;
        TPCC_DELIVERY_INPUT del;
        TPCC_STOCK_LEVEL_INPUT sl;
        EXPECT_FALSE(inputs.DrawNewOrder(random, no));
        EXPECT_FALSE(inputs.DrawPayment(random, pay));
        EXPECT_FALSE(inputs.DrawOrderStatus(random, os));
        EXPECT_FALSE(inputs.DrawDelivery(random, del));
        EXPECT_FALSE(inputs.DrawStockLevel(random, sl));
        // A refused draw must leave the generator untouched, or the job's later draws would shift.
        EXPECT_TRUE(random.m_Calls.empty());
    }

    // Without the slice the user load is not used.
    CTPCCInputs perUser;
    KXString error;
    // The same load of 0 that fails under SLICED is accepted here.
    EXPECT_TRUE(perUser.SetUp(5.0, 1, 0, CTPCCInputs::PER_USER, error));
}
