// The agent program's entry: the application object is CZRVAgentApp.
#include "KXEvents.h"

#include <wx/app.h>
#include <wx/log.h>

namespace {

const int kStdStreamsEndMs = 1000;

}  // namespace

int main(int argc, char** argv)
{
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    // A start that fails (a command line the agent cannot read among them)
    // ends with the toolkit's failure code, 255.
    const int status = wxEntry(argc, argv);
    // Standard output and error get a second more for what waits for them:
    // a reader that pauses does not hold up the end.
    ZRVGetAgentEventHandler()->WaitWritten(kStdStreamsEndMs);
    return status;
}
