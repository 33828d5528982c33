// Texts of an error record's number and how they read: one table for every
// reading of a record's number (the driver base's and the SQL core's), so
// that the two agree.
#pragma once

#include <climits>

namespace kxtest {

struct ErrorNumberCase {
    const wchar_t* text;
    // A whole decimal integer of an int, a sign and blanks around it allowed.
    bool numbered;
    // Numbered: its value. Otherwise the number a reading of the leading
    // digits would make of it, which must not count.
    int number;
};

inline constexpr ErrorNumberCase kErrorNumberCases[] = {
    {L"-2147483648", true, INT_MIN}, {L"2147483647", true, INT_MAX}, {L" 42 ", true, 42},
    {L"\t-7\n", true, -7},           {L"+5", true, 5},               {L"0", true, 0},
    {L"-1", true, -1},               {L"2147483648", false, INT_MIN}, {L"-2147483649", false, INT_MAX},
    {L"99999999999999999999", false, -1}, {L"42P01", false, 42},     {L"4 2", false, 4},
    {L"0x10", false, 0},             {L"", false, 0},                {L"  ", false, 0},
    {L"-", false, 0},
};

}  // namespace kxtest
