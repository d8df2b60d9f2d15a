// Products in a temporary folder on a file system mounted noexec, with the
// real platform and a real mount: a '#!' script still runs (through its
// interpreter), an ELF program gets a message that says why it cannot; a
// script refused for any other reason is not started behind the refusal.
// The test mounts small tmpfs folders of its own, so it needs the right to
// mount: without it, it skips, saying so, but as root (where the tests run in
// earnest) a refused mount is a failure, not a skip.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "app/cleanup.h"
#include "app/larkspan_app.h"
#include "app/work_folder.h"
#include "framework/headless/headless_backend.h"
#include "launch/launch_product.h"
#include "load_package_fixture.h"
#include "platform/platform.h"
#include "real_process_waits.h"

namespace fs = std::filesystem;
using real_process::BuildFolder;
using real_process::WaitForFile;

namespace {

class NoexecTemp : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallPlatform(&NativePlatform());
        ResetCleanupState();
        folder = fs::temp_directory_path() / ("larkspan-noexec-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "tmp");
        if (mount("larkspan-noexec", (folder / "tmp").c_str(), "tmpfs", MS_NOEXEC | MS_NOSUID | MS_NODEV,
                  "size=4m,mode=0700") != 0) {
            const int error = errno;
            fs::remove_all(folder);
            if (geteuid() == 0) FAIL() << "root cannot mount a noexec tmpfs here: " << std::strerror(error);
            GTEST_SKIP() << "cannot mount a noexec tmpfs here (" << std::strerror(error)
                         << "); the noexec launch is not tested";
        }
        mounted = true;
        if (const char* old = std::getenv("TMPDIR")) oldTmpdir = old;
        setenv("TMPDIR", (folder / "tmp").c_str(), 1);

        CREATESTRUCT cs;
        ui.CreateFrame(frame, cs);
        app.m_pMainWnd = &frame;
    }

    void TearDown() override
    {
        if (!mounted) return;
        for (const fs::path& at : extraMounts) umount2(at.c_str(), MNT_DETACH);
        RemoveWorkFolder();
        // Whatever a product of this test left running, close its handles.
        for (int i = 0; i < processCount.load(); ++i) {
            if (const ProcessHandle p = processTable[i].load()) {
                Sys().WaitForSingleObject(p, 60000);
                Sys().CloseHandle(p);
            }
        }
        ResetCleanupState();
        if (oldTmpdir) {
            setenv("TMPDIR", oldTmpdir->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        umount2((folder / "tmp").c_str(), MNT_DETACH);
        fs::remove_all(folder);
    }

    fs::path folder;
    bool mounted = false;
    std::vector<fs::path> extraMounts;
    std::optional<std::string> oldTmpdir;  // none: TMPDIR was not set
    HeadlessBackend ui;
    testpkg::AppState state;
    CLarkspanApp app;
    CFrameWnd frame;
};

}  // namespace

TEST_F(NoexecTemp, AScriptRunsThroughItsInterpreterAndAProgramIsExplained)
{
    ASSERT_TRUE(CreateWorkFolder());
    ASSERT_EQ(workFolderPath.rfind((folder / "tmp").string() + "/Package", 0), 0u) << workFolderPath;

    // The interpreter gets its argument and the script's path; the script
    // reports both, outside the noexec folder.
    const fs::path marker = folder / "script.marker";
    const std::string script = workFolderPath + "Setup.sh";
    std::ofstream(script) << "#!/bin/sh -e\nprintf '%s|%s' \"$0\" \"$-\" >'" << marker.string() << ".draft'\nmv '"
                          << marker.string() << ".draft' '" << marker.string() << "'\n";
    LaunchProduct(script, false);
    EXPECT_TRUE(ui.Boxes().empty()) << ui.Boxes().front().text;
    ASSERT_TRUE(WaitForFile(marker));
    const std::string report = ReadFileText(marker.string());
    EXPECT_EQ(report.substr(0, report.find('|')), script);
    EXPECT_NE(report.find('e', report.find('|')), std::string::npos) << "the line's argument reached sh: " << report;
    EXPECT_EQ(processCount.load(), 1) << "the interpreter's process is tracked";
    EXPECT_FALSE(Sys().ProgramBarredFromRunning(script));

    // The same program runs from a folder that allows it, and is refused here.
    const std::string program = workFolderPath + "Tool";
    fs::copy_file(BuildFolder() + "larkspan_sleeper", program);
    EXPECT_TRUE(Sys().ProgramBarredFromRunning(program));
    LaunchProduct(program, false);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Unable to activate software Tool\n\nThe TEMP folder does not allow programs to run");
    EXPECT_EQ(ui.Boxes()[0].style, MbOk | MbIconStop);
    EXPECT_EQ(processCount.load(), 1);

    EXPECT_FALSE(Sys().ProgramBarredFromRunning(BuildFolder() + "larkspan_sleeper"));
    // A document in the same folder is no program: never barred.
    std::ofstream(workFolderPath + "notes.txt") << "text";
    EXPECT_FALSE(Sys().ProgramBarredFromRunning(workFolderPath + "notes.txt"));
}

// A script the system refuses for a reason of its own, here a file without
// an execute bit on a read-only mount that allows programs: the refusal
// stands, with the usual message; the interpreter is not asked to run it
// instead (a security policy refuses the same way).
TEST_F(NoexecTemp, ARefusalOtherThanNoexecStands)
{
    const fs::path readOnly = folder / "ro";
    fs::create_directories(readOnly);
    ASSERT_EQ(mount("larkspan-ro", readOnly.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755"), 0)
        << std::strerror(errno);
    extraMounts.push_back(readOnly);
    const fs::path marker = folder / "refused.marker";
    const std::string script = (readOnly / "Setup.sh").string();
    std::ofstream(script) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    ASSERT_EQ(chmod(script.c_str(), 0644), 0);
    ASSERT_EQ(mount(nullptr, readOnly.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr), 0)
        << std::strerror(errno);

    LaunchProduct(script, false);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Unable to activate your software for .sh files");
    EXPECT_EQ(processCount.load(), 0) << "nothing was started";
    EXPECT_FALSE(Sys().ProgramBarredFromRunning(script)) << "the mount is not what refused it";
    EXPECT_FALSE(fs::exists(marker));
}

#endif  // _WIN32
