// A driver of the core's base class that keeps the text of every message
// reported through it, for code that reports through its job's driver.
#pragma once

#include "KXDriverBase.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kxtest {

class MessageRecorder : public CErrorHandler {
public:
    void HandleError(CError* pError) override { m_Messages.push_back(pError->m_szErrorMessage.ToUTF8()); }
    // Whether exactly one message came, holding every part; the messages
    // are forgotten.
    ::testing::AssertionResult TakeOneWith(const std::vector<std::string>& parts)
    {
        const std::vector<std::string> messages = std::move(m_Messages);
        m_Messages.clear();
        if (messages.size() != 1)
            return ::testing::AssertionFailure() << messages.size() << " messages";
        for (const std::string& part : parts)
            if (messages[0].find(part) == std::string::npos)
                return ::testing::AssertionFailure() << "\"" << part << "\" is not in \"" << messages[0] << "\"";
        return ::testing::AssertionSuccess();
    }
    std::vector<std::string> m_Messages;
};

class RecordingDriver : public CDriverBase {
public:
    RecordingDriver() { AddHandler(&messages); }
    MessageRecorder messages;
};

}  // namespace kxtest
