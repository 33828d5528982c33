// Performance snapshots and the report scripts written for them.
#include "OracleTestUtil.h"

#include "KXSettings.h"
#include "KXTestRunHistory.h"

#include <wx/dir.h>
#include <wx/filename.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// The simulated server looks up its answers by statement text, and SnapshotsAnswerTheirIds
// compares the executed text whole, so both blocks must match what the driver sends character for
// character. The id comes back through the out bind :SnapID.
const char kAWRSnap[] = "BEGIN :SnapID := DBMS_WORKLOAD_REPOSITORY.CREATE_SNAPSHOT('TYPICAL'); END;";
const char kStatspackSnap[] = "BEGIN :SnapID := PERFSTAT.STATSPACK.SNAP; END;";
// The driver's advice, a CR LF and then the server's own error. The last line is built from the
// number and text the test scripts: 4043 is padded to five digits and becomes ORA-04043.
const char kStatspackFailure[] =
    "Unable to take the Statspack snapshot.Please make sure that the Statspack objects have been created by running "
    "Oracle's spcreate.sql fileon the server and that the user specified in the profile has permissions to access "
    "the Statspack objects.\r\nORA-04043: object PERFSTAT.STATSPACK does not exist";

// Binary mode keeps the CR LF pairs, which the comparisons depend on. A file that does not exist
// reads as an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines as the report files hold them: each but the last ends with a
// blank, a carriage return and a line feed.
std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    // {"a", "b"} gives "a \r\nb". Testing i + 1 against the size, rather than i against size - 1,
    // cannot wrap around, and an empty list gives an empty text.
    for (size_t i = 0; i < lines.size(); ++i)
        text += lines[i] + (i + 1 < lines.size() ? " \r\n" : "");
    return text;
}

// Gives each test a connected driver whose report files go to a temporary folder of its own, and
// builds the texts those files should hold. Batch and Script read what the driver wrote; BatchOf
// and Head rebuild it from the same paths, so a test compares whole files instead of searching for
// fragments.
class SnapshotTest : public OracleTest {
protected:
    void SetUp() override
    {
        OracleTest::SetUp();
        m_folder = wxFileName::CreateTempFileName("pdnoracle8_reports");
        // CreateTempFileName reserves a unique name by creating a file, which has to go before a
        // directory can take that name.
        wxRemoveFile(m_folder);
        wxFileName::Mkdir(m_folder, 0700, wxPATH_MKDIR_FULL);
        // The base directory is set before the paths are asked for, as the expected texts must
        // name folders below the temporary one.
        PDNGetSettingsManager()->SetBaseDirPath(m_folder);
        data = U8(PDNGetSettingsManager()->GetDataPath());
        results = U8(PDNGetSettingsManager()->GetResultsPath());
        app = U8(PDNGetDefaultAppDirectory());
        // The quote in the password lets the tests see that it reaches the log-on unchanged;
        // another test checks that it stays out of the batch file.
        profile.SetStatspackPassword(L"perf'pw");
        ConnectQuietly();
        // Run 4 and user load 10 reappear in the report names as RUNID4_UL10.
        parms.SetRunID(4);
        parms.SetUserLoad(10);
        // Set after the log-on, so that these numbers hold whatever the log-on stored.
        Version(11, 112);
    }
    void TearDown() override
    {
        wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE);
        OracleTest::TearDown();
    }
    // The second number joins major and minor release: 11.2 is 112 and 8.1 is 81. Set the two
    // together, so that the driver does not see a mixed version.
    void Version(int major, int version)
    {
        driver->m_nDBMajorVersion = major;
        driver->m_nDBVersion = version;
    }
    // This is the profile the driver works with. The cast gives null when that is another kind of
    // profile, and the callers do not check, so use it only while an Oracle profile is installed.
    COracleProfile* Profile() { return wxDynamicCast(driver->GetProfile(), COracleProfile); }
    std::string Batch() const { return ReadFile(data + "/playback_performance_snapshot.bat"); }
    std::string Script() const { return ReadFile(data + "/playback_performance_snapshot.sql"); }
    // The lines shared by the AWR, ADDM and Statspack scripts. The report path stands in single
    // quotes inside double quotes: SQL*Plus strips the outer pair and keeps the inner one in the
    // value, so the later spool command gets a quoted path that may contain blanks.
    std::vector<std::string> Head(int begin, int end, const std::string& report) const
    {
        return {"set escape off",
                "set linesize 256",
                "set long 99999",
                "set trimspool on",
                "set heading off",
                "define begin_snap = " + std::to_string(begin),
                "define end_snap = " + std::to_string(end),
                "define report_name = \"'" + results + "\\" + report + "'\""};
    }
    // The sqlplus argument is empty, for the search path, or a folder that already ends in a
    // backslash. The subst lines are not tied to the Statspack report alone: the ADDM batch
    // written with the Statspack option on has them too.
    std::string BatchOf(const std::string& sqlplus, int scripts, bool statspack) const
    {
        std::vector<std::string> lines = {"@echo off", "cd \"" + results + "\""};
        if (statspack)
            lines.push_back("subst b: \"" + app + "\\SQL Scripts\\Oracle\\" + std::to_string(scripts) + "\"");
        // The password travels through the environment and standard input, never as an argument.
        // With /v:on the inner cmd expands !KX_ORACLE_PASSWORD! only after parsing the line, so
        // characters such as & are not taken as commands. The -L switch allows one log-on attempt,
        // so a wrong password ends the run instead of prompting again.
        lines.push_back("if defined KX_ORACLE_PASSWORD cmd /d /v:on /c \"echo(!KX_ORACLE_PASSWORD!\"| \"" + sqlplus +
                        "sqlplus\" -L %1@%3 @\"" + data + "\\playback_performance_snapshot.sql\"");
        // Without the variable nothing is piped in, and sqlplus asks for the password itself.
        lines.push_back("if not defined KX_ORACLE_PASSWORD \"" + sqlplus + "sqlplus\" -L %1@%3 @\"" + data +
                        "\\playback_performance_snapshot.sql\"");
        if (statspack)
            lines.push_back("subst b: /d");
        lines.push_back("exit");
        // Lines leaves the last line open, but the batch file ends with a line end, so it is added
        // here.
        return Lines(lines) + " \r\n";
    }

    std::string data, results, app;
    CTestRunHistory history;

private:
    wxString m_folder;
};

}  // namespace

TEST_F(SnapshotTest, SnapshotsAnswerTheirIds)
{
    si::On(kAWRSnap).Out(":SnapID", 17);
    si::On(kStatspackSnap).Out(":SnapID", 5);
    EXPECT_EQ(driver->PerformSnapshot(true), 17);
    EXPECT_EQ(driver->PerformSnapshot(false), 5);
    EXPECT_EQ(Executed(), (std::vector<std::string>{kAWRSnap, kStatspackSnap}));

    si::Reset();
    si::On(kStatspackSnap).Error(4043, "object PERFSTAT.STATSPACK does not exist");
    // A failed snapshot answers -1 and reports a single message. The statement opened for the
    // block must still be freed, hence the live count of 0 below.
    EXPECT_EQ(driver->PerformSnapshot(false), -1);
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{kStatspackFailure});
    EXPECT_EQ(si::Counts(si::HandleKind::Stmt).live, 0u);
}

TEST_F(SnapshotTest, CollectionLogsOnForEachKindAndRestoresTheUser)
{
    // Each case gives the three profile options and the server version, then the expected log-ons
    // in order and the ids collected. ADDM works from AWR snapshots, so that option alone is
    // enough to take one.
    const struct {
        const char* name;
        int statspack, awr, addm;
        const char* version;
        std::vector<std::string> users;
        std::vector<unsigned int> statspackIDs, awrIDs;
    } cases[] = {
        {"statspack and AWR", 1, 1, 0, "10.2.0.1.0", {"PERFSTAT", "SCOTT"}, {5}, {8}},
        {"only statspack", 1, 0, 0, "10.2.0.1.0", {"PERFSTAT"}, {5}, {}},
        {"only ADDM takes AWR snapshots", 0, 0, 1, "10.2.0.1.0", {"SCOTT"}, {}, {8}},
        {"version 8: log-on, no snapshot", 1, 1, 0, "8.1.7.0.0", {"PERFSTAT", "SCOTT"}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Logging off before the reset keeps the end of the previous session out of the new
        // journal, where each SessionEnd is counted.
        driver->logoff();
        si::Reset();
        si::On(kVersionSQL).Rows({{c.version}});
        si::On(kStatspackSnap).Out(":SnapID", 5);
        si::On(kAWRSnap).Out(":SnapID", 8);
        // Cleared so that the version row scripted for the case decides, not the 112 from SetUp.
        driver->m_nDBVersion = 0;
        driver->m_nStatspackIDArray.RemoveAll();
        driver->m_nAWRIDArray.RemoveAll();
        Profile()->SetStatspackOption(c.statspack);
        Profile()->SetAWROption(c.awr);
        Profile()->SetADDMOption(c.addm);
        driver->CollectStatistics();
        std::vector<std::string> users;
        for (const si::Call& call : si::Journal(si::CallKind::SessionBegin))
            users.push_back(call.user);
        EXPECT_EQ(users, c.users);
        EXPECT_EQ(si::Journal(si::CallKind::SessionEnd).size(), c.users.size()) << "each log-on ends";
        EXPECT_EQ(std::vector<unsigned int>(driver->m_nStatspackIDArray.begin(), driver->m_nStatspackIDArray.end()),
                  c.statspackIDs);
        EXPECT_EQ(std::vector<unsigned int>(driver->m_nAWRIDArray.begin(), driver->m_nAWRIDArray.end()), c.awrIDs);
        EXPECT_EQ(Profile()->GetStatisticsLogon(), 0) << "later log-ons are the profile user's";
    }
    // The journal still holds the last case, whose first log-on is PERFSTAT, so this is the
    // Statspack password.
    EXPECT_EQ(si::Journal(si::CallKind::SessionBegin).front().password, "perf'pw");

    // Without an Oracle profile nothing happens but a warning.
    CTestParms other;
    CPostgreSQLProfile postgres;
    other.CopyProfile(&postgres);
    driver->UpdateTestParms(&other);
    si::Reset();
    errors.records.clear();
    driver->CollectStatistics();
    EXPECT_TRUE(si::Journal().empty());
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{"Invalid profile in CollectStatistics()"});
    // The fixture's parameters go back while the local ones still exist, so TearDown does not meet
    // a driver set up with objects that are gone.
    driver->UpdateTestParms(&parms);
}

TEST_F(SnapshotTest, ReportsOfTheFirstAndLastSnapshotsAreScriptedAndRecorded)
{
    Profile()->SetStatspackOption(1);
    Profile()->SetAWROption(1);
    Profile()->SetADDMOption(1);
    driver->m_nClusterDatabase = 1;
    driver->m_nStatspackIDArray.Add(2);   // one Statspack snapshot: no report
    // A report spans the first and the last id: 3, 5 and 9 give one from 3 to 9, and 5 is passed
    // over. AWR and ADDM both use this array, which makes the two files expected below.
    for (unsigned int id : {3u, 5u, 9u})
        driver->m_nAWRIDArray.Add(id);
    driver->ProcessStatistics(&history);

    const auto files = history.GetTestRunFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(U8(files[0].m_szName), "PLAYBACK_AWR_STATS_PACK_RUNID4_UL10.LST");
    EXPECT_EQ(files[0].m_nKind, 3);
    EXPECT_EQ(U8(files[1].m_szName), "PLAYBACK_ADDM_STATS_PACK_RUNID4_UL10.LST");
    EXPECT_EQ(files[1].m_nKind, 6);
    for (const auto& file : files) {
        EXPECT_EQ(U8(file.m_szFolder), results);
        EXPECT_EQ(file.m_nUserLoad, 10);
        EXPECT_EQ(file.m_nValue1, -1);
        EXPECT_EQ(file.m_nValue2, -1);
    }
    EXPECT_EQ(errors.Messages(), (std::vector<std::string>{"Creating AWR Report.", "Creating ADDM Report."}));
    EXPECT_EQ(U8(driver->m_szReportFile), data + "/playback_performance_snapshot.bat");

    // The files hold the last report, the ADDM one.
    EXPECT_EQ(Batch(), BatchOf("", 11, true));
    // The defines carry 3 and 9 into :bid and :eid, from which the block sets up the ADDM task.
    // The lone slash makes SQL*Plus run the block; the task name is kept in :task_name because the
    // select after it needs it.
    std::vector<std::string> addm = Head(3, 9, "PLAYBACK_ADDM_STATS_PACK_RUNID4_UL10.LST");
    for (const char* line :
         {"variable bid number;", "variable eid number;", "variable dbid number;", "variable inst_num  number;",
          "variable task_name  varchar2(40);", "EXEC select &begin_snap, &end_snap into :bid, :eid from dual;",
          "EXEC select d.dbid into :dbid from v$database d;", "begin",
          "declare id number;name varchar2(100);descr varchar2(500);", "begin", "name := '';",
          "descr := 'ADDM run: snapshots [' || :bid || ', '|| :eid || '], instance ' || :inst_num|| ', database id ' "
          "|| :dbid;",
          "dbms_advisor.create_task('ADDM',id,name,descr,null);", ":task_name := name;",
          "dbms_advisor.set_task_parameter(name, 'START_SNAPSHOT', :bid);",
          "dbms_advisor.set_task_parameter(name, 'END_SNAPSHOT', :eid);",
          "dbms_advisor.set_task_parameter(name, 'DB_ID', :dbid);", "dbms_advisor.execute_task(name);", "end;end;",
          "/", "spool &report_name;",
          "select dbms_advisor.get_task_report(:task_name, 'TEXT', 'TYPICAL') from   sys.dual;", "spool off;", "exit;"})
        addm.push_back(line);
    EXPECT_EQ(Script(), Lines(addm));
    EXPECT_EQ(Batch().find("%2"), std::string::npos) << "no password parameter";
    EXPECT_EQ(Batch().find("perf'pw"), std::string::npos);
}

TEST_F(SnapshotTest, AWRReportOfAClusterIsGlobalFromVersion11Point2)
{
    const std::vector<std::string> awrHead = {
        "variable bid number;",
        "variable eid number;",
        "variable dbid number;",
        "variable inst_num  number;",
        "EXEC select &begin_snap, &end_snap into :bid, :eid from dual;",
        "EXEC select d.dbid, i.instance_number into :dbid, :inst_num from v$database d, v$instance i;",
        "spool &report_name;"};
    const std::string plain =
        "select output from table(sys.dbms_workload_repository.awr_report_text(:dbid, :inst_num, :bid, :eid, 8));";
    const std::string global = "select output from table(sys.dbms_workload_repository.awr_global_report_text(:dbid, "
                               ":inst_num, :bid, :eid, 8));";
    // The second and third cases each change one condition of the first: an 11.1 server or no
    // cluster is enough to get the plain report. For the global one :inst_num is set to NULL,
    // which stands for all instances.
    const struct {
        int major, version, cluster;
        std::vector<std::string> report;
    } cases[] = {
        {11, 112, 1, {"EXEC :inst_num := NULL;", global}},
        {11, 111, 1, {plain}},
        {11, 112, 0, {plain}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Version(c.major, c.version);
        driver->m_nClusterDatabase = c.cluster;
        ASSERT_TRUE(driver->CreateReportFile(1, 2, 3, L"R.LST"));
        std::vector<std::string> lines = Head(1, 2, "R.LST");
        lines.insert(lines.end(), awrHead.begin(), awrHead.end());
        lines.insert(lines.end(), c.report.begin(), c.report.end());
        lines.push_back("spool off;");
        lines.push_back("exit;");
        EXPECT_EQ(Script(), Lines(lines));
        EXPECT_EQ(Batch(), BatchOf("", 11, false)) << "four lines without Statspack";
    }
    EXPECT_TRUE(si::Journal().empty()) << "the cluster state was known";
}

TEST_F(SnapshotTest, StatspackReportRunsFromTheMappedScriptFolder)
{
    Profile()->SetStatspackOption(1);
    // A newer server uses the scripts of version 11; an existing client
    // folder calls its sqlplus.
    Version(12, 121);
    // Only the folder has to exist. The data folder serves as the client folder although no
    // sqlplus.exe is in it.
    const std::string client = data;
    Profile()->SetClientPath(KXString(client + "\\sqlplus.exe"));
    driver->m_nStatspackIDArray.Add(2);
    driver->m_nStatspackIDArray.Add(6);
    driver->ProcessStatistics(&history);
    ASSERT_EQ(history.GetTestRunFiles().size(), 1u);
    EXPECT_EQ(U8(history.GetTestRunFiles()[0].m_szName), "PLAYBACK_PERFORMANCE_STATS_PACK_RUNID4_UL10.LST");
    EXPECT_EQ(Batch(), BatchOf(client + "\\", 11, true));
    std::vector<std::string> lines = Head(2, 6, "PLAYBACK_PERFORMANCE_STATS_PACK_RUNID4_UL10.LST");
    // spreport takes begin_snap, end_snap and report_name from the defines in the head and so does
    // not prompt for them.
    lines.push_back("@b:\\spreport");
    lines.push_back("exit;");
    EXPECT_EQ(Script(), Lines(lines));

    // A client folder that does not exist: sqlplus from the search path.
    Profile()->SetClientPath(L"C:\\missing\\bin\\sqlplus.exe");
    ASSERT_TRUE(driver->CreateReportFile(2, 6, 1, L"R.LST"));
    EXPECT_EQ(Batch(), BatchOf("", 11, true));
}

TEST_F(SnapshotTest, ReportFilesAreNotWritableByOthers)
{
    // With a umask of 0 the mode bits are the driver's own choice and not the environment's. The
    // mask is restored before the first assertion, since a failing ASSERT would leave the test
    // with it still cleared.
    const mode_t saved = umask(0);
    const BOOL written = driver->CreateReportFile(1, 2, 3, L"R.LST");
    umask(saved);
    ASSERT_TRUE(written);
    for (const std::string& path : {data + "/playback_performance_snapshot.bat", data + "/playback_performance_snapshot.sql"}) {
        struct stat info = {};
        ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_mode & 0777, 0644u) << path;
    }
}

TEST_F(SnapshotTest, NoReportWithoutTwoSnapshotsOrAFile)
{
    // The first id must be nonzero and below the last one: equal ids, a zero and a reversed pair
    // each end before a file is written or recorded.
    driver->GenerateReport(5, 5, 3, &history);
    driver->GenerateReport(0, 7, 3, &history);
    driver->GenerateReport(7, 5, 3, &history);
    EXPECT_TRUE(history.GetTestRunFiles().empty());
    EXPECT_FALSE(wxFileExists(data + "/playback_performance_snapshot.bat"));

    // An old server needs no script.
    Version(8, 81);
    EXPECT_TRUE(driver->CreateReportFile(1, 2, 3, L"R.LST"));
    EXPECT_FALSE(wxFileExists(data + "/playback_performance_snapshot.bat"));

    // A file that cannot be written is an error and no report.
    Version(11, 112);
    driver->m_nClusterDatabase = 0;
    // A directory with the script's name makes opening the file fail even for a privileged user,
    // whom read-only permissions would not stop.
    ASSERT_TRUE(wxFileName::Mkdir(data + "/playback_performance_snapshot.sql"));
    driver->GenerateReport(1, 2, 3, &history);
    EXPECT_TRUE(history.GetTestRunFiles().empty());
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{"Failed create 'playback_performance_snapshot.sql'"});
    EXPECT_EQ(errors.records[0].m_eErrorLevel, ERROR_LEVEL);
}
