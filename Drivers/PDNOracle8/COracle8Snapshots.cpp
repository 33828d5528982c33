// Performance snapshots of the server and the scripts that turn the first
// and the last of a run into a report.
#include "COracle8Driver.h"

#include "KXProfile.h"
#include "KXSettings.h"
#include "KXTestRunHistory.h"
#include "OracleDirect.h"
#include "OracleText.h"

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <vector>

namespace {

// Takes Statspack and AWR snapshots and prepares the reports made from them. CollectStatistics
// logs on, lets PerformSnapshot create a snapshot, stores its ID in one of two arrays and logs off
// again. ProcessStatistics later takes the first and last ID of an array, so at least two
// successful collections must come before it. GenerateReport then names the report and
// CreateReportFile writes a batch file and a SQL*Plus script; the report itself appears only when
// that batch file is run, and its path stays in m_szReportFile.
const wchar_t kBatchName[] = L"playback_performance_snapshot.bat";
// The batch lines in CreateReportFile spell this name out again, so a change has to be made in
// both places.
const wchar_t kScriptName[] = L"playback_performance_snapshot.sql";
// The report scripts of newer servers are those of this version.
const int kLastScriptVersion = 11;

// The text becomes part of the report's file name in GenerateReport; an unknown type gives an
// empty part.
const wchar_t* KindName(int nReportType)
{
    switch (nReportType) {
    case COracle8Driver::eStatspackReportFile:
        return L"PERFORMANCE_STATS_PACK";
    case COracle8Driver::eAWRReportFile:
        return L"AWR_STATS_PACK";
    case COracle8Driver::eADDMReportFile:
        return L"ADDM_STATS_PACK";
    default:
        return L"";
    }
}

// Relies on begin_snap, end_snap and report_name, which CreateReportFile defines earlier in the
// script. The bind variables are declared before the EXEC lines fill them, and the spool file is
// opened last so that it receives the report query that follows.
const wchar_t* const kAWRHead[] = {
    L"variable bid number;",
    L"variable eid number;",
    L"variable dbid number;",
    L"variable inst_num  number;",
    L"EXEC select &begin_snap, &end_snap into :bid, :eid from dual;",
    L"EXEC select d.dbid, i.instance_number into :dbid, :inst_num from v$database d, v$instance i;",
    L"spool &report_name;",
};

// Creates an advisor task for the snapshot range, runs it and prints its report. The "/" sends the
// PL/SQL block to the server; the spool file is opened only after that, so it holds the report and
// not the output of the block. The task name travels from the block to the query in the bind
// variable task_name.
const wchar_t* const kADDMLines[] = {
    L"variable bid number;",
    L"variable eid number;",
    L"variable dbid number;",
    L"variable inst_num  number;",
    L"variable task_name  varchar2(40);",
    L"EXEC select &begin_snap, &end_snap into :bid, :eid from dual;",
    L"EXEC select d.dbid into :dbid from v$database d;",
    L"begin",
    L"declare id number;name varchar2(100);descr varchar2(500);",
    L"begin",
    L"name := '';",
    L"descr := 'ADDM run: snapshots [' || :bid || ', '|| :eid || '], instance ' || :inst_num|| ', database id ' || "
    L":dbid;",
    L"dbms_advisor.create_task('ADDM',id,name,descr,null);",
    L":task_name := name;",
    L"dbms_advisor.set_task_parameter(name, 'START_SNAPSHOT', :bid);",
    L"dbms_advisor.set_task_parameter(name, 'END_SNAPSHOT', :eid);",
    L"dbms_advisor.set_task_parameter(name, 'DB_ID', :dbid);",
    L"dbms_advisor.execute_task(name);",
    L"end;end;",
    L"/",
    L"spool &report_name;",
    L"select dbms_advisor.get_task_report(:task_name, 'TEXT', 'TYPICAL') from   sys.dual;",
    L"spool off;",
};

// Lines of the report files end with a blank, a carriage return and a line
// feed.
void AddLine(KXString& text, const KXString& line) { text += line + L" \r\n"; }

// A path of the local file system below a folder.
KXString LocalPath(const KXString& folder, const wchar_t* name)
{
    // Meant for files this program writes itself, hence the separator of the platform it runs on;
    // paths inside the generated files use backslashes.
    return folder + KXString(static_cast<wchar_t>(wxFILE_SEP_PATH)) + name;
}

// Writes the text as UTF-8, replacing the file; readable by others, writable
// by the user only. False when the file cannot be written.
bool WriteReportFile(const KXString& path, const KXString& text)
{
    try {
        wxLogNull quiet;    // failures are reported by the caller
        wxFile file;
        if (!file.Create(path.wx(), true, wxS_IRUSR | wxS_IWUSR | wxS_IRGRP | wxS_IROTH))
            return false;
        const std::string bytes = text.ToUTF8();
        // A short write or a failing close, as on a full disk, counts as failure too.
        return file.Write(bytes.data(), bytes.size()) == bytes.size() && file.Close();
    } catch (...) {
        return false;
    }
}

// The folder of the client path up to its last backslash, when it exists.
KXString SqlplusFolder(const KXString& clientPath)
{
    // For "C:\client\bin\oci.dll" this yields "C:\client\bin\" with its backslash, so that
    // "sqlplus" can be appended directly. An empty result leaves the bare program name, which the
    // shell looks up in its search path.
    const int last = clientPath.ReverseFind(L'\\');
    if (last < 0)
        return KXString();
    const KXString folder = clientPath.Left(last + 1);
    // The folder is tested with and without the trailing backslash; for a file directly on a drive
    // these are "C:" and "C:\".
    return wxDirExists(clientPath.Left(last).wx()) || wxDirExists(folder.wx()) ? folder : KXString();
}

}  // namespace

// Takes one snapshot in the current session and returns its ID, or -1 when any step fails. Each
// failure is reported here, so callers need only test the number.
int COracle8Driver::PerformSnapshot(bool bAWRSnap)
{
    const wchar_t* block = bAWRSnap ? L"BEGIN :SnapID := DBMS_WORKLOAD_REPOSITORY.CREATE_SNAPSHOT('TYPICAL'); END;"
                                    : L"BEGIN :SnapID := PERFSTAT.STATSPACK.SNAP; END;";
    sb4 snapID = -1;
    ora::OwnStatement stmt(*this);
    sword status = stmt.Allocate();
    if (status != OCI_SUCCESS) {
        HandleWarningMsg(L"Unable to allocate a statement handle in PerfromSnapshot()", 0);
        return -1;
    }
    status = stmt.Prepare(KXString(block));
    if (status != OCI_SUCCESS) {
        HandleError(status, m_pError, L"Unable to prepare statement for execution in PerformSnapshot()", 0, 0);
        return -1;
    }
    // The block writes the new ID straight into snapID during Execute, so the variable has to be
    // bound before and stay alive until then.
    if (stmt.BindByName(":SnapID", &snapID, sizeof snapID, SQLT_INT) != OCI_SUCCESS) {
        HandleWarningMsg(L"An error occurred in PerformSnapshot()", 0);
        return -1;
    }
    status = stmt.Execute(1);
    if (status != OCI_SUCCESS) {
        HandleError(status, m_pError,
                    bAWRSnap ? L"Unable to take the AWR snapshot."
                             : L"Unable to take the Statspack snapshot.Please make sure that the Statspack objects have "
                               L"been created by running Oracle's spcreate.sql fileon the server and that the user "
                               L"specified in the profile has permissions to access the Statspack objects.",
                    0, 0);
        return -1;
    }
    return snapID;
}

// Statspack and AWR each get a log-on of their own because they need different values of the
// statistics log-on setting.
void COracle8Driver::CollectStatistics()
{
    COracleProfile* profile = GetOracleProfile();
    if (!profile) {
        wxFAIL_MSG("pProfile");
        HandleWarningMsg(L"Invalid profile in CollectStatistics()", 0);
        return;
    }
    // The statistics log-on is for the snapshots only: later log-ons of this
    // driver use the profile's user again.
    struct LogonSetting {
        COracleProfile* profile;
        int saved;
        // A destructor does this so that the setting comes back on each way out, the early return
        // after a failed log-on included.
        ~LogonSetting() { profile->SetStatisticsLogon(saved); }
    } restore{profile, profile->GetStatisticsLogon()};

    // One log-on with the setting, one snapshot, the log-off; false when the
    // log-on fails.
    auto snapshot = [&](int statisticsLogon, bool awr, CZRVUIntArray& ids) {
        // Has to come before logon, which takes the user from the profile.
        profile->SetStatisticsLogon(statisticsLogon);
        if (!logon())
            return false;
        // The version is known only after the log-on. An older server gets no snapshot, yet this
        // still counts as success, so the second kind is tried as well.
        if (m_nDBMajorVersion > 8) {
            HandleInfoMsg(awr ? L"Performing AWR Snapshot" : L"Performing Statspack Snapshot", 0);
            const int id = PerformSnapshot(awr);
            // PerformSnapshot returns -1 on failure; leaving it out keeps the first and last
            // entries of the array usable as a range.
            if (id > 0)
                ids.Add(static_cast<unsigned int>(id));
        }
        logoff();
        return true;
    };
    // When the Statspack log-on fails, the AWR snapshot is not attempted either.
    if (profile->GetStatspackOption() && !snapshot(1, false, m_nStatspackIDArray))
        return;
    // AWR and ADDM reports are built from the same snapshots, so one snapshot serves both options.
    if (profile->GetAWROption() || profile->GetADDMOption())
        snapshot(0, true, m_nAWRIDArray);
}

// Only the outer snapshots count: IDs 41, 42 and 43 give a report from 41 to 43. The version comes
// from the log-on that CollectStatistics made.
void COracle8Driver::ProcessStatistics(CTestRunHistory* pTestRunHistory)
{
    COracleProfile* profile = GetOracleProfile();
    if (!profile || m_nDBMajorVersion <= 8)
        return;
    if (profile->GetStatspackOption() && m_nStatspackIDArray.GetSize() >= 2) {
        HandleInfoMsg(L"Creating Statspack Report.", 0);
        GenerateReport(static_cast<int>(m_nStatspackIDArray.GetAt(0)),
                       static_cast<int>(m_nStatspackIDArray.GetAt(m_nStatspackIDArray.GetSize() - 1)),
                       eStatspackReportFile, pTestRunHistory);
    }
    // AWR and ADDM share one array, so one test of its size covers both reports.
    if ((!profile->GetAWROption() && !profile->GetADDMOption()) || m_nAWRIDArray.GetSize() < 2)
        return;
    const int begin = static_cast<int>(m_nAWRIDArray.GetAt(0));
    const int end = static_cast<int>(m_nAWRIDArray.GetAt(m_nAWRIDArray.GetSize() - 1));
    if (profile->GetAWROption()) {
        HandleInfoMsg(L"Creating AWR Report.", 0);
        GenerateReport(begin, end, eAWRReportFile, pTestRunHistory);
    }
    if (profile->GetADDMOption()) {
        HandleInfoMsg(L"Creating ADDM Report.", 0);
        GenerateReport(begin, end, eADDMReportFile, pTestRunHistory);
    }
}

void COracle8Driver::GenerateReport(int nBeginID, int nEndID, int nReportType, CTestRunHistory* pTestRunHistory)
{
    // The range must have a length: begin 41 with end 41 is turned away, as is any ID that is not
    // positive.
    if (nBeginID <= 0 || nEndID <= 0 || nEndID <= nBeginID)
        return;
    const int runID = m_pCTestParms ? m_pCTestParms->GetRunID() : 0;
    const int userLoad = m_pCTestParms ? m_pCTestParms->GetUserLoad() : 0;
    KXString name;
    // An AWR report of run 7 with user load 50 is named "PLAYBACK_AWR_STATS_PACK_RUNID7_UL50.LST";
    // without test parameters both numbers are 0.
    name.Format(L"PLAYBACK_%s_RUNID%d_UL%d.LST", KindName(nReportType), runID, userLoad);
    if (!CreateReportFile(nBeginID, nEndID, nReportType, name))
        return;
    // The history learns of the report only after both files have been written.
    if (pTestRunHistory)
        pTestRunHistory->AddTestRunFile(name, PDNGetSettingsManager()->GetResultsPath(), nReportType, userLoad, -1,
                                        -1);
}

// Writes the batch file first and the script it starts second. Servers up to version 8 get
// neither, and this returns 1. Both files have fixed names, so each call replaces the pair of the
// call before.
BOOL COracle8Driver::CreateReportFile(int nBeginID, int nEndID, int nReportType, const KXString& szReportName)
{
    if (m_nDBMajorVersion <= 8)
        return 1;
    COracleProfile* profile = GetOracleProfile();
    if (!profile)
        return 0;
    const KXString data = PDNGetSettingsManager()->GetDataPath();
    const KXString results = PDNGetSettingsManager()->GetResultsPath();
    m_szReportFile = LocalPath(data, kBatchName);
    KXString scripts;
    // Version 10 uses the folder "10", while 11 and anything above, such as 19, use "11".
    scripts.Format(L"%s\\SQL Scripts\\Oracle\\%d", PDNGetDefaultAppDirectory(),
                   std::min(m_nDBMajorVersion, kLastScriptVersion));
    const KXString sqlplus = SqlplusFolder(profile->GetClientPath());
    const bool statspack = profile->GetStatspackOption() != 0;

    // The password is not a parameter: sqlplus reads it from the environment
    // (through its input) or asks for it.
    KXString batch, line;
    AddLine(batch, L"@echo off");
    line.Format(L"cd \"%s\"", results);
    AddLine(batch, line);
    if (statspack) {
        // The script folder's path contains a blank; mapping it to drive b: gives the script a
        // short path without one. The mapping is removed near the end of the batch file.
        line.Format(L"subst b: \"%s\"", scripts);
        AddLine(batch, line);
    }
    // "%%1" reaches the file as "%1": the first argument is the user, the third the connect
    // target. The inner shell runs with /v:on so that "!KX_ORACLE_PASSWORD!" is expanded late and
    // special characters in it are not read as shell syntax. The -L switch makes sqlplus try the
    // log-on once instead of asking again.
    line.Format(L"if defined KX_ORACLE_PASSWORD cmd /d /v:on /c \"echo(!KX_ORACLE_PASSWORD!\"| \"%ssqlplus\" -L "
                L"%%1@%%3 @\"%s\\playback_performance_snapshot.sql\"",
                sqlplus, data);
    AddLine(batch, line);
    line.Format(L"if not defined KX_ORACLE_PASSWORD \"%ssqlplus\" -L %%1@%%3 @\"%s\\playback_performance_snapshot.sql\"",
                sqlplus, data);
    AddLine(batch, line);
    if (statspack)
        AddLine(batch, L"subst b: /d");
    AddLine(batch, L"exit");
    if (!WriteReportFile(m_szReportFile, batch)) {
        HandleErrorMsg(L"Failed create 'playback_performance_snapshot.bat'", 0);
        return 0;
    }

    KXString script;
    // "set long" raises the limit for long text columns, without which the ADDM report would be
    // cut off after 80 characters; switching headings off and trimming keep the spool file to the
    // report's own lines.
    for (const wchar_t* head : {L"set escape off", L"set linesize 256", L"set long 99999", L"set trimspool on",
                                L"set heading off"})
        AddLine(script, head);
    // The definitions have to stand before the report lines, which refer to them with "&".
    line.Format(L"define begin_snap = %d", nBeginID);
    AddLine(script, line);
    line.Format(L"define end_snap = %d", nEndID);
    AddLine(script, line);
    KXString report;
    report.Format(L"%s\\%s", results, szReportName);
    // The outer double quotes belong to the define command; the single quotes stay in the value,
    // so that the spool command gets a quoted path and blanks in it do no harm.
    line.Format(L"define report_name = \"'%s'\"", report);
    AddLine(script, line);
    switch (nReportType) {
    case eStatspackReportFile:
        // Oracle's spreport script takes begin_snap, end_snap and report_name from the definitions
        // above and would ask for them otherwise.
        AddLine(script, L"@b:\\spreport");
        break;
    case eAWRReportFile:
        for (const wchar_t* text : kAWRHead)
            AddLine(script, text);
        // With m_nDBVersion 112 a cluster gets the global report, with 111 the report of one
        // instance. Setting the instance number to NULL makes the global report cover all
        // instances.
        if (IsClusterDatabase() && m_nDBVersion > 111) {
            AddLine(script, L"EXEC :inst_num := NULL;");
            AddLine(script, L"select output from table(sys.dbms_workload_repository.awr_global_report_text(:dbid, "
                            L":inst_num, :bid, :eid, 8));");
        } else {
            AddLine(script, L"select output from table(sys.dbms_workload_repository.awr_report_text(:dbid, "
                            L":inst_num, :bid, :eid, 8));");
        }
        AddLine(script, L"spool off;");
        break;
    case eADDMReportFile:
        for (const wchar_t* text : kADDMLines)
            AddLine(script, text);
        break;
    // An unknown type leaves a script that only sets options and exits.
    default:
        wxFAIL_MSG("0");
        break;
    }
    // Without it sqlplus would wait for input and the batch file would not get to its remaining
    // lines.
    script += L"exit;";
    if (!WriteReportFile(LocalPath(data, kScriptName), script)) {
        HandleErrorMsg(L"Failed create 'playback_performance_snapshot.sql'", 0);
        return 0;
    }
    return 1;
}
