// A small program on the real GTK framework backend, for gtk_backend_e2e.sh:
// its view writes every navigation its hook sees and every message its
// pre-translation gets to standard output, cancels the test page's report
// addresses and the sentinel-like address, swallows the right button and
// the P key-down, and posts a close when the page asks for it.
//
// Usage: larkspan_gtk_driver PAGE [SHOW_COMMAND]   (SW_SHOWNORMAL by default)
//
// larkspan_gtk_driver --save | --save-without-prompt: the main window, then
// the save dialog as the program asks for an item's destination (the second
// form without the overwrite question); prints "save-dialog ok PATH" or
// "save-dialog cancel", says so in a message box owned by the main window,
// and ends.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/afx.h"
#include "framework/application.h"
#include "framework/backend.h"
#include "framework/gtk/gtk_backend.h"
#include "platform/platform.h"
#include "res/resource_strings.h"

namespace {

// Latin-1 on purpose: the caption goes to GTK as UTF-8.
constexpr char kCaption[] = "Backend Driver \xe9";

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

CWinApp* driverApp = nullptr;

int Held(int virtualKey)
{
    return AfxBackend().GetKeyState(virtualKey) < 0 ? 1 : 0;
}

class DriverView : public CHtmlView {
public:
    void OnBeforeNavigate2(const std::string& url, unsigned, const std::string& targetFrame, const std::string&,
                           const std::string&, bool& cancel) override
    {
        std::printf("navigate %s frame=%s\n", url.c_str(), targetFrame.c_str());
        if (StartsWith(url, "https://report.invalid/") || StartsWith(url, "https://sentinel.invalid/")) cancel = true;
        if (StartsWith(url, "https://close.invalid/")) {
            cancel = true;
            driverApp->m_pMainWnd->PostClose();
            std::printf("close-posted\n");
        }
    }

    bool PreTranslateMessage(WindowMessage& msg) override
    {
        // The key state as the view's pre-translation reads it: Shift, Ctrl, Alt.
        std::printf("message %04x %lx %lx keys=%d%d%d\n", msg.message, static_cast<unsigned long>(msg.wParam),
                    static_cast<unsigned long>(static_cast<std::uint32_t>(msg.lParam)), Held(VK_SHIFT),
                    Held(VK_CONTROL), Held(VK_MENU));
        if (msg.message == WM_RBUTTONDOWN || msg.message == WM_RBUTTONUP || msg.message == WM_RBUTTONDBLCLK) return true;
        if (msg.message == WM_KEYDOWN && msg.wParam == 'P') return true;
        return CHtmlView::PreTranslateMessage(msg);
    }
};

class DriverApp : public CWinApp {
public:
    DriverApp() : CWinApp(kAppTitleString) {}

    bool InitInstance() override
    {
        const std::string mode = m_argv[1];
        if (mode == "--save") return AskWhereToSave(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
        if (mode == "--save-without-prompt") return AskWhereToSave(OFN_HIDEREADONLY);
        AddDocTemplate(std::make_unique<CSingleDocTemplate>(
            CDocTemplateResources{IDR_MAINFRAME, kTemplateString, {kLoadingMenuItem}},
            [] { return std::make_unique<CDocument>(); }, [] { return std::make_unique<CFrameWnd>(); },
            [] { return std::make_unique<DriverView>(); }));
        CCommandLineInfo commandLine;
        ParseCommandLine(commandLine);
        if (!ProcessShellCommand(commandLine)) return false;

        std::printf("caption %s\n", m_pMainWnd->GetWindowText().c_str());
        FramePlacement placement;
        m_pMainWnd->GetWindowPlacement(placement);
        std::printf("placement %d\n", placement.showCmd);
        placement.showCmd = SW_SHOWMAXIMIZED;
        m_pMainWnd->SetWindowPlacement(placement);
        m_pMainWnd->ShowWindow(SW_SHOW);
        m_pMainWnd->UpdateWindow();
        m_pMainWnd->GetWindowPlacement(placement);
        std::printf("placement %d\n", placement.showCmd);
        m_pMainWnd->RemoveMenu();
        m_pMainWnd->SetWindowText(kCaption);
        std::printf("caption-kept %d\n", m_pMainWnd->GetWindowText() == kCaption ? 1 : 0);

        static_cast<CFrameWnd*>(m_pMainWnd)->GetActiveView()->Navigate2(m_argv[1]);
        return true;
    }

    bool AskWhereToSave(unsigned flags)
    {
        AddDocTemplate(std::make_unique<CSingleDocTemplate>(
            CDocTemplateResources{IDR_MAINFRAME, kTemplateString, {}}, [] { return std::make_unique<CDocument>(); },
            [] { return std::make_unique<CFrameWnd>(); }, [] { return std::make_unique<DriverView>(); }));
        // Without a display there is no window, and the dialog has no owner.
        CCommandLineInfo commandLine;
        ProcessShellCommand(commandLine);

        CFileDialog dialog(".pdf", "Manual.pdf", flags, "PDF Files (*.pdf)|*.pdf||");
        dialog.m_ofn.title = "Select where to save the extracted item";
        const int result = dialog.DoModal();
        if (result == IdOk) std::printf("save-dialog ok %s\n", dialog.GetPathName().c_str());
        else std::printf("save-dialog cancel\n");
        AfxMessageBox(result == IdOk ? "Saved." : "Not saved.", MbOk | MbIconInformation);
        return false;
    }

    int ExitInstance() override
    {
        std::printf("exit-instance\n");
        return CWinApp::ExitInstance();
    }
};

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: larkspan_gtk_driver PAGE [SHOW_COMMAND] | --save | --save-without-prompt\n");
        return 2;
    }
    const int showCommand = argc == 3 ? std::atoi(argv[2]) : SW_SHOWNORMAL;
    InstallPlatform(&NativePlatform());
    GtkBackend backend;
    DriverApp app;
    driverApp = &app;
    return AfxWinMain(app, argc, argv, showCommand);
}
