/*
 * Draws words at random from the TPC-H word lists. Each distribution holds its own copy of a list;
 * SetSeed places the generator, and the picking methods take one draw each through Pick.
 * PickString and the syllable methods return pointers into m_szPick, so the next such call on the
 * same object invalidates the earlier result.
 */
#include "TPCHDistributions.h"

#include "data/PDNRowRandom.h"
#include "data/tpch/TPCHWords.h"

namespace {

std::vector<std::string> Words(const tpch::WordList& list)
{
    return std::vector<std::string>(list.words, list.words + list.count);
}

// Seeds set on this thread so far.
thread_local std::uint64_t t_nSeeds = 0;

}  // namespace

CDistribution::CDistribution(std::vector<std::string> words) : m_Words(std::move(words)) {}

CDistribution::~CDistribution() = default;

void CDistribution::SetSeed(long long seed)
{
    CRandGen::SetSeed(seed);
    // Replaces the state set by the call above. The thread's running count gives distributions
    // with equal seeds different sequences, so repeating a sequence also takes the same number of
    // earlier seedings on the thread.
    m_nCurrent = pdn::StreamKey(0xD157, static_cast<std::uint64_t>(seed), t_nSeeds++);
}

const std::string& CDistribution::Pick()
{
    return m_Words[static_cast<size_t>(UnifInt(0, GetWordCount() - 1))];
}

const char* CDistribution::PickString()
{
    m_szPick = Pick();
    return m_szPick.c_str();
}

const char* CDistribution::PickSyllable3()
{
    const std::string& word = Pick();
    const size_t first = word.find(' ');
    const size_t second = first == std::string::npos ? first : word.find(' ', first + 1);
    // "STANDARD ANODIZED TIN" gives "TIN". Without a third space the length becomes huge and
    // substr stops at the end; entries of fewer than three words give an empty string.
    m_szPick = second == std::string::npos ? std::string() : word.substr(second + 1, word.find(' ', second + 1) - second - 1);
    return m_szPick.c_str();
}

const char* CDistribution::PickSyllable12()
{
    const std::string& word = Pick();
    const size_t first = word.find(' ');
    const size_t second = first == std::string::npos ? first : word.find(' ', first + 1);
    // Gives a prefix pattern for LIKE, such as "STANDARD ANODIZED%"; an entry of one or two words
    // is kept whole.
    m_szPick = word.substr(0, second) + "%";
    return m_szPick.c_str();
}

const char* CDistribution::GetWord(int i) const
{
    return i >= 0 && i < GetWordCount() ? m_Words[static_cast<size_t>(i)].c_str() : nullptr;
}

CRegionsDistribution::CRegionsDistribution() : CDistribution(Words(tpch::kRegions)) {}
CNations2Distribution::CNations2Distribution() : CDistribution(Words(tpch::kNations)) {}
CTypesDistribution::CTypesDistribution() : CDistribution(tpch::Types()) {}
CColorsDistribution::CColorsDistribution() : CDistribution(Words(tpch::kColors)) {}
CContainerDistribution::CContainerDistribution() : CDistribution(tpch::Containers()) {}
CMarketSegmentDistribution::CMarketSegmentDistribution() : CDistribution(Words(tpch::kSegments)) {}
CSModeDistribution::CSModeDistribution() : CDistribution(Words(tpch::kShipModes)) {}
CWord1Distribution::CWord1Distribution() : CDistribution(Words(tpch::kWord1)) {}
CWord2Distribution::CWord2Distribution() : CDistribution(Words(tpch::kWord2)) {}
