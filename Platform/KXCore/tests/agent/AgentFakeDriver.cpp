// A driver library for the runner tests: the in-memory driver, counting
// drivers, log-ons and log-offs. A profile whose server is "refuse"
// cannot log on.
#include "AgentTestPlugins.h"
#include "FakeDatabaseDriver.h"
#include "KXProfile.h"

#include <chrono>
#include <thread>

namespace {

// Wraps the in-memory driver so that a test can follow each driver's life from outside.
// GetVendorClassInfo makes the drivers, all of them add to the one g_stats, and
// AgentFakeDriverStatistics hands that to the test.
AgentFakeDriverStats g_stats;

class CAgentFakeDriver : public kxtest::FakeDatabaseDriver {
public:
    CAgentFakeDriver() { ++g_stats.created; }
    ~CAgentFakeDriver() override
    {
        std::lock_guard<std::mutex> guard(g_stats.lock);
        // The driver's own journal goes with the driver, so it is copied out here, under the lock
        // because drivers may end on different threads.
        g_stats.journal.insert(g_stats.journal.end(), m_Journal.begin(), m_Journal.end());
        ++g_stats.destroyed;
    }
    BOOL logon() override
    {
        CProfile* profile = GetProfile();
        if (profile && profile->GetText1() == KXString(L"refuse")) {
            HandleErrorMsg(L"The server refused the connection.");
            return FALSE;
        }
        ++g_stats.connected;
        return FakeDatabaseDriver::logon();
    }
    void logoff() override
    {
        // Asked before the base class logs off, so a driver that is not connected adds nothing.
        if (m_bConnected)
            ++g_stats.loggedOff;
        FakeDatabaseDriver::logoff();
    }
    void CancelSQL() override
    {
        ++g_stats.cancels;
        const int user = m_pCTestParms ? m_pCTestParms->GetUserID() : 0;
        if (user > 0 && user == g_stats.holdCancelsOfUser) {
            // The hold gives up after 30 seconds, so a test that fails before releasing it does
            // not hang.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!g_stats.releaseCancels && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One bit for each user from 1 to 63: user 5 sets bit 5, value 32. It is set after the
        // hold, so a held user's bit appears only once its hold is over.
        if (user > 0 && user < 64)
            g_stats.cancelledUsers |= 1ull << user;
    }
};

}  // namespace

extern "C" KX_EXPORT AgentFakeDriverStats* AgentFakeDriverStatistics() { return &g_stats; }

extern "C" KX_EXPORT BOOL GetVendorClassInfo(CDriverBase** ppDriver, BOOL bFlag)
{
    (void)bFlag;
    *ppDriver = new CAgentFakeDriver;
    return 1;
}
