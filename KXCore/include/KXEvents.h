// Wait events, and log events with the handlers that receive them.
#pragma once

#include "KXDateTime.h"
#include "KXString.h"

#include <memory>
#include <string>

// ---------------------------------------------------------------------------
// Wait events

typedef struct KXEvent_* KXEvent;

enum {
    KX_WAIT_OBJECT_0 = 0,       // the event is set
    KX_WAIT_TIMEOUT = 258,      // the time ran out first
    KX_WAIT_FAILED = -1,        // no event
};
const unsigned long KX_INFINITE = 0xFFFFFFFFUL;

// A new event: manualReset keeps it set until KXResetEvent, otherwise one
// successful wait resets it. attributes and name are not used.
KX_EXPORT KXEvent KXCreateEvent(void* attributes, BOOL manualReset, BOOL initialState, const wchar_t* name);
KX_EXPORT BOOL KXSetEvent(KXEvent ev);
KX_EXPORT BOOL KXResetEvent(KXEvent ev);
// Releases the event; waits in progress end with KX_WAIT_FAILED.
KX_EXPORT BOOL KXCloseEvent(KXEvent ev);
// Waits up to ms milliseconds (KX_INFINITE: no limit; 0: a poll).
KX_EXPORT int KXWaitForEvent(KXEvent ev, unsigned long ms);

// ---------------------------------------------------------------------------
// Log events

// Secrets kept out of the log: while a text is registered, every
// occurrence of it in a log event's text is replaced by "********" (before
// the event is written or handed to any handler). Registrations count: a
// text registered twice stays until removed twice. An empty text is
// ignored.
KX_EXPORT void KXAddLogSecret(const KXString& secret);
KX_EXPORT void KXRemoveLogSecret(const KXString& secret);
// text with the registered secrets masked.
KX_EXPORT KXString KXMaskLogSecrets(const KXString& text);
// The same of a text in UTF-8, taken over: handed back as it came when it
// holds no secret.
KX_EXPORT std::string KXMaskLogSecretsUTF8(std::string text);

// Levels: 1 information, 2 warning, 3 error, 4 critical.
class KX_EXPORT CBaseEvent {
public:
    // Writes the event to the log and hands it to the advised handlers.
    CBaseEvent(int level, const wchar_t* text);
    CBaseEvent(int level, const KXString& text);
    virtual ~CBaseEvent() {}

    int GetLevel() const { return m_nLevel; }
    const KXString& GetText() const { return m_szText; }
    const kxDateTime& GetTime() const { return m_Time; }
    long GetThreadID() const { return m_nThreadID; }

private:
    void Raise();

    int m_nLevel;
    KXString m_szText;
    kxDateTime m_Time;
    long m_nThreadID;
};

class KX_EXPORT CEventHandler {
public:
    virtual ~CEventHandler() {}
    virtual void OnEvent(const CBaseEvent& event) = 0;
};

// The handlers that receive every log event. A handler is called without
// the manager's lock held: handlers that wait hold up no other thread's
// events. Once Unadvise returns, no call to the handler is in progress but
// those of the calling thread itself.
class KX_EXPORT CEventManager {
public:
    CEventManager();
    ~CEventManager();
    void Advise(CEventHandler* handler);       // once per handler
    void Unadvise(CEventHandler* handler);
    void Dispatch(const CBaseEvent& event);

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

KX_EXPORT CEventManager* GetEventManager();

// The agent's handler: echoes every event to standard error. The agent's
// standard output and error are written by threads of their own, so a
// reader that pauses holds up no thread that logs; the lines it does not
// take wait in a bounded queue, beyond which they are dropped, and their
// number and the log file that has them are said once it takes lines
// again.
class KX_EXPORT CAgentEventHandler : public CEventHandler {
public:
    void OnEvent(const CBaseEvent& event) override;
    // Writes the start-up header (application title, time, process, host,
    // log file) to the log and to standard error.
    void WriteHeader();
    // Text for standard output or error alone, after what waits for it.
    void WriteStdOut(const std::string& text);
    void WriteStdErr(const std::string& text);
    // Waits up to ms for standard output and error to take what waits for
    // them; whether they did.
    bool WaitWritten(int ms);
};

KX_EXPORT CAgentEventHandler* ZRVGetAgentEventHandler();

// The log file. Without a path set, it is "zrvcore.log" in the settings
// manager's base folder.
// A line the file does not take whole (a full disk, the user's file-size
// limit) is dropped; the first of a run of such lines raises a warning
// event that says so.
KX_EXPORT void KXSetLogFilePath(const KXString& path);
KX_EXPORT KXString KXGetLogFilePath();
// Why the log's last line could not be written; empty when it was.
KX_EXPORT KXString KXGetLogFileFailure();
// One log line: time, level, thread id and text.
KX_EXPORT KXString KXFormatLogLine(const CBaseEvent& event);
