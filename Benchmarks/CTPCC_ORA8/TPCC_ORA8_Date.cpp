/*
 * Formats month, day and year of a 7-byte Oracle date.
 */
#include "TPCC_ORA8_Date.h"

#include <cstdio>

void cvtdmy(const unsigned char* date, char* out, unsigned long size)
{
    if (!out || size == 0)
        return;
    if (!date || date[0] == 0) {
        out[0] = '\0';
        return;
    }
    // Both bytes are stored plus 100: 120 and 124 give 2024.
    const int year = (date[0] - 100) * 100 + date[1] - 100;
    std::snprintf(out, size, "%02d-%02d-%4d", date[2], date[3], year);
}
