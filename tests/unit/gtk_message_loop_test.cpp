// The GTK message loop on a real X server of the test's own (Xvfb): once the
// main window has closed, it is off the screen before the program goes on to
// wait for its products, with no event round to send what GTK asked for.
#ifndef _WIN32

#include <gtest/gtest.h>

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
#include "private_x_server.h"

namespace {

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
