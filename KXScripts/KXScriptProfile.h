// $KXProfile(KEY): one value of the running test's connection profile.
#pragma once

#include "KXScriptTable.h"

class CProfile;

class CKXProfile : public CScriptObject {
    KX_SCRIPT_DECLARE(Profile)
    void LoadScriptData() override;
    // Asks the profile's server for its name through a driver of its own;
    // 1 with the name in result, 0 (with an error text set) when it cannot
    // be read.
    int RetrieveServerName(KXString& result);

private:
    int Answer(const CProfile& profile, int source, KXString* pResult);
};
