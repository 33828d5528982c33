// The TPC-E data set: counts, shared caches and the helpers of its generators.
#include "data/tpce/TPCEData.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr __int64 kTradesPerUnit = 17280000;
// Customer ids are ints and account ids 10 per customer.
constexpr __int64 kMaxCustomers = INT_MAX / 10;

// Turns a count per scale unit into the count at this scale. Any positive scale gives at least 1
// and at most nMax; zero, negative and NaN scales give 0. With 685 per unit, 0.5 gives 342 and
// 0.001 still gives 1.
__int64 Scaled(double dScale, __int64 nPerUnit, __int64 nMax)
{
    if (!(dScale > 0.0))
        return 0;
    const double d = std::floor(static_cast<double>(nPerUnit) * dScale);
    // Compared as doubles, before the cast, which would be undefined for a value out of range.
    if (d >= static_cast<double>(nMax))
        return nMax;
    return std::max<__int64>(1, static_cast<__int64>(d));
}

const char* const kSyllables[] = {
    "ba", "be", "bi", "bo", "ca", "co", "da", "de", "di", "do", "fa", "fe", "ga", "go", "ha", "he",
    "ja", "jo", "ka", "ke", "la", "le", "li", "lo", "ma", "me", "mi", "mo", "na", "ne", "ni", "no",
    "pa", "pe", "po", "ra", "re", "ri", "ro", "sa", "se", "si", "so", "ta", "te", "ti", "to", "va",
    "ve", "vi", "za", "zo", "ber", "con", "del", "fer", "gan", "kin", "lan", "mar", "nor", "per",
    "ral", "son", "ter", "ton", "ver", "wel", "ley", "ford"};

const char* const kStreetKinds[] = {"Street", "Avenue", "Road", "Lane", "Drive", "Way", "Court", "Place",
                                    "Boulevard", "Parkway"};

const char* const kCompanySuffixes[] = {"Inc", "Corp", "Group", "Holdings", "Industries", "Systems",
                                        "Partners", "Ltd", "Enterprises", "Technologies"};

// Adds up the permissions over all accounts of a customer. The permission table finds its rows by
// these sums, so they must equal what ForEachPermission produces for the same accounts.
int PermissionsOf(__int64 c)
{
    CECustomer customer(static_cast<int>(c));
    const int nAccounts = customer.GetNumberOfAccounts();
    const tagCA_struct* accounts = customer.GetAccounts();
    int n = 0;
    for (int i = 0; i < nAccounts; ++i)
        n += accounts[i].nNumberOfAccountPermission;
    return n;
}

std::atomic<std::uint64_t> g_nNextRowsSerial{1};

// This thread's prefix of one block of one index.
struct BlockCacheEntry {
    // Serials are handed out from 1, so an unused entry matches no index.
    std::uint64_t nSerial = 0;
    long long nParam = 0;
    __int64 nBlock = -1;
    std::vector<__int64> prefix;
};
// An index uses the slot given by its serial modulo 4. Two indexes on one slot push each other
// out, which costs a recount but cannot give wrong rows, as serial, parameter and block are all
// compared.
thread_local BlockCacheEntry t_Blocks[4];

} // namespace

namespace tpce {

std::string Word(RowRandom& r)
{
    std::string word;
    const long n = r.Range(2, 3);
    for (long i = 0; i < n; ++i)
        word += kSyllables[r.Range(0, sizeof kSyllables / sizeof *kSyllables - 1)];
    // The syllables are all lower case, so this shift gives a capital.
    word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word;
}

std::string Street(RowRandom& r)
{
    char line[80];
    std::snprintf(line, sizeof line, "%lld %s %s", r.Range(1, 9999), Word(r).c_str(),
                  kStreetKinds[r.Range(0, sizeof kStreetKinds / sizeof *kStreetKinds - 1)]);
    return line;
}

std::string Sentence(RowRandom& r, size_t nMin, size_t nMax)
{
    const size_t nTarget = static_cast<size_t>(r.Range(static_cast<long>(nMin), static_cast<long>(nMax)));
    std::string text = Word(r);
    for (;;) {
        std::string word = Word(r);
        word[0] = static_cast<char>(word[0] - 'A' + 'a');
        // The drawn target is an upper bound: the first word that would pass it ends the text.
        if (text.size() + 1 + word.size() > nTarget)
            break;
        text += ' ';
        text += word;
    }
    // Matters only when the first word, which is taken without a check, is already longer than
    // nMax.
    return text.substr(0, nMax);
}

kxDateTime DaysAfter(const kxDateTime& from, long nDays)
{
    return from + kxDateTimeSpan::Days(nDays);
}

std::string CompanyName(const CDS_TPCE& set, __int64 nCompanyID)
{
    // The company that issues security 1 has a fixed name. Its number is asked from the set
    // because it can depend on the scale.
    if (nCompanyID == set.SecurityCompany(1))
        return "ABC Corporation";
    RowRandom r = Rows(S_COMPANY, nCompanyID, 1);
    return Word(r) + " " + Word(r) + " " +
           kCompanySuffixes[r.Range(0, sizeof kCompanySuffixes / sizeof *kCompanySuffixes - 1)];
}

int CompanyIndustry(__int64 nCompanyID)
{
    return static_cast<int>(Rows(S_COMPANY, nCompanyID, 2).Range(0, 101));
}

int CustomerTaxRate(__int64 nCustomerID, int k)
{
    RowRandom r = Rows(S_CUSTOMER_TAXRATE, nCustomerID);
    // Both rates are drawn whichever one is wanted, so the division rate is always the second
    // value of the stream and does not depend on k.
    const int nNational = static_cast<int>(r.Range(0, kNationalTaxRates - 1));
    const int nDivision = static_cast<int>(r.Range(kNationalTaxRates, kTaxRates - 1));
    return k == 0 ? nNational : nDivision;
}

std::string TaxRateID(int nRate)
{
    char id[16];
    // Rates are numbered from 0 in one range, and each kind restarts its printed number: rate 0 is
    // N001, the first division rate D001.
    if (nRate < kNationalTaxRates)
        std::snprintf(id, sizeof id, "N%03d", nRate + 1);
    else
        std::snprintf(id, sizeof id, "D%03d", nRate - kNationalTaxRates + 1);
    return id;
}

// ---------------------------------------------------------------------------

CCustomerRows::CCustomerRows(CountFn count) : m_Count(std::move(count)), m_nSerial(g_nNextRowsSerial++) {}

// Returns how many rows belong to the customers before block q, where block q holds customers
// 1000q + 1 to 1000q + 1000. The list grows on demand under the lock, so the first request for a
// high block counts every customer before it and later ones are lookups. Sums are kept for one
// parameter at a time; another value starts the list afresh.
__int64 CCustomerRows::BlockStart(__int64 q, long long param) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_BlockStarts.empty() || m_nParam != param) {
        m_BlockStarts.assign(1, 0);
        m_nParam = param;
    }
    while (static_cast<__int64>(m_BlockStarts.size()) <= q) {
        const __int64 nFirst = 1000 * static_cast<__int64>(m_BlockStarts.size() - 1);
        __int64 n = 0;
        for (int j = 1; j <= 1000; ++j)
            n += m_Count(nFirst + j, param);
        m_BlockStarts.push_back(m_BlockStarts.back() + n);
    }
    return m_BlockStarts[static_cast<size_t>(q)];
}

// Entry j of the result is the number of rows of the block's first j customers. The reference
// points into this thread's cache, so it holds only until a call for another block, parameter or
// index reuses the slot.
const std::vector<__int64>& CCustomerRows::BlockPrefix(__int64 q, long long param) const
{
    BlockCacheEntry& e = t_Blocks[m_nSerial % 4];
    if (e.nSerial != m_nSerial || e.nParam != param || e.nBlock != q) {
        e.prefix.assign(1001, 0);
        for (int j = 1; j <= 1000; ++j)
            e.prefix[static_cast<size_t>(j)] = e.prefix[static_cast<size_t>(j - 1)] + m_Count(1000 * q + j, param);
        e.nSerial = m_nSerial;
        e.nParam = param;
        e.nBlock = q;
    }
    return e.prefix;
}

__int64 CCustomerRows::Rows(__int64 nCustomers, long long param) const
{
    if (nCustomers < 1)
        return 0;
    const __int64 q = nCustomers / 1000;
    const int j = static_cast<int>(nCustomers % 1000);
    // 2500 customers are the start of block 2 plus the first 500 customers of that block. An exact
    // multiple of 1000 needs no partial block.
    return BlockStart(q, param) + (j ? BlockPrefix(q, param)[static_cast<size_t>(j)] : 0);
}

bool CCustomerRows::Locate(__int64 nID, __int64 nCustomers, long long param, __int64& c, int& k) const
{
    if (nID < 1 || nID > Rows(nCustomers, param))
        return false;
    // The last block whose rows start before nID.
    __int64 lo = 0, hi = nCustomers / 1000;
    while (lo < hi) {
        // Rounded up, so that lo = mid always moves forward and the loop ends.
        const __int64 mid = (lo + hi + 1) / 2;
        if (BlockStart(mid, param) < nID)
            lo = mid;
        else
            hi = mid - 1;
    }
    const __int64 nLocal = nID - BlockStart(lo, param);
    const std::vector<__int64>& prefix = BlockPrefix(lo, param);
    // Finds the first customer whose running total reaches nLocal, stepping over customers without
    // rows. Counts 2, 0, 3 give totals 0, 2, 2, 5, so local row 3 is customer 3 with k = 0. nLocal
    // is at least 1 and the first total is 0, so j is at least 1 and prefix[j - 1] exists.
    const size_t j = static_cast<size_t>(std::lower_bound(prefix.begin(), prefix.end(), nLocal) - prefix.begin());
    c = 1000 * lo + static_cast<__int64>(j);
    k = static_cast<int>(nLocal - prefix[j - 1] - 1);
    return true;
}

// ---------------------------------------------------------------------------

CETrade& Trade(__int64 nTradeID, double fScale)
{
    // One trade object per thread: the returned reference shows the latest trade asked for, so
    // callers must take what they need before the next call.
    thread_local CETrade trade;
    // The same id at another scale is a different trade, so the old id is cleared before the new
    // one is set.
    if (trade.m_nTradeID == nTradeID && trade.m_fScale != fScale)
        trade.m_nTradeID = -1;
    trade.SetTradeID(nTradeID, fScale);
    return trade;
}

kxDateTime TradeDate(const CETrade& trade)
{
    return CETrade::StartDateTime(trade.m_nTradeID, trade.m_fScale);
}

void AddHolding(CHoldingMap& holdings, const CETrade& trade)
{
    // One entry per account and symbol. The lookup creates a missing entry, recognised below by
    // its empty symbol.
    E_HOLDING_ROW& h = holdings[CTB_E_HOLDING_HISTORY::HoldingKey(trade.m_nCA_ID, trade.m_szSymb)];
    if (h.strSymb.empty()) {
        h.iCAID = trade.m_nCA_ID;
        h.strSymb = trade.m_szSymb;
    }
    const bool bBuy = trade.m_nTradeTypeIndex == 0 || trade.m_nTradeTypeIndex == 4;
    const int nQty = bBuy ? trade.m_nQty : -trade.m_nQty;
    h.iQTY += nQty;
    // The quantity is a plain sum, but date, price and last quantity follow the highest trade id,
    // so they do not depend on the order in which trades are added.
    if (trade.m_nTradeID > h.iTID) {
        h.iTID = trade.m_nTradeID;
        h.mtDTS = TradeDate(trade);
        h.fPrice = trade.m_fBidPrice;
        h.iLastQty = nQty;
    }
}

} // namespace tpce

// ---------------------------------------------------------------------------

CDS_TPCE::CShared::CShared()
    : m_Accounts([](__int64 c, long long) {
          int nAccounts = 0;
          CECustomer::TierOf(static_cast<int>(c), nAccounts);
          return nAccounts;
      }),
      m_Permissions([](__int64 c, long long) { return PermissionsOf(c); }),
      m_WatchItems([](__int64 c, long long nMax) {
          // This must stay the first draw of the stream and the same range as in WatchedSymbols,
          // or the counts would no longer fit the lists.
          return static_cast<int>(std::min<long long>(tpce::Rows(tpce::S_WATCH_LIST, c).Range(50, 150), nMax));
      })
{
}

std::shared_ptr<const CDS_TPCE::CShared::Holdings> CDS_TPCE::CShared::GetHoldings(double fScale, __int64 nTrades)
{
    // Held during the whole build, so threads that ask meanwhile wait and then share the result
    // instead of replaying the trades themselves.
    std::lock_guard<std::mutex> lock(m_HoldingsLock);
    // Only the scale is compared, so nTrades has to be the trade count of that scale.
    if (m_pHoldings && m_pHoldings->fScale == fScale)
        return m_pHoldings;
    CHoldingMap map;
    for (__int64 t = 1; t <= nTrades; ++t)
        tpce::AddHolding(map, tpce::Trade(t, fScale));
    auto holdings = std::make_shared<Holdings>();
    holdings->fScale = fScale;
    holdings->rows.reserve(map.size());
    for (auto& entry : map) {
        // Taken before the row is appended, so the current size is the row's index. Holdings that
        // net to zero stay in rows but are left out of the summary.
        if (entry.second.iQTY != 0)
            holdings->summary.push_back(holdings->rows.size());
        holdings->rows.push_back(std::move(entry.second));
    }
    // Callers that still hold the previous result keep it alive through their own shared pointer.
    m_pHoldings = holdings;
    return m_pHoldings;
}

// The shared caches are created before the body runs because some table constructors already ask
// them for base counts.
CDS_TPCE::CDS_TPCE() : m_pShared(new CShared)
{
#define TPCE_ADD_TABLE(T, ROW) AddTable(new CTB_##T(this));
    TPCE_TABLE_LIST(TPCE_ADD_TABLE)
#undef TPCE_ADD_TABLE
}

CDS_TPCE::~CDS_TPCE() = default;

__int64 CDS_TPCE::GetCustomerCount() const { return Scaled(GetBenchmarkScale(), 1000, kMaxCustomers); }
__int64 CDS_TPCE::GetCompanyCount() const { return Scaled(GetBenchmarkScale(), 500, INT_MAX); }
__int64 CDS_TPCE::GetSecurityCount() const { return Scaled(GetBenchmarkScale(), 685, INT_MAX); }
__int64 CDS_TPCE::GetBrokerCount() const { return Scaled(GetBenchmarkScale(), 10, INT_MAX); }

__int64 CDS_TPCE::GetTradeCount() const
{
    const double dScale = GetBenchmarkScale();
    if (!(dScale > 0.0))
        return 0;
    const double d = dScale * static_cast<double>(kTradesPerUnit);
    // Capped just below the 64-bit limit. Unlike the other counts this one has no minimum of 1.
    return d >= 9.0e18 ? static_cast<__int64>(9.0e18) : static_cast<__int64>(d);
}

__int64 CDS_TPCE::GetAddressCount() const
{
    const double dScale = GetBenchmarkScale();
    if (!(dScale > 0.0))
        return 0;
    __int64 n = std::max<__int64>(Scaled(dScale, 1500, INT_MAX), 4);
    // Raised if needed so that the last customer and the last company have an address row. At
    // scale 1 they use 1499 and 1500.
    n = std::max(n, CustomerAddress(GetCustomerCount()));
    return std::max(n, CompanyAddress(GetCompanyCount()));
}

// Addresses come in threes: two customers, then a company.
__int64 CDS_TPCE::CustomerAddress(__int64 nCustomerID)
{
    // Customers 1, 2, 3, 4 get addresses 1, 2, 4, 5; the gaps 3 and 6 go to companies 1 and 2.
    return 3 * ((nCustomerID - 1) / 2) + (nCustomerID - 1) % 2 + 1;
}

__int64 CDS_TPCE::CompanyAddress(__int64 nCompanyID)
{
    return 3 * nCompanyID;
}

int CDS_TPCE::SecurityCompany(int nSecurity) const
{
    CESymbGen symbols;
    symbols.GetSymbol(nSecurity);
    const int nCompany = symbols.GetCompanyID();
    const __int64 nCompanies = GetCompanyCount();
    // At a small scale a symbol can name a company beyond the last one, so it is folded back: with
    // 5 companies, 7 becomes 2.
    if (nCompanies > 0 && nCompany > nCompanies)
        return static_cast<int>((nCompany - 1) % nCompanies + 1);
    return nCompany;
}
