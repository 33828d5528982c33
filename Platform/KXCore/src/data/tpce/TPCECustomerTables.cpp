// Generators of the customer side of TPC-E: customers and their tax rates,
// accounts and permissions, watch lists and items, addresses and brokers.
#include "data/tpce/TPCEData.h"

#include <algorithm>

using namespace tpce;

namespace {

const char* const kAccountKinds[] = {"Individual Account", "Joint Account", "Retirement Account",
                                     "Savings Account", "Trust Account", "Growth Fund", "Income Fund",
                                     "College Fund"};
const char* const kMailDomains[] = {"example", "mail", "inbox", "post", "webmail", "netmail"};

// The permission rows of account k (from 0) of customer c, in order.
template <class F>
void ForEachPermission(__int64 c, int k, F f)
{
    // Passes each finished row to f, both for filling an account's children and for picking one
    // row of the permission table. k is not checked here and must be below the customer's number
    // of accounts.
    CECustomer owner(static_cast<int>(c));
    const tagCA_struct& account = owner.GetAccounts()[k];
    for (int j = 0; j < account.nNumberOfAccountPermission; ++j) {
        CECustomer other;
        // The first permission reuses the owner object. Further holders are loaded into a separate
        // one, because account refers to data reached through owner.
        CECustomer& holder = j == 0 ? owner : other;
        holder.SetCustomerID(account.nCID[j]);
        E_ACCOUNT_PERMISSION_ROW row;
        row.nCAID = account.nCAID;
        Put(row.szACL, account.szACL[j]);
        row.strTaxID = holder.GetTaxID();
        row.strLName = holder.GetLastName();
        row.strFName = holder.GetFirstName();
        f(row);
    }
}

// The most watch items of a list at this many securities (the items of a
// list are distinct securities).
long long MaxWatchItems(__int64 nSecurities)
{
    // 150 is also the upper end of the drawn list length, so the cap bites only in small sets: 685
    // securities give 150, 40 give 40.
    return std::min<__int64>(nSecurities, 150);
}

// The symbols watched by customer c: distinct securities of 1..S.
const std::vector<std::string>& WatchedSymbols(const CDS_TPCE& set, __int64 c)
{
    struct Cache {
        const CDS_TPCE* pSet = nullptr;
        __int64 c = 0;
        double dScale = 0.0;
        std::vector<std::string> symbols;
    };
    // Keeps the last list of this thread, so reading a list's item rows one after another builds
    // it once. The returned reference is good until the thread asks for another customer, set or
    // scale.
    thread_local Cache cache;
    const double dScale = set.GetBenchmarkScale();
    if (cache.pSet == &set && cache.c == c && cache.dScale == dScale)
        return cache.symbols;
    const __int64 nSecurities = set.GetSecurityCount();
    RowRandom r = Rows(S_WATCH_LIST, c);
    // The first draw and the cap repeat those of the shared watch item counts; a change to one
    // side would make row ids point past the end of a list.
    const long nItems = static_cast<long>(std::min<long long>(r.Range(50, 150), MaxWatchItems(nSecurities)));
    std::vector<long> chosen;
    // Repeats are drawn again. The loop can finish because nItems is never more than the number of
    // securities; with 100 securities, a draw of 120 is cut to 100 and the list holds them all.
    while (static_cast<long>(chosen.size()) < nItems) {
        const long n = r.Range(1, static_cast<long>(nSecurities));
        if (std::find(chosen.begin(), chosen.end(), n) == chosen.end())
            chosen.push_back(n);
    }
    CESymbGen symbols;
    symbols.SetScale(dScale);
    cache.symbols.clear();
    for (long n : chosen)
        cache.symbols.push_back(symbols.GetSymbol(static_cast<int>(n)));
    cache.pSet = &set;
    cache.c = c;
    cache.dScale = dScale;
    return cache.symbols;
}

} // namespace

// ---------------------------------------------------------------------------

TPCE_TABLE_BASICS(E_CUSTOMER, 1000, true, TPCE().GetCustomerCount())

BOOL CTB_E_CUSTOMER::Generate(__int64 nID, E_CUSTOMER_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    // Name, tax id and tier come from here rather than from the row stream. Permission rows read
    // names and tax ids from the same class, which keeps the two tables consistent.
    CECustomer customer(static_cast<int>(nID));
    RowRandom r = Rows(S_CUSTOMER, nID);
    row.C_ID = static_cast<int>(nID);
    Put(row.C_TAX_ID, customer.GetTaxID());
    Put(row.C_ST_ID, "ACTV");
    Put(row.C_L_NAME, customer.GetLastName());
    Put(row.C_F_NAME, customer.GetFirstName());
    row.C_M_NAME[0] = static_cast<char>('A' + r.Range(0, 25));
    row.C_M_NAME[1] = '\0';
    Put(row.C_GNDR, r.Range(0, 1) ? "M" : "F");
    row.C_TIER = customer.GetTier();
    // 70 * 365 is 25550 days, so the latest birth date is in December 1989.
    row.C_DOB = DaysAfter(kxDateTime(1920, 1, 1), r.Range(0, 70 * 365));
    row.C_AD_ID = static_cast<int>(CDS_TPCE::CustomerAddress(nID));
    // The members are references to the row's own arrays, so the loop writes straight into the row
    // and sizeof still gives the size of each field rather than of a pointer.
    struct Phone {
        char (&ctry)[4];
        char (&area)[4];
        char (&local)[11];
        char (&ext)[6];
    } phones[3] = {{row.C_CTRY_1, row.C_AREA_1, row.C_LOCAL_1, row.C_EXT_1},
                   {row.C_CTRY_2, row.C_AREA_2, row.C_LOCAL_2, row.C_EXT_2},
                   {row.C_CTRY_3, row.C_AREA_3, row.C_LOCAL_3, row.C_EXT_3}};
    for (Phone& phone : phones) {
        Put(phone.ctry, "1");
        std::snprintf(phone.area, sizeof phone.area, "%03lld", r.Range(200, 999));
        std::snprintf(phone.local, sizeof phone.local, "%03lld%04lld", r.Range(200, 999), r.Range(0, 9999));
        // About one number in four gets an extension; the others get an empty string.
        if (r.Range(0, 3) == 0)
            std::snprintf(phone.ext, sizeof phone.ext, "%lld", r.Range(1, 9999));
        else
            phone.ext[0] = '\0';
    }
    const size_t nDomains = sizeof kMailDomains / sizeof *kMailDomains;
    // Read back from the row, so the mail addresses are built from the names as stored there.
    const std::string first = row.C_F_NAME, last = row.C_L_NAME;
    Put(row.C_EMAIL_1, first + "." + last + "@" + kMailDomains[r.Range(0, nDomains - 1)] + ".com");
    Put(row.C_EMAIL_2, first.substr(0, 1) + last + std::to_string(r.Range(1, 99)) + "@" +
                           kMailDomains[r.Range(0, nDomains - 1)] + ".com");
    return TRUE;
}

// Two rows per customer: its national rate, then its division rate.
TPCE_TABLE_BASICS(E_CUSTOMER_TAXRATE, 2000, true, 2 * TPCE().GetCustomerCount())

BOOL CTB_E_CUSTOMER_TAXRATE::Generate(__int64 nID, E_CUSTOMER_TAXRATE_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    // Ids 5 and 6 both give customer 3, the first with k = 0 for the national rate, the second
    // with k = 1 for the division rate.
    const __int64 c = (nID + 1) / 2;
    Put(row.CX_TX_ID, TaxRateID(CustomerTaxRate(c, static_cast<int>((nID - 1) % 2))));
    row.CX_C_ID = static_cast<int>(c);
    return TRUE;
}

// ---------------------------------------------------------------------------

CTB_E_CUSTOMER_ACCOUNT::CTB_E_CUSTOMER_ACCOUNT(const CDS_TPCE* p)
    : CTB_E_ParentTable(p, p->Shared().m_Accounts.Rows(1000, 0), true)
{
}
CTB_E_CUSTOMER_ACCOUNT::~CTB_E_CUSTOMER_ACCOUNT() = default;

__int64 CTB_E_CUSTOMER_ACCOUNT::GetRowCount() const
{
    // Customers differ in their number of accounts, so the count is summed over the customers
    // instead of being multiplied by the scale.
    return TPCE().Shared().m_Accounts.Rows(TPCE().GetCustomerCount(), 0);
}

BOOL CTB_E_CUSTOMER_ACCOUNT::Generate(__int64 nID, E_CUSTOMER_ACCOUNT_ROW& row) const
{
    __int64 c;
    int k;
    if (!TPCE().Shared().m_Accounts.Locate(nID, TPCE().GetCustomerCount(), 0, c, k))
        return FALSE;
    // Ten ids are set aside per customer, so account ids have gaps and differ from row ids: the
    // second account of customer 3 is 10 * 2 + 1 + 1 = 22. MakeRow relies on this formula.
    row.CA_ID = static_cast<int>(10 * (c - 1) + k + 1);
    RowRandom r = Rows(S_ACCOUNT, row.CA_ID);
    // A broker of the customer's own scale unit.
    const __int64 nBrokers = TPCE().GetBrokerCount();
    // Each thousand customers share ten brokers: customer 2500 gets one of 21..30.
    __int64 nBroker = (c - 1) / 1000 * 10 + r.Range(1, 10);
    // Needed when the scale has fewer brokers than the formula reaches: with 5 brokers, 8 becomes
    // 3. The divisor is not zero, because a located row implies a positive scale and that gives at
    // least one broker.
    if (nBroker > nBrokers)
        nBroker = (nBroker - 1) % nBrokers + 1;
    row.CA_B_ID = static_cast<int>(nBroker);
    row.CA_C_ID = static_cast<int>(c);
    CECustomer customer(static_cast<int>(c));
    std::snprintf(row.CA_NAME, sizeof row.CA_NAME, "%s %s", customer.GetLastName().c_str(),
                  kAccountKinds[r.Range(0, sizeof kAccountKinds / sizeof *kAccountKinds - 1)]);
    row.CA_TAX_ST = static_cast<int>(r.Range(0, 2));
    row.CA_BAL = Cents(r, 0.0, 1000000.0);
    return TRUE;
}

BOOL CTB_E_CUSTOMER_ACCOUNT::MakeRow(__int64 nID)
{
    // The account row has to be made first, as the children below are worked out from its ids.
    if (!CTB_E_ParentTable::MakeRow(nID))
        return FALSE;
    const E_CUSTOMER_ACCOUNT_ROW& account = GetRow();
    CAccountPermissionArray& children = GetAccountPermissions();
    // Undoes the id formula of Generate: account 22 gives k = 1.
    ForEachPermission(account.CA_C_ID, (account.CA_ID - 1) % 10,
                      [&](const E_ACCOUNT_PERMISSION_ROW& p) { children.Add(p); });
    return TRUE;
}

// The base size is the sum over the first 1000 customers, which is one scale unit. GetRowCount
// makes the same sum for the current number of customers.
CTB_E_ACCOUNT_PERMISSION::CTB_E_ACCOUNT_PERMISSION(const CDS_TPCE* p)
    : CTB_E_Table(p, p->Shared().m_Permissions.Rows(1000, 0), true)
{
}
CTB_E_ACCOUNT_PERMISSION::~CTB_E_ACCOUNT_PERMISSION() = default;

__int64 CTB_E_ACCOUNT_PERMISSION::GetRowCount() const
{
    return TPCE().Shared().m_Permissions.Rows(TPCE().GetCustomerCount(), 0);
}

BOOL CTB_E_ACCOUNT_PERMISSION::Generate(__int64 nID, E_ACCOUNT_PERMISSION_ROW& row) const
{
    __int64 c;
    int k;
    if (!TPCE().Shared().m_Permissions.Locate(nID, TPCE().GetCustomerCount(), 0, c, k))
        return FALSE;
    // The k-th permission of the customer, through its accounts.
    CECustomer customer(static_cast<int>(c));
    const tagCA_struct* accounts = customer.GetAccounts();
    // k counts through all permissions of the customer and is reduced account by account. With
    // accounts of 1, 2 and 1 permissions, k = 2 becomes 1 in the second account. The walk stays
    // inside the accounts because Locate keeps k below the total that PermissionsOf counted.
    int nAccount = 0;
    while (k >= accounts[nAccount].nNumberOfAccountPermission)
        k -= accounts[nAccount++].nNumberOfAccountPermission;
    int j = 0;
    // Builds every permission of the account and keeps the one whose position matches.
    ForEachPermission(c, nAccount, [&](const E_ACCOUNT_PERMISSION_ROW& p) {
        if (j++ == k)
            row = p;
    });
    return TRUE;
}

// ---------------------------------------------------------------------------

CTB_E_WATCH_LIST::CTB_E_WATCH_LIST(const CDS_TPCE* p) : CTB_E_ParentTable(p, 1000, true) {}
CTB_E_WATCH_LIST::~CTB_E_WATCH_LIST() = default;
__int64 CTB_E_WATCH_LIST::GetRowCount() const { return TPCE().GetCustomerCount(); }

BOOL CTB_E_WATCH_LIST::Generate(__int64 nID, E_WATCH_LIST_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    row.WL_ID = static_cast<int>(nID);
    // There is one list per customer, so list id, customer id and row id are the same number.
    row.WL_C_ID = static_cast<int>(nID);
    return TRUE;
}

BOOL CTB_E_WATCH_LIST::MakeRow(__int64 nID)
{
    if (!CTB_E_ParentTable::MakeRow(nID))
        return FALSE;
    CWatchItemArray& children = GetWatchItems();
    WATCH_ITEM_ROW item;
    item.nWLID = static_cast<int>(nID);
    // The item table reads the same function, so the children here and its rows have the same
    // symbols in the same order.
    for (const std::string& symbol : WatchedSymbols(TPCE(), nID)) {
        item.strSymb = symbol;
        children.Add(item);
    }
    return TRUE;
}

// 685 is the number of securities at scale 1, where the cap of 150 cuts nothing.
CTB_E_WATCH_ITEM::CTB_E_WATCH_ITEM(const CDS_TPCE* p)
    : CTB_E_Table(p, p->Shared().m_WatchItems.Rows(1000, MaxWatchItems(685)), true)
{
}
CTB_E_WATCH_ITEM::~CTB_E_WATCH_ITEM() = default;

__int64 CTB_E_WATCH_ITEM::GetRowCount() const
{
    // The cap is passed as the parameter of the shared index, so its sums are rebuilt when a
    // change of scale alters the cap.
    return TPCE().Shared().m_WatchItems.Rows(TPCE().GetCustomerCount(), MaxWatchItems(TPCE().GetSecurityCount()));
}

BOOL CTB_E_WATCH_ITEM::Generate(__int64 nID, WATCH_ITEM_ROW& row) const
{
    __int64 c;
    int k;
    // Must use the same customer count and cap as GetRowCount. That also keeps k inside the list
    // that WatchedSymbols returns.
    if (!TPCE().Shared().m_WatchItems.Locate(nID, TPCE().GetCustomerCount(),
                                             MaxWatchItems(TPCE().GetSecurityCount()), c, k))
        return FALSE;
    row.nWLID = static_cast<int>(c);
    row.strSymb = WatchedSymbols(TPCE(), c)[static_cast<size_t>(k)];
    return TRUE;
}

// ---------------------------------------------------------------------------

TPCE_TABLE_BASICS(E_ADDRESS, 1500, true, TPCE().GetAddressCount())

BOOL CTB_E_ADDRESS::Generate(__int64 nID, E_ADDRESS_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    // An address depends only on its own id. Customers and companies point to it by number, and
    // nothing of its owner enters the row.
    RowRandom r = Rows(S_ADDRESS, nID);
    row.AD_ID = static_cast<int>(nID);
    Put(row.AD_LINE1, Street(r));
    // About one address in three has a second line.
    if (r.Range(0, 2) == 0)
        std::snprintf(row.AD_LINE2, sizeof row.AD_LINE2, "Suite %lld", r.Range(1, 999));
    else
        row.AD_LINE2[0] = '\0';
    PutZipCode(row.AD_ZC_CODE, r.Range(1, kZipCodes));
    // About one address in five is Canadian; the choice is independent of the zip code drawn
    // before it.
    Put(row.AD_CTRY, r.Range(0, 4) == 0 ? "CANADA" : "USA");
    return TRUE;
}

// Ten brokers per scale unit, which fits the ten that account rows use for each thousand
// customers.
TPCE_TABLE_BASICS(E_BROKER, 10, true, TPCE().GetBrokerCount())

BOOL CTB_E_BROKER::Generate(__int64 nID, E_BROKER_ROW& row) const
{
    if (nID < 1 || nID > GetRowCount())
        return FALSE;
    RowRandom r = Rows(S_BROKER, nID);
    row.B_ID = static_cast<int>(nID);
    Put(row.B_ST_ID, "ACTV");
    std::snprintf(row.B_NAME, sizeof row.B_NAME, "Broker #%d", row.B_ID);
    // Both totals are random figures, not sums over the generated trades.
    row.B_NUM_TRADES = static_cast<int>(r.Range(0, 100000));
    row.B_COMM_TOTAL = Cents(r, 0.0, 1000000.0);
    return TRUE;
}
