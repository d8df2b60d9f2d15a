// What the GTK backend keeps behind a framework window's native pointer, and
// the calls its files make to each other.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "framework/afx.h"
#include "framework/gtk/gobject_owner.h"
#include "framework/gtk/show_state.h"

// Owned by the backend, which frees a record when the program destroys its
// window or when the backend goes; the framework window keeps a plain pointer.
struct NativeWindow {
    enum class Kind { Frame, View };
    explicit NativeWindow(Kind k) : kind(k) {}
    virtual ~NativeWindow() = default;
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;
    const Kind kind;
};

struct NativeFrame final : NativeWindow {
    NativeFrame() : NativeWindow(Kind::Frame) {}
    // Destroys the window unless GTK already has.
    ~NativeFrame() override;
    GObjectPtr<GtkWidget> window;  // empty once GTK has destroyed it
    GtkWidget* layout = nullptr;   // the window's children: the menu bar above the view
    GtkWidget* menuBar = nullptr;
    std::string title;  // as the program set it, 8-bit
    ShowStates showStates;
};

struct NativeView final : NativeWindow {
    NativeView() : NativeWindow(Kind::View) {}
    // Takes the view out of the input filter and destroys its widget unless
    // GTK already has.
    ~NativeView() override;
    GObjectPtr<GtkWidget> webView;  // empty once GTK has destroyed it
    CHtmlView* view = nullptr;
    NativeFrame* frame = nullptr;
};

// GTK up and a display there; false (every time) without one.
bool GtkAvailable();

// The GtkWindow of a framework frame (or of a view's frame), or null.
GtkWindow* OwnerWindow(CWnd& window);

// gtk_view.cpp: the browser control of a view and its signals.
GObjectPtr<GtkWidget> CreateWebView(NativeView& data);
void LoadAddress(NativeView& data, const std::string& address);

// gtk_input.cpp: GDK input for a registered view passes its PreTranslateMessage first.
void InstallInputFilter();
void RegisterInputView(NativeView& data);
void UnregisterInputView(NativeView& data);
// Shift, Ctrl and Alt as of the last key or button event taken from the queue.
short ModifierKeyState(int virtualKey);

// end_from_outside.cpp: SIGTERM, SIGHUP, SIGINT and the loss of the display
// end the program by the road of the user's close (installed once GTK is up).
void WatchForEndFromOutside();
bool EndRequestedFromOutside();
// Once the message loop has ended nothing dispatches GLib's signal sources:
// from then on the signals only note the end and wake SleepUntilEnded.
void WatchForEndDuringExit();
// Sleeps up to ms milliseconds; true as soon as the program is told to end.
bool SleepUntilEnded(std::uint32_t ms);
// gtk_dialog_run, except that an end from outside answers the dialog with
// endAnswer (at once when the end came before it opened).
gint RunModalDialog(GtkDialog* dialog, gint endAnswer);
// gtk_backend.cpp: closes the main frame as the user's close does when the
// message loop runs; before it runs, the loop closes it as it starts.
void CloseMainFrameForEnd();

// frame_icons.cpp: the icon resource of that id at every size it is drawn in
// (GdkPixbufs). Empty when there is none of that id or none could be read.
ObjectList LoadIconSet(int resourceId);
