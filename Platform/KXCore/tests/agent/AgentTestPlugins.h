// What the runner tests' driver and benchmark plug-ins record, read by the
// tests through the plug-ins' exported statistics.
#pragma once

#include "KXTypes.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

struct AgentFakeDriverStats {
    std::atomic<int> created{0};
    std::atomic<int> connected{0};
    std::atomic<int> loggedOff{0};
    std::atomic<int> destroyed{0};
    std::atomic<int> cancels{0};
    // The server of this user (none when 0) answers cancel requests only
    // once they are released.
    std::atomic<int> holdCancelsOfUser{0};
    std::atomic<bool> releaseCancels{false};
    // Bit u: the server answered a cancel request of user u.
    std::atomic<unsigned long long> cancelledUsers{0};
    std::mutex lock;
    std::vector<std::wstring> journal;     // every driver's journal at its end

    void Reset()
    {
        created = connected = loggedOff = destroyed = cancels = 0;
        holdCancelsOfUser = 0;
        releaseCancels = false;
        cancelledUsers = 0;
        std::lock_guard<std::mutex> guard(lock);
        journal.clear();
    }
};

// One execution of a benchmark job: what the job saw of its run.
struct AgentBenchRecord {
    const void* benchmark;
    const void* job;
    int jobID, user, userLoad, setNumber, setCount;
    double scale;
    double refreshScale;
    double refreshToScale;
    long draw;             // from the job's random generator
};

struct AgentFakeBenchStats {
    std::mutex lock;
    std::vector<AgentBenchRecord> records;
};

typedef AgentFakeDriverStats* (*PFN_AgentFakeDriverStats)();
typedef AgentFakeBenchStats* (*PFN_AgentFakeBenchStats)();
