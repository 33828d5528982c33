/*
 * Runs values and object trees through CKXArchive and CXMLArchive and checks what comes back, and
 * implements the test classes and file helpers that both test sources use. A tag put into an
 * archive names the element for the value that follows it, so each CElement stands right before
 * its value. The round trip goes from a built tree through a storing archive, a string or a file,
 * and a loading archive to a comparison field by field. Other tests load hand-written documents
 * and check GetLastErrorMsg beside the values, because a chained read has no result of its own
 * that tells of a failure.
 */
#include "ArchiveTestItem.h"

#include "KXXMLArchive.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

// --- test classes and helpers

wxIMPLEMENT_DYNAMIC_CLASS(CTestItem, CKXObject);
wxIMPLEMENT_DYNAMIC_CLASS(CTestItemEx, CTestItem);

// The array holds plain pointers and frees nothing, so each item deletes its children; their
// destructors do the same, and deleting a root frees the whole tree. A child must therefore come
// from new and sit in one array only.
CTestItem::~CTestItem()
{
    for (wxObject* child : m_Children)
        delete child;
}

void CTestItem::Serialize(CKXArchive& ar)
{
    // Both branches must name the same tags, or a member is written and not found again. When
    // loading, a member whose element is missing or unreadable keeps its default, so a document
    // may hold just some of them.
    if (ar.IsLoading())
        ar >> CElement(L"NAME") >> m_szName >> CElement(L"COUNT") >> m_nCount >> CElement(L"BIG") >> m_nBig
           >> CElement(L"VALUE") >> m_fValue >> CElement(L"FLAG") >> m_bFlag >> CElement(L"LATENCY") >> m_Latency
           >> CElement(L"CHILDREN") >> m_Children;
    else
        ar << CElement(L"NAME") << m_szName << CElement(L"COUNT") << m_nCount << CElement(L"BIG") << m_nBig
           << CElement(L"VALUE") << m_fValue << CElement(L"FLAG") << m_bFlag << CElement(L"LATENCY") << m_Latency
           << CElement(L"CHILDREN") << m_Children;
}

void CTestItemEx::Serialize(CKXArchive& ar)
{
    // Without this call a derived item would lose its name, numbers, latency and children on both
    // ways.
    CTestItem::Serialize(ar);
    if (ar.IsLoading())
        ar >> CElement(L"EXTRA") >> m_szExtra;
    else
        ar << CElement(L"EXTRA") << m_szExtra;
}

TempDir::TempDir()
{
    // mkdtemp replaces the six X in place with a unique ending, so it needs the string's own
    // writable buffer, and the pattern holds the real folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "kxarchives.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // The overload with an error code doesn't throw, which matters in a destructor: an exception
    // leaving it would end the test program. A folder that can't be removed is left behind without
    // a word.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void WriteFile(const std::string& path, const std::string& text)
{
    // An existing file is emptied first, which lets a test replace a file that a reader has
    // already parsed.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // A file that can't be opened gives an empty string here, not an exception.
    ss << in.rdbuf();
    return ss.str();
}

namespace {

// A text with markup, line ends, edge blanks, a control character, a NUL
// and characters beyond ASCII.
KXString AwkwardText()
{
    // Each part troubles XML in its own way: "]]>" would end a CDATA section, a parser turns a raw
    // CR LF into LF, and XML 1.0 doesn't allow the character 1 at all, not even as a reference.
    std::wstring text = L"  <a href=\"x\">&amp;</a> ]]> \r\n\tline2\x01 \u00e9\u4e2d\U0001F600";
    // The NUL is appended on its own, since a literal holding it would be cut there when converted
    // to a std::wstring. The text after it shows whether the archive stops at a NUL.
    text += L'\0';
    text += L"end  ";
    return KXString(text);
}

std::unique_ptr<CTestItem> SampleTree()
{
    auto root = std::make_unique<CTestItem>();
    root->m_szName = AwkwardText();
    root->m_nCount = INT_MIN;
    // A double has 53 bits for the digits, so this value would change if it were passed through
    // one on the way.
    root->m_nBig = LLONG_MAX;
    root->m_fValue = 0.1;
    root->m_bFlag = TRUE;
    root->m_Latency.m_nLatencyType = CLatency::LATENCY_RANDOM;
    root->m_Latency.m_nMinimum = 10;
    root->m_Latency.m_nMaximum = 250;

    // The children are plain pointers from new until Add hands them to their parent's array; from
    // then on the root returned here frees them. The result is a root with two children, the first
    // of the derived class and with a child of its own.
    auto* child = new CTestItemEx;
    child->m_szName = L"child";
    child->m_fValue = -1.5e300;
    child->m_szExtra = L"";
    auto* grandchild = new CTestItem;
    grandchild->m_szName = L"grandchild";
    grandchild->m_nCount = 7;
    child->m_Children.Add(grandchild);
    root->m_Children.Add(child);
    auto* second = new CTestItem;
    second->m_szName = L"second";
    // DBL_MIN needs 17 significant digits: shortened to 2.22507e-308 it would read back as a
    // different number, and ExpectSameTree compares doubles exactly.
    second->m_fValue = DBL_MIN;
    root->m_Children.Add(second);
    return root;
}

void ExpectSameTree(const CTestItem& a, const CTestItem& b)
{
    EXPECT_EQ(W(a.m_szName), W(b.m_szName));
    EXPECT_EQ(a.m_nCount, b.m_nCount);
    EXPECT_EQ(a.m_nBig, b.m_nBig);
    EXPECT_EQ(a.m_fValue, b.m_fValue);
    EXPECT_EQ(a.m_bFlag, b.m_bFlag);
    EXPECT_TRUE(a.m_Latency == b.m_Latency);
    // Compares the real classes, so a CTestItemEx that came back as a plain CTestItem fails here.
    // The casts below then give null for one side, and the extra text is left out of the
    // comparison.
    EXPECT_EQ(a.GetClassInfo(), b.GetClassInfo());
    const auto* ax = dynamic_cast<const CTestItemEx*>(&a);
    const auto* bx = dynamic_cast<const CTestItemEx*>(&b);
    if (ax && bx) {
        EXPECT_EQ(W(ax->m_szExtra), W(bx->m_szExtra));
    }
    // The loop indexes both arrays by the size of the first, so a difference must stop it. ASSERT
    // leaves this call alone; the callers further up the tree go on comparing.
    ASSERT_EQ(a.m_Children.GetSize(), b.m_Children.GetSize());
    for (INT_PTR i = 0; i < a.m_Children.GetSize(); ++i)
        ExpectSameTree(*static_cast<CTestItem*>(a.m_Children[i]), *static_cast<CTestItem*>(b.m_Children[i]));
}

// Reads an archive document holding one item under the tag ITEM.
std::unique_ptr<CTestItem> LoadItem(const std::string& doc, CKXArchive* keep = nullptr)
{
    // A caller that wants to look at the error message or read on after the item passes its own
    // archive as keep; otherwise this one serves and goes away with the call.
    CKXArchive local(CKXArchive::load);
    CKXArchive& ar = keep ? *keep : local;
    // EXPECT, since an ASSERT returns without a value and can't be used in a function that returns
    // one.
    EXPECT_TRUE(ar.LoadFromString(doc)) << W(ar.GetLastErrorMsg());
    ar >> CElement(L"ITEM");
    // The caller owns the object. ReadObject may give null, which the cast passes on, so callers
    // check the pointer before they use it.
    return std::unique_ptr<CTestItem>(static_cast<CTestItem*>(ar.ReadObject(CLASSINFO(CTestItem))));
}

}  // namespace

// --- CKXArchive

TEST(Archive, ObjectTreeRoundTripsThroughStringAndFile)
{
    const std::unique_ptr<CTestItem> original = SampleTree();
    TempDir dir;
    const KXString path(dir.Path("archive.xml").c_str());

    for (bool viaFile : {false, true}) {
        SCOPED_TRACE(viaFile ? "file" : "string");
        CKXArchive out(CKXArchive::store);
        // No tag is set before WriteObject, nor before ReadObject below, so this also covers the
        // element an archive uses for an object by itself.
        EXPECT_TRUE(out.WriteObject(original.get()));
        CKXArchive in(CKXArchive::load);
        if (viaFile) {
            ASSERT_TRUE(out.SaveToFile(path)) << W(out.GetLastErrorMsg());
            ASSERT_TRUE(in.LoadFromFile(path)) << W(in.GetLastErrorMsg());
        } else {
            std::string text;
            ASSERT_TRUE(out.SaveToString(text));
            ASSERT_TRUE(in.LoadFromString(text)) << W(in.GetLastErrorMsg()) << "\n" << text;
        }
        // The pointer to the base class is enough to free the whole tree, because the destructor
        // is virtual.
        std::unique_ptr<CKXObject> read(in.ReadObject(CLASSINFO(CTestItem)));
        ASSERT_NE(read, nullptr) << W(in.GetLastErrorMsg());
        ExpectSameTree(*original, *static_cast<CTestItem*>(read.get()));
        EXPECT_TRUE(in.GetLastErrorMsg().IsEmpty()) << W(in.GetLastErrorMsg());
    }
}

TEST(Archive, RepeatedTagsReadInSequenceAndEarlierTagsAreFoundAgain)
{
    CKXArchive out(CKXArchive::store);
    // The elements stand in the order A=1, B=two, A=3. The first read of A gives 1 and the second
    // goes on to 3; B then lies behind the position reached and must still be found.
    out << CElement(L"A") << 1 << CElement(L"B") << KXString(L"two") << CElement(L"A") << 3;
    std::string text;
    ASSERT_TRUE(out.SaveToString(text));

    CKXArchive in(CKXArchive::load);
    ASSERT_TRUE(in.LoadFromString(text));
    KXString b;
    int a1 = 0, a2 = 0;
    in >> CElement(L"A") >> a1 >> CElement(L"A") >> a2 >> CElement(L"B") >> b;
    EXPECT_EQ(W(b), L"two");
    EXPECT_EQ(a1, 1);
    EXPECT_EQ(a2, 3);
}

TEST(Archive, MissingOrUnreadableElementsLeaveTargetsUnchanged)
{
    CKXArchive ar(CKXArchive::load);
    // The archive is passed in so that its message can be checked and reading can go on after the
    // item.
    const std::unique_ptr<CTestItem> item = LoadItem(
        "<KXArchive><ITEM class=\"CTestItem\"><COUNT>12abc</COUNT><BIG>99999999999999999999</BIG>"
        "<VALUE>2.5</VALUE><FLAG> 1 </FLAG></ITEM></KXArchive>",
        &ar);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(W(item->m_szName), L"");       // missing
    // The text must be a number as a whole: the 12 in front of "abc" is not taken.
    EXPECT_EQ(item->m_nCount, 0);            // not a number
    // The text has twenty digits, while a 64-bit integer ends at 9223372036854775807. The target
    // keeps its value and isn't set to the nearest limit.
    EXPECT_EQ(item->m_nBig, 0);              // out of range
    EXPECT_EQ(item->m_fValue, 2.5);
    EXPECT_EQ(item->m_bFlag, TRUE);          // blanks around a number are fine
    EXPECT_EQ(item->m_Latency.m_nMaximum, 0);
    EXPECT_EQ(item->m_Children.GetSize(), 0);
    // Trouble with single elements leaves a message although the item itself was returned, so a
    // non-null result doesn't mean that everything was read.
    EXPECT_FALSE(ar.GetLastErrorMsg().IsEmpty());

    // Presets survive a read of an element that is not there.
    int preset = 42;
    KXString text = L"keep";
    ar >> CElement(L"NOWHERE") >> preset >> CElement(L"NOWHERE") >> text;
    EXPECT_EQ(preset, 42);
    EXPECT_EQ(W(text), L"keep");
}

TEST(Archive, ObjectsAreCreatedByStoredClassName)
{
    // Base class given, derived class stored: the derived class is created.
    // Unknown or foreign classes in an array are skipped with an error.
    CKXArchive ar(CKXArchive::load);
    const std::unique_ptr<CTestItem> item = LoadItem(
        "<KXArchive><ITEM class=\"CTestItemEx\"><EXTRA>x</EXTRA><CHILDREN>"
        "<ELEMENT class=\"NoSuchClass\"><NAME>lost</NAME></ELEMENT>"
        "<ELEMENT class=\"CZRVObArray\"/>"
        "<ELEMENT class=\"CTestItem\"><NAME>kept</NAME></ELEMENT>"
        "</CHILDREN></ITEM></KXArchive>",
        &ar);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->GetClassInfo(), CLASSINFO(CTestItemEx));
    EXPECT_EQ(W(static_cast<CTestItemEx*>(item.get())->m_szExtra), L"x");
    // Of the three stored elements one is left. A skipped element leaves no null in the array, so
    // the kept one stands at index 0.
    ASSERT_EQ(item->m_Children.GetSize(), 1);
    EXPECT_EQ(W(static_cast<CTestItem*>(item->m_Children[0])->m_szName), L"kept");
    EXPECT_FALSE(ar.GetLastErrorMsg().IsEmpty());

    // A stored class that is not derived from the given one: the given one.
    const std::unique_ptr<CTestItem> plain =
        LoadItem("<KXArchive><ITEM class=\"CLatency\"><NAME>n</NAME></ITEM></KXArchive>");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetClassInfo(), CLASSINFO(CTestItem));
    EXPECT_EQ(W(plain->m_szName), L"n");
}

TEST(Archive, MalformedDocumentsAreRejectedAndKeepTheContent)
{
    CKXArchive ar(CKXArchive::load);
    // Gives the archive content that the failed loads below could destroy.
    ASSERT_TRUE(ar.LoadFromString("<KXArchive><A>1</A></KXArchive>"));
    // In turn: no document at all, a wrong end tag, a wrong root element, an entity without a
    // declaration, and a character that XML doesn't allow.
    const char* bad[] = {"", "<KXArchive><A>1</KXArchive>", "<Other/>", "<KXArchive>&undefined;</KXArchive>",
                         "<KXArchive><A>\x01</A></KXArchive>"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ar.LoadFromString(text));
        EXPECT_FALSE(ar.GetLastErrorMsg().IsEmpty());
    }
    // Starts at 0, so the 1 can come only from the document loaded before all the failures.
    int a = 0;
    ar >> CElement(L"A") >> a;
    EXPECT_EQ(a, 1);

    TempDir dir;
    EXPECT_FALSE(ar.LoadFromFile(KXString(dir.Path("missing.xml").c_str())));
    EXPECT_NE(W(ar.GetLastErrorMsg()).find(L"missing.xml"), std::wstring::npos);
}

// Every reader of archives takes entities as the SQL definition files do:
// an internal one substituted, a document that declares an external one
// refused naming it, nothing read through it.
TEST(Archive, EveryReaderSubstitutesInternalEntitiesAndRefusesExternalOnes)
{
    TempDir dir;
    const std::string secret = dir.Path("secret.txt");
    WriteFile(secret, "agent-secret");
    // Starts by closing the DOCTYPE that the two prefixes below leave open, so both documents
    // differ in nothing but the declaration of v.
    const std::string body = "]><KXArchive><A>&v;</A></KXArchive>";
    const std::string internal = "<!DOCTYPE KXArchive [<!ENTITY v \"north\">" + body;
    const std::string external = "<!DOCTYPE KXArchive [<!ENTITY v SYSTEM \"file://" + secret + "\">" + body;
    // Returns whether the document was accepted. The value is set just in that case, the error on
    // both ways, so one loop can check every reader.
    typedef std::function<bool(const std::string& text, KXString& value, KXString& error)> Read;
    const std::pair<const char*, Read> readers[] = {
        {"string",
         [](const std::string& text, KXString& value, KXString& error) {
             CKXArchive ar(CKXArchive::load);
             const bool read = ar.LoadFromString(text);
             if (read)
                 ar >> CElement(L"A") >> value;
             error = ar.GetLastErrorMsg();
             return read;
         }},
        {"file",
         [&dir](const std::string& text, KXString& value, KXString& error) {
             WriteFile(dir.Path("archive.xml"), text);
             CKXArchive ar(CKXArchive::load);
             const bool read = ar.LoadFromFile(KXString(dir.Path("archive.xml").c_str()));
             if (read)
                 ar >> CElement(L"A") >> value;
             error = ar.GetLastErrorMsg();
             return read;
         }},
        {"XML archive",
         [](const std::string& text, KXString& value, KXString& error) {
             CXMLArchive ar(L"temp", CKXArchive::load);
             // Parse returns 0 for success, unlike the Load methods, which return a bool.
             const bool read = ar.Parse(text) == 0;
             // The cursor has to be placed on the root and moved into it before a tag such as A is
             // looked up among its children.
             if (read && ar.FindNode(L"KXArchive") == 0 && ar.PushNode() == 0)
                 ar >> CElement(L"A") >> value;
             error = ar.GetLastErrorMsg();
             return read;
         }},
    };
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.first);
        KXString value, error;
        ASSERT_TRUE(reader.second(internal, value, error)) << W(error);
        EXPECT_EQ(W(value), L"north");
        // Removes the "north" of the accepted document, which would otherwise look like something
        // read from the refused one.
        value.Empty();
        EXPECT_FALSE(reader.second(external, value, error));
        EXPECT_NE(W(error).find(L"declares the external entity 'v', which is not read"), std::wstring::npos)
            << W(error);
        // The message may name the entity but must not carry the content of the file it points to.
        EXPECT_EQ(W(error).find(L"agent-secret"), std::wstring::npos) << W(error);
        EXPECT_TRUE(value.IsEmpty());
    }
}

TEST(Archive, InvalidUseIsRefused)
{
    CKXArchive out(CKXArchive::store);
    out << CElement(L"not a name") << 5;         // invalid tag
    EXPECT_FALSE(out.GetLastErrorMsg().IsEmpty());
    // Without this the next check would see the message of the invalid tag and prove nothing about
    // the missing one.
    out.ClearError();
    out << 5;                                    // no tag
    EXPECT_FALSE(out.GetLastErrorMsg().IsEmpty());
    EXPECT_EQ(out.ReadObject(CLASSINFO(CTestItem)), nullptr);   // storing archive
    std::string text;
    // Refused writes don't spoil the archive: it can still be saved, and neither of the two fives
    // is in the text.
    ASSERT_TRUE(out.SaveToString(text));
    EXPECT_EQ(text.find("not a name"), std::string::npos);
    EXPECT_EQ(text.find(">5<"), std::string::npos);

    CKXArchive in(CKXArchive::load);
    CTestItem item;
    EXPECT_FALSE(in.WriteObject(&item));
}

// --- CXMLArchive

TEST(XMLArchive, ReadsAStatementThroughItsNodeCursor)
{
    CXMLArchive ar(L"temp", CKXArchive::load);
    ASSERT_EQ(ar.Parse("<Statement SQLType=\"PrepareSQL\">\n  <NAME>p1</NAME>\n"
                       "  <SQL><![CDATA[SELECT * FROM t WHERE a < :a]]></SQL>\n"
                       "  <LATENCY><MINIMUM>5</MINIMUM></LATENCY>\n</Statement>"),
              0);
    // A search that fails returns a negative number and leaves the cursor usable, so the next one
    // still finds Statement.
    EXPECT_LT(ar.FindNode(L"Nothing"), 0);
    ASSERT_EQ(ar.FindNode(L"Statement"), 0);
    KXString type, missing = L"unchanged";
    ASSERT_EQ(ar.GetAttribute(L"SQLType", type), 0);
    EXPECT_EQ(W(type), L"PrepareSQL");
    EXPECT_LT(ar.GetAttribute(L"Other", missing), 0);
    EXPECT_EQ(W(missing), L"unchanged");
    // From here on tags are looked up inside Statement, until PopNode leaves it again.
    ASSERT_EQ(ar.PushNode(), 0);

    KXString name, sql;
    CLatency latency;
    // The document has no EXECUTE_AFTER_PREPARE, so the preset 1 must survive, and the LATENCY
    // read after it in the same chain must still succeed.
    int executeAfterPrepare = 1;
    ar >> CElement(L"NAME") >> name >> CElement(L"SQL") >> sql >> CElement(L"EXECUTE_AFTER_PREPARE") >>
        executeAfterPrepare >> CElement(L"LATENCY") >> latency;
    EXPECT_EQ(W(name), L"p1");
    EXPECT_EQ(W(sql), L"SELECT * FROM t WHERE a < :a");
    EXPECT_EQ(executeAfterPrepare, 1);
    EXPECT_EQ(latency.m_nMinimum, 5);
    EXPECT_EQ(ar.PopNode(), 0);
    // There was one PushNode, so a second PopNode has nothing to leave and fails.
    EXPECT_LT(ar.PopNode(), 0);

    EXPECT_LT(ar.Parse("<Statement><NAME>p1</Statement>"), 0);
    EXPECT_NE(W(ar.GetLastErrorMsg()).find(L"line"), std::wstring::npos);
}
