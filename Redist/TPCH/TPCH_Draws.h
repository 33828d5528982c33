// The substitution parameters of the 22 TPC-H queries: one table of draw
// rules per query, in draw order, and the draw of one execution. Both
// plug-ins draw the same values in the same order; each writes them in its
// own dialect (markers in the text, or bound buffers).
#pragma once

#include "KXString.h"

#include <string>
#include <vector>

class CRandom;
class CUniqueRandom;

enum enumTPCHRule {
    TPCH_UNIFORM,           // lo..hi on the user's generator
    TPCH_DAYS_BEFORE_END,   // d = lo..hi; the date 1998-12-01 minus d days
    TPCH_DAY_OF_MARCH_1995, // d = lo..hi; the date 1995-03-d
    TPCH_MONTH,             // r = lo..hi; the first of the month r + shift months after January 1993
    TPCH_YEAR,              // r = lo..hi; January 1 of 1992 + r
    TPCH_WORD,              // a word of the list
    TPCH_OTHER_WORD,        // a word of the previous draw's list that differs from it
    TPCH_SYLLABLE3,         // the third syllable of a word
    TPCH_SYLLABLE12,        // the first two syllables and "%"
    TPCH_BRAND,             // M, N = 1..5: "Brand#MN"
    TPCH_UNIQUE,            // lo..hi on the job's unique generator; distinct in one execution
    TPCH_UNIQUE_CODE        // as TPCH_UNIQUE over 1..the list's word count
};

enum enumTPCHWords {
    TPCH_NO_WORDS,
    TPCH_REGIONS,
    TPCH_NATIONS,
    TPCH_TYPES,
    TPCH_COLORS,
    TPCH_CONTAINERS,
    TPCH_SEGMENTS,
    TPCH_SHIP_MODES,
    TPCH_WORDS1,
    TPCH_WORDS2
};

struct TPCH_DRAW {
    const char* marker;     // the Oracle template's marker, without brackets
    enumTPCHRule rule;
    int lo, hi;
    enumTPCHWords words;
    int shift;              // TPCH_MONTH only
};

// One drawn value. number: the draw (the day count, month or year draw,
// the brand as 10 M + N); text: the word, the number in "%d", the brand
// text or the date "YYYY-MM-DD"; a date also in its fields.
struct TPCH_VALUE {
    long number = 0;
    std::string text;
    int year = 0, month = 0, day = 0;
};

// The draw rules of query n (1-22) in draw order; count gets their number.
const TPCH_DRAW* TPCH_Draws(int nQuery, int& nCount);

// Draws the parameters of one execution of query n for user nUser: word
// lists are made for the execution and seeded with the user number.
// Distinct values (TPCH_UNIQUE, TPCH_OTHER_WORD) are always found: a used-up
// unique range starts a new cycle, and a second word keeps being drawn
// until it differs (after many equal draws the next word of the list).
std::vector<TPCH_VALUE> TPCH_Draw(int nQuery, CRandom& random, CUniqueRandom& unique, int nUser);

// Date helpers: the first of the month nMonths after (year, month), and
// "%d-%d-%d" without leading zeros ("1995-3-7").
void TPCH_AddMonths(int& year, int& month, int nMonths);
std::string TPCH_ShortDate(int year, int month, int day);
