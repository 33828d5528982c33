/*
 * Computes the rows of the nine TPC-C tables from their row ids, without storing them. A Generate
 * checks the id, splits it into warehouse, district and place where the table needs it, and fills
 * the row, with random fields drawn from a stream keyed by table and id. Facts that two tables
 * must agree on, such as the line count of an order, have streams of their own, so orders and
 * order lines match without reading each other. Within one row the order of the draws is part of
 * the data: moving a draw changes the fields after it.
 */
#include "CDS_TPCC.h"

#include "data/PDNRowRandom.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kDistricts = 10;
constexpr int kCustomers = 3000;              // per district, also orders
constexpr int kFirstNewOrder = 2101;          // orders from here on are undelivered
// 3000 - 2101 + 1 = 900 orders per district.
constexpr int kNewOrders = kCustomers - kFirstNewOrder + 1;
constexpr int kLinesPerOrderPair = 20;
// 1500 pairs of 20 lines make 30000 lines in every district. This fixed total lets a line id be
// split by plain division although single orders differ in length.
constexpr int kLinesPerDistrict = kCustomers / 2 * kLinesPerOrderPair;
constexpr int kItems = 100000;

// Streams of the row generator; one per table and per shared decision.
enum Stream : std::uint64_t {
    // These numbers go into the seeds, so inserting a name in the middle renumbers the streams
    // behind it and changes their rows. New streams belong at the end.
    S_ITEM = 1, S_WAREHOUSE, S_STOCK, S_DISTRICT, S_CUSTOMER, S_HISTORY,
    S_ORDER, S_ORDER_LINE, S_LINE_COUNT, S_ORDER_CUSTOMER
};

using pdn::Mix;
using pdn::StreamKey;

// The TPC-C texts on top of the shared row stream.
class RowRandom : public pdn::RowRandom {
public:
    explicit RowRandom(std::uint64_t key) : pdn::RowRandom(key) {}

    long Range(long lo, long hi) { return static_cast<long>(pdn::RowRandom::Range(lo, hi)); }

    // About one text in ten gets "ORIGINAL" at a random place.
    void Data(char* out)
    {
        AlphaNum(26, 50, out);
        if (Range(1, 10) == 1) {
            const long len = static_cast<long>(std::strlen(out));
            // The text has at least 26 characters, so a start of at most len - 8 keeps the word
            // inside it. Only 8 bytes are copied, which leaves the terminator where it was.
            std::memcpy(out + Range(0, len - 8), "ORIGINAL", 8);
        }
    }
};

template <size_t N1, size_t N2, size_t N3, size_t N4, size_t N5>
void Address(RowRandom& r, char (&street1)[N1], char (&street2)[N2], char (&city)[N3],
             char (&state)[N4], char (&zip)[N5])
{
    r.AlphaNum(10, 20, street1);
    r.AlphaNum(10, 20, street2);
    r.AlphaNum(10, 20, city);
    r.Letters(2, state);
    r.Digits(4, zip);
    // Six bytes: five ones and the terminator, written over the terminator that Digits left at
    // index 4. "0427" becomes "042711111", so the field needs ten bytes.
    std::memcpy(zip + 4, "11111", 6);
}

const struct tm& LoadDate()
{
    // Built once, on the first call, while other threads that arrive wait for it; the rows then
    // copy the finished value.
    static const struct tm date = [] {
        struct tm t = {};
        t.tm_year = 2024 - 1900;
        t.tm_mon = 0;
        t.tm_mday = 1;
        // timegm reads the fields as UTC, so the local time zone cannot move the date.
        time_t secs = timegm(&t);   // fills the weekday and the day of the year
        gmtime_r(&secs, &t);
        return t;
    }();
    return date;
}

const char* const kSyllables[10] = {
    "BAR", "OUGHT", "ABLE", "PRI", "PRES", "ESE", "ANTI", "CALLY", "ATION", "EING"
};

void LastName(int num, char* out, size_t size)
{
    // The hundreds, tens and units digits each pick a syllable: 371 gives PRI, CALLY, OUGHT. A
    // name longer than the field is cut to size.
    std::snprintf(out, size, "%s%s%s", kSyllables[num / 100 % 10], kSyllables[num / 10 % 10],
                  kSyllables[num % 10]);
}

// Lines of the two orders 2p+1 and 2p+2 of a district: n and 20 - n, n in 5..15.
int LinesOfFirstOrder(std::uint64_t w, std::uint64_t d, std::uint64_t pair)
{
    // Order rows and order line rows both come here with the same key, which is what makes their
    // counts agree.
    RowRandom r(StreamKey(S_LINE_COUNT, w, d, pair));
    return static_cast<int>(r.Range(5, 15));
}

int LinesOfOrder(std::uint64_t w, std::uint64_t d, int o)
{
    // Orders count from 1, so orders 7 and 8 both belong to pair 3. If that pair draws 8, order 7
    // has 8 lines and order 8 has 12.
    const int n = LinesOfFirstOrder(w, d, static_cast<std::uint64_t>((o - 1) / 2));
    return (o % 2 == 1) ? n : kLinesPerOrderPair - n;
}

// The customer of order o: a keyed permutation of 1..3000 per district
// (a Feistel network on 12 bits, walking until the value is in range).
int CustomerOfOrder(std::uint64_t w, std::uint64_t d, int o)
{
    const std::uint64_t key = StreamKey(S_ORDER_CUSTOMER, w, d);
    unsigned x = static_cast<unsigned>(o - 1);
    // The network maps 0..4095 one to one, so a result of 3000 or more is simply sent through
    // again. A walk that began below 3000 must come back into range, at the latest at its own
    // start, and two orders can never end at the same customer.
    do {
        unsigned left = x >> 6, right = x & 63;
        for (std::uint64_t round = 0; round < 4; ++round) {
            // Each half has 6 bits, hence the mask; the round number sits above them at bit 8. The
            // mixing function need not be reversible, because the XOR and swap can be undone
            // whatever it returns.
            const unsigned f = static_cast<unsigned>(Mix(key ^ (round << 8) ^ right)) & 63;
            const unsigned next = left ^ f;
            left = right;
            right = next;
        }
        x = (left << 6) | right;
    } while (x >= static_cast<unsigned>(kCustomers));
    return static_cast<int>(x) + 1;
}

// A row id split into its warehouse (from 1) and its place within the
// warehouse (from 0); false when the id is not a row of the table.
bool Split(__int64 nID, __int64 nRows, __int64 nPerWarehouse, __int64& w, long& place)
{
    if (nID < 1 || nID > nRows)
        return false;
    // With 100000 rows per warehouse, id 100000 is warehouse 1, place 99999, and id 100001 is
    // warehouse 2, place 0. Both outputs stay untouched when the id is refused.
    w = (nID - 1) / nPerWarehouse + 1;
    place = static_cast<long>((nID - 1) % nPerWarehouse);
    return true;
}

// The same for tables grouped by district: the warehouse and district (from
// 1), and the place within the district (from 0).
struct DistrictPlace {
    std::uint64_t w;
    std::uint64_t d;
    long place;
};

bool SplitByDistrict(__int64 nID, __int64 nRows, long nPerDistrict, DistrictPlace& at)
{
    __int64 w;
    long place;
    // With 3000 rows per district, id 33001 lies in warehouse 2 at place 3000, which becomes
    // district 2, place 0.
    if (!Split(nID, nRows, static_cast<__int64>(kDistricts) * nPerDistrict, w, place))
        return false;
    at.w = static_cast<std::uint64_t>(w);
    at.d = static_cast<std::uint64_t>(place / nPerDistrict) + 1;
    at.place = place % nPerDistrict;
    return true;
}

} // namespace

template <>
BOOL CDS_TPCC_Table<TPCC_ITEM_ROW>::Generate(__int64 nID, TPCC_ITEM_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    RowRandom r(StreamKey(S_ITEM, static_cast<std::uint64_t>(nID)));
    row.I_ID = static_cast<int>(nID);
    row.I_IM_ID = static_cast<int>(r.Range(1, 10000));
    r.AlphaNum(14, 24, row.I_NAME);
    // Drawn in whole cents: 100..10000 becomes 1.00..100.00.
    row.I_PRICE = r.Range(100, 10000) / 100.0;
    r.Data(row.I_DATA);
    return TRUE;
}

template <>
BOOL CDS_TPCC_Table<TPCC_WAREHOUSE_ROW>::Generate(__int64 nID, TPCC_WAREHOUSE_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    RowRandom r(StreamKey(S_WAREHOUSE, static_cast<std::uint64_t>(nID)));
    row.W_ID = static_cast<int>(nID);
    r.AlphaNum(6, 10, row.W_NAME);
    Address(r, row.W_STREET_1, row.W_STREET_2, row.W_CITY, row.W_STATE, row.W_ZIP);
    row.W_TAX = r.Range(0, 2000) / 10000.0;
    // Equal to the ten districts' D_YTD of 30000 added up; change the two together.
    row.W_YTD = 300000.0;
    return TRUE;
}

template <>
BOOL CDS_TPCC_Table<TPCC_STOCK_ROW>::Generate(__int64 nID, TPCC_STOCK_ROW& row) const
{
    __int64 w;
    long place;
    if (!Split(nID, GetRowCount(), kItems, w, place))
        return FALSE;
    // Seeded by the row id, not the item number, so the same item gets different stock values in
    // each warehouse.
    RowRandom r(StreamKey(S_STOCK, static_cast<std::uint64_t>(nID)));
    row.S_I_ID = static_cast<int>(place) + 1;
    row.S_W_ID = static_cast<int>(w);
    row.S_QUANTITY = static_cast<int>(r.Range(10, 100));
    for (char* dist : row.S_DIST)
        r.AlphaNum(24, 24, dist);
    row.S_YTD = 0;
    row.S_ORDER_CNT = 0;
    row.S_REMOTE_CNT = 0;
    r.Data(row.S_DATA);
    return TRUE;
}

template <>
BOOL CDS_TPCC_Table<TPCC_DISTRICT_ROW>::Generate(__int64 nID, TPCC_DISTRICT_ROW& row) const
{
    DistrictPlace at;
    // One row per district, so the place is 0 for each valid id and only warehouse and district
    // matter.
    if (!SplitByDistrict(nID, GetRowCount(), 1, at))
        return FALSE;
    RowRandom r(StreamKey(S_DISTRICT, static_cast<std::uint64_t>(nID)));
    row.D_ID = static_cast<int>(at.d);
    row.D_W_ID = static_cast<int>(at.w);
    r.AlphaNum(6, 10, row.D_NAME);
    Address(r, row.D_STREET_1, row.D_STREET_2, row.D_CITY, row.D_STATE, row.D_ZIP);
    row.D_TAX = r.Range(0, 2000) / 10000.0;
    row.D_YTD = 30000.0;
    // The generated orders end at 3000, so the next free number is 3001.
    row.D_NEXT_O_ID = kCustomers + 1;
    return TRUE;
}

template <>
BOOL CDS_TPCC_Table<TPCC_CUSTOMER_ROW>::Generate(__int64 nID, TPCC_CUSTOMER_ROW& row) const
{
    DistrictPlace at;
    if (!SplitByDistrict(nID, GetRowCount(), kCustomers, at))
        return FALSE;
    RowRandom r(StreamKey(S_CUSTOMER, static_cast<std::uint64_t>(nID)));
    row.C_ID = static_cast<int>(at.place) + 1;
    row.C_D_ID = static_cast<int>(at.d);
    row.C_W_ID = static_cast<int>(at.w);
    r.AlphaNum(8, 16, row.C_FIRST);
    // Three bytes, so that the terminator is copied too.
    std::memcpy(row.C_MIDDLE, "OE", 3);
    // The first 1000 customers take each name once; the others NURand(255, 0, 999).
    int name = row.C_ID - 1;
    if (row.C_ID > 1000) {
        // Drawn in a statement of its own because the operands of | may be evaluated in either
        // order, which would leave the sequence of draws open. The OR can pass 999: 255 | 999 is
        // 1023, which the remainder turns into name 23.
        const long a = r.Range(0, 255);
        name = static_cast<int>((a | r.Range(0, 999)) % 1000);
    }
    LastName(name, row.C_LAST, sizeof row.C_LAST);
    Address(r, row.C_STREET_1, row.C_STREET_2, row.C_CITY, row.C_STATE, row.C_ZIP);
    r.Digits(16, row.C_PHONE);
    row.C_SINCE = LoadDate();
    std::memcpy(row.C_CREDIT, r.Range(1, 10) == 1 ? "BC" : "GC", 3);
    row.C_CREDIT_LIM = 50000.0;
    row.C_DISCOUNT = r.Range(0, 5000) / 10000.0;
    row.C_BALANCE = -10.0;
    row.C_YTD_PAYMENT = 10.0;
    // One payment of 10.00, matching the single history row generated for each customer. 3000 such
    // payments make up the district's 30000.
    row.C_PAYMENT_CNT = 1;
    row.C_DELIVERY_CNT = 0;
    r.AlphaNum(300, 500, row.C_DATA);
    return TRUE;
}

template <>
BOOL CDS_TPCC_Table<TPCC_HISTORY_ROW>::Generate(__int64 nID, TPCC_HISTORY_ROW& row) const
{
    DistrictPlace at;
    if (!SplitByDistrict(nID, GetRowCount(), kCustomers, at))
        return FALSE;
    RowRandom r(StreamKey(S_HISTORY, static_cast<std::uint64_t>(nID)));
    row.H_C_ID = static_cast<int>(at.place) + 1;
    row.H_C_D_ID = row.H_D_ID = static_cast<int>(at.d);
    row.H_C_W_ID = row.H_W_ID = static_cast<int>(at.w);
    row.H_DATE = LoadDate();
    row.H_AMOUNT = 10.0;
    r.AlphaNum(12, 24, row.H_DATA);
    return TRUE;
}

template <>
BOOL CDS_TPCC_Table<TPCC_ORDER_ROW>::Generate(__int64 nID, TPCC_ORDER_ROW& row) const
{
    DistrictPlace at;
    if (!SplitByDistrict(nID, GetRowCount(), kCustomers, at))
        return FALSE;
    RowRandom r(StreamKey(S_ORDER, static_cast<std::uint64_t>(nID)));
    row.O_ID = static_cast<int>(at.place) + 1;
    // Each customer of the district gets exactly one order, in shuffled sequence.
    row.O_C_ID = CustomerOfOrder(at.w, at.d, row.O_ID);
    row.O_D_ID = static_cast<int>(at.d);
    row.O_W_ID = static_cast<int>(at.w);
    row.O_ENTRY_D = LoadDate();
    // Orders from 2101 on carry 0 instead of a carrier. This is the row's only draw, so leaving it
    // out shifts no other field.
    row.O_CARRIER_ID = row.O_ID < kFirstNewOrder ? static_cast<int>(r.Range(1, 10)) : 0;
    row.O_OL_CNT = LinesOfOrder(at.w, at.d, row.O_ID);
    row.O_ALL_LOCAL = 1;
    return TRUE;
}

template <>
BOOL CDS_TPCC_Table<TPCC_ORDER_LINE_ROW>::Generate(__int64 nID, TPCC_ORDER_LINE_ROW& row) const
{
    DistrictPlace at;
    if (!SplitByDistrict(nID, GetRowCount(), kLinesPerDistrict, at))
        return FALSE;
    RowRandom r(StreamKey(S_ORDER_LINE, static_cast<std::uint64_t>(nID)));
    const int pair = static_cast<int>(at.place / kLinesPerOrderPair);
    const int slot = static_cast<int>(at.place % kLinesPerOrderPair);
    const int first = LinesOfFirstOrder(at.w, at.d, static_cast<std::uint64_t>(pair));
    row.OL_O_ID = 2 * pair + (slot < first ? 1 : 2);
    row.OL_D_ID = static_cast<int>(at.d);
    row.OL_W_ID = static_cast<int>(at.w);
    row.OL_NUMBER = slot < first ? slot + 1 : slot - first + 1;
    row.OL_I_ID = static_cast<int>(r.Range(1, kItems));
    row.OL_SUPPLY_W_ID = row.OL_W_ID;
    row.OL_QUANTITY = 5;
    // Delivered lines skip this draw, so the text below comes from a different point of the stream
    // for them. Other rows are not affected, since each has its own stream.
    row.OL_AMOUNT = row.OL_O_ID < kFirstNewOrder ? 0.0 : r.Range(1, 999999) / 100.0;
    r.AlphaNum(24, 24, row.OL_DIST_INFO);
    row.OL_DELIVERY_D = LoadDate();
    return TRUE;
}

template <>
BOOL CDS_TPCC_Table<TPCC_NEW_ORDER_ROW>::Generate(__int64 nID, TPCC_NEW_ORDER_ROW& row) const
{
    DistrictPlace at;
    if (!SplitByDistrict(nID, GetRowCount(), kNewOrders, at))
        return FALSE;
    // Places 0..899 become orders 2101..3000, the same ones that have no carrier in the order
    // table.
    row.NO_O_ID = kFirstNewOrder + static_cast<int>(at.place);
    row.NO_D_ID = static_cast<int>(at.d);
    row.NO_W_ID = static_cast<int>(at.w);
    return TRUE;
}

CDS_TPCC_Item::CDS_TPCC_Item(const CDS_TPCC* pDataSet)
    : CDS_TPCC_Table(pDataSet, kItems, false), m_nItemCount(kItems)
{
}

CDS_TPCC::CDS_TPCC()
{
    // The base counts describe one warehouse and grow with the scale, except for the items, which
    // stay at 100000. The data set takes ownership, and the order of these calls fixes the index
    // that GetTable expects.
    AddTable(new CDS_TPCC_Item(this));
    AddTable(new CDS_TPCC_Warehouse(this, 1, true));
    AddTable(new CDS_TPCC_Stock(this, kItems, true));
    AddTable(new CDS_TPCC_District(this, kDistricts, true));
    AddTable(new CDS_TPCC_Customer(this, kDistricts * kCustomers, true));
    AddTable(new CDS_TPCC_History(this, kDistricts * kCustomers, true));
    AddTable(new CDS_TPCC_Order(this, kDistricts * kCustomers, true));
    AddTable(new CDS_TPCC_OrderLine(this, static_cast<__int64>(kDistricts) * kLinesPerDistrict, true));
    AddTable(new CDS_TPCC_NewOrder(this, kDistricts * kNewOrders, true));
}

CDS_TPCC::~CDS_TPCC() = default;

__int64 CDS_TPCC::GetWarehouses() const
{
    const double dScale = GetBenchmarkScale();
    // Also catches NaN. Fractions are dropped, so a scale of 2.7 means 2 warehouses and 0.5 means
    // none.
    if (!(dScale >= 1.0))
        return 0;
    // Warehouse numbers are ints in every row.
    return dScale >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<__int64>(dScale);
}
