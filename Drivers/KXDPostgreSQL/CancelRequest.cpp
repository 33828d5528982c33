/*
 * Runs libpq's blocking cancel call on a separate thread and hands the outcome back through a
 * shared Pending. Attach and Send meet under m_Lock, which is never held across the network call,
 * while each request guards its result with its own lock. Shared ownership lets a late request
 * finish after Attach has replaced the cancel object.
 */
#include "CancelRequest.h"

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>

namespace kxpg {

namespace {

const std::chrono::seconds kAnswerWait(1);

// Keeps this library loaded to the end of the process: a thread still runs
// its code.
void KeepLoaded()
{
    Dl_info info;
    // RTLD_NOLOAD adds a reference to the library already in memory, and RTLD_NODELETE pins it, so
    // the handle needs no closing.
    if (dladdr(reinterpret_cast<void*>(&KeepLoaded), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

// One request on its way, shared by the caller and the thread that sends it.
struct CancelRequest::Pending {
    std::shared_ptr<PGcancel> cancel;
    std::mutex lock;
    std::condition_variable answered;
    bool done = false;
    bool sent = false;
    std::string error;

    void Run()
    {
        char buffer[256] = "";
        const bool ok = PQcancel(cancel.get(), buffer, sizeof buffer) != 0;
        // Locked only after PQcancel returns; held earlier, it would block Done and the timed wait
        // in Send.
        std::lock_guard<std::mutex> guard(lock);
        sent = ok;
        error = buffer;
        done = true;
        answered.notify_all();
    }
    bool Done()
    {
        std::lock_guard<std::mutex> guard(lock);
        return done;
    }
};

void CancelRequest::Attach(PGconn* pConnection)
{
    std::shared_ptr<PGcancel> next;
    if (PGcancel* cancel = pConnection ? PQgetCancel(pConnection) : nullptr)
        next.reset(cancel, [](PGcancel* p) { PQfreeCancel(p); });
    // Declared after next, so the lock is released before the old cancel object is.
    std::lock_guard<std::mutex> guard(m_Lock);
    m_pCancel.swap(next);
    m_pPending.reset();
}

bool CancelRequest::Send(std::string& error)
{
    auto pending = std::make_shared<Pending>();
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (!m_pCancel)
            return true;
        if (m_pPending && !m_pPending->Done()) {
            error = "the server has not answered the previous cancel request yet";
            return false;
        }
        pending->cancel = m_pCancel;
    }
    std::thread sender;
    try {
        sender = std::thread([pending] { pending->Run(); });
    } catch (const std::system_error& e) {
        error = std::string("no thread for the cancel request: ") + e.what();
        return false;
    }
    std::unique_lock<std::mutex> lock(pending->lock);
    // The predicate covers an answer that came before the wait began.
    if (pending->answered.wait_for(lock, kAnswerWait, [&] { return pending->done; })) {
        lock.unlock();
        sender.join();
        if (!pending->sent)
            error = pending->error;
        return pending->sent;
    }
    lock.unlock();
    KeepLoaded();
    sender.detach();
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        // If Attach ran meanwhile, the old request must not hold up cancels for the new
        // connection.
        if (m_pCancel == pending->cancel)
            m_pPending = pending;
    }
    error = "the server did not answer the cancel request within a second";
    return false;
}

}  // namespace kxpg
