// Generators of the market side of TPC-E: companies, their competitors,
// financials and news, securities, last trades and daily market.
#include "data/tpce/TPCEData.h"

#include <algorithm>

using namespace tpce;

namespace {

constexpr int kCompetitors = 3;       // per company
constexpr int kQuarters = 20;         // of financials per company
constexpr int kNewsItems = 2;         // per company
constexpr int kMarketDays = 1305;     // of daily market per security

const char* const kRatings[] = {"AAA", "AA+", "AA", "AA-", "A+", "A", "A-", "BBB+", "BBB", "BBB-", "BB+",
                                "BB", "BB-", "B+", "B", "B-", "CCC+", "CCC", "CCC-", "CC", "C", "D"};
const char* const kNewsSources[] = {"Wire", "Daily", "Journal", "Herald", "Times", "Review"};

// The symbol of security n at the data set's scale.
std::string Symbol(const CDS_TPCE& set, __int64 n)
{
    // The symbol depends on the scale as well as on n, so the generator must be given the scale
    // before it is asked. Securities, last trades and daily market all come through here and so
    // agree on the symbol.
    CESymbGen symbols;
    symbols.SetScale(set.GetBenchmarkScale());
    return symbols.GetSymbol(static_cast<int>(n));
}

// Issue of security n: security 1 and most others are common stock.
std::string Issue(__int64 n)
{
    if (n == 1)
        return "COMMON";
    // The third argument keeps this stream apart from Rows(S_SECURITY, n), which fills the other
    // columns of the security. The draws here therefore do not shift those.
    RowRandom r = Rows(S_SECURITY, n, 1);
    // Eight of ten draws give common stock, the rest PREF_A to PREF_D.
    if (r.Range(1, 10) <= 8)
        return "COMMON";
    return std::string("PREF_") + static_cast<char>('A' + r.Range(0, 3));
}

std::string PersonName(RowRandom& r)
{
    // The bounds are the last indices used, so FirstNames needs at least 254 entries and LastNames
    // at least 160.
    return std::string(FirstNames[r.Range(0, 253)]) + " " + LastNames[r.Range(0, 159)];
}

} // namespace

TPCE_TABLE_BASICS(E_COMPANY, 500, true, TPCE().GetCompanyCount())

BOOL CTB_E_COMPANY::Generate(__int64 nID, E_COMPANY_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    // The stream is keyed by the row number alone, so a row comes out the same in whatever order
    // rows are made. The columns share it: adding, removing or moving a draw changes the values of
    // the columns drawn after it.
    RowRandom r = Rows(S_COMPANY, nID);
    // One index serves both the industry id and the description, which keeps the two in agreement.
    const int nIndustry = CompanyIndustry(nID);
    row.CO_ID = static_cast<int>(nID);
    Put(row.CO_ST_ID, "ACTV");
    Put(row.CO_NAME, CompanyName(TPCE(), nID));
    Put(row.CO_IN_ID, szIndustryIDs[nIndustry][0]);
    Put(row.CO_SP_RATE, kRatings[r.Range(0, sizeof kRatings / sizeof *kRatings - 1)]);
    Put(row.CO_CEO, PersonName(r));
    row.CO_AD_ID = static_cast<int>(CDS_TPCE::CompanyAddress(nID));
    Put(row.CO_DESC, std::string(szIndustryIDs[nIndustry][1]) + " company. " + Sentence(r, 40, 100));
    // 190 * 365 leaves out the leap days, so the latest possible date is 16 November 1989.
    row.CO_OPEN_DATE = DaysAfter(kxDateTime(1800, 1, 1), r.Range(0, 190 * 365));
    return TRUE;
}

// Three competitors per company, from its own scale unit, each in another
// industry.
TPCE_TABLE_BASICS(E_COMPANY_COMPETITOR, 500 * kCompetitors, true, kCompetitors * TPCE().GetCompanyCount())

BOOL CTB_E_COMPANY_COMPETITOR::Generate(__int64 nID, E_COMPANY_COMPETITOR_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    // Row 8 gives company 7 / 3 + 1 = 3 and k = 7 % 3 = 1, its second competitor.
    const __int64 co = (nID - 1) / kCompetitors + 1;
    const int k = static_cast<int>((nID - 1) % kCompetitors);
    const __int64 nCompanies = TPCE().GetCompanyCount();
    // Keyed by the company, not by the row: the three rows of a company replay the same draws. Row
    // k repeats the choices of rows 0..k-1 and can so avoid them without any stored state.
    RowRandom r = Rows(S_COMPETITOR, co);
    __int64 competitors[kCompetitors];
    long industries[kCompetitors];
    for (int i = 0; i <= k; ++i) {
        // Distinct companies when there are enough of them.
        __int64 other;
        bool bTaken;
        do {
            // Companies 501..1000 form the second unit: for company 730 the base is 729 / 500 *
            // 500 = 500 and the draw gives 501..1000.
            other = (co - 1) / 500 * 500 + r.Range(1, 500);
            // A unit may be only partly filled; numbers past the last company wrap round. With 200
            // companies a draw of 350 becomes 349 % 200 + 1 = 150.
            if (other > nCompanies)
                other = (other - 1) % nCompanies + 1;
            // Only the first i entries are set, so the search stops there. Three distinct
            // competitors besides the company itself need at least four companies; with fewer, the
            // first draw is kept even if it is taken, as the loop might otherwise never end.
            bTaken = other == co || std::find(competitors, competitors + i, other) != competitors + i;
        } while (bTaken && nCompanies > kCompetitors);
        competitors[i] = other;
        // The industry is drawn here and differs from the earlier ones of this company; it is not
        // looked up from the competitor's own row.
        do
            industries[i] = r.Range(0, 101);
        while (std::find(industries, industries + i, industries[i]) != industries + i);
    }
    row.CP_CO_ID = static_cast<int>(co);
    row.CP_COMP_CO_ID = static_cast<int>(competitors[k]);
    Put(row.CP_IN_ID, szIndustryIDs[industries[k]][0]);
    return TRUE;
}

// Twenty quarters per company from dtE_FI_StartDate.
TPCE_TABLE_BASICS(E_FINANCIAL, 500 * kQuarters, true, kQuarters * TPCE().GetCompanyCount())

BOOL CTB_E_FINANCIAL::Generate(__int64 nID, E_FINANCIAL_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    // Row 27 gives company 26 / 20 + 1 = 2 and q = 6, which is the third quarter of the second
    // year.
    const __int64 co = (nID - 1) / kQuarters + 1;
    const int q = static_cast<int>((nID - 1) % kQuarters);
    RowRandom r = Rows(S_FINANCIAL, co, q);
    row.FI_CO_ID = static_cast<int>(co);
    // Year and quarter are counted from q alone, so they match FI_QTR_START_DATE only if
    // dtE_FI_StartDate lies in January.
    row.FI_YEAR = dtE_FI_StartDate.GetYear() + q / 4;
    row.FI_QTR = q % 4 + 1;
    // The month runs past 12 in the later years; this relies on the kxDateTime constructor to
    // carry it into the year.
    row.FI_QTR_START_DATE = kxDateTime(dtE_FI_StartDate.GetYear(), dtE_FI_StartDate.GetMonth() + 3 * q, 1);
    row.FI_REVENUE = Cents(r, 1.0e6, 1.0e9);
    row.FI_NET_EARN = Cents(r, -1.0e7, 1.0e8);
    row.FI_BASIC_EPS = Cents(r, -5.0, 20.0);
    // 95 percent of the basic figure, with the cast cutting toward zero: 2.37 gives 225.15, then
    // 225, then 2.25. A loss of -2.37 gives -2.25.
    row.FI_DILUT_EPS = static_cast<double>(static_cast<long>(row.FI_BASIC_EPS * 95.0)) / 100.0;
    // Revenue is at least 1.0e6, so the divisor cannot be zero. The margin is a fraction cut to
    // two decimals and is negative for a loss.
    row.FI_MARGIN = static_cast<double>(static_cast<long>(row.FI_NET_EARN / row.FI_REVENUE * 100.0)) / 100.0;
    row.FI_INVENTORY = Cents(r, 0.0, 1.0e8);
    row.FI_ASSETS = Cents(r, 1.0e6, 1.0e10);
    // Assets must be drawn first, being the upper bound here. Their minimum of 1.0e6 lies above
    // 1.0e5, so the range is never empty.
    row.FI_LIABILITY = Cents(r, 1.0e5, row.FI_ASSETS);
    row.FI_OUT_BASIC = static_cast<int>(r.Range(1000000, 1000000000));
    // At most 1010000000, which still fits a 32-bit int.
    row.FI_OUT_DILUT = row.FI_OUT_BASIC + static_cast<int>(r.Range(0, 10000000));
    return TRUE;
}

// Two news items per company: item n belongs to company (n + 1) / 2.
TPCE_TABLE_BASICS(E_NEWS_ITEM, 500 * kNewsItems, true, kNewsItems * TPCE().GetCompanyCount())

BOOL CTB_E_NEWS_ITEM::Generate(__int64 nID, E_NEWS_ITEM_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    RowRandom r = Rows(S_NEWS, nID);
    row.NI_ID = static_cast<int>(nID);
    // The limit leaves one character for the terminating zero, so Put does not cut the sentence.
    Put(row.NI_HEADLINE, Sentence(r, 20, sizeof row.NI_HEADLINE - 1));
    Put(row.NI_SUMMARY, Sentence(r, 100, sizeof row.NI_SUMMARY - 1));
    Put(row.NI_ITEM, Sentence(r, 20, sizeof row.NI_ITEM - 1));
    row.NI_DTS = DaysAfter(dtE_FI_StartDate, r.Range(0, 5 * 365));
    Put(row.NI_SOURCE, Word(r) + " " + kNewsSources[r.Range(0, sizeof kNewsSources / sizeof *kNewsSources - 1)]);
    Put(row.NI_AUTHOR, PersonName(r));
    return TRUE;
}

// Must keep the row count of E_NEWS_ITEM: row n links news item n to its company, so items 1 and 2
// go to company 1 and item 3 to company 2.
TPCE_TABLE_BASICS(E_NEWS_XREF, 500 * kNewsItems, true, kNewsItems * TPCE().GetCompanyCount())

BOOL CTB_E_NEWS_XREF::Generate(__int64 nID, E_NEWS_XREF_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    row.NX_NI_ID = static_cast<int>(nID);
    row.NX_CO_ID = static_cast<int>((nID - 1) / kNewsItems + 1);
    return TRUE;
}

// ---------------------------------------------------------------------------

TPCE_TABLE_BASICS(E_SECURITY, 685, true, TPCE().GetSecurityCount())

BOOL CTB_E_SECURITY::Generate(__int64 nID, E_SECURITY_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    RowRandom r = Rows(S_SECURITY, nID);
    const std::string issue = Issue(nID);
    row.S_CO_ID = TPCE().SecurityCompany(static_cast<int>(nID));
    Put(row.S_SYMB, Symbol(TPCE(), nID));
    Put(row.S_ISSUE, issue);
    Put(row.S_ST_ID, "ACTV");
    // Reads S_CO_ID, which therefore has to be set before this line.
    Put(row.S_NAME, issue + " of " + CompanyName(TPCE(), row.S_CO_ID));
    // E_EXCHANGE computes EX_NUM_SYMB from the same turn-taking rule; the two must change
    // together.
    Put(row.S_EX_ID, kExchangeIDs[SecurityExchange(nID)]);
    row.S_NUM_OUT = static_cast<int>(r.Range(1000000, 1000000000));
    const long nListedDays = static_cast<long>((dtE_Symb_LastDate - dtE_Symb_StartDate).GetDays());
    row.S_START_DATE = DaysAfter(dtE_Symb_StartDate, r.Range(0, nListedDays));
    // Counted from the start date just drawn, so a security is never on its exchange before it
    // starts.
    row.S_EXCH_DATE = DaysAfter(row.S_START_DATE, r.Range(0, 365));
    row.S_PE = Cents(r, 1.0, 120.0);
    row.S_52WK_LOW = Cents(r, 15.0, 25.0);
    // The low just drawn is the lower bound, which keeps low <= high; the low never exceeds 25, so
    // the range up to 35 is not empty.
    row.S_52WK_HIGH = Cents(r, row.S_52WK_LOW, 35.0);
    // The negative offset counts back from the last day of the daily market, 0 to 364 days. The
    // dates of high and low are drawn independently and may coincide.
    row.S_52WK_HIGH_DATE = DaysAfter(dtE_DM_LastDate, -r.Range(0, 364));
    row.S_52WK_LOW_DATE = DaysAfter(dtE_DM_LastDate, -r.Range(0, 364));
    row.S_DIVIDEND = Cents(r, 0.0, 10.0);
    row.S_YIELD = Cents(r, 0.0, 20.0);
    return TRUE;
}

TPCE_TABLE_BASICS(E_LAST_TRADE, 685, true, TPCE().GetSecurityCount())

BOOL CTB_E_LAST_TRADE::Generate(__int64 nID, E_LAST_TRADE_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    RowRandom r = Rows(S_LAST_TRADE, nID);
    Put(row.LT_S_SYMB, Symbol(TPCE(), nID));
    row.LT_DTS = dtE_TradeStartDate;
    row.LT_PRICE = Cents(r, 20.0, 30.0);
    row.LT_OPEN_PRICE = Cents(r, 20.0, 30.0);
    row.LT_VOL = static_cast<int>(r.Range(1000, 10000000));
    return TRUE;
}

// 1305 consecutive days from dtE_DM_StartDate per security.
TPCE_TABLE_BASICS(E_DAILY_MARKET, 685 * kMarketDays, true, kMarketDays * TPCE().GetSecurityCount())

BOOL CTB_E_DAILY_MARKET::Generate(__int64 nID, E_DAILY_MARKET_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    // Rows 1..1305 belong to security 1 and row 1306 is day 0 of security 2.
    const __int64 n = (nID - 1) / kMarketDays + 1;
    const long d = static_cast<long>((nID - 1) % kMarketDays);
    // Each security and day has a stream of its own, so a price does not build on the day before.
    RowRandom r = Rows(S_DAILY_MARKET, n, d);
    row.DM_DATE = DaysAfter(dtE_DM_StartDate, d);
    Put(row.DM_S_SYMB, Symbol(TPCE(), n));
    row.DM_CLOSE = Cents(r, 20.0, 30.0);
    // High and low are offsets of 0 to 2 from the close, so low <= close <= high holds in each
    // row.
    row.DM_HIGH = row.DM_CLOSE + Cents(r, 0.0, 2.0);
    row.DM_LOW = row.DM_CLOSE - Cents(r, 0.0, 2.0);
    row.DM_VOL = static_cast<int>(r.Range(1000, 1000000));
    return TRUE;
}
