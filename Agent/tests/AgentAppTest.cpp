// The application object as the program's start makes it: its close event
// ends the main loop, and the records it handles reach the log at the level
// the agent gives them.
#include "ZRVAgentApp.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Each test gets a fresh toolkit and application object. The wxInitializer member creates the
// application through the factory in ZRVAgentApp.cpp before SetUp runs, without calling OnInit, so
// neither configuration nor console is needed. The toolkit owns the object; app only points to it.
class AgentApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A log left by an earlier run could otherwise satisfy the searches.
        std::remove(m_Log.c_str());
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

    std::string Log() const
    {
        std::ifstream in(m_Log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    CZRVAgentApp* app = nullptr;

private:
    const std::string m_Log = ::testing::TempDir() + "zrvagent_app_test.log";
    wxInitializer m_Toolkit;
};

TEST_F(AgentApp, TheCloseEventEndsTheMainLoop)
{
    // QueueEvent takes ownership of the event and may be called from another thread. The join
    // makes sure it is queued before the loop starts.
    std::thread([this] { app->QueueEvent(new wxThreadEvent(KXEVT_AGENT_CLOSE)); }).join();
    EXPECT_EQ(app->MainLoop(), 0);
}

TEST_F(AgentApp, ARecordIsLoggedAsInformationWarningOrCritical)
{
    const struct {
        eErrorLevel level;
        const char* logged;
    } cases[] = {
        {INFO_LEVEL, "INFO"},           {WARNING_LEVEL, "WARNING"},       {ERROR_LEVEL, "CRITICAL"},
        {CRITICAL_LEVEL, "CRITICAL"},   {UNKNOWN_LEVEL, "CRITICAL"},
    };
    for (const auto& c : cases) {
        CError record;
        record.m_eErrorLevel = c.level;
        record.m_szErrorMessage.Format(L"record of level %d", static_cast<int>(c.level));
        app->HandleError(&record);
        const std::string text = "record of level " + std::to_string(static_cast<int>(c.level));
        const std::string log = Log();
        const size_t at = log.find(text);
        ASSERT_NE(at, std::string::npos) << log;
        // Only the text between the start of the record's line and the message is searched for the
        // level word, so an earlier record cannot match. Without a newline before it, the record
        // is on the first line.
        const size_t line = log.rfind('\n', at);
        EXPECT_NE(log.substr(line == std::string::npos ? 0 : line, at - line).find(std::string(" ") + c.logged + " "),
                  std::string::npos)
            << log;
    }
}

}  // namespace
