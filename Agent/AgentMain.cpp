// The agent program's entry: the application object is CZRVAgentApp.
#include <wx/app.h>
#include <wx/log.h>

int main(int argc, char** argv)
{
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    // A start that fails (a command line the agent cannot read among them)
    // ends with the toolkit's failure code, 255.
    return wxEntry(argc, argv);
}
