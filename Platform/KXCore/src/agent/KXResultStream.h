// A job's results stream as the runner keeps it in memory between the
// execution that writes it and the result message that carries it.
#pragma once

#include <fstream>
#include <streambuf>
#include <string>

namespace kxrun {

// The text goes straight into one string in UTF-8, the form in which it is
// sent, without a second copy. The stream's position (tellp) counts its
// bytes, as a UTF-8 file's would, so a result page can bound itself by what
// the stream holds. Memory that runs out while the text grows leaves the
// stream bad and the text lost.
class ResultStreamBuffer : public std::wstreambuf {
public:
    ResultStreamBuffer();
    ResultStreamBuffer(const ResultStreamBuffer&) = delete;
    ResultStreamBuffer& operator=(const ResultStreamBuffer&) = delete;

    // The text written so far, handed over: the buffer keeps none of it.
    std::string TakeText();
    bool Lost() const { return m_bLost; }
    // Drops the text and its memory; the next text starts at position 0,
    // with room for one as long as this one (or the one taken).
    void Clear();

protected:
    int_type overflow(int_type c) override;
    int sync() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;

private:
    // Moves the put area into the text; false once the text is lost.
    bool Take();
    // A new text gets the room of the last one at once: a page is mostly as
    // long as the one before, and growing to it would copy it over and over.
    void ReserveAsLast();

    static const size_t kArea = 1024;
    wchar_t m_Area[kArea];
    std::string m_Text;     // UTF-8
    size_t m_nLastLength;   // of the last text taken or cleared
    bool m_bLost;
};

// A wide file stream over such a buffer: the job's GetResultsFile.
class ResultStream {
public:
    ResultStream() { static_cast<std::wios&>(m_Stream).rdbuf(&m_Buffer); }
    ResultStream(const ResultStream&) = delete;
    ResultStream& operator=(const ResultStream&) = delete;

    std::wofstream& Stream() { return m_Stream; }
    // The text in UTF-8, handed over.
    std::string TakeText();
    // Whether the text could not be kept whole: memory ran out while it was
    // written (the stream went bad).
    bool Lost() const { return m_Buffer.Lost() || m_Stream.bad(); }
    // Drops the text and clears the stream's state for the next execution.
    void Clear();

private:
    ResultStreamBuffer m_Buffer;
    std::wofstream m_Stream;
};

}  // namespace kxrun
