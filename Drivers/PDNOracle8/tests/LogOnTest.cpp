/*
 * Logs the driver on and off against a scripted server and checks the attach and session calls,
 * the probes that follow, the error records and the handles left over. The profile and user
 * parameters are set first, Connect then runs the log-on, and the journal shows what reached the
 * client. Failures are scripted on the attach or the session, so the tests can tell at which step
 * a log-on stopped. The reconnect tests script the attach failure after a good log-on, so that
 * only the new attempts meet it.
 */
#include "OracleTestUtil.h"

#include "KXConfig.h"
#include "KXLibrary.h"

#include <cstdio>
#include <unistd.h>

namespace {

// The part of an error record that the tests compare: level, number and text, the last two as
// UTF-8. Number "-1" marks failures the driver words itself, while a server error carries its own
// code.
struct Record {
    int level;
    std::string number;
    std::string message;
};

std::vector<Record> Records(const Recorder& recorder)
{
    std::vector<Record> out;
    for (const CError& e : recorder.records)
        out.push_back({e.m_eErrorLevel, U8(e.m_szErrorNumber), U8(e.m_szErrorMessage)});
    return out;
}

// Compares records in order. The count is checked first because the loop indexes both lists. That
// fatal check leaves only this helper, so the calling test goes on after a mismatch.
void ExpectRecords(const Recorder& recorder, const std::vector<Record>& expected)
{
    const std::vector<Record> got = Records(recorder);
    ASSERT_EQ(got.size(), expected.size()) << ::testing::PrintToString(recorder.Messages());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].level, expected[i].level) << i;
        EXPECT_EQ(got[i].number, expected[i].number) << i;
        EXPECT_EQ(got[i].message, expected[i].message) << i;
    }
}

// The copy of the journal is static, so the result stays valid only until the next LastCall,
// whatever kind that asks for: finish with the attach before asking for the session. Gives null if
// no such call was made.
const si::Call* LastCall(si::CallKind kind)
{
    static std::vector<si::Call> calls;
    calls = si::Journal(kind);
    return calls.empty() ? nullptr : &calls.back();
}

// A database the driver takes for a cluster.
class ClusterDriver : public COracle8Driver {
public:
    // Settles the question without a scripted cluster answer, so the log-on goes on to ask for the
    // instance number.
    bool IsClusterDatabase() override { return true; }
};

// The configuration file of the process, on a temporary file for one test.
class ScopedConfig {
public:
    // mkstemp creates the file and opens it; only its name is needed, so the descriptor is closed
    // at once.
    ScopedConfig()
    {
        char path[] = "/tmp/pdnoracle8.XXXXXX";
        const int fd = mkstemp(path);
        if (fd >= 0)
            close(fd);
        m_path = path;
        KXGetConfig()->SetProfile(m_path.c_str());
    }
    ~ScopedConfig()
    {
        // The configuration belongs to the whole process. Left at 1, the setting would make later
        // tests switch schemas, so it is cleared while the file still exists.
        KXGetConfig()->WriteProfileInt(L"Settings", L"EnableRACTesting", 0);
        std::remove(m_path.c_str());
    }

private:
    std::string m_path;
};

}  // namespace

TEST_F(OracleTest, LogsOnThroughTheEntryPointAndReadsTheServer)
{
    // Must match the driver's block to the letter, since answers are found by the statement's
    // text. The answer comes back through the output bind, not as a row.
    const char clusterSQL[] =
        "Begin If dbms_utility.is_cluster_database Then :v_cluster := 1; Else :v_cluster := 0; End If; End;";
    si::On(kVersionSQL).Rows({{"10.2.0.1.0"}});
    si::On(kPartitionSQL).Rows({{1}});
    si::On(clusterSQL).Out(":v_cluster", 0);
    // Goes through the library's exported function as a host program would, instead of
    // constructing the driver directly.
    CKXLibrary library(L"PDNOracle8");
    ASSERT_TRUE(library.IsLoaded());
    auto entry = library.GetEntry<PFN_GetVendorClassInfo>("GetVendorClassInfo");
    ASSERT_NE(entry, nullptr);
    CDriverBase* created = nullptr;
    ASSERT_EQ(entry(&created, 12345), TRUE);
    auto* oracle = dynamic_cast<COracle8Driver*>(created);
    ASSERT_NE(oracle, nullptr);

    // From here on the created driver is the fixture's own, which is why the checks below use the
    // driver member.
    ASSERT_TRUE(Connect(oracle));
    EXPECT_TRUE(errors.records.empty()) << ::testing::PrintToString(errors.Messages());
    const si::Call* attach = LastCall(si::CallKind::Attach);
    ASSERT_NE(attach, nullptr);
    EXPECT_EQ(attach->connect, "ORCL");
    const si::Call* session = LastCall(si::CallKind::SessionBegin);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->user, "SCOTT");
    EXPECT_EQ(session->password, "tiger");
    EXPECT_EQ(session->mode, static_cast<ub4>(OCI_DEFAULT));

    EXPECT_NE(driver->GetOCIEnvironment(), nullptr);
    EXPECT_NE(driver->GetOCIServerContext(), nullptr);
    EXPECT_NE(driver->GetOCIError(), nullptr);
    EXPECT_NE(driver->GetOCISession(), nullptr);
    // The first two parts of the version are joined: "10.2.0.1.0" gives 102, with 10 as the major
    // version.
    EXPECT_EQ(driver->m_nDBVersion, 102);
    EXPECT_EQ(driver->m_nDBMajorVersion, 10);
    EXPECT_EQ(U8(driver->m_szDBVersionInfo), "10.2.0.1.0");
    EXPECT_TRUE(driver->m_bPartitionEnable);
    // Without a cluster the node number is 1 and no instance query is sent.
    EXPECT_EQ(driver->GetNodeNumber(), 1);
    EXPECT_EQ(Executed(), (std::vector<std::string>{kVersionSQL, clusterSQL, kPartitionSQL}))
        << "no instance query, the cluster state asked once";
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u) << "the probes close their statements";

    // Answered from the stored number; the count of executed statements must not grow.
    EXPECT_EQ(driver->GetDBVersion(), 102);
    EXPECT_EQ(Executed().size(), 3u) << "the version is read once";

    CProfileInfo* info = driver->GetProfileInfo();
    EXPECT_EQ(U8(info->m_szVendor), "Oracle");
    EXPECT_EQ(U8(info->m_ProfileMap.GetValue(L"Database")), "ORCL");

    EXPECT_TRUE(driver->Commit());
    EXPECT_EQ(si::Journal(si::CallKind::Commit).size(), 1u);
}

// Covers one-digit and two-digit major versions and a version of just two parts: "9.2.0.8.0" gives
// 92 and "11.2" gives 112. A partition answer of 0 turns partitioning off, and so does a probe
// without an answer.
TEST_F(OracleTest, ReadsVersionsAndPartitioning)
{
    const struct {
        const char* version;
        int number, major;
    } cases[] = {{"10.2.0.1.0", 102, 10}, {"9.2.0.8.0", 92, 9}, {"11.2", 112, 11}};
    for (const auto& c : cases) {
        si::Reset();
        si::On(kVersionSQL).Rows({{c.version}});
        si::On(kPartitionSQL).Rows({{0}});
        ASSERT_TRUE(Connect()) << c.version;
        EXPECT_EQ(driver->m_nDBVersion, c.number) << c.version;
        EXPECT_EQ(driver->m_nDBMajorVersion, c.major) << c.version;
        EXPECT_FALSE(driver->m_bPartitionEnable);
    }
    si::Reset();
    // The version stays 0 when its query fails. The session itself is good, so the log-on still
    // succeeds.
    si::On(kVersionSQL).Error(942, "table or view does not exist");
    ASSERT_TRUE(Connect()) << "a failed probe does not fail the log-on";
    EXPECT_EQ(driver->m_nDBVersion, 0);
    EXPECT_FALSE(driver->m_bPartitionEnable);
}

// A log-on can fail at the attach or at the session, and a failed attach must not try a session.
// An error on the ignore list drops its own record but does not turn the failure into a success:
// at the attach nothing is reported at all, at the session the general line remains.
TEST_F(OracleTest, FailedLogOnsReportAndFail)
{
    const std::string session = "Unable to begin a session for user 'SCOTT'.";
    // The scripts are plain function pointers, so their lambdas cannot capture anything. Error
    // 1017 is reworded with the user's name, and a failure without an error record is described by
    // its status instead.
    const struct {
        const char* name;
        void (*script)();
        std::vector<Record> records;
        bool sessionBegun;
    } cases[] = {
        {"attach error", [] { si::OnAttach("^ORCL$").Error(12154, "TNS:could not resolve the connect identifier"); },
         {{4, "12154", "Unable to attach to a server in logon().\r\nORA-12154: TNS:could not resolve the connect "
                       "identifier"}},
         false},
        {"attach error on the ignore list", [] { si::OnAttach("^ORCL$").Error(1403, "no data found"); }, {}, false},
        {"wrong password", [] { si::OnSessionBegin("^SCOTT$").Error(1017, "invalid username/password"); },
         {{4, "-1", session}, {4, "1017", "Login failed for user 'SCOTT', invalid username/password."}},
         true},
        {"session error on the ignore list", [] { si::OnSessionBegin("^SCOTT$").Error(24347, "null column"); },
         {{4, "-1", session}},
         true},
        {"session failure without a record", [] { si::OnSessionBegin("^SCOTT$").Status(OCI_ERROR); },
         {{4, "-1", session}, {4, "-1", "OCI call failed with status -1 (OCI_ERROR)."}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        si::Reset();
        errors.records.clear();
        c.script();
        EXPECT_FALSE(Connect());
        ExpectRecords(errors, c.records);
        EXPECT_EQ(si::Journal(si::CallKind::SessionBegin).size(), c.sessionBegun ? 1u : 0u);
        EXPECT_TRUE(si::Journal(si::CallKind::Execute).empty()) << "no probe runs";
        // The password must not leak into any message, whichever step failed.
        for (const std::string& message : errors.Messages())
            EXPECT_EQ(message.find("tiger"), std::string::npos);
    }
}

TEST_F(OracleTest, ConnectStringsAndSessionModesComeFromTheProfile)
{
    const std::string service =
        "(DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = db1)(PORT = 1521)) (CONNECT_DATA = (SERVICE_NAME = SVC)))";
    const std::string sid = "(DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = db1)(PORT = 1521)) (CONNECT_DATA = (SID = XE)))";
    // Each case pairs profile settings with the connect string, credentials and session mode they
    // must give. The statistics log-on needs a password of its own: with one it becomes PERFSTAT
    // in the default mode, even though SYSDBA was chosen; without one the normal user and the
    // chosen mode stay. An unknown mode, here 3, falls back to the default.
    const struct {
        const char* name;
        int method, useService, connectAs, statistics;
        const wchar_t* statspackPassword;
        std::string connect, database, user, password;
        ub4 mode;
    } cases[] = {
        {"alias", eConnectTNS, 0, eNormal, 0, L"", "ORCL", "ORCL", "SCOTT", "tiger", OCI_DEFAULT},
        {"service name", eConnectDirect, 1, eNormal, 0, L"", service, "db1:1521/SVC", "SCOTT", "tiger", OCI_DEFAULT},
        {"SID", eConnectDirect, 0, eNormal, 0, L"", sid, "db1:1521/XE", "SCOTT", "tiger", OCI_DEFAULT},
        {"sysdba", eConnectTNS, 0, eSysDBA, 0, L"", "ORCL", "ORCL", "SCOTT", "tiger", OCI_SYSDBA},
        {"sysoper", eConnectTNS, 0, eSysOper, 0, L"", "ORCL", "ORCL", "SCOTT", "tiger", OCI_SYSOPER},
        {"unknown mode", eConnectTNS, 0, 3, 0, L"", "ORCL", "ORCL", "SCOTT", "tiger", OCI_DEFAULT},
        {"statistics user", eConnectTNS, 0, eSysDBA, 1, L"perf", "ORCL", "ORCL", "PERFSTAT", "perf", OCI_DEFAULT},
        {"statistics without password", eConnectTNS, 0, eSysDBA, 1, L"", "ORCL", "ORCL", "SCOTT", "tiger",
         OCI_SYSDBA},
    };
    // The profile is shared by all cases, so each pass sets every field that a case may have
    // changed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        si::Reset();
        profile.SetConnectionMethod(c.method);
        profile.SetHost(L"db1");
        profile.SetPort(1521);
        profile.SetUseServiceName(c.useService);
        profile.SetServiceName(L"SVC");
        profile.SetSID(L"XE");
        profile.SetConnectAs(c.connectAs);
        profile.SetStatisticsLogon(c.statistics);
        profile.SetStatspackOption(c.statistics);
        profile.SetStatspackPassword(c.statspackPassword);
        ASSERT_TRUE(Connect());
        EXPECT_EQ(LastCall(si::CallKind::Attach)->connect, c.connect);
        const si::Call* session = LastCall(si::CallKind::SessionBegin);
        EXPECT_EQ(session->user, c.user);
        EXPECT_EQ(session->password, c.password);
        EXPECT_EQ(session->mode, c.mode);
        // The name shown for the database is the alias, or host:port/name for a direct connection.
        EXPECT_EQ(U8(driver->GetProfileInfo()->m_ProfileMap.GetValue(L"Database")), c.database);
    }
}

// With four nodes, user 3 is sent to node 3, and the node number is appended to the alias: ORCL
// becomes ORCL3.
TEST_F(OracleTest, ClusteredProfilesConnectToTheUsersNode)
{
    profile.SetEnableClustering(TRUE);
    profile.SetNodeCount(4);
    parms.SetUserID(3);
    ASSERT_TRUE(Connect());
    EXPECT_EQ(LastCall(si::CallKind::Attach)->connect, "ORCL3");
    EXPECT_EQ(driver->m_nCurrentNode, 3);
}

// User name and password may hold script functions, which are evaluated at log-on. User 7 turns
// LOAD$KXUserID() into LOAD7, both for the session and in the driver's stored name.
TEST_F(OracleTest, ProfileTextsAreEvaluatedAsScripts)
{
    profile.SetUserName(L"LOAD$KXUserID()");
    parms.SetUserID(7);
    ASSERT_TRUE(Connect()) << ::testing::PrintToString(errors.Messages());
    EXPECT_EQ(LastCall(si::CallKind::SessionBegin)->user, "LOAD7");
    EXPECT_EQ(U8(driver->m_szLoggedInUsername), "LOAD7");
    EXPECT_TRUE(errors.records.empty());

    si::Reset();
    // A function that does not exist gives a warning only. The record starts with the script error
    // prefix but must not quote the text, because here the text is the password.
    profile.SetPassword(L"pw$KXNoSuchFunction()");
    ASSERT_TRUE(Connect()) << "a script error does not stop the log-on";
    ASSERT_EQ(errors.records.size(), 1u);
    EXPECT_EQ(errors.records[0].m_eErrorLevel, WARNING_LEVEL);
    EXPECT_EQ(U8(errors.records[0].m_szErrorMessage).rfind("SCRIPT ERROR> ", 0), 0u);
    EXPECT_FALSE(errors.Has("pw$KXNoSuchFunction()")) << "the password is not shown";
}

// With the test setting on and instance 2 reported, the schema is the user name with the node
// number appended, SCOTT2. The switch is part of the log-on: if it fails, the log-on fails.
TEST_F(OracleTest, ClusterTestsSwitchToTheNodesSchema)
{
    // Made before the setting is written, so the value goes to the temporary file and is cleared
    // again at the end of the test.
    ScopedConfig config;
    KXGetConfig()->WriteProfileInt(L"Settings", L"EnableRACTesting", 1);
    si::On(kInstanceSQL).Rows({{2}});
    ASSERT_TRUE(Connect(new ClusterDriver)) << ::testing::PrintToString(errors.Messages());
    EXPECT_EQ(driver->GetNodeNumber(), 2);
    EXPECT_EQ(Executed().back(), "ALTER SESSION SET CURRENT_SCHEMA=SCOTT2");
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);

    si::Reset();
    si::On(kInstanceSQL).Rows({{2}});
    si::On("ALTER SESSION SET CURRENT_SCHEMA=SCOTT2").Error(1435, "user does not exist");
    EXPECT_FALSE(Connect(new ClusterDriver));
    EXPECT_TRUE(errors.Has("Unable to change the current schema to 'SCOTT2', because the user doesn't exist."));
}

// Error 3113 on a statement marks the connection for a reconnect, and the mark outlives CloseSQL.
// The first attempt meets a scripted failure, the second one gets through.
TEST_F(OracleTest, ReconnectsAfterAListedError)
{
    profile.SetReconnectAttempts(3);
    // No pause between attempts, so the test does not wait.
    profile.SetReconnectInterval(0);
    ConnectQuietly();
    si::On("SELECT * FROM T").Error(3113, "end-of-file on communication channel");
    driver->SetSQL(L"SELECT * FROM T", nullptr);
    EXPECT_FALSE(driver->ExecuteSQL(FALSE));
    driver->CloseSQL();
    EXPECT_TRUE(driver->ReconnectError());
    errors.records.clear();

    // Valid for one attach only, which makes attempt 1 fail and attempt 2 succeed.
    si::OnAttach("^ORCL$").Once().Error(12541, "TNS:no listener");
    EXPECT_TRUE(driver->Reconnect());
    // A failed attach is reported at level 2 while attempts remain, not at level 4 as in a plain
    // log-on, and the success at level 1.
    ExpectRecords(errors, {{2, "0", "Starting reconnect."},
                           {2, "0", "Performing reconnect #1."},
                           {2, "0", "Error reattaching to server.\r\nORA-12541: TNS:no listener"},
                           {2, "0", "Performing reconnect #2."},
                           {1, "0", "Reconnected after disconnect."}});
    EXPECT_FALSE(driver->SQLErrored());
    EXPECT_EQ(driver->m_bReconnecting, 0);
    // The two reconnect attempts; the first log-on is not among them.
    EXPECT_EQ(si::Journal(si::CallKind::Attach).size(), 2u);
    EXPECT_EQ(LastCall(si::CallKind::SessionBegin)->password, "tiger");
    // No answer is scripted, so the query runs and finds no rows. What counts is that it leaves no
    // error behind.
    EXPECT_EQ(Query(L"SELECT 1 FROM DUAL").size(), 0u);
    EXPECT_FALSE(driver->SQLErrored()) << "the session works again";
}

// Reconnecting ends without a session in three ways. With no attempts allowed or all of them used
// up, a last level 4 record says so; a stop signal ends it after the opening record, with no
// attempt and no such record. The reconnecting flag must be back at 0 in each case.
TEST_F(OracleTest, ReconnectGivesUp)
{
    const struct {
        const char* name;
        int attempts;
        bool stop;
        std::vector<Record> records;
    } cases[] = {
        {"no attempts", 0, false, {{2, "0", "Starting reconnect."}, {4, "-1", "Unable to reconnect to server."}}},
        {"attempts fail", 2, false,
         {{2, "0", "Starting reconnect."},
          {2, "0", "Performing reconnect #1."},
          {2, "0", "Error reattaching to server.\r\nORA-12541: TNS:no listener"},
          {2, "0", "Performing reconnect #2."},
          {2, "0", "Error reattaching to server.\r\nORA-12541: TNS:no listener"},
          {4, "-1", "Unable to reconnect to server."}}},
        {"stop event", 2, true, {{2, "0", "Starting reconnect."}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        si::Reset();
        profile.SetReconnectAttempts(c.attempts);
        profile.SetReconnectInterval(0);
        ConnectQuietly();
        // Scripted after the log-on, which would otherwise fail itself.
        si::OnAttach("^ORCL$").Error(12541, "TNS:no listener");
        if (c.stop)
            driver->SignalStop();
        EXPECT_FALSE(driver->Reconnect());
        ExpectRecords(errors, c.records);
        EXPECT_EQ(driver->m_bReconnecting, 0);
    }
}

// Goes through log-off without a log-on, twice in a row, under a second log-on and with a
// statement still open. The handle counts show leaks, and the count of calls on invalid handles
// shows anything freed twice.
TEST_F(OracleTest, LogOffIsSafeAndTheDriverFreesEverything)
{
    driver = std::make_unique<COracle8Driver>();
    driver->logoff();
    driver->logoff();
    EXPECT_FALSE(driver->Commit()) << "no service context";

    ASSERT_TRUE(Connect());
    // No log-off comes in between, so the driver must drop the first session itself; otherwise two
    // environments would be live.
    ASSERT_TRUE(driver->logon()) << "a second log-on";
    EXPECT_EQ(si::Counts(si::HandleKind::Env).live, 1u) << "the first log-on's handles are freed";
    EXPECT_EQ(si::Counts(si::HandleKind::Session).live, 1u);

    si::On("SELECT a FROM t").Rows({{1}, {2}});
    // Taken before the statement is opened, to be compared after the log-off and the late
    // CloseSQL.
    const std::size_t invalid = si::InvalidHandleCalls();
    driver->SetSQL(L"SELECT a FROM t", nullptr);
    ASSERT_TRUE(driver->ExecuteSQL(FALSE));
    ASSERT_TRUE(driver->FetchRow());
    driver->logoff();
    EXPECT_EQ(driver->m_pStmt, nullptr) << "the statement went with the session";
    EXPECT_EQ(si::Counts(si::HandleKind::Env).live, 0u);
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
    // The statement is already gone with the session, so this must find nothing left to free.
    driver->CloseSQL();
    EXPECT_EQ(si::InvalidHandleCalls(), invalid) << "nothing is freed twice";

    ASSERT_TRUE(driver->logon());
    driver->SetSQL(L"SELECT a FROM t", nullptr);
    ASSERT_TRUE(driver->ExecuteSQL(FALSE));
    ASSERT_TRUE(driver->FetchRow());
    // Left open: the destructor (in TearDown) must free statement, columns
    // and every handle of the session.
    EXPECT_GT(si::Counts(si::HandleKind::Define).live, 0u);
}
