/*
 * Checks the section and key settings of CKXConfig against real files in temporary folders: round
 * trips, replacements for unusable values, several writers and failed writes. Warnings listens to
 * the event manager of the whole process, so it is created after the setup and just before the
 * calls it watches. The test of the load settings changes values shared by the whole process,
 * through KXGetConfig and two static setters, and therefore puts them back to their defaults at
 * its end.
 */
#include "KXConfig.h"
#include "KXError.h"
#include "KXEvents.h"
#include "KXLoadProgress.h"

#include "ServicesTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

TEST(CKXConfig, RoundTripThroughTheFile)
{
    ServicesTempDir dir;
    const std::string path = dir / "zrvagent.conf";
    {
        CKXConfig config;
        ASSERT_TRUE(config.SetProfile(path));   // a missing file reads as empty
        EXPECT_EQ(config.GetProfileInt(L"Settings", L"ConsolePort", 4568), 4568);
        ASSERT_TRUE(config.WriteProfileInt(L"Settings", L"ConsolePort", 5000));
        // Outer blanks, an equals sign, accented letters and a $ name are what trimming,
        // splitting, encoding or variable expansion would alter; the value has to come back
        // unchanged.
        ASSERT_TRUE(config.WriteProfileString(L"Settings", L"ConsoleServer", L" host = \u00e9t\u00e9 $HOME "));
        ASSERT_TRUE(config.WriteProfileInt(L"Other", L"RowsPerCommit", -7));
        ASSERT_TRUE(config.WriteProfileString(L"Settings", L"NotANumber", L"12abc"));
        // On disk as soon as the calls return, with no temporary file left.
        const std::string text = ReadFileText(path);
        EXPECT_NE(text.find("[Settings]"), std::string::npos) << text;
        EXPECT_NE(text.find("ConsolePort=5000"), std::string::npos) << text;
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            files += entry.is_regular_file();
        EXPECT_EQ(files, 1u);
    }
    // The object that wrote the values is gone by now, so what is read here can only come from the
    // file.
    CKXConfig reopened;
    ASSERT_TRUE(reopened.SetProfile(path));
    EXPECT_EQ(reopened.GetProfileInt(L"Settings", L"ConsolePort", 0), 5000);
    // A number is kept as text, so the same key can be read either way.
    EXPECT_EQ(WideText(reopened.GetProfileString(L"Settings", L"ConsolePort")), L"5000");
    EXPECT_EQ(WideText(reopened.GetProfileString(L"Settings", L"ConsoleServer")), L" host = \u00e9t\u00e9 $HOME ");
    EXPECT_EQ(reopened.GetProfileInt(L"Other", L"RowsPerCommit", 0), -7);
    // Missing or unusable values give the default.
    EXPECT_EQ(reopened.GetProfileInt(L"Settings", L"Missing", -1), -1);
    EXPECT_EQ(reopened.GetProfileInt(L"NoSection", L"ConsolePort", 3), 3);
    // "12abc" is refused as a whole and not read as 12.
    EXPECT_EQ(reopened.GetProfileInt(L"Settings", L"NotANumber", 9), 9);
    EXPECT_EQ(WideText(reopened.GetProfileString(L"Settings", L"Missing", L"dflt")), L"dflt");
}

// The warnings raised while it is advised.
struct Warnings : CEventHandler {
    // The event manager is given this pointer, so the destructor has to withdraw it before the
    // object goes.
    Warnings() { GetEventManager()->Advise(this); }
    ~Warnings() override { GetEventManager()->Unadvise(this); }
    void OnEvent(const CBaseEvent& e) override
    {
        // Other levels are left out so that the tests can count the warnings exactly.
        if (e.GetLevel() == WARNING_LEVEL)
            texts.push_back(e.GetText().ToUTF8());
    }
    std::vector<std::string> texts;
};

TEST(CKXConfig, AValueThatIsNoNumberOrOutOfItsRangeIsSaidOnceWithWhatIsUsedInstead)
{
    struct Case {
        const char* value;
        int expected;
        const char* warning;   // empty: none
    };
    // "99999999999" does not fit into 32 bits, so it counts as no number and gives the default 30,
    // not the upper limit 3600. Blanks around a number are accepted, a fraction is not.
    const Case cases[] = {
        {"45", 45, ""},
        {" 7 ", 7, ""},
        {"2.5", 30, "The setting Settings/Timeout is '2.5', which is no whole number from -2147483648 to 2147483647; "
                    "30 is used instead."},
        {"abc", 30, "is 'abc', which is no whole number"},
        {"", 30, "is '', which is no whole number"},
        {"99999999999", 30, "is '99999999999', which is no whole number"},
        {"0", 5, "The setting Settings/Timeout is 0, which is below 1; 5 is used instead."},
        {"-3", 5, "is -3, which is below 1; 5 is used instead."},
        {"100000", 3600, "The setting Settings/Timeout is 100000, which is above 3600; 3600 is used instead."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ServicesTempDir dir;
        const std::string path = dir / "zrvagent.conf";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before SetProfile reads it.
        std::ofstream(path) << "[Settings]\nTimeout=" << c.value << "\n";
        CKXConfig config;
        ASSERT_TRUE(config.SetProfile(path));
        Warnings warnings;
        // After the key come the default 30, the lower bound 1 with its replacement 5, and the
        // upper bound 3600 with its replacement 3600. So "abc" gives 30, 0 gives 5 and not 1, and
        // 100000 gives 3600. The second read must give the same value without a second warning.
        for (int read = 0; read < 2; ++read)
            EXPECT_EQ(config.GetProfileIntWithin(L"Settings", L"Timeout", 30, 1, 5, 3600, 3600), c.expected);
        if (*c.warning == '\0') {
            // front() is evaluated only when the expectation fails, which is when there is a text
            // to show.
            EXPECT_TRUE(warnings.texts.empty()) << warnings.texts.front();
            continue;
        }
        ASSERT_EQ(warnings.texts.size(), 1u) << "said once";
        EXPECT_NE(warnings.texts[0].find(c.warning), std::string::npos) << warnings.texts[0];
    }
    // A missing key is its default, without a word, whatever the range.
    ServicesTempDir dir;
    CKXConfig config;
    ASSERT_TRUE(config.SetProfile(dir / "none.conf"));
    Warnings warnings;
    // The default 0 is below the bound 1 and still comes back as 0, not as the replacement 5.
    EXPECT_EQ(config.GetProfileIntWithin(L"Settings", L"Timeout", 0, 1, 5, 3600, 3600), 0);
    EXPECT_EQ(config.GetProfileInt(L"Settings", L"Timeout", -1), -1);
    EXPECT_TRUE(warnings.texts.empty());
}

// The load settings keep the value in use when theirs cannot be used, and
// the warning names that value.
TEST(CKXConfig, AnUnusableLoadSettingIsSaidWithTheValueThatIsUsed)
{
    struct Case {
        const char* setting;
        int expectedRows;      // block size afterwards
        int expectedSeconds;   // join bound afterwards
        const char* warning;   // empty: none
    };
    // The expected texts spell these two constants out as 10000 and 300, so changing a constant
    // means changing the texts as well.
    const int rows = CLoadBlock::DEFAULT_BLOCK_SIZE, seconds = CBenchmarkLoadProgressManager::JOIN_BOUND_SECONDS;
    const Case cases[] = {
        {"LoadBlockSize=abc", rows, seconds,
         "The setting Settings/LoadBlockSize is 'abc', which is no whole number from -2147483648 to 2147483647; "
         "10000 is used instead."},
        {"LoadBlockSize=0", rows, seconds, "The setting Settings/LoadBlockSize is 0, which is below 1; 10000 is used"},
        {"LoadJoinBound=1.5", rows, seconds, "Settings/LoadJoinBound is '1.5', which is no whole number"
                                             " from -2147483648 to 2147483647; 300 is used instead."},
        {"LoadJoinBound=-2", rows, seconds, "Settings/LoadJoinBound is -2, which is below 1; 300 is used instead."},
        {"LoadBlockSize=500\nLoadJoinBound=20", 500, 20, ""},
        {"", rows, seconds, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        ServicesTempDir dir;
        // One case contains a line break and so writes both settings at once.
        std::ofstream(dir / "zrvagent.conf") << "[Settings]\n" << c.setting << "\n";
        ASSERT_TRUE(KXGetConfig()->SetProfile(dir / "zrvagent.conf"));
        // A refused or missing setting leaves the value in use alone, so each case has to start
        // from the defaults. Without this, the last case would still see the 500 and 20 of the one
        // before it.
        ASSERT_TRUE(CLoadBlock::SetBlockSize(rows));
        ASSERT_TRUE(CBenchmarkLoadProgressManager::SetJoinBound(seconds));
        Warnings warnings;
        CLoadBlock::ReadBlockSizeSetting();
        CBenchmarkLoadProgressManager::ReadJoinBoundSetting();
        EXPECT_EQ(CLoadBlock::m_nBlockSize, c.expectedRows);
        EXPECT_EQ(CBenchmarkLoadProgressManager::m_nJoinBound.load(), c.expectedSeconds);
        if (*c.warning == '\0') {
            EXPECT_TRUE(warnings.texts.empty()) << warnings.texts.front();
            continue;
        }
        // Both settings are read, but a missing one stays silent, so one unusable line gives
        // exactly one warning.
        ASSERT_EQ(warnings.texts.size(), 1u);
        EXPECT_NE(warnings.texts[0].find(c.warning), std::string::npos) << warnings.texts[0];
    }
    ServicesTempDir dir;
    // The shared configuration outlives this folder. It is left on a file that does not exist,
    // which reads as empty, so later tests do not see the settings of the last case.
    ASSERT_TRUE(KXGetConfig()->SetProfile(dir / "none.conf"));
    CLoadBlock::SetBlockSize(rows);
    CBenchmarkLoadProgressManager::SetJoinBound(seconds);
}

TEST(CKXConfig, WritersOfOneFileKeepEachOthersValues)
{
    ServicesTempDir dir;
    const std::string path = dir / "shared.conf";
    CKXConfig a, b;
    ASSERT_TRUE(a.SetProfile(path));
    // Both objects open the file before either writes, so b has not seen FromA. That value
    // survives only if a write keeps what is in the file at that moment.
    ASSERT_TRUE(b.SetProfile(path));
    ASSERT_TRUE(a.WriteProfileInt(L"S", L"FromA", 1));
    ASSERT_TRUE(b.WriteProfileInt(L"S", L"FromB", 2));

    // Threads writing through one object lose nothing either.
    std::vector<std::thread> threads;
    // Six threads with 15 keys each write 90 different keys, and the value tells which thread and
    // step it came from: K5_14 holds 5 * 100 + 14 = 514. The lambda copies t because the loop goes
    // on changing it while the threads run.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&a, t] {
            for (int i = 0; i < 15; ++i) {
                KXString key;
                key.Format(L"K%d_%d", t, i);
                EXPECT_TRUE(a.WriteProfileInt(L"S", key, t * 100 + i));
            }
        });
    for (std::thread& th : threads)
        th.join();

    CKXConfig check;
    ASSERT_TRUE(check.SetProfile(path));
    EXPECT_EQ(check.GetProfileInt(L"S", L"FromA", 0), 1);
    EXPECT_EQ(check.GetProfileInt(L"S", L"FromB", 0), 2);
    for (int t = 0; t < 6; ++t)
        for (int i = 0; i < 15; ++i) {
            KXString key;
            key.Format(L"K%d_%d", t, i);
            // The default -1 is never written, so a lost key cannot pass for a stored value.
            EXPECT_EQ(check.GetProfileInt(L"S", key, -1), t * 100 + i) << WideText(key);
        }
}

TEST(CKXConfig, FailedWritesReportAndChangeNothing)
{
    CKXConfig noProfile;
    // Without a profile there is no file to write to, and the value is not kept in memory either:
    // the read below gives the default 5.
    EXPECT_FALSE(noProfile.WriteProfileInt(L"Settings", L"X", 1));
    EXPECT_EQ(noProfile.GetProfileInt(L"Settings", L"X", 5), 5);

    ServicesTempDir dir;
    CKXConfig config;
    // Choosing a file in a missing folder succeeds, just as a missing file does; the failure shows
    // only when something is written.
    ASSERT_TRUE(config.SetProfile(dir / "missing-folder/zrvagent.conf"));
    EXPECT_FALSE(config.WriteProfileInt(L"Settings", L"X", 1));
    EXPECT_EQ(config.GetProfileInt(L"Settings", L"X", 5), 5);
}

TEST(CKXConfig, RewriteKeepsTheFilePermissions)
{
    ServicesTempDir dir;
    const std::string path = dir / "private.conf";
    CKXConfig config;
    ASSERT_TRUE(config.SetProfile(path));
    ASSERT_TRUE(config.WriteProfileInt(L"S", L"A", 1));
    // The mode is changed between two writes, because a rewrite that puts a new file in place of
    // the old one would lose it unless it is carried over.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(config.WriteProfileInt(L"S", L"A", 2));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask removes the file type, which st_mode holds as well, and leaves the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
