// The five transactions on the scripted client: per transaction the calls,
// texts, binds and array sizes of its main path, and how it ends on the
// answers that make it give up, roll back or retry. Inputs come from the
// shared input code with scripted draws (one warehouse, one user).
#include "TPCCOraTestSupport.h"
#include "TPCC_ORA8_Date.h"
#include "WideCapture.h"

#include <algorithm>
#include <cstdio>

namespace {

using kxtest::Exactly;
using Value = si::Value;

// Passes four numbers whatever the format uses; snprintf ignores arguments left over. A result
// longer than 511 characters would be cut, so a longer statement needs a larger buffer.
std::string Format(const char* format, int a, int b = 0, int c = 0, int d = 0)
{
    char text[512];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

// The item query of a district: fifteen SELECTs.
std::string ItemQuery(int district)
{
    std::string query;
    for (int i = 0; i < 15; ++i) {
        if (i > 0)
            query += " UNION ALL ";
        query += Format("SELECT %d,C_Stock.rowid,i_price,i_name,i_data,s_dist_%02d,s_data,s_quantity \t\t\t\tFROM "
                        "C_Item, C_Stock WHERE i_id = :%d AND s_w_id = :%d AND s_i_id = i_id ",
                        i, district, i + 10, i + 30);
    }
    return query;
}

// Ten SELECTs, the district for every %d.
std::string PerDistrict(const char* format)
{
    // The district is handed over three times because both formats used with it, kNewOrders and
    // kSums, hold three %d.
    std::string text;
    for (int d = 1; d <= 10; ++d)
        text += (d > 1 ? " UNION ALL " : "") + Format(format, d, d, d);
    return text;
}

const char kNewOrderCall[] =
    "BEGIN C_SP_New_Order (:w_id, :d_id, :c_id, :o_ol_cnt, :o_all_local, :c_discount, :c_last, :c_credit, :d_tax, "
    ":w_tax, :o_id, :retry, TO_DATE(:cr_date,'mm/dd/YY')); END; ";
// The DECODE refills the stock when fewer than 10 would remain. With 12 in stock and 5 ordered,
// 12-5-10 is negative, so 91 is added and 98 remain; with 20 in stock the result is 15. The
// quantity appears under one bind name in several places.
const char kStockUpdate[] =
    "UPDATE C_Stock Set s_order_cnt = s_order_cnt +1, s_ytd = s_ytd +:ol_quantity, s_remote_cnt = s_remote_cnt + "
    ":s_remote, s_quantity = s_quantity - :ol_quantity + DECODE(SIGN(s_quantity-:ol_quantity-10),-1,91,0) WHERE "
    "s_i_id = :ol_i_id AND s_w_id = :ol_supply_w_id";
const char kLineInsert[] =
    "INSERT INTO C_Order_Line (ol_o_id,ol_d_id,ol_w_id,ol_number,ol_delivery_d,ol_i_id,ol_supply_w_id,ol_quantity,"
    "ol_amount,ol_dist_info) VALUES (:ol_o_id, :ol_d_id, :ol_w_id, :ol_number, :null_date, :ol_i_id, "
    ":ol_supply_w_id, :ol_quantity, :ol_amount, :ol_dist_info)";
// The %s takes the procedure's name, since the variants by number and by name share one parameter
// list. Call fills it in.
const char kPaymentCall[] =
    "BEGIN %s (:w_id, :d_id, :c_w_id, :c_d_id, :c_id, :byln, :h_amount, :c_last, :w_street_1, :w_street_2, "
    ":w_city, :w_state, :w_zip, :d_street_1, :d_street_2, :d_city, :d_state, :d_zip, :c_first, :c_middle, "
    ":c_street_1, :c_street_2, :c_city, :c_state, :c_zip, :c_phone, :c_since_base, :c_credit, :c_credit_lim, "
    ":c_discount, :c_balance, :c_data, :retry, TO_DATE(:cr_date,'mm/dd/YY')); END; ";
const char kOrderStatusCall[] = "BEGIN %s (:w_id, :d_id, :c_id, :byln, :c_last, :c_first, :c_middle, :c_balance, "
                                ":o_id, :o_entry_d_base, :o_cr_id, :o_ol_cnt ); END; ";
const char kOrderLines[] = "SELECT ol_i_id, ol_supply_w_id, ol_quantity, ol_amount, ol_delivery_d FROM C_Order_Line "
                           "WHERE ol_d_id = :d_id AND ol_w_id = :w_id AND ol_o_id = :o_id ";
// The district is written into the text and returned as the first column, so the row tells which
// district it belongs to. The rownum condition limits a district to one order, and the two rowids
// let the later delete and update go straight to their rows.
const char kNewOrders[] =
    "SELECT %d, no_o_id, C_New_Order.rowid, o_c_id, C_Order.rowid \t\tFROM C_New_Order, C_Order WHERE no_w_id = "
    ":w_id AND no_d_id = %d AND o_w_id = :w_id \t\tAND o_d_id = %d AND o_id = no_o_id AND rownum <= 1 ";
const char kDelete[] = "DELETE FROM C_New_Order WHERE rowid = :no_rowid";
const char kCarrier[] = "UPDATE C_Order SET o_carrier_id = :carrier_id WHERE rowid = :o_rowid";
const char kStamp[] = "UPDATE C_Order_Line SET ol_delivery_d = TO_DATE(:cr_date,'mm/dd/YY') WHERE ol_w_id = :w_id "
                      "AND ol_d_id = :d_id AND ol_o_id = :o_id";
// Here the district is a bind with a number in its name, :d_id1 to :d_id10. It is also selected,
// because the sums of a UNION ALL need not arrive in district order.
const char kSums[] = "SELECT :d_id%d, SUM(ol_amount) FROM C_Order_Line \t\t\tWHERE ol_w_id = :w_id AND ol_d_id = "
                     ":d_id%d AND ol_o_id = :o_id%d ";
const char kCredit[] = "UPDATE C_Customer SET c_balance = c_balance + :amt, c_delivery_cnt = c_delivery_cnt + 1 "
                       "WHERE c_w_id = :w_id AND c_d_id = :d_id AND c_id = :c_id";
const char kStockLevelCall[] = "BEGIN C_SP_Stock_Level (:w_id, :d_id, :threshold, :low_stock); END; ";

// A procedure call text with the procedure's name.
std::string Call(const char* format, const char* procedure)
{
    // The buffer has to hold the longest call text, the one of Payment, with the name filled in;
    // anything longer would be cut and match no statement.
    char text[1024];
    std::snprintf(text, sizeof text, format, procedure);
    return text;
}

// Joins the parts in order: {3} and {5, 50} give 3, 5, 50. The order must be that in which the
// input code draws, because the scripted generator hands the values out one by one.
std::deque<long> Draws(std::initializer_list<std::deque<long>> parts)
{
    std::deque<long> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Runs a transaction through a whole job cycle with scripted random numbers and captured output.
// Its Executes hides the one of the base class, so the reads of the loaded scale do not disturb
// counts and indexes.
class TPCCOraTransaction : public tpccora::PluginTest {
protected:
    // The executes of the run's work, the reads of the loaded scale aside.
    static std::vector<si::Call> Executes() { return oraplugin::WorkJournal(si::CallKind::Execute); }

    // One cycle of the job with the draws queued; the result of Execute.
    BOOL Run(int id, std::deque<long> draws)
    {
        CXact& job = Job(id);
        job.SetUserID(1);
        job.SetMaxUserLoad(1);
        // The draws must be queued before the cycle starts, since the job takes its inputs from
        // this generator.
        m_Random.m_Values = std::move(draws);
        job.SetRandomGenerator(&m_Random);
        job.SetResultsFile(&m_Out.Stream());
        job.SetOutputResults(TRUE);
        const kxtest::JobCycleResult result = Cycle(job);
        // Generator and output stream belong to this class, whose members are destroyed before
        // those of the base. Taking the pointers back keeps the job from holding them past that
        // point.
        job.SetRandomGenerator(nullptr);
        job.SetResultsFile(nullptr);
        // A leftover draw means that the job asked for fewer inputs than the test planned, so the
        // later values may have served for something else.
        EXPECT_TRUE(m_Random.m_Values.empty()) << m_Random.m_Values.size() << " draws left";
        EXPECT_TRUE(result.preBenchmark) << ::testing::PrintToString(errors.Messages());
        // True only if the cycle executed the job exactly once and that run succeeded.
        return result.execute.size() == 1 && result.execute[0];
    }

    // The executes of one text.
    static std::vector<si::Call> Of(const std::string& sql)
    {
        // Compares whole texts and keeps the order of the journal. An empty result means the
        // statement was not sent.
        std::vector<si::Call> calls;
        for (const si::Call& call : Executes())
            if (call.sql == sql)
                calls.push_back(call);
        return calls;
    }
    static long long Int(const si::Call& call, size_t i, const char* name)
    {
        // A missing bind is reported and read as -1, so the test goes on without touching a null
        // pointer. Text does the same with an empty string.
        const si::BoundValue* v = call.Bound(i, name);
        EXPECT_TRUE(v) << name << " of iteration " << i;
        return v ? v->value.AsInt() : -1;
    }
    static std::string Text(const si::Call& call, size_t i, const char* name)
    {
        const si::BoundValue* v = call.Bound(i, name);
        EXPECT_TRUE(v) << name << " of iteration " << i;
        return v ? v->value.AsText() : std::string();
    }
    std::vector<std::wstring> Lines() const
    {
        // A newline at the very end does not add a line. An empty last entry therefore means that
        // the job wrote a blank line.
        std::vector<std::wstring> lines;
        std::wistringstream in(m_Out.str());
        for (std::wstring line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Both objects must outlive the cycle, as the job works on them by pointer.
    kxtest::ScriptedRandom m_Random;
    kxtest::WideCapture m_Out;
};

// ---------------------------------------------------------------------------
// New-Order: district 3, customer 42, five lines of items 100.. 104 with
// quantities 1.. 5.

class TPCCOraNewOrder : public TPCCOraTransaction {
protected:
    static std::deque<long> Order(long rollback, long lines = 5)
    {
        std::deque<long> draws = Draws({{3}, Exactly(42), {lines, rollback}});
        for (long i = 0; i < lines; ++i)
            draws = Draws({draws, Exactly(100 + i, 100000), {i + 1}});
        return draws;
    }
    // The row of line i: price 2.5 + i, texts with i in them.
    static si::Row ItemRow(int i, bool original = false)
    {
        // The columns follow the item query: line index, stock rowid, price, name, item data,
        // district text, stock data, quantity. With original set, both data columns contain
        // ORIGINAL, which is what the brand mark B in the output depends on.
        return {i, "ROWID" + std::to_string(i), 2.5 + i, "ITEM" + std::to_string(i),
                original ? "xORIGINALx" : "data", "DIST" + std::to_string(i), original ? "ORIGINAL" : "sdata",
                50 + i};
    }
    static void Procedure()
    {
        // Discount and taxes are sums of powers of two, so they are held exactly and the expected
        // total has no rounding from them.
        si::On(kNewOrderCall)
            .Out(":o_id", 3001)
            .Out(":c_discount", 0.25)
            .Out(":c_last", "OUGHTABLEPRI")
            .Out(":c_credit", "GC")
            .Out(":d_tax", 0.125)
            .Out(":w_tax", 0.0625);
    }
};

TEST_F(TPCCOraNewOrder, MainPathFromCallToCommit)
{
    Procedure();
    si::On(ItemQuery(3)).Rows({ItemRow(0, true), ItemRow(1), ItemRow(2), ItemRow(3), ItemRow(4)});
    ASSERT_TRUE(Run(801, Order(50))) << ::testing::PrintToString(errors.Messages());

    const std::vector<si::Call> calls = Executes();
    // An ASSERT, because the checks below index the four calls.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].sql, kNewOrderCall);
    // Unlike the schema jobs, the call does not commit with its execute. The transaction stays
    // open over all four statements and ends with the one commit counted below.
    EXPECT_EQ(calls[0].mode, static_cast<ub4>(OCI_DEFAULT));
    EXPECT_EQ(Int(calls[0], 0, ":w_id"), 1);
    EXPECT_EQ(Int(calls[0], 0, ":d_id"), 3);
    EXPECT_EQ(Int(calls[0], 0, ":c_id"), 42);
    EXPECT_EQ(Int(calls[0], 0, ":o_ol_cnt"), 5);
    // Is 1 because the five lines are supplied by warehouse 1, the home warehouse; s_remote is 0
    // for the same reason.
    EXPECT_EQ(Int(calls[0], 0, ":o_all_local"), 1);
    EXPECT_EQ(calls[1].sql, kStockUpdate);
    // One execute carries the five lines as an array, so there is a single call with five
    // iterations rather than five calls.
    EXPECT_EQ(calls[1].iters, 5u);
    EXPECT_EQ(calls[2].sql, ItemQuery(3));
    // For the query the count is the number of rows fetched, one per order line.
    EXPECT_EQ(calls[2].iters, 5u);
    EXPECT_EQ(calls[3].sql, kLineInsert);
    EXPECT_EQ(calls[3].iters, 5u);
    EXPECT_EQ(calls[3].rowoff, 0u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Int(calls[1], i, ":ol_i_id"), 100 + i);
        EXPECT_EQ(Int(calls[1], i, ":ol_supply_w_id"), 1);
        EXPECT_EQ(Int(calls[1], i, ":ol_quantity"), i + 1);
        EXPECT_EQ(Int(calls[1], i, ":s_remote"), 0);
        EXPECT_EQ(Int(calls[3], i, ":ol_o_id"), 3001);
        EXPECT_EQ(Int(calls[3], i, ":ol_d_id"), 3);
        EXPECT_EQ(Int(calls[3], i, ":ol_w_id"), 1);
        EXPECT_EQ(Int(calls[3], i, ":ol_number"), i + 1);
        EXPECT_EQ(Int(calls[3], i, ":ol_i_id"), 100 + i);
        // Amount is quantity times price: for i = 2 that is 3 * 4.5 = 13.5.
        EXPECT_EQ(calls[3].Bound(i, ":ol_amount")->value.AsFloat(), (i + 1) * (2.5 + i));
        EXPECT_EQ(Text(calls[3], i, ":ol_dist_info"), "DIST" + std::to_string(i));
        // A line not yet delivered gets this fixed date instead of NULL.
        EXPECT_EQ(calls[3].Bound(i, ":null_date")->value, Value::DateTime(1899, 1, 1));
    }
    // Lines 5 to 14 of the item query compare with NULL.
    EXPECT_EQ(Int(calls[2], 0, ":14"), 104);
    EXPECT_EQ(Int(calls[2], 0, ":34"), 1);
    // A comparison with NULL is not true in SQL, so the ten unused SELECTs yield no row. The text
    // can keep its fifteen parts whatever the number of lines.
    EXPECT_TRUE(calls[2].Bound(0, ":15")->value.IsNull());
    EXPECT_TRUE(calls[2].Bound(0, ":44")->value.IsNull());
    EXPECT_EQ(Count(si::CallKind::Commit), 1u);
    EXPECT_EQ(Count(si::CallKind::Rollback), 0u);

    CXact& job = Job(801);
    EXPECT_EQ(job.m_Timer.GetRows(), 1);
    // The 12 and the 2 are the lengths of the returned last name OUGHTABLEPRI and credit GC, so
    // the count changes with the texts the procedure returns.
    EXPECT_EQ(job.m_Timer.GetBytes(), 658 + 12 + 2);
    const std::vector<std::wstring> lines = Lines();
    ASSERT_EQ(lines.size(), 6u);
    double sum = 0;
    // The amounts 2.5, 7, 13.5, 22 and 32.5 add up to 77.5. Discount and taxes make the factor
    // 0.75 * 1.1875 = 0.890625, so the total is 69.0234375. It is written through a stream of the
    // same kind as the job's, which rounds the digits alike.
    for (int i = 0; i < 5; ++i)
        sum += static_cast<float>((i + 1) * (2.5 + i));
    std::wostringstream head;
    head << L"3001\t0.0625\t0.125\t0.25\tOUGHTABLEPRI\tGC\t" << static_cast<double>(0.75f * 1.1875f) * sum;
    EXPECT_EQ(lines[0], head.str());
    EXPECT_EQ(lines[1], L"2.5\t2.5\t50\tITEM0\tB");
    EXPECT_EQ(lines[3], L"13.5\t4.5\t52\tITEM2\tG");
}

TEST_F(TPCCOraNewOrder, RowsComeBackInLineOrder)
{
    Procedure();
    // The rows arrive as 2, 0, 1, 4, 3. Amount and district text must go to the line named in the
    // first column and not to the position of the row.
    si::On(ItemQuery(3)).Rows({ItemRow(2), ItemRow(0), ItemRow(1), ItemRow(4), ItemRow(3)});
    ASSERT_TRUE(Run(801, Order(50)));
    const std::vector<si::Call> inserts = Of(kLineInsert);
    ASSERT_EQ(inserts.size(), 1u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Text(inserts[0], i, ":ol_dist_info"), "DIST" + std::to_string(i));
        EXPECT_EQ(inserts[0].Bound(i, ":ol_amount")->value.AsFloat(), (i + 1) * (2.5 + i));
    }
    EXPECT_EQ(Lines()[3], L"13.5\t4.5\t52\tITEM2\tG");
}

TEST_F(TPCCOraNewOrder, PlannedInvalidItemRollsBackAsDone)
{
    Procedure();
    // Four rows for five lines: the last item does not exist. Together with the draw of 1 this is
    // the planned case, so the run counts as successful although it ends in a rollback.
    si::On(ItemQuery(3)).Rows({ItemRow(0), ItemRow(1), ItemRow(2), ItemRow(3)});
    EXPECT_TRUE(Run(801, Order(1)));
    // The last line's item is replaced by 100001, one above the range the items are drawn from.
    // The stock update has already been sent with it by the time the query shows the item missing,
    // which is why a rollback is needed.
    EXPECT_EQ(Int(Of(kStockUpdate).at(0), 4, ":ol_i_id"), 100001);
    EXPECT_TRUE(Of(kLineInsert).empty());
    EXPECT_EQ(Count(si::CallKind::Commit), 0u);
    EXPECT_EQ(Count(si::CallKind::Rollback), 1u);
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"Order had invalid item number"});
    // No row is counted for an order that was rolled back, even though Execute returned true.
    EXPECT_EQ(Job(801).m_Timer.GetRows(), 0);
    EXPECT_TRUE(Messages(ERROR_LEVEL).empty());
}

TEST_F(TPCCOraNewOrder, AnotherMissingItemFails)
{
    Procedure();
    // Again four rows, but no rollback was planned and the missing line is in the middle. Its
    // item, 100 + 2, is named in the message and the run fails.
    si::On(ItemQuery(3)).Rows({ItemRow(0), ItemRow(1), ItemRow(3), ItemRow(4)});
    EXPECT_FALSE(Run(801, Order(50)));
    EXPECT_EQ(Messages(ERROR_LEVEL), std::vector<std::string>{"New Order: Item 102 does not exist."});
    EXPECT_EQ(Count(si::CallKind::Rollback), 1u);
    EXPECT_EQ(Count(si::CallKind::Commit), 0u);
}

// A line whose row is missing among as many rows as lines (a duplicated
// row): the present lines are inserted run by run, then the order is
// rolled back.
TEST_F(TPCCOraNewOrder, AbsentLineInsertsRunsThenRollsBack)
{
    Procedure();
    si::On(ItemQuery(3)).Rows({ItemRow(0), ItemRow(1), ItemRow(1), ItemRow(3), ItemRow(4)});
    EXPECT_FALSE(Run(801, Order(50)));
    const std::vector<si::Call> inserts = Of(kLineInsert);
    ASSERT_EQ(inserts.size(), 2u);
    EXPECT_EQ(inserts[0].rowoff, 0u);
    EXPECT_EQ(inserts[0].iters, 2u);
    EXPECT_EQ(inserts[1].rowoff, 3u);
    EXPECT_EQ(inserts[1].iters, 5u);
    EXPECT_EQ(Int(inserts[1], 0, ":ol_number"), 4);
    EXPECT_EQ(Int(inserts[1], 1, ":ol_number"), 5);
    EXPECT_EQ(Messages(ERROR_LEVEL), std::vector<std::string>{"New Order: Item 102 does not exist."});
    EXPECT_EQ(Count(si::CallKind::Rollback), 1u);
    EXPECT_EQ(Count(si::CallKind::Commit), 0u);
}

TEST_F(TPCCOraNewOrder, ProcedureIsTriedTenTimes)
{
    // Nine deadlocks that apply once each, then the good answer: the tenth try is the last one
    // allowed and still succeeds. A failed try is followed by a rollback, hence nine rollbacks and
    // one commit.
    for (int i = 0; i < 9; ++i)
        si::On(kNewOrderCall).Once().Error(60, "deadlock detected while waiting for resource");
    Procedure();
    si::On(ItemQuery(3)).Rows({ItemRow(0), ItemRow(1), ItemRow(2), ItemRow(3), ItemRow(4)});
    EXPECT_TRUE(Run(801, Order(50)));
    EXPECT_EQ(Of(kNewOrderCall).size(), 10u);
    EXPECT_EQ(Count(si::CallKind::Rollback), 9u);
    EXPECT_EQ(Count(si::CallKind::Commit), 1u);
    EXPECT_TRUE(Messages(ERROR_LEVEL).empty());

    si::Reset();
    errors.records.clear();
    // Without Once the deadlock repeats for good. The job stops after ten calls and ten rollbacks
    // and sends no stock update.
    si::On(kNewOrderCall).Error(60, "deadlock detected while waiting for resource");
    EXPECT_FALSE(Run(801, Order(50)));
    EXPECT_EQ(Of(kNewOrderCall).size(), 10u);
    EXPECT_TRUE(Of(kStockUpdate).empty());
    EXPECT_EQ(Count(si::CallKind::Rollback), 10u);
    const std::vector<std::string> messages = Messages(ERROR_LEVEL);
    // Two messages for ten failed tries, the last of which names the limit; the failed tries are
    // not reported one by one.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "New Order Timed Out after 10 tries ");
}

TEST_F(TPCCOraNewOrder, ProcedureWithoutDataFails)
{
    // Missing data is not a conflict: the call is not repeated, and the open transaction is rolled
    // back.
    si::On(kNewOrderCall).Status(OCI_NO_DATA);
    EXPECT_FALSE(Run(801, Order(50)));
    EXPECT_EQ(Of(kNewOrderCall).size(), 1u);
    EXPECT_TRUE(Of(kStockUpdate).empty());
    EXPECT_EQ(Count(si::CallKind::Rollback), 1u);
    ASSERT_FALSE(Messages(ERROR_LEVEL).empty());
    EXPECT_NE(Messages(ERROR_LEVEL)[0].find("could not be found"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Payment: district 4, by name PRICALLYOUGHT (371) or customer 42, 123.45.

TEST_F(TPCCOraTransaction, PaymentByNameShowsWhatTheProcedureReturned)
{
    const std::string byName = Call(kPaymentCall, "C_SP_Payment_Name");
    si::On(byName)
        .Out(":c_id", 17)
        .Out(":c_first", "ALICE")
        .Out(":c_middle", "OE")
        .Out(":w_street_1", "W1")
        .Out(":d_city", "DCITY")
        .Out(":c_since_base", Value::DateTime(2024, 3, 15))
        .Out(":c_credit", "BC")
        .Out(":c_balance", -10.5)
        .Out(":c_data", "17 4 1 4 1 123.45|data");
    // Draws: district, 10 for the search by name, two values for the last name, and the amount in
    // cents. The digits of 371 stand for PRI, CALLY and OUGHT; 12345 becomes 123.45.
    ASSERT_TRUE(Run(802, Draws({{4}, {10}, {0, 371}, {12345}}))) << ::testing::PrintToString(errors.Messages());
    const std::vector<si::Call> calls = Executes();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].sql, byName);
    // By name the customer number goes in as 0 and the procedure returns the real one, 17, which
    // is what the output shows.
    EXPECT_EQ(Int(calls[0], 0, ":c_id"), 0);
    EXPECT_EQ(Int(calls[0], 0, ":byln"), 1);
    EXPECT_EQ(Int(calls[0], 0, ":c_w_id"), 1);
    EXPECT_EQ(Int(calls[0], 0, ":c_d_id"), 4);
    EXPECT_EQ(Text(calls[0], 0, ":c_last"), "PRICALLYOUGHT");
    // 123.45 has no exact binary form, so the amount is compared as a float with tolerance.
    EXPECT_FLOAT_EQ(static_cast<float>(calls[0].Bound(0, ":h_amount")->value.AsFloat()), 123.45f);
    // The procedure commits its own work.
    EXPECT_EQ(Count(si::CallKind::Commit), 0u);
    EXPECT_EQ(Count(si::CallKind::Rollback), 0u);
    const std::vector<std::wstring> lines = Lines();
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines[0], L"1  ");
    EXPECT_EQ(lines[1], L"C_ID 17");
    EXPECT_EQ(lines[6], L"C_LAST PRICALLYOUGHT");
    EXPECT_EQ(lines[7], L"W_S1 W1");
    EXPECT_EQ(lines[14], L"D_CITY DCITY");
    EXPECT_EQ(lines[23], L"C_SINCE 03-15-2024");
    EXPECT_EQ(lines[24], L"C_CREDIT BC");
    EXPECT_EQ(lines[27], L"C_BALANCE -10.5");
    EXPECT_EQ(lines[28], L"C_SDATA17 4 1 4 1 123.45|data");
    EXPECT_EQ(lines[29], L"");
    // The 13 is the last name's length, and 5, 2, 2, 5, 2 and 22 are those of ALICE, OE, W1,
    // DCITY, BC and the customer data. Outputs that were not scripted, such as the phone, add
    // nothing.
    EXPECT_EQ(Job(802).m_Timer.GetBytes(), 20 + 13 + 5 + 2 + 2 + 5 + 2 + 22 + 7);
}

TEST_F(TPCCOraTransaction, PaymentForAMissingCustomerIsAWarning)
{
    // The procedure's "no data" as a status or as its error: a warning, and
    // the payment counts as done with what it has.
    const struct {
        const char* what;
        bool byName;
        bool asError;
        std::deque<long> draws;
        const char* warning;
    } cases[] = {
        {"by number, status 100", false, false, Draws({{4}, {70}, Exactly(42), {12345}}),
         "Customer with warehouse = 1, district = 4 and customer = 42 could not be found."},
        {"by name, error 1403", true, true, Draws({{4}, {10}, {0, 371}, {12345}}),
         "Customer with warehouse = 1, district = 4 and last name = 'PRICALLYOUGHT' could not be found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Journal, messages and captured output are cleared for each case, since the checks count
        // them from zero.
        si::Reset();
        errors.records.clear();
        m_Out.str(L"");
        const std::string call = Call(kPaymentCall, c.byName ? "C_SP_Payment_Name" : "C_SP_Payment_ID");
        if (c.asError)
            si::On(call).Error(1403, "no data found");
        else
            si::On(call).Status(OCI_NO_DATA);
        // True although no customer was found: the payment counts as one row and its output is
        // complete, with the returned fields left empty.
        EXPECT_TRUE(Run(802, c.draws));
        EXPECT_EQ(Of(call).size(), 1u);
        EXPECT_EQ(Messages(WARNING_LEVEL), std::vector<std::string>{c.warning});
        EXPECT_TRUE(Messages(ERROR_LEVEL).empty());
        // The procedure keeps its transaction: the job neither commits nor
        // rolls back.
        EXPECT_EQ(Count(si::CallKind::Rollback), 0u);
        EXPECT_EQ(Count(si::CallKind::Commit), 0u);
        const std::vector<std::wstring> lines = Lines();
        ASSERT_EQ(lines.size(), 30u);
        EXPECT_EQ(lines[4], L"C_FIRST ");
        EXPECT_EQ(lines[23], L"C_SINCE ");
        EXPECT_EQ(lines[28], L"C_SDATA");
        EXPECT_EQ(Job(802).m_Timer.GetRows(), 1);
        // The last name adds its 13 characters even here, because by name it is an input and does
        // not depend on the answer.
        EXPECT_EQ(Job(802).m_Timer.GetBytes(), c.byName ? 20 + 13 : 20);
    }
}

TEST_F(TPCCOraTransaction, AFailedPaymentLeavesTheTransactionToTheProcedure)
{
    const std::string byID = Call(kPaymentCall, "C_SP_Payment_ID");
    // A real error, unlike missing data, fails the run: statement and Oracle text are reported,
    // and nothing is printed or counted.
    si::On(byID).Error(60, "deadlock detected while waiting for resource");
    EXPECT_FALSE(Run(802, Draws({{4}, {70}, Exactly(42), {12345}})));
    EXPECT_EQ(Messages(ERROR_LEVEL), (std::vector<std::string>{"Payment : Statement ByID OCIStmtExecute",
                                                               "ORA-00060: deadlock detected while waiting for resource"}));
    EXPECT_EQ(Count(si::CallKind::Rollback), 0u);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(Job(802).m_Timer.GetRows(), 0);
}

// ---------------------------------------------------------------------------
// Order-Status: district 2, by name BARBARBAR (0) or customer 42.

class TPCCOraOrderStatus : public TPCCOraTransaction {
protected:
    static std::string StatusCall(const char* procedure) { return Call(kOrderStatusCall, procedure); }
    static std::vector<si::Row> OrderLines(int n)
    {
        std::vector<si::Row> rows;
        // Odd lines have no delivery date, so both forms of the last output column occur.
        for (int i = 0; i < n; ++i)
            rows.push_back({1000 + i, 1, 5, 9.5, i % 2 ? Value::Null() : Value::DateTime(2024, 1, 2)});
        return rows;
    }
};

TEST_F(TPCCOraOrderStatus, ByNameFetchesTheOrdersLines)
{
    // The carrier is NULL, as for an order not yet delivered. The output then shows "Null -1"
    // instead of a number.
    si::On(StatusCall("C_SP_Order_Status_Name"))
        .Out(":c_id", 2077)
        .Out(":c_first", "BOB")
        .Out(":c_middle", "OE")
        .Out(":c_balance", 12.5)
        .Out(":o_id", 2999)
        .Out(":o_entry_d_base", Value::DateTime(2024, 1, 1))
        .Out(":o_cr_id", Value::Null())
        .Out(":o_ol_cnt", 7);
    si::On(kOrderLines).Rows(OrderLines(7));
    ASSERT_TRUE(Run(803, Draws({{2}, {10}, {0, 0}}))) << ::testing::PrintToString(errors.Messages());
    const std::vector<si::Call> calls = Executes();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(Text(calls[0], 0, ":c_last"), "BARBARBAR");
    EXPECT_EQ(Int(calls[0], 0, ":byln"), 1);
    EXPECT_EQ(calls[1].sql, kOrderLines);
    // The fetch asks for as many rows as the procedure reported in :o_ol_cnt.
    EXPECT_EQ(calls[1].iters, 7u);
    EXPECT_EQ(Int(calls[1], 0, ":o_id"), 2999);
    // It only reads: no commit, no rollback.
    EXPECT_EQ(Count(si::CallKind::Commit), 0u);
    EXPECT_EQ(Count(si::CallKind::Rollback), 0u);
    const std::vector<std::wstring> lines = Lines();
    // Nine lines of customer and order data, seven order lines and a blank one.
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[1], L"C_ID 2077");
    EXPECT_EQ(lines[2], L"NAME BOB OE BARBARBAR");
    EXPECT_EQ(lines[5], L"O_Entry_D 01-01-2024");
    EXPECT_EQ(lines[6], L"CarrierID Null -1");
    EXPECT_EQ(lines[8], L"Order Lines 7");
    EXPECT_EQ(lines[9], L"1000\t1\t5\t9.5\t01-02-2024");
    EXPECT_EQ(lines[10], L"1001\t1\t5\t9.5\t");
    EXPECT_EQ(lines[16], L"");
}

TEST_F(TPCCOraOrderStatus, LineCountIsKeptWithinTheArrays)
{
    // The count comes from the database, but the arrays hold 15 rows, so 17 is cut to 15. NULL
    // counts as none and skips the query. When 6 are announced and the table holds 4, the 4 found
    // are shown.
    const struct {
        const char* name;
        Value count;
        size_t fetched;     // rows asked for; 0: no fetch
        size_t shown;
    } cases[] = {
        {"above 15", 17, 15, 15},
        {"NULL", Value::Null(), 0, 0},
        {"more than the table has", 6, 6, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        si::Reset();
        m_Out.str(L"");
        si::On(StatusCall("C_SP_Order_Status_ID")).Out(":o_id", 2999).Out(":o_ol_cnt", c.count);
        // In the first case more rows are ready than the arrays can take, so the limit must come
        // from the job and not from the data.
        si::On(kOrderLines).Rows(OrderLines(c.shown == 4 ? 4 : 17));
        ASSERT_TRUE(Run(803, Draws({{2}, {70}, Exactly(42)})));
        const std::vector<si::Call> fetches = Of(kOrderLines);
        EXPECT_EQ(fetches.size(), c.fetched ? 1u : 0u);
        if (!fetches.empty()) {
            EXPECT_EQ(fetches[0].iters, c.fetched);
        }
        // Ten lines are there without any order line: nine of data and the blank one at the end.
        EXPECT_EQ(Lines().size(), 10 + c.shown);
    }
}

TEST_F(TPCCOraOrderStatus, ByNameWithoutACustomerShowsTheResetOutputs)
{
    // The same job object runs twice, and both forms of "no data" must give the same output.
    // Values left from an earlier customer must not show, so the outputs are reset before the
    // call. The last name remains because it is an input.
    for (const bool asError : {true, false}) {
        SCOPED_TRACE(asError ? "error 1403" : "status 100");
        si::Reset();
        errors.records.clear();
        m_Out.str(L"");
        if (asError)
            si::On(StatusCall("C_SP_Order_Status_Name")).Error(1403, "no data found");
        else
            si::On(StatusCall("C_SP_Order_Status_Name")).Status(OCI_NO_DATA);
        EXPECT_TRUE(Run(803, Draws({{2}, {10}, {0, 0}})));
        EXPECT_TRUE(Of(kOrderLines).empty());
        // In contrast to Payment, a missing customer gives no warning here.
        EXPECT_TRUE(errors.records.empty()) << ::testing::PrintToString(errors.Messages());
        EXPECT_EQ(Count(si::CallKind::Rollback), 0u);
        EXPECT_EQ(Count(si::CallKind::Commit), 0u);
        EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"By Name 1", L"C_ID 0", L"NAME   BARBARBAR", L"C_BALANCE 0",
                                                      L"O_ID -1", L"O_Entry_D ", L"CarrierID Null -1",
                                                      L"O_Carrier_ID 0", L"Order Lines 0", L""}));
        EXPECT_EQ(Job(803).m_Timer.GetRows(), 1);
    }
}

TEST_F(TPCCOraOrderStatus, AFailedCallLeavesTheTransactionAlone)
{
    // A deadlock is an error and not missing data, so the run fails without output. The job still
    // sends no rollback of its own.
    si::On(StatusCall("C_SP_Order_Status_ID")).Error(60, "deadlock detected while waiting for resource");
    EXPECT_FALSE(Run(803, Draws({{2}, {70}, Exactly(42)})));
    EXPECT_EQ(Messages(ERROR_LEVEL).at(0), "Order Status : Statement ByID OCIStmtExecute");
    EXPECT_EQ(Count(si::CallKind::Rollback), 0u);
    EXPECT_EQ(Count(si::CallKind::Commit), 0u);
    EXPECT_TRUE(Lines().empty());
}

// ---------------------------------------------------------------------------
// Delivery: carrier 7.

class TPCCOraDelivery : public TPCCOraTransaction {
protected:
    // New orders 2101.. of customers 41.. in the first districts, and the
    // sums of their lines (100 + district), in district order or reversed.
    void NewOrders(int districts, bool bReversedSums = false)
    {
        // District d gets order 2100 + d, customer 40 + d and the sum 100 + d, so a value attached
        // to the wrong district is noticed. With fewer than ten districts the others have no row
        // at all.
        std::vector<si::Row> rows, sums;
        for (int d = 1; d <= districts; ++d) {
            rows.push_back({d, 2100 + d, "NO" + std::to_string(d), 40 + d, "O" + std::to_string(d)});
            sums.push_back({d, 100.0 + d});
        }
        // Reversed sums show whether the job matches them by the district column or by position.
        if (bReversedSums)
            std::reverse(sums.begin(), sums.end());
        si::On(PerDistrict(kNewOrders)).Rows(rows);
        si::On(PerDistrict(kSums)).Rows(sums);
    }
};

TEST_F(TPCCOraDelivery, TenDistrictsInOneTransaction)
{
    NewOrders(10, true);
    ASSERT_TRUE(Run(804, {7})) << ::testing::PrintToString(errors.Messages());
    std::vector<std::string> texts;
    for (const si::Call& call : Executes())
        texts.push_back(call.sql);
    // The delete stands first among the changes because its row count tells whether the job got
    // the ten orders. The sums are needed before the customers can be credited.
    EXPECT_EQ(texts, (std::vector<std::string>{PerDistrict(kNewOrders), kDelete, kCarrier, kStamp, PerDistrict(kSums),
                                                kCredit}));
    for (const si::Call& call : Executes())
        EXPECT_EQ(call.iters, 10u) << call.sql;
    const si::Call del = Of(kDelete).at(0), carrier = Of(kCarrier).at(0), stamp = Of(kStamp).at(0),
                   credit = Of(kCredit).at(0);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Text(del, i, ":no_rowid"), "NO" + std::to_string(i + 1));
        EXPECT_EQ(Text(carrier, i, ":o_rowid"), "O" + std::to_string(i + 1));
        EXPECT_EQ(Int(carrier, i, ":carrier_id"), 7);
        EXPECT_EQ(Int(stamp, i, ":d_id"), i + 1);
        EXPECT_EQ(Int(stamp, i, ":o_id"), 2101 + i);
        EXPECT_EQ(Int(stamp, i, ":w_id"), 1);
        // Only the length of the date is checked, not its value.
        EXPECT_EQ(Text(stamp, i, ":cr_date").size(), 10u);
        // The sums arrived reversed, from 110 down to 101, yet district 1 must be credited with
        // 101.
        EXPECT_EQ(credit.Bound(i, ":amt")->value.AsFloat(), 101.0 + i);
        EXPECT_EQ(Int(credit, i, ":c_id"), 41 + i);
    }
    EXPECT_EQ(Count(si::CallKind::Commit), 1u);
    EXPECT_EQ(Count(si::CallKind::Rollback), 0u);
    std::vector<std::wstring> expected;
    for (int d = 1; d <= 10; ++d)
        expected.push_back(std::to_wstring(2100 + d));
    expected.push_back(L"");
    EXPECT_EQ(Lines(), expected);
    EXPECT_EQ(Job(804).m_Timer.GetRows(), 10);
    EXPECT_EQ(Job(804).m_Timer.GetBytes(), 80);
}

TEST_F(TPCCOraDelivery, ADistrictWithoutNewOrdersFails)
{
    // One district short is enough to fail: the job stops after the first query, before it deletes
    // anything, and still ends its transaction with a rollback.
    NewOrders(9);
    EXPECT_FALSE(Run(804, {7}));
    EXPECT_EQ(Executes().size(), 1u);
    EXPECT_EQ(Messages(ERROR_LEVEL), std::vector<std::string>{"No new orders to deliver"});
    EXPECT_EQ(Count(si::CallKind::Rollback), 1u);
    EXPECT_EQ(Count(si::CallKind::Commit), 0u);
}

TEST_F(TPCCOraDelivery, ConflictsAreRetriedUntilTheJobIsCancelled)
{
    // Other deliveries take some of the orders first, again and again: the
    // job fetches again each time, as often as it takes.
    const int kConflicts = 25;
    NewOrders(10);
    // A delete that reports 9 rows for 10 orders means that one was already gone. The job rolls
    // back and starts again from the query, so 25 conflicts give 26 queries, 25 rollbacks and one
    // commit, without a message.
    for (int i = 0; i < kConflicts; ++i)
        si::On(kDelete).Once().RowCount(9);
    ASSERT_TRUE(Run(804, {7})) << ::testing::PrintToString(errors.Messages());
    EXPECT_EQ(Of(PerDistrict(kNewOrders)).size(), kConflicts + 1u);
    EXPECT_EQ(Count(si::CallKind::Rollback), static_cast<size_t>(kConflicts));
    EXPECT_EQ(Count(si::CallKind::Commit), 1u);
    EXPECT_TRUE(errors.records.empty()) << ::testing::PrintToString(errors.Messages());

    // Only a cancelled job stops after a conflict.
    si::Reset();
    NewOrders(10);
    si::On(kDelete).RowCount(9);
    // The cancel is requested before the run, yet the first attempt is still made. The job looks
    // at the request after the conflict, so one delete and one rollback are seen.
    Job(804).RequestCancel();
    EXPECT_FALSE(Run(804, {7}));
    // The request stays with the job object, so it is withdrawn before anything else uses the job.
    Job(804).ResetCancel();
    EXPECT_EQ(Of(kDelete).size(), 1u);
    EXPECT_EQ(Count(si::CallKind::Rollback), 1u);
    EXPECT_TRUE(Of(kCarrier).empty());
    EXPECT_TRUE(errors.records.empty()) << ::testing::PrintToString(errors.Messages());
    // The timer must end on this early way out too, with no rows counted.
    EXPECT_TRUE(Job(804).m_Timer.HasEnded());
    EXPECT_EQ(Job(804).m_Timer.GetRows(), 0);
}

// ---------------------------------------------------------------------------
// Stock-Level: district 5, threshold 20.

TEST_F(TPCCOraTransaction, StockLevelPassesTheThreshold)
{
    si::On(kStockLevelCall).Out(":low_stock", 7);
    ASSERT_TRUE(Run(805, {5, 20}));
    const si::Call call = Executes().at(0);
    EXPECT_EQ(call.sql, kStockLevelCall);
    EXPECT_EQ(Int(call, 0, ":threshold"), 20);
    EXPECT_EQ(Int(call, 0, ":d_id"), 5);
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Warehouse 1", L"District  5", L"Low Stock 7", L""}));

    si::Reset();
    // Here missing data is an error that rolls back, while Payment and Order-Status treat it as a
    // finished run.
    si::On(kStockLevelCall).Status(OCI_NO_DATA);
    EXPECT_FALSE(Run(805, {5, 20}));
    EXPECT_EQ(Messages(ERROR_LEVEL).at(0), "Stock Level : Statement 1 OCIStmtExecute");
    EXPECT_EQ(Count(si::CallKind::Rollback), 1u);
}

TEST(TPCCOraDates, cvtdmyOfOracleDates)
{
    // In Oracle's seven-byte form, century and year are stored with 100 added: 120 and 124 make
    // 2024. The time bytes do not appear in the result, and a date of zeros gives an empty text.
    // The size includes the terminator, so 6 leaves room for the five characters 03-15.
    const struct {
        unsigned char date[7];
        unsigned long size;
        const char* text;
    } cases[] = {
        {{120, 124, 3, 15, 1, 1, 1}, 16, "03-15-2024"},
        {{119, 199, 12, 31, 24, 60, 60}, 16, "12-31-1999"},
        {{118, 199, 1, 1, 1, 1, 1}, 16, "01-01-1899"},
        {{0, 0, 0, 0, 0, 0, 0}, 16, ""},
        {{120, 124, 3, 15, 1, 1, 1}, 6, "03-15"},
    };
    for (const auto& c : cases) {
        // The buffer starts with other text, so the row of zeros proves that an empty string is
        // really written and the old content is not left standing.
        char out[16] = "previous";
        cvtdmy(c.date, out, c.size);
        EXPECT_STREQ(out, c.text);
    }
}

}  // namespace

// A run above the warehouses loaded is refused before any statement; at or
// below them it starts.
TEST_F(TPCCOraTransaction, ARunAboveTheLoadedWarehousesIsRefusedBeforeAnyStatement)
{
    for (int id : {801, 802, 805}) {
        CXact& job = Job(id);
        job.SetUserID(1);
        job.SetMaxUserLoad(1);
        // The tables count as loaded at 2: a scale of 3 is refused, 2 is the highest allowed and 1
        // lies below it.
        for (const auto& c : {std::make_pair(3.0, false), std::make_pair(2.0, true), std::make_pair(1.0, true)}) {
            SCOPED_TRACE(std::to_string(id) + " at " + std::to_string(c.first));
            // The scale belongs to the benchmark and not to the job, so it is set anew before each
            // start.
            benchmark->SetBenchmarkScale(c.first);
            EXPECT_EQ(oraplugin::StartsOnLoadedScale(job, errors, "2",
                                                     "the run's scale 3 is above the scale 2 the tables were "
                                                     "loaded at; run at 2 or below, or drop the tables and load "
                                                     "them at 3."),
                      c.second);
        }
    }
}
