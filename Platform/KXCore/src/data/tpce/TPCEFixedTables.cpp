// Generators of the fixed TPC-E tables: their row counts never change with
// the scale and never exceed the arrays of their loaders.
#include "data/tpce/TPCEData.h"

#include <cmath>

using namespace tpce;

namespace {

// Five trade types times three customer tiers; E_CHARGE reads fCharges in that order, with the
// tier changing fastest.
constexpr int kCharges = 15;
constexpr int kCommissionRates = 240;   // 3 tiers x 5 trade types x 4 exchanges x 4 quantity ranges
constexpr int kTradeTypes = 5;
constexpr int kExchanges = 4;
constexpr int kIndustries = 102;
constexpr int kSectors = 12;
constexpr int kStatusTypes = 5;

// Sector ids, in the order of szSectorNames.
const char* const kSectorIDs[kSectors] = {"BM", "CG", "CO", "CC", "CN", "EN",
                                          "FN", "HC", "SV", "TC", "TR", "UT"};

// Both ends belong to the range and each range starts one above the end of the last, so a quantity
// from 0 to 999999999 falls into exactly one.
const struct {
    int nFrom, nTo;
} kQuantityRanges[4] = {{0, 200}, {201, 500}, {501, 2000}, {2001, 999999999}};

const struct {
    const char* szName;
    const char* szDesc;
} kExchanges_[kExchanges] = {
    {"New York Stock Exchange", "Listed equities of large companies traded on a floor"},
    {"NASDAQ Stock Market", "Electronic market of technology and growth companies"},
    {"American Stock Exchange", "Listed equities of small and mid-sized companies"},
    {"Pacific Exchange", "Regional market for equities and options"},
};

// These codes are repeated as literals in the other generators: companies and securities use ACTV,
// trade history uses SBMT, PNDG and CMPT. Change them together or those rows refer to a status
// that has no row here.
const struct {
    const char* szID;
    const char* szName;
} kStatusTypes_[kStatusTypes] = {
    {"CMPT", "Completed"}, {"ACTV", "Active"}, {"SBMT", "Submitted"}, {"PNDG", "Pending"}, {"CNCL", "Canceled"}};

// Row numbers start at 1. The test has to come before nID is narrowed to int or used as an array
// index.
bool InTable(__int64 nID, int nRows) { return nID >= 1 && nID <= nRows; }

// Rounds to the nearest multiple of unit, halves away from zero: 1.237 with unit 0.01 gives 124
// units, or 1.24.
double Round(double value, double unit) { return std::round(value / unit) * unit; }

} // namespace

TPCE_TABLE_BASICS(E_CHARGE, kCharges, false, kCharges)

BOOL CTB_E_CHARGE::Generate(__int64 nID, E_CHARGE_ROW& row) const
{
    if (!InTable(nID, kCharges))
        return FALSE;
    // Row 5 gives i = 4, which is trade type 4 / 3 = 1 and tier 4 % 3 + 1 = 2.
    const int i = static_cast<int>(nID - 1);
    Put(row.CH_TT_ID, szTradeTypeIDs[i / 3]);
    row.CH_C_TIER = i % 3 + 1;
    row.CH_CHRG = fCharges[i];
    return TRUE;
}

TPCE_TABLE_BASICS(E_COMMISSION_RATE, kCommissionRates, false, kCommissionRates)

BOOL CTB_E_COMMISSION_RATE::Generate(__int64 nID, E_COMMISSION_RATE_ROW& row) const
{
    if (!InTable(nID, kCommissionRates))
        return FALSE;
    // The row number is split like a number of mixed base: tier, trade type, exchange, quantity
    // range, the last changing fastest. Row 100 gives i = 99: tier 99 / 80 + 1 = 2, type 6 % 5 =
    // 1, exchange 24 % 4 = 0 and range 99 % 4 = 3. The divisors 80, 16 and 4 are products of the
    // later list sizes and must change with them.
    const int i = static_cast<int>(nID - 1);
    row.CR_C_TIER = i / 80 + 1;
    Put(row.CR_TT_ID, szTradeTypeIDs[i / 16 % 5]);
    Put(row.CR_EX_ID, kExchangeIDs[i / 4 % 4]);
    row.CR_FROM_QTY = kQuantityRanges[i % 4].nFrom;
    row.CR_TO_QTY = kQuantityRanges[i % 4].nTo;
    // The rate is taken at the lower end of the range and holds for all of it. Trade type and
    // exchange are not passed, so rows that differ only in these get the same rate.
    row.CR_RATE = Round(CETrade::CommissionRate(row.CR_FROM_QTY, row.CR_C_TIER), 0.01);
    return TRUE;
}

TPCE_TABLE_BASICS(E_TRADE_TYPE, kTradeTypes, false, kTradeTypes)

BOOL CTB_E_TRADE_TYPE::Generate(__int64 nID, E_TRADE_TYPE_ROW& row) const
{
    if (!InTable(nID, kTradeTypes))
        return FALSE;
    const int i = static_cast<int>(nID - 1);
    Put(row.TT_ID, szTradeTypeIDs[i]);
    Put(row.TT_NAME, szTradeTypeNames[i]);
    // Both flags go by position in szTradeTypeIDs, so reordering that array would give them to the
    // wrong types. Index 4 has neither flag.
    row.TT_IS_SELL = (i == 1 || i == 2 || i == 3);   // TMS, TSL, TLS
    row.TT_IS_MRKT = (i == 0 || i == 1);             // TMB, TMS
    return TRUE;
}

TPCE_TABLE_BASICS(E_EXCHANGE, kExchanges, false, kExchanges)

BOOL CTB_E_EXCHANGE::Generate(__int64 nID, E_EXCHANGE_ROW& row) const
{
    if (!InTable(nID, kExchanges))
        return FALSE;
    const int e = static_cast<int>(nID - 1);
    Put(row.EX_ID, kExchangeIDs[e]);
    Put(row.EX_NAME, kExchanges_[e].szName);
    // Securities 1..S take the exchanges in turn.
    const __int64 nSecurities = TPCE().GetSecurityCount();
    // Counts the n in 1..S with (n - 1) % 4 == e, matching SecurityExchange. With 685 securities
    // exchange 0 gets 684 / 4 + 1 = 172 and the others 171 each. Without the test, S == e would
    // give -1 / 4 + 1 = 1 instead of 0, as division truncates toward zero.
    row.EX_NUM_SYMB = nSecurities > e ? static_cast<int>((nSecurities - e - 1) / kExchanges + 1) : 0;
    row.EX_OPEN = 930;
    row.EX_CLOSE = 1600;
    Put(row.EX_DESC, kExchanges_[e].szDesc);
    row.EX_AD_ID = e + 1;
    return TRUE;
}

TPCE_TABLE_BASICS(E_INDUSTRY, kIndustries, false, kIndustries)

BOOL CTB_E_INDUSTRY::Generate(__int64 nID, E_INDUSTRY_ROW& row) const
{
    if (!InTable(nID, kIndustries))
        return FALSE;
    // An entry holds the industry id, its name and the id of its sector, in this order.
    const char* const* industry = szIndustryIDs[nID - 1];
    Put(row.IN_ID, industry[0]);
    Put(row.IN_NAME, industry[1]);
    Put(row.IN_SC_ID, industry[2]);
    return TRUE;
}

TPCE_TABLE_BASICS(E_SECTOR, kSectors, false, kSectors)

BOOL CTB_E_SECTOR::Generate(__int64 nID, E_SECTOR_ROW& row) const
{
    if (!InTable(nID, kSectors))
        return FALSE;
    Put(row.SC_ID, kSectorIDs[nID - 1]);
    Put(row.SC_NAME, szSectorNames[nID - 1]);
    return TRUE;
}

TPCE_TABLE_BASICS(E_STATUS_TYPE, kStatusTypes, false, kStatusTypes)

BOOL CTB_E_STATUS_TYPE::Generate(__int64 nID, E_STATUS_TYPE_ROW& row) const
{
    if (!InTable(nID, kStatusTypes))
        return FALSE;
    Put(row.ST_ID, kStatusTypes_[nID - 1].szID);
    Put(row.ST_NAME, kStatusTypes_[nID - 1].szName);
    return TRUE;
}

TPCE_TABLE_BASICS(E_TAXRATE, kTaxRates, false, kTaxRates)

// 20 national rates (N001..) and 300 division rates (D001..).
BOOL CTB_E_TAXRATE::Generate(__int64 nID, E_TAXRATE_ROW& row) const
{
    if (!InTable(nID, kTaxRates))
        return FALSE;
    const int i = static_cast<int>(nID - 1);
    const bool bNational = i < kNationalTaxRates;
    Put(row.TX_ID, TaxRateID(i));
    char name[51];
    // The number in the name starts again at 1 for the divisions: row 21 has i = 20 and becomes
    // "Division tax rate 1".
    std::snprintf(name, sizeof name, bNational ? "National tax rate %d" : "Division tax rate %d",
                  bNational ? i + 1 : i - kNationalTaxRates + 1);
    Put(row.TX_NAME, name);
    RowRandom r = Rows(S_TAXRATE, nID);
    // Steps of 0.00001, up to 0.25 for national and 0.10 for division rates.
    row.TX_RATE = static_cast<double>(r.Range(0, bNational ? 25000 : 10000)) / 100000.0;
    return TRUE;
}

TPCE_TABLE_BASICS(E_ZIP_CODE, kZipCodes, false, kZipCodes)

BOOL CTB_E_ZIP_CODE::Generate(__int64 nID, E_ZIP_CODE_ROW& row) const
{
    if (!InTable(nID, kZipCodes))
        return FALSE;
    // Row 1 gives "10001" and row 1000 gives "11000", so the codes are distinct and always five
    // digits.
    PutZipCode(row.ZC_CODE, nID);
    RowRandom r = Rows(S_ZIP_CODE, nID);
    Put(row.ZC_TOWN, Word(r) + (r.Range(0, 1) ? " City" : ""));
    Put(row.ZC_DIV, Word(r));
    return TRUE;
}
