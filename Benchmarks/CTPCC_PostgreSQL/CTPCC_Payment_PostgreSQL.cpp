/*
 * Runs the TPC-C payment transaction: adds an amount to the year-to-date totals of a warehouse and
 * a district, takes it off a customer's balance and records it in the history table. Execute sends
 * the statements in two groups. The first depends on the drawn input alone; the second needs the
 * customer number and data that ReadCustomer leaves in the members and the texts that Execute and
 * RewriteData build from them. The members double as statement parameters, while Work carries what
 * is needed just for the byte counts, the credit check and the report.
 */
#include "KXCoreStatics.h"

#include "CTPCC_Tran_PostgreSQL.h"

#include "CPostgreSQLDriver.h"
#include "KXDateTime.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Street 1, street 2, city, state, zip and name of a warehouse or district.
struct Place {
    // Each size includes the terminating zero, so szState[3] holds two characters. The empty
    // defaults keep Bytes and the report valid when no row was found.
    char szStreet1[21] = "", szStreet2[21] = "", szCity[21] = "", szState[3] = "", szZip[10] = "", szName[11] = "";

    // The column numbers rely on hstmt2 and hstmt4 selecting the same six columns in the same
    // order; a change to one SELECT list has to be made in the other and here.
    void Read(const kxpg::ResultRow& row)
    {
        row.Copy(0, szStreet1);
        row.Copy(1, szStreet2);
        row.Copy(2, szCity);
        row.Copy(3, szState);
        row.Copy(4, szZip);
        row.Copy(5, szName);
    }
    size_t Bytes() const
    {
        return std::strlen(szStreet1) + std::strlen(szStreet2) + std::strlen(szCity) + std::strlen(szState) +
               std::strlen(szZip) + std::strlen(szName);
    }
};

// Text of at most n characters of s, from the start.
std::string Cut(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

}  // namespace

// Working values of one execution.
struct CXact_Tran_Payment_PostgreSQL::Work {
    Place warehouse, district;
    char szC_First[17] = "", szC_Middle[3] = "", szC_Street1[21] = "", szC_Street2[21] = "", szC_City[21] = "",
         szC_State[3] = "", szC_Zip[10] = "", szC_Phone[17] = "", szC_Since[32] = "", szC_Credit[3] = "";
    double dC_CreditLim = 0, dC_Balance = 0;
    float fC_Discount = 0;
    // Start of the rewritten customer data for the report; stays empty unless the credit is "BC".
    std::string szDisplayData;
};

CXact_Tran_Payment_PostgreSQL::CXact_Tran_Payment_PostgreSQL()
    : CTPCC_Tran_Base_PostgreSQL(1), m_fH_Amount(0), m_lW_ID(0),
      m_lD_ID(0), m_lC_ID(0), m_lC_W_ID(0), m_lC_D_ID(0), m_szC_LastRet(), m_szH_Data(), m_szC_Data1(), m_szC_Data2()
{
}

BOOL CXact_Tran_Payment_PostgreSQL::PrepareStatements()
{
    // Parameters are listed in the order of their $ numbers, and hstmt5 lists the amount twice
    // because $1 and $2 are separate placeholders. The customer is looked up by m_lC_W_ID and
    // m_lC_D_ID, the warehouse and district by m_lW_ID and m_lD_ID; the two pairs are drawn
    // separately and must not be mixed up. The && chain stops at the first statement that cannot
    // be prepared.
    return Prepare(hstmt1,
                   "UPDATE C_Warehouse "
                   "SET w_ytd = w_ytd + $1::float "
                   "WHERE w_id = $2::int",
                   {KXC_PG_Double(m_fH_Amount), KXC_PG_Long(m_lW_ID)}, L"Payment: Statement 1 Prep") &&
           Prepare(hstmt2,
                   "SELECT w_street_1, w_street_2, w_city, w_state, w_zip, w_name "
                   "FROM C_Warehouse "
                   "WHERE w_id = $1::int ",
                   {KXC_PG_Long(m_lW_ID)}, L"Payment: Statement 2 Prep") &&
           Prepare(hstmt3,
                   "UPDATE C_District "
                   "SET d_ytd = d_ytd + $1::float "
                   "WHERE d_w_id = $2::int "
                   "AND d_id = $3::int ",
                   {KXC_PG_Double(m_fH_Amount), KXC_PG_Long(m_lW_ID), KXC_PG_Long(m_lD_ID)},
                   L"Payment: Statement 3 Prep") &&
           Prepare(hstmt4,
                   "SELECT d_street_1, d_street_2, d_city, d_state, d_zip, d_name "
                   "FROM C_District "
                   "WHERE d_w_id = $1::int "
                   "AND d_id = $2::int ",
                   {KXC_PG_Long(m_lW_ID), KXC_PG_Long(m_lD_ID)}, L"Payment: Statement 4 Prep") &&
           Prepare(hstmtByNm1,
                   "SELECT COUNT(c_id) "
                   "FROM C_Customer "
                   "WHERE c_last = $1 "
                   "AND c_d_id = $2::int "
                   "AND c_w_id = $3::int ",
                   {KXC_PG_Text(m_szC_LastRet), KXC_PG_Long(m_lC_D_ID), KXC_PG_Long(m_lC_W_ID)},
                   L"Payment: Statement ByNm1 Prep") &&
           Prepare(hstmtByNm2,
                   "SELECT c_first, c_middle, c_id, "
                   "\tc_street_1, c_street_2, c_city, c_state, c_zip, "
                   "\tc_phone, c_credit, c_credit_lim, c_discount, c_balance, "
                   "\tc_since, c_data1, c_data2 "
                   "FROM C_Customer "
                   "WHERE c_last = $1 "
                   "AND c_d_id = $2::int "
                   "AND c_w_id = $3::int "
                   "ORDER BY c_first ",
                   {KXC_PG_Text(m_szC_LastRet), KXC_PG_Long(m_lC_D_ID), KXC_PG_Long(m_lC_W_ID)},
                   L"Payment: Statement ByNm2 Prep") &&
           Prepare(hstmtByID,
                   "SELECT c_first, c_middle, c_last, "
                   "\tc_street_1, c_street_2, c_city, c_state, c_zip, "
                   "\tc_phone, c_credit, c_credit_lim, c_discount, c_balance, "
                   "\tc_since, c_data1, c_data2 "
                   "FROM C_Customer "
                   "WHERE c_d_id = $1::int "
                   "AND c_w_id = $2::int "
                   "AND c_id = $3::int ",
                   {KXC_PG_Long(m_lC_D_ID), KXC_PG_Long(m_lC_W_ID), KXC_PG_Long(m_lC_ID)},
                   L"Payment: Statement ByID Prep") &&
           Prepare(hstmt5,
                   "UPDATE C_Customer "
                   "SET c_balance = c_balance - $1::float, "
                   "\tc_ytd_payment = c_ytd_payment + $2::float, "
                   "\tc_payment_cnt = c_payment_cnt +1, "
                   "\tc_data1 = $3, "
                   "\tc_data2 = $4 "
                   "WHERE c_d_id = $5::int "
                   "AND c_w_id = $6::int "
                   "AND c_id = $7::int ",
                   {KXC_PG_Double(m_fH_Amount), KXC_PG_Double(m_fH_Amount), KXC_PG_Text(m_szC_Data1),
                    KXC_PG_Text(m_szC_Data2), KXC_PG_Long(m_lC_D_ID), KXC_PG_Long(m_lC_W_ID), KXC_PG_Long(m_lC_ID)},
                   L"Payment: Statement 5 Prep") &&
           Prepare(hstmt6,
                   "INSERT INTO C_History "
                   "(h_c_d_id, h_c_w_id, h_c_id, h_d_id, h_w_id, h_date, h_amount, h_data) "
                   "VALUES ($1::int,$2::int,$3::int,$4::int,$5::int,current_date,$6::float,$7) ",
                   {KXC_PG_Long(m_lC_D_ID), KXC_PG_Long(m_lC_W_ID), KXC_PG_Long(m_lC_ID), KXC_PG_Long(m_lD_ID),
                    KXC_PG_Long(m_lW_ID), KXC_PG_Double(m_fH_Amount), KXC_PG_Text(m_szH_Data)},
                   L"Payment: Statement 6 Prep");
}

// The customer's first statement (hstmtByID, or hstmtByNm1) is sent with
// the warehouse's and the district's.
BOOL CXact_Tran_Payment_PostgreSQL::ReadCustomer(Work& w)
{
    // Columns 0 and 1 are the first and middle name, 3 to 15 the rest; the
    // by-name query has the customer number in column 2, the by-number
    // query the last name.
    auto read = [&](const kxpg::ResultRow& row) {
        row.Copy(0, w.szC_First);
        row.Copy(1, w.szC_Middle);
        row.Copy(3, w.szC_Street1);
        row.Copy(4, w.szC_Street2);
        row.Copy(5, w.szC_City);
        row.Copy(6, w.szC_State);
        row.Copy(7, w.szC_Zip);
        row.Copy(8, w.szC_Phone);
        row.Copy(9, w.szC_Credit);
        w.dC_CreditLim = row.Double(10);
        w.fC_Discount = static_cast<float>(row.Double(11));
        w.dC_Balance = row.Double(12);
        row.Copy(13, w.szC_Since);
        row.Copy(14, m_szC_Data1);
        row.Copy(15, m_szC_Data2);
    };
    // Sums the lengths at the moment of the call, so it has to run after read has filled the
    // buffers.
    auto texts = [&]() {
        return std::strlen(w.szC_First) + std::strlen(w.szC_Middle) + std::strlen(w.szC_Street1) +
               std::strlen(w.szC_Street2) + std::strlen(w.szC_City) + std::strlen(w.szC_State) +
               std::strlen(w.szC_Zip) + std::strlen(w.szC_Phone) + std::strlen(w.szC_Credit) +
               std::strlen(w.szC_Since) + std::strlen(m_szC_Data1) + std::strlen(m_szC_Data2);
    };

    KXString notFound;
    // A customer number of 0 means that the input gave a last name instead.
    if (m_lC_ID != 0) {
        kxpg::Result customer;
        if (!Read(hstmtByID, &customer))
            return Fail();
        const kxpg::ResultRow row(customer);
        if (row.Present()) {
            read(row);
            row.Copy(2, m_szC_LastRet);
            m_nRows += 1;
            m_nBytes += static_cast<__int64>(texts() + std::strlen(m_szC_LastRet)) + 20;
            return TRUE;
        }
        notFound.Format(L"Customer with warehouse = %d, district = %d and customer = %d could not be found.", m_lC_W_ID,
                        m_lC_D_ID, m_lC_ID);
    } else {
        kxpg::Result counted;
        if (!Read(hstmtByNm1, &counted))
            return Fail();
        const kxpg::ResultRow countRow(counted);
        const long count = countRow.Present() ? countRow.Long(0) : 0;
        if (count > 0) {
            Send(hstmtByNm2, L"Payment: Statement ByNm2 Exec");
            kxpg::Result customers;
            if (!Read(hstmtByNm2, &customers))
                return Fail();
            // Middle of the matches sorted by first name, rounded up: 1 match gives position 1, 4
            // give 2, 5 give 3.
            const long position = (count + 1) / 2;
            // Reads from the first row up to the chosen one, each replacing the last. With 5
            // matches p runs from 0 to 2, and the third customer stays in w and the members; the
            // rows passed on the way are counted too.
            for (long p = 0; p < position; ++p) {
                const kxpg::ResultRow row(customers, static_cast<int>(p));
                if (row.Present()) {
                    read(row);
                    m_lC_ID = row.Long(2);
                }
                m_nRows += 1;
                m_nBytes += static_cast<__int64>(texts()) + 28;
            }
        }
        // Still 0 both when the count was 0 and when the second query gave no row, so one test
        // covers both cases.
        if (m_lC_ID != 0)
            return TRUE;
        notFound.Format(L"Customer with warehouse = %d, district = %d and last name = '%s' could not be found.",
                        m_lC_W_ID, m_lC_D_ID, m_szC_LastRet);
    }
    // No payment is booked for a customer that does not exist.
    Warn(notFound);
    // The updates hstmt1 and hstmt3 have already been sent by now; returning here keeps Execute
    // from reaching SendCommit.
    return Fail(nullptr);
}

// Puts a record of this payment in front of the customer's data when the credit is "BC", pushing
// older text back and dropping what passes 500 characters. For other customers m_szC_Data1 and
// m_szC_Data2 stay as ReadCustomer read them, and hstmt5 writes those back. It needs m_szH_Data
// and m_lC_ID to be set.
void CXact_Tran_Payment_PostgreSQL::RewriteData(Work& w)
{
    if (!std::strstr(w.szC_Credit, "BC")) {
        w.szDisplayData.clear();
        return;
    }
    // Copied into a std::string because the temporaries behind ToChar end with this statement.
    const std::string today = kxDateTime::Now().Format(L"%Y-%m-%d").ToChar();
    char head[256];
    // With numbers that fit their widths and a ten-character date, the part before m_szH_Data
    // takes 41 characters; a 20-character m_szH_Data then makes a head of 61.
    std::snprintf(head, sizeof head, "%4ld %2ld %4ld %2ld %4ld $%7.2f %s %s", m_lC_ID, m_lC_D_ID, m_lC_W_ID, m_lD_ID,
                  m_lW_ID, m_fH_Amount, today.c_str(), m_szH_Data);
    std::string data = head;
    const size_t headLength = data.size();
    // The two columns are treated as one text. With a head of 61 and both columns full, 61 + 250
    // characters are joined by the first 189 of m_szC_Data2, which makes 500.
    data += Cut(m_szC_Data1, 250);
    // Without this test a head of more than 250 characters would make the unsigned subtraction
    // wrap round to a huge length.
    if (headLength < 250)
        data += Cut(m_szC_Data2, 250 - headLength);
    // Splits the joined text again at 250. In the example above the first part is the head and 189
    // old characters, the second the remaining 61 of the old first column and 189 of the old
    // second.
    const std::string first = data.substr(0, 250);
    // substr throws when the start lies beyond the end of the text, so a short text gets an empty
    // second part.
    const std::string second = data.size() > 250 ? data.substr(250, 250) : std::string();
    std::snprintf(m_szC_Data1, sizeof m_szC_Data1, "%s", first.c_str());
    std::snprintf(m_szC_Data2, sizeof m_szC_Data2, "%s", second.c_str());
    w.szDisplayData = data.substr(0, 200);
}

BOOL CXact_Tran_Payment_PostgreSQL::Execute()
{
    Work work;
    TPCC_PAYMENT_INPUT in;
    if (!Start(&CTPCCInputs::DrawPayment, in))
        return FALSE;
    m_lW_ID = in.m_lW_ID;
    m_lD_ID = in.m_lD_ID;
    m_lC_W_ID = in.m_lC_W_ID;
    m_lC_D_ID = in.m_lC_D_ID;
    m_lC_ID = in.m_lC_ID;
    // Search key of the by-name queries; in the by-number case ReadCustomer replaces it with the
    // name from the table.
    std::snprintf(m_szC_LastRet, sizeof m_szC_LastRet, "%s", in.m_szC_Last.c_str());
    m_fH_Amount = in.m_dH_Amount;
    if (!Begin())
        return FALSE;

    // These statements and the customer's go out before any result is read, as their parameters
    // come straight from the input. hstmt5 and hstmt6 cannot join them: they need the customer's
    // number and data, and the names for m_szH_Data.
    Send(hstmt1, L"Payment: Statement 1 Exec");
    Send(hstmt2, L"Payment: Statement 2 Exec");
    Send(hstmt3, L"Payment: Statement 3 Exec");
    Send(hstmt4, L"Payment: Statement 4 Exec");
    if (m_lC_ID != 0)
        Send(hstmtByID, L"Payment: Statement ByID Exec");
    else
        Send(hstmtByNm1, L"Payment: Statement ByNm1 Exec");
    // Results are taken in sending order. hstmt3 is an update without rows and has no Read of its
    // own here.
    if (!Read(hstmt1))
        return Fail();
    m_Timer.SetResponseTime();
    kxpg::Result warehouse;
    if (!Read(hstmt2, &warehouse))
        return Fail();
    {
        const kxpg::ResultRow row(warehouse);
        if (row.Present())
            work.warehouse.Read(row);
    }
    m_nRows += 1;
    m_nBytes += static_cast<__int64>(work.warehouse.Bytes());
    kxpg::Result district;
    if (!Read(hstmt4, &district))
        return Fail();
    {
        const kxpg::ResultRow row(district);
        if (row.Present())
            work.district.Read(row);
    }
    m_nRows += 1;
    m_nBytes += static_cast<__int64>(work.district.Bytes());

    // ReadCustomer has already called Fail when it returns FALSE, so it is not called again.
    if (!ReadCustomer(work))
        return FALSE;

    // The warehouse name is cut or padded to 10 characters, the district name just cut: "ABC" and
    // "XYZ" give "ABC", seven spaces, "$$$$" and "XYZ", 17 characters. This has to come before
    // RewriteData, which puts the text into the head, and before hstmt6, which stores it.
    std::snprintf(m_szH_Data, sizeof m_szH_Data, "%-10.10s$$$$%.10s", work.warehouse.szName, work.district.szName);
    RewriteData(work);
    Send(hstmt5, L"Payment: Statement 5 Exec");
    Send(hstmt6, L"Payment: Statement 6 Exec");
    SendCommit();
    // Checked before the report, so that none is written when this step fails.
    if (!ReadSent())
        return FALSE;
    if (OutputResults())
        Report(work);
    return Commit();
}

void CXact_Tran_Payment_PostgreSQL::Report(const Work& w)
{
    std::wostream& out = GetResultsFile();
    out << L"C ID : " << m_lC_ID << std::endl;
    out << L"Name : " << w.szC_First << L" " << w.szC_Middle << L" " << m_szC_LastRet << std::endl;
    out << L"Street 1 : " << w.szC_Street1 << std::endl;
    out << L"Street 2 : " << w.szC_Street2 << std::endl;
    out << L"City : " << w.szC_City << std::endl;
    out << L"State : " << w.szC_State << L" Zip : " << w.szC_Zip << std::endl;
    out << L"Since : " << w.szC_Since << std::endl;
    out << L"Credit : " << w.szC_Credit << std::endl;
    out << L"Discount : " << w.fC_Discount << std::endl;
    out << L"Phone : " << w.szC_Phone << std::endl;
    out << L"Amount Paid : " << m_fH_Amount << std::endl;
    out << L"Credit Lim : " << w.dC_CreditLim << std::endl;
    // dC_Balance was read before hstmt5 changed the row, so the amount is taken off here as well:
    // 100 less a payment of 30 shows 70.
    out << L"New Balance : " << w.dC_Balance - m_fH_Amount << std::endl;
    out << L"C W_ID : " << m_lC_W_ID << L" C D_ID : " << m_lC_D_ID << std::endl;
    out << std::endl;
    auto place = [&out](const wchar_t* szID, long lID, const Place& p) {
        out << szID << lID << std::endl;
        out << L"Name : " << p.szName << std::endl;
        out << L"Street 1 : " << p.szStreet1 << std::endl;
        out << L"Street 2 : " << p.szStreet2 << std::endl;
        out << L"City : " << p.szCity << std::endl;
        out << L"State : " << p.szState << L" Zip : " << p.szZip << std::endl;
        out << std::endl;
    };
    place(L"W ID : ", m_lW_ID, w.warehouse);
    place(L"D ID : ", m_lD_ID, w.district);
    out << L"Data : " << w.szDisplayData.c_str() << std::endl;
}
