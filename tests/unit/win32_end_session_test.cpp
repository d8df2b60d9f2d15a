// The end of the session on the win32 backend under Wine: the main window
// lets the session end and runs the application's exit processing before it
// answers the end, since the system tears the process down right after; the
// exit processing runs once however the run goes on.
#ifdef _WIN32

#include "framework/win32/win32_api.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "framework/afx.h"
#include "framework/win32/win32_backend.h"
#include "framework/win32/win32_frame_window.h"
#include "res/resource_strings.h"

namespace {

constexpr int kExitCode = 7;

// Counts its exit processing and notes whether its window was still up then.
class CountingApp final : public CWinApp {
public:
    CountingApp() : CWinApp(kAppTitleString) {}

    bool InitInstance() override { return start ? start(*this) : true; }
    int ExitInstance() override
    {
        ++exits;
        frameOpenAtExit = m_pMainWnd && m_pMainWnd->native;
        return kExitCode;
    }

    // Opens the main window through the template, as start-up does.
    bool OpenMainWindow()
    {
        AddDocTemplate(std::make_unique<CSingleDocTemplate>(
            CDocTemplateResources{IDR_MAINFRAME, kTemplateString, {kLoadingMenuItem}},
            [] { return std::make_unique<CDocument>(); }, [] { return std::make_unique<CFrameWnd>(); },
            [] { return std::make_unique<CHtmlView>(); }));
        CCommandLineInfo commandLine;
        return ProcessShellCommand(commandLine);
    }
    HWND MainWindow() const
    {
        const FrameWindow* window = m_pMainWnd ? FrameWindowOf(*m_pMainWnd) : nullptr;
        return window ? window->Window() : nullptr;
    }

    std::function<bool(CountingApp&)> start;
    int exits = 0;
    bool frameOpenAtExit = false;
};

bool loopStuck = false;
UINT_PTR stuckTimer = 0;

// A stuck loop fails the test instead of hanging the run.
void CALLBACK EndStuckLoop(HWND, UINT, UINT_PTR, DWORD)
{
    loopStuck = true;
    PostQuitMessage(99);
}

class Win32EndSession : public ::testing::Test {
protected:
    void SetUp() override { loopStuck = false; }
    void TearDown() override
    {
        // The quit message a destroyed main window posts must not end the
        // next test's loop.
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // Declared first, destroyed last: the windows go before it.
    Win32Backend backend;
};

TEST_F(Win32EndSession, TheMainWindowRunsTheExitProcessingWhenTheSessionEnds)
{
    const struct {
        const char* what;
        WPARAM ending;
        bool mainWindow;
        int exits;
    } cases[] = {
        {"the session ends", TRUE, true, 1},
        {"its end is called off", FALSE, true, 0},
        {"the session ends, the window is not the main one", TRUE, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CountingApp app;
        ASSERT_TRUE(app.OpenMainWindow());
        HWND window = app.MainWindow();
        ASSERT_NE(window, nullptr);
        CFrameWnd* frame = app.m_pMainWnd;
        if (!c.mainWindow) app.m_pMainWnd = nullptr;

        EXPECT_EQ(SendMessageA(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
        EXPECT_EQ(app.exits, 0) << "the query alone ran the exit processing";
        SendMessageA(window, WM_ENDSESSION, c.ending, ENDSESSION_LOGOFF);
        EXPECT_EQ(app.exits, c.exits);
        if (c.exits) {
            EXPECT_TRUE(app.frameOpenAtExit) << "ran after the window had gone";
        }
        // Another end (a second logoff message) runs nothing more.
        SendMessageA(window, WM_ENDSESSION, c.ending, ENDSESSION_LOGOFF);
        EXPECT_EQ(app.exits, c.exits);
        // The system, not the program, ends the process: the window stays.
        EXPECT_TRUE(IsWindow(window));
        frame->DestroyWindow();
    }
}

// Where the system does not end the process (Wine, a test), the run goes on
// to its normal end: the loop's end and a failed start skip what has run.
TEST_F(Win32EndSession, TheExitProcessingDoesNotRunAgainWhenTheRunEndsLater)
{
    CountingApp afterLoop;
    afterLoop.start = [](CountingApp& app) {
        if (!app.OpenMainWindow()) return false;
        // As the system delivers them while the loop waits for messages.
        PostMessageA(app.MainWindow(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
        PostMessageA(app.MainWindow(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        PostMessageA(app.MainWindow(), WM_CLOSE, 0, 0);
        stuckTimer = SetTimer(nullptr, 0, 20000, EndStuckLoop);
        return true;
    };
    EXPECT_EQ(AfxWinMain(afterLoop, 0, nullptr, SW_SHOWNORMAL), kExitCode);
    KillTimer(nullptr, stuckTimer);
    EXPECT_FALSE(loopStuck) << "the loop did not end with the window";
    EXPECT_EQ(afterLoop.exits, 1);
    EXPECT_TRUE(afterLoop.frameOpenAtExit) << "ran at the loop's end, not at the session's";

    CountingApp failedStart;
    failedStart.start = [](CountingApp& app) {
        if (!app.OpenMainWindow()) return false;
        SendMessageA(app.MainWindow(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        return false;
    };
    EXPECT_EQ(AfxWinMain(failedStart, 0, nullptr, SW_SHOWNORMAL), kExitCode);
    EXPECT_EQ(failedStart.exits, 1);
    EXPECT_TRUE(failedStart.frameOpenAtExit);
}

}  // namespace

#endif  // _WIN32
