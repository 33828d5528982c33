/*
 * Builds the text of COPY lines in one growing string. Each value method first lets Separate place
 * the comma, then appends its own characters and returns the object, so a row is written as a
 * chain of calls. End or Finish closes the line and restarts the value count; the text keeps
 * growing until Clear.
 */
#include "KXC_CopyLine.h"

#include <charconv>
#include <cstring>

void CCopyLine::Separate()
{
    // The value count decides, not the text so far: an empty first text followed by 5 gives ",5".
    if (m_nValues++ > 0)
        m_szLine += ',';
}

CCopyLine& CCopyLine::Int(long long nValue)
{
    Separate();
    char buffer[24];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), nValue);
    m_szLine.append(buffer, r.ptr);
    return *this;
}

CCopyLine& CCopyLine::Real(double dValue)
{
    Separate();
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // makes 317 characters.
    char buffer[400];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), dValue, std::chars_format::fixed, 6);
    m_szLine.append(buffer, r.ptr);
    return *this;
}

CCopyLine& CCopyLine::Text(const char* lpText)
{
    return Text(lpText, lpText ? std::strlen(lpText) : 0);
}

CCopyLine& CCopyLine::Text(const char* lpText, size_t nLength)
{
    Separate();
    // A null pointer leaves an empty value, which COPY keeps apart from the \N of Null.
    for (size_t i = 0; lpText && i < nLength && lpText[i]; ++i) {
        const char c = lpText[i];
        switch (c) {
        case '\\':
        case ',':
            m_szLine += '\\';
            m_szLine += c;
            break;
        case '\n':
            m_szLine += "\\n";
            break;
        case '\r':
            m_szLine += "\\r";
            break;
        default:
            m_szLine += c;
        }
    }
    return *this;
}

void CCopyLine::AppendDate(int nMonth, int nDay, int nYear)
{
    Separate();
    m_szLine += std::to_string(nMonth);
    m_szLine += '/';
    m_szLine += std::to_string(nDay);
    m_szLine += '/';
    m_szLine += std::to_string(nYear);
}

CCopyLine& CCopyLine::Date(const struct tm& date)
{
    // struct tm counts months from 0 and years from 1900: tm_mon 2 and tm_year 124 give 3 and
    // 2024.
    AppendDate(date.tm_mon + 1, date.tm_mday, date.tm_year + 1900);
    return *this;
}

CCopyLine& CCopyLine::Date(const kxDateTime& date)
{
    AppendDate(date.GetMonth(), date.GetDay(), date.GetYear());
    return *this;
}

CCopyLine& CCopyLine::Null()
{
    Separate();
    m_szLine += "\\N";
    return *this;
}

char* CCopyLine::End()
{
    m_szLine += '\n';
    m_nValues = 0;
    ++m_nLines;
    return m_szLine.data();
}

void CCopyLine::Finish()
{
    // Without an open value nothing is added, so a second call makes no blank line.
    if (m_nValues > 0)
        End();
}
