/*
 * Holds the constant tables that the TPC-H plug-ins share and the lookups for the query captions.
 * The table definitions and the refresh definitions are parallel arrays: one position stands for
 * the same table in both, and the registration order of the refresh jobs is a list of such
 * positions. The macros in the header repeat these positions as literals, so the arrays and the
 * macros have to change together. The captions are separate: they are reached by query number,
 * counted from 1, and the short query name is cut out of the title instead of being stored.
 * Nothing here changes at run time.
 */
#include "TPCH_Defs.h"

// Row counts are for one scale unit in the scaled tables and absolute in the two fixed ones,
// nation with 25 rows and region with 5. The counts are related: 800000 partsupp rows are four for
// each of 200000 parts, and 1500000 orders are ten for each of 150000 customers. The last column
// is a position in CDS_TPCH, which is a numbering of its own, so it must not be replaced by the
// row's index here. The scaled flag value contains the bit of the fixed one, so testing that bit
// alone does not tell the two kinds apart.
const TPCH_TABLE_DEF TPCH_TABLES[TPCH_TABLE_COUNT] = {
    {"H_Part", "part", 200000, 155, TPCH_SCALED_TABLE, TPCH_PART},
    {"H_Supplier", "supplier", 10000, 159, TPCH_SCALED_TABLE, TPCH_SUPPLIER},
    {"H_Partsupp", "partsupp", 800000, 144, TPCH_SCALED_TABLE, TPCH_PARTSUPP},
    {"H_Customer", "customer", 150000, 179, TPCH_SCALED_TABLE, TPCH_CUSTOMER},
    {"H_Order", "order", 1500000, 104, TPCH_SCALED_TABLE, TPCH_ORDER},
    {"H_Lineitem", "lineitem", 6001215, 112, TPCH_SCALED_TABLE, TPCH_LINEITEM},
    {"H_Nation", "nation", 25, 128, TPCH_FIXED_TABLE, TPCH_NATION},
    {"H_Region", "region", 5, 124, TPCH_FIXED_TABLE, TPCH_REGION},
};

// The batch size counts keys of the base generator, not rows of the table being cut. A partsupp
// batch of 1000 parts therefore covers about 4000 rows at four per part, and a lineitem batch of
// 500 orders about 2000 rows, which is why these two have smaller batches than the tables with one
// row per key. The fixed tables have no base (-1) and no batch size; their last key is one less
// than their row count, since the keys start at 0: 24 for 25 nations, 4 for 5 regions.
const TPCH_REFRESH_DEF TPCH_REFRESH[TPCH_TABLE_COUNT] = {
    {"p_partkey", TPCH_REFRESH_KEYS, 5000, TPCH_PART, 0},
    {"s_suppkey", TPCH_REFRESH_KEYS, 5000, TPCH_SUPPLIER, 0},
    // Partsupp is keyed by part: its range is counted in parts.
    {"ps_partkey", TPCH_REFRESH_KEYS, 1000, TPCH_PART, 0},
    {"c_custkey", TPCH_REFRESH_KEYS, 5000, TPCH_CUSTOMER, 0},
    {"o_orderkey", TPCH_REFRESH_ORDER_KEYS, 5000, TPCH_ORDER, 0},
    // Lineitem is keyed by order: its range is counted in orders.
    {"l_orderkey", TPCH_REFRESH_ORDER_KEYS, 500, TPCH_ORDER, 0},
    {"n_nationkey", TPCH_REFRESH_FIXED, 0, -1, 24},
    {"r_regionkey", TPCH_REFRESH_FIXED, 0, -1, 4},
};

// Must list the same positions in the same sequence as TPCH_REFRESH_JOBS, and each position once,
// or a job would be missing or doubled. Position 5, lineitem, stands before position 4, order:
// jobs run in this sequence remove the line items before the orders they belong to.
const int TPCH_REFRESH_ORDER[TPCH_TABLE_COUNT] = {0, 1, 2, 3, 5, 6, 7, 4};

namespace {

// Title and description of one query, both pointing to string literals, so nobody has to free them
// and they stay valid for the whole run.
struct QueryCaption {
    const wchar_t* title;
    const wchar_t* description;
};

// Query n is at index n - 1, so entries must stay in query order. A title has to contain " Query",
// because TPCH_QueryName cuts there; the extra blank before "(Q2)" comes after the cut and does
// not matter. The pieces of a description are joined by the compiler with nothing between them, so
// every piece but the last ends in a blank. An entry too many does not compile, but one too few
// would leave null pointers at the end.
const QueryCaption kQueries[TPCH_QUERY_COUNT] = {
    {L"Pricing Summary Report Query (Q1)",
     L"This query reports the amount of business that was billed, shipped and returned. It lists totals of "
     L"extended price, discounted extended price, discounted extended price plus tax, average quantity, "
     L"average extended price and average discount for all line items shipped as of a given date, grouped "
     L"by return flag and line status and listed in ascending order of both, with the number of line items "
     L"in each group."},
    {L"Minimum Cost Supplier Query  (Q2)",
     L"This query finds, in a given region, for each part of a certain type and size, the supplier who can "
     L"supply it at minimum cost. When several suppliers offer that minimum cost, all of them are listed. "
     L"The 100 suppliers with the highest account balances are shown with their nation, the part's number "
     L"and manufacturer, and the supplier's address, phone number and comment."},
    {L"Shipping Priority Query (Q3)",
     L"This query retrieves the shipping priority and potential revenue, defined as the sum of "
     L"l_extendedprice * (1 - l_discount), of the orders with the largest revenue among those that had not "
     L"been shipped as of a given date. Orders are listed in decreasing order of revenue; only the 10 "
     L"unshipped orders with the largest revenue of one market segment are listed."},
    {L"Order Priority Checking Query (Q4)",
     L"This query counts the number of orders ordered in a given quarter of a given year in which at least "
     L"one line item was received by the customer later than its committed date. The query lists the count "
     L"of such orders for each order priority, sorted in ascending priority order."},
    {L"Local Supplier Volume Query (Q5)",
     L"This query lists, for each nation in a region, the revenue volume that resulted from line item "
     L"transactions in which the customer ordering parts and the supplier filling them were both within "
     L"that nation. The query lists the nations and revenue volume in descending order by revenue; revenue "
     L"volume is computed over the orders of a given year."},
    {L"Forecasting Revenue Change Query (Q6)",
     L"This query considers all the line items shipped in a given year with discounts within 0.01 of a given "
     L"discount. It lists the amount by which the total revenue would have increased if these discounts had "
     L"been eliminated for line items with l_quantity less than a given quantity."},
    {L"Volume Shipping Query (Q7)",
     L"This query finds, for two given nations, the gross discounted revenues derived from line items in "
     L"which parts were shipped from a supplier in either nation to a customer in the other nation during "
     L"1995 and 1996. It lists the supplier nation, the customer nation, the year and the revenue from "
     L"shipments that took place in that year."},
    {L"National Market Share Query (Q8)",
     L"The market share for a given nation within a given region is defined as the fraction of the revenue, "
     L"the sum of l_extendedprice * (1 - l_discount), from the products of a specified type in that region "
     L"that was supplied by suppliers from the given nation. The query determines this for the years 1995 "
     L"and 1996 presented in this order."},
    {L"Product Type Profit Measure Query (Q9)",
     L"This query finds, for each nation and each year, the profit for all parts ordered in that year that "
     L"contain a specified substring in their names and that were filled by a supplier in that nation. The "
     L"profit is defined as the sum of l_extendedprice * (1 - l_discount) - ps_supplycost * l_quantity for "
     L"all line items describing parts in the specified line. The query lists the nations in ascending "
     L"alphabetical order and, for each nation, the year and profit in descending order by year."},
    {L"Returned Item Reporting Query (Q10)",
     L"This query finds the top 20 customers, in terms of their effect on lost revenue for a given quarter, "
     L"who have returned parts. The query considers only parts that were ordered in the specified quarter. "
     L"It lists the customer's name, address, nation, phone number, account balance, comment information "
     L"and revenue lost, in descending order of lost revenue."},
    {L"Important Stock Identification Query (Q11)",
     L"This query finds, from scanning the available stock of suppliers in a given nation, all the parts "
     L"that represent a significant percentage of the total value of all available parts. The query "
     L"displays the part number and the value of those parts in descending order of value."},
    {L"Shipping Modes and Order Priority Query (Q12)",
     L"This query counts, by ship mode, for line items actually received by customers in a given year, the "
     L"number of line items belonging to orders for which the receipt date exceeds the commit date for two "
     L"different specified ship modes. Only line items that were actually shipped before the commit date "
     L"are considered. The late line items are partitioned into two groups, those with priority URGENT or "
     L"HIGH, and those with a priority other than URGENT or HIGH."},
    {L"Customer Distribution Query (Q13)",
     L"This query determines the distribution of customers by the number of orders they have made, "
     L"including customers who have no record of orders, past or present. It counts and reports how many "
     L"customers have no orders, how many have 1, 2, 3, etc. A check is made to ensure that the orders "
     L"counted do not fall into one of several special categories of orders, recognized by special words "
     L"in their comment."},
    {L"Promotion Effect Query (Q14)",
     L"This query determines what percentage of the revenue in a given year and month was derived from "
     L"promotional parts. The query considers only parts actually shipped in that month and gives the "
     L"percentage. Revenue is defined as l_extendedprice * (1 - l_discount)."},
    {L"Top Supplier Query (Q15)",
     L"This query finds the supplier who contributed the most to the overall revenue for parts shipped "
     L"during a given quarter of a given year. In case of a tie, the query lists all suppliers whose "
     L"contribution was equal to the maximum, presented in supplier number order."},
    {L"Parts-Supplier Relationship Query (Q16)",
     L"This query counts the number of suppliers who can supply parts that satisfy a particular customer's "
     L"requirements. The customer is interested in parts of eight different sizes as long as they are not "
     L"of a given type, not of a given brand, and not from a supplier who has had complaints registered at "
     L"the Better Business Bureau. Results are presented in descending count and ascending brand, type and "
     L"size."},
    {L"Small-Quantity-Order Revenue Query (Q17)",
     L"This query considers parts of a given brand and with a given container type and determines the "
     L"average line item quantity of such parts ordered for all orders (past and pending) in the 7-year "
     L"database. What would be the average yearly gross (undiscounted) loss in revenue if orders for these "
     L"parts with a quantity of less than 20% of this average were no longer taken?"},
    {L"Large Volume Customer Query (Q18)",
     L"This query finds a list of the top 100 customers who have ever placed large quantity orders. The "
     L"query lists the customer name, customer key, the order key, date and total price and the quantity "
     L"for the order."},
    {L"Discounted Revenue Query (Q19)",
     L"This query finds the gross discounted revenue for all orders for three different types of parts that "
     L"were shipped by air and delivered in person. Parts are selected based on the combination of specific "
     L"brands, a list of containers, and a range of sizes."},
    {L"Potential Part Promotion Query (Q20)",
     L"This query identifies suppliers in a particular nation having selected parts that may be candidates "
     L"for a promotional offer. It identifies suppliers who have an excess of a given part available; an "
     L"excess is defined to be more than 50% of the parts like the given part that the supplier shipped in "
     L"a given year for a given nation. Only parts whose names share a certain naming convention are "
     L"considered."},
    {L"Suppliers Who Kept Orders Waiting Query (Q21)",
     L"This query identifies suppliers, for a given nation, whose product was part of a multi-supplier "
     L"order (with current status of 'F') where they were the only supplier who failed to meet the "
     L"committed delivery date."},
    {L"Global Sales Opportunity Query (Q22)",
     L"This query counts how many customers within a specific range of country codes have not placed orders "
     L"for 7 years but who have a greater than average positive account balance. It also reflects the "
     L"magnitude of that balance. Country code is defined as the first two characters of c_phone."},
};

}  // namespace

// Accepts 1 to 22 and subtracts 1 for the array. For other numbers, 0 or 23 for instance, the
// result is still a literal and not null, so TPCH_QueryName can build a string from it without a
// check.
const wchar_t* TPCH_QueryTitle(int nQuery)
{
    return nQuery >= 1 && nQuery <= TPCH_QUERY_COUNT ? kQueries[nQuery - 1].title : L"";
}

// Same range and same fallback as the title, so a caller can ask for both with one number and
// needs no test of its own.
const wchar_t* TPCH_QueryDescription(int nQuery)
{
    return nQuery >= 1 && nQuery <= TPCH_QUERY_COUNT ? kQueries[nQuery - 1].description : L"";
}

// Derives the name from the title, so the two cannot drift apart when a caption is edited.
KXString TPCH_QueryName(int nQuery)
{
    const KXString title(TPCH_QueryTitle(nQuery));
    // The blank is part of the search text, so the name does not end in one. For "Top Supplier
    // Query (Q15)" the match is at 12, and the first 12 characters are "Top Supplier".
    const int end = title.Find(L" Query");
    // A negative position means that nothing was found; the title is then returned whole, which is
    // also the path for a query number out of range.
    return end < 0 ? title : title.Left(end);
}
