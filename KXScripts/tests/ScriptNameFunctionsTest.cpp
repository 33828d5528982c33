// Names, e-mail addresses, companies, addresses and phone numbers: every
// result is checked against a generator replaying the draws, in the order
// each function must make them, over the word tables.
#include "KXRandom.h"
#include "KXScriptWords.h"
#include "ScriptTestUtil.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <wx/regex.h>

using kxtest::Prepared;
using kxtest::SeededEngine;

namespace {

// Calls for each function, enough to reach its different branches many times over.
const int kCalls = 300;

// The draws of one function, replayed on a generator with its seed.
struct Replay {
    explicit Replay(unsigned int seed) { g.Seed(seed); }
    // The upper limit is included: R(6) gives 0 to 6, seven values.
    int R(int n) { return g.GetRandomInt(n); }
    int R(int a, int b) { return g.GetRandomInt(a, b); }
    std::wstring Letter() { return std::wstring(1, static_cast<wchar_t>(R(65, 90))); }
    template <size_t N>
    std::wstring Word(const wchar_t* const (&table)[N])
    {
        // Since the limit is included, the last index and not the size is passed; the size itself
        // would read past the table.
        return table[R(static_cast<int>(N) - 1)];
    }
    std::wstring SyllableWord()
    {
        // The syllable is drawn before the capital letter that precedes it. It has its own
        // statement because C++ does not fix the order in which the operands of + are evaluated.
        const std::wstring s = Word(Syl);
        std::wstring w = Letter() + s;
        // After each part a draw of 0 or 1 adds another syllable and a 2 ends the word, so even
        // the shortest word has a letter and one syllable.
        while (R(2) != 2)
            w += Word(Syl);
        return w;
    }
    std::wstring TwoFirstNames()
    {
        const std::wstring a = Word(Firstname);
        // The name drawn second is written first; for last names, below, the order written is the
        // order drawn.
        return Word(Firstname) + a;
    }
    std::wstring TwoLastNames()
    {
        const std::wstring a = Word(Lastname);
        return a + L"-" + Word(Lastname);
    }
    // Letter drawn last, written first.
    std::wstring LetterSyllable(const std::wstring& word)
    {
        // The word passed in was drawn by the caller before this body runs, so the order is word,
        // syllable, letter, the reverse of how they are written.
        const std::wstring s = Word(Syl);
        return Letter() + s + word;
    }
    // All helpers draw from this one generator, so a single draw too many or too few puts every
    // later result out of step.
    CRandom g;
};

std::wstring FirstName(Replay& r)
{
    // The first draw picks the form: 0 and 1 a table name, 2 two names, 3 a table name behind a
    // letter and syllable, and 4 to 6 a word of syllables.
    switch (r.R(6)) {
    case 0:
    case 1: return r.Word(Firstname);
    case 2: return r.TwoFirstNames();
    case 3: return r.LetterSyllable(r.Word(Firstname));
    default: return r.SyllableWord();
    }
}

std::wstring LastName(Replay& r)
{
    // The forms have other places here than for first names, and form 2 takes its surname from the
    // table of first names.
    switch (r.R(6)) {
    case 0: return r.Word(Lastname);
    case 1: return r.TwoLastNames();
    case 2: return r.Word(Firstname);
    case 3: return r.LetterSyllable(r.Word(Lastname));
    default: return r.SyllableWord();
    }
}

std::wstring FullName(Replay& r)
{
    std::wstring name;
    const int k = r.R(3);
    // Only the chosen branch draws. The middle initial is drawn after the whole first name, and
    // only then the form of the last name.
    name = k <= 1 ? r.Word(Firstname) : k == 2 ? r.TwoFirstNames() : r.SyllableWord();
    name += L" " + r.Letter() + L" ";
    const int j = r.R(4);
    // Of the draws 0 to 4, 2 joins two surnames, 4 builds a word from syllables, and 0, 1 and 3
    // take one from the table.
    name += j == 2 ? r.TwoLastNames() : j == 4 ? r.SyllableWord() : r.Word(Lastname);
    return name;
}

std::wstring EMail(Replay& r)
{
    const int k = r.R(1);
    // The declarations are initialised from left to right, which fixes the order of the draws. The
    // suffix comes first and the surname last, and the two domain words are written in reverse, d2
    // before d1.
    const std::wstring x = r.Word(DomainSuffix), d1 = r.Word(Domain), d2 = r.Word(Domain), l = r.Word(Lastname);
    // The first name or the initial is drawn only now, after the surname it stands in front of.
    const std::wstring local = k == 1 ? r.Word(Firstname) + L"_" + l : r.Letter() + l;
    return local + L"@" + d2 + d1 + L"." + x;
}

std::wstring Company(Replay& r)
{
    const int k = r.R(6);
    if (k <= 1) {
        // The words are drawn from the end of the name to its beginning: the suffix first, the
        // leading word last.
        const std::wstring s = r.Word(CompanySuffix), d1 = r.Word(Domain), d2 = r.Word(Domain);
        return d2 + L" " + d1 + L" " + s;
    }
    if (k == 2) {
        const std::wstring s1 = r.Word(CompanySuffix), d1 = r.Word(Domain), s2 = r.Word(CompanySuffix);
        const std::wstring d2 = r.Word(Domain), d3 = r.Word(Domain);
        return d3 + L" " + d2 + L" " + s2 + L" " + d1 + L" " + s1;
    }
    if (k <= 4) {
        const std::wstring s = r.Word(CompanySuffix), d1 = r.Word(Domain), d2 = r.Word(Domain);
        // The person's name is drawn last and written first; form 3 uses a first name and form 4 a
        // surname.
        const std::wstring who = k == 3 ? r.Word(Firstname) : r.Word(Lastname);
        return who + L" " + d2 + L" " + d1 + L" " + s;
    }
    // Forms 5 and 6 are drawn in writing order: one domain word, more until a 2 comes up, then a
    // suffix in one case out of two.
    std::wstring name = r.Word(Domain);
    while (r.R(2) != 2)
        name += L" " + r.Word(Domain);
    if (r.R(1) == 0)
        name += L" " + r.Word(CompanySuffix);
    return name;
}

std::wstring Address(Replay& r)
{
    // A draw of 0 to 2 gives one to three street parts, since the loop below includes n.
    const int n = r.R(2);
    std::wstring street;
    for (int i = 0; i <= n; ++i)
        street += r.Word(StreetPart);
    // The parts are joined without blanks, and only the first letter of the result becomes a
    // capital.
    street[0] = static_cast<wchar_t>(std::towupper(street[0]));
    // The road type is drawn before the house number, although the number comes first in the
    // address.
    const std::wstring t = r.Word(RoadType);
    return std::to_wstring(r.R(10000)) + L" " + street + L" " + t;
}

std::wstring Address2(Replay& r)
{
    // The number needs a statement of its own, as it is drawn before the word it follows.
    const int h = r.R(10000);
    return r.Word(Line2Type) + L" " + std::to_wstring(h);
}

std::wstring Digits(int value, int width)
{
    std::wstring text = std::to_wstring(value);
    // Pads with zeros on the left, so Digits(7, 3) gives "007". The maximum keeps a value longer
    // than the width from giving a negative count, which would become a huge size.
    return std::wstring(static_cast<size_t>(std::max(0, width - static_cast<int>(text.size()))), L'0') + text;
}

std::wstring Phone(Replay& r)
{
    // The last four digits are drawn first and the area code last. Draws of 42, 7 and 555 give
    // "(555) 007-0042".
    const int l = r.R(9999), x = r.R(999), a = r.R(999);
    return L"(" + Digits(a, 3) + L") " + Digits(x, 3) + L"-" + Digits(l, 4);
}

struct Case {
    const wchar_t* text;
    // Takes the generator by reference, so each call goes on from where the one before stopped.
    std::function<std::wstring(Replay&)> replay;
    const wchar_t* pattern;     // what every value must look like
};

TEST(ScriptNames, ResultsFollowTheDrawOrderAndTheirForms)
{
    // The patterns check the form independently of the replay. Company allows blanks at the end
    // because one of its suffixes is a blank, and State keeps only the two-letter code that begins
    // each table entry.
    const Case cases[] = {
        {L"$KXMiddleInitial()", [](Replay& r) { return r.Letter(); }, L"^[A-Z]$"},
        {L"$KXFirstName()", FirstName, L"^[A-Z][A-Za-z]*$"},
        {L"$KXLastName()", LastName, L"^[A-Z][A-Za-z]*(-[A-Z][a-z]+)*$"},
        {L"$KXFullname()", FullName, L"^[A-Z][A-Za-z]* [A-Z] [A-Z][A-Za-z-]*$"},
        {L"$KXEmail()", EMail, L"^[A-Z][A-Za-z-]*(_[A-Z][A-Za-z-]*)?@[A-Za-z0-9]+\\.[a-z.]+$"},
        {L"$KXCompany()", Company, L"^[A-Z0-9][^ ]*( +[^ ]+)* *$"},
        {L"$KXAddress()", Address, L"^[0-9]{1,5} [A-Z][a-z]+ (Street|Avenue|Court|Lane|Road|Parkway|Boulevard)$"},
        {L"$KXAddress2()", Address2, L"^(Apt|Suite|Villa) [0-9]{1,5}$"},
        {L"$KXCity()", [](Replay& r) { return r.Word(Cities); }, L"^[A-Z]"},
        {L"$KXCountry()", [](Replay& r) { return r.Word(Countries); }, L"^[A-Z]"},
        {L"$KXState()", [](Replay& r) { return r.Word(States).substr(0, 2); }, L"^[A-Z]{2}$"},
        {L"$KXZipCode()", [](Replay& r) { return Digits(r.R(99999), 5); }, L"^[0-9]{5}$"},
        {L"$KXPhone", Phone, L"^\\([0-9]{3}\\) [0-9]{3}-[0-9]{4}$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(KXString(c.text).ToUTF8());
        // A new engine for each function makes its seed 1000 again, as the replay expects.
        SeededEngine engine;
        Prepared text(engine, c.text);
        Replay replay(1000);
        wxRegEx form(c.pattern, wxRE_EXTENDED);
        ASSERT_TRUE(form.IsValid());
        for (int i = 0; i < kCalls; ++i) {
            const std::wstring value = text.Next();
            // Stops at the first difference, since all later draws would be out of step and only
            // repeat the failure.
            ASSERT_EQ(c.replay(replay), value) << "call " << i;
            EXPECT_TRUE(form.Matches(value)) << KXString(value).ToUTF8();
        }
    }
}

TEST(ScriptNames, EqualSeedsGiveEqualResults)
{
    SeededEngine one, two;
    Prepared a(one, L"$KXFullname()|$KXCompany()|$KXAddress()|$KXPhone");
    Prepared b(two, L"$KXFullname()|$KXCompany()|$KXAddress()|$KXPhone");
    EXPECT_EQ(a.Next(20), b.Next(20));
}

TEST(ScriptNames, CompanyKeepsTheBlankSuffixAndFullNamesJoinTwoSurnames)
{
    SeededEngine engine;
    Prepared company(engine, L"$KXCompany()");
    Prepared full(engine, L"$KXFullname()");
    // Each of these is rare in a single call, so the loop runs until all three have been seen, at
    // most 5000 times.
    bool blankEnd = false, tripleBlank = false, hyphen = false;
    for (int i = 0; i < 5000 && !(blankEnd && tripleBlank && hyphen); ++i) {
        const std::wstring c = company.Next();
        // A blank suffix after its separating blank leaves two blanks at the end; it must not be
        // trimmed.
        blankEnd = blankEnd || (c.size() > 2 && c.compare(c.size() - 2, 2, L"  ") == 0);
        // Three blanks in a row come from a blank suffix inside the name, between its two
        // separators.
        tripleBlank = tripleBlank || c.find(L"   ") != std::wstring::npos;
        const std::wstring f = full.Next();
        // The search begins at the second blank, behind the initial, so that only a hyphen in the
        // last name counts.
        hyphen = hyphen || f.find(L'-', f.find(L' ', f.find(L' ') + 1)) != std::wstring::npos;
    }
    EXPECT_TRUE(blankEnd);
    EXPECT_TRUE(tripleBlank);
    EXPECT_TRUE(hyphen);
}

template <size_t N>
std::map<std::wstring, int> Counts(const wchar_t* const (&table)[N])
{
    std::map<std::wstring, int> counts;
    for (const wchar_t* entry : table) {
        EXPECT_NE(nullptr, entry);
        if (entry)
            ++counts[entry];
    }
    return counts;
}

template <size_t N>
int Repeated(const wchar_t* const (&table)[N])
{
    int repeated = 0;
    // Counts entries beyond the first of each word: one that stands three times adds 2.
    for (const auto& entry : Counts(table))
        repeated += entry.second - 1;
    return repeated;
}

TEST(ScriptNames, WordTablesHaveTheirCountsAndForms)
{
    // Repeated words belong to the tables. Removing one would shift the entries behind it, and the
    // same draw would then give another word.
    EXPECT_EQ(2, Repeated(Firstname));
    EXPECT_EQ(5, Repeated(Lastname));
    EXPECT_EQ(4, Repeated(Domain));
    EXPECT_EQ(5, Repeated(DomainSuffix));
    EXPECT_EQ(0, Repeated(Syl) + Repeated(Countries) + Repeated(Cities) + Repeated(States) + Repeated(StreetPart));

    int hyphenated = 0;
    for (const wchar_t* name : Lastname)
        hyphenated += std::wstring(name).find(L'-') != std::wstring::npos;
    EXPECT_EQ(2, hyphenated);

    std::set<size_t> lengths;
    int ordinals = 0;
    for (const wchar_t* word : Domain) {
        lengths.insert(std::wstring(word).size());
        ordinals += word[0] >= L'0' && word[0] <= L'9';
    }
    // The set is ordered, so its two ends are the shortest and the longest word.
    EXPECT_EQ(1u, *lengths.begin());
    EXPECT_EQ(14u, *lengths.rbegin());
    EXPECT_EQ(2, ordinals);
    // The first five suffixes each stand twice, which accounts for all five repeats counted above.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(2, Counts(DomainSuffix)[DomainSuffix[i]]) << i;

    // The table opens with the alphabet, with "qu" in the place of q at index 16. The syllables
    // after it, from index 26, are sorted by themselves.
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(i == 16 ? std::wstring(L"qu") : std::wstring(1, static_cast<wchar_t>(L'a' + i)), Syl[i]);
    EXPECT_STREQ(L"aar", Syl[26]);
    EXPECT_STREQ(L"zo", Syl[kSylCount - 1]);
    EXPECT_TRUE(std::is_sorted(Syl + 26, Syl + kSylCount, [](auto a, auto b) { return std::wcscmp(a, b) < 0; }));
    EXPECT_TRUE(std::is_sorted(Countries, Countries + kCountriesCount, [](auto a, auto b) { return std::wcscmp(a, b) < 0; }));
    EXPECT_STREQ(L"Albania", Countries[0]);
    EXPECT_STREQ(L"Zimbabwe", Countries[kCountriesCount - 1]);

    EXPECT_STREQ(L" ", CompanySuffix[0]);
    EXPECT_STREQ(L"Firm", CompanySuffix[kCompanySuffixCount - 1]);
    // The code and the name stand together without a blank, which is why two characters are enough
    // to get the code.
    EXPECT_STREQ(L"DCDistrict of Columbia", States[8]);
    EXPECT_STREQ(L"worth", StreetPart[kStreetPartCount - 1]);
}

}  // namespace
