/*
 * Runs the broker volume transaction: it sums quantity times bid price of the trade requests per
 * broker, for a random set of broker names and one sector. PrepareStatements binds the statement
 * to the input members, so Execute has to refill those members before it runs the statement. Rows
 * arrive with the largest volume first and are counted and passed to Result one by one. Both
 * outcomes leave through End.
 */
#include "KXCoreStatics.h"

#include "CDS_TPCE.h"
#include "CTPCE_Transactions_PostgreSQL.h"

#include <algorithm>

namespace {

const char* const kBrokerVolumeSQL =
    "\tSELECT B_NAME, SUM(TR_QTY * TR_BID_PRICE) "
    "\tFROM E_BROKER, E_TRADE_REQUEST, E_SECURITY, E_COMPANY, E_INDUSTRY, E_SECTOR "
    "\tWHERE B_NAME IN ($1::varchar, $2::varchar, $3::varchar, $4::varchar, $5::varchar, $6::varchar, "
    "$7::varchar, $8::varchar, $9::varchar, $10::varchar, $11::varchar, $12::varchar, $13::varchar, $14::varchar, "
    "$15::varchar, $16::varchar, $17::varchar, $18::varchar, $19::varchar, $20::varchar, $21::varchar, "
    "$22::varchar, $23::varchar, $24::varchar, $25::varchar, $26::varchar, $27::varchar, $28::varchar, "
    "$29::varchar, $30::varchar, $31::varchar, $32::varchar, $33::varchar, $34::varchar, $35::varchar, "
    "$36::varchar, $37::varchar, $38::varchar, $39::varchar, $40::varchar ) "
    "\tAND B_ID = TR_B_ID "
    "\tAND TR_S_SYMB = S_SYMB "
    "\tAND S_CO_ID = CO_ID "
    "\tAND CO_IN_ID = IN_ID "
    "\tAND IN_SC_ID = SC_ID "
    "\tAND SC_NAME = $41::varchar "
    "\tGROUP BY B_NAME "
    "\tORDER BY 2 DESC ";

const int kMaxBrokers = 40;

}  // namespace

CXact_Tran_BrokerVolume_PostgreSQL::CXact_Tran_BrokerVolume_PostgreSQL()
    : CTPCE_Tran_Base_PostgreSQL(TPCE_TRAN_BROKER_VOLUME), m_szBrokerInput(), m_szSectorName(), m_szBrokerName(),
      m_fVolume(0)
{
}

BOOL CXact_Tran_BrokerVolume_PostgreSQL::PrepareStatements()
{
    if (!Prepare(hstmt1, kBrokerVolumeSQL, {}, L"BrokerVolum: Statement 1 Prep"))
        return FALSE;
    // The order of binding gives the parameter numbers: the broker slots take $1 to $40 and the
    // sector, bound after them, takes $41. The array and the IN list must therefore keep the same
    // length.
    for (auto& broker : m_szBrokerInput)
        hstmt1->AddBindParameter(CStatement::KIND_TEXT, broker, sizeof broker, 0);
    hstmt1->AddBindParameter(CStatement::KIND_TEXT, m_szSectorName, sizeof m_szSectorName, 0);
    return TRUE;
}

BOOL CXact_Tran_BrokerVolume_PostgreSQL::Execute()
{
    // All slots are sent whatever the count, so names from the previous run must not stay in the
    // unused ones.
    std::memset(m_szBrokerInput, 0, sizeof m_szBrokerInput);
    m_fVolume = 0;
    const int n = static_cast<int>(Scale()) * 10;
    // Only n broker numbers exist, so the count is capped at n: at scale 1, n is 10 and 20 plus
    // the draw becomes 10.
    const int count = std::min(20 + static_cast<int>(Random().GetRandom(20)), n);
    for (int i = 0; i < count; ++i)
        std::snprintf(m_szBrokerInput[i], sizeof m_szBrokerInput[i], "Broker #%d",
                      GetUniqueGenerator().GetRandomInt(1, n));
    TPCE_Copy(m_szSectorName, szSectorNames[Random().GetRandomInt(11)]);
    Begin();
    Start();
    if (!Run(hstmt1, L"BrokerVolum: Statement 1 Exec"))
        return End(FALSE);
    const Read read = ReadRows(*hstmt1, kMaxBrokers, L"Error fetching BrokerVolume Frame 1 Statement",
                               [this](const CKXC_PG_Row& row) {
                                   row.Copy(0, m_szBrokerName);
                                   m_fVolume = row.Double(1);
                                   Count(TPCE_Length(m_szBrokerName) + 8);
                                   if (Cancelled())
                                       return false;
                                   Result(m_szBrokerName, m_fVolume);
                                   return true;
                               });
    // A read that stops before READ_END, as after a cancel, ends the transaction as failed.
    return End(read == READ_END);
}

wxIMPLEMENT_DYNAMIC_CLASS(CXact_Tran_BrokerVolume_PostgreSQL, CXact);
