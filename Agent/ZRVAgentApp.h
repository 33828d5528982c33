// The load agent zrvagent: a console program that sets up its
// configuration, loads the SQL core library and the driver and benchmark
// lists, and hands control to the core's console connection.
#pragma once

#include "KXAgentSocket.h"
#include "KXAgentTest.h"
#include "KXError.h"
#include "KXEvents.h"

#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/socket.h>
#include <wx/timer.h>

class CZRVAgentApp : public wxAppConsole, public CErrorHandler {
public:
    CZRVAgentApp();
    ~CZRVAgentApp() override;

    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;

    // Logs the record (level 1, 2, else 4), then passes it on.
    void HandleError(CError* pError) override;
    void InitCounter() {}

    void OnClose(wxThreadEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnSocketEvent(wxSocketEvent& event);

private:
    BOOL InitializeINI();
    void FreeMembers();

    CAgentSocketManager* m_pSocketManager;
    KXEvent m_hRunEvent;
    CAgentTest* m_pAgentTest;
    BOOL m_bAutoShutdown;
    long m_nConsolePort;
    wxString m_szConsoleServer;

    wxDECLARE_EVENT_TABLE();
};
