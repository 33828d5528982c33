/*
 * Looks up a customer, the customer's accounts with their holdings value and, in some runs, the
 * recent history of one account's trades. Execute draws the inputs into members that the prepared
 * statements are bound to, then runs frame 1 and possibly frame 2. Frame 1 fills m_CAIDArray, from
 * which Execute picks the account for frame 2, so the frames cannot be swapped. A customer id of 0
 * tells frame 1 to find the id by tax id first.
 */
#include "KXCoreStatics.h"

#include "CDS_TPCE.h"
#include "CTPCE_Transactions_PostgreSQL.h"

namespace {

// The customer row of frame 1.
struct Customer {
    long tier, ad_id;
    char dob[30], st_id[5], l_name[31], f_name[31], m_name[2], gndr[2];
    char ctry[3][4], area[3][4], local[3][11], ext[3][6];
    char email_1[51], email_2[51];
};

// These match the limits in statements 2 and 3, so a change to one side needs the same change on
// the other.
const int kMaxAccounts = 10;
const int kMaxTrades = 30;

}  // namespace

CXact_Tran_CustomerPosition_PostgreSQL::CXact_Tran_CustomerPosition_PostgreSQL()
    : CTPCE_Tran_Base_PostgreSQL(TPCE_TRAN_CUSTOMER_POSITION), m_Frame1Input(), m_Frame2Input()
{
}

BOOL CXact_Tran_CustomerPosition_PostgreSQL::PrepareStatements()
{
    // The parameters are tied to the input members, which Execute fills later; statements 1 and 2
    // share the customer id. In statement 2 the left joins keep accounts without holdings, and the
    // CASE turns their null sum into 0. Statement 3 first picks ten trades of the account, then
    // joins their history rows, since one trade can have several. The && chain stops at the first
    // statement that fails to prepare.
    return Prepare(hstmt1,
                   "\tSELECT  C_ST_ID, C_L_NAME, C_F_NAME, C_M_NAME, C_GNDR, C_TIER, C_DOB, C_AD_ID, C_CTRY_1, "
                   "C_AREA_1, "
                   "\t\tC_LOCAL_1,C_EXT_1, C_CTRY_2, C_AREA_2, C_LOCAL_2, C_EXT_2, C_CTRY_3, C_AREA_3, C_LOCAL_3, "
                   "C_EXT_3, C_EMAIL_1, C_EMAIL_2 "
                   "\t\tFROM E_CUSTOMER WHERE C_ID = $1::int ",
                   {KXC_PG_Long(m_Frame1Input.cust_id)}, L"CustomerPosition: Statement 1 Prep") &&
           Prepare(hstmt2,
                   "\tSELECT  CA_ID, CA_BAL, CASE When SUM(HS_QTY * LT_PRICE) Is Null Then 0 Else "
                   "SUM(HS_QTY * LT_PRICE) End As HS_QTY FROM E_CUSTOMER_ACCOUNT LEFT JOIN  "
                   "\t\tE_HOLDING_SUMMARY ON CA_ID=HS_CA_ID LEFT JOIN E_LAST_TRADE ON HS_S_SYMB = LT_S_SYMB "
                   "\t\tWHERE   CA_C_ID  = $1::int"
                   "\t\tGROUP   BY CA_ID, CA_BAL "
                   "\t\tORDER   BY HS_QTY ASC limit 10",
                   {KXC_PG_Long(m_Frame1Input.cust_id)}, L"CustomerPosition: Statement 2 Prep") &&
           Prepare(hstmt3,
                   "SELECT T_ID, T_S_SYMB, T_QTY, ST_NAME, TH_DTS From "
                   " (Select T_ID as ID From E_TRADE Where T_CA_ID = $1::int Order By T_DTS limit 10) as T, "
                   " E_TRADE, E_TRADE_HISTORY, E_STATUS_TYPE "
                   " Where T_ID = ID And TH_T_ID = T_ID And ST_ID = TH_ST_ID Order By TH_DTS Desc limit 30",
                   {KXC_PG_Long(m_Frame2Input.acct_id)}, L"CustomerPosition: Statement 3 Prep") &&
           Prepare(hstmt4, "Select C_ID From E_CUSTOMER Where C_TAX_ID = $1::varchar",
                   {KXC_PG_Text(m_Frame1Input.tax_id)}, L"CustomerPosition: Statement 4 Prep");
}

BOOL CXact_Tran_CustomerPosition_PostgreSQL::Execute()
{
    Begin();
    m_Frame1Input = Frame1Input();
    m_Frame2Input = Frame2Input();
    // Accounts of an earlier run belong to another customer and must not be drawn for frame 2.
    m_CAIDArray.clear();
    const int customers = Customers();
    m_Frame1Input.cust_id = Random().GetRandomInt(1, customers);
    // The draw is from 1 to 100, so 51 to 100, half of the runs, search by tax id. The tax id
    // comes from a newly drawn customer, and the id drawn above is replaced by 0.
    if (Random().GetRandomInt(1, 100) > 50) {
        CECustomer customer(Random().GetRandomInt(1, customers));
        TPCE_Copy(m_Frame1Input.tax_id, customer.GetTaxID());
        m_Frame1Input.cust_id = 0;
    }
    // The inputs are ready before this call, so generating them stays outside what follows it.
    Start();
    if (!ExecuteFrame1())
        return End(FALSE);
    // Frame 2 needs an account, so it is skipped when frame 1 found none. The draw is one-based:
    // with three accounts, k = 3 picks element 2.
    if (Random().GetRandomInt(100) > 50 && !m_CAIDArray.empty()) {
        const int k = Random().GetRandomInt(1, static_cast<int>(m_CAIDArray.size()));
        m_Frame2Input.acct_id = m_CAIDArray[k - 1];
        return End(ExecuteFrame2());
    }
    return End(TRUE);
}

// Resolves the bound tax id with statement 4. A failed run or read gives -1, while a tax id
// without a customer leaves the initial 0, which the caller does not treat as a failure.
long CXact_Tran_CustomerPosition_PostgreSQL::GetCustomerID()
{
    if (!Run(hstmt4, L"CustomerPosition Statement hstmt4 Exec fail"))
        return -1;
    long id = 0;
    const Read read =
        ReadRows(*hstmt4, 1, L"Could not Fetch CustomerPosition GetCustomerID", [&id](const CKXC_PG_Row& row) {
            id = row.Long(0);
            return true;
        });
    return read == READ_END ? id : -1;
}

bool CXact_Tran_CustomerPosition_PostgreSQL::ExecuteFrame1()
{
    // The result is stored back in the bound member, because statements 1 and 2 both read their
    // parameter from there.
    if (m_Frame1Input.cust_id == 0) {
        m_Frame1Input.cust_id = GetCustomerID();
        if (m_Frame1Input.cust_id < 0)
            return false;
    }
    if (!Run(hstmt1, L"CustomerPosition Statement hstmt1 Exec fail"))
        return false;
    // Value initialization leaves empty strings and zeros if no row comes back, so the length sums
    // below stay valid.
    Customer c = Customer();
    const Read read =
        ReadRows(*hstmt1, 1, L"Could not execute CustomerPosition Frame1#1", [&c](const CKXC_PG_Row& row) {
            // The running column number must follow the select list of statement 1: five texts,
            // the tier, the birth date, the address id, three groups of four phone columns and two
            // e-mail addresses.
            int col = 0;
            row.Copy(col++, c.st_id);
            row.Copy(col++, c.l_name);
            row.Copy(col++, c.f_name);
            row.Copy(col++, c.m_name);
            row.Copy(col++, c.gndr);
            c.tier = row.Long(col++);
            row.Copy(col++, c.dob);
            c.ad_id = row.Long(col++);
            for (int i = 0; i < 3; ++i) {
                row.Copy(col++, c.ctry[i]);
                row.Copy(col++, c.area[i]);
                row.Copy(col++, c.local[i]);
                row.Copy(col++, c.ext[i]);
            }
            row.Copy(col++, c.email_1);
            row.Copy(col++, c.email_2);
            return true;
        });
    if (read != READ_END)
        return false;
    __int64 bytes = 46 + TPCE_Length(c.st_id) + TPCE_Length(c.l_name) + TPCE_Length(c.f_name) + TPCE_Length(c.m_name) +
                    TPCE_Length(c.gndr) + TPCE_Length(c.email_1) + TPCE_Length(c.email_2);
    for (int i = 0; i < 3; ++i)
        bytes += TPCE_Length(c.ctry[i]) + TPCE_Length(c.area[i]) + TPCE_Length(c.local[i]) + TPCE_Length(c.ext[i]);
    Count(bytes);
    Result(c.st_id, c.l_name, c.f_name, c.m_name, c.gndr, c.area[0], c.local[0], c.ext[0], c.area[1], c.local[1],
           c.ext[1], c.area[2], c.local[2], c.ext[2], c.email_1, c.email_2);
    if (Cancelled())
        return false;

    if (!Run(hstmt2, L"CustomerPosition Statement hstmt2 Exec fail"))
        return false;
    struct Account {
        long id;
        double balance, holdings;
    };
    // The rows are gathered first and reported after the read has ended well, so a failed read
    // adds nothing to m_CAIDArray.
    std::vector<Account> accounts;
    if (ReadRows(*hstmt2, kMaxAccounts, L"Could not execute CustomerPosition Frame1#1",
                 [&accounts](const CKXC_PG_Row& row) {
                     accounts.push_back({row.Long(0), row.Double(1), row.Double(2)});
                     return true;
                 }) != READ_END)
        return false;
    for (const Account& a : accounts) {
        Count(20);
        m_CAIDArray.push_back(a.id);
        Result(a.id, a.balance, a.holdings);
    }
    return true;
}

// Reads the trade history of the account in m_Frame2Input.acct_id, which Execute must set
// beforehand. As in frame 1, the rows are collected before they are counted and reported.
bool CXact_Tran_CustomerPosition_PostgreSQL::ExecuteFrame2()
{
    if (!Run(hstmt3, L"CustomerPosition Statement hstmt3 Exec fail"))
        return false;
    struct Trade {
        __int64 id;
        char symbol[16];
        long qty;
        char status[11];
        char dts[30];
    };
    std::vector<Trade> trades;
    if (ReadRows(*hstmt3, kMaxTrades, L"Could not Fetch CustomerPosition Frame2", [&trades](const CKXC_PG_Row& row) {
            Trade t = Trade();
            // The trade id is read as a double, which is exact for whole numbers up to 2 to the
            // power of 53.
            t.id = static_cast<__int64>(row.Double(0));
            row.Copy(1, t.symbol);
            t.qty = row.Long(2);
            row.Copy(3, t.status);
            row.Copy(4, t.dts);
            trades.push_back(t);
            return true;
        }) != READ_END)
        return false;
    if (Cancelled())
        return false;
    for (const Trade& t : trades) {
        Count(TPCE_Length(t.symbol) + TPCE_Length(t.status) + 46);
        Result(t.id, t.symbol, t.qty, t.status);
    }
    return true;
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_CustomerPosition_PostgreSQL, CXact);
