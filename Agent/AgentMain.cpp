// The agent program's entry: the application object is CZRVAgentApp.
#include "AgentSignals.h"

#include <wx/app.h>
#include <wx/log.h>

int main(int argc, char** argv)
{
    // Before any thread starts: the agent's threads leave the signals to
    // its watcher.
    CAgentSignals::Block();
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    // A start that fails (a command line the agent cannot read among them)
    // ends with the toolkit's failure code, 255.
    return wxEntry(argc, argv);
}
