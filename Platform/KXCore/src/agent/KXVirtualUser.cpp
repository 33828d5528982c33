/*
 * Runs one simulated user of a load test from connecting to teardown, and keeps the state the
 * users of a phase share. A user prepares its driver, script engine and jobs, arrives at a gate,
 * iterates over its jobs until a count, a deadline or the stop ends it, and leaves the loop before
 * it tears down. The shared state opens the gate, times the run and holds the stop's moment,
 * against which failures are judged. Tallies are taken by another thread under one lock;
 * cancelling reaches the jobs and the driver under a second one.
 */
#include "KXVirtualUser.h"

#include "KXDriverManager.h"
#include "KXJobCatalogue.h"
#include "KXResultStream.h"
#include "KXScriptEngine.h"
#include "KXUserXact.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace kxrun {

// ---------------------------------------------------------------------------
// Shared run state

RunShared::RunShared(const CTestDefinition& t, const CProfile& p, CAgentTestSink* sink, CErrorHandler* errors)
    : test(t), profile(p), errorHandler(errors), testEvent(KXCreateEvent(nullptr, TRUE, FALSE, nullptr)),
      m_bStop(false), m_StopMoment(Clock::time_point::max().time_since_epoch().count()), m_nArrived(0), m_nUsers(0), m_nLeft(0), m_bGateOpen(false), m_Start(Clock::now()),
      m_End(m_Start), m_pSink(sink)
{
}

// Users wait on this event and their jobs are handed it, so they must have ended before the shared
// state goes.
RunShared::~RunShared() { KXCloseEvent(testEvent); }

void RunShared::RequestStop(Clock::time_point moment)
{
    // Kept before the stop shows: whoever sees the stop finds its moment.
    Clock::rep none = Clock::time_point::max().time_since_epoch().count();
    // Swaps only while the moment still has its "none" value: a stop at 5 s followed by a request
    // at 7 s stays at 5 s.
    m_StopMoment.compare_exchange_strong(none, moment.time_since_epoch().count());
    m_bStop.store(true);
    KXSetEvent(testEvent);
    // Taken after the flag is set: a waiter that has tested its condition but is not yet asleep
    // would otherwise miss the notification.
    std::lock_guard<std::mutex> guard(m_GateLock);
    m_GateChanged.notify_all();
}

// The largest time point until a stop is requested, so a test such as end < StopMoment() holds for
// ordinary times while the run goes on.
Clock::time_point RunShared::StopMoment() const
{
    return Clock::time_point(Clock::duration(m_StopMoment.load()));
}

// Run calls this also for a user whose preparation failed; otherwise the gate would wait for that
// user until a stop.
void RunShared::Arrive()
{
    std::lock_guard<std::mutex> guard(m_GateLock);
    ++m_nArrived;
    m_GateChanged.notify_all();
}

// The run's time starts here, once count users have arrived, so connecting and starting jobs are
// not part of it. A stop ends the wait too, and the gate then opens although users may be missing;
// WaitForGate turns them away.
void RunShared::OpenGateWhenReady(int count)
{
    std::unique_lock<std::mutex> lock(m_GateLock);
    m_GateChanged.wait(lock, [&] { return m_nArrived >= count || m_bStop.load(); });
    m_Start = m_End = Clock::now();
    m_nUsers = count;
    m_bGateOpen = true;
    m_GateChanged.notify_all();
}

// False once the stop is requested, even if the gate is open as well, so a user that wakes to both
// does not begin to iterate.
bool RunShared::WaitForGate()
{
    std::unique_lock<std::mutex> lock(m_GateLock);
    m_GateChanged.wait(lock, [&] { return m_bGateOpen || m_bStop.load(); });
    return !m_bStop.load();
}

// The end given is that of the user's last work, not of this call, and the latest one counts:
// users that end at 10.2 s and then 9.8 s leave the run's end at 10.2 s.
void RunShared::LeaveLoop(Clock::time_point end)
{
    std::lock_guard<std::mutex> guard(m_GateLock);
    ++m_nLeft;
    if (end > m_End)
        m_End = end;
}

// Zero before the gate opens. The time then runs on while a user is still in its loop, and stands
// still at the latest end once m_nUsers have left, so teardown adds nothing.
double RunShared::ElapsedSeconds() const
{
    std::lock_guard<std::mutex> guard(m_GateLock);
    if (!m_bGateOpen)
        return 0.0;
    const Clock::time_point end = m_nLeft >= m_nUsers ? m_End : Clock::now();
    return std::chrono::duration<double>(end - m_Start).count();
}

void RunShared::ReportResultText(int user, int job, bool setup, std::string text)
{
    if (m_pSink)
        m_pSink->OnResultText(user, job, setup, std::move(text));
}

// What m_Repeats lets through goes to the base class by a qualified call; a plain HandleError
// would come back to this class and count the error again.
UserErrorHandler::UserErrorHandler(int user, const RunShared& shared)
    : m_nUser(user), m_Shared(shared), m_nErrors(0), m_nStopFailures(0),
      m_Repeats([this](CError& record) { CErrorHandler::HandleError(&record); })
{
}

// Works on a copy, so the caller's record keeps its level. Information and warnings are passed on
// uncounted. Other levels count as errors until the stop; after it they are lowered to information
// and counted apart, which CutShortByStop uses to see what the stop did.
void UserErrorHandler::HandleError(CError* pError)
{
    if (!pError)
        return;
    CError record = *pError;
    if (record.m_eErrorLevel != INFO_LEVEL && record.m_eErrorLevel != WARNING_LEVEL) {
        if (m_Shared.StopRequested()) {
            record.m_eErrorLevel = INFO_LEVEL;
            ++m_nStopFailures;
        } else {
            ++m_nErrors;
        }
    }
    Pass(record);
}

// Counts as an error even after the stop, without the lowering HandleError does: these are faults
// the agent finds itself, not a statement's failure that the stop may have caused.
void UserErrorHandler::ReportFault(eErrorLevel level, const KXString& text)
{
    CError record;
    record.m_eErrorLevel = level;
    record.m_szErrorNumber = L"-1";
    record.m_szErrorMessage = text;
    ++m_nErrors;
    Pass(record);
}

// The user's number replaces whatever location the record carried.
void UserErrorHandler::Pass(const CError& record)
{
    CError stamped = record;
    stamped.m_szErrorLocation.Format(L"User %d", m_nUser);
    // The cancel loop's driver warnings come from another thread.
    std::lock_guard<std::mutex> guard(m_RepeatLock);
    m_Repeats.Add(stamped, Clock::now());
}

// Run flushes with all set when the user has ended, so that nothing stays held back; RunJob ticks
// after an execution, so that held repeats get their turn even when no new error arrives.
void UserErrorHandler::PassRepeats(bool all)
{
    std::lock_guard<std::mutex> guard(m_RepeatLock);
    if (all)
        m_Repeats.Flush(Clock::now());
    else
        m_Repeats.Tick(Clock::now());
}

// The caller owns the job returned; null comes with error set.
CXact* CreateJob(const CJobDefinition& def, KXString& error)
{
    CXact* xact = NewJob(def.m_szClass);
    if (!xact) {
        error.Format(L"The class '%s' is no job class that runs.", def.m_szClass);
        return nullptr;
    }
    for (const auto& property : def.m_Properties) {
        KXString key = property.first, value = property.second;
        xact->SetProperty(key, value);
    }
    return xact;
}

// The jobs found still belong to the benchmark that plugin holds, so plugin must stay loaded while
// they are used. They come in the order of m_JobIDs, and an ID listed twice yields the same object
// twice. On false, jobs may already hold those found before the missing one.
bool PickBenchmarkJobs(const CTestDefinition& test, CBenchmarkPlugin& plugin, std::vector<CXact*>& jobs,
                       KXString& error)
{
    const CBenchmarkJobs& b = test.m_Benchmark;
    PDNBenchmark* bench = RegisterBenchmarkJobs(b.m_szLibrary, b.m_nRegisterAll, test.m_dScale, plugin, error);
    if (!bench)
        return false;
    for (int id : b.m_JobIDs) {
        CXact* found = nullptr;
        for (CXact* xact : bench->GetXacts())
            if (xact && xact->GetXactID() == id) {
                found = xact;
                break;
            }
        if (!found) {
            error.Format(L"The benchmark '%s' has no job %d.", b.m_szLibrary, id);
            return false;
        }
        jobs.push_back(found);
    }
    return true;
}

namespace {

// The seed of one of a user's generators (stream 0: the mix, n: job n), the
// same in every run of that number.
unsigned int UserSeed(int runID, int user, size_t stream)
{
    // The three numbers get separate bits, distinct while user and stream stay below 2^20 and the
    // run below 2^24: run 1, user 2, stream 3 gives 2^40 + 2 * 2^20 + 3.
    std::uint64_t x = (static_cast<std::uint64_t>(static_cast<unsigned int>(runID)) << 40) ^
                      (static_cast<std::uint64_t>(static_cast<unsigned int>(user)) << 20) ^ stream;
    // The mixing steps of SplitMix64. Without them neighbouring users would get neighbouring
    // seeds, and the low 32 bits returned would not depend on the run's number at all.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<unsigned int>(x ^ (x >> 31));
}

}  // namespace

// ---------------------------------------------------------------------------
// The user

struct VirtualUser::Job {
    // The job to run, of either kind; for a SQL job it is the same pointer as owned.
    CXact* xact = nullptr;
    std::unique_ptr<CXact> owned;                    // SQL jobs; benchmark jobs belong to the benchmark
    std::unique_ptr<ResultStream> results;           // sent on after each execution
};

// m_LastEnd starts at the smallest time point, meaning that nothing has run yet; Run then leaves
// the loop with the current time instead.
VirtualUser::VirtualUser(int user, const UserPlan& plan, RunShared& shared)
    : m_nUser(user), m_Plan(plan), m_Shared(shared), m_ErrorHandler(user, shared), m_pDriver(nullptr),
      m_nStarted(0), m_bDriverStarted(false), m_LastEnd(Clock::time_point::min()), m_bRunning(false),
      m_bFailed(false),
      m_nIterations(0), m_nExecutions(0), m_nFailures(0)
{
    // Completes the chain: the driver's errors go to this user's handler, and from there to the
    // shared one.
    m_ErrorHandler.m_pNextHandler = shared.errorHandler;
}

// After Run this is a second Finish. It finds no started job and m_bDriverStarted false, so no job
// or driver is ended twice.
VirtualUser::~VirtualUser() { Finish(); }

// The first reason stays, while later ones are still reported. The text is written before the flag
// is set, so a thread that sees the flag finds the text complete.
void VirtualUser::Fail(const KXString& reason)
{
    if (!m_bFailed.load())
        m_szFailReason = reason;
    m_bFailed.store(true);
    m_ErrorHandler.ReportFault(CRITICAL_LEVEL, reason);
}

// Sets the driver that other threads may cancel through; null keeps them away from it.
void VirtualUser::Publish(CDriverBase* pDriver)
{
    std::lock_guard<std::mutex> guard(m_CancelLock);
    m_pDriver = pDriver;
}

// Arrive comes whether or not Prepare succeeded. LeaveLoop comes before Finish, which keeps the
// ending of the jobs and the disconnecting out of the run's time.
void VirtualUser::Run()
{
    m_bRunning.store(true);
    bool ready = false;
    Guarded([&] { ready = Prepare(); });
    m_Shared.Arrive();
    if (ready && m_Shared.WaitForGate())
        Guarded([&] { Iterate(); });
    m_Shared.LeaveLoop(m_LastEnd != Clock::time_point::min() ? m_LastEnd : Clock::now());
    Finish();
    m_ErrorHandler.PassRepeats(true);
    m_bRunning.store(false);
}

void VirtualUser::Guarded(const std::function<void()>& step)
{
    // Memory that runs out in a job ends this user, not the agent.
    try {
        step();
    } catch (const std::bad_alloc&) {
        KXString text;
        text.Format(L"User %d ran out of memory and stopped.", m_nUser);
        Fail(text);
    }
}

// Called from another thread, and repeatedly, while the user runs. The lock keeps the jobs and the
// driver in being for the calls, as CreateJobs and Finish change them under it.
void VirtualUser::SignalStop()
{
    std::lock_guard<std::mutex> guard(m_CancelLock);
    for (Job& job : m_Jobs)
        job.xact->RequestCancel();
    if (m_pDriver)
        m_pDriver->SignalStop(m_Shared.StopMoment());
}

// Holds the lock for the whole request, so Finish cannot unload the driver before the request has
// returned.
void VirtualUser::CancelStatement()
{
    std::lock_guard<std::mutex> guard(m_CancelLock);
    if (m_pDriver)
        m_pDriver->CancelQuery();
}

// False comes with Fail when something went wrong, and without it where the stop is found to have
// cut the preparation short. What was started by then is recorded in m_nStarted and
// m_bDriverStarted for Finish to end.
bool VirtualUser::Prepare()
{
    const CTestDefinition& test = m_Shared.test;
    m_TestParms.CopyProfile(&m_Shared.profile);
    m_TestParms.SetUserID(m_nUser);
    m_TestParms.SetRunID(test.m_nRunID);
    m_TestParms.SetNumberOfIterations(m_Plan.iterations);
    m_TestParms.SetUserLoad(test.m_nUsers);
    m_TestParms.SetMaxUserLoad(test.m_nUsers);

    if (!m_Driver.Load(m_TestParms.GetProfile())) {
        Fail(PDNGetVendorDLLError());
        return false;
    }
    CDriverBase* pDriver = m_Driver.Get();
    pDriver->m_pNextHandler = &m_ErrorHandler;
    // Published before connecting, so that a stop can reach a connection attempt that hangs.
    Publish(pDriver);
    pDriver->UpdateTestParms(&m_TestParms);
    pDriver->SetNode();
    // A stop signalled before the driver was published found nothing to tell, so the flag is read
    // once more before connecting.
    if (m_Shared.StopRequested())
        return false;
    if (!pDriver->ConnectDriver(&m_TestParms)) {
        // A stop ends the connecting: the user just ends.
        if (m_Shared.StopRequested())
            return false;
        KXString text;
        text.Format(L"User %d could not connect to the database.", m_nUser);
        Fail(text);
        return false;
    }
    m_pEngine = KXCreateScriptEngine(&m_TestParms, KXString());
    if (!LoadBenchmarkJobs() || !CreateJobs())
        return false;

    // Set before the call, so that a driver whose PreBenchmark fails still gets its PostBenchmark
    // in Finish.
    m_bDriverStarted = true;
    if (!m_pDriver->PreBenchmark()) {
        // Cut short by the stop: the user just ends.
        if (m_Shared.StopRequested())
            return false;
        KXString text;
        text.Format(L"User %d: the driver could not start the run.", m_nUser);
        Fail(text);
        return false;
    }
    // The counter is a member because Finish ends just the jobs counted here. If the second of
    // three jobs fails, it stands at 2: the second and the first are ended, the third is left
    // alone.
    for (; m_nStarted < m_Jobs.size(); ++m_nStarted) {
        if (m_Shared.StopRequested())
            return false;
        CXact* job = m_Jobs[m_nStarted].xact;
        if (!job->PreBenchmark()) {
            ++m_nStarted;   // it still ends with PostBenchmark
            if (m_Shared.StopRequested())
                return false;
            KXString text;
            text.Format(L"User %d: the job '%s' could not start.", m_nUser, job->GetName());
            Fail(text);
            return false;
        }
    }
    return true;
}

bool VirtualUser::LoadBenchmarkJobs()
{
    if (!m_Plan.withBenchmark || !m_Shared.test.m_bBenchmark)
        return true;
    std::vector<CXact*> picked;
    KXString error;
    if (!PickBenchmarkJobs(m_Shared.test, m_Benchmark, picked, error)) {
        Fail(error);
        return false;
    }
    const std::vector<int>& weights = m_Shared.test.m_Benchmark.m_Weights;
    std::lock_guard<std::mutex> guard(m_CancelLock);
    for (size_t i = 0; i < picked.size(); ++i) {
        // Jobs beyond the end of the weights list keep the weight they came with.
        if (i < weights.size())
            picked[i]->SetWeight(weights[i]);
        Job job;
        job.xact = picked[i];
        m_Jobs.push_back(std::move(job));
    }
    return true;
}

// Needs LoadBenchmarkJobs to have run: its jobs stand first in m_Jobs, the SQL jobs follow, and
// the loop at the end sets up both kinds. The lock is held throughout, so a cancel waits until the
// jobs are complete.
bool VirtualUser::CreateJobs()
{
    const CTestDefinition& test = m_Shared.test;
    std::lock_guard<std::mutex> guard(m_CancelLock);
    for (const CJobDefinition& def : *m_Plan.jobs) {
        KXString error;
        CXact* xact = CreateJob(def, error);
        if (!xact) {
            Fail(error);
            return false;
        }
        Job job;
        job.xact = xact;
        job.owned.reset(xact);
        m_Jobs.push_back(std::move(job));
    }

    PDNBenchmark* bench = m_Benchmark.GetBenchmark();
    CBenchmarkProperties properties;
    properties.SetScale(test.m_dScale);
    properties.SetRefreshFromScale(test.m_dRefreshScale);
    properties.SetRefreshToScale(test.m_dRefreshToScale);
    if (bench)
        properties.SetBenchmarkID(bench->GetBenchmarkID());
    // The refresh fractions are the refresh jobs': a load job the runner
    // runs is an ordinary load (a refresh hands its own to the loader it runs).
    CBenchmarkProperties loadProperties = properties;
    loadProperties.SetRefreshFromScale(0.0);
    loadProperties.SetRefreshToScale(0.0);
    // With several sets the users take consecutive ones: starting from set 1, user 3 gets 1 + 3 -
    // 1 = 3. Otherwise all use set 1.
    const int setNumber = test.m_Benchmark.m_nSetCount > 1 ? test.m_Benchmark.m_nSetNumber + m_nUser - 1 : 1;
    m_MixRandom.Seed(UserSeed(test.m_nRunID, m_nUser, 0));
    for (size_t j = 0; j < m_Jobs.size(); ++j) {
        Job& job = m_Jobs[j];
        CXact* xact = job.xact;
        // Every user draws its own inputs.
        xact->m_Random.Seed(UserSeed(test.m_nRunID, m_nUser, j + 1));
        xact->SetBenchmark(job.owned ? nullptr : bench);
        xact->SetDriver(m_pDriver);
        xact->SetScriptEngine(m_pEngine.get());
        xact->InitializeForTest(m_Shared.testEvent, m_nUser, 0, 0);
        xact->SetBenchmarkProperties(xact->GetTransactionType() == LOAD_TABLE ? loadProperties : properties);
        xact->SetUserID(m_nUser);
        xact->SetUserLoad(test.m_nUsers);
        xact->SetMaxUserLoad(test.m_nUsers);
        xact->SetRunID(test.m_nRunID);
        xact->SetVirtualStationID(1);
        xact->SetXactSetNumber(setNumber);
        xact->SetXactSetCount(test.m_Benchmark.m_nSetCount);
        // A stream per job, on the heap, so the address handed to the job holds for as long as its
        // entry in m_Jobs.
        if (test.m_bOutputResults) {
            job.results.reset(new ResultStream);
            xact->SetResultsFile(&job.results->Stream());
            xact->SetOutputResults(TRUE);
        }
        m_TestParms.GetXactList().Add(xact);
    }
    return true;
}

// A count or duration of 0 sets no limit. The deadline is measured from the gate's opening, not
// from this user's own start, and is not looked at between the jobs of an iteration: one begun in
// time goes on past it.
void VirtualUser::Iterate()
{
    const Clock::time_point deadline =
        m_Plan.duration > 0 ? m_Shared.StartTime() + std::chrono::duration_cast<Clock::duration>(
                                                         std::chrono::duration<double>(m_Plan.duration))
                            : Clock::time_point::max();
    for (long long i = 0;; ++i) {
        if (m_Shared.StopRequested() || (m_Plan.iterations > 0 && i >= m_Plan.iterations) ||
            Clock::now() >= deadline)
            break;
        m_pDriver->PreIteration();
        // Counted when every job of it ran to its end: the stop cut none
        // short, nor came before one.
        bool whole = true;
        if (m_Shared.test.m_bMix) {
            whole = RunJob(PickJob());
        } else {
            size_t j = 0;
            // RunJob stands before "&& whole" so that a job still runs when an earlier one was not
            // whole.
            for (; j < m_Jobs.size() && !m_Shared.StopRequested() && KeepsConnection(); ++j)
                whole = RunJob(static_cast<int>(j)) && whole;
            // Falling out of the loop early leaves j short: 2 of 3 jobs run gives j = 2, and the
            // iteration is not counted.
            whole = whole && j == m_Jobs.size();
        }
        m_pDriver->PostIteration();
        // The loop above asks before a job, not after the last one, which may have lost the
        // connection.
        if (!KeepsConnection())
            break;
        if (whole)
            ++m_nIterations;
        if (m_Shared.StopRequested())
            break;
        // No wait after the last iteration.
        if (m_Plan.iterations <= 0 || i + 1 < m_Plan.iterations)
            Think(deadline);
    }
}

// Waits on the event that RequestStop sets, so a stop ends the thinking at once.
void VirtualUser::Think(Clock::time_point deadline)
{
    const int thinkTime = m_Shared.test.m_nThinkTime;
    if (thinkTime <= 0)
        return;
    const Clock::time_point now = Clock::now();
    if (now >= deadline)
        return;
    long long wait = thinkTime;
    if (deadline != Clock::time_point::max()) {
        // Up to the deadline, rounded up so the user wakes at or after it.
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
        // left is in microseconds and wait in milliseconds: with 1500 left, (1500 + 999) / 1000 =
        // 2, where plain division would give 1 and wake the user in time for another iteration.
        wait = std::min<long long>(wait, (left + 999) / 1000);
    }
    KXWaitForEvent(m_Shared.testEvent, static_cast<unsigned long>(wait));
    // Thinking is the run's: it ends at the deadline or the stop.
    m_LastEnd = Clock::now();
}

// False means that the user has failed and must end. After the stop a lost connection still gives
// true: no reconnect is tried, and the callers' own stop tests end the loop.
bool VirtualUser::KeepsConnection()
{
    if (m_bFailed.load())
        return false;
    if (m_pDriver->m_bConnected || m_Shared.StopRequested())
        return true;
    // The loss's own message, before the reconnect's.
    KXString reason = m_pDriver->GetLastErrorMessage();
    reason.Trim();
    m_pDriver->Reconnect();
    if (m_pDriver->m_bConnected)
        return true;
    KXString text;
    text.Format(L"User %d lost its connection to the database: %s", m_nUser,
                reason.IsEmpty() ? KXString(L"the connection was not restored.") : reason);
    Fail(text);
    return false;
}

// Draws a number up to the sum of the weights and takes them off in turn until nothing is left.
// Weights 5, 1 and 4 sum to 10; a draw of 6 leaves 1, then 0, which picks the second job. A weight
// below 1 counts as 1.
int VirtualUser::PickJob()
{
    long total = 0;
    for (const Job& job : m_Jobs)
        total += std::max(job.xact->GetWeight(), 1);
    long draw = m_MixRandom.GetRandom(1L, total);
    for (size_t j = 0; j + 1 < m_Jobs.size(); ++j) {
        draw -= std::max(m_Jobs[j].xact->GetWeight(), 1);
        if (draw <= 0)
            return static_cast<int>(j);
    }
    return static_cast<int>(m_Jobs.size()) - 1;
}

// Tells whether the job ran its course, not whether it succeeded: a job that failed by itself is
// recorded as a failure and still returns true. False means that the stop got in its way.
bool VirtualUser::RunJob(int index)
{
    Job& job = m_Jobs[index];
    CXact* xact = job.xact;
    long long errorsBefore = m_ErrorHandler.Errors();
    if (!xact->PreIteration()) {
        m_LastEnd = Clock::now();
        if (!FailedBeforeStop(errorsBefore, m_LastEnd))
            return false;
        Record(index, false, 0.0, 0.0);
        return true;
    }
    CTimer& timer = xact->GetTimer();
    // Clears the previous execution's time, so the timer read below belongs to this one.
    timer.Reset();
    CUserXact* scenario = xact->IsUserXact() ? wxDynamicCast(xact, CUserXact) : nullptr;
    // Taken before Execute, so that any difference afterwards belongs to this execution.
    const StopMarks marks = MarkExecution();
    const Clock::time_point begin = Clock::now();
    if (scenario)
        m_pDriver->PreUserSession(scenario);
    bool ok = xact->Execute() != FALSE;
    if (scenario)
        m_pDriver->PostUserSession();
    m_LastEnd = Clock::now();
    // What the user waited: the whole execution, its preparation and script
    // evaluation included, whatever the job's own timer measured.
    const double execution = std::chrono::duration<double, std::milli>(m_LastEnd - begin).count();

    // The job's own timer: the response time it recorded, else its elapsed
    // time; the execution's time when it ran none.
    double own = execution;
    // A response time of 0 counts as not recorded: with 0 and 12 ms elapsed, the job's own time is
    // 12 ms.
    if (timer.HasEnded() || timer.IsRunning())
        own = timer.GetResponseTime() > 0.0 ? timer.GetResponseTime() : timer.GetElapsedTime();
    // An execution that reports success may still have been cut short, so both outcomes are
    // tested, each in its own way.
    const bool cut = ok ? CutShortByStop(marks, m_LastEnd) : !FailedBeforeStop(marks.errors, m_LastEnd);
    // An execution in no figure has no page either. The execution is
    // counted before its page is handed over, which may wait for the
    // console: it is in the figures of the moment it ended.
    std::string page;
    if (!cut) {
        // Before Record, so that an execution whose page was lost is counted as failed.
        if (job.results && !TakePage(job, page))
            ok = false;
        Record(index, ok, own, execution);
        if (!page.empty())
            SendPage(job, index, std::move(page));
    }
    // The text of a cut execution was not taken above; left here, it would turn up in the next
    // page.
    if (job.results)
        job.results->Clear();

    bool whole = !cut;
    errorsBefore = m_ErrorHandler.Errors();
    // A failure here that came before the stop adds to the failures without adding an execution;
    // one due to the stop only makes the job not whole.
    if (!xact->PostIteration()) {
        if (FailedBeforeStop(errorsBefore, Clock::now()))
            ++m_nFailures;
        else
            whole = false;
    }
    m_ErrorHandler.PassRepeats(false);
    return whole;
}

// On false the page is empty, so RunJob sends nothing, and the loss has been reported as an error.
bool VirtualUser::TakePage(Job& job, std::string& page)
{
    ResultStream& results = *job.results;
    page = results.TakeText();
    if (!results.Lost())
        return true;
    page = std::string();
    KXString error;
    error.Format(L"The result of the job '%s' could not be kept: the agent ran out of memory.", job.xact->GetName());
    m_ErrorHandler.ReportFault(ERROR_LEVEL, error);
    return false;
}

void VirtualUser::SendPage(Job& job, int index, std::string page)
{
    // Caught here so that it does not reach Guarded, which would end the user over one page.
    try {
        m_Shared.ReportResultText(m_nUser, index, m_Plan.setup, std::move(page));
    } catch (const std::bad_alloc&) {
        // Counted already: the page is lost, and the run fails with the error.
        KXString error;
        error.Format(L"The result page of the job '%s' could not be sent: the agent ran out of memory.",
                     job.xact->GetName());
        m_ErrorHandler.ReportFault(ERROR_LEVEL, error);
    }
}

void VirtualUser::Record(int job, bool ok, double ownTimerMs, double executionMs)
{
    // Counted with its tally: a report sees both or neither.
    std::lock_guard<std::mutex> guard(m_TallyLock);
    ++m_nExecutions;
    if (!ok)
        ++m_nFailures;
    if (!m_Plan.reportTimings)
        return;
    // Made at the first recorded execution, for all jobs at once, so any later index fits.
    if (m_Tallies.size() <= static_cast<size_t>(job))
        m_Tallies.resize(m_Jobs.size());
    m_Tallies[static_cast<size_t>(job)].Add(ok, kxmeasure::MsToNs(ownTimerMs), kxmeasure::MsToNs(executionMs));
}

// Counts are kept rather than flags, as the driver and the handler go on counting over the user's
// whole life.
VirtualUser::StopMarks VirtualUser::MarkExecution() const
{
    return StopMarks{m_pDriver->m_bConnected != 0, m_pDriver->EndedByStopCount(), m_ErrorHandler.FailuresAfterStop(),
                     m_ErrorHandler.Errors()};
}

// Ending after the stop's moment is not enough; there must be a trace of the stop: a statement the
// driver says it ended, a connection that was there and is gone, or a failure after the stop.
// Without one the execution counts in full.
bool VirtualUser::CutShortByStop(const StopMarks& before, Clock::time_point end) const
{
    if (end < m_Shared.StopMoment())
        return false;
    return m_pDriver->EndedByStopCount() != before.endedByStop || (before.connected && !m_pDriver->m_bConnected) ||
           m_ErrorHandler.FailuresAfterStop() != before.failures;
}

// Called by another thread while the user runs. The tallies are merged and cleared under Record's
// lock, so an execution falls into one interval only, and the execution count read with them
// matches.
void VirtualUser::TakeTallies(std::vector<kxmeasure::JobTally>& into, CTestProgress& totals)
{
    std::lock_guard<std::mutex> guard(m_TallyLock);
    if (into.size() < m_Tallies.size())
        into.resize(m_Tallies.size());
    for (size_t j = 0; j < m_Tallies.size(); ++j) {
        if (m_Tallies[j].Count() == 0)
            continue;
        // The octaves stay with the user for its next executions.
        into[j].Merge(m_Tallies[j]);
        m_Tallies[j].Clear();
    }
    AddCounts(totals);
}

// Adds to what is there, so the caller can sum over users. The counts run from the user's start,
// not from the last interval.
void VirtualUser::AddCounts(CTestProgress& totals) const
{
    totals.m_nUsersRunning += Running() ? 1 : 0;
    totals.m_nIterations += Iterations();
    totals.m_nExecutions += Executions();
    totals.m_nFailures += Failures();
    totals.m_nErrors += Errors();
}

// Ends what Prepare started, in reverse: the jobs from the last one back, then the driver's run.
// The driver is unloaded last, since the jobs were handed a pointer to it.
void VirtualUser::Finish()
{
    while (m_nStarted > 0) {
        CXact* job = m_Jobs[--m_nStarted].xact;
        const long long errorsBefore = m_ErrorHandler.Errors();
        if (!job->PostBenchmark() && FailedBeforeStop(errorsBefore, Clock::now()))
            ++m_nFailures;
    }
    if (m_bDriverStarted)
        m_pDriver->PostBenchmark();
    m_bDriverStarted = false;
    {
        // SignalStop walks this list from another thread. SQL jobs are deleted here, while
        // benchmark jobs are merely forgotten and go with the benchmark below.
        std::lock_guard<std::mutex> guard(m_CancelLock);
        m_Jobs.clear();
    }
    m_TestParms.GetXactList().RemoveAll();
    m_Benchmark.Unload();
    m_pEngine.reset();
    // Waits for a cancel that holds the lock and turns later ones away before the driver is
    // unloaded.
    Publish(nullptr);
    m_Driver.Unload();
}

}  // namespace kxrun
