/*
 * Links error handlers into chains and undoes the links when a handler dies. Each link points at a
 * target, and the target lists the links aimed at it; both sides change together under one
 * process-wide mutex.
 */
#include "KXError.h"

#include <algorithm>
#include <mutex>

namespace {
// Guards the bookkeeping of links; chains change rarely.
std::mutex& linkMutex()
{
    static std::mutex m;
    return m;
}

void detach(CErrorHandlerLink* link, std::vector<CErrorHandlerLink*>& incoming)
{
    incoming.erase(std::remove(incoming.begin(), incoming.end(), link), incoming.end());
}
}  // namespace

CErrorHandlerLink::~CErrorHandlerLink() { *this = nullptr; }

CErrorHandlerLink& CErrorHandlerLink::operator=(CErrorHandler* next)
{
    std::lock_guard<std::mutex> lock(linkMutex());
    if (m_pTarget)
        detach(this, m_pTarget->m_IncomingLinks);
    m_pTarget = next;
    if (m_pTarget)
        m_pTarget->m_IncomingLinks.push_back(this);
    return *this;
}

CErrorHandler::~CErrorHandler()
{
    std::lock_guard<std::mutex> lock(linkMutex());
    for (CErrorHandlerLink* link : m_IncomingLinks)
        link->m_pTarget = nullptr;
    m_IncomingLinks.clear();
    // Unlinked by hand, because assigning nullptr would try to lock the held, non-recursive mutex
    // again.
    if (m_pNextHandler.m_pTarget) {
        detach(&m_pNextHandler, m_pNextHandler.m_pTarget->m_IncomingLinks);
        m_pNextHandler.m_pTarget = nullptr;
    }
}

CErrorHandler* CErrorHandler::AddHandler(CErrorHandler* handler)
{
    CErrorHandler* previous = m_pNextHandler.get();
    m_pNextHandler = handler;
    return previous;
}
