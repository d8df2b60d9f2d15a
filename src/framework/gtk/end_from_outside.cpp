// Ended from outside: a logout or a kill (SIGTERM), a closed terminal
// (SIGHUP), Ctrl+C (SIGINT) and the loss of the X display. Each takes the
// road of the user's close, so that the program's exit processing runs: it
// waits for the products it launched and removes its work folder.
//
// A signal only sets a flag and wakes the main context (GLib's own handler);
// the work is done by a source on the user-interface thread. What it does
// depends on where the program is:
//  - in the message loop, the main frame is closed as the user closes it;
//  - before the loop (start-up), the request is remembered and the frame
//    closes as soon as the loop starts;
//  - in a modal box, wherever it is, the box is answered the way that
//    commits to nothing: No for a question, OK for a message, Cancel for the
//    save dialog, and so is every box that opens after the request. A user
//    who logs out expects the program to go, not a box to wait for him.
//    So a signal during the terms prompt declines the terms: nothing is
//    written and the program ends with code 1, as a No from the user does.
//    A signal never says Yes to anything.
// Every end from outside is noted (AfxNoteEndedFromOutside): the exit
// processing then waits for nothing. Once the loop has ended, nothing
// dispatches GLib's sources any more: the signals are then caught by a
// handler of our own that notes the end and wakes the exit processing's
// sleep, so a program without a window still ends when told to.
//
// The display cannot be asked to close anything once it has gone. Xlib calls
// the handler below when the connection breaks and ends the process with
// exit(1) if it returns, so it runs the exit processing itself and ends the
// process with its code; it makes no GTK or X call, as none could succeed.
#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_windows.h"
#include "platform/platform.h"

#ifdef GDK_WINDOWING_X11  // from gtk.h
#include <gdk/gdkx.h>
#endif

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

bool endRequested = false;

struct RunningDialog {
    GtkDialog* dialog;
    gint endAnswer;
};
// The boxes of this program that wait for an answer, innermost last.
std::vector<RunningDialog> runningDialogs;

// The code main returns, once it is known; -1 before.
int finalExitCode = -1;
pthread_t userInterfaceThread;

const RunningDialog* FindRunning(GtkDialog* dialog)
{
    const auto found = std::find_if(runningDialogs.begin(), runningDialogs.end(),
                                    [&](const RunningDialog& running) { return running.dialog == dialog; });
    return found == runningDialogs.end() ? nullptr : &*found;
}

// Modal dialogs GTK runs on its own (the file chooser's question about
// replacing a file) are closed as the window manager would close them.
void CloseOtherModalDialogs()
{
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        GtkWidget* widget = GTK_WIDGET(item->data);
        if (!GTK_IS_DIALOG(widget) || !gtk_widget_get_visible(widget) || !gtk_window_get_modal(GTK_WINDOW(widget)) ||
            FindRunning(GTK_DIALOG(widget)))
            continue;
        gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_DELETE_EVENT);
    }
    g_list_free(toplevels);
}

void RequestEnd()
{
    endRequested = true;
    AfxNoteEndedFromOutside();
    // The code that asked goes on with the answer (a nested box first); the
    // frame's close is posted and so runs once control is back in the loop.
    const std::vector<RunningDialog> open = runningDialogs;
    for (auto running = open.rbegin(); running != open.rend(); ++running) {
        gtk_dialog_response(running->dialog, running->endAnswer);
    }
    CloseOtherModalDialogs();
    CloseMainFrameForEnd();
}

gboolean OnEndSignal(gpointer)
{
    RequestEnd();
    return G_SOURCE_CONTINUE;
}

// For a box that opened after the end was asked for. The source holds a
// reference, so the address cannot come back as another box's meanwhile.
gboolean AnswerAtOnce(gpointer user)
{
    if (const RunningDialog* running = FindRunning(GTK_DIALOG(user))) {
        gtk_dialog_response(running->dialog, running->endAnswer);
    }
    return G_SOURCE_REMOVE;
}

// A signal the program was started with ignored stays ignored: nohup keeps it
// through a closed terminal, a shell's background job through Ctrl+C.
bool Ignored(int signal)
{
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

#ifdef GDK_WINDOWING_X11
int OnDisplayLost(Display*)
{
    // Another thread's call found the connection broken: the user-interface
    // thread meets the same and ends the process (or is ending it already).
    if (!pthread_equal(pthread_self(), userInterfaceThread)) {
        for (;;) pause();
    }
    static bool exiting = false;
    int code = finalExitCode;
    AfxNoteEndedFromOutside();
    if (code < 0 && !exiting) {
        exiting = true;
        CWinApp* app = AfxGetApp();
        code = app ? app->ExitInstance() : 0;
    }
    std::fflush(nullptr);
    // No static destructors: they would talk to the display that is gone.
    _exit(code < 0 ? 1 : code);
}
#endif

// Written to by the signal handler of the exit processing, read by its sleep.
int endPipe[2] = {-1, -1};

void OnEndSignalDuringExit(int)
{
    const int saved = errno;
    AfxNoteEndedFromOutside();
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(endPipe[1], &byte, 1);  // a full pipe has woken the sleep already
    errno = saved;
}

}  // namespace

void WatchForEndDuringExit()
{
    if (endPipe[0] >= 0 || pipe2(endPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnEndSignalDuringExit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kEndSignals) {
        if (!Ignored(signal)) sigaction(signal, &action, nullptr);
    }
}

bool SleepUntilEnded(std::uint32_t ms)
{
    if (AfxEndedFromOutside()) return true;
    if (endPipe[0] < 0) {
        Sys().Sleep(ms);
        return AfxEndedFromOutside();
    }
    pollfd wake{endPipe[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!AfxEndedFromOutside()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        poll(&wake, 1, static_cast<int>(left.count()));
    }
    return AfxEndedFromOutside();
}

void WatchForEndFromOutside()
{
    for (const int signal : kEndSignals) {
        if (!Ignored(signal)) g_unix_signal_add(signal, OnEndSignal, nullptr);
    }
#ifdef GDK_WINDOWING_X11
    // After GDK's own handler, which ends the process at once.
    if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
        userInterfaceThread = pthread_self();
        XSetIOErrorHandler(OnDisplayLost);
    }
#endif
}

bool EndRequestedFromOutside()
{
    return endRequested;
}

gint RunModalDialog(GtkDialog* dialog, gint endAnswer)
{
    runningDialogs.push_back({dialog, endAnswer});
    if (endRequested) g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, AnswerAtOnce, g_object_ref(dialog), g_object_unref);
    const gint response = gtk_dialog_run(dialog);
    runningDialogs.erase(std::find_if(runningDialogs.begin(), runningDialogs.end(),
                                      [&](const RunningDialog& running) { return running.dialog == dialog; }));
    return response;
}

void NoteExitCode(int code)
{
    finalExitCode = code;
}
