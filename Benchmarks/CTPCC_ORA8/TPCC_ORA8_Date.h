// Oracle's 7-byte dates as text.
#pragma once

// The date as "MM-DD-YYYY" in out (cut to size); empty when its first byte
// is 0 (no date).
void cvtdmy(const unsigned char* date, char* out, unsigned long size);
