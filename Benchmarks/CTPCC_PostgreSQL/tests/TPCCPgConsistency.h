// The TPC-C consistency conditions 1 to 4, checked on the server.
#pragma once

#include <string>
#include <vector>

namespace tpccpg {

// Each query lists the warehouses or districts that break one condition;
// rows(sql) gives the rows of a query as texts.
template <typename Rows>
std::vector<std::string> ConsistencyViolations(Rows rows)
{
    const struct {
        const char* condition;
        const char* sql;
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
    };
    std::vector<std::string> violations;
    for (const auto& check : checks)
        for (const auto& row : rows(check.sql))
            violations.push_back(std::string("condition ") + check.condition + " fails at " + row[0]);
    return violations;
}

}  // namespace tpccpg
