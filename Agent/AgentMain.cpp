// The agent program's entry: the application object is CZRVAgentApp.
#include "AgentSignals.h"
#include "ZRVAgentApp.h"

#include <wx/app.h>
#include <wx/log.h>

int main(int argc, char** argv)
{
    // Before any thread starts: the agent's threads leave the signals to
    // its watcher.
    CAgentSignals::Block();
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    const int status = wxEntry(argc, argv);
    return CZRVAgentApp::CommandLineFailed() ? CZRVAgentApp::EXIT_USAGE : status;
}
