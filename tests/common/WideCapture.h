// A jobs' results file kept in memory: a wide file stream whose writes go
// to a string buffer that also counts the stream's flushes.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace kxtest {

class WideCapture {
public:
    WideCapture() { static_cast<std::wios&>(m_Stream).rdbuf(&m_Buffer); }
    WideCapture(const WideCapture&) = delete;
    WideCapture& operator=(const WideCapture&) = delete;

    std::wofstream& Stream() { return m_Stream; }
    std::wstring str() const { return m_Buffer.str(); }
    // Empties the text and the count of flushes.
    void str(const std::wstring& text)
    {
        m_Buffer.str(text);
        m_Buffer.flushes = 0;
    }
    int Flushes() const { return m_Buffer.flushes; }

private:
    struct Buffer : std::wstringbuf {
        int sync() override
        {
            ++flushes;
            return std::wstringbuf::sync();
        }
        int flushes = 0;
    };

    Buffer m_Buffer;
    std::wofstream m_Stream;
};

}  // namespace kxtest
