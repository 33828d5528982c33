/*
 * Pins down how the map, array and list templates, the tab and endmessage stream manipulators, the
 * GUID type and URI parsing behave for their callers. Each test builds the objects it changes, so
 * the tests can run in any order. The containers are walked with positions that the get-next calls
 * advance themselves. A missing key or an index past the end gives a default, a status or the end
 * position, while operator[] on an array throws.
 */
#include "KXCoreTypes.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(CZRVMap, LookupSetRemove)
{
    CZRVMap<KXString, int> m;
    int v = 77;
    EXPECT_FALSE(m.Lookup(L"a", v));
    EXPECT_EQ(v, 77);   // untouched

    EXPECT_TRUE(m.SetAt(L"a", 1));
    // SetAt on a present key overwrites and still returns true, so its result does not tell an
    // insertion from a replacement.
    EXPECT_TRUE(m.SetAt(L"a", 2));
    EXPECT_EQ(m.GetCount(), 1);
    EXPECT_TRUE(m.Lookup(L"a", v));
    EXPECT_EQ(v, 2);

    EXPECT_FALSE(m.RemoveKey(L"zz"));
    EXPECT_EQ(m.GetCount(), 1);
    EXPECT_TRUE(m.RemoveKey(L"a"));
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_FALSE(m.RemoveKey(L"a"));
}

TEST(CZRVMap, IteratesInKeyOrder)
{
    CZRVMapStringToString m;
    // Inserted out of order on purpose. Order goes by character code, so the capital Z (90) comes
    // before a (97).
    for (const wchar_t* k : {L"pear", L"apple", L"fig", L"Zebra"})
        m.SetAt(k, KXString(k) + L"!");
    std::wstring order;
    KXString key, value;
    auto pos = m.GetStartPosition();
    while (pos != m.GetEndPosition()) {
        // Fills key and value and moves pos on, which is why the loop has no increment of its own.
        m.GetNextAssoc(pos, key, value);
        order += key.m_strimpl.ToStdWstring() + L" ";
        EXPECT_TRUE(value == key + L"!");
    }
    EXPECT_EQ(order, L"Zebra apple fig pear ");

    // At the end position nothing changes.
    KXString k2(L"k"), v2(L"v");
    m.GetNextAssoc(pos, k2, v2);
    EXPECT_TRUE(k2 == L"k");
    EXPECT_TRUE(v2 == L"v");
    EXPECT_TRUE(pos == m.GetEndPosition());
    EXPECT_TRUE(m.GetValue(L"fig") == L"fig!");
    EXPECT_TRUE(m.GetValue(L"none").IsEmpty());
}

namespace {

// An element that counts its own destruction.
class Counted : public wxObject {
public:
    explicit Counted(int& destroyed) : m_rDestroyed(destroyed) {}
    ~Counted() override { ++m_rDestroyed; }

private:
    // A reference, so the counter must outlive the element.
    int& m_rDestroyed;
};

}  // namespace

TEST(CZRVMap, DoesNotOwnPointees)
{
    int destroyed = 0;
    Counted* element = new Counted(destroyed);
    {
        // Covers three ways a map lets go of an element: RemoveKey, RemoveAll and the map's own
        // destruction at the closing brace.
        CZRVMapStringToOb m;
        m.SetAt(L"o", element);
        m.RemoveKey(L"o");
        m.SetAt(L"o", element);
        m.RemoveAll();
        m.SetAt(L"o", element);
    }
    EXPECT_EQ(destroyed, 0) << "the map deleted an element";
    delete element;
    EXPECT_EQ(destroyed, 1);
}

TEST(CZRVArray, AddGetAtAndBounds)
{
    CZRVArray<long, long> a;
    EXPECT_EQ(a.Add(10), 0);
    a.Add(20);
    a.Add(30);
    EXPECT_EQ(a.Add(40), 3);
    EXPECT_EQ(a.GetAt(1), 20);
    EXPECT_EQ(a.GetAt(99), 0);   // default past the end
    EXPECT_EQ(a.GetUpperBound(), 3);
    // 10 20 30 40 becomes 5 10 20 30 40, and removing index 2 takes out 20, leaving 5 10 30 40.
    a.InsertAt(0, 5);
    a.RemoveAt(2);
    EXPECT_EQ(a.GetAt(0), 5);
    EXPECT_EQ(a.GetAt(2), 30);
    EXPECT_THROW(a[100], std::out_of_range);

    CZRVObArray obs;
    EXPECT_EQ(obs.GetAt(0), nullptr);
    CZRVStringArray strings;
    strings.Add(L"x");
    strings.Add(L"y");
    EXPECT_EQ(strings.Find(L"y"), 1);
    EXPECT_EQ(strings.Find(L"q"), -1);
}

TEST(CZRVList, PositionsAndRemoval)
{
    CZRVList<KXString, const KXString&> l;
    l.AddTail(L"b");
    l.AddHead(L"a");
    l.AddTail(L"c");
    auto pos = l.Find(L"b");
    // The new element goes between b and c, giving a, b, b2, c.
    l.InsertAfter(pos, L"b2");
    EXPECT_EQ(l.GetCount(), 4);
    std::wstring all;
    for (auto it = l.GetHeadPosition(); it != l.GetEnd();)
        all += l.GetNext(it).m_strimpl.ToStdWstring();
    EXPECT_EQ(all, L"abb2c");
    EXPECT_TRUE(l.RemoveHead() == L"a");
    EXPECT_TRUE(l.RemoveTail() == L"c");
    // Only b and b2 are left after both removals, so index 1 is b2 and index 5 gives the end.
    auto idx = l.FindIndex(1);
    EXPECT_TRUE(l.GetAt(idx) == L"b2");
    EXPECT_TRUE(l.FindIndex(5) == l.GetEnd());
}

TEST(CoreTypes, TabWritesOneTabAndEndmessageNothing)
{
    std::wostringstream w;
    w << 12 << tab << L"text" << endmessage;
    EXPECT_EQ(w.str(), L"12\ttext");
    std::ostringstream n;
    n << 1 << tab << "x" << endmessage;
    EXPECT_EQ(n.str(), "1\tx");
}

TEST(CoreTypes, GuidBlankAndRoundTrip)
{
    EXPECT_TRUE(BLANK_ZRVGUID.IsBlank());
    CZRVGUID g = CZRVGUID::Create();
    EXPECT_FALSE(g.IsBlank());
    CZRVGUID back;
    ASSERT_TRUE(back.FromString(g.ToString()));
    EXPECT_TRUE(back == g);
    // A failed parse must leave the earlier value in place, which the next line checks.
    EXPECT_FALSE(back.FromString(L"not-a-guid"));
    EXPECT_TRUE(back == g);
    EXPECT_TRUE(CElement(7).Tag == GetTagFromID(7));

    Context c;
    KXString uri(L"/jobs/801/properties?x=1");
    ASSERT_TRUE(c.ParseURI(uri));
    // The segments are jobs, 801 and properties: the leading slash makes no empty one and the
    // query adds none.
    ASSERT_EQ(c.m_Segments.size(), 3u);
    EXPECT_TRUE(c.m_Segments[1] == L"801");
}

}  // namespace
