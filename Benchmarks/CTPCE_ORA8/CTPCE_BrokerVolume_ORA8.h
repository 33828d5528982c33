// Broker-Volume: the value of the pending trade requests of up to forty
// brokers in one sector, largest first.
#pragma once

#include "CTPCE_Tran_ORA8.h"

class CXact_Tran_BrokerVolume_ORA8 : public CTPCE_Tran_Base_ORA8 {
    wxDECLARE_DYNAMIC_CLASS(CXact_Tran_BrokerVolume_ORA8);

public:
    static constexpr int kBrokers = 40;

    CXact_Tran_BrokerVolume_ORA8();
    BOOL Execute() override;

    CKXOraStatement m_pFrame1Stmt;
    char m_szBrokerInput[kBrokers][100];
    char m_szSectorName[30];
    char m_szBrokerName[101];
    double m_fVolume;

protected:
    BOOL PrepareStatements() override;
};
