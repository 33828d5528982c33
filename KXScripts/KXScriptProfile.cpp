/*
 * Looks up one value of the running test's connection profile by key. Execute finds the driver id
 * of the profile, searches kProfileKeys for a row that has both this id and the key, and passes
 * the row's source to Answer. Answer returns a stored text, builds a value from the Oracle
 * settings, or calls RetrieveServerName, which logs on to the server and runs a query. Failures
 * set an error text and return SCRIPT_FAILURE.
 */
#include "KXScriptProfile.h"

#include "KXDBResults.h"
#include "KXDatabaseDriver.h"
#include "KXDriverManager.h"
#include "KXProfile.h"
#include "KXTestParms.h"

KX_SCRIPT_IMPLEMENT(Profile)

namespace {

// Where a value comes from: a text of the profile (1 to 4) or one of these.
enum { SERVER_QUERY = 100, NET_SERVICE, CONNECT_AS };

// Ties a key to a source for a set of drivers. The same key can lead to different texts: USERNAME
// is text 3 for the server drivers but text 2 for the data source drivers, so a new driver needs
// rows that match its own profile layout.
struct ProfileKey {
    std::initializer_list<int> drivers;
    const wchar_t* key;
    int source;
};

// The keys each driver id answers, tried in this order.
const ProfileKey kProfileKeys[] = {
    {{KX_DRIVER_SERVER_1, KX_DRIVER_SERVER_2, KX_DRIVER_MYSQL}, L"SERVERNAME", 1},
    {{KX_DRIVER_SERVER_1, KX_DRIVER_SERVER_2, KX_DRIVER_MYSQL}, L"DATABASE", 2},
    {{KX_DRIVER_SERVER_1, KX_DRIVER_SERVER_2, KX_DRIVER_MYSQL}, L"USERNAME", 3},
    {{KX_DRIVER_DATA_SOURCE_4, KX_DRIVER_DATA_SOURCE_11, KX_DRIVER_DATA_SOURCE_12}, L"DATASOURCENAME", 1},
    {{KX_DRIVER_DATA_SOURCE_4, KX_DRIVER_DATA_SOURCE_11, KX_DRIVER_DATA_SOURCE_12}, L"USERNAME", 2},
    {{KX_DRIVER_DATA_SOURCE_4, KX_DRIVER_DATA_SOURCE_11, KX_DRIVER_DATA_SOURCE_12}, L"PASSWORD", 3},
    {{KX_DRIVER_DATA_SOURCE_11}, L"SERVERNAME", SERVER_QUERY},
    {{KX_DRIVER_DATABASE_ALIAS}, L"DATABASEALIAS", 1},
    {{KX_DRIVER_DATABASE_ALIAS}, L"USERNAME", 2},
    {{KX_DRIVER_ORACLE}, L"NETSERVICENAME", NET_SERVICE},
    {{KX_DRIVER_ORACLE}, L"USERNAME", 3},
    {{KX_DRIVER_ORACLE}, L"PASSWORD", 4},
    {{KX_DRIVER_ORACLE}, L"CONNECTAS", CONNECT_AS},
};

const wchar_t kInvalidProfile[] = L"Invalid profile supplied.";
const wchar_t kInvalidAttribute[] = L"Invalid profile attribute specified.";
const wchar_t kServerNameQuery[] = L"SELECT SERVERPROPERTY('ServerName')";

bool Answers(const ProfileKey& row, int driverID)
{
    for (int id : row.drivers)
        if (id == driverID)
            return true;
    return false;
}

}  // namespace

void CKXProfile::LoadScriptData()
{
    KXAddScriptParms(*this,
                     {{1, str_string, L"Profile:"},
                      {1, c_constant, L"SERVERNAME;DATABASE;USERNAME;NETSERVICENAME;TABLESPACE;DATASOURCENAME;PASSWORD;CONNECTAS"},
                      {102, str_string, L"Select the appropriate profile to retrieve."}});
}

int CKXProfile::Execute(KXString* pResult)
{
    const KXString key = GetStrParm(0);
    // Missing test parameters and a missing profile end in the same error.
    CTestParms* pParms = GetTestParms();
    CProfile* pProfile = pParms ? pParms->GetProfile() : nullptr;
    if (!pProfile) {
        SetErrorMsg(kInvalidProfile);
        return SCRIPT_FAILURE;
    }
    const int driverID = pProfile->GetDriverID();
    // Records whether some row lists this driver, so that the error can tell an unsupported driver
    // (invalid profile) from a key this driver does not answer (invalid attribute).
    bool known = false;
    for (const ProfileKey& row : kProfileKeys) {
        if (!Answers(row, driverID))
            continue;
        known = true;
        // The key is compared as it was given; its case is not changed here.
        if (key == row.key)
            return Answer(*pProfile, row.source, pResult);
    }
    SetErrorMsg(known ? kInvalidAttribute : kInvalidProfile);
    return SCRIPT_FAILURE;
}

int CKXProfile::Answer(const CProfile& profile, int source, KXString* pResult)
{
    // Sources 1 to 4 are text numbers of the profile itself, which is why the enum values start at
    // 100, clear of them.
    if (source >= 1 && source <= 4) {
        *pResult = profile.GetText(source);
        return SCRIPT_SUCCESS;
    }
    if (source == SERVER_QUERY) {
        KXString name;
        if (!RetrieveServerName(name))
            return SCRIPT_FAILURE;
        *pResult = name;
        return SCRIPT_SUCCESS;
    }
    // The sources left, NET_SERVICE and CONNECT_AS, need members of COracleProfile. The checked
    // cast turns a profile of another type into an error.
    const COracleProfile* pOracle = dynamic_cast<const COracleProfile*>(&profile);
    if (!pOracle) {
        SetErrorMsg(kInvalidProfile);
        return SCRIPT_FAILURE;
    }
    if (source == CONNECT_AS) {
        // Modes other than the two named ones are reported as normal.
        const int mode = pOracle->GetConnectAs();
        *pResult = mode == eSysDBA ? L"sysdba" : mode == eSysOper ? L"sysoper" : L"normal";
    } else if (pOracle->GetConnectionMethod() == eConnectDirect) {
        // A direct connection has no stored net service name, so a connect descriptor in double
        // quotes is built instead. With service set, the last part reads (SERVICE_NAME = name),
        // otherwise (SID = name).
        const bool service = pOracle->GetUseServiceName() != 0;
        pResult->Format(L"\"(DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = %s)(PORT = %d)) "
                        L"(CONNECT_DATA = (%s = %s)))\"",
                        pOracle->GetHost(), pOracle->GetPort(), service ? L"SERVICE_NAME" : L"SID",
                        service ? pOracle->GetServiceName() : pOracle->GetSID());
    } else {
        *pResult = pOracle->GetText1();
    }
    return SCRIPT_SUCCESS;
}

int CKXProfile::RetrieveServerName(KXString& result)
{
    // Needs test parameters with a profile; Execute has checked both before Answer calls this.
    const KXString failed(L"The server name could not be read: ");
    CProfile* pProfile = GetTestParms()->GetProfile();
    // The user id and load of 1 go into this local object, so the running test's parameters keep
    // their own. It is declared before driver and therefore outlives it, which matters because the
    // driver is handed its address below.
    CTestParms local;
    local.CopyProfile(pProfile);
    local.SetUserID(1);
    local.SetUserLoad(1);
    CLoadedDriver driver(pProfile);
    if (!driver.IsLoaded()) {
        SetErrorMsg(failed + PDNGetVendorDLLError());
        return 0;
    }
    // The class record, not the SQL core's type information: the library
    // links the core runtime only.
    CDriverBase* pLoaded = driver.Get();
    CDatabaseDriver* pDriver = pLoaded && pLoaded->IsKindOf(wxClassInfo::FindClass(L"CDatabaseDriver"))
                                   ? static_cast<CDatabaseDriver*>(pLoaded)
                                   : nullptr;
    // Reached with a null pointer as well when the loaded object is not a CDatabaseDriver, which
    // makes the static_cast above valid where it is used.
    if (!pDriver) {
        SetErrorMsg(failed + L"the driver runs no statements.");
        return 0;
    }
    // The driver gets its parameters before the log-on, and the statement is set after it.
    pDriver->UpdateTestParms(&local);
    if (!pDriver->SQLcall(CDriverBase::SQLCALL_LOGON)) {
        SetErrorMsg(failed + L"log-on failed. " + pDriver->GetLastErrorMessage());
        return 0;
    }
    CDBResultRow row;
    pDriver->SetSQL(kServerNameQuery, nullptr);
    // Success takes both a true result and no error recorded by the driver.
    if (!pDriver->ExecuteSQL(FALSE) || pDriver->SQLErrored()) {
        SetErrorMsg(failed + pDriver->ErrorMessage());
        return 0;
    }
    if (!pDriver->FetchRow() || !pDriver->RetrieveOneRow(row)) {
        SetErrorMsg(failed + L"the server returned no row.");
        return 0;
    }
    // A row without columns still counts as success and gives an empty name.
    result = row.GetColumnCount() > 0 ? row.GetColumnData(0) : KXString();
    return 1;
}
