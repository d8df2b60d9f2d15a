// A small program on the real win32 framework backend, for dialogs_wine.sh:
// a visible main frame, then one dialog shown for it through the framework,
// and what the dialog ended with on standard output.
//
//   larkspan_win32_dialog_driver save        the product save dialog, owned by
//                                            the main window; prints "ok PATH"
//                                            or "cancel"
//   larkspan_win32_dialog_driver save-view   the same, asked for by the view
//   larkspan_win32_dialog_driver box         a message box through the
//                                            framework; prints "answer N"
#include "framework/win32/win32_api.h"

#include <cstdio>
#include <string>

#include "framework/afx.h"
#include "framework/application.h"
#include "framework/win32/win32_backend.h"
#include "platform/platform.h"

namespace {

constexpr char kCaption[] = "Dialog Driver";

int Usage()
{
    std::fprintf(stderr, "usage: larkspan_win32_dialog_driver save|save-view|box\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return Usage();
    const std::string mode = argv[1];
    if (mode != "save" && mode != "save-view" && mode != "box") return Usage();

    InstallPlatform(&NativePlatform());
    Win32Backend backend;
    CWinApp app(kCaption);

    CFrameWnd frame;
    CREATESTRUCT cs;
    cs.caption = kCaption;
    if (!backend.CreateFrame(frame, cs)) return 1;
    CHtmlView view;
    if (mode == "save-view" && !backend.CreateView(view, frame)) return 1;
    app.m_pMainWnd = &frame;
    frame.ShowWindow(SW_SHOWNORMAL);
    frame.UpdateWindow();

    int status = 0;
    if (mode == "box") {
        std::printf("answer %d\n", AfxMessageBox("A message for the main window", MbOk | MbIconInformation));
    } else {
        CFileDialog dialog(".pdf", "Manual.pdf", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "PDF Files (*.pdf)|*.pdf||",
                           mode == "save-view" ? static_cast<CWnd*>(&view) : nullptr);
        dialog.m_ofn.title = "Select where to save the extracted item";
        if (dialog.DoModal() == IdOk) {
            std::printf("ok %s\n", dialog.GetPathName().c_str());
        } else {
            std::printf("cancel\n");
            status = CommDlgExtendedError() == 0 ? 0 : 1;  // cancelled, not failed
        }
    }
    std::fflush(stdout);
    app.m_pMainWnd = nullptr;
    return status;
}
