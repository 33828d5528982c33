/*
 * Looks up a random customer and its accounts through one PL/SQL block that opens two cursors,
 * then in some executions reads trades of one of those accounts with a second query. Execute picks
 * the customer, runs the block and drains the customer cursor before the account cursor, whose
 * rows also fill m_CAIDArray. Frame2 draws its account from that array, so it runs only after the
 * accounts are fetched and only if there are some. Both statements work on the object's own
 * members, which therefore hold the current row only.
 */
#include "KXCoreStatics.h"

#include "CTPCE_CustomerPosition_ORA8.h"

#include "CDS_TPCE.h"

namespace {

// A :cust_id of 0 makes the block find the id by :tax_id and write it back into the bind, and both
// cursors then use it. NVL with chr(0) turns a null column into a text that reads as empty in C.
// The outer joins keep an account without holdings, with a holdings value of 0.
const char* const kFrame1[] = {
    "BEGIN ",
    "IF (:cust_id = 0) THEN ",
    "\tSELECT  C_ID INTO :cust_id FROM E_CUSTOMER WHERE C_TAX_ID = :tax_id; ",
    "END IF; ",
    "\tOPEN :cust_cursor for SELECT  C_ST_ID, C_L_NAME, C_F_NAME, NVL(C_M_NAME,chr(0)), NVL(C_GNDR,chr(0)), C_TIER, "
    "C_DOB, C_AD_ID, NVL(C_CTRY_1,chr(0)), NVL(C_AREA_1,chr(0)), ",
    "\t\tNVL(C_LOCAL_1,chr(0)), NVL(C_EXT_1,chr(0)), NVL(C_CTRY_2, chr(0)), NVL(C_AREA_2, chr(0)), NVL(C_LOCAL_2, "
    "chr(0)), NVL(C_EXT_2, chr(0)), NVL(C_CTRY_3, chr(0)), NVL(C_AREA_3,chr(0)) ",
    "\t\t, NVL(C_LOCAL_3,chr(0)), NVL(C_EXT_3, chr(0)), NVL(C_EMAIL_1, chr(0)), NVL(C_EMAIL_2, chr(0)) ",
    "\t\tFROM E_CUSTOMER WHERE C_ID = :cust_id; ",
    "\tOPEN :ca_cursor for SELECT   CA_ID, CA_BAL, NVL (SUM (HS_QTY * LT_PRICE), 0) ",
    "\t\tFROM   E_CUSTOMER_ACCOUNT, E_HOLDING_SUMMARY, E_LAST_TRADE ",
    "\t\tWHERE   CA_ID = HS_CA_ID(+) AND HS_S_SYMB = LT_S_SYMB(+) AND CA_C_ID = :cust_id ",
    "\t\tGROUP BY   CA_ID, CA_BAL ORDER BY   3 ASC;",
    "END;",
};

// The inner select caps the trades at ten, but the result can be longer: each trade gives one row
// for each of its history entries.
const char* const kFrame2[] = {
    "SELECT TH_DTS, T_QTY, T_S_SYMB, T_ID, ST_NAME ",
    " From (Select T_ID As ID From E_TRADE Where T_CA_ID = :acct_id And Rownum <= 10 Order By T_DTS DESC), ",
    " E_TRADE, E_TRADE_HISTORY, E_STATUS_TYPE ",
    " Where T_ID = ID And TH_T_ID = T_ID And ST_ID = TH_ST_ID Order by TH_DTS Desc",
};

}  // namespace

CXact_Tran_CustomerPosition_ORA8::CXact_Tran_CustomerPosition_ORA8()
    : CTPCE_Tran_Base_ORA8(TPCE_TRAN_CUSTOMER_POSITION), m_nCustomerID(0), m_szTaxID(), m_szSTID(), m_szLName(),
      m_szFName(), m_szMName(), m_szGender(), m_nTier(0), m_szDOB(), m_nADID(0), m_szCtry1(), m_szArea1(),
      m_szLocal1(), m_szExt1(), m_szCtry2(), m_szArea2(), m_szLocal2(), m_szExt2(), m_szCtry3(), m_szArea3(),
      m_szLocal3(), m_szExt3(), m_szEMail1(), m_szEMail2(), m_nCAID(0), m_fBalance(0), m_fVolume(0), m_szTHDTS(),
      m_nQty(0), m_szSymbol(), m_fTID(0), m_szSTName()
{
    Own({&m_pFrame1Stmt, &m_pCustomerCursor, &m_pCACursor, &m_pFrame2Stmt});
}

BOOL CXact_Tran_CustomerPosition_ORA8::PrepareStatements()
{
    const wchar_t* szAlloc1 = L"Error allocating CustomerPosition Frame 1 Statement";
    m_szSQL = TPCE_Join(kFrame1);
    // The cursor handles are allocated before the bind, because the block needs existing statement
    // handles to open its two cursors into.
    if (!Allocate(m_pFrame1Stmt, szAlloc1) || !Allocate(m_pCustomerCursor, szAlloc1) ||
        !Allocate(m_pCACursor, szAlloc1) ||
        !Prepare(m_pFrame1Stmt, m_szSQL, L"Error preparing CustomerPosition Frame 1 Statement") ||
        !Bind(m_pFrame1Stmt,
              {{":cust_id", KXC_OraInt(m_nCustomerID)},
               {":tax_id", KXC_OraAvc(m_szTaxID)},
               {":cust_cursor", KXC_OraCursor(m_pCustomerCursor)},
               {":ca_cursor", KXC_OraCursor(m_pCACursor)}},
              L"Error binding CustomerPosition Frame 1 Statement"))
        return FALSE;
    // The :acct_id bind reads m_nCAID, the same member that receives the account ids of frame 1.
    // Frame2 must therefore set it again before it runs this statement.
    if (!Prepare(m_pFrame2Stmt, TPCE_Join(kFrame2), L"Error allocating CustomerPosition Frame 2 Statement",
                 L"Error preparing CustomerPosition Frame 2 Statement") ||
        !Bind(m_pFrame2Stmt, {{":acct_id", KXC_OraInt(m_nCAID)}}, L"Error binding CustomerPosition Frame 2 Statement"))
        return FALSE;
    // These columns are known in advance, so they are defined once here. Those of the two cursors
    // have to wait for Execute.
    const sword status = KXC_OraDefine(m_pFrame2Stmt, {KXC_OraStr(m_szTHDTS), KXC_OraInt(m_nQty), KXC_OraStr(m_szSymbol),
                                                KXC_OraFlt(m_fTID), KXC_OraStr(m_szSTName)});
    if (status == OCI_SUCCESS)
        return TRUE;
    Report(L"Error defining CustomerPosition Frame 2 Statement", status);
    return FALSE;
}

void CXact_Tran_CustomerPosition_ORA8::ClearCustomer()
{
    TPCE_Clear(m_szTaxID);
    // The arrays differ in size, so the loop takes them as pointers and ends each text at its
    // first character. This keeps values of the previous customer out of the result if no row
    // arrives.
    for (auto* text : {m_szSTID, m_szLName, m_szFName, m_szMName, m_szGender, m_szDOB, m_szCtry1, m_szArea1,
                       m_szLocal1, m_szExt1, m_szCtry2, m_szArea2, m_szLocal2, m_szExt2, m_szCtry3, m_szArea3,
                       m_szLocal3, m_szExt3, m_szEMail1, m_szEMail2})
        text[0] = '\0';
    m_nTier = 0;
    m_nADID = 0;
}

__int64 CXact_Tran_CustomerPosition_ORA8::CustomerBytes() const
{
    // Starts at 8 for the two integers, m_nTier and m_nADID, and adds the length of each text
    // without its terminator.
    __int64 bytes = 8;
    for (const char* text : {m_szSTID, m_szLName, m_szFName, m_szMName, m_szGender, m_szDOB, m_szCtry1, m_szArea1,
                             m_szLocal1, m_szExt1, m_szCtry2, m_szArea2, m_szLocal2, m_szExt2, m_szCtry3, m_szArea3,
                             m_szLocal3, m_szExt3, m_szEMail1, m_szEMail2})
        bytes += static_cast<__int64>(std::strlen(text));
    return bytes;
}

void CXact_Tran_CustomerPosition_ORA8::CustomerResult()
{
    Result(m_szSTID, m_szLName, m_szFName, m_szMName, m_szGender, m_szDOB, m_szCtry1, m_szArea1, m_szLocal1, m_szExt1,
           m_szCtry2, m_szArea2, m_szLocal2, m_szExt2, m_szCtry3, m_szArea3, m_szLocal3, m_szExt3, m_szEMail1,
           m_szEMail2, m_nTier, m_nADID);
}

BOOL CXact_Tran_CustomerPosition_ORA8::Execute()
{
    const int c = ScaledInt(1000);
    m_nCustomerID = Random().GetRandomInt(1, c);
    ClearCustomer();
    m_CAIDArray.RemoveAll();
    // About half the executions search by tax id. The tax id belongs to a second random customer
    // in the same range, and the id is set to 0 because that value selects the lookup in the
    // block.
    if (Random().GetRandomInt(1, 100) > 50) {
        CECustomer customer;
        customer.SetCustomerID(Random().GetRandomInt(1, c));
        TPCE_Copy(m_szTaxID, customer.GetTaxID());
        m_nCustomerID = 0;
    }

    Begin();
    Start();
    // The block runs with a count of 1, unlike the query in Frame2, which runs with 0 and delivers
    // its rows in the fetch.
    sword status = Run(m_pFrame1Stmt, 1);
    if (KXC_OraFailed(status))
        return ReadFailed(status, false);
    // The handles become open cursors with columns only once the block has run, so their defines
    // are repeated in each execution.
    status = KXC_OraDefine(m_pCustomerCursor,
                    {KXC_OraStr(m_szSTID), KXC_OraStr(m_szLName), KXC_OraStr(m_szFName), KXC_OraStr(m_szMName),
                     KXC_OraStr(m_szGender), KXC_OraInt(m_nTier), KXC_OraStr(m_szDOB), KXC_OraInt(m_nADID),
                     KXC_OraStr(m_szCtry1), KXC_OraStr(m_szArea1), KXC_OraStr(m_szLocal1), KXC_OraStr(m_szExt1),
                     KXC_OraStr(m_szCtry2), KXC_OraStr(m_szArea2), KXC_OraStr(m_szLocal2), KXC_OraStr(m_szExt2),
                     KXC_OraStr(m_szCtry3), KXC_OraStr(m_szArea3), KXC_OraStr(m_szLocal3), KXC_OraStr(m_szExt3),
                     KXC_OraStr(m_szEMail1), KXC_OraStr(m_szEMail2)});
    if (status == OCI_SUCCESS)
        status = KXC_OraDefine(m_pCACursor, {KXC_OraInt(m_nCAID), KXC_OraFlt(m_fBalance), KXC_OraFlt(m_fVolume)});
    if (status != OCI_SUCCESS)
        return ReadFailed(L"Error defining CustomerPosition Frame 1 cursors", status);

    // The cursors count a row that comes with information.
    if (!FetchAll(m_pCustomerCursor, KXC_OraRule::INFO_SUCCEEDS, [this] { return CustomerBytes(); }, [this] { CustomerResult(); }))
        return FALSE;
    // Each row overwrites m_nCAID, so the first callback saves the id for Frame2. The 20 bytes are
    // 4 for the id and 8 for each of the two doubles.
    if (!FetchAll(
            m_pCACursor, KXC_OraRule::INFO_SUCCEEDS,
            [this] {
                m_CAIDArray.Add(m_nCAID);
                return static_cast<__int64>(20);
            },
            [this] { Result(m_nCAID, m_fBalance, m_fVolume); }))
        return FALSE;
    // A customer without accounts ends here whatever the draw, since Frame2 would have nothing to
    // pick from.
    if (Random().GetRandomInt(100) <= 50 || m_CAIDArray.GetSize() == 0)
        return Done();
    return Frame2();
}

BOOL CXact_Tran_CustomerPosition_ORA8::Frame2()
{
    // The draw counts from 1 and the array from 0: with three accounts, a draw of 3 takes index 2.
    m_nCAID = static_cast<int>(m_CAIDArray.GetAt(Random().GetRandomInt(1, static_cast<int>(m_CAIDArray.GetSize())) - 1));
    const sword status = Run(m_pFrame2Stmt, 0);
    if (KXC_OraFailed(status))
        return ReadFailed(status, false);
    return FetchAll(
               m_pFrame2Stmt, KXC_OraRule::STRICT,
               [this] {
                   // The 12 bytes are 4 for the quantity and 8 for the trade id, which is fetched
                   // as a double and turned into an integer for the result.
                   return static_cast<__int64>(12 + std::strlen(m_szTHDTS) + std::strlen(m_szSymbol) +
                                               std::strlen(m_szSTName));
               },
               [this] { Result(m_szTHDTS, m_nQty, m_szSymbol, static_cast<long long>(m_fTID), m_szSTName); }) &&
           Done();
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_CustomerPosition_ORA8, CXact);
