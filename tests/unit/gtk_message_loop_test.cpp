// The GTK message loop on a real X server of the test's own (Xvfb): once the
// main window has closed, it is off the screen before the program goes on to
// wait for its products, with no event round to send what GTK asked for.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/afx.h"
#include "framework/application.h"
#include "framework/gtk/gtk_backend.h"
#include "platform/platform.h"
#include "res/resource_strings.h"

extern char** environ;

namespace {

// An X server on a display number it picks itself; stopped with the test.
class PrivateXServer {
public:
    PrivateXServer()
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
                              nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // The server writes its display number once it accepts connections.
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        char c = 0;
        while (pid_ && poll(&ready, 1, 60000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }

    ~PrivateXServer()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }

    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

// The window's map state as the X server reports it to another client:
// "IsViewable", "IsUnMapped", or "gone" once it no longer exists.
std::string MapState(unsigned long window)
{
    const std::string command = "xwininfo -id " + std::to_string(window) + " 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return "unknown";
    std::string state = "gone";
    char line[512];
    while (std::fgets(line, sizeof line, out)) {
        std::string text = line;
        const auto at = text.find("Map State: ");
        if (at != std::string::npos) state = text.substr(at + 11, text.find_first_of("\r\n", at) - at - 11);
    }
    pclose(out);
    return state;
}

class ClosingApp : public CWinApp {
public:
    ClosingApp() : CWinApp(kAppTitleString) {}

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

        GList* toplevels = gtk_window_list_toplevels();
        for (GList* w = toplevels; w; w = w->next) {
            if (GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(w->data))) {
                window = gdk_x11_window_get_xid(gdkWindow);
            }
        }
        g_list_free(toplevels);
        gdk_display_sync(gdk_display_get_default());
        before = MapState(window);
        m_pMainWnd->PostClose();
        return true;
    }

    // What the program does after its message loop: wait for its products,
    // handling no events meanwhile.
    int ExitInstance() override
    {
        after = MapState(window);
        return CWinApp::ExitInstance();
    }

    unsigned long window = 0;
    std::string before;
    std::string after;
};

// In a child process of its own: GTK comes up once per process.
void CloseAndReport(const std::string& display)
{
    setenv("DISPLAY", display.c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    unsetenv("WAYLAND_DISPLAY");
    InstallPlatform(&NativePlatform());
    int code = 3;
    {
        GtkBackend backend;
        ClosingApp app;
        char name[] = "larkspan";
        char* argv[] = {name, nullptr};
        AfxWinMain(app, 1, argv, SW_SHOWNORMAL);
        std::fprintf(stderr, "before=%s after=%s\n", app.before.c_str(), app.after.c_str());
        code = app.before != "IsViewable" ? 2 : app.after == "IsViewable" ? 1 : 0;
    }
    std::fflush(stderr);
    _exit(code);
}

TEST(GtkMessageLoop, TheClosedMainWindowLeavesTheScreenBeforeTheProgramWaits)
{
    const PrivateXServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    EXPECT_EXIT(CloseAndReport(server.Display()), testing::ExitedWithCode(0), "before=IsViewable after=");
}

}  // namespace

#endif  // _WIN32
