// The Linux stub's entry point: the native platform, the GTK framework
// backend, then the framework's start-up and message loop.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/larkspan_app.h"
#include "app/user_messages.h"
#include "framework/application.h"
#include "framework/gtk/gtk_backend.h"
#include "platform/platform.h"
#include "platform/posix/process_limits.h"

int main(int argc, char** argv)
{
    const long descriptors = AdaptToProcessLimits();
    // WebKit's DMA-BUF renderer costs the web process some 60 MiB more for the
    // same picture; a user's own setting wins.
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    InstallPlatform(&NativePlatform());
    GtkBackend backend;
    if (descriptors < kDescriptorsNeeded) {
        // Said before anything is written, so nothing is left behind.
        const std::string text = "Only " + std::to_string(descriptors) +
                                 " files may be open at once (ulimit -n); this program needs " +
                                 std::to_string(kDescriptorsNeeded) + ".";
        std::fprintf(stderr, "%s\n", text.c_str());
        AfxSetAppName(TheApp().GetDefaultAppName());  // no package read yet: the program's own name
        ShowStopMessage(text);
        return 1;
    }
    const int code = AfxWinMain(TheApp(), argc, argv, SW_SHOWNORMAL);
    NoteExitCode(code);
    // The cleanup thread may still be asleep: no static object is destroyed
    // under it. Nothing is left to do once the exit processing has run.
    Sys().ExitProcess(code);
}
