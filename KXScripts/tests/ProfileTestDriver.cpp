// A driver library for the server-name query of $KXProfile. The profile's
// data-source name (text 1) says how the server answers: "unreachable"
// fails the log-on, "broken" fails the query, "silent" returns no row; any
// other name is reported back as "SERVER:" and the name. The log-on also
// fails unless the driver was given parameters of user 1 at user load 1.
#include "FakeDatabaseDriver.h"

namespace {

const wchar_t kQuery[] = L"SELECT SERVERPROPERTY('ServerName')";

class ProfileTestDriver : public kxtest::FakeDatabaseDriver {
public:
    BOOL logon() override
    {
        CTestParms* pParms = GetTestParms();
        if (!pParms || !pParms->GetProfile() || pParms->GetUserID() != 1 || pParms->GetUserLoad() != 1) {
            HandleErrorMsg(L"unexpected test parameters");
            return FALSE;
        }
        const std::wstring name = pParms->GetProfile()->GetText1().wx().ToStdWstring();
        if (name == L"unreachable") {
            HandleErrorMsg(L"server not reachable");
            return FALSE;
        }
        kxtest::FakeResult result;
        if (name == L"broken")
            result.error = L"no such function";
        else if (name != L"silent")
            result.rows.push_back({{L"", L"SERVER:" + name}});
        Script(kQuery, result);
        return FakeDatabaseDriver::logon();
    }
};

}  // namespace

extern "C" KX_EXPORT BOOL GetVendorClassInfo(CDriverBase** ppDriver, BOOL bFlag)
{
    (void)bFlag;
    *ppDriver = new ProfileTestDriver;
    return TRUE;
}
