/*
 * Looks up one random security with its company, prices, financials, news and competitors. A
 * single PL/SQL block opens six cursors, which are then read one after the other. Execute draws
 * the inputs into members bound to the block, runs it, attaches the output members with
 * DefineCursors and lets FetchAll read each cursor, with one lambda giving the size to count for a
 * row and another reporting its values. The order is fixed: the cursors are open only after the
 * block has run, and they need their defines before the first fetch.
 */
#include "KXCoreStatics.h"

#include "CTPCE_SecurityDetail_ORA8.h"

#include "CDS_TPCE.h"

namespace {

// The first query reaches the company through S_CO_ID, but the financial, news and competitor
// queries filter on :co_id. The two inputs must therefore belong together, or the cursors would
// describe different companies. NVL with Chr(0) turns a null into a string of one zero byte, which
// reads as empty in a C string, so these columns do not come back as null.
const char* const kFrame1[] = {
    "BEGIN ",
    "   OPEN :infocursor for SELECT  S_NAME, CO_ID, CO_NAME, CO_SP_RATE, CO_CEO, CO_DESC, CO_OPEN_DATE, CO_ST_ID, "
    "NVL(CA.AD_LINE1,Chr(0)), NVL(CA.AD_LINE2,Chr(0)), ZCA.ZC_TOWN, ZCA.ZC_DIV, ",
    "        CA.AD_ZC_CODE, NVL(CA.AD_CTRY,Chr(0)), S_NUM_OUT, S_START_DATE, S_EXCH_DATE, S_PE, S_52WK_HIGH, "
    "S_52WK_HIGH_DATE, S_52WK_LOW, S_52WK_LOW_DATE, S_DIVIDEND,S_YIELD, ",
    "        NVL(EA.AD_LINE1,Chr(0)), NVL(EA.AD_LINE2,Chr(0)), ZEA.ZC_TOWN, ZEA.ZC_DIV, "
    "NVL(EA.AD_CTRY,Chr(0)),EA.AD_ZC_CODE,  NVL(EX_DESC,Chr(0)), EX_NAME, EX_NUM_SYMB, EX_OPEN,EX_CLOSE ",
    "   FROM    E_SECURITY, E_COMPANY, E_ADDRESS CA, E_ADDRESS EA, E_ZIP_CODE ZCA, E_ZIP_CODE ZEA, E_EXCHANGE ",
    "   WHERE   S_SYMB = :symbol AND ",
    "       CO_ID           = S_CO_ID AND ",
    "       CA.AD_ID        = CO_AD_ID AND ",
    "       EA.AD_ID        = EX_AD_ID AND ",
    "       EX_ID           = S_EX_ID AND ",
    "       CA.AD_ZC_CODE   = ZCA.ZC_CODE AND ",
    "       EA.AD_ZC_CODE   = ZEA.ZC_CODE; ",
    "   OPEN :lasttradecursor for SELECT  LT_PRICE, LT_OPEN_PRICE, LT_VOL FROM E_LAST_TRADE WHERE LT_S_SYMB = "
    ":symbol; ",
    "   OPEN :financialcursor for ",
    "       SELECT  FI_YEAR, FI_QTR, FI_QTR_START_DATE, FI_REVENUE, FI_NET_EARN, FI_BASIC_EPS, FI_DILUT_EPS, "
    "FI_MARGIN, FI_INVENTORY, FI_ASSETS, FI_LIABILITY, FI_OUT_BASIC, FI_OUT_DILUT ",
    "       FROM    E_FINANCIAL ",
    "       WHERE   FI_CO_ID    = :co_id  AND ROWNUM <= 20 ",
    "       ORDER   BY FI_YEAR ASC, FI_QTR; ",
    "    OPEN :dmcursor for ",
    "        SELECT  DM_DATE, DM_CLOSE,DM_HIGH,DM_LOW, DM_VOL ",
    "        FROM    E_DAILY_MARKET ",
    "        WHERE   DM_S_SYMB   = :symbol AND DM_DATE  >= TO_DATE(:dm_date,'mm/dd/YYYY') AND ROWNUM <= :maxrows ",
    "        ORDER   BY DM_DATE ASC; ",
    "    IF ( :access_lob_flag <> 0 ) THEN ",
    "       OPEN :newscursor for  ",
    "            SELECT  NI_ITEM,NI_DTS, NI_SOURCE,NVL(NI_AUTHOR,Chr(0)) ",
    "            FROM    E_NEWS_XREF, E_NEWS_ITEM ",
    "            WHERE   NI_ID  = NX_NI_ID AND NX_CO_ID = :co_id AND ROWNUM <= 2; ",
    "    ELSE ",
    "        OPEN :newscursor for  ",
    "            SELECT  NI_HEADLINE,NI_SUMMARY,NI_DTS,NI_SOURCE,NVL(NI_AUTHOR,Chr(0)) ",
    "            FROM    E_NEWS_XREF,E_NEWS_ITEM ",
    "            WHERE   NI_ID  = NX_NI_ID AND NX_CO_ID = :co_id AND ROWNUM <= 2; ",
    "    END IF; ",
    "    OPEN :companycursor for  ",
    "        SELECT  CO_NAME, IN_NAME FROM E_COMPANY_COMPETITOR, E_COMPANY, E_INDUSTRY ",
    "        WHERE   CP_CO_ID = :co_id AND CO_ID = CP_COMP_CO_ID AND IN_ID = CP_IN_ID; ",
    "END;",
};

}  // namespace

CXact_Tran_SecurityDetail_ORA8::CXact_Tran_SecurityDetail_ORA8()
    : CTPCE_Tran_Base_ORA8(TPCE_TRAN_SECURITY_DETAIL), m_szSymbol(), m_nCompanyID(0), m_nAccessLOB(0), m_nMaxRows(0),
      m_szSName(), m_nSCompanyID(0), m_fLTPrice(0), m_fLTOpenPrice(0), m_fLTVolume(0), m_nYear(0), m_nQtr(0),
      m_szDMDate(), m_fDMClose(0), m_fDMHigh(0), m_fDMLow(0), m_fDMVolume(0), m_szNIHeadline(), m_szNISummary(),
      m_szNIDTS(), m_szNISource(), m_szNIAuthor(), m_szCOName(), m_szIndustryName()
{
    Own({&m_pFrame1Stmt, &m_pInfoCursor, &m_pLastTradeCursor, &m_pFinancialCursor, &m_pDMCursor, &m_pNewsCursor,
         &m_pCompanyCursor});
}

BOOL CXact_Tran_SecurityDetail_ORA8::PrepareStatements()
{
    m_szSQL = TPCE_Join(kFrame1);
    // The six cursor handles are only allocated here; the Open statements in the block supply
    // their queries.
    for (CKXOraStatement* stmt : {&m_pFrame1Stmt, &m_pInfoCursor, &m_pLastTradeCursor, &m_pFinancialCursor,
                                  &m_pDMCursor, &m_pNewsCursor, &m_pCompanyCursor})
        if (!Allocate(*stmt, L"Error allocating SecurityDetail Frame 1 Statement"))
            return FALSE;
    // Binding is by name, so one entry covers each use of a placeholder in the block: :symbol
    // stands in three queries but is bound once, and the same goes for :co_id.
    return Prepare(m_pFrame1Stmt, m_szSQL, L"Error preparing SecurityDetail Frame 1 Statement") &&
           Bind(m_pFrame1Stmt,
                {{":symbol", KXC_OraAvc(m_szSymbol)},
                 {":co_id", KXC_OraInt(m_nCompanyID)},
                 {":dm_date", KXC_OraStr(m_szDMDate)},
                 {":access_lob_flag", KXC_OraInt(m_nAccessLOB)},
                 {":infocursor", KXC_OraCursor(m_pInfoCursor)},
                 {":lasttradecursor", KXC_OraCursor(m_pLastTradeCursor)},
                 {":financialcursor", KXC_OraCursor(m_pFinancialCursor)},
                 {":dmcursor", KXC_OraCursor(m_pDMCursor)},
                 {":newscursor", KXC_OraCursor(m_pNewsCursor)},
                 {":companycursor", KXC_OraCursor(m_pCompanyCursor)},
                 {":maxrows", KXC_OraInt(m_nMaxRows)}},
                L"Error binding SecurityDetail Frame 1 Statement");
}

sword CXact_Tran_SecurityDetail_ORA8::DefineCursors()
{
    // Defines go by position, so these two take S_NAME and CO_ID, the first columns of a long
    // select list, and the rest is not delivered to the program. A column put in front of them in
    // the query would shift both.
    sword status = KXC_OraDefine(m_pInfoCursor, {KXC_OraStr(m_szSName), KXC_OraInt(m_nSCompanyID)});
    if (status == OCI_SUCCESS)
        status = KXC_OraDefine(m_pLastTradeCursor, {KXC_OraFlt(m_fLTPrice), KXC_OraFlt(m_fLTOpenPrice), KXC_OraFlt(m_fLTVolume)});
    // Only FI_YEAR and FI_QTR are taken, the first two of thirteen columns.
    if (status == OCI_SUCCESS)
        status = KXC_OraDefine(m_pFinancialCursor, {KXC_OraInt(m_nYear), KXC_OraInt(m_nQtr)});
    // m_szDMDate serves twice, as the :dm_date input and as the target of each fetched DM_DATE.
    // After a run it can hold the date of a fetched row, so Execute has to format a new date
    // before the block runs again.
    if (status == OCI_SUCCESS)
        status = KXC_OraDefine(m_pDMCursor, {KXC_OraStr(m_szDMDate), KXC_OraFlt(m_fDMClose), KXC_OraFlt(m_fDMHigh),
                                      KXC_OraFlt(m_fDMLow), KXC_OraFlt(m_fDMVolume)});
    // These five match the Else branch of the news query, headline first. The other branch yields
    // only four columns and starts with NI_ITEM, so this list holds only while m_nAccessLOB is 0.
    if (status == OCI_SUCCESS)
        status = KXC_OraDefine(m_pNewsCursor, {KXC_OraStr(m_szNIHeadline), KXC_OraStr(m_szNISummary), KXC_OraStr(m_szNIDTS),
                                        KXC_OraStr(m_szNISource), KXC_OraStr(m_szNIAuthor)});
    if (status == OCI_SUCCESS)
        status = KXC_OraDefine(m_pCompanyCursor, {KXC_OraStr(m_szCOName), KXC_OraStr(m_szIndustryName)});
    // The first define that does not answer OCI_SUCCESS skips those after it, and its status is
    // the one returned.
    return status;
}

BOOL CXact_Tran_SecurityDetail_ORA8::Execute()
{
    TPCE_Clear(m_szSymbol);
    TPCE_Clear(m_szDMDate);
    m_nCompanyID = 0;
    // Selects the headline and summary query, the one DefineCursors is laid out for.
    m_nAccessLOB = 0;
    // Limits the daily-market rows through :maxrows; the limits on financials and news are
    // constants in the block.
    m_nMaxRows = Random().GetRandomInt(5, 20);
    CESymbGen symbols;
    TPCE_Copy(m_szSymbol, symbols.GetSymbol(Random().GetRandomInt(1, ScaledProduct(685.0))));
    // Asked of the same generator after GetSymbol, so that the id goes with the symbol just drawn,
    // as the block needs.
    m_nCompanyID = symbols.GetCompanyID();
    kxDateTime date = dtE_DM_StartDate;
    // A draw of 1 keeps the start date, and 1305 moves it 1304 days on.
    date += kxDateTimeSpan(Random().GetRandomInt(1, 1305) - 1, 0, 0, 0);
    TPCE_FormatDate(date, m_szDMDate, sizeof m_szDMDate);

    Begin();
    Start();
    // The block runs once and returns no rows itself, only the opened cursors.
    sword status = Run(m_pFrame1Stmt, 1);
    if (KXC_OraFailed(status))
        return ReadFailed(status, false);
    status = DefineCursors();
    if (status != OCI_SUCCESS)
        return ReadFailed(L"Error defining SecurityDetail Frame 1 cursors", status);
    // Every cursor but the competitors counts a row that comes with
    // information.
    const KXC_OraRule info = KXC_OraRule::INFO_SUCCEEDS;
    // The chain sets the order of reading: once a FetchAll answers false, the later cursors are
    // not read and Done is not reached. Sizes take text by its length and numbers at 4 or 8 each:
    // a 20-character name with its id gives 20 + 4 = 24, a last trade 3 * 8 = 24, a year and
    // quarter 2 * 4 = 8, and a daily-market row the length of its date plus 4 * 8.
    return FetchAll(
               m_pInfoCursor, info, [this] { return TPCE_Length(m_szSName) + 4; },
               [this] { Result(m_szSName, m_nSCompanyID); }) &&
           FetchAll(
               m_pLastTradeCursor, info, [] { return static_cast<__int64>(24); },
               [this] { Result(m_fLTPrice, m_fLTOpenPrice, m_fLTVolume); }) &&
           FetchAll(
               m_pFinancialCursor, info, [] { return static_cast<__int64>(8); }, [this] { Result(m_nYear, m_nQtr); }) &&
           FetchAll(
               m_pDMCursor, info, [this] { return TPCE_Length(m_szDMDate) + 32; },
               [this] { Result(m_szDMDate, m_fDMClose, m_fDMHigh, m_fDMLow, m_fDMVolume); }) &&
           FetchAll(
               m_pNewsCursor, info,
               [this] {
                   return TPCE_Length(m_szNIHeadline) + TPCE_Length(m_szNISummary) + TPCE_Length(m_szNIDTS) + TPCE_Length(m_szNISource) +
                          TPCE_Length(m_szNIAuthor);
               },
               [this] {
                   // The label fits the summary query that m_nAccessLOB = 0 selects.
                   Result("Accessing Summary", m_szNIHeadline, m_szNISummary, m_szNIDTS, m_szNISource,
                          m_szNIAuthor);
               }) &&
           FetchAll(
               m_pCompanyCursor, KXC_OraRule::STRICT, [this] { return TPCE_Length(m_szCOName) + TPCE_Length(m_szIndustryName); },
               [this] { Result(m_szCOName, m_szIndustryName); }) &&
           Done();
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_SecurityDetail_ORA8, CXact);
