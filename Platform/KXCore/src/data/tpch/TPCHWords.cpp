/*
 * Holds the TPC-H word lists and builds from them the part types, the containers and a pool of
 * pseudo-English text. The lists are published as WordLists, each a pointer and a length, while
 * types and containers are all combinations of their syllables. Grammar writes random sentences
 * from the word classes, and TextPool strings them together once from a fixed key, so the pool is
 * the same in every run. Words are chosen by index, so reordering or resizing a list changes the
 * data drawn from it.
 */
#include "data/tpch/TPCHWords.h"

#include "data/PDNRowRandom.h"

#include <iterator>

namespace tpch {

namespace {

// The position is the region key that kNationRows refers to, from 0 for AFRICA to 4 for MIDDLE
// EAST.
const char* const kRegionWords[] = {"AFRICA", "AMERICA", "ASIA", "EUROPE", "MIDDLE EAST"};

struct Nation {
    const char* name;
    int region;
};
// The position is the nation key: FRANCE is nation 6, and its region 3 is EUROPE.
const Nation kNationRows[] = {
    {"ALGERIA", 0},  {"ARGENTINA", 1}, {"BRAZIL", 1},    {"CANADA", 1},       {"EGYPT", 4},
    {"ETHIOPIA", 0}, {"FRANCE", 3},    {"GERMANY", 3},   {"INDIA", 2},        {"INDONESIA", 2},
    {"IRAN", 4},     {"IRAQ", 4},      {"JAPAN", 2},     {"JORDAN", 4},       {"KENYA", 0},
    {"MOROCCO", 0},  {"MOZAMBIQUE", 0}, {"PERU", 1},     {"CHINA", 2},        {"ROMANIA", 3},
    {"SAUDI ARABIA", 4}, {"VIETNAM", 2}, {"RUSSIA", 3},  {"UNITED KINGDOM", 3}, {"UNITED STATES", 1},
};
// Needs one entry for each row above, in the same order: NationRegion checks a key against the
// length of this list and then indexes kNationRows with it.
const char* const kNationWords[] = {
    kNationRows[0].name,  kNationRows[1].name,  kNationRows[2].name,  kNationRows[3].name,  kNationRows[4].name,
    kNationRows[5].name,  kNationRows[6].name,  kNationRows[7].name,  kNationRows[8].name,  kNationRows[9].name,
    kNationRows[10].name, kNationRows[11].name, kNationRows[12].name, kNationRows[13].name, kNationRows[14].name,
    kNationRows[15].name, kNationRows[16].name, kNationRows[17].name, kNationRows[18].name, kNationRows[19].name,
    kNationRows[20].name, kNationRows[21].name, kNationRows[22].name, kNationRows[23].name, kNationRows[24].name,
};

const char* const kColorWords[] = {
    "almond",   "antique",   "aquamarine", "azure",     "beige",    "bisque",   "black",     "blanched",
    "blue",     "blush",     "brown",      "burlywood", "burnished", "chartreuse", "chiffon", "chocolate",
    "coral",    "cornflower", "cornsilk",  "cream",     "cyan",     "dark",     "deep",      "dim",
    "dodger",   "drab",      "firebrick",  "floral",    "forest",   "frosted",  "gainsboro", "ghost",
    "goldenrod", "green",    "grey",       "honeydew",  "hot",      "indian",   "ivory",     "khaki",
    "lace",     "lavender",  "lawn",       "lemon",     "light",    "lime",     "linen",     "magenta",
    "maroon",   "medium",    "metallic",   "midnight",  "mint",     "misty",    "moccasin",  "navajo",
    "navy",     "olive",     "orange",     "orchid",    "pale",     "papaya",   "peach",     "peru",
    "pink",     "plum",      "powder",     "puff",      "purple",   "red",      "rose",      "rosy",
    "royal",    "saddle",    "salmon",     "sandy",     "seashell", "sienna",   "sky",       "slate",
    "smoke",    "snow",      "spring",     "steel",     "tan",      "thistle",  "tomato",    "turquoise",
    "violet",   "wheat",     "white",      "yellow",
};

const char* const kSegmentWords[] = {"AUTOMOBILE", "BUILDING", "FURNITURE", "MACHINERY", "HOUSEHOLD"};
const char* const kPriorityWords[] = {"1-URGENT", "2-HIGH", "3-MEDIUM", "4-NOT SPECIFIED", "5-LOW"};
// "AIR REG" as the ship-mode query Q19 names it.
const char* const kShipModeWords[] = {"AIR REG", "AIR", "RAIL", "SHIP", "TRUCK", "MAIL", "FOB"};
const char* const kShipInstructWords[] = {"DELIVER IN PERSON", "COLLECT COD", "NONE", "TAKE BACK RETURN"};
// These words also close kAdjectives, and those of kWord2 close kNouns, so a phrase such as
// "special requests" can turn up in the text pool.
const char* const kWord1Words[] = {"special", "pending", "unusual", "express"};
const char* const kWord2Words[] = {"packages", "requests", "accounts", "deposits"};

// One syllable from each of the three lists makes a type, 6 * 5 * 5 = 150 in all; the two
// container lists make 5 * 8 = 40.
const char* const kTypeSyllables1[] = {"STANDARD", "SMALL", "MEDIUM", "LARGE", "ECONOMY", "PROMO"};
const char* const kTypeSyllables2[] = {"ANODIZED", "BURNISHED", "PLATED", "POLISHED", "BRUSHED"};
const char* const kTypeSyllables3[] = {"TIN", "NICKEL", "BRASS", "STEEL", "COPPER"};
const char* const kContainerSyllables1[] = {"SM", "LG", "MED", "JUMBO", "WRAP"};
const char* const kContainerSyllables2[] = {"CASE", "BOX", "BAG", "JAR", "PKG", "PACK", "CAN", "DRUM"};

// The grammar's words.
const char* const kNouns[] = {
    "foxes", "ideas", "theodolites", "pinto beans", "instructions", "dependencies", "excuses", "platelets",
    "asymptotes", "courts", "dolphins", "multipliers", "sauternes", "warthogs", "frets", "dinos",
    "attainments", "somas", "Tiresias", "patterns", "forges", "braids", "hockey players", "frays",
    "warhorses", "dugouts", "notornis", "epitaphs", "pearls", "tithes", "waters", "orbits",
    "gifts", "sheaves", "depths", "sentiments", "decoys", "realms", "pains", "grouches",
    "escapades", "packages", "requests", "accounts", "deposits",
};
const char* const kVerbs[] = {
    "sleep", "wake", "are", "cajole", "haggle", "nag", "use", "boost", "affix", "detect",
    "integrate", "maintain", "nod", "was", "lose", "sublate", "solve", "thrash", "promise", "engage",
    "hinder", "print", "x-ray", "breach", "eat", "grow", "impress", "mold", "poach", "serve",
    "run", "dazzle", "snooze", "doze", "unwind", "kindle", "play", "hang", "believe", "doubt",
};
const char* const kAdjectives[] = {
    "furious", "sly", "careful", "blithe", "quick", "fluffy", "slow", "quiet", "ruthless", "thin",
    "close", "dogged", "daring", "brave", "stealthy", "permanent", "enticing", "idle", "busy", "regular",
    "final", "ironic", "even", "bold", "silent", "special", "pending", "unusual", "express",
};
const char* const kAdverbs[] = {
    "sometimes", "always", "never", "furiously", "slyly", "carefully", "blithely", "quickly", "fluffily",
    "slowly", "quietly", "ruthlessly", "thinly", "closely", "doggedly", "daringly", "bravely", "stealthily",
    "permanently", "enticingly", "idly", "busily", "regularly", "finally", "ironically", "evenly", "boldly",
    "silently",
};
const char* const kPrepositions[] = {
    "about", "above", "according to", "across", "after", "against", "along", "alongside of", "among",
    "around", "at", "atop", "before", "behind", "beneath", "beside", "besides", "between", "beyond", "by",
    "despite", "during", "except", "for", "from", "in place of", "inside", "instead of", "into", "near",
    "of", "on", "outside", "over", "past", "since", "through", "throughout", "to", "toward", "under",
    "until", "up", "upon", "without", "with", "within",
};
const char* const kAuxiliaries[] = {
    "do", "may", "might", "shall", "will", "would", "can", "could", "should", "ought to", "must",
    "will have to", "shall have to", "could have to", "should have to", "must have to", "need to", "try to",
};
// Sentence takes the first character of an entry and completes "--" itself, so any other longer
// entry would be cut to one character.
const char* const kTerminators[] = {".", ";", ":", "?", "!", "--"};

template <size_t N>
constexpr WordList List(const char* const (&words)[N])
{
    // Keeps a pointer to the array and copies nothing, so the array must live as long as the list;
    // the length comes from the array's type.
    return {words, static_cast<int>(N)};
}

std::vector<std::string> Combine(const std::vector<std::vector<const char*>>& syllables)
{
    // Starts with one empty string for the first round to extend. From an empty vector no round
    // could produce anything.
    std::vector<std::string> out(1);
    for (const std::vector<const char*>& part : syllables) {
        std::vector<std::string> next;
        // The last syllable changes fastest: entry 0 is "STANDARD ANODIZED TIN", entry 1 "STANDARD
        // ANODIZED NICKEL" and entry 5 "STANDARD BURNISHED TIN". The head is empty in the first
        // round, where no space may be put before the word.
        for (const std::string& head : out)
            for (const char* s : part)
                next.push_back(head.empty() ? std::string(s) : head + " " + s);
        out.swap(next);
    }
    return out;
}

template <size_t N>
std::vector<const char*> Syllables(const char* const (&words)[N])
{
    return std::vector<const char*>(std::begin(words), std::end(words));
}

class Grammar {
public:
    explicit Grammar(pdn::RowRandom& r) : m_R(r) {}

    void Sentence(std::string& out)
    {
        switch (m_R.Range(0, 4)) {
        case 0: NounPhrase(out); VerbPhrase(out); break;
        case 1: NounPhrase(out); VerbPhrase(out); PrepPhrase(out); break;
        case 2: NounPhrase(out); VerbPhrase(out); NounPhrase(out); break;
        case 3: NounPhrase(out); PrepPhrase(out); VerbPhrase(out); NounPhrase(out); break;
        default: NounPhrase(out); PrepPhrase(out); VerbPhrase(out); PrepPhrase(out); break;
        }
        // Each phrase ends in a space, and the terminator overwrites the last one: "foxes sleep "
        // becomes "foxes sleep. " or, with the dash doubled, "foxes sleep-- ". NounPhrase has
        // already added a noun, so the string is not empty here.
        out.back() = Pick(kTerminators)[0];
        if (out.back() == '-')
            out += '-';
        out += ' ';
    }

private:
    template <size_t N>
    const char* Pick(const char* const (&words)[N])
    {
        return words[m_R.Range(0, static_cast<long long>(N) - 1)];
    }
    template <size_t N>
    void Word(std::string& out, const char* const (&words)[N])
    {
        out += Pick(words);
        out += ' ';
    }
    // Puts up to two modifiers before the noun. The noun itself is written in every case, which
    // Sentence and PrepPhrase rely on.
    void NounPhrase(std::string& out)
    {
        switch (m_R.Range(0, 3)) {
        case 0: break;
        case 1: Word(out, kAdjectives); break;
        case 2: Word(out, kAdjectives); Word(out, kAdjectives); break;
        default: Word(out, kAdverbs); Word(out, kAdjectives); break;
        }
        Word(out, kNouns);
    }
    // A verb is always written, with an optional auxiliary before it and an optional adverb after
    // it.
    void VerbPhrase(std::string& out)
    {
        switch (m_R.Range(0, 3)) {
        case 0: Word(out, kVerbs); break;
        case 1: Word(out, kAuxiliaries); Word(out, kVerbs); break;
        case 2: Word(out, kVerbs); Word(out, kAdverbs); break;
        default: Word(out, kAuxiliaries); Word(out, kVerbs); Word(out, kAdverbs); break;
        }
    }
    void PrepPhrase(std::string& out)
    {
        Word(out, kPrepositions);
        out += "the ";
        NounPhrase(out);
    }

    // A reference, so drawing words advances the caller's generator, which must outlive the
    // Grammar.
    pdn::RowRandom& m_R;
};

// 1048576 characters. It has to stay above the longest comment length, since comments are cut from
// the pool as single pieces.
const size_t kTextPoolSize = 1 << 20;

}  // namespace

const WordList kRegions = List(kRegionWords);
const WordList kNations = List(kNationWords);
const WordList kColors = List(kColorWords);
const WordList kSegments = List(kSegmentWords);
const WordList kPriorities = List(kPriorityWords);
const WordList kShipModes = List(kShipModeWords);
const WordList kShipInstructs = List(kShipInstructWords);
const WordList kWord1 = List(kWord1Words);
const WordList kWord2 = List(kWord2Words);

int NationRegion(int nNation)
{
    // A key outside the list gives -1 and does not reach the array.
    return nNation >= 0 && nNation < kNations.count ? kNationRows[nNation].region : -1;
}

const std::vector<std::string>& Types()
{
    // Built on the first call and then shared; C++ runs this initialisation once even if several
    // threads arrive together, and the reference stays valid until the program ends.
    static const std::vector<std::string> types =
        Combine({Syllables(kTypeSyllables1), Syllables(kTypeSyllables2), Syllables(kTypeSyllables3)});
    return types;
}

const std::vector<std::string>& Containers()
{
    static const std::vector<std::string> containers =
        Combine({Syllables(kContainerSyllables1), Syllables(kContainerSyllables2)});
    return containers;
}

const std::string& TextPool()
{
    static const std::string pool = [] {
        // The constant key fixes every sentence. Changing it, the grammar or a word list changes
        // the pool, and with it the comments cut from it.
        pdn::RowRandom r(pdn::StreamKey(0x7E47, 1));
        Grammar grammar(r);
        std::string text;
        // The last sentence may start just below the limit and overrun it; the spare 256
        // characters save a reallocation then.
        text.reserve(kTextPoolSize + 256);
        while (text.size() < kTextPoolSize)
            grammar.Sentence(text);
        // Cuts off that overrun, so the pool has an exact size but may end in the middle of a
        // sentence.
        text.resize(kTextPoolSize);
        return text;
    }();
    return pool;
}

}  // namespace tpch
