// Opening an activated product through the shell, over the fake platform and
// the headless framework: what is recorded for the cleanup, when the program
// closes, and the message for each kind of failure.
#include <gtest/gtest.h>

#include <string>

#include "app/cleanup.h"
#include "app/larkspan_app.h"
#include "fake/fake_platform.h"
#include "framework/headless/headless_backend.h"
#include "launch/launch_product.h"
#include "load_package_fixture.h"

namespace {

// A path written with '/' in this platform's separators.
std::string Native(std::string path)
{
    for (char& c : path) {
        if (c == '/') c = kPathSeparator;
    }
    return path;
}

class LaunchProductTest : public ::testing::Test {
protected:
    LaunchProductTest()
    {
        ResetCleanupState();
        CREATESTRUCT cs;
        ui.CreateFrame(frame, cs);
        app.m_pMainWnd = &frame;
    }
    ~LaunchProductTest() override { ResetCleanupState(); }

    FakePlatform fake;
    HeadlessBackend ui;
    testpkg::AppState state;
    CLarkspanApp app;
    CFrameWnd frame;
};

}  // namespace

TEST_F(LaunchProductTest, AStartedProductIsTrackedAndTheProgramClosesWhenAsked)
{
    LaunchProduct("/work/Setup.exe", false);
    ASSERT_EQ(fake.launches, (std::vector<std::string>{"/work/Setup.exe"}));
    ASSERT_EQ(processCount.load(), 1);
    EXPECT_EQ(processTable[0].load(), fake.launchedProcesses.at(0));
    EXPECT_FALSE(ui.closeRequested);

    LaunchProduct("/work/Setup.exe", true);
    EXPECT_EQ(processCount.load(), 2);
    EXPECT_TRUE(ui.closeRequested);
    EXPECT_TRUE(ui.Boxes().empty());
}

// A document handed to an application that already runs: no process to wait
// for, and the close still applies.
TEST_F(LaunchProductTest, ASuccessWithoutAProcessRecordsNothingAndStillCloses)
{
    fake.launchesGiveNoProcess = true;
    LaunchProduct("/work/Manual.pdf", true);
    EXPECT_EQ(processCount.load(), 0);
    EXPECT_TRUE(ui.closeRequested);
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(LaunchProductTest, TheFiveHundredAndFirstProcessIsNotTrackedButTheCloseIsPosted)
{
    for (int i = 0; i < kProcessTableSize; ++i) LaunchProduct("/work/Tool.exe", false);
    ASSERT_EQ(processCount.load(), kProcessTableSize);
    LaunchProduct("/work/Tool.exe", true);
    EXPECT_EQ(processCount.load(), kProcessTableSize);
    EXPECT_EQ(fake.launches.size(), std::size_t(kProcessTableSize) + 1);
    EXPECT_TRUE(ui.closeRequested);
}

TEST_F(LaunchProductTest, AShellFailureIsExplainedByTheFilesType)
{
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {"/tmp/Package1/SETUP.EXE", "Unable to activate software SETUP.EXE"},
        {"/tmp/Package1/Manual.PDF",
         "Failed to activate your PDF file reader\n\nPlease visit https://get.adobe.com/reader/ to download "
         "Adobe\nAcrobat if you don't already have it installed"},
        {"/tmp/Package1/files.zip",
         "Failed to activate your Zip file reader\n\nPlease visit https://www.winzip.com/ to download "
         "Winzip\nif you don't already have it installed"},
        {"/tmp/Package1/Notes.Qqz", "Unable to activate your software for .qqz files"},
        // No extension of its own: the rest of the path from the folder's dot.
        {"/home/j.doe/Package1/Readme", "Unable to activate your software for .doe/package1/readme files"},
    };
    for (const Case& c : cases) {
        ui.boxes.clear();
        fake.FailAlways(FakePlatform::Op::ShellExecuteEx);
        LaunchProduct(Native(c.path), true);
        ASSERT_EQ(ui.Boxes().size(), 1u) << c.path;
        // Only the last message holds a piece of the path, in its separators.
        EXPECT_EQ(ui.Boxes()[0].text, c.path.find("j.doe") != std::string::npos ? Native(c.message) : c.message);
        EXPECT_EQ(ui.Boxes()[0].style, MbOk | MbIconStop);
        EXPECT_TRUE(ui.Boxes()[0].ownedByFrame);
        EXPECT_EQ(processCount.load(), 0) << c.path;
        EXPECT_FALSE(ui.closeRequested) << "a failed launch keeps the program open";
    }
}

// The file system of the temporary folder will not run programs (Linux's
// noexec): whatever the name, the message says so, and the program stays.
TEST_F(LaunchProductTest, AProgramTheFolderWillNotRunIsExplainedSo)
{
    const std::string path = Native("/tmp/Package1/Setup");
    fake.barredPrograms = {path};
    fake.FailAlways(FakePlatform::Op::ShellExecuteEx);
    LaunchProduct(path, true);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Unable to activate software Setup\n\nThe TEMP folder does not allow programs to run");
    EXPECT_EQ(ui.Boxes()[0].style, MbOk | MbIconStop);
    EXPECT_FALSE(ui.closeRequested);

    // A failure of another file in that folder is explained as before.
    ui.boxes.clear();
    LaunchProduct(Native("/tmp/Package1/Manual.qqz"), false);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Unable to activate your software for .qqz files");
}
