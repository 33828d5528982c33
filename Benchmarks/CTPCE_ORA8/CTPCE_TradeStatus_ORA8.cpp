/*
 * Reads one random account's owner and broker names together with up to 50 of its trades, without
 * changing data. PrepareStatements binds the account id and two cursor handles into one PL/SQL
 * block. Each Execute then draws an account into the bound member, runs the block to open both
 * cursors, defines the row buffers and drains the customer cursor before the trade cursor. The
 * buffers are members, so a fetched row overwrites the one before it.
 */
#include "KXCoreStatics.h"

#include "CTPCE_TradeStatus_ORA8.h"

#include "CDS_TPCE.h"

namespace {

const char* const kFrame1[] = {
    "BEGIN  ",
    "    OPEN :c_cursor for SELECT  C_L_NAME, C_F_NAME, B_NAME  ",
    "    FROM    E_CUSTOMER_ACCOUNT, E_CUSTOMER, E_BROKER  ",
    "    WHERE   CA_ID   = :acct_id  ",
    "            AND C_ID    = CA_C_ID  ",
    "            AND B_ID    = CA_B_ID;  ",
    "    OPEN :t_cursor for SELECT  T_CHRG, T_EXEC_NAME, EX_NAME, S_NAME, ST_NAME, T_S_SYMB, T_DTS, T_ID, T_QTY, "
    "TT_NAME  ",
    "    FROM    E_TRADE, E_STATUS_TYPE, E_TRADE_TYPE, E_SECURITY, E_EXCHANGE ",
    "    WHERE   T_CA_ID = :acct_id  ",
    "            AND ST_ID   = T_ST_ID  ",
    "            AND TT_ID   = T_TT_ID  ",
    "            AND S_SYMB  = T_S_SYMB  ",
    "            AND EX_ID   = S_EX_ID ",
    "            AND ROWNUM <= 50 ",
    "    ORDER   BY T_DTS DESC; ",
    "END; ",
};

}  // namespace

CXact_Tran_TradeStatus_ORA8::CXact_Tran_TradeStatus_ORA8()
    : CTPCE_Tran_Base_ORA8(TPCE_TRAN_TRADE_STATUS), m_nAccountID(0), m_szLastName(), m_szFirstName(),
      m_szBrokerName(), m_fCharge(0), m_szTExecName(), m_szExecName(), m_szSName(), m_szSTName(), m_szSymbol()
{
    // PostBenchmark frees the statements registered here; one left out of the list would not be
    // freed there.
    Own({&m_pFrame1Stmt, &m_pCustomerCursor, &m_pTCursor});
}

BOOL CXact_Tran_TradeStatus_ORA8::PrepareStatements()
{
    const wchar_t* szAlloc = L"Error allocating TradeStatus Frame 1 Statement";
    m_szSQL = TPCE_Join(kFrame1);
    // The cursor handles are allocated before the binds, which hand them to the block as its
    // output cursors.
    return Allocate(m_pFrame1Stmt, szAlloc) && Allocate(m_pCustomerCursor, szAlloc) &&
           Allocate(m_pTCursor, szAlloc) &&
           Prepare(m_pFrame1Stmt, m_szSQL, L"Error preparing TradeStatus Frame 1 Statement") &&
           Bind(m_pFrame1Stmt,
                {{":acct_id", KXC_OraInt(m_nAccountID)},
                 {":c_cursor", KXC_OraCursor(m_pCustomerCursor)},
                 {":t_cursor", KXC_OraCursor(m_pTCursor)}},
                L"Error binding TradeStatus Frame 1 Statement");
}

BOOL CXact_Tran_TradeStatus_ORA8::Execute()
{
    const int c = Random().GetRandomInt(1, ScaledInt(1000));
    // m_nAccountID is bound once in PrepareStatements, so it has to hold the new account before
    // Run executes the block.
    m_nAccountID = TPCE_RandomAccount(Random(), c);

    Begin();
    Start();
    sword status = Run(m_pFrame1Stmt, 1);
    if (KXC_OraFailed(status))
        return ReadFailed(status, false);
    // The defines follow the run because the block is what opens the cursors. Buffers are listed
    // in select order.
    status = KXC_OraDefine(m_pCustomerCursor, {KXC_OraStr(m_szLastName), KXC_OraStr(m_szFirstName), KXC_OraStr(m_szBrokerName)});
    if (status == OCI_SUCCESS)
        status = KXC_OraDefine(m_pTCursor, {KXC_OraFlt(m_fCharge), KXC_OraStr(m_szTExecName), KXC_OraStr(m_szExecName),
                                     KXC_OraStr(m_szSName), KXC_OraStr(m_szSTName), KXC_OraStr(m_szSymbol)});
    if (status != OCI_SUCCESS)
        return ReadFailed(L"Error defining TradeStatus Frame 1 cursors", status);
    return FetchAll(
               m_pCustomerCursor, KXC_OraRule::STRICT,
               [this] { return TPCE_Length(m_szLastName) + TPCE_Length(m_szFirstName) + TPCE_Length(m_szBrokerName); },
               [this] { Result(m_szLastName, m_szFirstName, m_szBrokerName); }) &&
           FetchAll(
               m_pTCursor, KXC_OraRule::STRICT,
               [this] {
                   // The 8 stands for the double m_fCharge. With texts of 3, 10, 6, 8 and 4
                   // characters the row counts 8 + 31 = 39 bytes.
                   return 8 + TPCE_Length(m_szTExecName) + TPCE_Length(m_szExecName) + TPCE_Length(m_szSName) + TPCE_Length(m_szSTName) +
                          TPCE_Length(m_szSymbol);
               },
               [this] { Result(m_fCharge, m_szTExecName, m_szExecName, m_szSName, m_szSTName, m_szSymbol); }) &&
           Done();
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_TradeStatus_ORA8, CXact);
