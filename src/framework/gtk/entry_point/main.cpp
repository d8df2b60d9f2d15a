// The Linux stub's entry point: the native platform, the GTK framework
// backend, then the framework's start-up and message loop.
#include <cstdlib>

#include "app/larkspan_app.h"
#include "framework/gtk/gtk_backend.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    // WebKit's DMA-BUF renderer costs the web process some 60 MiB more for the
    // same picture; a user's own setting wins.
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    InstallPlatform(&NativePlatform());
    GtkBackend backend;
    const int code = AfxWinMain(TheApp(), argc, argv, SW_SHOWNORMAL);
    NoteExitCode(code);
    // The cleanup thread may still be asleep: no static object is destroyed
    // under it. Nothing is left to do once the exit processing has run.
    Sys().ExitProcess(code);
}
