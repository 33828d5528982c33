// The test runner: checks a test, stores its files, runs its setup jobs on
// one connection, then its users on threads of their own, and reports
// timings and progress while they run.
#include "KXAgentTest.h"

#include "KXDriverManager.h"
#include "KXJobCatalogue.h"
#include "KXProfile.h"
#include "KXRunPhase.h"
#include "KXSettings.h"
#include "TestJobCheck.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The check the console ran, on what this agent loads (the plug-in only
// while it checks); names: the run's jobs, setupNames the setup's.
bool CheckJobs(const CTestDefinition& test, std::vector<KXString>& names, std::vector<KXString>& setupNames,
               KXString& error)
{
    const kxrun::LoadedJobCatalogue catalogue;
    kxtestdef::RunJobs run;
    std::string why;
    if (!kxtestdef::CheckJobs(kxrun::CheckedForm(test), catalogue, run, why)) {
        error = KXString::FromUTF8(why.c_str());
        return false;
    }
    for (const std::string& name : run.names)
        names.push_back(KXString::FromUTF8(name.c_str()));
    for (const std::string& name : run.setupNames)
        setupNames.push_back(KXString::FromUTF8(name.c_str()));
    return true;
}

// Writes the test's files into the received-files folder, each through a
// temporary file, so a half-written file never takes a name.
bool StoreFiles(const std::vector<CTestFile>& files, KXString& error)
{
    if (files.empty())
        return true;
    const std::string folder = PDNGetSettingsManager()->GetReceivedFilePath().ToUTF8();
    for (const CTestFile& file : files) {
        const std::string path = folder + "/" + file.m_szName.ToUTF8();
        const std::string part = path + ".part";
        // Made anew: whatever stood at the name (a FIFO too) is not opened.
        ::unlink(part.c_str());
        const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (fd >= 0 && !f)
            ::close(fd);
        bool ok = f && std::fwrite(file.m_Content.data(), 1, file.m_Content.size(), f) == file.m_Content.size();
        ok = (f && std::fclose(f) == 0) && ok;
        if (!ok || std::rename(part.c_str(), path.c_str()) != 0) {
            error.Format(L"Cannot store the file '%s': %s", path.c_str(), std::strerror(errno));
            std::remove(part.c_str());
            return false;
        }
    }
    return true;
}

CTestOutcome Failed(const KXString& reason)
{
    CTestOutcome outcome;
    outcome.m_szStatus = L"failed";
    outcome.m_szReason = reason;
    return outcome;
}

// A setup that failed: the test's users, none of whom ran, with the setup's
// failures and errors, which the reason counts.
CTestOutcome SetupFailed(const CTestDefinition& test, const CTestProgress& setup, const KXString& reason)
{
    CTestOutcome outcome = Failed(L"The setup failed: " + reason);
    outcome.m_Totals.m_nUsers = test.m_nUsers;
    outcome.m_Totals.m_nFailures = setup.m_nFailures;
    outcome.m_Totals.m_nErrors = setup.m_nErrors;
    return outcome;
}

}  // namespace

struct CAgentTest::Impl {
    typedef std::chrono::steady_clock Clock;

    // A test's life: taken by Accept, running in Run, its outcome decided,
    // then done once the sink has it.
    enum class Life { Idle, Accepted, Running, Decided };

    mutable std::mutex lock;         // guards life, phase, the stop's moment and usersRunning
    Life life = Life::Idle;
    kxrun::Phase* phase = nullptr;
    std::atomic<bool> stop{false};
    Clock::time_point stopMoment = Clock::time_point::max();
    bool stoppedInRun = false;       // the stop came before the users ended
    bool usersRunning = false;       // a phase's users have not all ended
    std::condition_variable usersEnded;
    std::vector<KXString> secrets;   // the profile's passwords, kept out of the log while the test runs

    void HideSecret(const CProfile& profile)
    {
        secrets = KXProfilePasswords(&profile);
        for (const KXString& secret : secrets)
            KXAddLogSecret(secret);
    }
    void ReleaseSecret()
    {
        for (const KXString& secret : secrets)
            KXRemoveLogSecret(secret);
        secrets.clear();
    }

    // Runs a phase while Stop can reach it.
    void RunPhase(kxrun::Phase& p)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            phase = &p;
            usersRunning = true;
            if (stop.load())
                p.Cancel(stopMoment);
        }
        p.Run([this] { EndUsers(); });
        std::lock_guard<std::mutex> guard(lock);
        phase = nullptr;
    }

    void EndUsers()
    {
        std::lock_guard<std::mutex> guard(lock);
        usersRunning = false;
        usersEnded.notify_all();
    }

    // Under the lock: a new test, not stopped.
    void ResetLocked()
    {
        stop.store(false);
        stopMoment = Clock::time_point::max();
        stoppedInRun = false;
    }

    // The users have ended: from now on a stop no longer cuts the run.
    void EndRun()
    {
        std::lock_guard<std::mutex> guard(lock);
        stoppedInRun = stop.load();
    }

    // The one decision of the test's outcome, from the run's own result.
    CTestOutcome Decide(const CTestOutcome& run)
    {
        std::lock_guard<std::mutex> guard(lock);
        life = Life::Decided;
        CTestOutcome outcome = run;
        if (stoppedInRun || (run.m_szStatus != L"failed" && stop.load())) {
            outcome.m_szStatus = L"stopped";
            outcome.m_szReason.Empty();
        }
        return outcome;
    }

    CTestOutcome RunTest(const CTestDefinition& test, CAgentTestSink* sink, CErrorHandler* errors);
};

CTestOutcome CAgentTest::Impl::RunTest(const CTestDefinition& test, CAgentTestSink* sink, CErrorHandler* errors)
{
    KXString error;
    CDriverInfo driver;
    if (test.m_nDriverID < 0 || !PDNGetDriverManager()->Lookup(static_cast<unsigned int>(test.m_nDriverID), driver)) {
        error.Format(L"No driver with the number %d is installed.", test.m_nDriverID);
        return Failed(error);
    }
    std::unique_ptr<CProfile> profile(test.CreateProfile(error));
    if (!profile)
        return Failed(error);
    HideSecret(*profile);
    std::vector<KXString> names, setupNames;
    if (!CheckJobs(test, names, setupNames, error) || !StoreFiles(test.m_Files, error))
        return Failed(error);
    if (sink)
        sink->OnTestStarted(test.m_szName, names, setupNames, test.m_nUsers);

    if (!test.m_SetupJobs.empty()) {
        kxrun::UserPlan plan;
        plan.jobs = &test.m_SetupJobs;
        plan.iterations = test.m_nSetupIterations;
        plan.reportTimings = false;
        plan.setup = true;
        kxrun::Phase setup(test, *profile, sink, errors, plan, 1);
        RunPhase(setup);
        const CTestProgress totals = setup.Totals();
        // The phase stops itself when a user cannot start: only the test's
        // own stop excuses the setup.
        if (!stop.load() && (totals.m_nFailures > 0 || totals.m_nErrors > 0 || !setup.FailReason().IsEmpty())) {
            KXString reason = setup.FailReason();
            if (reason.IsEmpty())
                reason.Format(L"%lld failed job steps and %lld errors.", totals.m_nFailures, totals.m_nErrors);
            return SetupFailed(test, totals, reason);
        }
    }

    kxrun::UserPlan plan;
    plan.jobs = &test.m_Jobs;
    plan.withBenchmark = true;
    plan.iterations = test.m_nIterations;
    plan.duration = test.m_dDuration;
    kxrun::Phase main(test, *profile, sink, errors, plan, test.m_nUsers);
    if (!stop.load())
        RunPhase(main);

    CTestOutcome outcome;
    outcome.m_Totals = main.Totals();
    const CTestProgress& t = outcome.m_Totals;
    if (!main.FailReason().IsEmpty()) {
        outcome.m_szStatus = L"failed";
        outcome.m_szReason = main.FailReason();
    } else if (t.m_nFailures > 0 || t.m_nErrors > 0) {
        outcome.m_szStatus = L"failed";
        outcome.m_szReason.Format(L"%lld failed job steps and %lld errors.", t.m_nFailures, t.m_nErrors);
    } else {
        outcome.m_szStatus = L"completed";
    }
    return outcome;
}

CAgentTest::CAgentTest() : m_bAutoShutdown(FALSE), m_pImpl(new Impl) {}

CAgentTest::~CAgentTest() {}

BOOL CAgentTest::IsRunning() const
{
    std::lock_guard<std::mutex> guard(m_pImpl->lock);
    return m_pImpl->life != Impl::Life::Idle ? TRUE : FALSE;
}

BOOL CAgentTest::IsUndecided() const
{
    std::lock_guard<std::mutex> guard(m_pImpl->lock);
    return m_pImpl->life == Impl::Life::Accepted || m_pImpl->life == Impl::Life::Running ? TRUE : FALSE;
}

BOOL CAgentTest::Accept()
{
    std::lock_guard<std::mutex> guard(m_pImpl->lock);
    if (m_pImpl->life != Impl::Life::Idle)
        return FALSE;
    m_pImpl->ResetLocked();
    m_pImpl->life = Impl::Life::Accepted;
    return TRUE;
}

void CAgentTest::Withdraw()
{
    std::lock_guard<std::mutex> guard(m_pImpl->lock);
    if (m_pImpl->life == Impl::Life::Accepted)
        m_pImpl->life = Impl::Life::Idle;
}

CTestOutcome CAgentTest::Run(const CTestDefinition& test, CAgentTestSink* pSink, CErrorHandler* pErrorHandler)
{
    {
        std::lock_guard<std::mutex> guard(m_pImpl->lock);
        // Taken by Accept: a stop that came since still holds.
        if (m_pImpl->life == Impl::Life::Idle)
            m_pImpl->ResetLocked();
        else if (m_pImpl->life != Impl::Life::Accepted)
            return Failed(L"A test is already running.");
        m_pImpl->life = Impl::Life::Running;
    }
    CTestOutcome run = m_pImpl->RunTest(test, pSink, pErrorHandler);
    run.m_szReason = KXMaskLogSecrets(run.m_szReason);
    m_pImpl->ReleaseSecret();
    m_pImpl->EndRun();
    if (pSink)
        pSink->OnUsersEnded();
    const CTestOutcome outcome = m_pImpl->Decide(run);
    if (pSink)
        pSink->OnTestFinished(outcome);
    std::lock_guard<std::mutex> guard(m_pImpl->lock);
    m_pImpl->life = Impl::Life::Idle;
    return outcome;
}

BOOL CAgentTest::Stop()
{
    const Impl::Clock::time_point now = Impl::Clock::now();
    std::lock_guard<std::mutex> guard(m_pImpl->lock);
    if (m_pImpl->life != Impl::Life::Accepted && m_pImpl->life != Impl::Life::Running)
        return FALSE;
    if (m_pImpl->stop.exchange(true))
        return FALSE;
    m_pImpl->stopMoment = now;
    if (m_pImpl->phase)
        m_pImpl->phase->Cancel(m_pImpl->stopMoment);
    return TRUE;
}

std::chrono::steady_clock::time_point CAgentTest::StopMoment() const
{
    std::lock_guard<std::mutex> guard(m_pImpl->lock);
    return m_pImpl->stopMoment;
}

BOOL CAgentTest::WaitForUsers(std::chrono::steady_clock::duration bound)
{
    std::unique_lock<std::mutex> lock(m_pImpl->lock);
    if (m_pImpl->stopMoment == Impl::Clock::time_point::max())
        return TRUE;
    return m_pImpl->usersEnded.wait_until(lock, m_pImpl->stopMoment + bound, [&] { return !m_pImpl->usersRunning; })
               ? TRUE
               : FALSE;
}
