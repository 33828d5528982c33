/*
 * Holds back repeats of recent messages and passes them on as counts. Add either forwards a record
 * or counts it; Summarise turns a count into a record, called from Add, Tick or Flush. m_nPending
 * is kept equal to the sum of all repeats, which lets Tick and Flush return at once when nothing
 * is held. A count whose message stops coming goes out only through a later Tick, Flush or new
 * message. No lock is taken, and forward must not call back into the object, as m_Recent may be in
 * the middle of a loop.
 */
#include "KXRepeatedMessages.h"

#include <algorithm>

namespace kxrun {

RepeatedMessages::RepeatedMessages(Forward forward, Clock::duration interval)
    : m_Forward(std::move(forward)), m_Interval(interval), m_nPending(0)
{
}

bool RepeatedMessages::Same(const CError& a, const CError& b)
{
    return a.m_eErrorLevel == b.m_eErrorLevel && a.m_szErrorNumber == b.m_szErrorNumber &&
           a.m_szErrorMessage == b.m_szErrorMessage && a.m_szErrorLocation == b.m_szErrorLocation &&
           a.m_szErrorSeverity == b.m_szErrorSeverity;
}

void RepeatedMessages::Summarise(Recent& recent, Clock::time_point now)
{
    if (recent.repeats == 0)
        return;
    CError summary = recent.record;
    // The count ends the message's text: blanks and line ends at its end go.
    std::wstring text = summary.m_szErrorMessage.wx().ToStdWstring();
    // For a text of blanks only, the search gives npos, and npos + 1 is 0, so the whole text goes.
    text.erase(text.find_last_not_of(L" \t\r\n") + 1);
    summary.m_szErrorMessage = KXString(text) + L" (repeated " +
                               GroupedNumber(static_cast<unsigned long long>(recent.repeats)) +
                               (recent.repeats == 1 ? L" time)" : L" times)");
    m_nPending -= recent.repeats;
    recent.repeats = 0;
    recent.lastOut = now;
    m_Forward(summary);
}

void RepeatedMessages::Add(const CError& record, Clock::time_point now)
{
    auto found = std::find_if(m_Recent.begin(), m_Recent.end(), [&](const Recent& r) { return Same(r.record, record); });
    if (found != m_Recent.end()) {
        found->lastSeen = now;
        // With an interval of 1 s: a message out at 0 s and repeated at 0.2, 0.5 and 1.1 s goes on
        // at 1.1 s as "repeated 3 times"; the next, at 2.5 s, finds no count held and goes on as
        // it is.
        if (found->repeats == 0 && now - found->lastOut >= m_Interval) {
            found->lastOut = now;
            CError copy = record;
            m_Forward(copy);
            return;
        }
        ++found->repeats;
        ++m_nPending;
        if (now - found->lastOut >= m_Interval)
            Summarise(*found, now);
        return;
    }
    // A new message: the counts so far go first.
    Flush(now);
    // The flush has set every count to 0, so dropping the message seen longest ago loses no
    // repeats and leaves m_nPending right.
    if (m_Recent.size() >= kRecent) {
        auto oldest = std::min_element(m_Recent.begin(), m_Recent.end(),
                                       [](const Recent& a, const Recent& b) { return a.lastSeen < b.lastSeen; });
        m_Recent.erase(oldest);
    }
    m_Recent.push_back(Recent{record, 0, now, now});
    CError copy = record;
    m_Forward(copy);
}

void RepeatedMessages::Tick(Clock::time_point now)
{
    if (m_nPending == 0)
        return;
    for (Recent& recent : m_Recent)
        if (recent.repeats > 0 && now - recent.lastOut >= m_Interval)
            Summarise(recent, now);
}

void RepeatedMessages::Flush(Clock::time_point now)
{
    if (m_nPending == 0)
        return;
    for (Recent& recent : m_Recent)
        Summarise(recent, now);
}

KXString GroupedNumber(unsigned long long n)
{
    std::wstring digits = std::to_wstring(n);
    // "1234567" has 7 digits: commas go in at 4 and then at 1, giving "1,234,567"; three digits or
    // fewer get none.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), 1, L',');
    return KXString(digits);
}

}  // namespace kxrun
