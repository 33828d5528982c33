/*
 * Translates between column type names such as "NUMBER(10,2)" and CDbType objects. Parse walks
 * through the text with a Scanner, finds the type's row in kRules and checks the numbers in
 * parentheses against it. Text that breaks a rule gives null, without a reason. GetName goes the
 * other way, taking the name from the same table and adding the numbers that are set.
 */
#include "KXDbType.h"

#include <cwctype>
#include <vector>

namespace {

// The limits apply to the first number only; a second one, the scale, is checked against kMinScale
// and kMaxScale. With maxArgs 0 the limits are not used.
struct TypeRule {
    const wchar_t* name;
    CDbType::eKind kind;
    int maxArgs;        // numbers allowed in parentheses
    int minFirst, maxFirst;
};

// Sizes follow the database's limits.
const TypeRule kRules[] = {
    {L"CHAR", CDbType::DBTYPE_CHAR, 1, 1, 2000},
    {L"VARCHAR2", CDbType::DBTYPE_VARCHAR2, 1, 1, 4000},
    {L"NUMBER", CDbType::DBTYPE_NUMBER, 2, 1, 38},
    {L"FLOAT", CDbType::DBTYPE_FLOAT, 1, 1, 126},
    {L"INTEGER", CDbType::DBTYPE_INTEGER, 0, 0, 0},
    {L"DATE", CDbType::DBTYPE_DATE, 0, 0, 0},
    {L"TIMESTAMP", CDbType::DBTYPE_TIMESTAMP, 1, 0, 9},
    {L"LONG", CDbType::DBTYPE_LONG, 0, 0, 0},
};
const int kMinScale = -84, kMaxScale = 127;

// Gives null for a kind without a row, which GetName turns into an empty name.
const TypeRule* RuleOf(CDbType::eKind kind)
{
    for (const TypeRule& r : kRules)
        if (r.kind == kind)
            return &r;
    return nullptr;
}

// A small cursor over the name text.
class Scanner {
public:
    explicit Scanner(const std::wstring& text) : m_text(text), m_pos(0) {}
    void SkipBlanks()
    {
        while (m_pos < m_text.size() && std::iswspace(m_text[m_pos]))
            ++m_pos;
    }
    // Trailing blanks are skipped first, so they do not count as remaining text.
    bool AtEnd()
    {
        SkipBlanks();
        return m_pos == m_text.size();
    }
    bool Take(wchar_t ch)
    {
        SkipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == ch) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // Returns an empty string if no letter, digit or underscore follows; Parse then finds no rule
    // for it.
    std::wstring Word()
    {
        SkipBlanks();
        size_t start = m_pos;
        while (m_pos < m_text.size() && (std::iswalnum(m_text[m_pos]) || m_text[m_pos] == L'_'))
            ++m_pos;
        return m_text.substr(start, m_pos - start);
    }
    bool Number(int& value)
    {
        SkipBlanks();
        bool negative = false;
        // The sign is needed for scales, which may be negative, as in NUMBER(10,-2).
        if (m_pos < m_text.size() && (m_text[m_pos] == L'-' || m_text[m_pos] == L'+'))
            negative = m_text[m_pos++] == L'-';
        size_t start = m_pos;
        long long v = 0;
        // Stops once the value has six digits, long before it could overflow. "1234567" stops at
        // 123456, and the digit left over makes the test below refuse it.
        while (m_pos < m_text.size() && std::iswdigit(m_text[m_pos]) && v < 100000)
            v = v * 10 + (m_text[m_pos++] - L'0');
        if (m_pos == start || (m_pos < m_text.size() && std::iswdigit(m_text[m_pos])))
            return false;
        value = static_cast<int>(negative ? -v : v);
        return true;
    }

private:
    std::wstring m_text;
    size_t m_pos;
};

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

CDbType::CDbType(eKind kind, int length, int precision, int scale)
    : m_eKind(kind), m_nLength(length), m_nPrecision(precision), m_nScale(scale)
{
}

KXString CDbType::GetName() const
{
    const TypeRule* rule = RuleOf(m_eKind);
    KXString name(rule ? rule->name : L"");
    KXString args;
    switch (m_eKind) {
    case DBTYPE_CHAR:
    case DBTYPE_VARCHAR2:
        if (m_nLength != UNSPECIFIED)
            args.Format(L"(%d)", m_nLength);
        break;
    case DBTYPE_NUMBER:
        // The scale is shown only together with a precision, because a lone number in parentheses
        // would read as the precision.
        if (m_nPrecision != UNSPECIFIED && m_nScale != UNSPECIFIED)
            args.Format(L"(%d,%d)", m_nPrecision, m_nScale);
        else if (m_nPrecision != UNSPECIFIED)
            args.Format(L"(%d)", m_nPrecision);
        break;
    case DBTYPE_FLOAT:
    case DBTYPE_TIMESTAMP:
        if (m_nPrecision != UNSPECIFIED)
            args.Format(L"(%d)", m_nPrecision);
        break;
    default:
        break;
    }
    return name + args;
}

CDbType* CDbTypeManager::Parse(const KXString& text) const
{
    Scanner scan(text.m_strimpl.ToStdWstring());
    KXString word(scan.Word());
    // Type names are accepted in either case, since the names in kRules are upper case.
    word.MakeUpper();
    const TypeRule* rule = nullptr;
    for (const TypeRule& r : kRules)
        if (word == r.name)
            rule = &r;
    if (!rule)
        return nullptr;

    std::vector<int> args;
    // The parentheses are optional. Blanks may stand around each part, so "varchar2 ( 20 )" is
    // accepted, but an empty pair fails because Number finds no digit.
    if (scan.Take(L'(')) {
        do {
            int v = 0;
            if (!scan.Number(v))
                return nullptr;
            args.push_back(v);
        } while (scan.Take(L','));
        if (!scan.Take(L')'))
            return nullptr;
        // Refuses numbers on types that take none, such as DATE(3), and a second number on types
        // other than NUMBER.
        if (args.empty() || static_cast<int>(args.size()) > rule->maxArgs)
            return nullptr;
    }
    // Text left over after the type makes the whole name invalid, as in "DATE x".
    if (!scan.AtEnd())
        return nullptr;
    if (!args.empty() && !InRange(args[0], rule->minFirst, rule->maxFirst))
        return nullptr;
    if (args.size() == 2 && !InRange(args[1], kMinScale, kMaxScale))
        return nullptr;

    // A missing number stays marked as unspecified, so that GetName leaves it out again.
    const int first = args.empty() ? CDbType::UNSPECIFIED : args[0];
    switch (rule->kind) {
    case CDbType::DBTYPE_CHAR:
    case CDbType::DBTYPE_VARCHAR2:
        // A VARCHAR2 needs its length; a CHAR without one holds 1 character.
        if (args.empty() && rule->kind == CDbType::DBTYPE_VARCHAR2)
            return nullptr;
        // Each successful parse creates a new object that belongs to the caller. A plain "CHAR"
        // gets length 1, so its name comes back as "CHAR(1)".
        return new CDbType(rule->kind, args.empty() ? 1 : first);
    case CDbType::DBTYPE_NUMBER:
        return new CDbType(rule->kind, CDbType::UNSPECIFIED, first,
                           args.size() == 2 ? args[1] : CDbType::UNSPECIFIED);
    case CDbType::DBTYPE_FLOAT:
    case CDbType::DBTYPE_TIMESTAMP:
        return new CDbType(rule->kind, CDbType::UNSPECIFIED, first);
    default:
        return new CDbType(rule->kind);
    }
}

CDbTypeManager* PDNGetDBTypeManager()
{
    // Created on the first call and shared by all callers, who must not delete it.
    static CDbTypeManager manager;
    return &manager;
}
