// The TPC-E input generators and the TPC-E data set.
//
// The generators (CECustomer, CETrade, CESymbGen) derive a customer, a trade
// or a security from its id and fixed seeds only, so that loaders and
// transactions in any process and on any agent derive the same values from
// the same id. They are compiled into every library that includes this
// header. The data set CDS_TPCE (core library) makes the rows of the TPC-E
// tables on top of them.
#pragma once

#include "KXDateTime.h"
#include "KXRandom.h"
#include "PDNDataset.h"
#include "ZRVCollections.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

// ---------------------------------------------------------------------------
// Constant tables.

inline constexpr const char* szTradeTypeIDs[5] = {"TMB", "TMS", "TSL", "TLS", "TLB"};
inline constexpr const char* szTradeTypeNames[5] = {"Market-Buy", "Market-Sell", "Stop-Loss", "Limit-Sell",
                                                    "Limit-Buy"};

inline constexpr const char* szSectorNames[12] = {
    "Basic Materials", "Capital Goods", "Conglomerates", "Consumer Cyclical", "Consumer Non-Cyclical",
    "Energy", "Financial", "Healthcare", "Services", "Technology", "Transportation", "Utilities"};

// Charge of a trade: entry 3 x trade type index + tier - 1.
inline constexpr double fCharges[15] = {
    5.0, 4.5, 2.5,   // TMB
    5.0, 4.5, 2.5,   // TMS
    6.5, 5.5, 3.5,   // TSL
    6.0, 5.0, 3.0,   // TLS
    6.0, 5.0, 3.0,   // TLB
};

// {IN_ID, IN_NAME, IN_SC_ID}, in ascending IN_ID.
inline constexpr const char* szIndustryIDs[102][3] = {
    {"AA", "Apparel/Accessories", "CC"},
    {"AD", "Advertising", "SV"},
    {"AE", "Aerospace & Defense", "CG"},
    {"AI", "Air Courier", "TR"},
    {"AL", "Airline", "TR"},
    {"AP", "Appliance & Tool", "CC"},
    {"AT", "Auto & Truck Manufacturers", "CC"},
    {"AU", "Auto & Truck Parts", "CC"},
    {"AV", "Audio & Video Equipment", "CC"},
    {"BA", "Beverages (Alcoholic)", "CN"},
    {"BC", "Broadcasting & Cable TV", "SV"},
    {"BD", "Biotechnology & Drugs", "HC"},
    {"BN", "Beverages (Non-Alcoholic)", "CN"},
    {"BS", "Business Services", "SV"},
    {"CA", "Constr. & Agric. Machinery", "CG"},
    {"CD", "Computer Storage Devices", "TC"},
    {"CE", "Communications Equipment", "TC"},
    {"CF", "Consumer Financial Services", "FN"},
    {"CG", "Casinos & Gaming", "SV"},
    {"CH", "Computer Hardware", "TC"},
    {"CK", "Containers & Packaging", "BM"},
    {"CL", "Coal", "EN"},
    {"CM", "Chemical Manufacturing", "BM"},
    {"CN", "Computer Networks", "TC"},
    {"CO", "Conglomerates", "CO"},
    {"CP", "Chemicals - Plastics & Rubber", "BM"},
    {"CR", "Computer Peripherals", "TC"},
    {"CS", "Communications Services", "SV"},
    {"CV", "Computer Services", "TC"},
    {"CW", "Construction - Raw Materials", "CG"},
    {"CX", "Constr. - Supplies & Fixtures", "CG"},
    {"CY", "Construction Services", "CG"},
    {"CZ", "Crops", "CN"},
    {"EI", "Electronic Instruments & Controls", "TC"},
    {"EU", "Electric Utilities", "UT"},
    {"FL", "Fish/Livestock", "CN"},
    {"FO", "Food Processing", "CN"},
    {"FP", "Fabricated Plastic & Rubber", "BM"},
    {"FR", "Forestry & Wood Products", "BM"},
    {"FU", "Furniture & Fixtures", "CC"},
    {"FW", "Footwear", "CC"},
    {"GS", "Gold & Silver", "BM"},
    {"HF", "Healthcare Facilities", "HC"},
    {"HM", "Hotels & Motels", "SV"},
    {"IA", "Insurance (Accident & Health)", "FN"},
    {"IL", "Insurance (Life)", "FN"},
    {"IM", "Insurance (Miscellaneous)", "FN"},
    {"IP", "Insurance (Prop. & Casualty)", "FN"},
    {"IS", "Iron & Steel", "BM"},
    {"IV", "Investment Services", "FN"},
    {"JS", "Jewelry & Silverware", "CC"},
    {"MB", "Money Center Banks", "FN"},
    {"MC", "Misc. Capital Goods", "CG"},
    {"MD", "Major Drugs", "HC"},
    {"ME", "Medical Equipment & Supplies", "HC"},
    {"MF", "Misc. Fabricated Products", "BM"},
    {"MH", "Mobile Homes & RVs", "CG"},
    {"MM", "Metal Mining", "BM"},
    {"MP", "Motion Pictures", "SV"},
    {"MS", "Misc. Financial Services", "FN"},
    {"MT", "Misc. Transportation", "TR"},
    {"NG", "Natural Gas Utilities", "UT"},
    {"NM", "Non-Metallic Mining", "BM"},
    {"OE", "Office Equipment", "TC"},
    {"OG", "Oil & Gas - Integrated", "EN"},
    {"OO", "Oil & Gas Operations", "EN"},
    {"OS", "Office Supplies", "CN"},
    {"OW", "Oil Well Services & Equipment", "EN"},
    {"PH", "Personal & Household Products", "CN"},
    {"PP", "Paper & Paper Products", "BM"},
    {"PR", "Printing & Publishing", "SV"},
    {"PS", "Personal Services", "SV"},
    {"PT", "Photography", "CC"},
    {"PV", "Printing Services", "SV"},
    {"RA", "Recreational Activities", "SV"},
    {"RB", "Regional Banks", "FN"},
    {"RC", "Retail (Apparel)", "SV"},
    {"RD", "Retail (Department & Discount)", "SV"},
    {"RE", "Real Estate Operations", "SV"},
    {"RG", "Retail (Drugs)", "SV"},
    {"RH", "Retail (Home Improvement)", "SV"},
    {"RL", "Rental & Leasing", "SV"},
    {"RM", "Retail (Catalog & Mail Order)", "SV"},
    {"RO", "Retail (Technology)", "SV"},
    {"RP", "Recreational Products", "CC"},
    {"RR", "Railroads", "TR"},
    {"RS", "Restaurants", "SV"},
    {"RT", "Retail (Specialty)", "SV"},
    {"RY", "Retail (Grocery)", "SV"},
    {"SC", "Schools", "SV"},
    {"SL", "S&Ls/Savings Banks", "FN"},
    {"SM", "Semiconductors", "TC"},
    {"SP", "Software & Programming", "TC"},
    {"SS", "Security Systems & Services", "SV"},
    {"ST", "Scientific & Technical Instr.", "TC"},
    {"TB", "Tobacco", "CN"},
    {"TI", "Tires", "CC"},
    {"TK", "Trucking", "TR"},
    {"TN", "Textiles - Non Apparel", "CC"},
    {"WM", "Waste Management Services", "SV"},
    {"WT", "Water Transportation", "TR"},
    {"WU", "Water Utilities", "UT"},
};

// Person names, indexed from 0.
inline constexpr const char* FirstNames[254] = {
    "James", "John", "Robert", "Michael", "William", "David", "Richard", "Charles", "Joseph", "Thomas",
    "Christopher", "Daniel", "Paul", "Mark", "Donald", "George", "Kenneth", "Steven", "Edward", "Brian",
    "Ronald", "Anthony", "Kevin", "Jason", "Matthew", "Gary", "Timothy", "Jose", "Larry", "Jeffrey", "Frank",
    "Scott", "Eric", "Stephen", "Andrew", "Raymond", "Gregory", "Joshua", "Jerry", "Dennis", "Walter",
    "Patrick", "Peter", "Harold", "Douglas", "Henry", "Carl", "Arthur", "Ryan", "Roger", "Joe", "Juan",
    "Jack", "Albert", "Jonathan", "Justin", "Terry", "Gerald", "Keith", "Samuel", "Willie", "Ralph",
    "Lawrence", "Nicholas", "Roy", "Benjamin", "Bruce", "Brandon", "Adam", "Harry", "Fred", "Wayne", "Billy",
    "Steve", "Louis", "Jeremy", "Aaron", "Randy", "Howard", "Eugene", "Carlos", "Russell", "Bobby", "Victor",
    "Martin", "Ernest", "Phillip", "Todd", "Jesse", "Craig", "Alan", "Shawn", "Clarence", "Sean", "Philip",
    "Chris", "Johnny", "Earl", "Jimmy", "Antonio", "Danny", "Bryan", "Tony", "Luis", "Mike", "Stanley",
    "Leonard", "Nathan", "Dale", "Manuel", "Rodney", "Curtis", "Norman", "Allen", "Marvin", "Vincent",
    "Glenn", "Jeffery", "Travis", "Jeff", "Chad", "Jacob", "Lee", "Melvin", "Alfred", "Kyle", "Francis",
    "Bradley", "Mary", "Patricia", "Linda", "Barbara", "Elizabeth", "Jennifer", "Maria", "Susan", "Margaret",
    "Dorothy", "Lisa", "Nancy", "Karen", "Betty", "Helen", "Sandra", "Donna", "Carol", "Ruth", "Sharon",
    "Michelle", "Laura", "Sarah", "Kimberly", "Deborah", "Jessica", "Shirley", "Cynthia", "Angela", "Melissa",
    "Brenda", "Amy", "Anna", "Rebecca", "Virginia", "Kathleen", "Pamela", "Martha", "Debra", "Amanda",
    "Stephanie", "Carolyn", "Christine", "Marie", "Janet", "Catherine", "Frances", "Ann", "Joyce", "Diane",
    "Alice", "Julie", "Heather", "Teresa", "Doris", "Gloria", "Evelyn", "Jean", "Cheryl", "Mildred",
    "Katherine", "Joan", "Ashley", "Judith", "Rose", "Janice", "Kelly", "Nicole", "Judy", "Christina",
    "Kathy", "Theresa", "Beverly", "Denise", "Tammy", "Irene", "Jane", "Lori", "Rachel", "Marilyn", "Andrea",
    "Kathryn", "Louise", "Sara", "Anne", "Jacqueline", "Wanda", "Bonnie", "Julia", "Ruby", "Lois", "Tina",
    "Phyllis", "Norma", "Paula", "Diana", "Annie", "Lillian", "Emily", "Robin", "Peggy", "Crystal", "Gladys",
    "Rita", "Dawn", "Connie", "Florence", "Tracy", "Edna", "Tiffany", "Carmen", "Rosa", "Cindy", "Grace",
    "Wendy", "Victoria", "Edith", "Kim", "Sherry", "Sylvia", "Josephine", "Thelma", "Shannon", "Sheila",
    "Ethel", "Ellen",
};

inline constexpr const char* LastNames[160] = {
    "Smith", "Johnson", "Williams", "Jones", "Brown", "Davis", "Miller", "Wilson", "Moore", "Taylor",
    "Anderson", "Thomas", "Jackson", "White", "Harris", "Martin", "Thompson", "Garcia", "Martinez",
    "Robinson", "Clark", "Rodriguez", "Lewis", "Lee", "Walker", "Hall", "Allen", "Young", "Hernandez", "King",
    "Wright", "Lopez", "Hill", "Scott", "Green", "Adams", "Baker", "Gonzalez", "Nelson", "Carter", "Mitchell",
    "Perez", "Roberts", "Turner", "Phillips", "Campbell", "Parker", "Evans", "Edwards", "Collins", "Stewart",
    "Sanchez", "Morris", "Rogers", "Reed", "Cook", "Morgan", "Bell", "Murphy", "Bailey", "Rivera", "Cooper",
    "Richardson", "Cox", "Howard", "Ward", "Torres", "Peterson", "Gray", "Ramirez", "James", "Watson",
    "Brooks", "Kelly", "Sanders", "Price", "Bennett", "Wood", "Barnes", "Ross", "Henderson", "Coleman",
    "Jenkins", "Perry", "Powell", "Long", "Patterson", "Hughes", "Flores", "Washington", "Butler", "Simmons",
    "Foster", "Gonzales", "Bryant", "Alexander", "Russell", "Griffin", "Diaz", "Hayes", "Myers", "Ford",
    "Hamilton", "Graham", "Sullivan", "Wallace", "Woods", "Cole", "West", "Jordan", "Owens", "Reynolds",
    "Fisher", "Ellis", "Harrison", "Gibson", "Mcdonald", "Cruz", "Marshall", "Ortiz", "Gomez", "Murray",
    "Freeman", "Wells", "Webb", "Simpson", "Stevens", "Tucker", "Porter", "Hunter", "Hicks", "Crawford",
    "Henry", "Boyd", "Mason", "Morales", "Kennedy", "Warren", "Dixon", "Ramos", "Reyes", "Burns", "Gordon",
    "Shaw", "Holmes", "Rice", "Robertson", "Hunt", "Black", "Daniels", "Palmer", "Mills", "Nichols", "Grant",
    "Knight", "Ferguson", "Rose", "Stone", "Hawkins", "Dunn",
};

// Dates of the generated data; every compile unit holds its own copies.
static const kxDateTime dtE_Symb_StartDate(1990, 1, 1, 0, 0, 0);
static const kxDateTime dtE_Symb_LastDate(2000, 1, 2, 0, 0, 0);
static const kxDateTime dtE_DM_StartDate(2000, 1, 3, 0, 0, 0);
static const kxDateTime dtE_DM_LastDate(2004, 12, 31, 0, 0, 0);
static const kxDateTime dtE_FI_StartDate(2000, 1, 1, 0, 0, 0);
static const kxDateTime dtE_TradeStartDate(2005, 1, 3, 9, 0, 0);

// ---------------------------------------------------------------------------
// Input generators.

// One account of a customer.
struct tagCA_struct {
    int nCAID;
    const char* szACL[3];        // "0000", "0001", "0011"; the first nNumberOfAccountPermission are set
    int nCID[3];                 // holders of the permissions; the first is the owner
    int nNumberOfSymbols;        // 6..14
    int nSymbolIDs[18];          // security numbers
    int nNumberOfAccountPermission;   // 1..3
};
typedef tagCA_struct* LPCASTRUCT;

// A customer's tier, accounts, names and tax id, derived from its id.
class CECustomer {
public:
    CECustomer()
        : m_nTier(-1), m_nNumberofAccounts(-1), m_nAddressID(-1), m_Accounts(), m_fScale(1.0), m_nCustomerID(-1)
    {
    }
    explicit CECustomer(int nCustomerID) : CECustomer() { SetCustomerID(nCustomerID); }

    // Another id forgets everything derived so far; the same id keeps it.
    void SetCustomerID(int nCustomerID)
    {
        if (nCustomerID == m_nCustomerID)
            return;
        m_nCustomerID = nCustomerID;
        m_nTier = -1;
        m_nNumberofAccounts = -1;
        m_szTaxST.clear();
        m_szFirstName.clear();
        m_szLastName.clear();
        m_szMiddleInitial.clear();
        m_nAddressID = -1;
        std::memset(m_Accounts, 0, sizeof m_Accounts);
    }
    int GetCustomerID() const { return m_nCustomerID; }

    // The tier (1-3); derives the accounts with it.
    int GetTier()
    {
        if (m_nTier > 0)
            return m_nTier;
        const int c = m_nCustomerID;
        m_Customer_Random.SetSeed(296);
        m_Customer_Random.SkipSeeds(c);
        m_nTier = TierOf(c, m_nNumberofAccounts);
        std::memset(m_Accounts, 0, sizeof m_Accounts);
        m_Customer_Random.SetSeed(27794203);
        m_Customer_Random.SkipSeeds(c);
        for (int i = 0; i < m_nNumberofAccounts; ++i)
            MakeAccount(i);
        return m_nTier;
    }
    int GetNumberOfAccounts()
    {
        if (m_nNumberofAccounts < 1)
            GetTier();
        return m_nNumberofAccounts;
    }
    LPCASTRUCT GetAccounts()
    {
        if (m_nNumberofAccounts < 1)
            GetTier();
        return m_Accounts;
    }

    std::string GetLastName() { return PickName(m_szLastName, 1995002, LastNames, 160); }
    std::string GetFirstName() { return PickName(m_szFirstName, 27503287, FirstNames, 254); }

    // Fourteen characters, "%3d%c%c%4d%c%c%3d": numbers padded with blanks.
    std::string GetTaxID()
    {
        if (m_szTaxST.empty()) {
            m_Customer_Random.SetSeed(87120);
            m_Customer_Random.SkipSeeds(m_nCustomerID);
            const int a = static_cast<int>(m_Customer_Random.UnifInt(0, 999));
            const int b = static_cast<int>(m_Customer_Random.UnifInt(0, 9999));
            const int c = static_cast<int>(m_Customer_Random.UnifInt(0, 999));
            char letters[4];
            for (char& l : letters)
                l = static_cast<char>(m_Customer_Random.UnifInt(65, 90));
            char text[30] = {};
            std::snprintf(text, sizeof text, "%3d%c%c%4d%c%c%3d", a, letters[0], letters[1], b, letters[2],
                          letters[3], c);
            m_szTaxST = text;
        }
        return m_szTaxST;
    }

    // Tier and number of accounts of customer c, without a draw: p is a
    // permutation of 0..999 within each block of 1000 customers.
    static int TierOf(int c, int& nAccounts)
    {
        const long long q = (c - 1) / 1000;
        const long long r = (c - 1) - 1000 * q;
        long long p = ((r - 33 * (q + 1)) * 613) % 1000;
        p = (p + 1000) % 1000;
        if (p <= 199) {
            nAccounts = static_cast<int>(((3 * p + q + 1) % 200) % 4 + 1);
            return 1;
        }
        if (p <= 799) {
            const long long s = (59 * p + 47 * (q + 1)) % 600 + 200;
            nAccounts = static_cast<int>((s - 199) % 7 + 2);
            return 2;
        }
        const long long s = (23 * p + 17 * (q + 1)) % 200 + 800;
        nAccounts = static_cast<int>((s - 800 + 2) % 6 + 5);
        return 3;
    }

    CRandGen m_Customer_Random;
    CRandGen m_NumberOfSecuritiesRandom;
    CRandGen m_NameRandom;
    int m_nTier;
    int m_nNumberofAccounts;
    std::string m_szTaxST;
    std::string m_szFirstName;
    std::string m_szLastName;
    std::string m_szMiddleInitial;
    int m_nAddressID;
    tagCA_struct m_Accounts[10];
    double m_fScale;
    int m_nCustomerID;

private:
    // A name of the list, drawn once per customer into its cache.
    std::string PickName(std::string& cache, long long seed, const char* const* names, int count)
    {
        if (cache.empty()) {
            m_NameRandom.SetSeed(seed);
            m_NameRandom.SkipSeeds(m_nCustomerID);
            cache = names[m_NameRandom.UnifInt(0, count - 1)];
        }
        return cache;
    }

    // Account i: its securities from their own stream, its permissions from
    // the customer stream, which goes on from account to account.
    void MakeAccount(int i)
    {
        const int c = m_nCustomerID;
        tagCA_struct& a = m_Accounts[i];
        a.nCAID = 10 * (c - 1) + i + 1;
        m_NumberOfSecuritiesRandom.SetSeed(static_cast<long long>(c) * 580321 * m_nTier);
        m_NumberOfSecuritiesRandom.SkipSeeds(18LL * i);
        a.nNumberOfSymbols = static_cast<int>(m_NumberOfSecuritiesRandom.UnifInt(6, 14));
        const int nSecurities = static_cast<int>(685.0 * m_fScale);
        for (int k = 0; k < a.nNumberOfSymbols; ++k)
            a.nSymbolIDs[k] = static_cast<int>(m_NumberOfSecuritiesRandom.UnifInt(1, nSecurities));

        const long long u = m_Customer_Random.UnifInt(1, 100);
        a.szACL[0] = "0000";
        a.nCID[0] = c;
        a.nNumberOfAccountPermission = 1;
        if (u > 60) {
            int second;
            do
                second = static_cast<int>(m_Customer_Random.UnifInt(1, 1000));
            while (second == c);
            a.szACL[1] = "0001";
            a.nCID[1] = second;
            a.nNumberOfAccountPermission = 2;
            if (u > 98) {
                int third;
                do
                    third = static_cast<int>(m_Customer_Random.UnifInt(1, 1000));
                while (third == c || third == second);
                a.szACL[2] = "0011";
                a.nCID[2] = third;
                a.nNumberOfAccountPermission = 3;
            }
        }
    }
};

// The symbol and company of a security number.
class CESymbGen : public CRandGen {
public:
    CESymbGen() : m_nSymbolID(0), m_nCompanyID(0), m_fScale(1.0) {}

    void SetScale(double fScale) { m_fScale = fScale; }

    // The base-26 letters of n - 1, lowest digit first, at least three; the
    // last symbol is kept while n does not change.
    std::string GetSymbol(int n)
    {
        if (n == m_nSymbolID && !m_szSymbol.empty())
            return m_szSymbol;
        m_nSymbolID = n;
        m_szSymbol.clear();
        m_Symbol_Random.SetSeed(38711);
        m_Symbol_Random.SkipSeeds(n);
        int nLength = 0;
        for (int rest = static_cast<int>(685.0 * m_fScale); rest > 0; rest /= 26)
            ++nLength;
        if (nLength < 3)
            nLength = 3;
        long long place = 1;
        for (int k = 0; k < nLength; ++k, place *= 26)
            m_szSymbol += static_cast<char>('A' + static_cast<int>((n - 1) / place) % 26);
        m_nCompanyID = static_cast<int>(m_Symbol_Random.UnifInt(1, static_cast<long long>(m_fScale) * 500));
        return m_szSymbol;
    }
    int GetCompanyID() const { return m_nCompanyID; }

    CRandGen m_Symbol_Random;
    int m_nSymbolID;
    std::string m_szSymbol;
    int m_nCompanyID;
    double m_fScale;
};

// A trade of the initial trade population, derived from its id and scale.
class CETrade {
public:
    CETrade()
        : m_nCustomerID(-1), m_nTradeID(-1), m_nTradeTypeIndex(-1), m_bIsCash(FALSE), m_nSymbCompanyID(0),
          m_nQty(0), m_fBidPrice(0.0), m_nCA_ID(0), m_fTradePrice(1.0), m_fCharge(1.0), m_fCommission(1.0),
          m_fTax(0.0), m_bLIFO(FALSE), m_fScale(1.0)
    {
    }

    void SetTradeID(__int64 nTradeID, double fScale)
    {
        if (nTradeID == m_nTradeID)
            return;
        m_nTradeID = nTradeID;
        m_fScale = fScale;
        m_szStatusID = "CMPT";
        m_nTradeTypeIndex = -1;
        m_szTradeTypeID.clear();
        m_szTradeTypeName.clear();
        m_szSymb.clear();
        m_fTax = 0.0;
        m_nCustomerID = -1;
        m_fTradePrice = m_fCharge = m_fCommission = 1.0;
        m_SubmissionDateTime = m_PendingDateTime = m_CompletedDateTime = kxDateTime::Now();
        m_Trade_Random.SetSeed(490);
        m_Trade_Random.SkipSeeds(nTradeID % 17280000);
        GetTradeType();
    }

    // The type from the id's last two digits, then cash, LIFO, quantity,
    // customer, bid price and dates.
    std::string GetTradeType()
    {
        if (!m_szTradeTypeID.empty())
            return m_szTradeTypeID;
        const __int64 m = m_nTradeID % 100;
        m_nTradeTypeIndex = m <= 30 ? 0 : m <= 60 ? 1 : m <= 80 ? 4 : m <= 90 ? 3 : 2;
        m_szTradeTypeID = szTradeTypeIDs[m_nTradeTypeIndex];
        m_bIsCash = TRUE;
        if (IsBuy() && m_Trade_Random.UnifInt(1, 100) <= 16)
            m_bIsCash = FALSE;
        m_bLIFO = m_Trade_Random.UnifInt(1, 100) <= 35;
        m_nQty = 100 << m_Trade_Random.UnifInt(0, 3);
        if (m_nCustomerID < 1)
            PickCustomer();
        m_fBidPrice = m_Trade_Random.UnifReal(20.0, 30.0);
        if (m_nTradeTypeIndex <= 1) {
            m_SubmissionDateTime = StartDateTime(m_nTradeID, m_fScale);
            m_CompletedDateTime = m_SubmissionDateTime;
        } else {
            m_PendingDateTime = StartDateTime(m_nTradeID, m_fScale);
            m_CompletedDateTime = m_SubmissionDateTime;
        }
        return m_szTradeTypeID;
    }

    // When a trade of the initial population was placed: dtE_TradeStartDate
    // plus id / (20 x scale) seconds. Below scale 0.05 that divisor would be
    // 0; the trades then follow each other by the second.
    static kxDateTime StartDateTime(__int64 nTradeID, double fScale)
    {
        __int64 nDivisor = static_cast<__int64>(20.0 * fScale);
        if (nDivisor < 1)
            nDivisor = 1;
        const int nSeconds = static_cast<int>(nTradeID / nDivisor);
        return dtE_TradeStartDate + kxDateTimeSpan::Seconds(nSeconds);
    }
    std::string GetTradeTypeName()
    {
        if (m_szTradeTypeName.empty()) {
            GetTradeType();
            m_szTradeTypeName = szTradeTypeNames[m_nTradeTypeIndex];
        }
        return m_szTradeTypeName;
    }
    int GetTradeTypeIndex() { GetTradeType(); return m_nTradeTypeIndex; }
    BOOL GetIsCash() { GetTradeType(); return m_bIsCash; }
    BOOL GetIsLIFO() { GetTradeType(); return m_bLIFO; }
    int GetQty() { GetTradeType(); return m_nQty; }
    kxDateTime GetCompletedDateTime() const { return m_CompletedDateTime; }

    // Quantity x trade price - charge - commission, negative for a buy.
    double GetTotalPrice() const
    {
        const double fTotal = m_nQty * m_fTradePrice - m_fCharge - m_fCommission;
        return IsBuy() ? -fTotal : fTotal;
    }

    std::string GetSymb() { EnsureCustomer(); return m_szSymb; }
    int GetCAID() { EnsureCustomer(); return m_nCA_ID; }
    std::string GetCustomerFirstName() { EnsureCustomer(); return m_Customer.GetFirstName(); }
    std::string GetCustomerLastName() { EnsureCustomer(); return m_Customer.GetLastName(); }
    std::string GetTaxID() { EnsureCustomer(); return m_Customer.GetTaxID(); }

    // Customer, account, charge, security and commission of the trade.
    void PickCustomer()
    {
        m_nCustomerID = static_cast<int>(m_Trade_Random.UnifInt(1, static_cast<__int64>(1000.0 * m_fScale)));
        m_Customer.SetCustomerID(m_nCustomerID);
        m_szExecName = m_Customer.GetFirstName() + " " + m_Customer.GetLastName();
        const int nAccounts = m_Customer.GetNumberOfAccounts();
        const tagCA_struct& account = m_Customer.GetAccounts()[m_Trade_Random.UnifInt(1, nAccounts) - 1];
        m_nCA_ID = account.nCAID;
        if (m_szTradeTypeID.empty())
            GetTradeType();
        const int nTier = m_Customer.GetTier();
        m_fCharge = fCharges[3 * m_nTradeTypeIndex + nTier - 1];
        const int nSecurity = account.nSymbolIDs[m_Trade_Random.UnifInt(0, account.nNumberOfSymbols - 1)];
        CESymbGen symbols;
        symbols.SetScale(m_fScale);
        m_szSymb = symbols.GetSymbol(nSecurity);
        m_nSymbCompanyID = symbols.GetCompanyID();
        m_szSymbCompanyName = m_szSymb + " Name";
        GetTradeType();
        m_fCommission = m_nQty < 0 ? -1.0 : CommissionRate(m_nQty, nTier);
    }

    // The commission rate of a quantity and tier (also the E_COMMISSION_RATE rates).
    static double CommissionRate(int nQty, int nTier)
    {
        const double fRate = nQty <= 200 ? 0.4 : nQty <= 500 ? 0.36 : nQty <= 2000 ? 0.32 : 0.2;
        return fRate - 0.04 * (nTier - 1);
    }

    CRandGen m_Trade_Random;
    int m_nCustomerID;
    CECustomer m_Customer;
    __int64 m_nTradeID;
    std::string m_szExecName;
    kxDateTime m_SubmissionDateTime;
    kxDateTime m_PendingDateTime;
    kxDateTime m_CompletedDateTime;
    std::string m_szStatusID;
    int m_nTradeTypeIndex;
    std::string m_szTradeTypeID;
    std::string m_szTradeTypeName;
    BOOL m_bIsCash;
    std::string m_szSymb;
    int m_nSymbCompanyID;
    std::string m_szSymbCompanyName;
    int m_nQty;
    double m_fBidPrice;
    int m_nCA_ID;
    double m_fTradePrice;
    double m_fCharge;
    double m_fCommission;
    double m_fTax;
    BOOL m_bLIFO;
    double m_fScale;

private:
    bool IsBuy() const { return m_nTradeTypeIndex == 0 || m_nTradeTypeIndex == 4; }
    void EnsureCustomer()
    {
        if (m_nCustomerID < 1)
            PickCustomer();
    }
};

// ---------------------------------------------------------------------------
// Row records the compound loaders write.

// One E_ACCOUNT_PERMISSION row.
struct E_ACCOUNT_PERMISSION_ROW {
    __int64 nCAID = 0;
    char szACL[5] = {};
    std::string strTaxID;
    std::string strLName;
    std::string strFName;
};

// One E_HOLDING row.
struct E_HOLDING_ROW {
    __int64 iTID = 0;
    int iCAID = 0;
    std::string strSymb;
    kxDateTime mtDTS;
    double fPrice = 0.0;
    int iQTY = 0;
    int iLastQty = 0;      // signed quantity of the holding's last trade
};

// One E_WATCH_ITEM row.
struct WATCH_ITEM_ROW {
    int nWLID = 0;
    std::string strSymb;
};

// One status row of a trade.
struct TRADE_HISTORY_ROW {
    __int64 nTradeID = 0;
    kxDateTime dtDate;
    char szType[5] = {};
};

// ---------------------------------------------------------------------------
// The TPC-E data set (core library).
//
// One row generator CTB_<TABLE> per TPC-E table but E_TRADE_REQUEST, at the
// positions of enumTPCETable. A row is a pure function of (table, row id,
// scale); row ids run from 1 to GetRowCount(). Texts are narrow, zero-
// terminated, within the widths of both schemas and free of commas,
// backslashes, tabs, line ends and quotes.
//
// Population per scale unit: 1000 customers (C_ID 1..) with the accounts,
// tiers, names and tax ids of CECustomer, 2 tax rates each, one watch list
// each (WL_ID = customer id) with 50-150 items; 500 companies with 3
// competitors, 20 quarters of financials and 2 news items each; 685
// securities with their last trade and 1305 days of daily market from
// dtE_DM_StartDate; 10 brokers "Broker #<id>"; 1500 addresses; 17,280,000
// trades (T_ID = row id) as CETrade makes them, with one settlement and one
// holding-history row each, and 2 or 3 trade-history rows. Scaled tables have
// at least one customer, company, security and broker at any scale above 0.

#define TPCE_TABLE_LIST(X)                                   \
    X(E_ACCOUNT_PERMISSION, E_ACCOUNT_PERMISSION_ROW)        \
    X(E_CUSTOMER, E_CUSTOMER_ROW)                            \
    X(E_CUSTOMER_ACCOUNT, E_CUSTOMER_ACCOUNT_ROW)            \
    X(E_CUSTOMER_TAXRATE, E_CUSTOMER_TAXRATE_ROW)            \
    X(E_HOLDING, E_HOLDING_ROW)                              \
    X(E_HOLDING_HISTORY, E_HOLDING_HISTORY_ROW)              \
    X(E_HOLDING_SUMMARY, E_HOLDING_SUMMARY_ROW)              \
    X(E_WATCH_ITEM, WATCH_ITEM_ROW)                          \
    X(E_WATCH_LIST, E_WATCH_LIST_ROW)                        \
    X(E_BROKER, E_BROKER_ROW)                                \
    X(E_CASH_TRANSACTION, E_CASH_TRANSACTION_ROW)            \
    X(E_CHARGE, E_CHARGE_ROW)                                \
    X(E_COMMISSION_RATE, E_COMMISSION_RATE_ROW)              \
    X(E_SETTLEMENT, E_SETTLEMENT_ROW)                        \
    X(E_TRADE, E_TRADE_ROW)                                  \
    X(E_TRADE_HISTORY, TRADE_HISTORY_ROW)                    \
    X(E_TRADE_TYPE, E_TRADE_TYPE_ROW)                        \
    X(E_COMPANY, E_COMPANY_ROW)                              \
    X(E_COMPANY_COMPETITOR, E_COMPANY_COMPETITOR_ROW)        \
    X(E_DAILY_MARKET, E_DAILY_MARKET_ROW)                    \
    X(E_EXCHANGE, E_EXCHANGE_ROW)                            \
    X(E_FINANCIAL, E_FINANCIAL_ROW)                          \
    X(E_INDUSTRY, E_INDUSTRY_ROW)                            \
    X(E_LAST_TRADE, E_LAST_TRADE_ROW)                        \
    X(E_NEWS_ITEM, E_NEWS_ITEM_ROW)                          \
    X(E_NEWS_XREF, E_NEWS_XREF_ROW)                          \
    X(E_SECTOR, E_SECTOR_ROW)                                \
    X(E_SECURITY, E_SECURITY_ROW)                            \
    X(E_ADDRESS, E_ADDRESS_ROW)                              \
    X(E_STATUS_TYPE, E_STATUS_TYPE_ROW)                      \
    X(E_TAXRATE, E_TAXRATE_ROW)                              \
    X(E_ZIP_CODE, E_ZIP_CODE_ROW)

// Positions of the generators in the data set: the table order of the load
// jobs 401 to 433 without E_TRADE_REQUEST.
enum enumTPCETable {
#define TPCE_TABLE_POSITION(T, ROW) TPCE_##T,
    TPCE_TABLE_LIST(TPCE_TABLE_POSITION)
#undef TPCE_TABLE_POSITION
    TPCE_TABLE_COUNT
};

// Row records of the generators: fields in column order. Texts are char
// arrays one longer than the column; flags are ints (non-zero = set).
struct E_CUSTOMER_ROW {
    int C_ID;
    char C_TAX_ID[21];
    char C_ST_ID[5];
    char C_L_NAME[31];
    char C_F_NAME[31];
    char C_M_NAME[2];
    char C_GNDR[2];
    int C_TIER;
    kxDateTime C_DOB;
    int C_AD_ID;
    char C_CTRY_1[4];
    char C_AREA_1[4];
    char C_LOCAL_1[11];
    char C_EXT_1[6];
    char C_CTRY_2[4];
    char C_AREA_2[4];
    char C_LOCAL_2[11];
    char C_EXT_2[6];
    char C_CTRY_3[4];
    char C_AREA_3[4];
    char C_LOCAL_3[11];
    char C_EXT_3[6];
    char C_EMAIL_1[51];
    char C_EMAIL_2[51];
};

struct E_CUSTOMER_ACCOUNT_ROW {
    int CA_ID;
    int CA_B_ID;
    int CA_C_ID;
    char CA_NAME[51];
    int CA_TAX_ST;
    double CA_BAL;
};

struct E_CUSTOMER_TAXRATE_ROW {
    char CX_TX_ID[5];
    int CX_C_ID;
};

struct E_HOLDING_HISTORY_ROW {
    __int64 HH_H_T_ID;
    __int64 HH_T_ID;
    int HH_BEFORE_QTY;
    int HH_AFTER_QTY;
};

struct E_HOLDING_SUMMARY_ROW {
    int HS_CA_ID;
    char HS_S_SYMB[16];
    int HS_QTY;
};

struct E_WATCH_LIST_ROW {
    int WL_ID;
    int WL_C_ID;
};

struct E_BROKER_ROW {
    int B_ID;
    char B_ST_ID[5];
    char B_NAME[101];
    int B_NUM_TRADES;
    double B_COMM_TOTAL;
};

struct E_CASH_TRANSACTION_ROW {
    __int64 CT_T_ID;
    kxDateTime CT_DTS;
    double CT_AMT;
    char CT_NAME[101];
};

struct E_CHARGE_ROW {
    char CH_TT_ID[4];
    int CH_C_TIER;
    double CH_CHRG;
};

struct E_COMMISSION_RATE_ROW {
    int CR_C_TIER;
    char CR_TT_ID[4];
    char CR_EX_ID[7];
    int CR_FROM_QTY;
    int CR_TO_QTY;
    double CR_RATE;
};

struct E_SETTLEMENT_ROW {
    __int64 SE_T_ID;
    char SE_CASH_TYPE[41];
    kxDateTime SE_CASH_DUE_DATE;
    int SE_AMT;
};

struct E_TRADE_ROW {
    __int64 T_ID;
    kxDateTime T_DTS;
    char T_ST_ID[5];
    char T_TT_ID[4];
    int T_IS_CASH;
    char T_S_SYMB[16];
    int T_QTY;
    double T_BID_PRICE;
    int T_CA_ID;
    char T_EXEC_NAME[65];
    double T_TRADE_PRICE;
    double T_CHRG;
    double T_COMM;
    double T_TAX;
    int T_LIFO;
};

struct E_TRADE_TYPE_ROW {
    char TT_ID[4];
    char TT_NAME[13];
    int TT_IS_SELL;
    int TT_IS_MRKT;
};

struct E_COMPANY_ROW {
    int CO_ID;
    char CO_ST_ID[5];
    char CO_NAME[61];
    char CO_IN_ID[3];
    char CO_SP_RATE[5];
    char CO_CEO[101];
    int CO_AD_ID;
    char CO_DESC[151];
    kxDateTime CO_OPEN_DATE;
};

struct E_COMPANY_COMPETITOR_ROW {
    int CP_CO_ID;
    int CP_COMP_CO_ID;
    char CP_IN_ID[3];
};

struct E_DAILY_MARKET_ROW {
    kxDateTime DM_DATE;
    char DM_S_SYMB[16];
    double DM_CLOSE;
    double DM_HIGH;
    double DM_LOW;
    int DM_VOL;
};

struct E_EXCHANGE_ROW {
    char EX_ID[7];
    char EX_NAME[101];
    int EX_NUM_SYMB;
    int EX_OPEN;
    int EX_CLOSE;
    char EX_DESC[151];
    int EX_AD_ID;
};

struct E_FINANCIAL_ROW {
    int FI_CO_ID;
    int FI_YEAR;
    int FI_QTR;
    kxDateTime FI_QTR_START_DATE;
    double FI_REVENUE;
    double FI_NET_EARN;
    double FI_BASIC_EPS;
    double FI_DILUT_EPS;
    double FI_MARGIN;
    double FI_INVENTORY;
    double FI_ASSETS;
    double FI_LIABILITY;
    int FI_OUT_BASIC;
    int FI_OUT_DILUT;
};

struct E_INDUSTRY_ROW {
    char IN_ID[3];
    char IN_NAME[51];
    char IN_SC_ID[3];
};

struct E_LAST_TRADE_ROW {
    char LT_S_SYMB[16];
    kxDateTime LT_DTS;
    double LT_PRICE;
    double LT_OPEN_PRICE;
    int LT_VOL;
};

struct E_NEWS_ITEM_ROW {
    int NI_ID;
    char NI_HEADLINE[81];
    char NI_SUMMARY[255];
    char NI_ITEM[50];
    kxDateTime NI_DTS;
    char NI_SOURCE[31];
    char NI_AUTHOR[31];
};

struct E_NEWS_XREF_ROW {
    int NX_NI_ID;
    int NX_CO_ID;
};

struct E_SECTOR_ROW {
    char SC_ID[3];
    char SC_NAME[31];
};

struct E_SECURITY_ROW {
    char S_SYMB[16];
    char S_ISSUE[7];
    char S_ST_ID[5];
    char S_NAME[71];
    char S_EX_ID[7];
    int S_CO_ID;
    int S_NUM_OUT;
    kxDateTime S_START_DATE;
    kxDateTime S_EXCH_DATE;
    double S_PE;
    double S_52WK_HIGH;
    kxDateTime S_52WK_HIGH_DATE;
    double S_52WK_LOW;
    kxDateTime S_52WK_LOW_DATE;
    double S_DIVIDEND;
    double S_YIELD;
};

struct E_ADDRESS_ROW {
    int AD_ID;
    char AD_LINE1[81];
    char AD_LINE2[81];
    char AD_ZC_CODE[13];
    char AD_CTRY[81];
};

struct E_STATUS_TYPE_ROW {
    char ST_ID[5];
    char ST_NAME[11];
};

struct E_TAXRATE_ROW {
    char TX_ID[5];
    char TX_NAME[51];
    double TX_RATE;
};

struct E_ZIP_CODE_ROW {
    char ZC_CODE[13];
    char ZC_TOWN[81];
    char ZC_DIV[81];
};

class CDS_TPCE;

// A TPC-E table whose rows are records of type ROW.
template <class ROW>
class KX_EXPORT CTB_E_Table : public PDNTable {
public:
    typedef ROW RowType;

    CTB_E_Table(const CDS_TPCE* pDataSet, __int64 nBaseRows, bool bScaled);

    // Fills row with row nID; FALSE (row untouched) when there is none.
    // Keeps no state: safe from any thread.
    virtual BOOL Generate(__int64 nID, ROW& row) const = 0;

    BOOL MakeRow(__int64 nID) override
    {
        Cursor& c = RowCursor();
        if (!Generate(nID, c.m_Row))
            return FALSE;
        c.m_nNextID = nID + 1;
        return TRUE;
    }
    // The row this thread made last.
    const ROW& GetRow() const { return RowCursor().m_Row; }

protected:
    struct Cursor : PDNCursor {
        ROW m_Row{};
    };
    PDNCursor* NewCursor() const override { return new Cursor; }
    Cursor& RowCursor() const { return static_cast<Cursor&>(ThreadCursor()); }
    const CDS_TPCE& TPCE() const;
};

// The generators whose rows are all they make.
#define TPCE_DECLARE_TABLE(T, ROW)                               \
    class KX_EXPORT CTB_##T : public CTB_E_Table<ROW> {          \
    public:                                                      \
        static constexpr int kTable = TPCE_##T;                  \
        explicit CTB_##T(const CDS_TPCE* pDataSet);              \
        ~CTB_##T() override;                                     \
        BOOL Generate(__int64 nID, ROW& row) const override;     \
        __int64 GetRowCount() const override;                    \
    };

// Permissions of all accounts, in account order: the rows that
// CTB_E_CUSTOMER_ACCOUNT makes with the accounts.
TPCE_DECLARE_TABLE(E_ACCOUNT_PERMISSION, E_ACCOUNT_PERMISSION_ROW)
TPCE_DECLARE_TABLE(E_CUSTOMER, E_CUSTOMER_ROW)
TPCE_DECLARE_TABLE(E_CUSTOMER_TAXRATE, E_CUSTOMER_TAXRATE_ROW)
// The holdings of the whole trade history, in the order of the holdings map
// of CTB_E_HOLDING_HISTORY (the first use at a scale makes the history).
TPCE_DECLARE_TABLE(E_HOLDING, E_HOLDING_ROW)
// The holdings whose quantity is not 0, in the same order.
TPCE_DECLARE_TABLE(E_HOLDING_SUMMARY, E_HOLDING_SUMMARY_ROW)
// Items of all watch lists, in list order: the rows that CTB_E_WATCH_LIST
// makes with the lists.
TPCE_DECLARE_TABLE(E_WATCH_ITEM, WATCH_ITEM_ROW)
TPCE_DECLARE_TABLE(E_BROKER, E_BROKER_ROW)
// Row id = trade id; a trade that is not a cash trade has no row.
TPCE_DECLARE_TABLE(E_CASH_TRANSACTION, E_CASH_TRANSACTION_ROW)
TPCE_DECLARE_TABLE(E_CHARGE, E_CHARGE_ROW)
TPCE_DECLARE_TABLE(E_COMMISSION_RATE, E_COMMISSION_RATE_ROW)
TPCE_DECLARE_TABLE(E_SETTLEMENT, E_SETTLEMENT_ROW)
TPCE_DECLARE_TABLE(E_TRADE, E_TRADE_ROW)
// The status rows of the trades in trade order: 2 when the trade id modulo
// 100 is at most 60 (SBMT, CMPT), else 3 (PNDG, SBMT, CMPT).
TPCE_DECLARE_TABLE(E_TRADE_HISTORY, TRADE_HISTORY_ROW)
TPCE_DECLARE_TABLE(E_TRADE_TYPE, E_TRADE_TYPE_ROW)
TPCE_DECLARE_TABLE(E_COMPANY, E_COMPANY_ROW)
TPCE_DECLARE_TABLE(E_COMPANY_COMPETITOR, E_COMPANY_COMPETITOR_ROW)
TPCE_DECLARE_TABLE(E_DAILY_MARKET, E_DAILY_MARKET_ROW)
TPCE_DECLARE_TABLE(E_EXCHANGE, E_EXCHANGE_ROW)
TPCE_DECLARE_TABLE(E_FINANCIAL, E_FINANCIAL_ROW)
TPCE_DECLARE_TABLE(E_INDUSTRY, E_INDUSTRY_ROW)
TPCE_DECLARE_TABLE(E_LAST_TRADE, E_LAST_TRADE_ROW)
TPCE_DECLARE_TABLE(E_NEWS_ITEM, E_NEWS_ITEM_ROW)
TPCE_DECLARE_TABLE(E_NEWS_XREF, E_NEWS_XREF_ROW)
TPCE_DECLARE_TABLE(E_SECTOR, E_SECTOR_ROW)
TPCE_DECLARE_TABLE(E_SECURITY, E_SECURITY_ROW)
TPCE_DECLARE_TABLE(E_ADDRESS, E_ADDRESS_ROW)
TPCE_DECLARE_TABLE(E_STATUS_TYPE, E_STATUS_TYPE_ROW)
TPCE_DECLARE_TABLE(E_TAXRATE, E_TAXRATE_ROW)
TPCE_DECLARE_TABLE(E_ZIP_CODE, E_ZIP_CODE_ROW)

#undef TPCE_DECLARE_TABLE

typedef CZRVArray<E_ACCOUNT_PERMISSION_ROW, E_ACCOUNT_PERMISSION_ROW> CAccountPermissionArray;
typedef CZRVArray<WATCH_ITEM_ROW, WATCH_ITEM_ROW> CWatchItemArray;

// A table whose rows bring child rows with them: each thread keeps the child
// rows of the rows it made, in the order made, until its caller empties the
// array; Reset empties it too.
template <class ROW, class CHILD>
class KX_EXPORT CTB_E_ParentTable : public CTB_E_Table<ROW> {
public:
    typedef CZRVArray<CHILD, CHILD> ChildArray;
    using CTB_E_Table<ROW>::CTB_E_Table;

    void Reset() override
    {
        CTB_E_Table<ROW>::Reset();
        Children().RemoveAll();
    }

protected:
    ChildArray& Children() const { return static_cast<ChildCursor&>(this->RowCursor()).m_Children; }

private:
    struct ChildCursor : CTB_E_Table<ROW>::Cursor {
        ChildArray m_Children;
    };
    PDNTable::PDNCursor* NewCursor() const override { return new ChildCursor; }
};

// The accounts of all customers, in account order. Each account made also
// adds its permission rows to this thread's permission array.
class KX_EXPORT CTB_E_CUSTOMER_ACCOUNT : public CTB_E_ParentTable<E_CUSTOMER_ACCOUNT_ROW, E_ACCOUNT_PERMISSION_ROW> {
public:
    static constexpr int kTable = TPCE_E_CUSTOMER_ACCOUNT;
    explicit CTB_E_CUSTOMER_ACCOUNT(const CDS_TPCE* pDataSet);
    ~CTB_E_CUSTOMER_ACCOUNT() override;
    BOOL Generate(__int64 nID, E_CUSTOMER_ACCOUNT_ROW& row) const override;
    __int64 GetRowCount() const override;
    BOOL MakeRow(__int64 nID) override;
    // The permission rows of the accounts this thread made since the array
    // was last emptied; the caller empties it.
    CAccountPermissionArray& GetAccountPermissions() const { return Children(); }
};

// One watch list per customer. Each list made also adds its items to this
// thread's item array.
class KX_EXPORT CTB_E_WATCH_LIST : public CTB_E_ParentTable<E_WATCH_LIST_ROW, WATCH_ITEM_ROW> {
public:
    static constexpr int kTable = TPCE_E_WATCH_LIST;
    explicit CTB_E_WATCH_LIST(const CDS_TPCE* pDataSet);
    ~CTB_E_WATCH_LIST() override;
    BOOL Generate(__int64 nID, E_WATCH_LIST_ROW& row) const override;
    __int64 GetRowCount() const override;
    BOOL MakeRow(__int64 nID) override;
    // The items of the lists this thread made since the array was last
    // emptied; the caller empties it.
    CWatchItemArray& GetWatchItems() const { return Children(); }
};

// Holdings keyed by account and symbol ("%011d" of the account, then the
// symbol), so that the key order is account order, then symbol order.
typedef std::map<std::string, E_HOLDING_ROW> CHoldingMap;

// One holding-history row per trade (row id = trade id): a buy opens a lot
// of its quantity (0 to quantity), a sell a short lot (0 to -quantity), both
// with HH_H_T_ID = HH_T_ID. Making rows 1, 2, ... in turn builds this
// thread's holdings map: one holding per account and symbol with the net
// quantity, and the trade id, price and date of its latest trade. Making row
// 1 starts the map again; rows made out of turn leave it as it is.
class KX_EXPORT CTB_E_HOLDING_HISTORY : public CTB_E_Table<E_HOLDING_HISTORY_ROW> {
public:
    static constexpr int kTable = TPCE_E_HOLDING_HISTORY;
    explicit CTB_E_HOLDING_HISTORY(const CDS_TPCE* pDataSet);
    ~CTB_E_HOLDING_HISTORY() override;
    BOOL Generate(__int64 nID, E_HOLDING_HISTORY_ROW& row) const override;
    __int64 GetRowCount() const override;
    BOOL MakeRow(__int64 nID) override;
    // Also empties this thread's holdings map.
    void Reset() override;
    // The holdings of history rows 1 .. GetHoldingsThrough() made in turn by
    // this thread; complete once the last row was made.
    const CHoldingMap& GetHoldings() const;
    __int64 GetHoldingsThrough() const;

    static std::string HoldingKey(int nCAID, const std::string& strSymb);

private:
    struct HoldingCursor : Cursor {
        CHoldingMap m_Holdings;
        __int64 m_nThrough = 0;
    };
    PDNCursor* NewCursor() const override { return new HoldingCursor; }
};

class KX_EXPORT CDS_TPCE : public PDNDataset {
public:
    CDS_TPCE();
    ~CDS_TPCE() override;

    // The generator of table T (a CTB_ class).
    template <class T>
    T* Get() const
    {
        return static_cast<T*>(GetTable(T::kTable));
    }

    // Entities at the current scale.
    __int64 GetCustomerCount() const;     // 1000 per scale unit
    __int64 GetCompanyCount() const;      // 500 per scale unit
    __int64 GetSecurityCount() const;     // 685 per scale unit
    __int64 GetBrokerCount() const;       // 10 per scale unit
    __int64 GetTradeCount() const;        // (__int64)(scale x 17,280,000)
    __int64 GetAddressCount() const;      // 1500 per scale unit (customers, then companies)

    // Address ids of a customer and a company; exchange e (0-3) uses address e + 1.
    static __int64 CustomerAddress(__int64 nCustomerID);
    static __int64 CompanyAddress(__int64 nCompanyID);
    // The company of security n: the company CESymbGen gives with its
    // symbol at its default scale (as the transactions derive it), within
    // the companies of the current scale.
    int SecurityCompany(int nSecurity) const;

    // Caches shared by the generators (core library only).
    struct CShared;
    CShared& Shared() const { return *m_pShared; }

private:
    std::unique_ptr<CShared> m_pShared;
};

template <class ROW>
CTB_E_Table<ROW>::CTB_E_Table(const CDS_TPCE* pDataSet, __int64 nBaseRows, bool bScaled)
    : PDNTable(pDataSet, nBaseRows, bScaled)
{
}

template <class ROW>
const CDS_TPCE& CTB_E_Table<ROW>::TPCE() const
{
    return *static_cast<const CDS_TPCE*>(m_pDataSet);
}
