// Start-up: from a bare process to the maximised window showing the package's
// composed index page.
#include <memory>

#include "app/cleanup.h"
#include "app/larkspan_app.h"
#include "app/user_messages.h"
#include "app/work_folder.h"
#include "framework/application.h"
#include "package/branding.h"
#include "package/directory.h"
#include "platform/platform.h"
#include "res/message_texts.h"
#include "res/resource_strings.h"
#include "ui/larkspan_doc.h"
#include "ui/larkspan_view.h"
#include "ui/main_frame.h"

bool CLarkspanApp::InitInstance()
{
    Enable3dControlsStatic();  // styling only; the result does not matter
    // Before anything can start a process: the helpers that products leave
    // behind are then ours to wait for. Refused, products are followed by
    // their own processes only, as before.
    Sys().AssignProcessToJobObject();

    ReadBranding(ShowStopMessage);  // does not return when the branding is corrupt
    if (brandingValues.title.empty()) brandingValues.title = kAppTitleString;
    SetAppName(brandingValues.title);  // message boxes carry the title from here on
    SetRegistryKey(kRegistryKeyWord);
    SetProfileName(GetAppName());

    AddDocTemplate(std::make_unique<CSingleDocTemplate>(
        CDocTemplateResources{IDR_MAINFRAME, kTemplateString, {kLoadingMenuItem}}, [] { return std::make_unique<CLarkspanDoc>(); },
        [] { return std::make_unique<CMainFrame>(); }, [] { return std::make_unique<CLarkspanView>(); }));
    CCommandLineInfo commandLine;
    ParseCommandLine(commandLine);
    if (!ProcessShellCommand(commandLine)) return false;

    // Maximised whatever show state the window was created with.
    FramePlacement placement;
    if (m_pMainWnd->GetWindowPlacement(placement) && placement.showCmd != SW_SHOWMAXIMIZED) {
        placement.showCmd = SW_SHOWMAXIMIZED;
        m_pMainWnd->SetWindowPlacement(placement);
    }
    m_pMainWnd->ShowWindow(SW_SHOW);
    m_pMainWnd->UpdateWindow();
    m_pMainWnd->RemoveMenu();
    m_pMainWnd->SetWindowText(brandingValues.title);

    // Read in every case, so that this title's settings keys exist afterwards.
    const int termsAccepted = GetProfileInt(kSettingsSection, "Terms", 0);
    if (TermsFlag() && termsAccepted == 0) ConfirmTerms();

    // From here on a failed start leaves the work folder to ExitInstance,
    // which the framework runs after a failed start as after a normal run.
    if (!CreateWorkFolder()) return false;
    if (!LoadPackage()) return false;
    if (indexPagePath.empty()) {
        ShowStopMessage(kMsgNoIndexPage);
        return false;
    }

    if (!Sys().BeginThread([] { CleanupThreadProc(); })) {
        ShowStopMessage(kMsgNoCleanupThread);
        return false;
    }
    cleanupThreadStarted = true;

    CurrentBrowserView()->Navigate2(indexPagePath, 0);
    return true;
}
