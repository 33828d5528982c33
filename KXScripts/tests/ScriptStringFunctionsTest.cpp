// The string functions, evaluated through the engine.
#include "ScriptFunctionUtil.h"
#include "ScriptTestUtil.h"

namespace {

using kxtest::Eval;

// Checks the string functions at two levels. The table test sends whole script texts through one
// engine and compares the resulting text, nested calls included; the other test drives single
// function objects, pushing parameters and executing into a string that already has content.
TEST(ScriptStrings, EvaluateToTheirValues)
{
    CKXScriptEngine engine;
    // Chr takes its code modulo 256: 321 - 256 and -191 + 256 are both 65, an A, while 0 and 256
    // give nothing. Mid counts from 0, and a length that is zero, negative or left out means the
    // rest of the text. Brackets and closing bars make empty results and kept blanks visible.
    const struct {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"$KXLen(\"\")", L"0"},
        {L"$KXLen(abc)", L"3"},
        {L"$KXLen()", L"0"},
        {L"$KXAsc(Apple)", L"65"},
        {L"$KXAsc(\u00e9t\u00e9)", L"233"},
        {L"$KXAsc(\u20ac)", L"8364"},
        {L"$KXAsc(\"\")", L"0"},
        {L"[$KXChr(65)][$KXChr(321)][$KXChr(-191)]", L"[A][A][A]"},
        {L"[$KXChr(0)][$KXChr(256)]", L"[][]"},
        {L"$KXChr(233)", L"\u00e9"},
        {L"$KXLeft(abcdef, 2)|$KXLeft(abc, 9)|$KXLeft(abc, -1)|", L"ab|abc||"},
        {L"$KXRight(abcdef, 2)|$KXRight(abc, 9)|$KXRight(abc, -1)|", L"ef|abc||"},
        {L"$KXMid(abcdef, 2, 0)", L"cdef"},
        {L"$KXMid(abcdef, 2, 3)", L"cde"},
        {L"$KXMid(abcdef, 2, -4)", L"cdef"},
        {L"$KXMid(abcdef, 2)", L"cdef"},
        {L"[$KXMid(abcdef, 9, 2)]", L"[]"},
        {L"$KXLower(AbC)|$KXUpper(aBc)", L"abc|ABC"},
        {L"[$KXTrimLeft(\"  a b  \")]", L"[a b  ]"},
        {L"[$KXTrimRight(\"  a b  \")]", L"[  a b]"},
        {L"[$KXTrim(\" \t a b \t \")]", L"[a b]"},
        {L"$KXConcat(a, \" b \", c)", L"a b c"},
        {L"[$KXConcat()]", L"[]"},
        {L"$KXLen($KXConcat($KXUpper(ab), $KXMid(xyz, 1, 1)))", L"3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.expected), Eval(engine, c.text)) << KXString(c.text).ToUTF8();
}

TEST(ScriptStrings, ConcatAppendsToTheResultItIsHanded)
{
    kxtest::ScriptObjectPtr concat = kxtest::MakeScriptObject(L"Concat");
    ASSERT_TRUE(concat);
    KXString result = L"x";
    // With no parameters on the stack Concat adds nothing, so the x stays.
    concat->ClearStack();
    EXPECT_EQ(CScriptObject::SCRIPT_SUCCESS, concat->Execute(&result));
    EXPECT_EQ(KXString(L"x"), result);
    // Parameters are joined in the order pushed, behind the x already there: x, a, b.
    concat->PushStrParm(L"a", L"");
    concat->PushStrParm(L"b", L"");
    EXPECT_EQ(CScriptObject::SCRIPT_SUCCESS, concat->Execute(&result));
    EXPECT_EQ(KXString(L"xab"), result);

    // Every other function replaces what it is handed.
    kxtest::ScriptObjectPtr upper = kxtest::MakeScriptObject(L"Upper");
    ASSERT_TRUE(upper);
    // The string still holds xab here, so a bare Q shows that nothing of it was kept.
    upper->PushStrParm(L"q", L"");
    EXPECT_EQ(CScriptObject::SCRIPT_SUCCESS, upper->Execute(&result));
    EXPECT_EQ(KXString(L"Q"), result);
}

}  // namespace
