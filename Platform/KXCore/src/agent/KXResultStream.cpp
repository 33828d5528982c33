#include "KXResultStream.h"

#include "KXCoreFunctions.h"

#include <new>

namespace kxrun {

ResultStreamBuffer::ResultStreamBuffer() : m_nBytes(0), m_nLastLength(0), m_bLost(false)
{
    setp(m_Area, m_Area + kArea);
}

void ResultStreamBuffer::ReserveAsLast()
{
    if (!m_Text.m_strimpl.empty() || m_nLastLength == 0)
        return;
    try {
        m_Text.m_strimpl.reserve(m_nLastLength + kArea);
    } catch (const std::bad_alloc&) {
        // The text grows as it comes instead.
    }
}

bool ResultStreamBuffer::Take()
{
    const size_t n = static_cast<size_t>(pptr() - pbase());
    setp(m_Area, m_Area + kArea);
    if (m_bLost)
        return false;
    if (n > 0)
        ReserveAsLast();
    try {
        m_Text.m_strimpl.append(m_Area, n);
    } catch (const std::bad_alloc&) {
        m_bLost = true;
        m_Text = KXString();
        return false;
    }
    m_nBytes += CoreFunctions::UTF8Bytes(m_Area, n);
    return true;
}

ResultStreamBuffer::int_type ResultStreamBuffer::overflow(int_type c)
{
    if (!Take())
        return traits_type::eof();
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
    return pos_type(m_nBytes + CoreFunctions::UTF8Bytes(pbase(), static_cast<size_t>(pptr() - pbase())));
}

const KXString& ResultStreamBuffer::Text()
{
    Take();
    return m_Text;
}

void ResultStreamBuffer::Clear()
{
    setp(m_Area, m_Area + kArea);
    m_nLastLength = m_Text.m_strimpl.length();
    m_Text = KXString();
    m_nBytes = 0;
    m_bLost = false;
}

const KXString& ResultStream::Text()
{
    m_Stream.flush();
    return m_Buffer.Text();
}

void ResultStream::Clear()
{
    m_Buffer.Clear();
    m_Stream.clear();
}

}  // namespace kxrun
