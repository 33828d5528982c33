// The five TPC-C transactions against a loaded scale-1 database, with
// scripted draws where a path needs them.
#include "TPCCPgTranSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

using tpccpg::Draws;
using tpccpg::Exactly;

namespace {

// The numbers must stay consecutive and in this order, since the two-user test finds a job at
// index id - kNewOrder: kDelivery gives 804 - 801 = 3, the fourth job created.
const int kNewOrder = 801, kPayment = 802, kOrderStatus = 803, kDelivery = 804, kStockLevel = 805;

// Gives a test its own copy of the loaded database, a plain connection for setup and checks, and a
// user whose jobs run on a connection of their own. Because the checks come from another session,
// they see only what a job has committed.
class TPCCPgTran : public ::testing::Test {
protected:
    // Declared first because the two members below connect by its name. Members are destroyed in
    // reverse order, so both are gone before the database is dropped.
    tpccpg::LoadedDatabase m_Db;
    tpccpg::Pg m_Pg{m_Db.Name()};
    tpccpg::User m_User{m_Db.Name()};

    long long Number(const std::string& sql) { return m_Pg.Number(sql); }
    // Goes through double, so callers compare with a tolerance. Text that does not begin with a
    // number becomes 0.
    double Real(const std::string& sql) { return std::atof(m_Pg.Text(sql).c_str()); }
    std::string Text(const std::string& sql) { return m_Pg.Text(sql); }
    // Waits until n sessions of the database wait for a lock.
    bool WaitForLockWaiters(int n)
    {
        // Polls 400 times, 25 ms apart, so it gives up after roughly ten seconds. Callers check
        // the result with EXPECT rather than ASSERT, so that they still release the lock and join
        // their threads after a timeout.
        for (int i = 0; i < 400; ++i) {
            // The count is a total for this database, so a caller that starts a second blocked
            // session asks for 2 while the first is still waiting. Sessions of other databases on
            // the server do not count.
            if (Number("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                       "AND wait_event_type = 'Lock'") >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    void ExpectConsistent()
    {
        // Every violation becomes a failure of its own and none ends the test, so one run shows
        // them all.
        for (const std::string& v : tpccpg::ConsistencyViolations([this](const char* sql) { return m_Pg.Rows(sql); }))
            ADD_FAILURE() << v;
    }
};

std::string S(long long n) { return std::to_string(n); }

// Draws of a New-Order at one warehouse: district, customer, the lines
// (item, quantity) and the invalid-item switch.
std::deque<long> NewOrderDraws(long district, long customer, const std::vector<std::pair<long, long>>& lines,
                               long rollback = 50)
{
    // The order must match the order in which the job draws: for lines {21, 1} and {22, 2} it is
    // the district, the draws for the customer, 2, the switch, the draws for item 21, 1, the draws
    // for item 22, 2. A surplus draw makes Tran::Run report a failure. A switch of 1 plans the
    // rollback; the default 50 does not.
    std::deque<long> d = Draws({{district}, Exactly(customer), {static_cast<long>(lines.size()), rollback}});
    for (const auto& line : lines)
        d = Draws({d, Exactly(line.first, 100000), {line.second}});
    return d;
}

// Draws of a Payment at one warehouse.
std::deque<long> PaymentByNumber(long district, long customer, long cents)
{
    // The second draw selects how the customer is found: 61 means by number, 60 by last name. The
    // amount is in cents, so 12345 pays 123.45.
    return Draws({{district, 61}, Exactly(customer), {cents}});
}
std::deque<long> PaymentByName(long district, long nameNumber, long cents)
{
    // Name number 0 yields the last name BARBARBAR, which the tests below rename or assign to
    // control who matches.
    return {district, 60, 0, nameNumber, cents};
}

// Counts that a transaction must leave unchanged when it rolls back.
std::string Snapshot(tpccpg::Pg& pg)
{
    // One statement reads all the values, so they belong to the same moment. The bare w_ytd
    // subquery works because scale 1 has a single warehouse row; with a second row the server
    // would reject it. The text is only ever compared with another snapshot.
    return pg.Text("SELECT (SELECT sum(d_next_o_id) FROM C_District) || ',' || (SELECT count(*) FROM C_Order) || ',' "
                   "|| (SELECT count(*) FROM C_New_Order) || ',' || (SELECT count(*) FROM C_Order_Line) || ',' || "
                   "(SELECT sum(s_quantity) FROM C_Stock) || ',' || (SELECT w_ytd FROM C_Warehouse) || ',' || "
                   "(SELECT count(*) FROM C_History) || ',' || (SELECT sum(c_balance) FROM C_Customer) || ',' || "
                   "(SELECT count(*) FROM C_Order WHERE o_carrier_id IS NULL)");
}

}  // namespace

// Covers both sides of the restocking limit, the brand rule, the rows written and the report.
// Items 14 and 15 sit exactly on the limit: 15 is not above 5 + 10, giving 15 - 5 + 91 = 101, and
// 12 is not above 2 + 10, giving 12 - 2 + 91 = 101.
TEST_F(TPCCPgTran, NewOrderEntersTheOrderAndUpdatesTheStock)
{
    // Stock 20 with 10 ordered is not above 10 + 10: 20 - 10 + 91; 21 gives 11.
    const struct {
        long item, qty, stock, expected;
        // The brand is B only when both the item and the stock data contain ORIGINAL. Items 11 and
        // 12 have it on one side only and stay G; item 13 has it in the middle of both texts.
        const char *itemData, *stockData, *brand;
    } lines[] = {
        {11, 10, 20, 101, "ORIGINAL item", "plain stock", "G"},
        {12, 10, 21, 11, "plain item", "ORIGINAL stock", "G"},
        {13, 1, 50, 49, "an ORIGINAL item", "an ORIGINAL stock", "B"},
        {14, 5, 15, 101, "plain", "plain", "G"},
        {15, 2, 12, 101, "plain", "plain", "G"},
    };
    std::vector<std::pair<long, long>> draws;
    for (const auto& l : lines) {
        m_Pg.Exec("UPDATE C_Item SET i_data = '" + std::string(l.itemData) + "' WHERE i_id = " + S(l.item));
        m_Pg.Exec("UPDATE C_Stock SET s_quantity = " + S(l.stock) + ", s_data = '" + l.stockData +
                  "' WHERE s_i_id = " + S(l.item));
        // Keeps the draws in the order of the table, so that entry i becomes order line i + 1 in
        // the checks below.
        draws.emplace_back(l.item, l.qty);
    }
    // Read before the run: the new order must take exactly this number and leave the district at
    // the next one.
    const long long order = Number("SELECT d_next_o_id FROM C_District WHERE d_id = 3");

    tpccpg::Tran tran(m_User, kNewOrder);
    // Must end the test on failure, because Run uses the job without checking that it exists or
    // was started.
    ASSERT_TRUE(tran.Started()) << m_User.m_Errors.Dump();
    ASSERT_TRUE(tran.Run(NewOrderDraws(3, 43, draws))) << m_User.m_Errors.Dump();

    EXPECT_EQ(Number("SELECT d_next_o_id FROM C_District WHERE d_id = 3"), order + 1);
    // A null carrier is turned into -1 so that it can be compared as text. The all-local flag is 1
    // because the only warehouse supplies every line.
    EXPECT_EQ(m_Pg.Rows("SELECT o_c_id, o_ol_cnt, o_all_local, coalesce(o_carrier_id, -1) FROM C_Order "
                        "WHERE o_d_id = 3 AND o_id = " + S(order)),
              (std::vector<std::vector<std::string>>{{"43", "5", "1", "-1"}}));
    EXPECT_EQ(Number("SELECT count(*) FROM C_New_Order WHERE no_d_id = 3 AND no_o_id = " + S(order)), 1);
    // The checks are computed by the server and come back as t or f. The district text is compared
    // with s_dist_03 because the order is placed in district 3, and rtrim keeps trailing padding
    // out of the comparison. The joins need no warehouse condition at scale 1.
    const auto orderLines = m_Pg.Rows(
        "SELECT ol_number, ol_i_id, ol_supply_w_id, ol_quantity, abs(ol_amount - ol_quantity * i_price) < 0.01, "
        "rtrim(ol_dist_info) = rtrim(s_dist_03), ol_delivery_d IS NULL FROM C_Order_Line, C_Item, C_Stock "
        "WHERE ol_d_id = 3 AND ol_o_id = " + S(order) + " AND i_id = ol_i_id AND s_i_id = ol_i_id ORDER BY ol_number");
    ASSERT_EQ(orderLines.size(), 5u);
    const auto report = tran.Lines();
    // Seven lines about the customer and the order come first, then one line per item, which is
    // why line i is read at 7 + i below.
    ASSERT_EQ(report.size(), 7u + 5u);
    EXPECT_EQ(report[0], "W ID 1\tD ID 3\tC ID 43");
    EXPECT_EQ(report[4], "Order " + S(order));
    for (int i = 0; i < 5; ++i) {
        const auto& l = lines[i];
        SCOPED_TRACE(l.item);
        EXPECT_EQ(orderLines[i], (std::vector<std::string>{S(i + 1), S(l.item), "1", S(l.qty), "t", "t", "t"}));
        // The year-to-date quantity equals this order's quantity and the order count is 1, which
        // holds only if the loaded counters start at zero and no item occurs twice in the order.
        EXPECT_EQ(m_Pg.Rows("SELECT s_quantity, s_ytd, s_order_cnt, s_remote_cnt FROM C_Stock WHERE s_i_id = " +
                            S(l.item)),
                  (std::vector<std::vector<std::string>>{{S(l.expected), S(l.qty), "1", "0"}}));
        // supplying warehouse, item, name, quantity, stock as read, brand, price
        const std::string& line = report[7 + i];
        // Compares the text up to and including the second tab. For item 11 the search from
        // position 2 finds the tab at 4, so the first five characters are warehouse 1, a tab, 11
        // and a tab.
        EXPECT_EQ(line.substr(0, line.find('\t', 2) + 1), "1\t" + S(l.item) + "\t") << line;
        // The report shows the stock before the update: item 11 appears with quantity 10 and stock
        // 20, although the table now holds 101.
        EXPECT_NE(line.find("\t" + S(l.qty) + "\t" + S(l.stock) + "\t" + l.brand + "\t"), std::string::npos) << line;
    }
    // Customer and order, then item and stock of each line.
    EXPECT_EQ(tran.Job().GetTimer().GetRows(), 2 + 2 * 5);
    EXPECT_EQ(m_User.m_Errors.Count(ERROR_LEVEL), 0) << m_User.m_Errors.Dump();
    ExpectConsistent();
}

// A planned invalid item and a truly missing one both undo the order, but only the second is a
// failure: the planned rollback returns success and reports no error.
TEST_F(TPCCPgTran, NewOrderWithoutItemRollsBackEverything)
{
    const std::vector<std::pair<long, long>> lines = {{21, 1}, {22, 2}, {23, 3}, {24, 4}, {25, 5}};
    const struct {
        const char* name;
        long rollbackSwitch;
        const char* missingItem;     // deleted before the run
        bool succeeds;
        const wchar_t* error;
    } cases[] = {
        {"invalid item as planned", 1, nullptr, true, nullptr},
        {"an item missing from the table", 50, "23", false, L"New Order: Item 23 does not exist."},
    };
    // One job serves both cases, so the second also shows that the job can run again after a
    // rollback.
    tpccpg::Tran tran(m_User, kNewOrder);
    ASSERT_TRUE(tran.Started()) << m_User.m_Errors.Dump();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.missingItem)
            m_Pg.Exec(std::string("DELETE FROM C_Item WHERE i_id = ") + c.missingItem);
        const std::string before = Snapshot(m_Pg);
        // Run also checks that no draw is left, so the job has to draw all five lines even when
        // the order will be undone.
        EXPECT_EQ(tran.Run(NewOrderDraws(2, 5, lines, c.rollbackSwitch)), c.succeeds);
        EXPECT_EQ(Snapshot(m_Pg), before);
        // Work that was rolled back must not count towards the measured rows, nor appear in the
        // report.
        EXPECT_EQ(tran.Job().GetTimer().GetRows(), 0);
        EXPECT_TRUE(tran.Lines().empty());
        if (c.error)
            EXPECT_TRUE(m_User.m_Errors.Contains(c.error)) << m_User.m_Errors.Dump();
        else
            EXPECT_EQ(m_User.m_Errors.Count(ERROR_LEVEL), 0) << m_User.m_Errors.Dump();
    }
}

// First the job loses the race for a number N to another session and must take N + 1; then a
// trigger makes every claim miss, and the job has to stop trying.
TEST_F(TPCCPgTran, NewOrderClaimsTheNextNumberAfterAnotherUser)
{
    const std::vector<std::pair<long, long>> lines = {{31, 1}, {32, 1}, {33, 1}, {34, 1}, {35, 1}};
    const long long order = Number("SELECT d_next_o_id FROM C_District WHERE d_id = 4");
    tpccpg::Tran tran(m_User, kNewOrder);
    ASSERT_TRUE(tran.Started());

    // Another session takes the number and holds its row until the job waits for it.
    tpccpg::Pg other(m_Db.Name());
    other.Exec("BEGIN");
    // The uncommitted update locks the district row, so the job can read the old number but has to
    // wait when it tries to update the row.
    other.Exec("UPDATE C_District SET d_next_o_id = d_next_o_id + 1 WHERE d_id = 4");
    bool ok = false;
    // Needs a thread of its own, because the run cannot finish before the COMMIT further down. The
    // result may be read only after the join.
    std::thread run([&] { ok = tran.Run(NewOrderDraws(4, 7, lines)); });
    EXPECT_TRUE(WaitForLockWaiters(1));
    other.Exec("COMMIT");
    run.join();
    ASSERT_TRUE(ok) << m_User.m_Errors.Dump();
    // The other session used up N without entering an order, so the job's order is N + 1 and the
    // district ends at N + 2.
    EXPECT_EQ(Number("SELECT o_c_id FROM C_Order WHERE o_d_id = 4 AND o_id = " + S(order + 1)), 7);
    EXPECT_EQ(Number("SELECT d_next_o_id FROM C_District WHERE d_id = 4"), order + 2);

    // A number that can never be claimed: ten tries, then the job gives up.
    m_Pg.Exec("CREATE FUNCTION keep_number() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
              "IF NEW.d_next_o_id <> OLD.d_next_o_id THEN RETURN NULL; END IF; RETURN NEW; END $$");
    // A BEFORE UPDATE row trigger that returns NULL makes the server skip the row without an
    // error. The job therefore sees a claim that changed no row, as if another user had been
    // faster. Updates that leave d_next_o_id alone still pass.
    m_Pg.Exec("CREATE TRIGGER keep_number BEFORE UPDATE ON C_District FOR EACH ROW EXECUTE FUNCTION keep_number()");
    const std::string before = Snapshot(m_Pg);
    EXPECT_FALSE(tran.Run(NewOrderDraws(4, 7, lines)));
    EXPECT_TRUE(m_User.m_Errors.Contains(L"New Order: Timed Out Getting Order Number"));
    EXPECT_EQ(Snapshot(m_Pg), before);
}

// Two orders share items 41 and 42 but list them in opposite orders. Both can complete only if the
// job takes its stock rows in an order that does not depend on the lines.
TEST_F(TPCCPgTran, ConcurrentNewOrdersTakeStockRowsInOneOrder)
{
    // Entered in line order, the first order would hold 41 and wait for 42
    // while the second holds 42 and waits for 41.
    tpccpg::User second(m_Db.Name());
    tpccpg::Tran first(m_User, kNewOrder);
    tpccpg::Tran other(second, kNewOrder, 2, 2);
    ASSERT_TRUE(first.Started() && other.Started());
    tpccpg::Pg holder(m_Db.Name());
    holder.Exec("BEGIN");
    // Assigning the column to itself locks the row of item 50 and keeps its value, so the
    // consistency check at the end is not disturbed.
    holder.Exec("UPDATE C_Stock SET s_ytd = s_ytd WHERE s_i_id = 50");
    bool ok[2] = {false, false};
    // Taken by ascending item, this order holds 41 and 42 and then stops at 50. The second order
    // then waits at 41 without holding 42, so the two cannot block each other in a circle.
    std::thread a([&] { ok[0] = first.Run(NewOrderDraws(5, 1, {{41, 1}, {50, 1}, {42, 1}, {60, 1}, {61, 1}})); });
    EXPECT_TRUE(WaitForLockWaiters(1));
    // Uses district 6 instead of 5, so that the two orders do not meet on a district row before
    // they reach the stock.
    std::thread b([&] { ok[1] = other.Run(NewOrderDraws(6, 2, {{42, 1}, {41, 1}, {70, 1}, {71, 1}, {72, 1}})); });
    EXPECT_TRUE(WaitForLockWaiters(2));
    // Released only once both orders are waiting, so the overlap is certain. The first order then
    // finishes and frees 41 for the second.
    holder.Exec("COMMIT");
    a.join();
    b.join();
    EXPECT_TRUE(ok[0] && ok[1]) << m_User.m_Errors.Dump() << second.m_Errors.Dump();
    // Two counted orders on item 41 show that neither update overwrote the other.
    EXPECT_EQ(Number("SELECT s_order_cnt FROM C_Stock WHERE s_i_id = 41"), 2);
    // Loaded order numbers end at 3000, so this counts just the lines of the two new orders: 2 * 5
    // = 10.
    EXPECT_EQ(Number("SELECT count(*) FROM C_Order_Line WHERE ol_o_id > 3000"), 10);
    ExpectConsistent();
}

// A payment and then a status request by last name must both settle on the same customer, with the
// payment booked at customer, district, warehouse and history.
TEST_F(TPCCPgTran, PaymentAndOrderStatusByNameTakeTheMiddleCustomer)
{
    // Customers of one name in district 2, in the order of first names:
    // the payment and the status take position (n + 1) / 2.
    const char* const firsts[] = {"Dora", "Abel", "Ezra", "Bea", "Cyd"};
    // Worked positions: one customer gives 1, Dora; Abel, Dora, Ezra give 2, Dora; Abel, Bea,
    // Dora, Ezra give 5 / 2 = 2, Bea; all five give 3, Cyd. The even count shows that the division
    // rounds down.
    const struct {
        int count;
        const char* expectedFirst;
    } cases[] = {{1, "Dora"}, {3, "Dora"}, {4, "Bea"}, {5, "Cyd"}};
    tpccpg::Tran payment(m_User, kPayment);
    tpccpg::Tran status(m_User, kOrderStatus);
    ASSERT_TRUE(payment.Started() && status.Started()) << m_User.m_Errors.Dump();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // Empties the name group first, both of loaded customers and of those from the previous
        // case, so that exactly count customers carry the name. Their numbers run from 100 in the
        // order of firsts, not alphabetically, so picking by number would give the wrong one.
        m_Pg.Exec("UPDATE C_Customer SET c_last = 'NOBODY' WHERE c_d_id = 2 AND c_last = 'BARBARBAR'");
        for (int i = 0; i < c.count; ++i)
            m_Pg.Exec("UPDATE C_Customer SET c_last = 'BARBARBAR', c_first = '" + std::string(firsts[i]) +
                      "' WHERE c_d_id = 2 AND c_id = " + S(100 + i));
        const long long expected = Number("SELECT c_id FROM C_Customer WHERE c_d_id = 2 AND c_first = '" +
                                          std::string(c.expectedFirst) + "'");
        const std::string before = m_Pg.Rows("SELECT c_balance, c_ytd_payment, c_payment_cnt FROM C_Customer "
                                             "WHERE c_d_id = 2 AND c_id = " + S(expected))[0][0];
        const double wytd = Real("SELECT w_ytd FROM C_Warehouse"), dytd = Real("SELECT d_ytd FROM C_District WHERE d_id = 2");

        // The amount differs in each case, 100.01, 100.03 and so on. Dora pays in the first two
        // cases, and the history query below tells her payments apart by amount.
        const long cents = 10000 + c.count;
        const double amount = cents / 100.0;
        ASSERT_TRUE(payment.Run(PaymentByName(2, 0, cents))) << m_User.m_Errors.Dump();
        EXPECT_NEAR(Real("SELECT c_balance FROM C_Customer WHERE c_d_id = 2 AND c_id = " + S(expected)),
                    std::atof(before.c_str()) - amount, 1e-6);
        EXPECT_NEAR(Real("SELECT w_ytd FROM C_Warehouse"), wytd + amount, 1e-6);
        EXPECT_NEAR(Real("SELECT d_ytd FROM C_District WHERE d_id = 2"), dytd + amount, 1e-6);
        // The pattern wants ten characters followed by four literal dollar signs; the doubled
        // backslashes reach the server as single ones. Dividing by 100.0 keeps the cents, where an
        // integer division would turn 10001 into 100.
        EXPECT_EQ(m_Pg.Rows("SELECT h_c_id, h_c_d_id, h_d_id, h_data ~ '^.{10}\\$\\$\\$\\$' FROM C_History "
                            "WHERE h_c_id = " + S(expected) + " AND h_c_d_id = 2 AND h_amount = " + S(cents) + " / 100.0"),
                  (std::vector<std::vector<std::string>>{{S(expected), "2", "2", "t"}}));
        EXPECT_EQ(payment.Lines().at(0), "C ID : " + S(expected));

        // The same name selection as in the payment, without an amount at the end.
        ASSERT_TRUE(status.Run({2, 60, 0, 0})) << m_User.m_Errors.Dump();
        const auto report = status.Lines();
        ASSERT_GE(report.size(), 2u);
        // Five characters for the label and its space plus the length of the first name, so 9 for
        // Dora; whatever follows on the line is not compared.
        EXPECT_EQ(report[0].substr(0, 5 + std::strlen(c.expectedFirst)), std::string("Name ") + c.expectedFirst);
        EXPECT_EQ(report[1], "ID " + S(expected));
    }
    ExpectConsistent();
}

// The payment of a customer with credit BC puts a record in front of the 500 characters held in
// two columns of 250; a GC customer's data must stay as it is.
TEST_F(TPCCPgTran, PaymentRewritesTheDataOfABadCreditCustomer)
{
    m_Pg.Exec("UPDATE C_Customer SET c_credit = 'BC', c_data1 = repeat('a', 250), c_data2 = repeat('b', 250) "
              "WHERE c_d_id = 1 AND c_id = 7");
    m_Pg.Exec("UPDATE C_Customer SET c_credit = 'GC', c_data1 = 'good', c_data2 = 'data' WHERE c_d_id = 1 AND c_id = 8");
    tpccpg::Tran payment(m_User, kPayment);
    ASSERT_TRUE(payment.Started());

    ASSERT_TRUE(payment.Run(PaymentByNumber(1, 7, 12345))) << m_User.m_Errors.Dump();
    const std::string hData = Text("SELECT h_data FROM C_History WHERE h_c_id = 7 AND h_amount = 123.45");
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
    char head[128];
    // The expected record is customer 7, then district and warehouse numbers that are all 1, the
    // amount, the date and the history text. The widths matter: customer 7 takes four places and
    // 123.45 takes seven after the dollar sign.
    std::snprintf(head, sizeof head, "%4d %2d %4d %2d %4d $%7.2f %s %s", 7, 1, 1, 1, 1, 123.45, today, hData.c_str());
    // The old text moves right by the length L of the record, and what passes 500 characters is
    // cut. The first column then holds the record and 250 - L times a, the second L times a and
    // 250 - L times b.
    const std::string data = head + std::string(250, 'a') + std::string(250 - std::strlen(head), 'b');
    EXPECT_EQ(Text("SELECT c_data1 FROM C_Customer WHERE c_d_id = 1 AND c_id = 7"), data.substr(0, 250));
    EXPECT_EQ(Text("SELECT c_data2 FROM C_Customer WHERE c_d_id = 1 AND c_id = 7"), data.substr(250, 250));
    // The report shows only the first 200 characters of the new data.
    EXPECT_EQ(payment.Lines().back(), "Data : " + data.substr(0, 200));

    ASSERT_TRUE(payment.Run(PaymentByNumber(1, 8, 100))) << m_User.m_Errors.Dump();
    EXPECT_EQ(Text("SELECT rtrim(c_data1) || rtrim(c_data2) FROM C_Customer WHERE c_d_id = 1 AND c_id = 8"),
              "gooddata");
    // For good credit the label is printed with nothing after it.
    EXPECT_EQ(payment.Lines().back(), "Data : ");
}

// The payment is stopped at four points: customer not found by number, none found by name, history
// insert refused, commit refused. Missing customers are warnings, server failures are errors, and
// each time the database stays as it was.
TEST_F(TPCCPgTran, PaymentThatCannotCompleteChangesNothing)
{
    m_Pg.Exec("DELETE FROM C_Customer WHERE c_d_id = 5 AND c_id = 9");
    m_Pg.Exec("UPDATE C_Customer SET c_last = 'NOBODY' WHERE c_d_id = 6 AND c_last = 'BARBARBAR'");
    m_Pg.Exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
              "$$ BEGIN IF NEW.h_c_d_id = 7 THEN RAISE EXCEPTION 'refused history'; END IF; RETURN NULL; END $$");
    // Fires during the insert for customer 1, so the insert statement itself fails. The function
    // refuses only district 7, which leaves the cases in districts 5 and 6 alone.
    m_Pg.Exec("CREATE TRIGGER refuse_now AFTER INSERT ON C_History FOR EACH ROW WHEN (NEW.h_c_id = 1) "
              "EXECUTE FUNCTION refuse()");
    // Being deferred, this trigger runs at COMMIT for customer 2: every statement of the payment
    // succeeds and only the commit fails.
    m_Pg.Exec("CREATE CONSTRAINT TRIGGER refuse_at_commit AFTER INSERT ON C_History DEFERRABLE INITIALLY DEFERRED "
              "FOR EACH ROW WHEN (NEW.h_c_id = 2) EXECUTE FUNCTION refuse()");
    const struct {
        const char* name;
        std::deque<long> draws;
        const wchar_t* message;
        eErrorLevel level;
    } cases[] = {
        {"customer number not found", PaymentByNumber(5, 9, 500),
         L"Customer with warehouse = 1, district = 5 and customer = 9 could not be found.", WARNING_LEVEL},
        {"no customer of the name", PaymentByName(6, 0, 500),
         L"Customer with warehouse = 1, district = 6 and last name = 'BARBARBAR' could not be found.", WARNING_LEVEL},
        {"history insert fails", PaymentByNumber(7, 1, 500), L"Payment: Statement 6 Exec", ERROR_LEVEL},
        {"commit fails", PaymentByNumber(7, 2, 500), L"refused history", ERROR_LEVEL},
    };
    tpccpg::Tran payment(m_User, kPayment);
    ASSERT_TRUE(payment.Started());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Errors pile up over the cases, so the count at the expected level is compared with its
        // value before the run.
        const int before = m_User.m_Errors.Count(c.level);
        const std::string state = Snapshot(m_Pg);
        EXPECT_FALSE(payment.Run(c.draws));
        EXPECT_EQ(Snapshot(m_Pg), state);
        EXPECT_TRUE(m_User.m_Errors.Contains(c.message)) << m_User.m_Errors.Dump();
        EXPECT_GT(m_User.m_Errors.Count(c.level), before);
        EXPECT_EQ(payment.Job().GetTimer().GetRows(), 0);
    }
    // The connection is usable again afterwards.
    EXPECT_TRUE(payment.Run(PaymentByNumber(7, 3, 500))) << m_User.m_Errors.Dump();
}

TEST_F(TPCCPgTran, AFailingStatementEndsTheTransactionWithItsOwnMessage)
{
    // A statement fails amid others of its transaction (a trigger refuses its
    // row, or its table stays locked): the transaction reports the server's
    // error and the statement's text, nothing else, and leaves no trace.
    m_Pg.Exec("CREATE FUNCTION refuse_row() RETURNS trigger LANGUAGE plpgsql AS "
              "$$ BEGIN RAISE EXCEPTION 'refused row'; END $$");
    // Set on the connection that all five jobs share. Without a limit, the two cases that lock a
    // table would wait for a holder that commits only after the run returns.
    ASSERT_TRUE(m_User.m_Driver.ExecuteDirect(L"SET lock_timeout = '200ms'")) << m_User.m_Errors.Dump();
    const std::vector<std::pair<long, long>> lines = {{81, 1}, {82, 1}, {83, 1}, {84, 1}, {85, 1}, {86, 1}};
    const struct {
        const char* name;
        int job;
        std::deque<long> draws;
        const char* table;          // refused by a trigger, or locked when there is no trigger
        const char* trigger;        // its event
        const char* when;           // the trigger's condition, if any
        // The server's SQLSTATE: P0001 comes from RAISE EXCEPTION in the trigger, 55P03 from a
        // lock that was not granted within the timeout.
        const char* state;
        const char* serverText;
        const wchar_t* error;
        // Order status has already written its seven lines on customer and order when reading the
        // order lines fails; the other jobs have written nothing by then.
        size_t reportLines;
    } cases[] = {
        {"new order: the order", kNewOrder, NewOrderDraws(2, 5, lines), "C_Order", "BEFORE INSERT", nullptr, "P0001",
         "refused row", L"New Order: Statement 4 Exec", 0},
        {"new order: the new order", kNewOrder, NewOrderDraws(2, 5, lines), "C_New_Order", "BEFORE INSERT", nullptr, "P0001",
         "refused row", L"New Order: Statement 5 Exec", 0},
        {"new order: the fourth stock row", kNewOrder, NewOrderDraws(2, 5, lines), "C_Stock",
         "BEFORE UPDATE", "NEW.s_i_id = 84", "P0001", "refused row", L"New Order: Statement 8 Fetch", 0},
        {"new order: the third line", kNewOrder, NewOrderDraws(2, 5, lines), "C_Order_Line",
         "BEFORE INSERT", "NEW.ol_number = 3", "P0001", "refused row", L"New Order: Statement 9 Fetch",
         0},
        {"new order: the last line", kNewOrder, NewOrderDraws(2, 5, lines), "C_Order_Line",
         "BEFORE INSERT", "NEW.ol_number = 6", "P0001", "refused row", L"New Order: Statement 9 Fetch",
         0},
        {"payment: the warehouse", kPayment, PaymentByNumber(3, 4, 700), "C_Warehouse", "BEFORE UPDATE", nullptr, "P0001",
         "refused row", L"Payment: Statement 1 Exec", 0},
        {"payment: the district", kPayment, PaymentByNumber(3, 4, 700), "C_District", "BEFORE UPDATE", nullptr, "P0001",
         "refused row", L"Payment: Statement 3 Exec", 0},
        {"payment: the customer", kPayment, PaymentByNumber(3, 4, 700), "C_Customer", "BEFORE UPDATE", nullptr, "P0001",
         "refused row", L"Payment: Statement 5 Exec", 0},
        {"delivery: the third order", kDelivery, {2}, "C_Order", "BEFORE UPDATE", "NEW.o_d_id = 3",
         "P0001", "refused row", L"Delivery Statement 4 Exec", 0},
        {"delivery: the fourth customer", kDelivery, {2}, "C_Customer",
         "BEFORE UPDATE", "NEW.c_d_id = 4", "P0001", "refused row", L"Delivery Statement 7 Exec", 0},
        {"delivery: the last customer", kDelivery, {2}, "C_Customer",
         "BEFORE UPDATE", "NEW.c_d_id = 10", "P0001", "refused row", L"Delivery Statement 7 Exec", 0},
        {"order status: the lines", kOrderStatus, Draws({{8, 61}, Exactly(20)}), "C_Order_Line", nullptr, nullptr, "55P03",
         "lock timeout", L"Status Statement 3 Exec", 7},
        {"stock level: the count", kStockLevel, {12}, "C_Order_Line", nullptr, nullptr, "55P03", "lock timeout",
         L"Stock_Level Statement 2 Exec", 0},
    };
    // The jobs are started once and kept for all cases, so later cases run on statements that have
    // already been through a failure and a rollback.
    std::map<int, std::unique_ptr<tpccpg::Tran>> trans;
    for (int id : {kNewOrder, kPayment, kOrderStatus, kDelivery, kStockLevel}) {
        trans[id].reset(new tpccpg::Tran(m_User, id, id == kStockLevel ? 13 : 1, id == kStockLevel ? 20 : 1));
        ASSERT_TRUE(trans[id]->Started()) << m_User.m_Errors.Dump();
    }
    tpccpg::Pg holder(m_Db.Name());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the lock: the snapshot reads C_Order_Line and would itself wait for
        // the holder of an exclusive table lock.
        const std::string before = Snapshot(m_Pg);
        if (c.trigger)
            m_Pg.Exec(std::string("CREATE TRIGGER refuse ") + c.trigger + " ON " + c.table + " FOR EACH ROW " +
                      (c.when ? std::string("WHEN (") + c.when + ") " : std::string()) +
                      "EXECUTE FUNCTION refuse_row()");
        else
            holder.Exec(std::string("BEGIN; LOCK TABLE ") + c.table + " IN ACCESS EXCLUSIVE MODE");
        // Marks where this case's records begin, because the list keeps growing over the cases.
        const size_t reported = m_User.m_Errors.Records().size();
        tpccpg::Tran& tran = *trans[c.job];
        EXPECT_FALSE(tran.Run(c.draws));
        // The obstacle is removed before anything is checked, so that the snapshot can read the
        // table, the repeated run can succeed and the trigger name is free for the next case.
        if (c.trigger)
            m_Pg.Exec(std::string("DROP TRIGGER refuse ON ") + c.table);
        else
            holder.Exec("COMMIT");

        EXPECT_EQ(Snapshot(m_Pg), before);
        EXPECT_EQ(tran.Job().GetTimer().GetRows(), 0);
        EXPECT_EQ(tran.Lines().size(), c.reportLines);
        const std::vector<CError> records = m_User.m_Errors.Records();
        // Exactly two records may be added, the server's error first and the job's message after
        // it. A follow-up error from a later statement or from the rollback would show up here.
        ASSERT_EQ(records.size(), reported + 2) << m_User.m_Errors.Dump();
        const CError& server = records[reported];
        const CError& job = records[reported + 1];
        EXPECT_EQ(server.m_eErrorLevel, ERROR_LEVEL);
        EXPECT_EQ(server.m_szErrorNumber.ToUTF8(), c.state);
        EXPECT_GE(server.m_szErrorMessage.Find(KXString(c.serverText)), 0) << server.m_szErrorMessage.ToUTF8();
        EXPECT_EQ(job.m_eErrorLevel, ERROR_LEVEL);
        EXPECT_EQ(job.m_szErrorMessage.ToUTF8(), KXString(c.error).ToUTF8());

        // The connection serves the next transaction of the job.
        EXPECT_TRUE(tran.Run(c.draws)) << m_User.m_Errors.Dump();
    }
    ExpectConsistent();
}

// Asks for a customer with a delivered latest order and for one whose latest order is still open;
// the carrier and the delivery dates have to differ accordingly.
TEST_F(TPCCPgTran, OrderStatusReportsTheLatestOrderWithItsLines)
{
    // Loaded orders up to 2100 are delivered, later ones are not.
    for (bool delivered : {true, false}) {
        SCOPED_TRACE(delivered);
        const auto order = m_Pg.Rows(std::string("SELECT o_c_id, o_id, o_ol_cnt, o_carrier_id FROM C_Order "
                                                 "WHERE o_d_id = 8 AND o_id = ") + (delivered ? "2000" : "2500"))[0];
        // Guards the choice of orders: if the customer had a later one, the job would rightly
        // report that instead and the checks below would compare the wrong order.
        ASSERT_EQ(Number("SELECT max(o_id) FROM C_Order WHERE o_d_id = 8 AND o_c_id = " + order[0]),
                  std::atoll(order[1].c_str()));
        const long customer = std::atol(order[0].c_str());
        const size_t lines = static_cast<size_t>(std::atoi(order[2].c_str()));
        tpccpg::Tran status(m_User, kOrderStatus);
        ASSERT_TRUE(status.Run(Draws({{8, 61}, Exactly(customer)}))) << m_User.m_Errors.Dump();
        const auto report = status.Lines();
        // Three lines on the customer, four on the order and one per order line, so the order
        // lines begin at index 7.
        ASSERT_EQ(report.size(), 3 + 4 + lines);
        EXPECT_EQ(report[1], "ID " + order[0]);
        EXPECT_EQ(report[3], "Order ID " + order[1]);
        // An order without a carrier is reported with carrier 0.
        EXPECT_EQ(report[4], "Carrier ID " + (delivered ? order[3] : std::string("0")));
        for (size_t i = 7; i < report.size(); ++i) {
            // The delivery date is the last field, so a line that ends in a tab has none.
            const bool dated = report[i].back() != '\t';
            EXPECT_EQ(dated, delivered) << report[i];
        }
        // One row for the customer, one for the order and one per order line.
        EXPECT_EQ(status.Job().GetTimer().GetRows(), static_cast<long long>(2 + lines));
    }
}

// One run must deliver the lowest undelivered order number in all ten districts and credit each
// order's total to its customer.
TEST_F(TPCCPgTran, DeliveryDeliversTheOldestOrderOfEveryDistrict)
{
    // Sorted by district so that entry d matches report line d. It must be read before the run,
    // which removes these rows.
    const auto oldest = m_Pg.Rows("SELECT no_d_id, min(no_o_id) FROM C_New_Order GROUP BY no_d_id ORDER BY no_d_id");
    ASSERT_EQ(oldest.size(), 10u);
    std::vector<double> balances, totals;
    std::vector<long long> deliveries;
    for (const auto& row : oldest) {
        const std::string where = " WHERE o_d_id = " + row[0] + " AND o_id = " + row[1];
        const std::string customer = Text("SELECT o_c_id FROM C_Order" + where);
        balances.push_back(Real("SELECT c_balance FROM C_Customer WHERE c_d_id = " + row[0] + " AND c_id = " + customer));
        deliveries.push_back(
            Number("SELECT c_delivery_cnt FROM C_Customer WHERE c_d_id = " + row[0] + " AND c_id = " + customer));
        // The sum of the order's lines is the amount by which the customer's balance has to grow.
        totals.push_back(Real("SELECT sum(ol_amount) FROM C_Order_Line WHERE ol_d_id = " + row[0] +
                              " AND ol_o_id = " + row[1]));
    }
    tpccpg::Tran delivery(m_User, kDelivery);
    ASSERT_TRUE(delivery.Run({6})) << m_User.m_Errors.Dump();

    const auto report = delivery.Lines();
    ASSERT_EQ(report.size(), 10u);
    EXPECT_EQ(delivery.Flushes(), 10) << "each line is ended and flushed";
    for (size_t d = 0; d < 10; ++d) {
        const auto& row = oldest[d];
        SCOPED_TRACE(row[0]);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // beginning of the line and leaves the total open.
        EXPECT_EQ(report[d].rfind("Delivered  : W_ID 1 D_ID " + row[0] + " Order " + row[1] + " Total ", 0), 0u)
            << report[d];
        EXPECT_EQ(Number("SELECT count(*) FROM C_New_Order WHERE no_d_id = " + row[0] + " AND no_o_id = " + row[1]), 0);
        // The carrier is the 6 that was passed as the job's only draw.
        EXPECT_EQ(Number("SELECT o_carrier_id FROM C_Order WHERE o_d_id = " + row[0] + " AND o_id = " + row[1]), 6);
        EXPECT_EQ(Number("SELECT count(*) FROM C_Order_Line WHERE ol_delivery_d IS NULL AND ol_d_id = " + row[0] +
                         " AND ol_o_id = " + row[1]),
                  0);
        const std::string customer =
            Text("SELECT o_c_id FROM C_Order WHERE o_d_id = " + row[0] + " AND o_id = " + row[1]);
        EXPECT_NEAR(Real("SELECT c_balance FROM C_Customer WHERE c_d_id = " + row[0] + " AND c_id = " + customer),
                    balances[d] + totals[d], 1e-3);
        // The customers belong to different districts, so each of them receives exactly one of the
        // ten deliveries.
        EXPECT_EQ(Number("SELECT c_delivery_cnt FROM C_Customer WHERE c_d_id = " + row[0] + " AND c_id = " + customer),
                  deliveries[d] + 1);
    }
    EXPECT_EQ(delivery.Job().GetTimer().GetRows(), 10);
    // Eight bytes are counted for each of the ten rows.
    EXPECT_EQ(delivery.Job().GetTimer().GetBytes(), 80);
    ExpectConsistent();
}

// One district without an open order undoes the whole delivery, including the districts already
// handled in the same run.
TEST_F(TPCCPgTran, DeliveryWithAnEmptyDistrictDeliversNothing)
{
    tpccpg::Tran delivery(m_User, kDelivery);
    ASSERT_TRUE(delivery.Started());
    // District 5 fails after four districts were delivered; then district 1 at once.
    for (int district : {5, 1}) {
        SCOPED_TRACE(district);
        m_Pg.Exec("DELETE FROM C_New_Order WHERE no_d_id = " + S(district));
        // Taken after the rows are deleted, so it covers only what the job does. In the second
        // pass district 5 is still empty too, but district 1 is reached first.
        const std::string before = Snapshot(m_Pg);
        EXPECT_FALSE(delivery.Run({3}));
        EXPECT_EQ(Snapshot(m_Pg), before);
        EXPECT_TRUE(m_User.m_Errors.Contains(L"Delivery Deadlocked or No New Orders"));
        // The four districts handled before the failure must not be reported, since their
        // deliveries were undone.
        EXPECT_TRUE(delivery.Lines().empty());
    }
}

TEST_F(TPCCPgTran, StockLevelCountsLowStockOfTheUsersDistrict)
{
    // User 13 always works on district 4.
    m_Pg.Exec("UPDATE C_Stock SET s_quantity = 11 WHERE s_i_id IN (SELECT ol_i_id FROM C_Order_Line "
              "WHERE ol_d_id = 4 AND ol_o_id = 2995)");
    tpccpg::Tran level(m_User, kStockLevel, 13, 20);
    ASSERT_TRUE(level.Run({12})) << m_User.m_Errors.Dump();
    // The district's last twenty orders are 2981 to 3000. An item counts once however many of them
    // contain it, and a stock of 11 is just below the drawn limit of 12.
    const long long expected =
        Number("SELECT count(DISTINCT s_i_id) FROM C_Order_Line, C_Stock WHERE ol_d_id = 4 AND ol_o_id >= 2981 AND "
               "ol_o_id < 3001 AND s_i_id = ol_i_id AND s_quantity < 12");
    // Without this check, a job that found nothing would agree with an expected count of zero.
    EXPECT_GT(expected, 0);
    EXPECT_EQ(level.Lines(), std::vector<std::string>{"Low Stock : " + S(expected)});
}

// Starting a job has to fail both when the scale is below one warehouse and when a statement
// cannot be prepared for lack of its table.
TEST_F(TPCCPgTran, StartFailsWithoutWarehousesOrTables)
{
    for (int id : {kNewOrder, kPayment, kOrderStatus, kDelivery, kStockLevel}) {
        m_User.m_pBenchmark->SetBenchmarkScale(0.5);
        EXPECT_FALSE(tpccpg::Tran(m_User, id).Started()) << id;
        EXPECT_TRUE(m_User.m_Errors.Contains(L"at least one warehouse")) << id;
    }
    // Restores a valid scale, so that the missing table is the only reason left for the next start
    // to fail.
    m_User.m_pBenchmark->SetBenchmarkScale(1);
    m_Pg.Exec("DROP TABLE C_Stock");
    tpccpg::Tran newOrder(m_User, kNewOrder);
    EXPECT_FALSE(newOrder.Started());
    EXPECT_TRUE(m_User.m_Errors.Contains(L"New Order: Statement 7 Prep")) << m_User.m_Errors.Dump();
}

// Runs two users in parallel through 40 rounds of eight jobs, 320 jobs each. No job may fail, and
// the order counts must add up afterwards.
TEST_F(TPCCPgTran, TwoUsersOnOneWarehouseKeepTheDatabaseConsistent)
{
    // Both users draw the same inputs, so they meet on every district and order.
    const int kIterations = 40;
    // One delivery per round makes at most 80 in total, each taking one order per district. Loaded
    // orders 2101 to 3000 leave 90 open in each district, so no delivery finds a district empty.
    const int ids[] = {kNewOrder, kPayment, kNewOrder, kDelivery, kOrderStatus, kNewOrder, kPayment, kStockLevel};
    const long long ordersBefore = Number("SELECT count(*) FROM C_Order");
    const long long undeliveredBefore = Number("SELECT count(*) FROM C_Order WHERE o_carrier_id IS NULL");
    std::vector<std::unique_ptr<tpccpg::User>> users;
    // Each thread writes only its own element, and the sums are read after both threads have been
    // joined.
    std::vector<int> failures(2, 0), deliveries(2, 0);
    for (int u = 0; u < 2; ++u)
        users.emplace_back(new tpccpg::User(m_Db.Name()));
    std::vector<std::thread> threads;
    for (int u = 0; u < 2; ++u)
        threads.emplace_back([&, u] {
            // Local to the thread, so the jobs end before the user whose connection they work on.
            std::vector<std::unique_ptr<tpccpg::Tran>> jobs;
            for (int id : {kNewOrder, kPayment, kOrderStatus, kDelivery, kStockLevel})
                jobs.emplace_back(new tpccpg::Tran(*users[u], id, u + 1, 2));
            for (int i = 0; i < kIterations; ++i)
                for (int id : ids) {
                    // The index relies on the jobs being created in the order of their numbers.
                    // Nothing is queued here, so the draws are not scripted.
                    const bool ok = jobs[id - kNewOrder]->Run();
                    failures[u] += !ok;
                    // Counts successful deliveries only, since a failed one delivers no order.
                    deliveries[u] += ok && id == kDelivery;
                }
        });
    for (std::thread& t : threads)
        t.join();
    for (int u = 0; u < 2; ++u)
        EXPECT_EQ(failures[u], 0) << users[u]->m_Errors.Dump();

    // Every new order has one number of its own, and every delivery
    // delivered ten orders that no other delivery took.
    EXPECT_EQ(Number("SELECT count(*) FROM (SELECT o_d_id, o_id FROM C_Order GROUP BY 1, 2 HAVING count(*) > 1) d"), 0);
    // Counted from the table instead of from the runs, because a New-Order that rolls back as
    // planned also returns success without adding an order.
    const long long entered = Number("SELECT count(*) FROM C_Order") - ordersBefore;
    EXPECT_GT(entered, 0);
    // With all 80 deliveries done, 800 orders leave the open ones and the entered orders join
    // them. Fewer orders would leave if two deliveries had taken the same one.
    EXPECT_EQ(Number("SELECT count(*) FROM C_Order WHERE o_carrier_id IS NULL"),
              undeliveredBefore + entered - 10 * (deliveries[0] + deliveries[1]));
    // C_New_Order holds one row per order without a carrier, so its size must match the same sum.
    EXPECT_EQ(Number("SELECT count(*) FROM C_New_Order"), undeliveredBefore + entered - 10 * (deliveries[0] + deliveries[1]));
    ExpectConsistent();
}

// The environment has to be registered before the tests run, because its SetUp loads the template
// that the fixtures copy. GoogleTest takes ownership of the object, so it is not deleted here.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new tpccpg::LoadedTemplate);
    return RUN_ALL_TESTS();
}
