// The agent's main loop ends on the socket manager's close event, and from
// then on the agent's threads queue nothing to it: the loop is destroyed as
// it returns, and a thread still waking it would use it after that.
#include "ZRVAgentApp.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

// The application object, made as the program's start makes it, with its
// log in a file of the test's own.
class AgentApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        KXSetLogFilePath(KXString::FromUTF8(m_Log.c_str()));
        ASSERT_TRUE(m_Toolkit.IsOk());
        app = dynamic_cast<CZRVAgentApp*>(wxAppConsole::GetInstance());
        ASSERT_NE(app, nullptr);
    }

    void TearDown() override
    {
        KXSetLogFilePath(KXString());
        std::remove(m_Log.c_str());
    }

    // As the agent's threads do: the runner, the signal watcher.
    template <typename Call> static void OnAnotherThread(Call call) { std::thread(call).join(); }

    CZRVAgentApp* app = nullptr;

private:
    const std::string m_Log = ::testing::TempDir() + "zrvagent_app_test.log";
    wxInitializer m_Toolkit;
};

// A signal reaches the loop, which ends through the close event.
TEST_F(AgentApp, AnInterruptEndsTheMainLoop)
{
    OnAnotherThread([this] { app->Interrupt(); });
    EXPECT_TRUE(app->HasPendingEvents()) << "the interrupt goes to the main loop";
    EXPECT_EQ(app->MainLoop(), 0);
}

TEST_F(AgentApp, NothingIsQueuedToTheMainLoopTheCloseEventEnded)
{
    OnAnotherThread([this] { app->QueueEvent(new wxThreadEvent(KXEVT_AGENT_CLOSE)); });
    EXPECT_EQ(app->MainLoop(), 0);
    OnAnotherThread([this] { app->Interrupt(); });
    EXPECT_FALSE(app->HasPendingEvents()) << "an interrupt was queued to the loop that ended";
}

}  // namespace
