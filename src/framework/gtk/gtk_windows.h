// What the GTK backend keeps behind a framework window's native pointer, and
// the calls its files make to each other.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "framework/afx.h"
#include "framework/gtk/show_state.h"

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
    GtkWidget* window = nullptr;  // null once GTK has destroyed it
    GtkWidget* layout = nullptr;  // the menu bar above the view
    GtkWidget* menuBar = nullptr;
    std::string title;  // as the program set it, 8-bit
    ShowStates showStates;
};

struct NativeView final : NativeWindow {
    NativeView() : NativeWindow(Kind::View) {}
    GtkWidget* webView = nullptr;  // null once GTK has destroyed it
    CHtmlView* view = nullptr;
    NativeFrame* frame = nullptr;
    bool loadFinishedReported = false;
};

// GTK up and a display there; false (every time) without one.
bool GtkAvailable();

// The GtkWindow of a framework frame (or of a view's frame), or null.
GtkWindow* OwnerWindow(CWnd& window);

// gtk_view.cpp: the browser control of a view and its signals.
GtkWidget* CreateWebView(NativeView& data);
void LoadAddress(NativeView& data, const std::string& address);
// Disconnects the view's handlers and destroys its widget if it still exists.
void DestroyWebView(NativeView& data);

// gtk_input.cpp: GDK input for a registered view passes its PreTranslateMessage first.
void InstallInputFilter();
void RegisterInputView(NativeView& data);
void UnregisterInputView(NativeView& data);
// Shift, Ctrl and Alt as of the last key or button event taken from the queue.
short ModifierKeyState(int virtualKey);

// frame_icons.cpp: the icon resource of that id at every size it is drawn in; free with
// g_list_free_full(list, g_object_unref). Empty when none could be read.
GList* LoadIconSet(int resourceId);
