/*
 * Tests the folder check and the settings manager against real folders below a temporary one. Each
 * result is compared with the disk as well as with the return value. The failure report is caught
 * by a handler advised for that test.
 */
#include "KXEvents.h"
#include "KXSettings.h"

#include "ServicesTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(PDNCheckDirectory, ChecksAndCreatesFolders)
{
    ServicesTempDir dir;
    std::ofstream(dir / "afile") << "x";
    // A plain file at the path, or in the middle of it, must be refused even when creating is
    // allowed.
    const struct {
        std::string path;
        BOOL create;
        BOOL expected;
    } cases[] = {
        {dir.path(), FALSE, TRUE},
        {dir / "missing", FALSE, FALSE},
        {dir / "a/b/c/", TRUE, TRUE},
        {dir / "afile", TRUE, FALSE},
        {dir / "afile/sub", TRUE, FALSE},
        {"", TRUE, FALSE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PDNCheckDirectory(KXString(c.path), c.create, FALSE), c.expected) << c.path;
        // A refused path must not have become a folder either, so a failure leaves nothing half
        // made.
        EXPECT_EQ(fs::is_directory(c.path), c.expected != FALSE) << c.path;
    }
}

TEST(PDNCheckDirectory, ReportsAFailureWhenAsked)
{
    struct Recorder : CEventHandler {
        void OnEvent(const CBaseEvent& e) override { texts.push_back(e.GetText().ToUTF8()); }
        std::vector<std::string> texts;
    } recorder;
    ServicesTempDir dir;
    KXSetLogFilePath(dir / "log");
    std::ofstream(dir / "afile") << "x";
    GetEventManager()->Advise(&recorder);
    // The third argument asks for the report. This first call must stay silent, which is why
    // exactly one text is expected.
    EXPECT_FALSE(PDNCheckDirectory(dir / "afile/sub", TRUE, FALSE));
    EXPECT_FALSE(PDNCheckDirectory(dir / "afile/sub", TRUE, TRUE));
    GetEventManager()->Unadvise(&recorder);
    ASSERT_EQ(recorder.texts.size(), 1u);
    EXPECT_NE(recorder.texts[0].find("afile/sub"), std::string::npos) << recorder.texts[0];
    KXSetLogFilePath(KXString());
}

TEST(CSettingsManager, FoldersLieBelowTheBaseAndExist)
{
    ServicesTempDir dir;
    CSettingsManager settings;
    // The slash at the end is dropped, and nothing in the test makes "base", so the manager has
    // to.
    settings.SetBaseDirPath(dir / "base/");
    settings.SetApplicationTitle(L"Corvane Agent");
    EXPECT_EQ(settings.GetBaseDirPath().ToUTF8(), dir / "base");
    EXPECT_EQ(settings.GetApplicationTitle().ToUTF8(), "Corvane Agent");
    const std::pair<KXString, std::string> folders[] = {
        {settings.GetResultsPath(), dir / "base/Results"},
        {settings.GetDataPath(), dir / "base/Data"},
        {settings.GetReceivedFilePath(), dir / "base/Received"},
    };
    for (const auto& f : folders) {
        EXPECT_EQ(f.first.ToUTF8(), f.second);
        EXPECT_TRUE(fs::is_directory(f.second)) << f.second;
    }
}

TEST(PDNGetDefaultAppDirectory, IsTheFolderOfTheRunningProgram)
{
    const fs::path dir = PDNGetDefaultAppDirectory().ToUTF8();
    // Relies on the test program's file name; renaming the build target breaks this test.
    EXPECT_TRUE(fs::exists(dir / "kxcore_services_test")) << dir;
}

}  // namespace
