/*
 * Checks generators that derive customers, accounts, tax IDs, names, symbols and trades from a
 * number alone, so equal numbers must give equal data whatever was drawn before. The tests pin
 * exact results for chosen numbers, count frequencies over long runs of them, and finally rebuild
 * the customer, account and symbol behind each trade to see that they agree. An object needs its
 * number, and where it matters its scale, before its getters are called. Scale multiplies the
 * ranges: 1000 customers, 500 companies and 685 securities per unit.
 */
#include "CDS_TPCE.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

namespace {

// No character that breaks a COPY line or a quoted SQL literal.
::testing::AssertionResult Clean(const std::string& text)
{
    if (text.find_first_of(",\\'\"\t\r\n") != std::string::npos)
        return ::testing::AssertionFailure() << "'" << text << "' holds a forbidden character";
    return ::testing::AssertionSuccess();
}

// "%3d%c%c%4d%c%c%3d": right-aligned numbers padded with blanks, capitals.
::testing::AssertionResult TaxIDShape(const std::string& id)
{
    if (id.size() != 14)
        return ::testing::AssertionFailure() << "'" << id << "' has " << id.size() << " characters";
    // The sign is only a flag: a negative width marks a pair of capitals, a positive one a number.
    // The widths add up to the 14 characters checked above, so substr never starts past the end.
    const int widths[] = {3, -2, 4, -2, 3};
    size_t at = 0;
    for (int w : widths) {
        const std::string part = id.substr(at, static_cast<size_t>(std::abs(w)));
        at += part.size();
        const size_t digits = part.find_first_not_of(' ');
        // A number part needs at least one digit, nothing but digits after its leading blanks, and
        // no leading zero unless it is a lone 0. So " 42" and "  0" pass, while "042", "4 2" and
        // three blanks fail.
        const bool ok = w < 0 ? std::isupper(part[0]) && std::isupper(part[1])
                              : digits != std::string::npos &&
                                    part.find_first_not_of("0123456789", digits) == std::string::npos &&
                                    (part[digits] != '0' || digits + 1 == part.size());
        if (!ok)
            return ::testing::AssertionFailure() << "'" << id << "': bad part '" << part << "'";
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(TPCEGenerators, TierAndAccountsOfCustomers)
{
    struct Case {
        int c, tier, accounts;
    };
    for (const Case& k : {Case{1, 2, 7}, Case{2, 2, 2}, Case{3, 3, 5}, Case{1000, 1, 4}}) {
        CECustomer customer(k.c);
        EXPECT_EQ(customer.GetTier(), k.tier) << k.c;
        // Stops the test on a wrong count, because the loop and the check after it index the
        // accounts by the expected number.
        ASSERT_EQ(customer.GetNumberOfAccounts(), k.accounts) << k.c;
        for (int i = 0; i < k.accounts; ++i)
            EXPECT_EQ(customer.GetAccounts()[i].nCAID, 10 * (k.c - 1) + i + 1);
        // The entry after the last account must carry id 0. Account ids come in blocks of ten per
        // customer: customer 3 with five accounts owns 21 to 25, and 26 to 30 stay unused.
        EXPECT_EQ(customer.GetAccounts()[k.accounts].nCAID, 0);
    }
    // Each block of 1000 customers is a permutation: 200, 600 and 200 of the
    // tiers, and always 5000 accounts.
    for (int q : {0, 1, 17, 999}) {
        // Tiers run from 1 to 3, so index 0 stays unused and the tier can be the index directly.
        int tiers[4] = {}, accounts = 0;
        for (int c = 1000 * q + 1; c <= 1000 * q + 1000; ++c) {
            int n = 0;
            // TierOf also writes the number of accounts into n, which is why n is added only after
            // this call.
            ++tiers[CECustomer::TierOf(c, n)];
            accounts += n;
        }
        EXPECT_EQ(tiers[1], 200) << q;
        EXPECT_EQ(tiers[2], 600) << q;
        EXPECT_EQ(tiers[3], 200) << q;
        EXPECT_EQ(accounts, 5000) << q;
    }
}

TEST(TPCEGenerators, AccountsHoldSecuritiesAndPermissions)
{
    int second = 0, third = 0;
    for (int c = 1; c <= 2000; ++c) {
        CECustomer customer(c);
        CECustomer again(c);
        again.GetTaxID();   // draws on the same generator first
        for (int i = 0; i < customer.GetNumberOfAccounts(); ++i) {
            const tagCA_struct& a = customer.GetAccounts()[i];
            const tagCA_struct& b = again.GetAccounts()[i];
            ASSERT_GE(a.nNumberOfSymbols, 6);
            ASSERT_LE(a.nNumberOfSymbols, 14);
            // Compares the whole field, so the entries past nNumberOfSymbols must match as well,
            // not just the ones in use.
            EXPECT_EQ(std::memcmp(a.nSymbolIDs, b.nSymbolIDs, sizeof a.nSymbolIDs), 0);
            for (int k = 0; k < a.nNumberOfSymbols; ++k) {
                EXPECT_GE(a.nSymbolIDs[k], 1);
                EXPECT_LE(a.nSymbolIDs[k], 685);
            }
            ASSERT_EQ(a.nNumberOfAccountPermission, b.nNumberOfAccountPermission);
            const char* const acl[] = {"0000", "0001", "0011"};
            std::set<int> holders;
            for (int j = 0; j < a.nNumberOfAccountPermission; ++j) {
                // The position of a holder decides the access list: the owner comes first with
                // "0000", then "0001" and "0011".
                EXPECT_STREQ(a.szACL[j], acl[j]);
                EXPECT_EQ(a.nCID[j], b.nCID[j]);
                EXPECT_GE(a.nCID[j], 1);
                // Further holders come from the first 1000 customers, even when the owner is one
                // of 1001 to 2000.
                EXPECT_LE(a.nCID[j], j == 0 ? c : 1000);
                holders.insert(a.nCID[j]);
            }
            EXPECT_EQ(a.nCID[0], c);
            // The set drops repeats, so equal sizes prove that nobody holds the same account
            // twice.
            EXPECT_EQ(static_cast<int>(holders.size()), a.nNumberOfAccountPermission);
            // An account with three holders counts in both sums. The 2000 customers own 10000
            // accounts, so about 4000 and 200 are expected, and the limits below leave room on
            // both sides.
            second += a.nNumberOfAccountPermission >= 2;
            third += a.nNumberOfAccountPermission == 3;
        }
    }
    // 40 in 100 accounts have a second holder, 2 in 100 a third.
    EXPECT_GT(second, 3500);
    EXPECT_LT(second, 4500);
    EXPECT_GT(third, 100);
    EXPECT_LT(third, 300);
}

TEST(TPCEGenerators, TaxIDIsCachedPerCustomer)
{
    CECustomer a(42), b;
    // b reaches 42 by way of another customer and some draws, which must leave no trace in the tax
    // ID compared below.
    b.SetCustomerID(7);
    b.GetTier();
    b.GetFirstName();
    b.SetCustomerID(42);
    const std::string id = a.GetTaxID();
    EXPECT_TRUE(TaxIDShape(id));
    EXPECT_EQ(b.GetTaxID(), id);
    EXPECT_EQ(a.GetTaxID(), id);

    // The same id keeps the cache (nothing is drawn again), another id clears it.
    a.m_szTaxST = "kept";
    // The marker written into the cache makes a new draw visible: had this call cleared the field,
    // the real tax ID would come back instead of "kept".
    a.SetCustomerID(42);
    EXPECT_EQ(a.GetTaxID(), "kept");
    a.SetCustomerID(43);
    EXPECT_EQ(a.GetTaxID(), CECustomer(43).GetTaxID());
    EXPECT_NE(a.GetTaxID(), id);

    // Numbers are padded with blanks, never zeros.
    bool padded = false;
    std::set<std::string> ids;
    for (int c = 1; c <= 3000; ++c) {
        const std::string t = CECustomer(c).GetTaxID();
        ASSERT_TRUE(TaxIDShape(t)) << c;
        // Offsets 0, 5 and 11 are where the three number parts begin, so a blank there means a
        // number shorter than its field.
        padded |= t[0] == ' ' || t[5] == ' ' || t[11] == ' ';
        ids.insert(t);
    }
    EXPECT_TRUE(padded);
    EXPECT_EQ(ids.size(), 3000u);
}

TEST(TPCEGenerators, NamesComeFromTheListsWithoutQuotes)
{
    for (const char* name : FirstNames) {
        EXPECT_TRUE(Clean(name));
        EXPECT_LE(std::strlen(name), 30u);
    }
    for (const char* name : LastNames) {
        EXPECT_TRUE(Clean(name));
        EXPECT_LE(std::strlen(name), 30u);
    }
    // Sets count distinct names, so the sizes below would drop if one entry were replaced by a
    // copy of another.
    const std::set<std::string> first(std::begin(FirstNames), std::end(FirstNames));
    const std::set<std::string> last(std::begin(LastNames), std::end(LastNames));
    EXPECT_EQ(first.size(), 254u);
    EXPECT_EQ(last.size(), 160u);
    std::set<std::string> seen;
    for (int c = 1; c <= 500; ++c) {
        CECustomer customer(c);
        EXPECT_EQ(first.count(customer.GetFirstName()), 1u);
        EXPECT_EQ(last.count(customer.GetLastName()), 1u);
        seen.insert(customer.GetLastName());
    }
    // Guards against a generator that keeps returning a few valid names, which the membership
    // checks alone would accept.
    EXPECT_GT(seen.size(), 100u);
}

TEST(TPCEGenerators, ConstantTables)
{
    EXPECT_STREQ(szIndustryIDs[0][0], "AA");
    EXPECT_STREQ(szIndustryIDs[0][1], "Apparel/Accessories");
    EXPECT_STREQ(szIndustryIDs[0][2], "CC");
    EXPECT_STREQ(szIndustryIDs[101][0], "WU");
    EXPECT_STREQ(szIndustryIDs[101][1], "Water Utilities");
    EXPECT_STREQ(szIndustryIDs[101][2], "UT");
    const std::set<std::string> sectors = {"BM", "CC", "CG", "CN", "CO", "EN", "FN", "HC", "SV", "TC", "TR", "UT"};
    for (int i = 0; i < 102; ++i) {
        if (i > 0) {
            // Strictly ascending ids mean the table is sorted and free of duplicates. The braces
            // around the macro keep its hidden if/else apart from the outer if.
            EXPECT_LT(std::strcmp(szIndustryIDs[i - 1][0], szIndustryIDs[i][0]), 0) << i;
        }
        EXPECT_EQ(sectors.count(szIndustryIDs[i][2]), 1u) << i;
        EXPECT_TRUE(Clean(szIndustryIDs[i][1]));
        EXPECT_LE(std::strlen(szIndustryIDs[i][1]), 50u);
    }
    EXPECT_STREQ(szSectorNames[11], "Utilities");
    // The table is flat with three tiers per trade type, so the index is 3 * type + tier - 1. Type
    // 2 at tier 1 is entry 6, type 4 at tier 3 is entry 14.
    EXPECT_EQ(fCharges[3 * 2 + 0], 6.5);   // TSL, tier 1
    EXPECT_EQ(fCharges[3 * 4 + 2], 3.0);   // TLB, tier 3
}

TEST(TPCEGenerators, DateConstants)
{
    struct Case {
        const kxDateTime& date;
        const wchar_t* text;
    };
    const Case cases[] = {{dtE_Symb_StartDate, L"1990-01-01 00:00:00"}, {dtE_Symb_LastDate, L"2000-01-02 00:00:00"},
                          {dtE_DM_StartDate, L"2000-01-03 00:00:00"},   {dtE_DM_LastDate, L"2004-12-31 00:00:00"},
                          {dtE_FI_StartDate, L"2000-01-01 00:00:00"},   {dtE_TradeStartDate, L"2005-01-03 09:00:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(std::wstring(c.date.Format(L"%Y-%m-%d %H:%M:%S")), c.text);
}

TEST(TPCEGenerators, Symbols)
{
    CESymbGen g;
    // A symbol is the number less one in base 26, lowest digit first. For 685 that is 684 = 8 + 0
    // * 26 + 1 * 676, giving I, A, B.
    const std::pair<int, const char*> symbols[] = {{1, "AAA"}, {2, "BAA"}, {26, "ZAA"}, {27, "ABA"}, {677, "AAB"}, {685, "IAB"}};
    for (const auto& s : symbols)
        EXPECT_EQ(g.GetSymbol(s.first), s.second) << s.first;
    // A repeated number keeps its symbol and company.
    g.GetSymbol(100);
    // The company belongs to the symbol fetched last, so GetSymbol has to come first.
    const int company = g.GetCompanyID();
    EXPECT_GE(company, 1);
    EXPECT_LE(company, 500);
    g.SetScale(30.0);
    // At scale 30 there are 20550 securities, more than the 17576 that three letters can name. The
    // three-letter result shows that the repeated number was not worked out again.
    EXPECT_EQ(g.GetSymbol(100), "VDA");
    EXPECT_EQ(g.GetCompanyID(), company);
    // 685 x 26 = 17810 securities need four letters.
    CESymbGen big;
    big.SetScale(26.0);
    EXPECT_EQ(big.GetSymbol(1), "AAAA");
    EXPECT_EQ(big.GetSymbol(17577), "AAAB");
    EXPECT_LE(big.GetCompanyID(), 26 * 500);
}

TEST(TPCEGenerators, TradeTypeFollowsTheLastTwoDigits)
{
    const std::pair<int, const char*> types[] = {{0, "TMB"},  {30, "TMB"}, {31, "TMS"}, {60, "TMS"}, {61, "TLB"},
                                                 {80, "TLB"}, {81, "TLS"}, {90, "TLS"}, {91, "TSL"}, {99, "TSL"}};
    for (const auto& t : types) {
        CETrade trade;
        // Adding 1200 shows that the hundreds play no part: 1231 is a TMS just as 31 is.
        trade.SetTradeID(1200 + t.first, 1.0);
        EXPECT_EQ(trade.GetTradeType(), t.second) << t.first;
        EXPECT_STREQ(szTradeTypeIDs[trade.GetTradeTypeIndex()], t.second);
        EXPECT_EQ(trade.GetTradeTypeName(), szTradeTypeNames[trade.GetTradeTypeIndex()]);
    }
}

TEST(TPCEGenerators, CommissionRateBoundaries)
{
    struct Case {
        int qty, tier;
        double rate;
    };
    // The quantity limits 200, 500 and 2000 are inclusive, so each is tested together with the
    // next quantity above it. Higher tiers pay less for the same quantity.
    for (const Case& c : {Case{100, 1, 0.4}, Case{200, 1, 0.4}, Case{201, 1, 0.36}, Case{500, 1, 0.36},
                          Case{501, 1, 0.32}, Case{2000, 1, 0.32}, Case{2001, 1, 0.2}, Case{200, 3, 0.32},
                          Case{2001, 2, 0.16}})
        EXPECT_NEAR(CETrade::CommissionRate(c.qty, c.tier), c.rate, 1e-12) << c.qty << " " << c.tier;
}

// Everything a trade derives agrees with its customer, account and symbol.
TEST(TPCEGenerators, TradesAgreeWithTheirCustomer)
{
    for (double scale : {1.0, 2.5}) {
        int cash = 0, lifo = 0;
        for (__int64 t = 1; t <= 3000; ++t) {
            CETrade trade;
            trade.SetTradeID(t, scale);
            const int index = trade.GetTradeTypeIndex();
            // Indexes 0 and 4 are the market buy and the limit buy; the other three types sell,
            // and a sale is always for cash.
            const bool buy = index == 0 || index == 4;
            if (!buy) {
                EXPECT_TRUE(trade.GetIsCash()) << t;
            }
            cash += trade.GetIsCash() != FALSE;
            lifo += trade.GetIsLIFO() != FALSE;
            const int qty = trade.GetQty();
            EXPECT_TRUE(qty == 100 || qty == 200 || qty == 400 || qty == 800) << qty;
            EXPECT_GE(trade.m_fBidPrice, 20.0);
            EXPECT_LE(trade.m_fBidPrice, 30.0);

            const int c = trade.m_nCustomerID;
            ASSERT_GE(c, 1);
            ASSERT_LE(c, static_cast<int>(1000 * scale));
            CECustomer customer(c);
            const int ca = trade.GetCAID();
            ASSERT_GE(ca, 10 * (c - 1) + 1);
            ASSERT_LE(ca, 10 * (c - 1) + customer.GetNumberOfAccounts());
            // Turns the account id back into an index: account 23 of customer 3 gives 23 - 20 - 1
            // = 2.
            const tagCA_struct& account = customer.GetAccounts()[ca - 10 * (c - 1) - 1];
            std::set<std::string> symbols;
            CESymbGen g;
            // The scale decides how many letters a symbol has, so it must be set before the first
            // GetSymbol.
            g.SetScale(scale);
            for (int k = 0; k < account.nNumberOfSymbols; ++k)
                symbols.insert(g.GetSymbol(account.nSymbolIDs[k]));
            EXPECT_EQ(symbols.count(trade.GetSymb()), 1u) << t;
            EXPECT_EQ(trade.m_szSymbCompanyName, trade.GetSymb() + " Name");
            EXPECT_EQ(trade.m_szExecName, customer.GetFirstName() + " " + customer.GetLastName());
            EXPECT_EQ(trade.GetCustomerFirstName(), customer.GetFirstName());
            EXPECT_EQ(trade.GetTaxID(), customer.GetTaxID());
            const int tier = customer.GetTier();
            EXPECT_EQ(trade.m_fCharge, fCharges[3 * index + tier - 1]);
            EXPECT_DOUBLE_EQ(trade.m_fCommission, CETrade::CommissionRate(qty, tier));
            // Shares are priced at 1.0 here. A TSL of 100 shares at tier 1 yields 100 - 6.5 - 0.4
            // = 93.1; a buy carries the same kind of amount with a minus sign.
            const double total = qty * 1.0 - trade.m_fCharge - trade.m_fCommission;
            EXPECT_DOUBLE_EQ(trade.GetTotalPrice(), buy ? -total : total);

            // Market orders complete when placed; limit orders when generated.
            const kxDateTime placed = dtE_TradeStartDate + kxDateTimeSpan::Seconds(t / static_cast<__int64>(20 * scale));
            // The integer division puts 20 trades per scale unit into one second: trade 45 starts
            // 2 seconds in at scale 1, but 0 seconds in at scale 2.5, where 50 share a second.
            EXPECT_EQ(CETrade::StartDateTime(t, scale), placed);
            if (index <= 1) {
                EXPECT_EQ(trade.GetCompletedDateTime(), placed) << t;
            } else {
                EXPECT_EQ(trade.m_PendingDateTime, placed) << t;
            }
        }
        // Of 3000 trades about 3000 * (1 - 0.51 * 0.16) = 2755 are for cash and 1050 are LIFO, so
        // both ranges surround the expected count.
        EXPECT_GT(cash, 2600);   // buys (51 in 100) are on margin 16 times in 100
        EXPECT_LT(cash, 2950);
        EXPECT_GT(lifo, 900);    // 35 in 100
        EXPECT_LT(lifo, 1200);
    }
}

TEST(TPCEGenerators, TradeIdsOfAnotherScaleUnit)
{
    // A trade of the second unit draws like its twin of the first unit,
    // but later and among twice the customers.
    CETrade first, second;
    first.SetTradeID(12345, 2.0);
    second.SetTradeID(17280000 + 12345, 2.0);
    // 17280000 ends in 00, so both ids end in 45 and fall into the same type, TMS.
    EXPECT_EQ(second.GetTradeType(), first.GetTradeType());
    EXPECT_EQ(second.GetQty(), first.GetQty());
    EXPECT_EQ(second.GetIsLIFO(), first.GetIsLIFO());
    EXPECT_GT(CETrade::StartDateTime(second.m_nTradeID, 2.0), CETrade::StartDateTime(first.m_nTradeID, 2.0));
    EXPECT_LE(second.m_nCustomerID, 2000);
    // Below scale 0.05 the trades follow each other by the second.
    EXPECT_EQ(CETrade::StartDateTime(1000, 0.01), dtE_TradeStartDate + kxDateTimeSpan::Seconds(1000));
    CETrade tiny;
    tiny.SetTradeID(172800, 0.01);
    // The customer range shrinks with the scale too: 1000 * 0.01 leaves 10 customers.
    EXPECT_LE(tiny.m_nCustomerID, 10);
}
