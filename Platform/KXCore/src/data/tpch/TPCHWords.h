// The TPC-H word lists, shared by the row generators and the distributions
// of the query parameters, and the text pool the comments are cut from.
#pragma once

#include <string>
#include <vector>

namespace tpch {

struct WordList {
    const char* const* words;
    int count;
    const char* operator[](int i) const { return words[i]; }
};

extern const WordList kRegions;       // by region key
extern const WordList kNations;       // by nation key
extern const WordList kColors;
extern const WordList kSegments;
extern const WordList kPriorities;
extern const WordList kShipModes;
extern const WordList kShipInstructs;
extern const WordList kWord1;         // the first words of Q13
extern const WordList kWord2;         // the second words of Q13

// The region key of a nation.
int NationRegion(int nNation);

// Part types ("SMALL PLATED COPPER") and containers ("JUMBO PACK"); a
// type's syllables are separated by single blanks.
const std::vector<std::string>& Types();
const std::vector<std::string>& Containers();

// TPC-H text made of sentences of the TPC-H grammar (without commas): the
// same text in every process. Comments are cut from it.
const std::string& TextPool();

}  // namespace tpch
