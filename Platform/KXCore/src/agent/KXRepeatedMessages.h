// A user's messages with their repeats counted instead of passed on one by
// one: a job that fails thousands of times a second writes its message once
// and then a count of it about once a second.
#pragma once

#include "KXError.h"

#include <chrono>
#include <functional>
#include <vector>

namespace kxrun {

class RepeatedMessages {
public:
    typedef std::chrono::steady_clock Clock;
    typedef std::function<void(CError&)> Forward;

    // forward passes a record on; interval is the least time between two
    // records of one message.
    explicit RepeatedMessages(Forward forward, Clock::duration interval = std::chrono::seconds(1));

    // A message that is not among the last few is passed on at once, after
    // the counts of the repeats held so far. A repeat of one of them is
    // counted; its count goes on as "<text> (repeated 41,690 times)" once
    // the interval has passed since that message last went on. A repeat
    // that comes after a quiet interval goes on as it is.
    void Add(const CError& record, Clock::time_point now);
    // Passes on the counts whose interval has passed.
    void Tick(Clock::time_point now);
    // Passes on every count held.
    void Flush(Clock::time_point now);

    // Messages remembered at most.
    static const size_t kRecent = 8;

private:
    struct Recent {
        CError record;
        long long repeats;              // counted, not passed on yet
        Clock::time_point lastOut;      // the message or its count last went on
        Clock::time_point lastSeen;
    };
    static bool Same(const CError& a, const CError& b);
    void Summarise(Recent& recent, Clock::time_point now);

    Forward m_Forward;
    Clock::duration m_Interval;
    std::vector<Recent> m_Recent;
    long long m_nPending;               // repeats held over all messages
};

// "41,690".
KXString GroupedNumber(unsigned long long n);

}  // namespace kxrun
