/*
 * Generates the rows of the eight TPC-H tables on demand and stores none: a row follows from its
 * row number and the data set's scale. Generate seeds a RowRandom with the table's Stream value
 * and the row number, then fills the columns by successive draws, so the order of draws is part of
 * the data. Facts that two tables must agree on, such as an order's date, its line count and a
 * part's suppliers, come from helpers that either table can recompute. The CDS_TPCH getters turn
 * the scale into the row counts that bound the keys.
 */
#include "CDS_TPCH.h"

#include "data/PDNRowRandom.h"
#include "data/tpch/TPCHWords.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr __int64 kPartsPerUnit = 200000;
constexpr __int64 kSuppliersPerUnit = 10000;
constexpr __int64 kCustomersPerUnit = 150000;
constexpr __int64 kOrdersPerUnit = 1500000;
constexpr int kSuppliersPerPart = 4;
// Two neighbouring orders share exactly eight lines, so a line's row number leads to its order by
// division, without summing the lines of earlier orders.
constexpr int kLinesPerOrderPair = 8;
constexpr int kClerksPerUnit = 1000;
// This is the latest shipment, 121 days after the order, plus the latest receipt, 30 days after
// shipment; MakeLine draws both, so change them together.
constexpr int kOrderDateSpan = 151;   // days an order's last receipt may lie after it

// Streams of the row generator; one per table and per shared decision.
enum Stream : std::uint64_t {
    // The values run on from 101 and go into the stream keys. A name inserted in the middle
    // renumbers those after it and changes their rows.
    S_PART = 101, S_SUPPLIER, S_PARTSUPP, S_CUSTOMER, S_ORDER, S_ORDER_DATE, S_LINE, S_LINE_COUNT,
    S_NATION, S_REGION, S_SUPPLIER_REMARK
};

struct Comment {
    int min;
    int max;
};
// Both bounds are inclusive. The supplier minimum has to stay at 18 or more, because
// SupplierRemark fits words of 8 and 10 letters into that comment.
const Comment kPartComment{5, 22}, kSupplierComment{25, 100}, kPartsuppComment{49, 198},
    kCustomerComment{29, 116}, kOrderComment{19, 78}, kLineComment{10, 43}, kNationComment{31, 114},
    kRegionComment{31, 115};

// Copies text, cut to the buffer.
template <size_t N>
void Copy(char (&out)[N], const char* text)
{
    const size_t n = strnlen(text, N - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

class RowRandom : public pdn::RowRandom {
public:
    explicit RowRandom(std::uint64_t key) : pdn::RowRandom(key) {}

    int Int(int lo, int hi) { return static_cast<int>(Range(lo, hi)); }

    // A piece of the text pool of min..max characters.
    void Text(const Comment& c, std::string& out)
    {
        const std::string& pool = tpch::TextPool();
        // The length comes first because it limits the offset: starting no later than pool size
        // minus length keeps the piece inside the pool. A piece may begin or end within a word.
        const size_t length = static_cast<size_t>(Range(c.min, c.max));
        const size_t offset = static_cast<size_t>(Range(0, static_cast<long long>(pool.size() - length)));
        out.assign(pool, offset, length);
    }

    // "CC-LLL-LLL-LLLL", the country code being the nation key + 10.
    template <size_t N>
    void Phone(int nNation, char (&out)[N])
    {
        // Declarators are evaluated left to right. Drawn as arguments of snprintf, the three parts
        // would take the stream's numbers in an unspecified order.
        const int a = Int(100, 999), b = Int(100, 999), c = Int(1000, 9999);
        char phone[64];
        std::snprintf(phone, sizeof phone, "%02d-%03d-%03d-%04d", nNation + 10, a, b, c);
        Copy(out, phone);
    }

    // An amount in cents, as a value with two decimals.
    double Money(long long loCents, long long hiCents) { return static_cast<double>(Range(loCents, hiCents)) / 100.0; }
};

const kxDateTime& StartDate()
{
    static const kxDateTime date(1992, 1, 1);
    return date;
}

const kxDateTime& CurrentDate()
{
    static const kxDateTime date(1995, 6, 17);
    return date;
}

// Days from the start date to the last order date.
long long OrderDays()
{
    // 151 days before 31 December 1998 is 2 August 1998, 2405 days after the start date. Even the
    // latest order is thus received by the end of 1998.
    static const long long days = (kxDateTime(1998, 12, 31) - kxDateTimeSpan::Days(kOrderDateSpan) - StartDate()).GetDays();
    return days;
}

// Rows of a scaled table.
__int64 Scaled(__int64 nPerUnit, double dScale)
{
    const double rows = std::floor(static_cast<double>(nPerUnit) * dScale);
    // The negated test also catches NaN, for which the comparison is false, along with zero,
    // negative and very small scales.
    if (!(rows >= 1.0))
        return 0;
    // Converting a double beyond the integer's range is undefined, so the count is capped first.
    // An eighth of the maximum leaves room for products such as parts times four.
    if (rows >= static_cast<double>(std::numeric_limits<__int64>::max() / 8))
        return std::numeric_limits<__int64>::max() / 8;
    return static_cast<__int64>(rows);
}

long long RetailPriceCents(__int64 nPart)
{
    // Part 12345 costs 90000 + 1234 + 34500 = 125734 cents, or 1257.34. Only the key matters, so a
    // line can price its part without generating the part row.
    return 90000 + (nPart / 10) % 20001 + 100 * (nPart % 1000);
}

// The supplier of part nPart in place i (0 .. nPerPart - 1) among nSuppliers:
// TPC-H's spread, or an even spread where that would repeat a supplier.
__int64 SupplierOfPart(__int64 nPart, int i, __int64 nSuppliers, int nPerPart)
{
    // GetSuppliersPerPart makes nPerPart equal to nSuppliers here, so consecutive keys reach each
    // supplier once: with 3 suppliers, part 5 gets 3, 1 and 2.
    if (nPerPart < kSuppliersPerPart)
        return (nPart + i) % nSuppliers + 1;
    // With 10000 suppliers, part 1 has step 2500 and suppliers 2, 2502, 5002 and 7502; part 10001
    // has step 2501 and suppliers 2, 2503, 5004 and 7505.
    const __int64 step = nSuppliers / 4 + (nPart - 1) / nSuppliers;
    __int64 keys[kSuppliersPerPart];
    for (int k = 0; k < kSuppliersPerPart; ++k)
        keys[k] = (nPart + k * step) % nSuppliers + 1;
    std::sort(keys, keys + kSuppliersPerPart);
    // All four places are checked although one is asked for, so that each call for a part settles
    // on the same spread. With 10 suppliers, part 31 has step 5 and would get 2, 7, 2, 7; the
    // fallback step of 2 gives 2, 4, 6, 8. Three fallback steps stay below nSuppliers, so they
    // cannot wrap onto a used key.
    if (std::adjacent_find(keys, keys + kSuppliersPerPart) != keys + kSuppliersPerPart)
        return (nPart + i * (nSuppliers / 4)) % nSuppliers + 1;
    return (nPart + i * step) % nSuppliers + 1;
}

// Lines of the two orders of pair p (from 0): n and 8 - n, n in 1..7.
int LinesOfFirstOrder(__int64 nPair)
{
    RowRandom r(pdn::StreamKey(S_LINE_COUNT, static_cast<std::uint64_t>(nPair)));
    return r.Int(1, kLinesPerOrderPair - 1);
}

int LinesOfOrder(__int64 nOrder)
{
    // Orders 3 and 4 both read the number of pair 1. If it is 3, order 3 has three lines and order
    // 4 has five.
    const int first = LinesOfFirstOrder((nOrder - 1) / 2);
    return nOrder % 2 == 1 ? first : kLinesPerOrderPair - first;
}

kxDateTime OrderDate(__int64 nOrder)
{
    // A separate stream lets a line find its order's date without replaying the order's other
    // draws.
    RowRandom r(pdn::StreamKey(S_ORDER_DATE, static_cast<std::uint64_t>(nOrder)));
    return StartDate() + kxDateTimeSpan::Days(r.Range(0, OrderDays()));
}

// What a data set's scale gives the tables.
struct Population {
    __int64 parts, suppliers, customers, orders;
    int perPart;
};

// Line nLine (from 1) of order nOrder (from 1), all but the comment; the
// stream is left where the comment is drawn.
void MakeLine(const Population& pop, __int64 nOrder, int nLine, const kxDateTime& orderDate,
              TPCH_LINEITEM_ROW& row, RowRandom& r)
{
    // The order and line item tables both come through here with equal streams, which is why an
    // order's total matches its lines. An added or moved draw changes the columns after it in
    // both.
    row.L_ORDERKEY = TPCH_SparseOrderKey(nOrder);
    row.L_LINENUMBER = nLine;
    row.L_PARTKEY = r.Range(1, pop.parts);
    // PARTSUPP uses the same function and places, so the part and supplier of a line exist there
    // as a pair.
    row.L_SUPPKEY = SupplierOfPart(row.L_PARTKEY, r.Int(0, pop.perPart - 1), pop.suppliers, pop.perPart);
    row.L_QUANTITY = r.Int(1, 50);
    row.L_EXTENDEDPRICE = static_cast<double>(row.L_QUANTITY * RetailPriceCents(row.L_PARTKEY)) / 100.0;
    row.L_DISCOUNT = r.Int(0, 10) / 100.0;
    row.L_TAX = r.Int(0, 8) / 100.0;
    row.L_SHIPDATE = orderDate + kxDateTimeSpan::Days(r.Range(1, 121));
    row.L_COMMITDATE = orderDate + kxDateTimeSpan::Days(r.Range(30, 90));
    row.L_RECEIPTDATE = row.L_SHIPDATE + kxDateTimeSpan::Days(r.Range(1, 30));
    // Drawn even when the receipt date makes it irrelevant, so that the later draws do not shift
    // with the date.
    const bool returned = r.Int(0, 1) == 1;
    row.L_RETURNFLAG[0] = row.L_RECEIPTDATE <= CurrentDate() ? (returned ? 'R' : 'A') : 'N';
    row.L_RETURNFLAG[1] = '\0';
    row.L_LINESTATUS = row.L_SHIPDATE > CurrentDate() ? 'O' : 'F';
    Copy(row.L_SHIPINSTRUCT, tpch::kShipInstructs[r.Int(0, tpch::kShipInstructs.count - 1)]);
    Copy(row.L_SHIPMODE, tpch::kShipModes[r.Int(0, tpch::kShipModes.count - 1)]);
}

RowRandom LineRandom(__int64 nOrder, int nLine)
{
    return RowRandom(pdn::StreamKey(S_LINE, static_cast<std::uint64_t>(nOrder), static_cast<std::uint64_t>(nLine)));
}

// Nine-digit names: "Supplier#000000001".
template <size_t N>
void Numbered(char (&out)[N], const char* prefix, long long n)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s%09lld", prefix, n);
    Copy(out, text);
}

// About 5 in 10000 suppliers hold "Customer ... Complaints", as many
// "Customer ... Recommends".
void SupplierRemark(__int64 nSupplier, std::string& comment)
{
    RowRandom r(pdn::StreamKey(S_SUPPLIER_REMARK, static_cast<std::uint64_t>(nSupplier)));
    const long long pick = r.Range(0, 1999);
    if (pick > 1)
        return;
    static const char kCustomer[] = "Customer";
    const char* last = pick == 0 ? "Complaints" : "Recommends";
    const int size = static_cast<int>(comment.size());
    const int words = static_cast<int>(sizeof kCustomer - 1 + std::strlen(last));
    // The gap is drawn first and the start from what is left. In a comment of 25 characters the
    // words take 18, so the gap is 0 to 7; with a gap of 3 the start is 0 to 4, and the second
    // word ends at 25 at the latest. Text is overwritten, not inserted, so the length stays.
    const int gap = r.Int(0, size - words);
    const int at = r.Int(0, size - words - gap);
    comment.replace(static_cast<size_t>(at), sizeof kCustomer - 1, kCustomer);
    comment.replace(static_cast<size_t>(at + 8 + gap), std::strlen(last), last);
}

}  // namespace

// ---------------------------------------------------------------------------
// Row counts

// The tables of this file belong to a CDS_TPCH.
#define TPCH_DATA_SET (*static_cast<const CDS_TPCH*>(m_pDataSet))

template <>
__int64 CDS_TPCH_Table<TPCH_PART_ROW>::GetRowCount() const
{
    return TPCH_DATA_SET.GetParts();
}

template <>
__int64 CDS_TPCH_Table<TPCH_SUPPLIER_ROW>::GetRowCount() const
{
    return TPCH_DATA_SET.GetSuppliers();
}

template <>
__int64 CDS_TPCH_Table<TPCH_PARTSUPP_ROW>::GetRowCount() const
{
    const CDS_TPCH& set = TPCH_DATA_SET;
    // GetSuppliersPerPart returns at least 1, so without this test parts would get rows even when
    // there is no supplier.
    return set.GetSuppliers() > 0 ? set.GetParts() * set.GetSuppliersPerPart() : 0;
}

template <>
__int64 CDS_TPCH_Table<TPCH_CUSTOMER_ROW>::GetRowCount() const
{
    return TPCH_DATA_SET.GetCustomers();
}

template <>
__int64 CDS_TPCH_Table<TPCH_ORDER_ROW>::GetRowCount() const
{
    return TPCH_DATA_SET.GetOrders();
}

template <>
__int64 CDS_TPCH_Table<TPCH_LINEITEM_ROW>::GetRowCount() const
{
    // An odd last order is the first of an unfinished pair: five orders give 2 * 8 lines plus the
    // number drawn for pair 2.
    const __int64 orders = TPCH_DATA_SET.GetOrders();
    const __int64 pairs = orders / 2;
    return pairs * kLinesPerOrderPair + (orders % 2 == 1 ? LinesOfFirstOrder(pairs) : 0);
}

template <>
__int64 CDS_TPCH_Table<TPCH_NATION_ROW>::GetRowCount() const
{
    return tpch::kNations.count;
}

template <>
__int64 CDS_TPCH_Table<TPCH_REGION_ROW>::GetRowCount() const
{
    return tpch::kRegions.count;
}

// ---------------------------------------------------------------------------
// Rows

template <>
BOOL CDS_TPCH_Table<TPCH_PART_ROW>::Generate(__int64 nID, TPCH_PART_ROW& row) const
{
    // Row numbers start at 1. One outside the table is refused before anything is written to the
    // row, here and in the other Generate methods.
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    RowRandom r(pdn::StreamKey(S_PART, static_cast<std::uint64_t>(nID)));
    row.P_PARTKEY = nID;
    // Five different colours.
    int colors[5];
    std::string name;
    for (int i = 0; i < 5; ++i) {
        int c;
        do
            c = r.Int(0, tpch::kColors.count - 1);
        while (std::find(colors, colors + i, c) != colors + i);
        colors[i] = c;
        if (i > 0)
            name += ' ';
        name += tpch::kColors[c];
    }
    Copy(row.P_NAME, name.c_str());
    const int m = r.Int(1, 5);
    // The manufacturer's digit is also the first digit of the brand, so Brand#23 belongs to
    // Manufacturer#2.
    std::snprintf(row.P_MFGR, sizeof row.P_MFGR, "Manufacturer#%d", m);
    std::snprintf(row.P_BRAND, sizeof row.P_BRAND, "Brand#%d%d", m, r.Int(1, 5));
    const std::vector<std::string>& types = tpch::Types();
    Copy(row.P_TYPE, types[static_cast<size_t>(r.Range(0, static_cast<long long>(types.size()) - 1))].c_str());
    row.P_SIZE = r.Int(1, 50);
    const std::vector<std::string>& containers = tpch::Containers();
    Copy(row.P_CONTAINER,
           containers[static_cast<size_t>(r.Range(0, static_cast<long long>(containers.size()) - 1))].c_str());
    row.P_RETAILPRICE = static_cast<double>(RetailPriceCents(nID)) / 100.0;
    r.Text(kPartComment, row.P_COMMENT);
    return TRUE;
}

template <>
BOOL CDS_TPCH_Table<TPCH_SUPPLIER_ROW>::Generate(__int64 nID, TPCH_SUPPLIER_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    RowRandom r(pdn::StreamKey(S_SUPPLIER, static_cast<std::uint64_t>(nID)));
    row.S_SUPPKEY = nID;
    Numbered(row.S_NAME, "Supplier#", nID);
    r.AlphaNum(10, 40, row.S_ADDRESS);
    row.S_NATIONKEY = r.Int(0, tpch::kNations.count - 1);
    r.Phone(row.S_NATIONKEY, row.S_PHONE);
    row.S_ACCTBAL = r.Money(-99999, 999999);
    r.Text(kSupplierComment, row.S_COMMENT);
    // Has to follow Text, since it overwrites part of the comment drawn there.
    SupplierRemark(nID, row.S_COMMENT);
    return TRUE;
}

template <>
BOOL CDS_TPCH_Table<TPCH_PARTSUPP_ROW>::Generate(__int64 nID, TPCH_PARTSUPP_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    const CDS_TPCH& set = TPCH_DATA_SET;
    const int perPart = set.GetSuppliersPerPart();
    RowRandom r(pdn::StreamKey(S_PARTSUPP, static_cast<std::uint64_t>(nID)));
    // With four suppliers per part, row 6 is part 5 / 4 + 1 = 2 at place 5 % 4 = 1.
    row.PS_PARTKEY = (nID - 1) / perPart + 1;
    row.PS_SUPPKEY = SupplierOfPart(row.PS_PARTKEY, static_cast<int>((nID - 1) % perPart), set.GetSuppliers(), perPart);
    row.PS_AVAILQTY = r.Int(1, 9999);
    row.PS_SUPPLYCOST = r.Money(100, 100000);
    r.Text(kPartsuppComment, row.PS_COMMENT);
    return TRUE;
}

template <>
BOOL CDS_TPCH_Table<TPCH_CUSTOMER_ROW>::Generate(__int64 nID, TPCH_CUSTOMER_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    RowRandom r(pdn::StreamKey(S_CUSTOMER, static_cast<std::uint64_t>(nID)));
    row.C_CUSTKEY = nID;
    Numbered(row.C_NAME, "Customer#", nID);
    r.AlphaNum(10, 40, row.C_ADDRESS);
    row.C_NATIONKEY = r.Int(0, tpch::kNations.count - 1);
    r.Phone(row.C_NATIONKEY, row.C_PHONE);
    row.C_ACCTBAL = r.Money(-99999, 999999);
    Copy(row.C_MKTSEGMENT, tpch::kSegments[r.Int(0, tpch::kSegments.count - 1)]);
    r.Text(kCustomerComment, row.C_COMMENT);
    return TRUE;
}

template <>
BOOL CDS_TPCH_Table<TPCH_ORDER_ROW>::Generate(__int64 nID, TPCH_ORDER_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    const CDS_TPCH& set = TPCH_DATA_SET;
    const Population pop{set.GetParts(), set.GetSuppliers(), set.GetCustomers(), set.GetOrders(),
                         set.GetSuppliersPerPart()};
    RowRandom r(pdn::StreamKey(S_ORDER, static_cast<std::uint64_t>(nID)));
    row.O_ORDERKEY = TPCH_SparseOrderKey(nID);
    // Customers whose key is a multiple of three order nothing.
    const __int64 k = r.Range(0, pop.customers - pop.customers / 3 - 1);
    // Skips each third key: k = 0, 1, 2, 3 gives 1, 2, 4, 5. With 150000 customers k ends at
    // 99999, which gives 149999.
    row.O_CUSTKEY = k + k / 2 + 1;
    row.O_ORDERDATE = OrderDate(nID);

    const int lines = LinesOfOrder(nID);
    int shipped = 0;
    double total = 0.0;
    TPCH_LINEITEM_ROW line;
    // Replays the order's LINEITEM rows, leaving out their comments, which affect neither status
    // nor total.
    for (int n = 1; n <= lines; ++n) {
        RowRandom lr = LineRandom(nID, n);
        MakeLine(pop, nID, n, row.O_ORDERDATE, line, lr);
        shipped += line.L_LINESTATUS == 'F';
        total += line.L_EXTENDEDPRICE * (1.0 + line.L_TAX) * (1.0 - line.L_DISCOUNT);
    }
    row.O_ORDERSTATUS = shipped == lines ? 'F' : shipped == 0 ? 'O' : 'P';
    row.O_TOTALPRICE = std::round(total * 100.0) / 100.0;
    Copy(row.O_ORDERPRIORITY, tpch::kPriorities[r.Int(0, tpch::kPriorities.count - 1)]);
    // Scales below 0.001 would give no clerk, and the draw below needs a range that starts at 1.
    const __int64 clerks = std::max<__int64>(1, Scaled(kClerksPerUnit, set.GetBenchmarkScale()));
    Numbered(row.O_CLERK, "Clerk#", r.Range(1, clerks));
    row.O_SHIPPRIORITY = 0;
    r.Text(kOrderComment, row.O_COMMENT);
    return TRUE;
}

template <>
BOOL CDS_TPCH_Table<TPCH_LINEITEM_ROW>::Generate(__int64 nID, TPCH_LINEITEM_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    const CDS_TPCH& set = TPCH_DATA_SET;
    const Population pop{set.GetParts(), set.GetSuppliers(), set.GetCustomers(), set.GetOrders(),
                         set.GetSuppliersPerPart()};
    const __int64 pair = (nID - 1) / kLinesPerOrderPair;
    const int slot = static_cast<int>((nID - 1) % kLinesPerOrderPair);
    const int first = LinesOfFirstOrder(pair);
    const __int64 order = 2 * pair + (slot < first ? 1 : 2);
    const int line = slot < first ? slot + 1 : slot - first + 1;
    RowRandom r = LineRandom(order, line);
    MakeLine(pop, order, line, OrderDate(order), row, r);
    r.Text(kLineComment, row.L_COMMENT);
    return TRUE;
}

template <>
BOOL CDS_TPCH_Table<TPCH_NATION_ROW>::Generate(__int64 nID, TPCH_NATION_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    RowRandom r(pdn::StreamKey(S_NATION, static_cast<std::uint64_t>(nID)));
    // Row numbers count from 1 but nation keys from 0, because the key is also the index into the
    // word list.
    row.N_NATIONKEY = static_cast<int>(nID - 1);
    Copy(row.N_NAME, tpch::kNations[row.N_NATIONKEY]);
    row.N_REGIONKEY = tpch::NationRegion(row.N_NATIONKEY);
    r.Text(kNationComment, row.N_COMMENT);
    return TRUE;
}

template <>
BOOL CDS_TPCH_Table<TPCH_REGION_ROW>::Generate(__int64 nID, TPCH_REGION_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    RowRandom r(pdn::StreamKey(S_REGION, static_cast<std::uint64_t>(nID)));
    row.R_REGIONKEY = static_cast<int>(nID - 1);
    Copy(row.R_NAME, tpch::kRegions[row.R_REGIONKEY]);
    r.Text(kRegionComment, row.R_COMMENT);
    return TRUE;
}

#undef TPCH_DATA_SET

// ---------------------------------------------------------------------------
// The data set

CDS_TPCH::CDS_TPCH()
{
    AddTable(new CTB_H_Part(this, kPartsPerUnit, true));
    AddTable(new CTB_H_Supplier(this, kSuppliersPerUnit, true));
    AddTable(new CTB_H_Partsupp(this, kPartsPerUnit * kSuppliersPerPart, true));
    AddTable(new CTB_H_Customer(this, kCustomersPerUnit, true));
    AddTable(new CTB_H_Order(this, kOrdersPerUnit, true));
    // Eight lines per pair average four per order, or 6000000 lines at scale 1.
    AddTable(new CTB_H_Lineitem(this, kOrdersPerUnit * kLinesPerOrderPair / 2, true));
    AddTable(new CTB_H_Region(this, tpch::kRegions.count, false));
    AddTable(new CTB_H_Nation(this, tpch::kNations.count, false));
}

CDS_TPCH::~CDS_TPCH() = default;

__int64 CDS_TPCH::GetParts() const
{
    return Scaled(kPartsPerUnit, GetBenchmarkScale());
}

__int64 CDS_TPCH::GetSuppliers() const
{
    return Scaled(kSuppliersPerUnit, GetBenchmarkScale());
}

__int64 CDS_TPCH::GetCustomers() const
{
    return Scaled(kCustomersPerUnit, GetBenchmarkScale());
}

__int64 CDS_TPCH::GetOrders() const
{
    // Orders draw a customer and their lines a part and a supplier, so none of those ranges may be
    // empty. A scale of 0.000061 gives 12 parts and 9 customers but no supplier, hence no orders
    // and no lines.
    if (GetParts() == 0 || GetSuppliers() == 0 || GetCustomers() < 2)
        return 0;
    return Scaled(kOrdersPerUnit, GetBenchmarkScale());
}

int CDS_TPCH::GetSuppliersPerPart() const
{
    // A part cannot have more different suppliers than exist, so 3 suppliers give 3. The lower
    // bound of 1 keeps the result from being a zero divisor.
    return static_cast<int>(std::min<__int64>(kSuppliersPerPart, std::max<__int64>(1, GetSuppliers())));
}
