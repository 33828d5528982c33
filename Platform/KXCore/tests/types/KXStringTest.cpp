/*
 * Exercises KXString: mostly its printf-like Format, then searching, slicing, editing, narrow
 * conversions, buffer access and resource loading. The format tests go from whole results to the
 * scanner that finds each conversion, then to reuse of one string, concurrent calls and statics
 * shared between libraries. Expected texts are written out by hand, except in the thread test,
 * which compares with wxString::Format. The library test needs the two probe libraries where
 * dlopen can find them.
 */
#include "KXCoreTypes.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::wstring W(const KXString& s) { return s.m_strimpl.ToStdWstring(); }

TEST(KXStringFormat, JoinsPathCharacterAndNameReplacingContent)
{
    KXString s(L"old content");
    KXString path(L"/tmp/data"), name(L"file.csv");
    s.Format(L"%s%c%s", path, L'/', name);
    EXPECT_EQ(W(s), L"/tmp/data/file.csv");
}

TEST(KXStringFormat, Cases)
{
    struct Case {
        const wchar_t* expected;
        KXString actual;
    };
    // Starts from known text, so a result shows whether Format replaced the content or left it
    // alone. With no conversion in the format, "previous" survives.
    auto f = [](auto... args) {
        KXString s(L"previous");
        s.Format(args...);
        return s;
    };
    // The argument's own type decides how a number is read, not the length in the format: a long
    // long under %d keeps all its digits, and an int of -1 under %x gives eight f's.
    const Case cases[] = {
        {L"Error loading SQL definition file (a.xml). Error: 5",
         f(L"Error loading SQL definition file (%s). Error: %d", KXString(L"a.xml"), 5)},
        {L"3 rows", f(L"%d rows", 3)},
        {L"100%d", f(L"100%%d", 7)},                         // escape then a letter: argument lost
        {L"previous", f(L"no conversion here", 1, 2)},       // unchanged
        {L"9876543210123", f(L"%d", 9876543210123LL)},       // 64-bit into %d prints whole
        {L"-5 9876543210123 x", f(L"%d %lld x", -5, 9876543210123LL)},
        {L"9876543210123 and 42", f(L"%I64d and %i64d", 9876543210123LL, 42L)},
        {L"1 2 3", f(L"%hhd %hd %ld", 1, 2, 3L)},
        {L"ffffffff", f(L"%x", -1)},                         // width of the source type
        {L"3.14 |", f(L"%3.2f |", 3.14159)},
        {L"05", f(L"%.2d", 5)},
        {L"[  abc]", f(L"[%5s]", KXString(L"abc"))},
        {L"narrow é", f(L"narrow %s", "\xc3\xa9")},          // UTF-8 narrow text
        {L"7 apples", f(L"%s apples", 7)},                   // number given to %s
        {L"X", f(L"%c", L'X')},
        {L"a b c d e f g h i j k", f(L"%s %s %s %s %s %s %s %s %s %s %s", "a", "b", "c", "d", "e", "f", "g", "h",
                                     "i", "j", "k")},
        {L"written: ", f(L"written: %n", 5)},
        {L"3", f(L"%.f", 2.5 + 0.5)},                        // bare precision point
        {L"13 items", f(L"%.f items", 12.6)},                // %n writes nothing
        {L"1-|2", f(L"%d-|%d", 1, 2)},
        {L"12", f(L"%d%d", 1, 2, 3)},                        // more arguments than conversions
        {L"1 and tail", f(L"%d and tail", 1, 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(W(c.actual), c.expected);
}

TEST(KXStringFormat, ScannerTakesLongestConversion)
{
    struct Case {
        const wchar_t* text;
        // Offsets into text, with end one past the conversion's last character: in "a%lldb" the
        // percent sign is at 1 and the final d at 4, giving 1 and 5.
        size_t start, end;
    };
    // "%i64" ends at 2 because no conversion letter follows the 64, so only "%i" counts. In "100%
    // done" the space is read as a flag, making "% d" a conversion. "%*d" is passed over, and the
    // match is the later "%d" at 4.
    const Case cases[] = {
        {L"a%lldb", 1, 5}, {L"%hhd", 0, 4}, {L"%I64d", 0, 5}, {L"%i64d", 0, 5}, {L"%i64", 0, 2},
        {L"x %-08.3lf", 2, 10}, {L"%|", 0, 2}, {L"100% done", 3, 6}, {L"%*d %d", 4, 6},
    };
    for (const Case& c : cases) {
        size_t s = 0, e = 0;
        ASSERT_TRUE(kxFindConversion(c.text, wcslen(c.text), &s, &e)) << c.text;
        EXPECT_EQ(s, c.start) << c.text;
        EXPECT_EQ(e, c.end) << c.text;
    }
    size_t s, e;
    // An escaped percent, a letter and a lone percent at the end hold no conversion.
    EXPECT_FALSE(kxFindConversion(L"%%k%", 4, &s, &e));
}

TEST(KXStringFormat, OwnContentAsFormatAndRepeatedCalls)
{
    KXString s(L"UPDATE T SET V = %d WHERE K = '%s'");
    // The format is the very string being written, so its text must be read before the result
    // replaces it.
    s.Format(s, 42, KXString(L"key"));
    EXPECT_EQ(W(s), L"UPDATE T SET V = 42 WHERE K = 'key'");

    KXString one(L"value %d");
    one.Format(one, 1);
    EXPECT_EQ(W(one), L"value 1");

    s.Format(L"first %d", 1);
    s.Format(L"second %d %d", 2, 3);
    EXPECT_EQ(W(s), L"second 2 3");
    // Back to 0 once a call is over, also when there were more arguments than conversions.
    EXPECT_EQ(s.m_nCount, 0);

    // A format with fewer conversions than arguments still leaves the next call replacing.
    s.Format(L"%d only", 1, 2, 3);
    EXPECT_EQ(s.m_nCount, 0);
    s.Format(L"%d", 9);
    EXPECT_EQ(W(s), L"9");
}

TEST(KXStringFormat, ThreadsFormattingAtOnce)
{
    // Atomic because the eight threads share it. It is read only after the joins.
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &bad] {
            for (int i = 0; i < 2000; ++i) {
                KXString s;
                // The same argument types in each thread mean that all of them run one
                // instantiation of Format at once.
                s.Format(L"user %d iteration %d name %s", t, i, KXString(L"n"));
                KXString expected;
                expected = wxString::Format(L"user %d iteration %d name n", t, i);
                if (!(s == expected))
                    ++bad;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(KXStringFormat, StaticsAreOnePerProcessAcrossLibraries)
{
    // RTLD_LOCAL keeps a library's symbols from being offered to those loaded later, yet both
    // probes and this program must still see one lock address.
    void* a = dlopen("libkxfmt_probe_a.so", RTLD_NOW | RTLD_LOCAL);
    void* b = dlopen("libkxfmt_probe_b.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(a, nullptr) << dlerror();
    ASSERT_NE(b, nullptr) << dlerror();
    typedef void* (*Probe)();
    auto pa = reinterpret_cast<Probe>(dlsym(a, "kxFormatLockAddress"));
    auto pb = reinterpret_cast<Probe>(dlsym(b, "kxFormatLockAddress"));
    ASSERT_TRUE(pa && pb);
    EXPECT_EQ(pa(), pb());
    EXPECT_EQ(pa(), static_cast<void*>(&KXFormatStatics<int, KXString>::Lock()));
    // The probe functions live in these libraries, so closing has to wait until after the last
    // call.
    dlclose(a);
    dlclose(b);
}

TEST(KXString, MembersUseZeroBasedPositions)
{
    KXString s(L"abcdef");
    EXPECT_EQ(s.Find(L'c'), 2);
    EXPECT_EQ(s.Find(L"z"), -1);
    EXPECT_EQ(s.Find(L"de"), 3);
    EXPECT_EQ(s.ReverseFind(L'a'), 0);
    // Gives the first position holding any character of the set; of x, y, z and f only f occurs,
    // at 5.
    EXPECT_EQ(s.FindOneOf(L"xyzf"), 5);
    EXPECT_EQ(W(s.Mid(2)), L"cdef");
    EXPECT_EQ(W(s.Mid(2, 3)), L"cde");
    // A start past the end gives an empty string, and a count larger than the text, as in
    // Right(20), gives all of it.
    EXPECT_EQ(W(s.Mid(10, 3)), L"");
    EXPECT_EQ(W(s.Left(2)), L"ab");
    EXPECT_EQ(W(s.Right(2)), L"ef");
    EXPECT_EQ(W(s.Right(20)), L"abcdef");
    EXPECT_EQ(W(KXString(L"key=value").SpanExcluding(L"=;")), L"key");
    EXPECT_EQ(W(KXString(L"12ab").SpanIncluding(L"0123456789")), L"12");
    EXPECT_EQ(KXString(L"ABC").CompareNoCase(L"abc"), 0);
    EXPECT_NE(KXString(L"ABC").Compare(L"abc"), 0);

    KXString t(L"  pad  ");
    t.Trim();
    EXPECT_EQ(W(t), L"pad");
    KXString r(L"a,b,c");
    EXPECT_EQ(r.Replace(L",", L", "), 2);
    EXPECT_EQ(W(r), L"a, b, c");
    // The calls chain on the same string: "a, b, c" becomes "A, B, C" and then "C ,B ,A".
    // Delete(0, 3) below removes "C ,".
    r.MakeUpper().MakeReverse();
    EXPECT_EQ(W(r), L"C ,B ,A");
    r.Delete(0, 3);
    EXPECT_EQ(W(r), L"B ,A");
    r.Insert(0, L"x");
    EXPECT_EQ(W(r), L"xB ,A");
}

TEST(KXString, NarrowConversionsAndBuffers)
{
    KXString s(L"caf\u00e9");
    EXPECT_EQ(s.ToUTF8(), "caf\xc3\xa9");
    EXPECT_EQ(s.ToChar(), "caf\xc3\xa9");
    EXPECT_STREQ(s.c_str(), "caf\xc3\xa9");
    // ToAscii puts a question mark for a character outside ASCII, where the conversions above
    // write UTF-8.
    EXPECT_EQ(s.ToAscii(), "caf?");
    EXPECT_EQ(W(KXString::FromUTF8("caf\xc3\xa9")), L"caf\u00e9");
    EXPECT_EQ(W(KXString("latin\xe9")), L"latin\u00e9");   // not UTF-8: taken as Latin-1

    KXString b;
    wchar_t* p = b.GetBuffer(10);
    wcscpy(p, L"hello");
    // Called without a length, it takes the text up to the terminator that wcscpy wrote: 5
    // characters, not the 10 asked for. Call it before using the string again.
    b.ReleaseBuffer();
    EXPECT_EQ(W(b), L"hello");
    b += 'x';
    b += L"y";
    b += "z";
    EXPECT_EQ(W(b), L"helloxyz");
}

TEST(KXString, LoadsResources)
{
    KXString s;
    EXPECT_TRUE(s.LoadString(1001));
    EXPECT_NE(s.Find(L"%d"), -1);
    // s still holds the text of 1001 here, so the check below shows that a failed load empties the
    // string.
    EXPECT_FALSE(s.LoadString(999999));
    EXPECT_TRUE(s.IsEmpty());
}

}  // namespace
