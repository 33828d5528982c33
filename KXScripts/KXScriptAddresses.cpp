/*
 * Composes address parts and phone numbers as text. PreBenchmark hands the object's m_CRandom to
 * KXSeedGenerator, and Execute then draws numbers and table words through that same generator.
 * Each draw moves the generator on, so the order of the draws decides the text a given seed
 * yields, even where the printed order differs.
 */
#include "KXScriptAddresses.h"

#include "KXScriptDraws.h"
#include "KXScriptWords.h"

KX_SCRIPT_IMPLEMENT(Address)
KX_SCRIPT_IMPLEMENT(Address2)
KX_SCRIPT_IMPLEMENT(City)
KX_SCRIPT_IMPLEMENT(State)
KX_SCRIPT_IMPLEMENT(ZipCode)
KX_SCRIPT_IMPLEMENT(Country)
KX_SCRIPT_IMPLEMENT(Phone)

int CKXAddress::PreBenchmark()
{
    return KXSeedGenerator(*this, m_CRandom);
}

int CKXAddress2::PreBenchmark()
{
    return KXSeedGenerator(*this, m_CRandom);
}

int CKXCity::PreBenchmark()
{
    return KXSeedGenerator(*this, m_CRandom);
}

int CKXState::PreBenchmark()
{
    return KXSeedGenerator(*this, m_CRandom);
}

int CKXZipCode::PreBenchmark()
{
    return KXSeedGenerator(*this, m_CRandom);
}

int CKXCountry::PreBenchmark()
{
    return KXSeedGenerator(*this, m_CRandom);
}

int CKXPhone::PreBenchmark()
{
    return KXSeedGenerator(*this, m_CRandom);
}

int CKXAddress::Execute(KXString* pResult)
{
    // Joins the pieces without blanks and raises the first letter: "oak" and "hill" become
    // "Oakhill".
    const int pieces = m_CRandom.GetRandomInt(2) + 1;
    KXString street;
    for (int i = 0; i < pieces; ++i)
        street += KXPickWord(m_CRandom, StreetPart);
    KXString first = street.Left(1);
    first.MakeUpper();
    street = first + street.Mid(1);
    const wchar_t* road = KXPickWord(m_CRandom, RoadType);
    const int house = m_CRandom.GetRandomInt(10000);
    pResult->Format(L"%d %s %s", house, street, road);
    return SCRIPT_SUCCESS;
}

int CKXAddress2::Execute(KXString* pResult)
{
    // Drawn in a statement of its own, before the word, since C++ leaves the order in which call
    // arguments are evaluated open.
    const int number = m_CRandom.GetRandomInt(10000);
    pResult->Format(L"%s %d", KXPickWord(m_CRandom, Line2Type), number);
    return SCRIPT_SUCCESS;
}

int CKXCity::Execute(KXString* pResult)
{
    pResult->Format(L"%s", KXPickWord(m_CRandom, Cities));
    return SCRIPT_SUCCESS;
}

int CKXState::Execute(KXString* pResult)
{
    // Keeps the first two characters of the table entry.
    pResult->Format(L"%s", KXString(KXPickWord(m_CRandom, States)).Left(2));
    return SCRIPT_SUCCESS;
}

int CKXZipCode::Execute(KXString* pResult)
{
    // Pads with zeros: 42 becomes "00042".
    pResult->Format(L"%05d", m_CRandom.GetRandomInt(99999));
    return SCRIPT_SUCCESS;
}

int CKXCountry::Execute(KXString* pResult)
{
    pResult->Format(L"%s", KXPickWord(m_CRandom, Countries));
    return SCRIPT_SUCCESS;
}

int CKXPhone::Execute(KXString* pResult)
{
    const int line = m_CRandom.GetRandomInt(9999);
    const int exchange = m_CRandom.GetRandomInt(999);
    const int area = m_CRandom.GetRandomInt(999);
    pResult->Format(L"(%03d) %03d-%04d", area, exchange, line);
    return SCRIPT_SUCCESS;
}
