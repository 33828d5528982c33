/*
 * Produces random dates within a range, the current date or time, and card-like numbers with
 * expiry dates. LoadScriptData registers the texts for the parameters, PreBenchmark hands the
 * generator to KXSeedGenerator, and Execute writes the result. The date functions read their
 * parameters by position and fall back to defaults when these are empty. Those that can fail
 * return SCRIPT_FAILURE before writing a result.
 */
#include "KXScriptDates.h"

#include "KXDateTime.h"
#include "KXScriptDraws.h"
#include "KXScriptLimits.h"

#include <cwchar>

KX_SCRIPT_IMPLEMENT(Date)
KX_SCRIPT_IMPLEMENT(CurrentDate)
KX_SCRIPT_IMPLEMENT(CurrentDateTime)
KX_SCRIPT_IMPLEMENT(CreditCard)
KX_SCRIPT_IMPLEMENT(CreditCardExp)

namespace {

const int S = CScriptObject::str_string;

// The leading base-10 number of a text, as wcstol reads it (0 without one).
long LeadingNumber(const KXString& text)
{
    // Reading stops at the first character that is no digit, so text behind the number is ignored.
    return std::wcstol(text, nullptr, 10);
}

// Reads the number before the next '/' of text and drops it with the '/'.
bool TakeField(KXString& text, long lo, long hi, long* pValue)
{
    const int slash = text.Find(L'/');
    if (slash < 0)
        return false;
    *pValue = LeadingNumber(text.Left(slash));
    if (*pValue < lo || *pValue > hi)
        return false;
    // The text is cut just on success, so the next call starts at the following field.
    text = text.Mid(slash + 1);
    return true;
}

// The current local time in format, or in fallback when format is empty.
KXString FormatNow(const KXString& format, const wchar_t* fallback)
{
    const wxString pattern = format.IsEmpty() ? wxString(fallback) : format.wx();
    return KXString(wxDateTime::Now().Format(pattern));
}

}  // namespace

void CKXDate::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"Start:"},
                             {2, S, L"End:"},
                             {3, S, L"(ie. 01/01/2002)"},
                             {4, S, L"(ie. 06/17/2002)"},
                             {102, S, L"Select the beginning and ending dates."}});
}

void CKXCurrentDate::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"Format:"}, {102, S, L"Type the current date format."}});
}

void CKXCurrentDateTime::LoadScriptData()
{
    KXAddScriptParms(*this, {{1, S, L"Format:"}, {102, S, L"Type the current datetime format."}});
}

int CKXDate::PreBenchmark()
{
    return KXSeedGenerator(*this, m_CRandom);
}

int CKXCreditCard::PreBenchmark()
{
    return KXSeedGenerator(*this, m_CRandom);
}

int CKXCreditCardExp::PreBenchmark()
{
    return KXSeedGenerator(*this, m_CRandom);
}

// Reads month/day/year and eats the text as it goes, so callers pass a copy. "06/17/2002" gives 6
// and leaves "17/2002", then gives 17 and leaves "2002" for the year. *pDate is written just when
// the result is 1.
int CKXDate::CreateDate(KXString& text, wxDateTime* pDate)
{
    long month = 0, day = 0;
    if (!TakeField(text, 1, 12, &month) || !TakeField(text, 1, 31, &day))
        return 0;
    const long year = LeadingNumber(text);
    // Two-digit years are refused: "02" reads as 2.
    if (year < 100 || year > 9999)
        return 0;
    // A day the month does not have gives an invalid date.
    const wxDateTime date = CDateTimeUtil::GetDateTime(static_cast<int>(year), static_cast<int>(month),
                                                       static_cast<int>(day), 0, 0, 0);
    if (!date.IsValid())
        return 0;
    *pDate = date;
    return 1;
}

int CKXDate::Execute(KXString* pResult)
{
    KXString startText = L"1/1/1900";
    KXString endText = L"12/31/2100";
    // The parameters count just as a pair; with any other number both defaults stay. Within the
    // pair, an empty text keeps its own default.
    if (GetStrCnt() == 2) {
        if (!GetStrParm(0).IsEmpty())
            startText = GetStrParm(0);
        if (!GetStrParm(1).IsEmpty())
            endText = GetStrParm(1);
    }
    wxDateTime start, end;
    if (!CreateDate(startText, &start) || !CreateDate(endText, &end))
        return SCRIPT_FAILURE;
    // Days are counted and added on the local calendar: a change of
    // daylight-saving time in between does not cut the last day off, and
    // spans beyond the toolkit's 65535-day month field stay exact.
    const kxDateTime first = kxDateTime::FromWxDateTime(start);
    const long long days = (kxDateTime::FromWxDateTime(end) - first).GetDays();
    // From 01/01/2002 to 06/17/2002 there are 167 days; a draw of 31 gives 02/01/2002. Years of
    // 100 to 9999 keep the count below four million, so the cast to int loses nothing.
    const kxDateTime date = first + kxDateTimeSpan::Days(m_CRandom.GetRandomInt(static_cast<int>(days)));
    pResult->Format(L"%02d/%02d/%04d", date.GetMonth(), date.GetDay(), date.GetYear());
    return SCRIPT_SUCCESS;
}

int CKXCurrentDate::Execute(KXString* pResult)
{
    const KXString format = GetStrCnt() >= 1 ? GetStrParm(0) : KXString();
    // The format is checked before it is used, and on failure *pResult stays untouched.
    if (!KXScriptFitsFormat(*this, format))
        return SCRIPT_FAILURE;
    *pResult = FormatNow(format, L"%x");
    return SCRIPT_SUCCESS;
}

// The default pattern ends in a blank, which stays in the result.
int CKXCurrentDateTime::Execute(KXString* pResult)
{
    const KXString format = GetStrCnt() >= 1 ? GetStrParm(0) : KXString();
    if (!KXScriptFitsFormat(*this, format))
        return SCRIPT_FAILURE;
    *pResult = FormatNow(format, L"%x %X ");
    return SCRIPT_SUCCESS;
}

int CKXCreditCard::Execute(KXString* pResult)
{
    // The groups are drawn from last to first; reordering these lines would change the numbers a
    // seed yields. A group of 57 prints as "0057".
    const int d4 = m_CRandom.GetRandomInt(9999);
    const int d3 = m_CRandom.GetRandomInt(9999);
    const int d2 = m_CRandom.GetRandomInt(9999);
    const int d1 = m_CRandom.GetRandomInt(4000, 9999);
    pResult->Format(L"%04d %04d %04d %04d", d1, d2, d3, d4);
    return SCRIPT_SUCCESS;
}

int CKXCreditCardExp::Execute(KXString* pResult)
{
    const int month = m_CRandom.GetRandomInt(1, 12);
    // Drawing from one unbroken range lets the years run across the century: 98 stays 98, while
    // 105 becomes 5 and prints as "05".
    int year = m_CRandom.GetRandomInt(98, 110);
    if (year >= 100)
        year -= 100;
    pResult->Format(L"%02d/%02d", month, year);
    return SCRIPT_SUCCESS;
}
