// Lines of a "COPY <table> FROM STDIN DELIMITER ','" stream in the text
// format: values separated by commas, each line ended by a line feed. Texts
// are escaped, so any value arrives as it was generated: a backslash,
// comma, carriage return or line feed in a text is preceded by a
// backslash. A NULL is "\N". Numbers do not depend on the locale.
#pragma once

#include "KXDateTime.h"
#include "KXTypes.h"

#include <ctime>
#include <string>

class CCopyLine {
public:
    // Starts anew, without lines.
    void Clear()
    {
        m_szLine.clear();
        m_nValues = 0;
        m_nLines = 0;
    }

    CCopyLine& Int(long long nValue);
    // Six decimals, as "%f" in the C locale.
    CCopyLine& Real(double dValue);
    // A zero-terminated text; null writes an empty text.
    CCopyLine& Text(const char* lpText);
    // At most nLength characters of lpText, up to its terminator.
    CCopyLine& Text(const char* lpText, size_t nLength);
    // Month/day/year without leading zeros ("3/7/2024"): the order a
    // connection with date style MDY reads.
    CCopyLine& Date(const struct tm& date);
    CCopyLine& Date(const kxDateTime& date);
    CCopyLine& Null();

    // Ends the line with a line feed; the next value starts another line.
    // Returns the zero-terminated text of all lines, valid until the next
    // change.
    char* End();
    // Ends the last line unless it is ended already.
    void Finish();
    // The lines ended so far.
    int Lines() const { return m_nLines; }
    char* Data() { return m_szLine.data(); }
    const std::string& GetLine() const { return m_szLine; }

private:
    void Separate();
    void AppendDate(int nMonth, int nDay, int nYear);

    std::string m_szLine;
    int m_nValues = 0;
    int m_nLines = 0;
};
