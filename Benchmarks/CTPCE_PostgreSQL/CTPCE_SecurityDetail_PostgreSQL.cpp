/*
 * Runs six prepared queries about one randomly drawn security and writes the rows of the last five
 * to the result. Execute draws the inputs into m_FrameInput and ExecuteFrame passes statement
 * numbers 0 to 5 to Fetch, which runs a statement and handles its rows. The order matters: the
 * first query turns the symbol into a company id, and the competitor, financial and news queries
 * take that id as their parameter. The first statement or read that fails, or a cancel, ends the
 * frame.
 */
#include "KXCoreStatics.h"

#include "CTPCE_Transactions_PostgreSQL.h"

namespace {

// E_ADDRESS and E_ZIP_CODE are joined twice: CA and ZCA give the company's address, EA and ZEA the
// exchange's. These are inner joins, so a security without either address gives no row. CO_ID must
// stay the second column, because Fetch reads the company id by position.
const char* const kSecuritySQL =
    "   SELECT  S_NAME, CO_ID, CO_NAME, CO_SP_RATE, CO_CEO, CO_DESC, CO_OPEN_DATE, CO_ST_ID, CA.AD_LINE1, "
    "CA.AD_LINE2, ZCA.ZC_TOWN, ZCA.ZC_DIV, "
    "        CA.AD_ZC_CODE, CA.AD_CTRY, S_NUM_OUT, S_START_DATE, S_EXCH_DATE, S_PE, S_52WK_HIGH, "
    "S_52WK_HIGH_DATE, S_52WK_LOW, S_52WK_LOW_DATE, S_DIVIDEND,S_YIELD, "
    "       ZEA.ZC_DIV, EA.AD_CTRY, EA.AD_LINE1, EA.AD_LINE2, ZEA.ZC_TOWN, EA.AD_ZC_CODE, EX_CLOSE, EX_DESC, "
    "EX_NAME, EX_NUM_SYMB, EX_OPEN "
    "   FROM    E_SECURITY, E_COMPANY, E_ADDRESS CA, E_ADDRESS EA, E_ZIP_CODE ZCA, E_ZIP_CODE ZEA, E_EXCHANGE "
    "   WHERE   S_SYMB = $1::varchar  AND "
    "       CO_ID           = S_CO_ID AND "
    "       CA.AD_ID        = CO_AD_ID AND "
    "       EA.AD_ID        = EX_AD_ID AND "
    "       EX_ID           = S_EX_ID AND "
    "       CA.AD_ZC_CODE   = ZCA.ZC_CODE AND "
    "       EA.AD_ZC_CODE   = ZEA.ZC_CODE; ";

// Without an order clause the server is free to choose which three competitors it returns.
const char* const kCompetitorsSQL =
    "   SELECT  CO_NAME, IN_NAME FROM E_COMPANY_COMPETITOR, E_COMPANY, E_INDUSTRY "
    "        WHERE   CP_CO_ID = $1::int AND CO_ID = CP_COMP_CO_ID AND IN_ID = CP_IN_ID limit 3;";

// The sort is ascending, so the limit keeps the company's 20 oldest quarters, not its latest.
const char* const kFinancialsSQL =
    "   SELECT  FI_YEAR, FI_QTR, FI_QTR_START_DATE, FI_REVENUE, FI_NET_EARN, FI_BASIC_EPS, FI_DILUT_EPS, "
    "FI_MARGIN, FI_INVENTORY, FI_ASSETS, FI_LIABILITY, FI_OUT_BASIC, FI_OUT_DILUT "
    "       FROM    E_FINANCIAL "
    "       WHERE   FI_CO_ID    = $1::int "
    "       ORDER   BY FI_YEAR ASC, FI_QTR limit 20;";

// Gives up to 20 days, counted forward from the start day, which is itself included.
const char* const kDailyMarketSQL =
    "   SELECT DM_DATE, DM_CLOSE,DM_HIGH,DM_LOW, DM_VOL "
    "        FROM    E_DAILY_MARKET "
    "        WHERE   DM_S_SYMB   = $1::varchar AND DM_DATE  >= to_date($2::varchar, 'YYYY-mm-dd')"
    "        ORDER   BY DM_DATE ASC limit 20; ";

const char* const kLastTradeSQL =
    "   SELECT  LT_PRICE, LT_OPEN_PRICE, LT_VOL FROM E_LAST_TRADE WHERE LT_S_SYMB = $1::varchar;";

const char* const kNewsSQL =
    "\tSELECT NI_DTS, NI_SOURCE, NI_AUTHOR, NI_HEADLINE, NI_SUMMARY From E_NEWS_XREF, E_NEWS_ITEM Where "
    "NI_ID = NX_NI_ID And NX_CO_ID = $1::int limit 2";

// Fixed bytes of a row of each statement (the competitors count their texts).
const __int64 kRowBytes[6] = {2104, 0, 120, 64, 24, 429};

}  // namespace

CXact_Tran_SecurityDetail_PostgreSQL::CXact_Tran_SecurityDetail_PostgreSQL()
    : CTPCE_Tran_Base_PostgreSQL(TPCE_TRAN_SECURITY_DETAIL), m_FrameInput()
{
}

// The index in hstmt ties three places together: this list, kRowBytes and the switch in Fetch. A
// statement that is moved or added here has to be moved or added there too.
BOOL CXact_Tran_SecurityDetail_PostgreSQL::PrepareStatements()
{
    // The parameters are fields of the member, not of a local. They are still unset at this point
    // and get their values in Execute, and co_id only while the frame runs.
    Input& in = m_FrameInput;
    return Prepare(hstmt[0], kSecuritySQL, {KXC_PG_Text(in.symbol)}, L"SecurityDetail: Statement 1 Prep") &&
           Prepare(hstmt[1], kCompetitorsSQL, {KXC_PG_Long(in.co_id)}, L"SecurityDetail: Statement 2 Prep") &&
           Prepare(hstmt[2], kFinancialsSQL, {KXC_PG_Long(in.co_id)}, L"SecurityDetail: Statement 3 Prep") &&
           Prepare(hstmt[3], kDailyMarketSQL, {KXC_PG_Text(in.symbol), KXC_PG_Text(in.start_day)},
                   L"SecurityDetail: Statement 4 Prep") &&
           Prepare(hstmt[4], kLastTradeSQL, {KXC_PG_Text(in.symbol)}, L"SecurityDetail: Statement 5 Prep") &&
           Prepare(hstmt[5], kNewsSQL, {KXC_PG_Long(in.co_id)}, L"SecurityDetail: Statement 6 Prep");
}

BOOL CXact_Tran_SecurityDetail_PostgreSQL::Execute()
{
    Begin();
    // Clears the company id of the previous run, so that a symbol without a row cannot leave the
    // later queries reading the previous company.
    m_FrameInput = Input();
    // Securities are numbered from 1, and both ends of the range can be drawn.
    const int s = Random().GetRandomInt(1, Securities());
    RandomMarketDay(m_FrameInput.start_day);
    m_FrameInput.access_lob_flag = 0;
    m_FrameInput.max_rows_to_return = Random().GetRandomInt(5, 20);
    TPCE_Copy(m_FrameInput.symbol, Symbol(s));
    Start();
    return End(ExecuteFrame());
}

// Statement 0 has to come first, since its row supplies the co_id that statements 1, 2 and 5 look
// up.
bool CXact_Tran_SecurityDetail_PostgreSQL::ExecuteFrame()
{
    for (int n = 0; n < 6; ++n)
        if (!Fetch(n))
            return false;
    return true;
}

// Runs statement n and hands each row to a callback that counts it and writes it. A callback that
// returns false stops on a cancel; only a read that reaches READ_END makes the result true.
bool CXact_Tran_SecurityDetail_PostgreSQL::Fetch(int n)
{
    wchar_t exec[64], fetch[64];
    // The messages count from 1, so n = 0 is reported as hstmt1.
    std::swprintf(exec, 64, L"SecurityDetail Statement hstmt%d Exec fail", n + 1);
    std::swprintf(fetch, 64, L"Could not fetch SecurityDetail hstmt%d", n + 1);
    if (!Run(hstmt[n], exec))
        return false;
    const Read read = ReadRows(*hstmt[n], 0, fetch, [this, n](const CKXC_PG_Row& row) {
        if (n == 0) {
            // The security's row is read for its company; it is not written.
            m_FrameInput.co_id = row.Long(1);
            // The bytes are added before the cancel check and the row after it, so a cancel at
            // this point leaves the bytes counted without their row.
            m_nBytes += kRowBytes[0];
            if (Cancelled())
                return false;
            ++m_nRows;
            return true;
        }
        if (Cancelled())
            return false;
        // Columns are read by position, so a change to a select list must be matched in its case.
        // The default case is statement 5, as n runs from 0 to 5.
        switch (n) {
            case 1:
                // The size varies with the texts: names of 12 and 8 characters count as 20.
                Count(TPCE_Length(row.Text(0)) + TPCE_Length(row.Text(1)));
                Result(row.Text(0), row.Text(1));
                break;
            case 2:
                Count(kRowBytes[2]);
                Result(row.Long(0), row.Long(1), row.Text(2), row.Double(3), row.Double(4), row.Double(5),
                       row.Double(6), row.Double(7), row.Double(8), row.Double(9));
                break;
            case 3:
                Count(kRowBytes[3]);
                Result(row.Text(0), row.Double(1), row.Double(2), row.Double(3), row.Double(4));
                break;
            case 4:
                Count(kRowBytes[4]);
                Result(row.Double(0), row.Double(1), row.Double(2));
                break;
            default:
                Count(kRowBytes[5]);
                Result(row.Text(0), row.Text(1), row.Text(2), row.Text(3), row.Text(4));
                break;
        }
        return true;
    });
    return read == READ_END;
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_SecurityDetail_PostgreSQL, CXact);
