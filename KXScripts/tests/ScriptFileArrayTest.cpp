// $KXFileArray over temporary data files, and the process-wide file cache
// shared by the virtual users.
#include "KXFileContents.h"
#include "ScriptTestUtil.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

using kxtest::Eval;
using kxtest::Prepared;
using kxtest::SeededEngine;

namespace {

namespace fs = std::filesystem;

// Gives each test a directory of its own and checks that the process-wide cache is empty before
// and after it. The process id and the counter keep directories apart, even when several test
// processes run at once.
class ScriptFileArray : public ::testing::Test {
protected:
    void SetUp() override
    {
        static std::atomic<int> counter{0};
        m_Dir = fs::temp_directory_path() /
                ("kxfilearray-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(m_Dir);
        ASSERT_EQ(0, gFileContentManager.GetSize());
    }
    void TearDown() override
    {
        // The locals of the test body are gone by now, so engines and prepared texts must live
        // there; one that outlived the body could still hold an entry.
        EXPECT_EQ(0, gFileContentManager.GetSize()) << "every cache entry is released";
        fs::remove_all(m_Dir);
    }

    // Writes lines (each ended by a line feed) and returns the file's path.
    std::wstring Write(const std::string& name, const std::string& content)
    {
        const fs::path path = m_Dir / name;
        // The temporary stream is closed at the end of this statement, so the content is on file
        // before the path is used. Writing a name again replaces the old content.
        std::ofstream(path, std::ios::binary) << content;
        return path.wstring();
    }

    static std::wstring Call(const std::wstring& path, const std::wstring& rest)
    {
        return L"$KXFileArray(\"" + path + L"\", " + rest + L")";
    }

    fs::path m_Dir;
};

const char kThreeRows[] = "'first',1\n'second',2\n'third',3\n";

TEST_F(ScriptFileArray, SequentialCurrentAndRandomShareTheCurrentRow)
{
    const std::wstring path = Write("three.csv", kThreeRows);
    SeededEngine engine;
    {
        Prepared current(engine, Call(path, L"CURRENT"));
        EXPECT_EQ(L"'first',1", current.Next());
    }
    // The mode comes from a variable that is read at each call. That lets one function object
    // change modes while it keeps its current row, which separate texts would not show.
    Prepared text(engine, Call(path, L"$KXGetVar(mode)"));   // seeds 1002 (unique) and 1003
    Eval(engine, L"$KXSetVar(mode, SEQUENTIAL)");
    EXPECT_EQ((std::vector<std::wstring>{L"'first',1", L"'second',2", L"'third',3", L"'first',1", L"'second',2"}),
              text.Next(5));

    CRandom replay;
    replay.Seed(1003);
    const wchar_t* rows[] = {L"'first',1", L"'second',2", L"'third',3"};
    // Only the random call draws a number. CURRENT and SEQUENTIAL must leave the generator alone,
    // or replay would fall out of step in the next round.
    for (int i = 0; i < 6; ++i) {
        Eval(engine, L"$KXSetVar(mode, random)");
        const long row = replay.GetRandom(3L);
        EXPECT_EQ(rows[row - 1], text.Next());
        Eval(engine, L"$KXSetVar(mode, Current)");
        EXPECT_EQ(rows[row - 1], text.Next());
        Eval(engine, L"$KXSetVar(mode, SEQUENTIAL)");
        // row counts from 1, so as an index it already means the row after the current one. After
        // row 2 it picks index 2, the third row; after row 3 the remainder is 0 and the first row
        // follows.
        EXPECT_EQ(rows[row % 3], text.Next());
    }

    // Three unique draws must give each row once. Their order is not part of the check, hence the
    // sorting.
    Eval(engine, L"$KXSetVar(mode, UNIQUE)");
    std::vector<std::wstring> drawn = text.Next(3);
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ((std::vector<std::wstring>{L"'first',1", L"'second',2", L"'third',3"}), drawn);

    Eval(engine, L"$KXSetVar(mode, bogus)");
    EXPECT_EQ(L"ERROR: $KXFileArray at position 1: BOGUS is an unknown mode.", text.Next());
    EXPECT_EQ(CKXScriptEngine::SCRIPT_SUCCESS, engine.PostBenchmark(nullptr, text.Handle()));
}

TEST_F(ScriptFileArray, SelectionAndColumns)
{
    const std::wstring path = Write("three.csv", kThreeRows);
    const std::wstring invalid = L"ERROR: $KXFileArray at position 1: Invalid Row or Column Selected for file " + path;
    CKXScriptEngine engine;
    // The column comes before the row: "1, 2" is column 1 of row 2. A column left out or below 1
    // gives the whole line with its quotes, while a chosen field loses them. A row left out or
    // below 1 means row 1. Past the last row or column the call fails, as with row 4 of 3 or
    // column 3 of 2.
    const struct {
        const wchar_t* args;
        std::wstring expected;
    } cases[] = {
        {L"SELECTION, 1, 2", L"second"},
        {L"selection, 2, 3", L"3"},
        {L"SELECTION, 0, 3", L"'third',3"},
        {L"SELECTION, -4, 3", L"'third',3"},
        {L"SELECTION", L"'first',1"},
        {L"SELECTION, 2", L"1"},
        {L"SELECTION, 1, 0", L"first"},
        {L"SELECTION, 1, -2", L"first"},
        {L"SELECTION, 1, 4", invalid},
        {L"SELECTION, 3, 1", invalid},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Eval(engine, Call(path, c.args))) << KXString(c.args).ToUTF8();
}

// A field is empty, a quoted string in either kind of quote, or a number of an optional sign,
// digits and at most one point; a lone sign passes too. Blanks may surround it, but not a tab. One
// bad field spoils the line from column 1 on: "1.2.3" does not give 1.2.
TEST_F(ScriptFileArray, FieldsOfNumbersAndQuotedStrings)
{
    // One line per case: the line, then the fields it must give (none when
    // it does not scan).
    const struct {
        const char* line;
        std::vector<std::wstring> fields;
    } cases[] = {
        {"12 ,\"a,b\",-3.5", {L"12", L"a,b", L"-3.5"}},
        {"", {L""}},
        {"1,", {L"1", L""}},
        {" , ,", {L"", L"", L""}},
        {"'x\"y' , \"z'w\"", {L"x\"y", L"z'w"}},
        {" +1.5 , .5,-,+", {L"+1.5", L".5", L"-", L"+"}},
        {"\"\",''", {L"", L""}},
        {"\u00e9t\u00e9", {}},
        {"abc,1", {}},
        {"1.2.3", {}},
        {"1-2", {}},
        {"1 2", {}},
        {"1e5", {}},
        {"\"a\" b", {}},
        {"\"a\"\"b\"", {}},
        {"\"open", {}},
        {"1\t,2", {}},
        {"3\"x\"", {}},
    };
    std::string content;
    for (const auto& c : cases)
        content += std::string(c.line) + "\n";
    const std::wstring path = Write("fields.csv", content);
    const std::wstring invalid = L"ERROR: $KXFileArray at position 1: Invalid Row or Column Selected for file " + path;

    SeededEngine engine;
    Prepared text(engine, L"$KXFileArray(\"" + path + L"\", SELECTION, $KXGetVar(column), $KXGetVar(row))");
    int row = 0;
    for (const auto& c : cases) {
        ++row;
        SCOPED_TRACE(c.line);
        Eval(engine, L"$KXSetVar(row, " + std::to_wstring(row) + L")");
        // The whole line is there whether it scans or not.
        Eval(engine, L"$KXSetVar(column, 0)");
        EXPECT_EQ(KXString(c.line).wx().ToStdWstring(), text.Next());
        // The loop goes one column past the last field, which must fail. "1," has two fields, so
        // column 2 is empty text and column 3 an error; a line that does not scan already fails at
        // column 1.
        for (size_t column = 1; column <= c.fields.size() + 1; ++column) {
            Eval(engine, L"$KXSetVar(column, " + std::to_wstring(column) + L")");
            EXPECT_EQ(column <= c.fields.size() ? c.fields[column - 1] : invalid, text.Next()) << column;
        }
    }
}

TEST_F(ScriptFileArray, FailuresAndTheirTexts)
{
    const std::wstring missing = (m_Dir / "missing.csv").wstring();
    const std::wstring empty = Write("empty.csv", "");
    CKXScriptEngine engine;

    int handle = 0;
    ASSERT_EQ(CKXScriptEngine::SCRIPT_SUCCESS, engine.PrepareStatement(Call(missing, L"RANDOM"), &handle));
    // The file is opened here, not in Execute. Each step reports the failure in its own words, so
    // the two calls are made by hand and both messages are checked.
    EXPECT_EQ(CKXScriptEngine::SCRIPT_FAILURE, engine.PreBenchmark(nullptr, handle));
    EXPECT_EQ(L"$KXFileArray at position 1: Unable to open file :" + missing, engine.GetErrorMsg().wx().ToStdWstring());
    EXPECT_EQ(0, gFileContentManager.GetSize()) << "a failed opening keeps no entry";
    KXString out = L"previous";
    EXPECT_EQ(CKXScriptEngine::SCRIPT_FAILURE, engine.Execute(nullptr, handle, &out));
    EXPECT_EQ(L"$KXFileArray at position 1: File '" + missing + L"' could not be opened.",
              engine.GetErrorMsg().wx().ToStdWstring());
    engine.RemoveStatement(handle);

    EXPECT_EQ(L"ERROR: $KXFileArray at position 1: File '" + empty + L"' does not contain any data.",
              Eval(engine, Call(empty, L"RANDOM")));

    // A name other than the one opened finds no handler.
    const std::wstring one = Write("one.csv", "a\n"), two = Write("two.csv", "b\n");
    SeededEngine user;
    // The variable must be set before the text is prepared, because the file is opened then, under
    // the name the variable holds at that time.
    Eval(user, L"$KXSetVar(file, \"" + one + L"\")");
    Prepared text(user, L"$KXFileArray($KXGetVar(file), SEQUENTIAL)");
    EXPECT_EQ(L"a", text.Next());
    Eval(user, L"$KXSetVar(file, \"" + two + L"\")");
    EXPECT_EQ(L"ERROR: $KXFileArray at position 1: File '" + two + L"' could not be opened.", text.Next());
    EXPECT_EQ(CKXScriptEngine::SCRIPT_SUCCESS, user.PostBenchmark(nullptr, text.Handle()));
}

TEST_F(ScriptFileArray, UsersShareOneEntryUntilTheLastReleasesIt)
{
    const std::wstring path = Write("shared.csv", "old\n");
    std::wstring upper = path;
    // The last 10 characters are the file name; the directory keeps its case. Where file names are
    // case-sensitive no SHARED.CSV exists, so the second user can only succeed by finding the
    // first user's entry with case ignored.
    upper.replace(upper.size() - 10, 10, L"SHARED.CSV");
    SeededEngine user1, user2;
    Prepared first(user1, Call(path, L"CURRENT"));
    Prepared second(user2, Call(upper, L"CURRENT"));
    ASSERT_EQ(1, gFileContentManager.GetSize());
    EXPECT_EQ(2, gFileContentManager.GetAt(0)->GetRef());

    // The lines stay while any user holds them, even once the file changes.
    Write("shared.csv", "new\n");
    EXPECT_EQ(CKXScriptEngine::SCRIPT_SUCCESS, user1.PostBenchmark(nullptr, first.Handle()));
    EXPECT_EQ(1, gFileContentManager.GetAt(0)->GetRef());
    EXPECT_EQ(L"old", second.Next());
    EXPECT_EQ(CKXScriptEngine::SCRIPT_SUCCESS, user2.PostBenchmark(nullptr, second.Handle()));
    EXPECT_EQ(0, gFileContentManager.GetSize());

    // The next opening reads the file again.
    EXPECT_EQ(CKXScriptEngine::SCRIPT_SUCCESS, user1.PreBenchmark(nullptr, first.Handle()));
    // The entry went with its last user, so this opening had to read the file anew and finds the
    // second content.
    EXPECT_EQ(L"new", first.Next());
    EXPECT_EQ(CKXScriptEngine::SCRIPT_SUCCESS, user1.PostBenchmark(nullptr, first.Handle()));
}

TEST_F(ScriptFileArray, ThreadsOpenReadAndReleaseTogether)
{
    std::string content;
    // Each line can be checked by itself: row 7 reads 7,"row 7". An error text or a mix of two
    // lines fails the comparison below.
    for (int i = 1; i <= 200; ++i)
        content += std::to_string(i) + ",\"row " + std::to_string(i) + "\"\n";
    const std::wstring path = Write("rows.csv", content);
    const std::wstring missing = (m_Dir / "absent.csv").wstring();

    std::atomic<int> wrong{0};
    auto user = [&](bool withMissing) {
        SeededEngine engine;
        Prepared text(engine, Call(path, L"RANDOM"), false);
        // Each round opens, reads and releases, so the shared entry keeps appearing and vanishing
        // while other threads use it. Engine and text belong to one thread; the cache is what they
        // share.
        for (int round = 0; round < 200; ++round) {
            if (engine.PreBenchmark(nullptr, text.Handle()) != CKXScriptEngine::SCRIPT_SUCCESS) {
                ++wrong;
                continue;
            }
            for (int call = 0; call < 5; ++call) {
                const std::wstring line = text.Next();
                const size_t comma = line.find(L',');
                if (comma == std::wstring::npos || line.substr(comma + 1) != L"\"row " + line.substr(0, comma) + L"\"")
                    ++wrong;
            }
            // A failed opening is mixed in to show that it does not disturb the entry the other
            // threads are using.
            if (withMissing)
                Eval(engine, Call(missing, L"RANDOM"));
            engine.PostBenchmark(nullptr, text.Handle());
        }
    };
    std::thread a(user, false), b(user, true), c(user, true);
    // The threads use wrong and both paths by reference, and their engines end with them. All must
    // be joined before the count is read and TearDown looks at the cache.
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(0, wrong.load());
}

}  // namespace
