// Error records and the chain of error handlers they travel along.
#pragma once

#include "KXString.h"

#include <wx/thread.h>

#include <vector>

enum eErrorLevel {
    UNKNOWN_LEVEL = -1,
    INFO_LEVEL = 1,
    WARNING_LEVEL = 2,
    ERROR_LEVEL = 3,
    CRITICAL_LEVEL = 4,
};

class KX_EXPORT CError {
public:
    CError() : m_eErrorLevel(UNKNOWN_LEVEL), m_bAlwaysDisplay(FALSE) {}

    eErrorLevel m_eErrorLevel;
    KXString m_szErrorNumber;
    KXString m_szErrorSeverity;
    KXString m_szErrorMessage;
    KXString m_szErrorLocation;
    BOOL m_bAlwaysDisplay;
    KXString m_szData;
};

class CErrorHandler;

// The next-handler pointer of a handler. Assigning it is a plain store as far
// as callers see; in addition the target remembers the link, so destroying a
// handler clears every link that names it instead of leaving it dangling.
class KX_EXPORT CErrorHandlerLink {
public:
    explicit CErrorHandlerLink(CErrorHandler* owner) : m_pOwner(owner), m_pTarget(nullptr) {}
    ~CErrorHandlerLink();
    CErrorHandlerLink(const CErrorHandlerLink&) = delete;
    CErrorHandlerLink& operator=(const CErrorHandlerLink&) = delete;

    CErrorHandlerLink& operator=(CErrorHandler* next);
    operator CErrorHandler*() const { return m_pTarget; }
    CErrorHandler* operator->() const { return m_pTarget; }
    CErrorHandler* get() const { return m_pTarget; }

private:
    friend class CErrorHandler;
    CErrorHandler* m_pOwner;
    CErrorHandler* m_pTarget;
};

class KX_EXPORT CErrorHandler {
public:
    CErrorHandler() : m_pNextHandler(this) {}
    virtual ~CErrorHandler();
    CErrorHandler(const CErrorHandler&) = delete;
    CErrorHandler& operator=(const CErrorHandler&) = delete;

    // Passes the record to the next handler, if any, under this handler's lock.
    virtual void HandleError(CError* pError)
    {
        wxCriticalSectionLocker lock(m_ErrorHandlerCriticalSection);
        if (CErrorHandler* next = m_pNextHandler.get())
            next->HandleError(pError);
    }

    void HandleInfoMsg(const wchar_t* text, BOOL bAlwaysDisplay = FALSE) { Report(text, bAlwaysDisplay, INFO_LEVEL, L"0"); }
    void HandleWarningMsg(const wchar_t* text, BOOL bAlwaysDisplay = FALSE) { Report(text, bAlwaysDisplay, WARNING_LEVEL, L"0"); }
    void HandleErrorMsg(const wchar_t* text, BOOL bAlwaysDisplay = FALSE) { Report(text, bAlwaysDisplay, ERROR_LEVEL, L"-1"); }
    void HandleCriticalMsg(const wchar_t* text, BOOL bAlwaysDisplay = FALSE) { Report(text, bAlwaysDisplay, CRITICAL_LEVEL, L"-1"); }

    // Makes handler the next handler; returns the previous one.
    CErrorHandler* AddHandler(CErrorHandler* handler);

    CErrorHandlerLink m_pNextHandler;
    wxCriticalSection m_ErrorHandlerCriticalSection;

private:
    friend class CErrorHandlerLink;
    void Report(const wchar_t* text, BOOL bAlwaysDisplay, eErrorLevel level, const wchar_t* number)
    {
        if (!text)
            return;
        CError error;
        error.m_szErrorMessage = text;
        error.m_szErrorNumber = number;
        error.m_bAlwaysDisplay = bAlwaysDisplay;
        error.m_eErrorLevel = level;
        HandleError(&error);
    }

    std::vector<CErrorHandlerLink*> m_IncomingLinks;   // links that name this handler
};
