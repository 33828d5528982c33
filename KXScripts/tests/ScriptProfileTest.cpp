// $KXProfile: the profile values by driver id and key, and the server name
// asked of the server through a driver of its own.
#include "KXDriverManager.h"
#include "KXProfile.h"
#include "ScriptTestUtil.h"

#include <fstream>
#include <functional>
#include <memory>

using kxtest::Eval;

namespace {

std::unique_ptr<CProfile> Texts(int driverID)
{
    std::unique_ptr<CProfile> profile(new CProfile(driverID));
    // Every text names its own number, so a result such as "text3" tells which one the function
    // read.
    for (int n = 1; n <= 4; ++n)
        profile->SetText(n, KXString(L"text") + KXString(std::to_wstring(n)));
    return profile;
}

std::unique_ptr<CProfile> Oracle(int method, int connectAs = eNormal, int useServiceName = 1)
{
    std::unique_ptr<COracleProfile> profile(new COracleProfile);
    profile->SetDatabaseAlias(L"ORCL");
    profile->SetUserName(L"scott");
    profile->SetPassword(L"tiger");
    profile->SetConnectionMethod(method);
    profile->SetConnectAs(connectAs);
    profile->SetHost(L"db.example");
    profile->SetPort(1521);
    profile->SetUseServiceName(useServiceName);
    profile->SetServiceName(L"SALES");
    profile->SetSID(L"S1");
    // Hands the ownership over to a pointer of the base type, the form in which the table of cases
    // takes its profiles.
    return std::unique_ptr<CProfile>(profile.release());
}

std::wstring ProfileValue(const CProfile* profile, const std::wstring& key)
{
    CTestParms parms;
    // The profile reaches the function by way of the test parameters, which the engine is given; a
    // null profile takes the same way.
    parms.CopyProfile(profile);
    CKXScriptEngine engine(&parms);
    return Eval(engine, L"$KXProfile(" + key + L")");
}

// There are two kinds of failure: this one for a key the profile's driver does not offer, the next
// for a driver without profile values or for no profile at all.
const wchar_t kBadAttribute[] = L"ERROR: $KXProfile at position 1: Invalid profile attribute specified.";
const wchar_t kBadProfile[] = L"ERROR: $KXProfile at position 1: Invalid profile supplied.";

TEST(ScriptProfile, ValuesByDriverAndKey)
{
    // Which text a key reads depends on the driver: USERNAME is the third text for driver 20 but
    // the second for 12 and 7. Keys are matched with their case. For Oracle a TNS connection gives
    // the alias, and a direct one the whole description in quotes, with a service name or a SID.
    // An unknown connect-as value, such as 7, counts as normal.
    const struct {
        std::function<std::unique_ptr<CProfile>()> profile;
        const wchar_t* key;
        const wchar_t* expected;
    } cases[] = {
        {[] { return Texts(1); }, L"SERVERNAME", L"text1"},
        {[] { return Texts(2); }, L"DATABASE", L"text2"},
        {[] { return Texts(20); }, L"USERNAME", L"text3"},
        {[] { return Texts(1); }, L"PASSWORD", kBadAttribute},
        {[] { return Texts(1); }, L"username", kBadAttribute},
        {[] { return Texts(4); }, L"DATASOURCENAME", L"text1"},
        {[] { return Texts(12); }, L"USERNAME", L"text2"},
        {[] { return Texts(4); }, L"PASSWORD", L"text3"},
        {[] { return Texts(4); }, L"SERVERNAME", kBadAttribute},
        {[] { return Texts(12); }, L"SERVERNAME", kBadAttribute},
        {[] { return Texts(7); }, L"DATABASEALIAS", L"text1"},
        {[] { return Texts(7); }, L"USERNAME", L"text2"},
        {[] { return Texts(7); }, L"DATABASE", kBadAttribute},
        {[] { return Texts(21); }, L"USERNAME", kBadProfile},
        {[] { return Texts(-3); }, L"USERNAME", kBadProfile},
        {[] { return Oracle(eConnectTNS); }, L"NETSERVICENAME", L"ORCL"},
        {[] { return Oracle(eConnectDirect); }, L"NETSERVICENAME",
         L"\"(DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = db.example)(PORT = 1521)) "
         L"(CONNECT_DATA = (SERVICE_NAME = SALES)))\""},
        {[] { return Oracle(eConnectDirect, eNormal, 0); }, L"NETSERVICENAME",
         L"\"(DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = db.example)(PORT = 1521)) "
         L"(CONNECT_DATA = (SID = S1)))\""},
        {[] { return Oracle(eConnectTNS); }, L"USERNAME", L"scott"},
        {[] { return Oracle(eConnectTNS); }, L"PASSWORD", L"tiger"},
        {[] { return Oracle(eConnectTNS); }, L"CONNECTAS", L"normal"},
        {[] { return Oracle(eConnectTNS, eSysDBA); }, L"CONNECTAS", L"sysdba"},
        {[] { return Oracle(eConnectTNS, eSysOper); }, L"CONNECTAS", L"sysoper"},
        {[] { return Oracle(eConnectTNS, 7); }, L"CONNECTAS", L"normal"},
        {[] { return Oracle(eConnectTNS); }, L"TABLESPACE", kBadAttribute},
        // Driver 9 without the Oracle options answers only its texts.
        {[] { return Texts(9); }, L"USERNAME", L"text3"},
        {[] { return Texts(9); }, L"CONNECTAS", kBadProfile},
    };
    for (const auto& c : cases) {
        // Each case builds its profile only when its turn comes and keeps it until the message
        // below has read the driver number.
        std::unique_ptr<CProfile> profile = c.profile();
        EXPECT_EQ(std::wstring(c.expected), ProfileValue(profile.get(), c.key))
            << profile->GetDriverID() << " " << KXString(c.key).ToUTF8();
    }
    EXPECT_EQ(kBadProfile, ProfileValue(nullptr, L"USERNAME"));
}

class ServerName : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stream is a temporary, closed at the end of this statement, so the line is in the
        // file before the driver manager reads it. It gives the driver's number, its name and a
        // description.
        std::ofstream(m_List) << "11 KXScriptsTestDriver Profile test driver\n";
        ASSERT_TRUE(PDNGetDriverManager()->Read(KXString(m_List.c_str())));
    }
    void TearDown() override
    {
        // The driver manager is shared by the whole process, so its list is emptied again for the
        // tests that follow.
        PDNGetDriverManager()->SetValidDrivers(nullptr, 0);
        std::remove(m_List.c_str());
    }
    static std::wstring Ask(const wchar_t* dataSource)
    {
        std::unique_ptr<CProfile> profile = Texts(11);
        // Replaces the first text with the data source, by which the test driver decides how to
        // answer.
        profile->SetText(1, dataSource);
        CTestParms parms;
        parms.CopyProfile(profile.get());
        parms.SetUserID(4);
        parms.SetUserLoad(9);
        CKXScriptEngine engine(&parms);
        // The bracket in front moves the function to position 2, the position that the expected
        // error texts name.
        return Eval(engine, L"[$KXProfile(SERVERNAME)]");
    }

    std::string m_List = "kxscripts_profile_drivers.txt";
};

TEST_F(ServerName, IsAskedOfTheServer)
{
    EXPECT_EQ(L"[SERVER:east]", Ask(L"east"));
}

TEST_F(ServerName, FailsWhenItCannotBeRead)
{
    // All failures share this beginning, and the reason follows it. The data sources stand for a
    // log-on that fails, a query that fails and an answer without a row.
    const std::wstring failed = L"ERROR: $KXProfile at position 2: The server name could not be read: ";
    EXPECT_EQ(failed + L"log-on failed. server not reachable", Ask(L"unreachable"));
    EXPECT_EQ(failed + L"no such function", Ask(L"broken"));
    EXPECT_EQ(failed + L"the server returned no row.", Ask(L"silent"));
    // With the driver list empty, the same request that succeeds in the test above fails before
    // any server is asked.
    PDNGetDriverManager()->SetValidDrivers(nullptr, 0);
    EXPECT_EQ(failed + L"No driver with the number 11 is installed.", Ask(L"east"));
}

}  // namespace
