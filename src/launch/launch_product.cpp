#include "launch/launch_product.h"

#include "app/cleanup.h"
#include "app/user_messages.h"
#include "framework/afx.h"
#include "package/paths.h"
#include "platform/platform.h"
#include "res/message_texts.h"

void LaunchProduct(const std::string& path, bool exitAfterLaunch)
{
    ProcessHandle process = kNoProcess;
    if (Sys().ShellExecuteEx(path, process)) {
        // A document handed to an application that already runs gives no
        // process: nothing to wait for, and the close still applies.
        RegisterLaunchedProcess(process);
        if (exitAfterLaunch) {
            if (CFrameWnd* frame = AfxGetMainWnd()) frame->PostClose();
        }
        return;
    }

    // A program the temporary folder's file system will not run: no other
    // product could run from there either, so say so rather than blame it.
    if (Sys().ProgramBarredFromRunning(path)) {
        ShowErrorFormatted(kMsgTempFolderBarsPrograms, FileNameOf(path));
        return;
    }

    // The extension of the whole path: a name without one, in a folder whose
    // path holds a dot, is explained by what follows that dot.
    const std::string extension = ExtensionOf(path);
    if (extension == ".exe") {
        ShowErrorFormatted(kMsgCannotActivateProgram, FileNameOf(path));
    } else if (extension == ".pdf") {
        ShowStopMessage(kMsgNoPdfReader);
    } else if (extension == ".zip") {
        ShowStopMessage(kMsgNoZipReader);
    } else {
        ShowErrorFormatted(kMsgCannotActivateType, extension);
    }
}
