/*
 * Composes names, addresses and company names by drawing words, syllables and letters and joining
 * them. PreBenchmark seeds the object's own generator, and Execute first draws a number that picks
 * a pattern, then draws the parts for it. The small helpers build the invented and the doubled
 * words that several classes share. Since one generator feeds the pattern and the parts, adding,
 * dropping or swapping a draw changes that result and those after it for the same seed.
 */
#include "KXScriptNames.h"

#include "KXScriptDraws.h"
#include "KXScriptWords.h"

KX_SCRIPT_IMPLEMENT(FullName)
KX_SCRIPT_IMPLEMENT(FirstName)
KX_SCRIPT_IMPLEMENT(LastName)
KX_SCRIPT_IMPLEMENT(MiddleInitial)
KX_SCRIPT_IMPLEMENT(EMail)
KX_SCRIPT_IMPLEMENT(Company)

namespace {

wchar_t Letter(CRandom& random)
{
    // The codes 65 to 90 are A to Z.
    return static_cast<wchar_t>(random.GetRandomInt(65, 90));
}

// A capital letter and a syllable, then more syllables while a draw of 0..2
// is not 2.
KXString SyllableWord(CRandom& random)
{
    // The syllable is drawn before the letter, although the letter comes first in the text.
    const wchar_t* syllable = KXPickWord(random, Syl);
    KXString word;
    word.Format(L"%c%s", Letter(random), syllable);
    while (random.GetRandomInt(2) != 2)
        word += KXPickWord(random, Syl);
    return word;
}

// Two entries of a table drawn one after the other and joined by separator,
// in the order of the draws or the second drawn first.
template <size_t N>
KXString TwoWords(CRandom& random, const wchar_t* const (&table)[N], const wchar_t* separator, bool secondFirst)
{
    // The two draws are separate statements because C++ does not fix the order in which the
    // arguments of one call are evaluated.
    const wchar_t* a = KXPickWord(random, table);
    const wchar_t* b = KXPickWord(random, table);
    KXString text;
    text.Format(L"%s%s%s", secondFirst ? b : a, separator, secondFirst ? a : b);
    return text;
}

KXString TwoFirstNames(CRandom& random)
{
    // Draws of Ann and then Lee give LeeAnn.
    return TwoWords(random, Firstname, L"", true);
}

KXString HyphenatedLastName(CRandom& random)
{
    return TwoWords(random, Lastname, L"-", false);
}

// A letter, a syllable and a table word run together (word drawn first).
KXString LetterSyllableWord(CRandom& random, const wchar_t* word)
{
    // The caller has drawn the word already, so the draws run word, syllable, letter: the reverse
    // of the text.
    const wchar_t* syllable = KXPickWord(random, Syl);
    const wchar_t letter = Letter(random);
    KXString text;
    text.Format(L"%c%s%s", letter, syllable, word);
    return text;
}

}  // namespace

void CKXFullName::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, CScriptObject::str_string, L"Full Name:"}});
}

int CKXFullName::PreBenchmark()
{
    return KXSeedGenerator(*this, m_CRandom);
}

int CKXFirstName::PreBenchmark()
{
    return KXSeedGenerator(*this, m_CRandom);
}

int CKXLastName::PreBenchmark()
{
    return KXSeedGenerator(*this, m_CRandom);
}

int CKXMiddleInitial::PreBenchmark()
{
    return KXSeedGenerator(*this, m_CRandom);
}

int CKXEMail::PreBenchmark()
{
    return KXSeedGenerator(*this, m_CRandom);
}

int CKXCompany::PreBenchmark()
{
    return KXSeedGenerator(*this, m_CRandom);
}

int CKXMiddleInitial::Execute(KXString* pResult)
{
    pResult->Format(L"%c", Letter(m_CRandom));
    return SCRIPT_SUCCESS;
}

int CKXFirstName::Execute(KXString* pResult)
{
    // The draw runs from 0 to 6, so default takes 4, 5 and 6: three of the seven values give an
    // invented word, two a plain table name.
    switch (m_CRandom.GetRandomInt(6)) {
    case 0:
    case 1:
        pResult->Format(L"%s", KXPickWord(m_CRandom, Firstname));
        break;
    case 2:
        *pResult = TwoFirstNames(m_CRandom);
        break;
    case 3:
        *pResult = LetterSyllableWord(m_CRandom, KXPickWord(m_CRandom, Firstname));
        break;
    default:
        *pResult = SyllableWord(m_CRandom);
        break;
    }
    return SCRIPT_SUCCESS;
}

int CKXLastName::Execute(KXString* pResult)
{
    // Here a single value, 0, gives a plain last name. Value 2 uses an entry of the first name
    // table as the last name, and 4 to 6 fall to default.
    switch (m_CRandom.GetRandomInt(6)) {
    case 0:
        pResult->Format(L"%s", KXPickWord(m_CRandom, Lastname));
        break;
    case 1:
        *pResult = HyphenatedLastName(m_CRandom);
        break;
    case 2:
        pResult->Format(L"%s", KXPickWord(m_CRandom, Firstname));
        break;
    case 3:
        *pResult = LetterSyllableWord(m_CRandom, KXPickWord(m_CRandom, Lastname));
        break;
    default:
        *pResult = SyllableWord(m_CRandom);
        break;
    }
    return SCRIPT_SUCCESS;
}

int CKXFullName::Execute(KXString* pResult)
{
    KXString name;
    // The draw runs from 0 to 3, so default stands for 3 alone.
    switch (m_CRandom.GetRandomInt(3)) {
    case 0:
    case 1:
        name = KXPickWord(m_CRandom, Firstname);
        break;
    case 2:
        name = TwoFirstNames(m_CRandom);
        break;
    default:
        name = SyllableWord(m_CRandom);
        break;
    }
    name += L' ';
    name += Letter(m_CRandom);
    name += L' ';
    // Of the values 0 to 4, default takes 0, 1 and 3, so a plain table name is the commonest last
    // part.
    switch (m_CRandom.GetRandomInt(4)) {
    case 2:
        name += HyphenatedLastName(m_CRandom);
        break;
    case 4:
        name += SyllableWord(m_CRandom);
        break;
    default:
        name += KXPickWord(m_CRandom, Lastname);
        break;
    }
    // The name goes in as an argument and not as the format, so that a percent sign in a table
    // word would stay plain text.
    pResult->Format(L"%s", name);
    return SCRIPT_SUCCESS;
}

int CKXEMail::Execute(KXString* pResult)
{
    const int k = m_CRandom.GetRandomInt(1);
    const wchar_t* suffix = KXPickWord(m_CRandom, DomainSuffix);
    const wchar_t* d1 = KXPickWord(m_CRandom, Domain);
    const wchar_t* d2 = KXPickWord(m_CRandom, Domain);
    const wchar_t* last = KXPickWord(m_CRandom, Lastname);
    if (k == 1)
        pResult->Format(L"%s_%s@%s%s.%s", KXPickWord(m_CRandom, Firstname), last, d2, d1, suffix);
    else
        pResult->Format(L"%c%s@%s%s.%s", Letter(m_CRandom), last, d2, d1, suffix);
    return SCRIPT_SUCCESS;
}

int CKXCompany::Execute(KXString* pResult)
{
    CRandom& r = m_CRandom;
    // k is drawn before the words and runs from 0 to 6: 0 and 1 share a pattern, 3 and 4 differ in
    // the name table used, and 5 and 6 go to default.
    const int k = r.GetRandomInt(6);
    switch (k) {
    case 0:
    case 1: {
        const wchar_t* s = KXPickWord(r, CompanySuffix);
        const wchar_t* d1 = KXPickWord(r, Domain);
        const wchar_t* d2 = KXPickWord(r, Domain);
        pResult->Format(L"%s %s %s", d2, d1, s);
        break;
    }
    case 2: {
        const wchar_t* s1 = KXPickWord(r, CompanySuffix);
        const wchar_t* d1 = KXPickWord(r, Domain);
        const wchar_t* s2 = KXPickWord(r, CompanySuffix);
        const wchar_t* d2 = KXPickWord(r, Domain);
        const wchar_t* d3 = KXPickWord(r, Domain);
        // The text lists the five words in the reverse of the order they were drawn in.
        pResult->Format(L"%s %s %s %s %s", d3, d2, s2, d1, s1);
        break;
    }
    case 3:
    case 4: {
        const bool first = (k == 3);
        const wchar_t* s = KXPickWord(r, CompanySuffix);
        const wchar_t* d1 = KXPickWord(r, Domain);
        const wchar_t* d2 = KXPickWord(r, Domain);
        // The conditional evaluates one of its two branches, so either way a single word is drawn
        // here.
        const wchar_t* person = first ? KXPickWord(r, Firstname) : KXPickWord(r, Lastname);
        pResult->Format(L"%s %s %s %s", person, d2, d1, s);
        break;
    }
    default: {
        KXString name = KXPickWord(r, Domain);
        // Another word follows while the draw of 0 to 2 is 0 or 1; a 2 ends the name, so it can
        // stay at one word. The suffix is then added for one of two values.
        while (r.GetRandomInt(2) != 2) {
            name += L' ';
            name += KXPickWord(r, Domain);
        }
        if (r.GetRandomInt(1) == 0) {
            name += L' ';
            name += KXPickWord(r, CompanySuffix);
        }
        pResult->Format(L"%s", name);
        break;
    }
    }
    return SCRIPT_SUCCESS;
}
