/*
 * Prepares one query for the request volume of up to forty brokers in a sector and runs it with
 * fresh random inputs on each execution. The inputs are bound once to the object's own buffers, so
 * Execute refills those buffers and runs the statement without binding again. Fetched columns land
 * in two further members, which the row callbacks read before the next row overwrites them.
 */
#include "KXCoreStatics.h"

#include "CTPCE_BrokerVolume_ORA8.h"

#include "CDS_TPCE.h"

#include <algorithm>
#include <cstdio>

namespace {

// The placeholders must agree with kBrokers, since PrepareStatements binds them by number from
// :broker1 to :broker40. The joins are inner joins, so a broker without a request in the sector
// gives no row.
const char* const kFrame1[] = {
    "\tSELECT B_NAME, NVL(SUM(TR_QTY * TR_BID_PRICE),0) ",
    "\tFROM E_BROKER, E_TRADE_REQUEST, E_SECURITY, E_COMPANY, E_INDUSTRY, E_SECTOR ",
    "\tWHERE B_NAME IN (:broker1, :broker2, :broker3, :broker4, :broker5, :broker6, :broker7, :broker8, :broker9, ",
    "\t:broker10, :broker11, :broker12, :broker13, :broker14, :broker15, :broker16, :broker17, :broker18, "
    ":broker19, ",
    "\t:broker20, :broker21, :broker22, :broker23, :broker24, :broker25, :broker26, :broker27, :broker28, "
    ":broker29,",
    "\t:broker30, :broker31, :broker32, :broker33, :broker34, :broker35, :broker36, :broker37, :broker38, "
    ":broker39, :broker40) ",
    "\tAND B_ID = TR_B_ID ",
    "\tAND TR_S_SYMB = S_SYMB ",
    "\tAND S_CO_ID = CO_ID ",
    "\tAND CO_IN_ID = IN_ID ",
    "\tAND IN_SC_ID = SC_ID ",
    "\tAND SC_NAME = :sector_name ",
    "\tGROUP BY B_NAME ",
    "\tORDER BY 2 DESC ",
};

}  // namespace

CXact_Tran_BrokerVolume_ORA8::CXact_Tran_BrokerVolume_ORA8()
    : CTPCE_Tran_Base_ORA8(TPCE_TRAN_BROKER_VOLUME), m_szBrokerInput(), m_szSectorName(), m_szBrokerName(),
      m_fVolume(0)
{
    m_szSQL = TPCE_Join(kFrame1);
    Own({&m_pFrame1Stmt});
}

BOOL CXact_Tran_BrokerVolume_ORA8::PrepareStatements()
{
    if (!Prepare(m_pFrame1Stmt, m_szSQL, L"Error allocating BrokerVolume Frame 1 Statement",
                 L"Error preparing BrokerVolume Frame 1 Statement"))
        return FALSE;
    const wchar_t* szBind = L"Error binding BrokerVolume Frame 1 Statement";
    for (int k = 0; k < kBrokers; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, ":broker%d", k + 1);
        if (!Bind(m_pFrame1Stmt, {{name, KXC_OraAvc(m_szBrokerInput[k])}}, szBind))
            return FALSE;
    }
    if (!Bind(m_pFrame1Stmt, {{":sector_name", KXC_OraAvc(m_szSectorName)}}, szBind))
        return FALSE;
    const sword status = KXC_OraDefine(m_pFrame1Stmt, {KXC_OraStr(m_szBrokerName), KXC_OraFlt(m_fVolume)});
    if (status == OCI_SUCCESS)
        return TRUE;
    Report(L"Error defining BrokerVolume Frame 1 Statement", status);
    return FALSE;
}

BOOL CXact_Tran_BrokerVolume_ORA8::Execute()
{
    // All forty places are bound, so those past n must not keep names from the previous execution.
    std::memset(m_szBrokerInput, 0, sizeof m_szBrokerInput);
    const int N = ScaledInt(10);
    // N caps the list at small scales: with N at 10 the other operand is at least 20, so n is 10.
    // The names are drawn from 1 to N and may repeat, which the IN list tolerates.
    const int n = std::min<int>(N, static_cast<int>(Random().GetRandom(20)) + 20);
    for (int k = 0; k < n; ++k)
        std::snprintf(m_szBrokerInput[k], sizeof m_szBrokerInput[k], "Broker #%d",
                      GetUniqueGenerator().GetRandomInt(1, N));
    TPCE_Copy(m_szSectorName, szSectorNames[Random().GetRandomInt(11)]);

    Begin();
    Start();
    const sword status = Run(m_pFrame1Stmt, 0);
    if (KXC_OraFailed(status))
        return ReadFailed(status, false);
    // A row counts as the length of its name plus 8 bytes for the double.
    return FetchAll(
               m_pFrame1Stmt, KXC_OraRule::STRICT, [this] { return static_cast<__int64>(std::strlen(m_szBrokerName)) + 8; },
               [this] { Result(m_szBrokerName, m_fVolume); }) &&
           Done();
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_BrokerVolume_ORA8, CXact);
