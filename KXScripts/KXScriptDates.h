// Random dates, the current date and time, card numbers and expiry dates.
#pragma once

#include "KXRandom.h"
#include "KXScriptTable.h"

#include <wx/datetime.h>

// A random date between two month/day/year dates, both included.
class CKXDate : public CScriptObject {
    KX_SCRIPT_DECLARE(Date)
    void LoadScriptData() override;
    int PreBenchmark() override;
    // Parses "month/day/year" into *pDate: 1 on success, 0 otherwise (then
    // *pDate is unchanged). text keeps what followed the last '/' read.
    int CreateDate(KXString& text, wxDateTime* pDate);
    CRandom m_CRandom;
};

class CKXCurrentDate : public CScriptObject {
    KX_SCRIPT_DECLARE(CurrentDate)
    void LoadScriptData() override;
};

class CKXCurrentDateTime : public CScriptObject {
    KX_SCRIPT_DECLARE(CurrentDateTime)
    void LoadScriptData() override;
};

class CKXCreditCard : public CScriptObject {
    KX_SCRIPT_DECLARE(CreditCard)
    int PreBenchmark() override;
    CRandom m_CRandom;
};

class CKXCreditCardExp : public CScriptObject {
    KX_SCRIPT_DECLARE(CreditCardExp)
    int PreBenchmark() override;
    CRandom m_CRandom;
};
