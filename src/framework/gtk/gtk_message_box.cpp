// Message boxes on Linux: a modal GTK message dialog with the icon, buttons
// and default button the program asked for, transient for its owner window.
#include <cstdio>

#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_windows.h"
#include "platform/platform.h"  // the box styles and answers
#include "platform/posix/utf8_text.h"

namespace {

int DefaultAnswer(unsigned style)
{
    if ((style & MbButtonMask) == MbYesNo) return (style & MbDefMask) == MbDefButton2 ? IdNo : IdYes;
    return IdOk;
}

}  // namespace

int GtkBackend::MessageBox(CWnd* owner, const std::string& text, const std::string& caption, unsigned style)
{
    if (!GtkAvailable()) {
        // No display to ask on: say it on standard error and take the default button.
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return DefaultAnswer(style);
    }

    GtkMessageType type = GTK_MESSAGE_OTHER;
    switch (style & MbIconMask) {
    case MbIconStop: type = GTK_MESSAGE_ERROR; break;
    case MbIconQuestion: type = GTK_MESSAGE_QUESTION; break;
    case MbIconInformation: type = GTK_MESSAGE_INFO; break;
    default: break;
    }
    const bool yesNo = (style & MbButtonMask) == MbYesNo;

    // Owned by the main window, the box stays above it and goes where it is,
    // as MessageBoxA's is; with no window to own it, it stays above all.
    GtkWindow* parent = owner ? OwnerWindow(*owner) : nullptr;
    const OwnedToplevel dialog(gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type,
                                                      yesNo ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
                                                      ToUtf8(text).c_str()));
    GtkWindow* window = GTK_WINDOW(dialog.get());
    gtk_window_set_title(window, ToUtf8(caption).c_str());
    gtk_window_set_position(window, parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    if (!parent) gtk_window_set_keep_above(window, TRUE);
    if (yesNo) {
        gtk_dialog_set_default_response(GTK_DIALOG(window),
                                         (style & MbDefMask) == MbDefButton2 ? GTK_RESPONSE_NO : GTK_RESPONSE_YES);
    }
    // Runs a loop of its own until the user answers, as a modal box does. Told
    // to end from outside, the box says No or OK: never Yes.
    const gint response = RunModalDialog(GTK_DIALOG(window), yesNo ? GTK_RESPONSE_NO : GTK_RESPONSE_OK);

    if (yesNo) return response == GTK_RESPONSE_YES ? IdYes : IdNo;
    return IdOk;
}
