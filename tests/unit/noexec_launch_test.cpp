// Products in a temporary folder on a file system mounted noexec, with the
// real platform and a real mount: a '#!' script still runs (through its
// interpreter), an ELF program gets a message that says why it cannot. The
// test mounts a small tmpfs of its own, so it needs the right to mount; it
// skips, saying so, where that is refused.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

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

#endif  // _WIN32
