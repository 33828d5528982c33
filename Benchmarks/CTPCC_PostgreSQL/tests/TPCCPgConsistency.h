// The TPC-C consistency conditions 1 to 12 and the customers' payment and
// delivery counters, checked on the server. They hold for a loaded database
// and after any run of the transactions (not after a refresh). The loader
// delivers orders 1 to 2100 of every district, with amount 0 on their lines,
// and gives each customer one history row of 10.00, a balance of -10.00, a
// year-to-date payment of 10.00 and counters of 1 payment and 0 deliveries.
#pragma once

#include <string>
#include <vector>

namespace tpccpg {

// Each query lists (a few of) the warehouses, districts, customers, orders or
// lines that break one condition; rows(sql) gives the rows of a query as
// texts.
template <typename Rows>
std::vector<std::string> ConsistencyViolations(Rows rows)
{
    // Per customer: the amount of its delivered order lines, its history
    // amount and rows, and its orders delivered since the load.
    static const char kCustomerTotals[] =
        "SELECT c_w_id || '/' || c_d_id || '/' || c_id FROM C_Customer "
        "LEFT JOIN (SELECT o_w_id w, o_d_id d, o_c_id c, sum(ol_amount) amount FROM C_Order JOIN C_Order_Line "
        "ON ol_w_id = o_w_id AND ol_d_id = o_d_id AND ol_o_id = o_id WHERE ol_delivery_d IS NOT NULL "
        "GROUP BY 1, 2, 3) ol ON ol.w = c_w_id AND ol.d = c_d_id AND ol.c = c_id "
        "LEFT JOIN (SELECT h_c_w_id w, h_c_d_id d, h_c_id c, sum(h_amount) amount, count(*) n FROM C_History "
        "GROUP BY 1, 2, 3) h ON h.w = c_w_id AND h.d = c_d_id AND h.c = c_id "
        "LEFT JOIN (SELECT o_w_id w, o_d_id d, o_c_id c, count(*) n FROM C_Order "
        "WHERE o_carrier_id IS NOT NULL AND o_id > 2100 GROUP BY 1, 2, 3) o "
        "ON o.w = c_w_id AND o.d = c_d_id AND o.c = c_id WHERE ";
    const struct {
        const char* condition;
        std::string sql;
    } checks[] = {
        {"1: warehouse YTD = sum of its districts' YTD",
         "SELECT w_id::text FROM C_Warehouse "
         "WHERE abs(w_ytd - (SELECT coalesce(sum(d_ytd), 0) FROM C_District WHERE d_w_id = w_id)) > 0.01"},
        {"2: next order id - 1 = max order id = max new-order id",
         "SELECT d_w_id || '/' || d_id FROM C_District "
         "WHERE d_next_o_id - 1 IS DISTINCT FROM (SELECT max(o_id) FROM C_Order WHERE o_w_id = d_w_id AND o_d_id = d_id) "
         "OR d_next_o_id - 1 IS DISTINCT FROM "
         "(SELECT max(no_o_id) FROM C_New_Order WHERE no_w_id = d_w_id AND no_d_id = d_id)"},
        {"3: new-order rows = max - min + 1",
         "SELECT no_w_id || '/' || no_d_id FROM C_New_Order GROUP BY no_w_id, no_d_id "
         "HAVING count(*) <> max(no_o_id) - min(no_o_id) + 1"},
        {"4: sum of order line counts = order-line rows",
         "SELECT coalesce(o.w, l.w) || '/' || coalesce(o.d, l.d) FROM "
         "(SELECT o_w_id w, o_d_id d, sum(o_ol_cnt) n FROM C_Order GROUP BY 1, 2) o FULL JOIN "
         "(SELECT ol_w_id w, ol_d_id d, count(*) n FROM C_Order_Line GROUP BY 1, 2) l "
         "ON o.w = l.w AND o.d = l.d WHERE o.n IS DISTINCT FROM l.n"},
        {"5: an order has no carrier exactly when it has a new-order row",
         "SELECT o_w_id || '/' || o_d_id || '/' || o_id FROM C_Order LEFT JOIN C_New_Order "
         "ON no_w_id = o_w_id AND no_d_id = o_d_id AND no_o_id = o_id "
         "WHERE (o_carrier_id IS NULL) <> (no_o_id IS NOT NULL)"},
        {"6: an order's line count = its order-line rows",
         "SELECT o_w_id || '/' || o_d_id || '/' || o_id FROM C_Order LEFT JOIN "
         "(SELECT ol_w_id w, ol_d_id d, ol_o_id o, count(*) n FROM C_Order_Line GROUP BY 1, 2, 3) l "
         "ON l.w = o_w_id AND l.d = o_d_id AND l.o = o_id WHERE o_ol_cnt IS DISTINCT FROM coalesce(l.n, 0)"},
        {"7: a line has no delivery date exactly when its order has no carrier",
         "SELECT ol_w_id || '/' || ol_d_id || '/' || ol_o_id || '/' || ol_number FROM C_Order_Line JOIN C_Order "
         "ON o_w_id = ol_w_id AND o_d_id = ol_d_id AND o_id = ol_o_id "
         "WHERE (ol_delivery_d IS NULL) <> (o_carrier_id IS NULL)"},
        {"8: warehouse YTD = sum of its history amounts",
         "SELECT w_id::text FROM C_Warehouse "
         "WHERE abs(w_ytd - (SELECT coalesce(sum(h_amount), 0) FROM C_History WHERE h_w_id = w_id)) > 0.01"},
        {"9: district YTD = sum of its history amounts",
         "SELECT d_w_id || '/' || d_id FROM C_District LEFT JOIN "
         "(SELECT h_w_id w, h_d_id d, sum(h_amount) amount FROM C_History GROUP BY 1, 2) h "
         "ON h.w = d_w_id AND h.d = d_id WHERE abs(d_ytd - coalesce(h.amount, 0)) > 0.01"},
        {"10: customer balance = delivered line amounts - history amounts",
         std::string(kCustomerTotals) + "abs(c_balance - (coalesce(ol.amount, 0) - coalesce(h.amount, 0))) > 0.01"},
        {"11: orders - new orders = 2100 + sum of the customers' delivery counts",
         "SELECT d_w_id || '/' || d_id FROM C_District "
         "WHERE (SELECT count(*) FROM C_Order WHERE o_w_id = d_w_id AND o_d_id = d_id) - "
         "(SELECT count(*) FROM C_New_Order WHERE no_w_id = d_w_id AND no_d_id = d_id) IS DISTINCT FROM 2100 + "
         "(SELECT coalesce(sum(c_delivery_cnt), 0) FROM C_Customer WHERE c_w_id = d_w_id AND c_d_id = d_id)"},
        {"12: customer balance + YTD payment = delivered line amounts",
         std::string(kCustomerTotals) + "abs(c_balance + c_ytd_payment - coalesce(ol.amount, 0)) > 0.01"},
        {"customer payment count = its history rows",
         std::string(kCustomerTotals) + "c_payment_cnt IS DISTINCT FROM coalesce(h.n, 0)"},
        {"customer delivery count = its orders delivered since the load",
         std::string(kCustomerTotals) + "c_delivery_cnt IS DISTINCT FROM coalesce(o.n, 0)"},
    };
    std::vector<std::string> violations;
    for (const auto& check : checks)
        for (const auto& row : rows((check.sql + " LIMIT 5").c_str()))
            violations.push_back(std::string("condition ") + check.condition + " fails at " + row[0]);
    return violations;
}

}  // namespace tpccpg
