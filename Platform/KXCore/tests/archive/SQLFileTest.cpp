/*
 * Tests the reading and writing of statement files with SAXParse and SQLFileWriter, on files made
 * in a temporary folder. Parse goes through the whole file, checks it and counts its statements;
 * GetNextStatement then hands them out one at a time as text, which the tests parse again with a
 * CXMLArchive. The statements are taken from the file as it is at that time, so it has to stay
 * unchanged between Parse and the last of them. Calls return 0 for success and a negative number
 * for a failure, and GetNextStatement returns 1 at the end. The last tests cover entities: which
 * are substituted, which refuse the file, and that the file an external one names isn't opened.
 */
#include "ArchiveTestItem.h"

#include "EntityExpansion.h"
#include "KXSQLFile.h"
#include "KXXMLArchive.h"

#include <gtest/gtest.h>

#include <iostream>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Three statements with a foreign element between them. The SQLType in lower case must come back
// as written, and the first SQL has blanks at its edges and an escaped "<" to show that its text
// is kept exactly.
const char kMixedFile[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- statements of a test -->\n"
    "<Statements>\n"
    "  <Statement SQLType=\"PrepareSQL\"><NAME>p1</NAME><SQL> SELECT * FROM t WHERE a &lt; :a </SQL>\n"
    "    <BIND_PARAMETERS><ELEMENT class=\"CTestItem\"><NAME>:a</NAME></ELEMENT></BIND_PARAMETERS>\n"
    "  </Statement>\n"
    "  <Other>not a statement</Other>\n"
    "  <Statement SQLType=\"ExecutePreparedSQL\"><NAME>e1</NAME><PREPAREDSQLNAME>p1</PREPAREDSQLNAME></Statement>\n"
    "  <Statement SQLType=\"executesql\"><NAME>q1</NAME><SQL><![CDATA[UPDATE t SET a = a + 1]]></SQL></Statement>\n"
    "</Statements>\n";

// Parses a statement's text and enters its Statement node.
void OpenStatement(CXMLArchive& ar, const std::string& text)
{
    // A failed ASSERT leaves just this helper. The caller goes on with an archive that isn't
    // inside a statement, and its own checks then fail too.
    ASSERT_EQ(ar.Parse(text), 0) << text;
    ASSERT_EQ(ar.FindNode(L"Statement"), 0);
    ASSERT_EQ(ar.PushNode(), 0);
}

// Keeps copies as std::wstring, since the archive each statement was read with is gone after its
// turn of the loop.
struct Read {
    std::wstring type, name;
};

// Every statement of a parsed reader, by type and name.
std::vector<Read> ReadAll(SAXParse& reader)
{
    std::vector<Read> out;
    std::string text;
    while (reader.HasMoreResult()) {
        const int r = reader.GetNextStatement(&text);
        EXPECT_EQ(r, 0) << W(reader.GetErrorMsg());
        // Leaves the loop on a failure, so that it ends even if HasMoreResult stayed true.
        if (r != 0)
            break;
        CXMLArchive ar(L"temp", CKXArchive::load);
        OpenStatement(ar, text);
        KXString type, name;
        // OpenStatement has already entered the node, and GetAttribute still answers for that
        // Statement.
        ar.GetAttribute(L"SQLType", type);
        ar >> CElement(L"NAME") >> name;
        out.push_back({W(type), W(name)});
    }
    // Asking once more after the last statement gives 1, which tells a regular end from a failure.
    EXPECT_EQ(reader.GetNextStatement(&text), 1);
    return out;
}

}  // namespace

TEST(SQLFile, ReaderStreamsStatementsOfMixedTypes)
{
    TempDir dir;
    const std::string path = dir.Path("mixed.xml");
    WriteFile(path, kMixedFile);

    SAXParse reader;
    ASSERT_EQ(reader.Parse(KXString(path.c_str())), 0) << W(reader.GetErrorMsg());
    // The count is known before any statement is taken, and the element Other isn't part of it.
    EXPECT_EQ(reader.GetStatementCount(), 3);
    const std::vector<Read> all = ReadAll(reader);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].type, L"PrepareSQL");
    EXPECT_EQ(all[0].name, L"p1");
    EXPECT_EQ(all[1].type, L"ExecutePreparedSQL");
    EXPECT_EQ(all[2].type, L"executesql");
    EXPECT_EQ(all[2].name, L"q1");
    EXPECT_FALSE(reader.HasMoreResult());

    // A second Parse starts over.
    ASSERT_EQ(reader.Parse(KXString(path.c_str())), 0);
    // The reader was at its end, so getting p1's statement again shows that Parse has gone back to
    // the start.
    std::string first;
    ASSERT_EQ(reader.GetNextStatement(&first), 0);
    CXMLArchive ar(L"temp", CKXArchive::load);
    OpenStatement(ar, first);
    KXString sql;
    CZRVObArray binds;
    // The archive creates an object for each ELEMENT by its class attribute, here one CTestItem.
    ar >> CElement(L"SQL") >> sql >> CElement(L"BIND_PARAMETERS") >> binds;
    EXPECT_EQ(W(sql), L" SELECT * FROM t WHERE a < :a ");
    ASSERT_EQ(binds.GetSize(), 1);
    EXPECT_EQ(W(static_cast<CTestItem*>(binds[0])->m_szName), L":a");
    // The array doesn't free its objects. CTestItem does this for its children in its destructor;
    // a bare array leaves it to the code that reads it.
    delete binds[0];
}

TEST(SQLFile, BadFilesGiveAClearError)
{
    TempDir dir;
    struct Case {
        const char* name;
        const char* content;   // null: no file
        // A part of the message that must appear: the file's name, the line, the wrong root
        // element or the kind of error.
        const wchar_t* expected;
    } cases[] = {
        {"missing.xml", nullptr, L"missing.xml"},
        {"empty.xml", "", L"not well-formed"},
        {"unclosed.xml", "<Statements><Statement SQLType=\"ExecuteSQL\"><SQL>x</Statement></Statements>",
         L"line 1"},
        {"late-error.xml",
         "<Statements>\n<Statement SQLType=\"ExecuteSQL\"/>\n<Statement SQLType=\"ExecuteSQL\">&bad;</Statement>\n"
         "</Statements>",
         L"line 3"},
        {"root.xml", "<Queries><Statement SQLType=\"ExecuteSQL\"/></Queries>", L"Queries"},
        {"large.xml",
         "<Statements><Statement SQLType=\"ExecuteSQL\"><SQL>"
         "0123456789012345678901234567890123456789012345678901234567890123456789</SQL></Statement></Statements>",
         L"too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path(c.name);
        // Without content the file isn't created, which makes the first case one of a missing
        // file.
        if (c.content)
            WriteFile(path, c.content);
        // The limit of 64 is small enough for a short text to pass it: the statement in large.xml,
        // with its tags and digits, is longer. The statements in the other files stay below it, so
        // they fail for their own reasons.
        SAXParse reader(64);
        EXPECT_LT(reader.Parse(KXString(path.c_str())), 0);
        EXPECT_NE(W(reader.GetErrorMsg()).find(c.expected), std::wstring::npos) << W(reader.GetErrorMsg());
        EXPECT_FALSE(reader.HasMoreResult());
        std::string text;
        // Negative and not 1, so a caller can't take a refused file for one whose statements are
        // all read.
        EXPECT_LT(reader.GetNextStatement(&text), 0);
    }
}

TEST(SQLFile, FileSpoiledAfterParseFailsWhileStreaming)
{
    TempDir dir;
    const std::string path = dir.Path("changing.xml");
    WriteFile(path, kMixedFile);
    SAXParse reader;
    ASSERT_EQ(reader.Parse(KXString(path.c_str())), 0);
    // The new content starts with a complete statement and breaks off inside the second. The first
    // call therefore succeeds and the next one fails, although Parse had accepted the old content.
    WriteFile(path, "<Statements><Statement SQLType=\"ExecuteSQL\"><NAME>a</NAME></Statement><Statement>");
    std::string text;
    EXPECT_EQ(reader.GetNextStatement(&text), 0);
    EXPECT_LT(reader.GetNextStatement(&text), 0);
    EXPECT_FALSE(reader.GetErrorMsg().IsEmpty());
    // A failure ends the stream as well, so a loop over HasMoreResult stops.
    EXPECT_FALSE(reader.HasMoreResult());
}

TEST(SQLFile, WriterOutputReadsBack)
{
    TempDir dir;
    const std::string path = dir.Path("written.xml");
    CLatency latency;
    latency.m_nLatencyType = CLatency::LATENCY_FIXED;
    latency.m_nMinimum = latency.m_nMaximum = 30;

    SQLFileWriter writer;
    ASSERT_EQ(writer.Init(KXString(path.c_str())), 0);
    ASSERT_EQ(writer.WriteStartDocument(), 0);
    // The number is written with the start tag, before any statement, so the caller has to know it
    // in advance and keep it in step with what follows.
    ASSERT_EQ(writer.WriteStartElement(L"Statements", L"NumberOfStatements", L"2"), 0);
    // The first text has markup characters, quotes and a CR LF; the second is empty.
    const wchar_t* sqls[] = {L"SELECT '<&>' FROM dual\r\n", L""};
    for (int i = 0; i < 2; ++i) {
        CXMLArchive out(L"out", CKXArchive::store);
        // Builds one statement: the element is appended, gets its attribute and is entered, so
        // that the values below become its children. Without PushNode they would not go inside
        // Statement.
        ASSERT_EQ(out.AppendElement(L"Statement"), 0);
        ASSERT_EQ(out.SetAttribute(L"SQLType", L"ExecuteSQL"), 0);
        ASSERT_EQ(out.PushNode(), 0);
        KXString name;
        name.Format(L"s%d", i);
        out << CElement(L"NAME") << name << CElement(L"SQL") << sqls[i] << CElement(L"LATENCY") << latency;
        ASSERT_EQ(writer.WriteDocument(out), 0);
    }
    // An end that doesn't match the open element is refused and closes nothing, so the right name
    // still works in the next line.
    EXPECT_LT(writer.WriteEndElement(L"Other"), 0);
    ASSERT_EQ(writer.WriteEndElement(L"Statements"), 0);
    ASSERT_EQ(writer.WriteEndDocument(), 0) << W(writer.GetErrorMsg());

    const std::string file = ReadFile(path);
    EXPECT_NE(file.find("<Statements NumberOfStatements=\"2\">"), std::string::npos) << file;

    SAXParse reader;
    ASSERT_EQ(reader.Parse(KXString(path.c_str())), 0) << W(reader.GetErrorMsg());
    EXPECT_EQ(reader.GetStatementCount(), 2);
    for (int i = 0; i < 2; ++i) {
        std::string text;
        ASSERT_EQ(reader.GetNextStatement(&text), 0);
        CXMLArchive in(L"temp", CKXArchive::load);
        OpenStatement(in, text);
        // Tells an empty element from a missing one: the second statement's SQL must replace the
        // preset with an empty text, while a missing element would leave "preset".
        KXString sql = L"preset";
        CLatency read;
        in >> CElement(L"SQL") >> sql >> CElement(L"LATENCY") >> read;
        // The CR LF must survive too. A parser turns a raw one into LF, so the CR can't simply be
        // written as it is.
        EXPECT_EQ(W(sql), sqls[i]);
        EXPECT_TRUE(read == latency);
    }
}

TEST(SQLFile, WriterReportsFailures)
{
    TempDir dir;
    SQLFileWriter writer;
    EXPECT_LT(writer.WriteStartDocument(), 0);   // not initialised
    EXPECT_LT(writer.Init(KXString(dir.Path("no/such/folder.xml").c_str())), 0);
    EXPECT_FALSE(writer.GetErrorMsg().IsEmpty());
    // A name with a blank is no XML name.
    EXPECT_LT(writer.WriteStartElement(L"bad name"), 0);

    // A device that is always full: the end of the document reports it.
    ASSERT_EQ(writer.Init(L"/dev/full"), 0);
    // The results of these three calls aren't checked, because output may be held in a buffer and
    // fail only when it is flushed. WriteEndDocument has to report the failure at the latest.
    writer.WriteStartDocument();
    writer.WriteStartElement(L"Statements");
    writer.WriteEndElement(L"Statements");
    EXPECT_LT(writer.WriteEndDocument(), 0);
    EXPECT_NE(W(writer.GetErrorMsg()).find(L"space"), std::wstring::npos) << W(writer.GetErrorMsg());
}

// An entity of a definition file: an internal one is substituted where it
// stands, in a text or an attribute, through others it names; a file that
// declares an external one is refused naming it before anything is read
// through it; one the file does not declare, or one whose expansion runs
// away, refuses the file. Nothing is ever dropped unsaid.
TEST(SQLFile, EntitiesAreSubstitutedAsDeclaredOrTheFileIsRefusedNamingThem)
{
    TempDir dir;
    const std::string secret = dir.Path("secret.txt");
    WriteFile(secret, "agent-secret");
    // Holds the same marker text as secret.txt, so one search of the message covers both files.
    WriteFile(dir.Path("secret.dtd"), "<!ENTITY leaked \"agent-secret\">");
    // Referred to 50000 times below, this makes 2.5 billion characters out of a file of about 300
    // KB, without any nesting of entities.
    const std::string big(50000, 'a');
    // Each row sets either read or reason. An accepted row is followed through to the SQL text, a
    // refused one to its message.
    struct Case {
        const char* name;
        std::string doctype;   // after "<!DOCTYPE Statements"
        std::string sql;       // the SQL element's content
        const wchar_t* read;   // the SQL read; null: the file is refused
        const char* reason;    // the refusal's
    };
    // In the first row suffix becomes "-" and the value of region, so 'store&suffix;' reads as
    // 'store-north'. In the second, &#38; turns into "&" when the entity is declared, so b stands
    // for a CDATA section holding "<&>", which gives x<&>y. The row "external, public" doesn't
    // refer to ext at all: its declaration is enough to refuse the file.
    const Case cases[] = {
        {"internal", " [<!ENTITY region \"north\"><!ENTITY suffix \"-&region;\">]", "'store&suffix;'",
         L"'store-north'", nullptr},
        {"internal with markup", " [<!ENTITY b \"<![CDATA[<&#38;>]]>\">]", "x&b;y", L"x<&>y", nullptr},
        {"internal in an attribute", " [<!ENTITY t \"Execute\">]", "a", L"a", nullptr},
        {"empty", " [<!ENTITY e \"\">]", "a&e;b", L"ab", nullptr},
        {"predefined and character references", "", "&lt;&amp;&gt;&quot;&apos;&#233;&#xE9;",
         L"<&>\"'\u00e9\u00e9", nullptr},
        {"an external subset, never read", " SYSTEM \"file://" + secret + "\"", "a", L"a", nullptr},
        {"external", " [<!ENTITY ext SYSTEM \"file://" + secret + "\">]", "x&ext;", nullptr,
         "declares the external entity 'ext', which is not read"},
        {"external, public", " [<!ENTITY ext PUBLIC \"-//x\" \"file://" + secret + "\">]", "x", nullptr,
         "declares the external entity 'ext'"},
        {"external parameter entity", " [<!ENTITY % ext SYSTEM \"file://" + dir.Path("secret.dtd") + "\"> %ext;]",
         "&leaked;", nullptr, "declares the external entity '%ext'"},
        {"external, declared by a parameter entity",
         " [<!ENTITY % d \"<!ENTITY ext SYSTEM 'file://" + secret + "'>\"> %d;]", "&ext;", nullptr,
         "declares the external entity 'ext'"},
        {"billion references", " [" + kxtest::EntityExpansionDeclarations() + "]", "&w9;", nullptr,
         "expands beyond the reader's bound"},
        {"long text referred to many times", " [<!ENTITY big \"" + big + "\">]",
         [] {
             std::string refs;
             for (int i = 0; i < 50000; ++i)
                 refs += "&big;";
             return refs;
         }(),
         nullptr, "expands beyond the reader's bound"},
        {"undeclared", "", "x&nope;", nullptr, "Entity 'nope' not defined"},
        {"undeclared beside an external subset", " SYSTEM \"statements.dtd\"", "x&nope;", nullptr,
         "Entity 'nope' not defined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In this one row the type is put together from the entity's "Execute" and "SQL". The
        // result equals the plain attribute of the other rows, so one check below fits them all.
        const std::string attribute = std::string(c.name) == "internal in an attribute" ? "&t;SQL" : "ExecuteSQL";
        const std::string path = dir.Path("entities.xml");
        WriteFile(path, "<?xml version=\"1.0\"?>\n<!DOCTYPE Statements" + c.doctype +
                            ">\n<Statements>\n<Statement SQLType=\"" + attribute + "\"><SQL>" + c.sql +
                            "</SQL></Statement>\n</Statements>\n");
        // ru_maxrss is the highest memory use of the process so far, in KiB on Linux, and it never
        // falls. The difference is thus the growth beyond any earlier peak, and the bound below is
        // 1 GiB.
        struct rusage before;
        ::getrusage(RUSAGE_SELF, &before);
        SAXParse reader;
        const int parsed = reader.Parse(KXString(path.c_str()));
        struct rusage after;
        ::getrusage(RUSAGE_SELF, &after);
        // Expansion stays within the reader's bound: an unbounded one takes
        // gigabytes (the address sanitizer keeps up to 256 MiB of what is
        // freed).
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 1024L * 1024);
        const std::wstring error = W(reader.GetErrorMsg());
        // Checked for accepted rows as well, such as the one with an external subset.
        EXPECT_EQ(error.find(L"agent-secret"), std::wstring::npos) << error;
        // The last two rows end here too. With an external subset that isn't read, XML lets a
        // parser pass over an undeclared entity, since the subset might declare it; this reader
        // has to refuse the file all the same.
        if (!c.read) {
            std::cout << "[ FIGURES  ] " << c.name << ": refused, peak memory grew by "
                      << after.ru_maxrss - before.ru_maxrss << " KiB" << std::endl;
            EXPECT_LT(parsed, 0);
            EXPECT_NE(error.find(KXString(c.reason).m_strimpl.ToStdWstring()), std::wstring::npos) << error;
            EXPECT_NE(error.find(L"entities.xml"), std::wstring::npos) << error;
            continue;
        }
        ASSERT_EQ(parsed, 0) << error;
        std::string text;
        ASSERT_EQ(reader.GetNextStatement(&text), 0) << W(reader.GetErrorMsg());
        CXMLArchive ar(L"temp", CKXArchive::load);
        // The statement is parsed here apart from the file and its declarations, so its references
        // must already be replaced in the text.
        ASSERT_EQ(ar.Parse(text), 0) << text;
        ASSERT_EQ(ar.FindNode(L"Statement"), 0);
        KXString type, sql;
        ASSERT_EQ(ar.GetAttribute(L"SQLType", type), 0);
        EXPECT_EQ(W(type), L"ExecuteSQL");
        ASSERT_EQ(ar.PushNode(), 0);
        ar >> CElement(L"SQL") >> sql;
        EXPECT_EQ(W(sql), c.read);
    }
}

// Not even opened: the system sees no opening of the file an external
// entity names, a parameter entity's neither.
TEST(SQLFile, AnExternalEntityIsNeverOpened)
{
    TempDir dir;
    const std::string secret = dir.Path("secret.txt");
    WriteFile(secret, "agent-secret");
    // Non-blocking, so that the read at the end returns at once when there is no event instead of
    // waiting for one.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Set after the file is written, or the test's own opening of it would be reported.
    ASSERT_GE(::inotify_add_watch(watch, secret.c_str(), IN_OPEN | IN_ACCESS), 0);
    const std::string path = dir.Path("external.xml");
    // The second pass declares a parameter entity and refers to it within the DOCTYPE. Its
    // namespace is separate from that of &e; in the SQL, so the file must be refused for %e.
    for (const std::string& doctype : {"<!ENTITY e SYSTEM \"file://" + secret + "\">",
                                       "<!ENTITY % e SYSTEM \"file://" + secret + "\"> %e;"}) {
        SCOPED_TRACE(doctype);
        WriteFile(path, "<!DOCTYPE Statements [" + doctype +
                            "]><Statements><Statement SQLType=\"ExecuteSQL\"><SQL>&e;</SQL></Statement></Statements>");
        SAXParse reader;
        EXPECT_LT(reader.Parse(KXString(path.c_str())), 0);
        // The quote before the name is left out of the search, so that it fits both 'e' and '%e'.
        EXPECT_NE(W(reader.GetErrorMsg()).find(L"e', which is not read"), std::wstring::npos)
            << W(reader.GetErrorMsg());
    }
    char events[4096];
    // Events wait in the queue until they are read, so this one read covers both passes; -1 means
    // that none came.
    EXPECT_EQ(::read(watch, events, sizeof events), -1) << "the file was opened";
    ::close(watch);
}
