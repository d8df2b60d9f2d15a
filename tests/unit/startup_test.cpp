// Start-up runs end to end over the fake platform and the headless framework:
// the order of the steps, the title and where it shows, the terms prompt, and
// that no failed start leaves a work folder behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/cleanup.h"
#include "app/larkspan_app.h"
#include "app/work_folder.h"
#include "fake/fake_platform.h"
#include "fake/test_branding.h"
#include "framework/headless/headless_backend.h"
#include "load_package_fixture.h"
#include "ui/larkspan_view.h"

namespace {

// Carries the REPLACEPRODUCTS tag that start-up looks for; a page without it ends start-up with
// "Cannot find REPLACEPRODUCTS tag in index page", as the failure table below checks.
const char kIndexPage[] = "<html><body>ZEL_REPLACE_EBOOKNAME REPLACEPRODUCTS</body></html>";

// One start-up over the fake platform and the headless backend; Run points the code under test at
// this object's branding block and package directory, and the destructor clears that again, so
// each object must outlive its runs.
struct StartupRun {
    FakePlatform fake;
    HeadlessBackend ui;
    testbranding::BrandingBytes branding = testbranding::SealedBlock("Harbour Lights");
    testpkg::TestPackage package;

    int exitCode = -1;
    // Set only when the fake's exit surfaces as a FakeExit out of AfxWinMain, which is caught in
    // Run.
    bool endedEarly = false;  // ended inside start-up through ExitProcess
    // Filled by the default onRun hook while the message loop runs; a test that replaces onRun
    // leaves it empty.
    std::vector<std::string> workFolderWhileRunning;

    StartupRun()
    {
        fake.runThreads = false;  // the cleanup thread's cycle has tests of its own
        fake.modulePath = testpkg::TestPackage::ModulePath(fake);
        // Snapshot taken at the message loop, because the folder is gone once start-up returns.
        ui.onRun = [this](HeadlessBackend&) { workFolderWhileRunning = List(workFolderPath); };
    }

    ~StartupRun()
    {
        // Clears the block pointers aimed at this object's buffers, and the application, branding
        // and cleanup globals, so the next StartupRun starts from nothing.
        UseBlocksForTesting(nullptr, nullptr);
        AfxResetApplicationState();
        brandingValues = {};
        ResetCleanupState();
    }

    StartupRun& WithTerms()
    {
        // With this flag set, start-up shows the terms prompt unless the title's setting already
        // records acceptance.
        block::WriteU32(package.MutableDirectory() + block::kTermsFlagAt, 1);
        return *this;
    }

    // May be called more than once: the globals are reset each time, but the fake's settings and
    // the backend's boxes and log carry over, so a second run sees earlier answers and adds to the
    // recorded boxes.
    int Run(int showCommand = SW_SHOWNORMAL)
    {
        AfxResetApplicationState();
        brandingValues = {};
        ResetCleanupState();
        package.WriteProgramFile(fake);
        // Must come after WriteProgramFile and before AfxWinMain, so start-up reads the current
        // branding and package directory.
        UseBlocksForTesting(branding.data(), package.Directory());
        CLarkspanApp app;
        try {
            exitCode = AfxWinMain(app, 0, nullptr, showCommand);
        } catch (const FakeExit& e) {
            exitCode = e.code;
            endedEarly = true;
        }
        return exitCode;
    }

    static std::vector<std::string> List(const std::string& folder)
    {
        std::vector<std::string> names;
        // The error_code overload yields an empty list for a missing folder instead of throwing,
        // e.g. a work folder removed at exit.
        std::error_code error;
        for (const auto& e : std::filesystem::directory_iterator(folder, error)) {
            names.push_back(e.path().filename().string());
        }
        // Sorted, so tests compare against fixed lists without depending on directory order.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> TempEntries() const { return List(fake.tempPath); }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& b : ui.Boxes()) texts.push_back(b.text);
        return texts;
    }
};

using Strings = std::vector<std::string>;

}  // namespace

TEST(Startup, StepsInOrderAndThePageShown)
{
    StartupRun run;
    // Setup.exe is packaged but, per the folder check below, not extracted to the work folder.
    run.package.Add("index.html", kIndexPage).Add("logo.gif", "GIF89a").Add("Setup.exe", "MZ");
    EXPECT_EQ(run.Run(), 0);
    EXPECT_FALSE(run.endedEarly);

    const std::string index = workFolderPath + "index.html";
    // The frame is first shown normally (1), then placed maximised (3) and shown again (5); the
    // menu goes and the caption becomes the title before the single navigation to the extracted
    // index page.
    EXPECT_EQ(run.ui.log, (Strings{
                              "CreateFrame Larkspan",
                              "CreateView",
                              "SetWindowText Untitled - Larkspan",
                              "ShowWindow 1",
                              "UpdateWindow",
                              "GetWindowPlacement",
                              "SetWindowPlacement 3",
                              "ShowWindow 5",
                              "UpdateWindow",
                              "RemoveMenu",
                              "SetWindowText Harbour Lights",
                              "Navigate2 " + index,
                              "RunMessageLoop",
                              "DestroyWindow view",
                              "DestroyWindow frame",
                          }));
    // Only the lock file and the two page files are there while the loop runs; Setup.exe is not.
    EXPECT_EQ(run.workFolderWhileRunning, (Strings{kWorkFolderLockName, "index.html", "logo.gif"}));
    EXPECT_EQ(run.ui.navigations, (Strings{index}));
    EXPECT_EQ(run.fake.heldThreads.size(), 1u);  // the cleanup thread was started
    EXPECT_TRUE(run.BoxTexts().empty());
    EXPECT_TRUE(run.TempEntries().empty()) << "the work folder goes at exit";
}

TEST(Startup, EntersTheJobBeforeTheWorkFolderAndGoesOnWhenRefused)
{
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "entered");
        StartupRun run;
        run.package.Add("index.html", kIndexPage);
        if (refused) run.fake.FailAlways(FakePlatform::Op::AssignProcessToJobObject);
        int assignmentsByTheFolder = -1;
        // Records how many job assignments were tried at the moment the work folder is made;
        // returning false lets the directory creation go ahead.
        run.fake.FailWhen(FakePlatform::Op::CreateDirectory, [&run, &assignmentsByTheFolder](const std::string&) {
            assignmentsByTheFolder = run.fake.jobAssignments.load();
            return false;
        });
        EXPECT_EQ(run.Run(), 0);
        // One assignment, before the folder, in both cases: a refused job is no error, since the
        // page still shows and no message appears.
        EXPECT_EQ(assignmentsByTheFolder, 1);
        EXPECT_EQ(run.fake.jobAssignments.load(), 1);
        EXPECT_EQ(run.ui.navigations.size(), 1u);
        EXPECT_TRUE(run.BoxTexts().empty());
    }
}

TEST(Startup, FrameEndsMaximisedWithoutMenuCaptionedWithTheTitle)
{
    // Whatever show command start-up is given, the frame ends maximised.
    for (int show : {SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED}) {
        StartupRun run;
        run.package.Add("index.html", kIndexPage);
        bool checked = false;
        run.ui.onRun = [&](HeadlessBackend& ui) {
            EXPECT_EQ(ui.showState, SW_SHOWMAXIMIZED) << "created with " << show;
            EXPECT_TRUE(ui.visible);
            EXPECT_FALSE(ui.hasMenu);
            EXPECT_EQ(ui.caption, "Harbour Lights");
            checked = true;
        };
        EXPECT_EQ(run.Run(show), 0);
        EXPECT_TRUE(checked);
    }
}

TEST(Startup, EmptyTitleBecomesEbookEverywhere)
{
    StartupRun run;
    // An empty title: the caption falls back to "Ebook" in the terms prompt, the error message and
    // the frame.
    run.branding = testbranding::SealedBlock("", "12345 unset");
    run.WithTerms();  // no index page: a message shows the caption
    run.package.Add("readme.txt", "x");
    // Accepts the terms, so start-up goes on to find that the package has no HTML file.
    run.ui.answers = {IdYes};
    EXPECT_EQ(run.Run(), 0);
    const auto boxes = run.ui.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Ebook");  // the terms prompt
    EXPECT_EQ(boxes[1].text, "No HTML file in ebook");
    EXPECT_EQ(boxes[1].caption, "Ebook");
    EXPECT_EQ(run.ui.caption, "Ebook");
    // The acceptance is still written for an empty title, under a key holding Ebook.
    EXPECT_EQ(run.fake.settings.count("Fernhollow\\Ebook\\LU\\Terms"), 1u);
}

TEST(Startup, TermsPrompt)
{
    // Flag clear: never asked, nothing written.
    {
        StartupRun run;
        run.package.Add("index.html", kIndexPage);
        EXPECT_EQ(run.Run(), 0);
        EXPECT_TRUE(run.BoxTexts().empty());
        EXPECT_EQ(run.fake.settings.count(testpkg::SettingKey("Terms")), 0u);
    }
    // Yes: accepted once per title; another title asks again.
    {
        StartupRun run;
        run.WithTerms().package.Add("index.html", kIndexPage);
        run.ui.answers = {IdYes};
        EXPECT_EQ(run.Run(), 0);
        const auto boxes = run.ui.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Harbour Lights");
        EXPECT_EQ(boxes[0].style, unsigned(MbYesNo | MbIconQuestion | MbDefButton2));
        EXPECT_TRUE(boxes[0].text.starts_with("The terms of using this software include your agreement"));
        EXPECT_NE(boxes[0].text.find("distributed \"as is\" and with no warranties"), std::string::npos);
        EXPECT_TRUE(boxes[0].text.ends_with(
            "other loss).\n\n\nDo you accept these terms of use ?  (If you click Yes this message will not "
            "appear again)"));
        EXPECT_EQ(run.fake.settings[testpkg::SettingKey("Terms")], "1");

        // The settings kept from the first run hold Terms = 1, so no box is added.
        run.Run();  // the same user and title again
        EXPECT_EQ(run.ui.Boxes().size(), 1u) << "not asked twice";

        // A different title is looked up under a different setting, so its terms are asked again.
        run.branding = testbranding::SealedBlock("Other Title");
        run.ui.answers = {IdYes};
        run.Run();
        ASSERT_EQ(run.ui.Boxes().size(), 2u);
        EXPECT_EQ(run.ui.Boxes()[1].caption, "Other Title");
    }
    // No (the default button): exit code 1 at once, nothing written or left.
    {
        StartupRun run;
        run.WithTerms().package.Add("index.html", kIndexPage);
        // No answer is queued, so the prompt returns its default button, No, and start-up exits
        // with 1 before the work folder is made.
        EXPECT_EQ(run.Run(), 1);
        EXPECT_TRUE(run.endedEarly);
        const auto& log = run.ui.log;
        EXPECT_NE(std::find(log.begin(), log.end(), "SetWindowText Harbour Lights"), log.end())
            << "the window is already up when the prompt shows";
        EXPECT_EQ(run.fake.settings.count(testpkg::SettingKey("Terms")), 0u);
        EXPECT_EQ(run.TempEntries(), Strings{});
    }
}

TEST(Startup, FailuresLeaveNoWorkFolder)
{
    using Op = FakePlatform::Op;
    // Each case names a failure, sets it up on a fresh run and gives the one message expected.
    struct Case {
        const char* why;
        std::function<void(StartupRun&)> arrange;
        const char* message;
    } cases[] = {
        {"no index page", [](StartupRun& r) { r.package.Add("Setup.exe", "MZ").Add("logo.gif", "GIF"); },
         "No HTML file in ebook"},
        {"index page without its tag",
         [](StartupRun& r) { r.package.Add("logo.gif", "GIF").Add("index.html", "<body>no tag</body>"); },
         "Cannot find REPLACEPRODUCTS tag in index page"},
        {"unmerged stub", [](StartupRun& r) { r.package.Add("index.html", kIndexPage).Unmerged(); },
         "Stub not merged with any product files"},
        {"no temporary directory",
         [](StartupRun& r) {
             r.package.Add("index.html", kIndexPage);
             r.fake.FailAlways(Op::GetTempPath);
         },
         "Error - unable to determine Windows TEMP directory"},
        {"cleanup thread",
         [](StartupRun& r) {
             r.package.Add("index.html", kIndexPage);
             r.fake.FailAlways(Op::BeginThread);
         },
         "Unexpected error - failed to create cleanup thread"},
        {"frame", [](StartupRun& r) { r.package.Add("index.html", kIndexPage); r.ui.failCreateFrame = true; },
         "Failed to create empty document."},
        {"view", [](StartupRun& r) { r.package.Add("index.html", kIndexPage); r.ui.failCreateView = true; },
         "Failed to create empty document."},
    };
    // Every failure here ends start-up normally with code 0, unlike the branding check and refused
    // terms, which end through the exit path with 1.
    for (const Case& c : cases) {
        StartupRun run;
        c.arrange(run);
        EXPECT_EQ(run.Run(), 0) << c.why;
        EXPECT_FALSE(run.endedEarly) << c.why;
        EXPECT_EQ(run.BoxTexts(), (Strings{c.message})) << c.why;
        // A failure shows one stop message with only an OK button, before the work folder is
        // cleared and the frame destroyed.
        EXPECT_EQ(run.ui.Boxes().at(0).style, unsigned(MbOk | MbIconStop)) << c.why;
        EXPECT_TRUE(run.TempEntries().empty()) << c.why;
        EXPECT_FALSE(run.ui.frameExists) << c.why << ": the main window is destroyed";
        EXPECT_TRUE(std::find(run.ui.log.begin(), run.ui.log.end(), "RunMessageLoop") == run.ui.log.end());
    }
}

TEST(Startup, BrandingFailureIsCaptionedEbookAndEndsWithOne)
{
    StartupRun run;
    run.package.Add("index.html", kIndexPage);
    // Flipping one bit in the title area breaks the block's seal.
    run.branding[block::kTitleAt] ^= 1;
    EXPECT_EQ(run.Run(), 1);
    EXPECT_TRUE(run.endedEarly);
    ASSERT_EQ(run.ui.Boxes().size(), 1u);
    EXPECT_EQ(run.ui.Boxes()[0].text, "Branding check failure (software corrupted)");
    EXPECT_EQ(run.ui.Boxes()[0].caption, "Ebook");
    // The branding check comes first: its failure is shown before any window exists, so the
    // caption cannot be the title.
    EXPECT_TRUE(run.ui.log.empty()) << "no window before the branding check";
}

TEST(Startup, ViewRecordsItselfAsTheCurrentView)
{
    StartupRun run;
    run.package.Add("index.html", kIndexPage);
    CHtmlView* seen = nullptr;
    CHtmlView* recorded = nullptr;
    run.ui.onRun = [&](HeadlessBackend& ui) {
        seen = ui.view;
        // Read while the loop runs, when the view is alive; after the run the record is cleared
        // along with the view.
        recorded = CurrentBrowserView();
    };
    run.Run();
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(recorded, seen);
    EXPECT_EQ(CurrentBrowserView(), nullptr) << "no record of a view that is gone";
}
