/*
 * Checks how a report becomes a CError record, how the record travels along the m_pNextHandler
 * chain, and how a link is cleared when the handler it points to is destroyed. Recorder is the
 * observer: it copies the fields it is given, then calls the base HandleError, which hands the
 * record on. Tests report into the first handler and read the copies kept further down.
 */
#include "KXCoreTypes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Seen {
    eErrorLevel level;
    std::wstring number, message, severity, location, data;
    BOOL always;
    // Compared as an address only; the text to check is copied into the fields above.
    const CError* record;
};

class Recorder : public CErrorHandler {
public:
    void HandleError(CError* e) override
    {
        seen.push_back({e->m_eErrorLevel, e->m_szErrorNumber.m_strimpl.ToStdWstring(),
                        e->m_szErrorMessage.m_strimpl.ToStdWstring(), e->m_szErrorSeverity.m_strimpl.ToStdWstring(),
                        e->m_szErrorLocation.m_strimpl.ToStdWstring(), e->m_szData.m_strimpl.ToStdWstring(),
                        e->m_bAlwaysDisplay, e});
        // Forwarding happens in the base class. Without this call the chain would end at this
        // handler.
        CErrorHandler::HandleError(e);
    }
    std::vector<Seen> seen;
};

TEST(ErrorHandler, ReportersSetLevelAndNumber)
{
    struct Case {
        void (CErrorHandler::*report)(const wchar_t*, BOOL);
        eErrorLevel level;
        const wchar_t* number;
    };
    const Case cases[] = {
        {&CErrorHandler::HandleInfoMsg, INFO_LEVEL, L"0"},
        {&CErrorHandler::HandleWarningMsg, WARNING_LEVEL, L"0"},
        {&CErrorHandler::HandleErrorMsg, ERROR_LEVEL, L"-1"},
        {&CErrorHandler::HandleCriticalMsg, CRITICAL_LEVEL, L"-1"},
    };
    for (const Case& c : cases) {
        // A new recorder for each case keeps the expected count at 1, both after the report and
        // after the null one.
        Recorder r;
        (r.*c.report)(L"message", TRUE);
        ASSERT_EQ(r.seen.size(), 1u);
        EXPECT_EQ(r.seen[0].level, c.level);
        EXPECT_EQ(r.seen[0].number, c.number);
        EXPECT_EQ(r.seen[0].message, L"message");
        EXPECT_TRUE(r.seen[0].severity.empty() && r.seen[0].location.empty() && r.seen[0].data.empty());
        EXPECT_EQ(r.seen[0].always, TRUE);
        (r.*c.report)(nullptr, TRUE);   // null text: nothing at all
        EXPECT_EQ(r.seen.size(), 1u);
    }
}

TEST(ErrorHandler, ChainPassesTheSameRecordThrough)
{
    Recorder first, second, third;
    first.m_pNextHandler = &second;
    second.m_pNextHandler = &third;
    first.HandleWarningMsg(L"disk almost full");
    ASSERT_EQ(third.seen.size(), 1u);
    EXPECT_EQ(third.seen[0].message, L"disk almost full");
    // Equal addresses show that the handlers receive one and the same record, not a copy for each
    // link.
    EXPECT_EQ(first.seen[0].record, third.seen[0].record);
    EXPECT_EQ(second.seen.size(), 1u);

    CErrorHandler plain;   // no next handler, no override: nothing visible
    plain.HandleWarningMsg(L"ignored");
}

TEST(ErrorHandler, DestroyedHandlerLeavesNoDanglingLink)
{
    Recorder head;
    {
        auto middle = std::make_unique<Recorder>();
        head.m_pNextHandler = middle.get();
        // Declared after middle, so it is destroyed first, while middle still points to it. Then
        // middle goes while head points to it, so both links in turn lose their target.
        Recorder tail;
        middle->m_pNextHandler = &tail;
        head.HandleErrorMsg(L"one");
        EXPECT_EQ(tail.seen.size(), 1u);
    }   // tail and middle are gone
    EXPECT_TRUE(head.m_pNextHandler == nullptr);
    head.HandleErrorMsg(L"two");   // must not reach freed memory
    EXPECT_EQ(head.seen.size(), 2u);

    // Deleting through the base pointer runs the derived destructor.
    CErrorHandler* base = new Recorder;
    // The link has to be cleared on this path too, when the handler is deleted as a plain
    // CErrorHandler.
    head.m_pNextHandler = base;
    delete base;
    EXPECT_TRUE(head.m_pNextHandler == nullptr);
}

TEST(ErrorHandler, ReportFromInsideHandlingDoesNotBlock)
{
    struct Echo : CErrorHandler {
        int depth = 0;
        void HandleError(CError* e) override
        {
            // Only the first call reports again. The nested report re-enters with depth 1 and is
            // just forwarded, so it reaches the sink before the outer one; without the guard the
            // recursion would not end. A non-recursive lock held during handling would hang here.
            if (depth++ == 0)
                HandleInfoMsg(L"nested");
            CErrorHandler::HandleError(e);
        }
    };
    Echo echo;
    Recorder sink;
    echo.m_pNextHandler = &sink;
    echo.HandleErrorMsg(L"outer");
    ASSERT_EQ(sink.seen.size(), 2u);
    EXPECT_EQ(sink.seen[0].message, L"nested");
    EXPECT_EQ(sink.seen[1].message, L"outer");
}

}  // namespace
