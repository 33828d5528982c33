/*
 * Collects a job's wide-character output as one UTF-8 string in memory. Characters gather in a
 * fixed put area; when it is full, flushed or taken, Take encodes it onto the end of m_Text. If
 * memory runs out there, the text is dropped and m_bLost makes every later Take fail until Clear.
 * ResultStream puts a wofstream in front, whose state shows such a failure to the writer.
 */
#include "KXResultStream.h"

#include <new>

namespace kxrun {

namespace {

// The UTF-8 bytes of a character; one that is none (beyond U+10FFFF) is
// written as U+FFFD.
size_t Utf8Bytes(unsigned long c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : c < 0x110000 ? 4 : 3; }

// Has to agree with AppendUtf8 character by character, since that sizes the string by this count
// and then writes through a bare pointer.
size_t Utf8Bytes(const wchar_t* text, size_t length)
{
    size_t bytes = 0;
    for (size_t i = 0; i < length; ++i)
        bytes += Utf8Bytes(static_cast<unsigned long>(static_cast<unsigned int>(text[i])));
    return bytes;
}

// Appends the text in UTF-8 (a surrogate as its three bytes, as the
// toolkit writes it).
void AppendUtf8(std::string& out, const wchar_t* text, size_t length)
{
    const size_t at = out.size();
    // The one step that can run out of memory; it comes before any byte is written.
    out.resize(at + Utf8Bytes(text, length));
    char* p = &out[at];
    for (size_t i = 0; i < length; ++i) {
        unsigned long c = static_cast<unsigned int>(text[i]);
        if (c >= 0x110000)
            c = 0xFFFD;
        if (c < 0x80) {
            *p++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *p++ = static_cast<char>(0xE0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *p++ = static_cast<char>(0xF0 | (c >> 18));
            *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

}  // namespace

ResultStreamBuffer::ResultStreamBuffer() : m_nLastLength(0), m_bLost(false)
{
    setp(m_Area, m_Area + kArea);
}

void ResultStreamBuffer::ReserveAsLast()
{
    if (!m_Text.empty() || m_nLastLength == 0)
        return;
    try {
        // The extra room is what one full put area can take at most, at four bytes a character.
        m_Text.reserve(m_nLastLength + 4 * kArea);
    } catch (const std::bad_alloc&) {
        // The text grows as it comes instead.
    }
}

bool ResultStreamBuffer::Take()
{
    const size_t n = static_cast<size_t>(pptr() - pbase());
    // Only the pointers go back; the n characters stay in m_Area to be encoded below.
    setp(m_Area, m_Area + kArea);
    if (m_bLost)
        return false;
    if (n == 0)
        return true;
    ReserveAsLast();
    try {
        AppendUtf8(m_Text, m_Area, n);
    } catch (const std::bad_alloc&) {
        m_bLost = true;
        // Swapped with an empty string because clear() may keep the memory.
        std::string().swap(m_Text);
        return false;
    }
    return true;
}

ResultStreamBuffer::int_type ResultStreamBuffer::overflow(int_type c)
{
    if (!Take())
        return traits_type::eof();
    // Take has emptied the area, so there is room for c. An eof brings no character, and not_eof
    // turns it into a value that means success.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int ResultStreamBuffer::sync() { return Take() ? 0 : -1; }

ResultStreamBuffer::pos_type ResultStreamBuffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                         std::ios_base::openmode which)
{
    // Only the position can be told; the text is not rewound.
    if (off != 0 || dir != std::ios_base::cur || !(which & std::ios_base::out) || m_bLost)
        return pos_type(off_type(-1));
    // Characters still in the put area are counted without being moved: 3000 bytes of text and 10
    // waiting two-byte characters give 3020.
    return pos_type(static_cast<off_type>(m_Text.size() + Utf8Bytes(pbase(), static_cast<size_t>(pptr() - pbase()))));
}

std::string ResultStreamBuffer::TakeText()
{
    Take();
    std::string text;
    text.swap(m_Text);
    // An empty or lost text leaves the remembered length alone, so the next one still gets the
    // room of the last real one.
    if (!text.empty())
        m_nLastLength = text.size();
    return text;
}

void ResultStreamBuffer::Clear()
{
    setp(m_Area, m_Area + kArea);
    if (!m_Text.empty())
        m_nLastLength = m_Text.size();
    std::string().swap(m_Text);
    m_bLost = false;
}

std::string ResultStream::TakeText()
{
    // The flush goes through sync, so a failure on the last characters marks the stream bad and
    // Lost() can tell.
    m_Stream.flush();
    return m_Buffer.TakeText();
}

void ResultStream::Clear()
{
    m_Buffer.Clear();
    // A bad stream would refuse all further writing. Only the error state is reset; format
    // settings such as the precision stay.
    m_Stream.clear();
}

}  // namespace kxrun
