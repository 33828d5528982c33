// The word lists the TPC-H queries draw their parameters from, over the same
// words as the TPC-H data set (CDS_TPCH.h).
//
// A query makes a distribution for one execution, seeds it with the user's
// number and picks words. Each SetSeed on a thread also counts the seeds set
// on that thread before, so one user draws new words at every execution
// while the words of a user's n-th execution are the same in every run.
#pragma once

#include "KXRandom.h"

#include <string>
#include <vector>

class KX_EXPORT CDistribution : public CRandGen {
public:
    ~CDistribution() override;

    void SetSeed(long long seed) override;

    // A word; the text stays valid until the next pick on this object.
    const char* PickString();
    // The third blank-separated syllable of a word ("" for a shorter word).
    const char* PickSyllable3();
    // The first two syllables of a word followed by "%": a LIKE pattern of
    // the words that begin so ("MEDIUM POLISHED%").
    const char* PickSyllable12();

    int GetWordCount() const { return static_cast<int>(m_Words.size()); }
    // Word i (0 .. count - 1) in list order; null outside.
    const char* GetWord(int i) const;

protected:
    explicit CDistribution(std::vector<std::string> words);

private:
    const std::string& Pick();

    std::vector<std::string> m_Words;
    std::string m_szPick;
};

// Region names: "AFRICA" ... "MIDDLE EAST".
class KX_EXPORT CRegionsDistribution : public CDistribution {
public:
    CRegionsDistribution();
};

// The 25 nation names, in nation-key order.
class KX_EXPORT CNations2Distribution : public CDistribution {
public:
    CNations2Distribution();
};

// Part types of three syllables ("PROMO BRUSHED TIN").
class KX_EXPORT CTypesDistribution : public CDistribution {
public:
    CTypesDistribution();
};

// The colours part names are made of.
class KX_EXPORT CColorsDistribution : public CDistribution {
public:
    CColorsDistribution();
};

// Containers ("SM CASE", "JUMBO DRUM").
class KX_EXPORT CContainerDistribution : public CDistribution {
public:
    CContainerDistribution();
};

class KX_EXPORT CMarketSegmentDistribution : public CDistribution {
public:
    CMarketSegmentDistribution();
};

// Ship modes ("AIR", "AIR REG", "MAIL" ...).
class KX_EXPORT CSModeDistribution : public CDistribution {
public:
    CSModeDistribution();
};

// The first and second words of the order comments Q13 looks for.
class KX_EXPORT CWord1Distribution : public CDistribution {
public:
    CWord1Distribution();
};

class KX_EXPORT CWord2Distribution : public CDistribution {
public:
    CWord2Distribution();
};
