// Helpers shared by the generators of the TPC-E data set.
#pragma once

#include "CDS_TPCE.h"
#include "data/PDNRowRandom.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace tpce {

using pdn::RowRandom;

// Random streams of the rows that the input generators do not cover.
enum Stream : std::uint64_t {
    S_CUSTOMER = 0x7E01, S_CUSTOMER_TAXRATE, S_ACCOUNT, S_ADDRESS, S_BROKER, S_COMPANY, S_COMPETITOR,
    S_FINANCIAL, S_LAST_TRADE, S_NEWS, S_SECURITY, S_DAILY_MARKET, S_WATCH_LIST, S_ZIP_CODE, S_TAXRATE
};

inline RowRandom Rows(Stream s, __int64 a, __int64 b = 0)
{
    return RowRandom(pdn::StreamKey(s, static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b)));
}

// lo..hi in steps of 0.01.
inline double Cents(RowRandom& r, double lo, double hi)
{
    return static_cast<double>(r.Range(std::llround(lo * 100.0), std::llround(hi * 100.0))) / 100.0;
}

// Copies a text into a column, cut to its width.
template <size_t N>
void Put(char (&column)[N], const char* text)
{
    std::snprintf(column, N, "%s", text);
}
template <size_t N>
void Put(char (&column)[N], const std::string& text)
{
    Put(column, text.c_str());
}

// A capitalised word of two to three syllables (letters only).
std::string Word(RowRandom& r);
// A street line "<number> <word> <kind>".
std::string Street(RowRandom& r);
// A sentence of words (letters and blanks) of at most nMax characters.
std::string Sentence(RowRandom& r, size_t nMin, size_t nMax);
// A whole number of days after a date.
kxDateTime DaysAfter(const kxDateTime& from, long nDays);

// Constructor, destructor and row count of generator CTB_<T>: BASE rows per
// scale unit (or in all when not SCALED), COUNT rows at the current scale.
#define TPCE_TABLE_BASICS(T, BASE, SCALED, COUNT)                                    \
    CTB_##T::CTB_##T(const CDS_TPCE* p) : CTB_E_Table(p, BASE, SCALED) {}           \
    CTB_##T::~CTB_##T() = default;                                                  \
    __int64 CTB_##T::GetRowCount() const { return COUNT; }

// Name of a company; the company of security 1 is "ABC Corporation".
std::string CompanyName(const CDS_TPCE& set, __int64 nCompanyID);
// Industry index (into szIndustryIDs) of a company.
int CompanyIndustry(__int64 nCompanyID);

// The exchanges: security n trades on exchange (n - 1) % 4.
inline constexpr const char* kExchangeIDs[4] = {"NYSE", "NASDAQ", "AMEX", "PCX"};
inline int SecurityExchange(__int64 n) { return static_cast<int>((n - 1) % 4); }

inline constexpr int kZipCodes = 1000;
// Zip code n (1..kZipCodes): five digits.
inline void PutZipCode(char (&column)[13], __int64 n)
{
    std::snprintf(column, sizeof column, "%05d", static_cast<int>(10000 + n));
}
inline constexpr int kTaxRates = 320;
inline constexpr int kNationalTaxRates = 20;

// The customer's two tax rates: one national, one of a division.
int CustomerTaxRate(__int64 nCustomerID, int k);
std::string TaxRateID(int nRate);   // nRate 0..319

// Rows numbered through the customers: customer c has Count(c, param) rows
// and the rows of customer c follow those of c - 1. Block totals (1000
// customers each) are kept once computed; param is a value the counts
// depend on (the cache starts again when it changes).
class CCustomerRows {
public:
    typedef std::function<int(__int64 c, long long param)> CountFn;
    explicit CCustomerRows(CountFn count);

    // Rows of customers 1..nCustomers.
    __int64 Rows(__int64 nCustomers, long long param) const;
    // The customer and the place (from 0) within its rows of row nID; false
    // when nID is not a row of customers 1..nCustomers.
    bool Locate(__int64 nID, __int64 nCustomers, long long param, __int64& c, int& k) const;

private:
    // Rows of customers 1 .. 1000 q (q blocks), computing what is missing.
    __int64 BlockStart(__int64 q, long long param) const;
    // Rows of customers 1000 q + 1 .. 1000 q + j, j = 0..1000 (this thread's copy).
    const std::vector<__int64>& BlockPrefix(__int64 q, long long param) const;

    CountFn m_Count;
    const std::uint64_t m_nSerial;
    mutable std::mutex m_Lock;
    mutable long long m_nParam = 0;
    mutable std::vector<__int64> m_BlockStarts;   // rows before block q, q = 0..
};

// The made trade: CETrade at the data set's scale (reused per thread).
CETrade& Trade(__int64 nTradeID, double fScale);
// The date of a trade: submitted (market orders) or pending (limit orders).
kxDateTime TradeDate(const CETrade& trade);
// Adds a trade to the holdings of its account and symbol.
void AddHolding(CHoldingMap& holdings, const CETrade& trade);

} // namespace tpce

struct CDS_TPCE::CShared {
    CShared();

    tpce::CCustomerRows m_Accounts;
    tpce::CCustomerRows m_Permissions;
    tpce::CCustomerRows m_WatchItems;

    // Holdings of the whole history at one scale, in map order.
    struct Holdings {
        double fScale = -1.0;
        std::vector<E_HOLDING_ROW> rows;
        std::vector<size_t> summary;   // rows whose quantity is not 0
    };
    // The holdings at the scale, made once per scale.
    std::shared_ptr<const Holdings> GetHoldings(double fScale, __int64 nTrades);

private:
    std::mutex m_HoldingsLock;
    std::shared_ptr<const Holdings> m_pHoldings;
};
