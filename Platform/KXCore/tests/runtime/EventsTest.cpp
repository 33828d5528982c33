/*
 * Drives the event handles, the log events and their handlers, and the masking of secrets. Making
 * a temporary CBaseEvent is what raises an event: its text goes to the log file and to each
 * advised handler, whose OnEvent runs inside that expression on the raising thread. The event
 * manager, the log path, the settings and the secrets are shared by the whole process. A test that
 * advises a handler on its stack therefore has to unadvise it before it returns, and changed paths
 * are put back at the end. The threaded tests hold a handler inside OnEvent to see what Unadvise
 * and other threads do meanwhile.
 */
#include "KXEvents.h"
#include "KXSettings.h"

#include "ServicesTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

TEST(KXEvent, WaitTimesOutAndSeesASetFromAnotherThread)
{
    // The second argument asks for manual reset, the third for an event that starts unset, so both
    // timed waits below must run out.
    KXEvent ev = KXCreateEvent(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(KXWaitForEvent(ev, 0), KX_WAIT_TIMEOUT);
    EXPECT_EQ(KXWaitForEvent(ev, 20), KX_WAIT_TIMEOUT);

    // The delay lets the main thread normally enter its wait first. If the set comes earlier the
    // wait still ends, because a manual reset event stays set.
    std::thread setter([ev] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        KXSetEvent(ev);
    });
    EXPECT_EQ(KXWaitForEvent(ev, KX_INFINITE), KX_WAIT_OBJECT_0);
    setter.join();
    // Manual reset: it stays set until reset.
    EXPECT_EQ(KXWaitForEvent(ev, 0), KX_WAIT_OBJECT_0);
    EXPECT_TRUE(KXResetEvent(ev));
    EXPECT_EQ(KXWaitForEvent(ev, 0), KX_WAIT_TIMEOUT);
    EXPECT_TRUE(KXCloseEvent(ev));
}

TEST(KXEvent, AutoResetReleasesOneWaitPerSet)
{
    // Auto reset and set from the start: the first wait takes the signal and the second finds
    // none.
    KXEvent ev = KXCreateEvent(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(KXWaitForEvent(ev, 0), KX_WAIT_OBJECT_0);
    EXPECT_EQ(KXWaitForEvent(ev, 0), KX_WAIT_TIMEOUT);
    KXSetEvent(ev);
    // The event is already set, so the 1000 is just an upper bound and not a time the test spends.
    EXPECT_EQ(KXWaitForEvent(ev, 1000), KX_WAIT_OBJECT_0);
    EXPECT_EQ(KXWaitForEvent(ev, 0), KX_WAIT_TIMEOUT);
    KXCloseEvent(ev);
    // A null handle must give a result of its own, so that a caller can tell it from a timeout.
    EXPECT_EQ(KXWaitForEvent(nullptr, 0), KX_WAIT_FAILED);
    EXPECT_FALSE(KXSetEvent(nullptr));
}

// Keeps copies of level and text, since the event is a temporary that is gone after the call. The
// vector has no lock: use this handler just for events raised on the test's own thread.
struct Recorder : CEventHandler {
    void OnEvent(const CBaseEvent& e) override { seen.push_back({e.GetLevel(), e.GetText().ToUTF8()}); }
    std::vector<std::pair<int, std::string>> seen;
};

TEST(CBaseEvent, LogsALineAndReachesAdvisedHandlers)
{
    ServicesTempDir dir;
    const std::string log = dir / "logs/test.log";   // the folder is made
    KXSetLogFilePath(log);
    Recorder recorder;
    GetEventManager()->Advise(&recorder);
    GetEventManager()->Advise(&recorder);   // once only
    CBaseEvent(2, L"disk almost full\r\nsecond line");
    CBaseEvent(7, KXString(L"odd level"));
    GetEventManager()->Unadvise(&recorder);
    CBaseEvent(1, L"after unadvise");

    // Two events reached one entry. Had the second Advise added another entry there would be four
    // records, and a handler still advised would also have got the last event.
    ASSERT_EQ(recorder.seen.size(), 2u);
    EXPECT_EQ(recorder.seen[0], std::make_pair(2, std::string("disk almost full\r\nsecond line")));
    EXPECT_EQ(recorder.seen[1].first, 7);

    const std::string text = ReadFileText(log);
    // Group 1 is the level, with a number after it where the level has no name, as in "LEVEL 7".
    // Group 2 is the positive number in brackets and group 3 the text up to the end of the line.
    const std::regex record(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} (\w+(?: -?\d+)?) +\[(\d+)\] (.*)$)");
    std::istringstream lines(text);
    std::vector<std::string> levels, texts;
    std::string line;
    // getline removes just the newline. A carriage return left over from the "\r\n" in the text
    // would stay at the end of the line and match neither branch.
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_match(line, m, record)) {
            levels.push_back(m[1]);
            texts.push_back(m[3]);
            EXPECT_GT(std::stol(m[2]), 0);
        } else {
            EXPECT_EQ(line, "\tsecond line");   // continuation of the first record
        }
    }
    // The third record shows that Unadvise stops the handler's calls but not the writing of the
    // log.
    EXPECT_EQ(levels, (std::vector<std::string>{"WARNING", "LEVEL 7", "INFO"}));
    EXPECT_EQ(texts, (std::vector<std::string>{"disk almost full", "odd level", "after unadvise"}));
    KXSetLogFilePath(KXString());
}

// A line the log file cannot take is dropped; the first of a run of them is
// said by a warning event, which the handlers get as any event.
TEST(CBaseEvent, ALogFileThatTakesNothingIsSaidOncePerRunOfFailures)
{
    ServicesTempDir dir;
    // A plain file stands where the path below needs a folder, so opening the log fails with "Not
    // a directory" whatever rights the user has.
    std::ofstream(dir / "file") << "x";
    const std::string bad = dir / "file/test.log";   // below a file: never opened
    Recorder recorder;
    GetEventManager()->Advise(&recorder);
    KXSetLogFilePath(bad);
    CBaseEvent(1, L"first");
    CBaseEvent(1, L"second");
    EXPECT_NE(KXGetLogFileFailure().ToUTF8().find(bad), std::string::npos);
    KXSetLogFilePath(dir / "test.log");
    // A line that gets written ends the run of failures and clears the failure text, which is why
    // "third" earns a new warning below.
    CBaseEvent(1, L"written");
    EXPECT_TRUE(KXGetLogFileFailure().IsEmpty());
    KXSetLogFilePath(bad);
    CBaseEvent(1, L"third");
    GetEventManager()->Unadvise(&recorder);
    KXSetLogFilePath(KXString());

    std::vector<std::string> texts;
    for (const auto& e : recorder.seen)
        texts.push_back(e.first == 2 ? "warning" : e.second);
    // The event itself comes before the warning its failure causes. "second" has no warning
    // because its run was already reported, and the warning causes no further one, though the log
    // cannot be written then either.
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "warning", "second", "written", "third", "warning"}));
    // Record 1 is the first warning. It must carry the system's reason, not just the fact of the
    // failure.
    EXPECT_NE(recorder.seen[1].second.find("cannot be written (Not a directory)"), std::string::npos)
        << recorder.seen[1].second;
    // A dropped line does not end up in the file that was in use before.
    EXPECT_EQ(ReadFileText(dir / "test.log").find("third"), std::string::npos);
}

// A handler that waits holds up no other thread's events, and once
// Unadvise returns no call to the handler is in progress.
TEST(CEventManager, AHandlerThatWaitsHoldsUpNoOneAndIsWaitedForWhenUnadvised)
{
    // Holds the calling thread inside OnEvent until the test sets released. The two plain flags
    // belong to lock; ended is atomic because the unadvising thread reads it without the lock.
    struct Waiting : CEventHandler {
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false, released = false;
        std::atomic<bool> ended{false};
        void OnEvent(const CBaseEvent& e) override
        {
            // Other texts pass straight through. Without this the second thread's event would
            // block in the handler itself and say nothing about the manager.
            if (e.GetText() != KXString(L"wait"))
                return;
            std::unique_lock<std::mutex> guard(lock);
            entered = true;
            changed.notify_all();
            // The wait gives up the lock while it sleeps, so the test can take it to set released.
            changed.wait(guard, [&] { return released; });
            // Set as the last step of the call, so an Unadvise that returns too early still reads
            // false.
            ended = true;
        }
    } waiting;
    GetEventManager()->Advise(&waiting);
    std::thread caller([] { CBaseEvent(1, L"wait"); });
    {
        std::unique_lock<std::mutex> guard(waiting.lock);
        // The call must be known to be in progress before the other event is raised. The time
        // limit turns a handler that is not called into a failure instead of a hang.
        ASSERT_TRUE(waiting.changed.wait_for(guard, std::chrono::seconds(30), [&] { return waiting.entered; }));
    }
    auto other = std::async(std::launch::async, [] { CBaseEvent(1, L"another thread's event"); });
    EXPECT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "an event waited for another thread's handler";
    std::atomic<bool> endedAtReturn{false};
    std::thread unadvising([&] {
        GetEventManager()->Unadvise(&waiting);
        endedAtReturn = waiting.ended.load();
    });
    // Gives Unadvise time to start and to meet the call still held. On a slow machine it may start
    // later; the test then passes but proves less.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        // The flag changes under the lock so that the handler cannot check it, miss the
        // notification and then sleep for good.
        std::lock_guard<std::mutex> guard(waiting.lock);
        waiting.released = true;
        waiting.changed.notify_all();
    }
    unadvising.join();
    caller.join();
    EXPECT_TRUE(endedAtReturn.load()) << "Unadvise returned while the handler was still called";
}

// A handler that unadvised and advised itself anew while it was called:
// Unadvise waits for that call too, not only for those of its new entry.
TEST(CEventManager, ACallOfAHandlerAdvisedAnewIsWaitedForWhenUnadvised)
{
    // On "readvise" it unadvises and advises itself again, then waits; on
    // "hold" it waits. Each wait ends when the test releases it.
    struct Readvising : CEventHandler {
        // The lock guards the four flags, and both calls of the handler share it with the one
        // condition variable.
        std::mutex lock;
        std::condition_variable changed;
        bool readvised = false, holding = false, releaseReadvise = false, releaseHold = false;
        std::atomic<int> ended{0};
        void OnEvent(const CBaseEvent& e) override
        {
            const bool readvise = e.GetText() == KXString(L"readvise");
            if (!readvise && e.GetText() != KXString(L"hold"))
                return;
            if (readvise) {
                // This runs inside a call of the same handler, so Unadvise must not wait for that
                // call here: it would wait for itself, and readvised would not be set.
                GetEventManager()->Unadvise(this);
                GetEventManager()->Advise(this);
            }
            std::unique_lock<std::mutex> guard(lock);
            (readvise ? readvised : holding) = true;
            changed.notify_all();
            // Two calls can sleep here at once, each for its own flag. The wake-ups use notify_all
            // because a single one could reach the wrong call.
            changed.wait(guard, [&] { return readvise ? releaseReadvise : releaseHold; });
            ++ended;
        }
        // A failed ASSERT returns from this function alone, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        void WaitUntil(bool& flag)
        {
            std::unique_lock<std::mutex> guard(lock);
            ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return flag; }));
        }
        void Release(bool& flag)
        {
            std::lock_guard<std::mutex> guard(lock);
            flag = true;
            changed.notify_all();
        }
    } handler;
    GetEventManager()->Advise(&handler);
    // The order matters: this call must have replaced its entry before "hold" is raised, so that
    // the second call runs on the new entry.
    std::thread readvising([] { CBaseEvent(1, L"readvise"); });
    ASSERT_NO_FATAL_FAILURE(handler.WaitUntil(handler.readvised));
    std::thread holding([] { CBaseEvent(1, L"hold"); });
    ASSERT_NO_FATAL_FAILURE(handler.WaitUntil(handler.holding));
    // Both calls are under way, one on the old entry, one on the new.
    std::atomic<bool> returned{false};
    std::atomic<int> endedAtReturn{-1};
    std::thread unadvising([&] {
        GetEventManager()->Unadvise(&handler);
        // The count is taken before returned is set, so it shows how many calls had ended when
        // Unadvise came back.
        endedAtReturn = handler.ended.load();
        returned = true;
    });
    // The new entry's call ends first; the old entry's goes on.
    handler.Release(handler.releaseHold);
    // After the join the new entry's call is certainly over, and the call on the old entry is all
    // that can still hold Unadvise back.
    holding.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(returned.load()) << "Unadvise returned while the call of the old entry was still under way";
    handler.Release(handler.releaseReadvise);
    unadvising.join();
    readvising.join();
    EXPECT_EQ(endedAtReturn.load(), 2) << "Unadvise returned while a call of the handler was still under way";
}

// A call that ends by an exception (a handler out of memory) has ended:
// Unadvise does not wait for it.
TEST(CEventManager, AHandlerThatThrowsIsNotWaitedForWhenUnadvised)
{
    struct Throwing : CEventHandler {
        void OnEvent(const CBaseEvent&) override { throw std::bad_alloc(); }
    };
    // Leaked when Unadvise never returns: the thread that waits still uses it.
    Throwing* throwing = new Throwing;
    GetEventManager()->Advise(throwing);
    // The exception leaves through the expression that raised the event, on the raising thread.
    EXPECT_THROW(CBaseEvent(1, L"thrown at"), std::bad_alloc);
    // Shared with the thread, because a detached thread that hangs outlives this function and its
    // locals.
    auto unadvised = std::make_shared<std::promise<void>>();
    std::future<void> returned = unadvised->get_future();
    // Detached, since a join would hang the whole test program if Unadvise did not return.
    std::thread([throwing, unadvised] {
        GetEventManager()->Unadvise(throwing);
        unadvised->set_value();
    }).detach();
    // On failure the test leaves here, before the delete, and the handler stays valid for the
    // waiting thread.
    ASSERT_EQ(returned.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "Unadvise waits for a call that ended by an exception";
    delete throwing;
}

TEST(CAgentEventHandler, EchoesToStandardErrorAndWritesTheHeader)
{
    ServicesTempDir dir;
    PDNGetSettingsManager()->SetBaseDirPath(dir.path());
    PDNGetSettingsManager()->SetApplicationTitle(L"Corvane Agent");
    KXSetLogFilePath(KXString());
    // With no log path of its own set, the log lies in the base folder, so the base has to be set
    // first.
    EXPECT_EQ(KXGetLogFilePath().ToUTF8(), dir / "zrvcore.log");

    testing::internal::CaptureStderr();
    GetEventManager()->Advise(ZRVGetAgentEventHandler());
    ZRVGetAgentEventHandler()->WriteHeader();
    CBaseEvent(1, L"Initializing...");
    GetEventManager()->Unadvise(ZRVGetAgentEventHandler());
    CBaseEvent(1, L"not echoed");
    // Echoed text may still be on its way when the event call returns, so this comes before the
    // capture ends.
    EXPECT_TRUE(ZRVGetAgentEventHandler()->WaitWritten(10000));
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_NE(err.find("Corvane Agent"), std::string::npos) << err;
    EXPECT_NE(err.find("INFO"), std::string::npos) << err;
    EXPECT_NE(err.find("Initializing..."), std::string::npos) << err;
    EXPECT_EQ(err.find("not echoed"), std::string::npos) << err;
    const std::string text = ReadFileText(dir / "zrvcore.log");
    EXPECT_NE(text.find("Corvane Agent"), std::string::npos) << text;
    EXPECT_NE(text.find("not echoed"), std::string::npos) << text;
    PDNGetSettingsManager()->SetBaseDirPath(KXString());
}

// A text in UTF-8 (a result page) is masked as its wide form is, to the
// byte: every occurrence, left to right, of every secret registered.
TEST(LogSecrets, ATextInUTF8IsMaskedAsItsWideFormIs)
{
    // Chosen for the hard cases: a letter that takes two bytes in UTF-8, a secret that can overlap
    // itself, and a long one.
    const KXString secrets[] = {L"p\u00e4ss", L"aa", L"a-much-longer-secret"};
    for (const KXString& secret : secrets)
        KXAddLogSecret(secret);
    const char* texts[] = {
        "no secret at all",
        "<td>p\xc3\xa4ss</td><td>p\xc3\xa4ssp\xc3\xa4ss</td>",
        "aaaaa a-much-longer-secret aa",
        "\xe2\x82\xac p\xc3\xa4s p\xc3\xa4ss",
    };
    for (const char* text : texts) {
        const std::string masked = KXMaskLogSecretsUTF8(text);
        EXPECT_EQ(masked, KXMaskLogSecrets(KXString::FromUTF8(text)).ToUTF8()) << text;
        EXPECT_EQ(masked.find("p\xc3\xa4ss"), std::string::npos) << masked;
    }
    // Each match becomes eight asterisks whatever its length. In "aaa" the first two letters match
    // "aa", and the one left over stays.
    EXPECT_EQ(KXMaskLogSecretsUTF8("x p\xc3\xa4ss aaa"), "x ******** ********a");
    for (const KXString& secret : secrets)
        KXRemoveLogSecret(secret);
    // Removal takes effect at once, and it keeps these short secrets from masking the logs of
    // later tests.
    EXPECT_EQ(KXMaskLogSecretsUTF8("p\xc3\xa4ss"), "p\xc3\xa4ss");
}

}  // namespace
