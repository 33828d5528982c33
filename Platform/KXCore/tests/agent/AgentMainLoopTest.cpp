// The agent's threads hand work to the application's main loop only while
// it runs: the loop is destroyed as it returns, and a thread still waking
// it would use it after that.
#include "KXAgentSocket.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

TEST(AgentMainLoop, NothingIsQueuedToTheLoopOnceItEnds)
{
    wxInitializer toolkit;
    ASSERT_TRUE(toolkit.IsOk());
    wxAppConsole* app = wxAppConsole::GetInstance();
    ASSERT_NE(app, nullptr);
    {
        CAgentSocketManager running;
        running.Interrupt();
        EXPECT_TRUE(app->HasPendingEvents()) << "an interrupt goes to the main loop";
        app->DeletePendingEvents();
    }
    {
        CAgentSocketManager ending;
        ending.MainLoopEnding();
        ending.Interrupt();
        EXPECT_FALSE(app->HasPendingEvents()) << "an interrupt was queued to a loop that ends";
        app->DeletePendingEvents();
    }
}
