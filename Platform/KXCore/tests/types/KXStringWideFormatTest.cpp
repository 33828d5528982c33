// Conversions wider or more precise than the toolkit is handed: the same
// text as printf makes, and running out of memory while making it is an
// exception the caller can catch.
#include "KXString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

namespace {

template <typename T>
std::wstring Printf(const wchar_t* format, T value)
{
    std::vector<wchar_t> buffer(64 * 1024);
    const int n = std::swprintf(buffer.data(), buffer.size(), format, value);
    EXPECT_GE(n, 0) << KXString(format).ToUTF8();
    return std::wstring(buffer.data(), n < 0 ? 0 : static_cast<size_t>(n));
}

template <typename T>
std::wstring Format(const wchar_t* format, T value)
{
    KXString text;
    text.Format(format, value);
    return text.wx().ToStdWstring();
}

TEST(KXStringWideFormat, WideAndPreciseConversionsReadAsPrintfMakesThem)
{
    // Widths and precisions above the toolkit's share, with every flag.
    const wchar_t* const integerSpecs[] = {L"%5000d",   L"%-5000d",     L"%05000d",   L"%+05000d", L"% 05000d",
                                           L"%.5000d",  L"%6000.5000d", L"%05000.9d", L"%#05000x", L"%#.5000x",
                                           L"%#.5000o", L"%05000X",     L"%+.4097i",  L"%-4097u"};
    for (const wchar_t* spec : integerSpecs) {
        for (int value : {-42, 0, 7, INT_MIN}) {
            SCOPED_TRACE(KXString(spec).ToUTF8() + " " + std::to_string(value));
            EXPECT_EQ(Printf(spec, value), Format(spec, value));
        }
    }
    const wchar_t* const realSpecs[] = {L"%.5000f", L"%.5000e",  L"%#.5000g", L"%.5000g",  L"%05000.2f",
                                        L"%-5000f", L"%+05000e", L"%.5000a",  L"%05000A", L"%#.4097G"};
    for (const wchar_t* spec : realSpecs) {
        for (double value : {3.25, -0.5, 1e300, -1e-300, 0.0, HUGE_VAL, -HUGE_VAL, double(NAN)}) {
            SCOPED_TRACE(KXString(spec).ToUTF8() + " " + std::to_string(value));
            EXPECT_EQ(Printf(spec, value), Format(spec, value));
        }
    }
    EXPECT_EQ(Printf(L"%5000ls", L"abc"), Format(L"%5000s", L"abc"));
    EXPECT_EQ(Printf(L"%-5000ls", L"abc"), Format(L"%-5000s", L"abc"));
    EXPECT_EQ(Printf(L"%05000ls", L"abc"), Format(L"%05000s", L"abc"));
    EXPECT_EQ(Printf(L"%.4097ls", std::wstring(5000, L'y').c_str()), Format(L"%.4097s", std::wstring(5000, L'y')));
    EXPECT_EQ(Printf(L"%5000lc", static_cast<wint_t>(L'x')), Format(L"%5000c", L'x'));
    // An integer read as text keeps its digits.
    EXPECT_EQ(Printf(L"%5000ls", L"-42"), Format(L"%5000s", -42));
    // Around the text of a call.
    KXString text;
    text.Format(L"[%5000d|%s]", 1, L"end");
    EXPECT_EQ(L"[" + Printf(L"%5000d", 1) + L"|end]", text.wx().ToStdWstring());
}

TEST(KXStringWideFormat, AConversionTooLargeToHoldThrows)
{
    KXString text(L"kept");
    EXPECT_THROW(text.Format(L"%99999999999999999999d", 1), std::exception);
    EXPECT_THROW(text.Format(L"%.99999999999999999999f", 1.5), std::exception);
}

}  // namespace
