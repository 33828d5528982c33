/*
 * Turns one bound variable into the bytes and format code of a statement parameter.
 * FormatBindValue settles NULL first, then switches on the bind kind and reads the variable
 * through a cast pointer, so nType and nSize must describe what pValue really points at. Doubles
 * and dates go through the local helpers, and a four-byte integer is the one case sent as binary.
 */
#include "BindValue.h"

#include "KXBindParameter.h"

#include <wx/datetime.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace kxpg {

namespace {

// The shortest text that reads back as the same double.
std::string FormatDouble(double value)
{
    char text[64];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
    // to_chars writes no terminating zero, so the end pointer gives the length.
    return std::string(text, r.ptr);
}

std::string FormatTimeStamp(const TIMESTAMP_STRUCT& when)
{
    char text[40];
    const int len = std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", static_cast<int>(when.year),
                                  static_cast<unsigned>(when.month), static_cast<unsigned>(when.day),
                                  static_cast<unsigned>(when.hour), static_cast<unsigned>(when.minute),
                                  static_cast<unsigned>(when.second));
    // A negative length, snprintf's sign of failure, becomes an empty text.
    return std::string(text, static_cast<size_t>(std::max(len, 0)));
}

std::string FormatDateTime(const wxDateTime& when)
{
    const wxString text = when.Format(L"%Y-%m-%d %H:%M:%S");
    std::string out;
    out.reserve(text.length());
    for (wxUniChar ch : text)
        out += ch.IsAscii() ? static_cast<char>(ch.GetValue()) : '_';
    return out;
}

}  // namespace

bool FormatBindValue(const CStatement::_bind_info& bind, std::string& text, int& format, bool& isNull)
{
    format = 0;
    isNull = !bind.pValue || (bind.pNullIndicator && *bind.pNullIndicator == CBindParameter::NULL_INDICATOR_NULL);
    // NULL needs no value, so only the kind is checked, by its range. text keeps its old content
    // here; the caller must look at isNull first.
    if (isNull)
        return bind.nType >= CStatement::KIND_INT && bind.nType <= CStatement::KIND_TIMESTAMP;
    switch (bind.nType) {
    case CStatement::KIND_INT:
        if (bind.nSize == static_cast<int>(sizeof(__int64))) {
            text = std::to_string(*static_cast<const __int64*>(bind.pValue));
        } else {
            // Network byte order, highest byte first: 258 goes out as 00 00 01 02. The shifts work
            // on an unsigned copy so that negative values keep their bit pattern.
            const uint32_t v = static_cast<uint32_t>(*static_cast<const int*>(bind.pValue));
            const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                                   static_cast<char>(v)};
            text.assign(bytes, 4);
            format = 1;
        }
        return true;
    case CStatement::KIND_DOUBLE:
        text = FormatDouble(*static_cast<const double*>(bind.pValue));
        return true;
    case CStatement::KIND_TEXT: {
        const char* p = static_cast<const char*>(bind.pValue);
        // nSize limits the scan, so a buffer filled to the end needs no terminator; a negative
        // size reads nothing.
        text.assign(p, strnlen(p, static_cast<size_t>(std::max(bind.nSize, 0))));
        return true;
    }
    case CStatement::KIND_DATETIME: {
        const wxDateTime& when = *static_cast<const wxDateTime*>(bind.pValue);
        if (when.IsValid())
            text = FormatDateTime(when);
        else
            isNull = true;
        return true;
    }
    case CStatement::KIND_WIDE_TEXT: {
        const wchar_t* p = static_cast<const wchar_t*>(bind.pValue);
        // Here nSize counts wide characters, not bytes.
        text = KXString(p, wcsnlen(p, static_cast<size_t>(std::max(bind.nSize, 0)))).ToUTF8();
        return true;
    }
    case CStatement::KIND_INT64:
        text = std::to_string(*static_cast<const __int64*>(bind.pValue));
        return true;
    case CStatement::KIND_TIMESTAMP: {
        const TIMESTAMP_STRUCT& when = *static_cast<const TIMESTAMP_STRUCT*>(bind.pValue);
        // No real date has month 0, so a zero-filled structure goes as NULL.
        if (when.month != 0)
            text = FormatTimeStamp(when);
        else
            isNull = true;
        return true;
    }
    default:
        return false;
    }
}

}  // namespace kxpg
