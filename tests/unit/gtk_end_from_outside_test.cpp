// The GTK backend ended from outside, on a real X server of the test's own:
// SIGTERM, SIGHUP and SIGINT close the main window by the user's road
// whenever they come (start-up, the message loop, a waiting box), boxes are
// answered without ever saying Yes, and a lost display still runs the exit
// processing and ends with its code. Each case runs in a child process of its
// own: GTK comes up once per process, and the signals and the display's loss
// end it.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "framework/afx.h"
#include "framework/application.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_windows.h"
#include "platform/platform.h"
#include "private_x_server.h"
#include "res/resource_strings.h"

namespace {

// Whatever is wrong, a child never outlives this.
constexpr guint kDeadlineSeconds = 60;

gboolean MissedDeadline(gpointer)
{
    std::fprintf(stderr, "deadline missed\n");
    _exit(99);
}

class EndingApp : public CWinApp {
public:
    EndingApp(std::function<void()> startUp, int exitCode)
        : CWinApp(kAppTitleString), startUp_(std::move(startUp)), exitCode_(exitCode)
    {
    }

    bool InitInstance() override
    {
        AddDocTemplate(std::make_unique<CSingleDocTemplate>(
            CDocTemplateResources{IDR_MAINFRAME, kTemplateString, {}}, [] { return std::make_unique<CDocument>(); },
            [] { return std::make_unique<CFrameWnd>(); }, [] { return std::make_unique<CHtmlView>(); }));
        CCommandLineInfo commandLine;
        ParseCommandLine(commandLine);
        if (!ProcessShellCommand(commandLine)) return false;
        m_pMainWnd->ShowWindow(SW_SHOW);
        m_pMainWnd->UpdateWindow();
        g_timeout_add_seconds(kDeadlineSeconds, MissedDeadline, nullptr);
        startUp_();
        return true;
    }

    int ExitInstance() override
    {
        std::fprintf(stderr, "exit processing ran\n");
        return exitCode_;
    }

private:
    std::function<void()> startUp_;
    int exitCode_;
};

// Runs the program on the display with this start-up step and ends the
// process with the framework's exit code.
[[noreturn]] void RunProgram(const std::string& display, std::function<void()> startUp, int exitCode = 0)
{
    setenv("DISPLAY", display.c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GIO_USE_VFS", "local", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    unsetenv("WAYLAND_DISPLAY");
    // As a program started in a terminal's foreground, whatever started the tests.
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) std::signal(signal, SIG_DFL);
    InstallPlatform(&NativePlatform());
    int code = 98;
    {
        GtkBackend backend;
        EndingApp app(std::move(startUp), exitCode);
        char name[] = "larkspan";
        char* argv[] = {name, nullptr};
        code = AfxWinMain(app, 1, argv, SW_SHOWNORMAL);
    }
    std::fprintf(stderr, "ended with %d\n", code);
    std::fflush(nullptr);
    _exit(code);
}

// The visible windows that are not dialogs: the main frame while it is there.
int FramesShown()
{
    int frames = 0;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* w = toplevels; w; w = w->next) {
        if (!GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)) &&
            gtk_window_get_window_type(GTK_WINDOW(w->data)) == GTK_WINDOW_TOPLEVEL)
            ++frames;
    }
    g_list_free(toplevels);
    return frames;
}

// A box that would be answered Yes by a user who presses Return.
constexpr unsigned kYesByDefault = MbYesNo | MbIconQuestion;

class GtkEndFromOutside : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start"; }
    PrivateXServer server;
};

}  // namespace

TEST_F(GtkEndFromOutside, ASignalInTheLoopClosesTheWindowAndRunsTheExitProcessing)
{
    EXPECT_EXIT(RunProgram(server.Display(),
                           [] {
                               g_idle_add(
                                   [](gpointer) -> gboolean {
                                       std::raise(SIGTERM);
                                       return G_SOURCE_REMOVE;
                                   },
                                   nullptr);
                           }),
                testing::ExitedWithCode(0), "exit processing ran\nended with 0");
}

TEST_F(GtkEndFromOutside, ASignalDuringStartUpClosesTheWindowAsSoonAsTheLoopRuns)
{
    EXPECT_EXIT(RunProgram(server.Display(),
                           [] {
                               std::raise(SIGHUP);
                               while (!EndRequestedFromOutside()) g_main_context_iteration(nullptr, TRUE);
                               std::fprintf(stderr, "seen during start-up, frames=%d\n", FramesShown());
                           }),
                testing::ExitedWithCode(0), "seen during start-up, frames=1\nexit processing ran\nended with 0");
}

TEST_F(GtkEndFromOutside, WaitingBoxesAndThoseThatFollowAreAnsweredNeverWithYes)
{
    EXPECT_EXIT(RunProgram(server.Display(),
                           [] {
                               std::raise(SIGINT);
                               // Open when the signal is handled...
                               const int first = AfxMessageBox("Proceed?", kYesByDefault);
                               // ...and after it.
                               const int message = AfxMessageBox("Done.", MbOk | MbIconInformation);
                               const int second = AfxMessageBox("Proceed?", kYesByDefault | MbDefButton2);
                               std::string path = "untouched";
                               SaveFileRequest request;
                               request.defaultFileName = "notes.txt";
                               const bool saved = AfxBackend().GetSaveFileName(AfxGetMainWnd(), request, path);
                               std::fprintf(stderr, "answers=%d,%d,%d save=%d path=%s\n", first, message, second,
                                            saved, path.c_str());
                           }),
                testing::ExitedWithCode(0),
                "answers=7,1,7 save=0 path=untouched\nexit processing ran\nended with 0");
}

TEST_F(GtkEndFromOutside, ABoxInTheLoopIsAnsweredBeforeTheWindowCloses)
{
    EXPECT_EXIT(RunProgram(server.Display(),
                           [] {
                               g_idle_add(
                                   [](gpointer) -> gboolean {
                                       std::raise(SIGTERM);
                                       const int answer = AfxMessageBox("Extract?", kYesByDefault);
                                       std::fprintf(stderr, "in the loop: answer=%d frames=%d\n", answer,
                                                    FramesShown());
                                       return G_SOURCE_REMOVE;
                                   },
                                   nullptr);
                           }),
                testing::ExitedWithCode(0), "in the loop: answer=7 frames=1\nexit processing ran\nended with 0");
}

TEST_F(GtkEndFromOutside, ALostDisplayRunsTheExitProcessingAndEndsWithItsCode)
{
    static pid_t serverPid;
    serverPid = server.Pid();
    EXPECT_EXIT(RunProgram(
                    server.Display(),
                    [] {
                        g_idle_add(
                            [](gpointer) -> gboolean {
                                kill(serverPid, SIGKILL);
                                return G_SOURCE_REMOVE;
                            },
                            nullptr);
                    },
                    7),
                testing::ExitedWithCode(7), "exit processing ran\n$");
}

#endif  // _WIN32
