/*
 * Starts the agent, runs its main loop and takes it down again. OnInit sets the configuration file
 * first, since the base start-up it then calls parses the command line and OnCmdLineParsed saves
 * values there; sockets, the core library and the driver and benchmark lists follow. OnRun hands a
 * new test to the socket manager and enters the loop only when that succeeds. During the loop,
 * socket events are passed on to the manager as messages, and a close event ends it. The manager
 * exists from the constructor on, because the command line already sets its console address.
 */
#include "ZRVAgentApp.h"

#include "KXConfig.h"
#include "KXBenchmarkManager.h"
#include "KXDriverManager.h"
#include "KXLibrary.h"
#include "KXProfile.h"
#include "KXSettings.h"
#include "KXTimer.h"
#include "KXTextFormat.h"

#include <wx/stdpaths.h>

#include <string>

namespace {

const wchar_t* const szSettings = L"Settings";
const wchar_t* const szWNCServerPort = L"ConsolePort";
const wchar_t* const szWNCServer = L"ConsoleServer";

// All three may be left out. A console port that is not a number makes the parser fail, and with
// it OnInit. The parser is given no count, so the closing entry has to stay last.
const wxCmdLineEntryDesc g_cmdLineDesc[] = {
    {wxCMD_LINE_SWITCH, "s", "autoshutdown", "Automattically shutdown Agent when done executing test.",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "c", "console", "Sets the Console name/ip", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "p", "consoleport", "Sets the Console port number", wxCMD_LINE_VAL_NUMBER, 0},
    wxCMD_LINE_DESC_END,
};

void FatalOnStdout(const char* text) { ZRVGetAgentEventHandler()->WriteStdOut(std::string(text) + "\n"); }

}  // namespace

// Handlers in this table run on the thread of the main loop, also for events queued from another
// thread.
wxBEGIN_EVENT_TABLE(CZRVAgentApp, wxAppConsole)
    EVT_KX_AGENT_CLOSE(CZRVAgentApp::OnClose)
    EVT_TIMER(wxID_ANY, CZRVAgentApp::OnTimer)
    EVT_SOCKET(CAgentSocketManager::SOCKET_ID, CZRVAgentApp::OnSocketEvent)
wxEND_EVENT_TABLE()

CZRVAgentApp::CZRVAgentApp()
    : m_pSocketManager(nullptr), m_hRunEvent(nullptr), m_pAgentTest(nullptr), m_bAutoShutdown(FALSE),
      m_nConsolePort(0)
{
    GetEventManager()->Advise(ZRVGetAgentEventHandler());
    SetVendorName("Ostrel Software");
    m_hRunEvent = KXCreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_pSocketManager = new CAgentSocketManager;
}

BOOL CZRVAgentApp::InitializeINI()
{
    KXString dir;
    dir.Format(L"%s/zrv/%s", wxStandardPaths::Get().GetUserConfigDir(), L"8.2.0");
    if (!PDNCheckDirectory(dir, 1, 0)) {
        FatalOnStdout("Fatal Error: Error setting configuration directory.");
        return FALSE;
    }
    KXString path;
    path.Format(L"%s/%s", dir, L"zrvagent.conf");
    KXGetConfig()->SetProfile(path);
    return TRUE;
}

bool CZRVAgentApp::OnInit()
{
    // wxEntry has initialised the toolkit; initialising it again would
    // register its modules a second time and never free them.
    wxStandardPaths::Get().UseAppInfo(wxStandardPaths::AppInfo_None);
    if (!InitializeINI())
        return false;
    PDNGetSettingsManager()->SetBaseDirPath(wxStandardPaths::Get().GetDocumentsDir());
    if (!wxAppConsole::OnInit())
        return false;
    // The socket layer has to be initialised on the main thread before another thread uses a
    // socket.
    if (!wxSocketBase::Initialize()) {
        FatalOnStdout("Fatal Error: Socket initialization failed.");
        return false;
    }
    PDNGetSettingsManager()->SetApplicationTitle(L"Corvane Agent");
    ZRVGetAgentEventHandler()->WriteHeader();
    CBaseEvent(INFO_LEVEL, L"Initializing...");
    if (KXLoadLibrary(L"KXDBCore") == 0) {
        FatalOnStdout("Error: unable to loading KXDBCore.");
        CBaseEvent(CRITICAL_LEVEL, KXGetLibraryError());
        return false;
    }
    static const unsigned int validDrivers[] = {
        KX_DRIVER_ORACLE,        KX_DRIVER_SERVER_2,       KX_DRIVER_SERVER_1,       KX_DRIVER_DATABASE_ALIAS,
        KX_DRIVER_DATA_SOURCE_4, KX_DRIVER_10,             KX_DRIVER_DATA_SOURCE_11, KX_DRIVER_DATA_SOURCE_12,
        KX_DRIVER_MYSQL,         KX_DRIVER_POSTGRESQL};
    PDNGetDriverManager()->Read();
    PDNGetDriverManager()->SetValidDrivers(validDrivers, sizeof validDrivers / sizeof validDrivers[0]);
    CTimer timer;
    timer.SetStartTime();
    PDNGetBenchmarkManager()->Read();
    timer.SetEndTime(0, 0);
    (void)timer.GetResponseTime();
    return true;
}

// The base version is not called, so the toolkit's own options, such as its help and verbose
// switches, are not offered.
void CZRVAgentApp::OnInitCmdLine(wxCmdLineParser& parser) { parser.SetDesc(g_cmdLineDesc); }

bool CZRVAgentApp::OnCmdLineParsed(wxCmdLineParser& parser)
{
    m_nConsolePort = CAgentSocketManager::DEFAULT_CONSOLE_PORT;
    long port = 0;
    if (parser.Found("p", &port)) {
        m_nConsolePort = port;
        // A port outside 1 to 63999 is used for this run but not saved: -p 8000 reaches both the
        // configuration and the manager, -p 64000 only the manager.
        if (port >= 1 && port <= 63999)
            KXGetConfig()->WriteProfileInt(szSettings, szWNCServerPort, static_cast<int>(port));
    }
    m_szConsoleServer.clear();
    wxString server;
    if (parser.Found("c", &server)) {
        m_szConsoleServer = server;
        // An empty name replaces the member but leaves the saved server as it was.
        if (!server.empty())
            KXGetConfig()->WriteProfileString(szSettings, szWNCServer, server);
    }
    if (parser.Found("s"))
        m_bAutoShutdown = 1;
    m_pSocketManager->SetConsolePort(m_nConsolePort);
    m_pSocketManager->SetConsoleServer(m_szConsoleServer);
    return true;
}

int CZRVAgentApp::OnRun()
{
    // Kept in m_pAgentTest, which FreeMembers deletes whether or not the start succeeds.
    CAgentTest* test = new CAgentTest;
    test->m_bAutoShutdown = m_bAutoShutdown;
    m_pAgentTest = test;
    if (!m_pSocketManager->StartInstance(m_hRunEvent, m_pAgentTest)) {
        // Not a quiet success: an agent no console took has failed, unless
        // it was told to end.
        const int code = m_pSocketManager->GetExitCode();
        // The reason may name the console's host as given: shown as text, as
        // the log line before it shows it.
        if (code != 0)
            ZRVGetAgentEventHandler()->WriteStdErr(
                "Fatal Error: " + kxproto::Shown(m_pSocketManager->GetLastErrorText().ToUTF8()) + "\n");
        return code;
    }
    m_pSocketManager->m_pNextHandler = static_cast<CErrorHandler*>(this);
    // The socket manager ends the loop with the agent's exit status.
    return wxAppConsole::OnRun();
}

// A start that fails in OnInit never reaches OnExit.
CZRVAgentApp::~CZRVAgentApp() { FreeMembers(); }

// Called by OnExit and again by the destructor; the members are set to null so that the second
// call does nothing. The manager goes first because StartInstance gave it the run event and the
// test.
void CZRVAgentApp::FreeMembers()
{
    // The manager stops a test still running and waits for its threads, so
    // none of them outlives the process's clean-up.
    delete m_pSocketManager;
    m_pSocketManager = nullptr;
    delete m_pAgentTest;
    m_pAgentTest = nullptr;
    if (m_hRunEvent)
        KXCloseEvent(m_hRunEvent);
    m_hRunEvent = nullptr;
}

int CZRVAgentApp::OnExit()
{
    CBaseEvent(INFO_LEVEL, L"Exiting...");
    FreeMembers();
    return wxAppConsole::OnExit();
}

// A null record is ignored. An error-level record is logged as 4, the same as a critical one.
void CZRVAgentApp::HandleError(CError* pError)
{
    if (!pError)
        return;
    const int level = pError->m_eErrorLevel == INFO_LEVEL ? 1 : pError->m_eErrorLevel == WARNING_LEVEL ? 2 : 4;
    CBaseEvent(level, pError->m_szErrorMessage);
    CErrorHandler::HandleError(pError);
}

void CZRVAgentApp::OnClose(wxThreadEvent& event)
{
    (void)event;
    ExitMainLoop();
}

void CZRVAgentApp::OnTimer(wxTimerEvent& event) { (void)event; }

void CZRVAgentApp::OnSocketEvent(wxSocketEvent& event)
{
    // The socket travels as an integer in the message, so the receiver has to turn it back into a
    // pointer. Events other than input and loss are dropped.
    const INT_PTR socket = reinterpret_cast<INT_PTR>(event.GetSocket());
    switch (event.GetSocketEvent()) {
    case wxSOCKET_INPUT: m_pSocketManager->PostMessage(CAgentSocketManager::MSG_SOCKET_INPUT, socket, 0); break;
    case wxSOCKET_LOST: m_pSocketManager->PostMessage(CAgentSocketManager::MSG_SOCKET_LOST, socket, 0); break;
    default: break;
    }
}

// Supplies the function that creates the application object but no main, since AgentMain.cpp has
// its own, which calls wxEntry.
wxIMPLEMENT_APP_NO_MAIN(CZRVAgentApp);
