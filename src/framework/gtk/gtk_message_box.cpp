// Message boxes on Linux: a modal GTK message dialog with the icon, buttons
// and default button the program asked for, transient for its owner window.
#include <cstdio>

#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_windows.h"
#include "platform/platform.h"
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

    GtkWindow* parent = owner ? OwnerWindow(*owner) : nullptr;
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type,
                                               yesNo ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
                                               ToUtf8(text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), ToUtf8(caption).c_str());
    if (!parent) gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    if (yesNo) {
        gtk_dialog_set_default_response(GTK_DIALOG(dialog),
                                         (style & MbDefMask) == MbDefButton2 ? GTK_RESPONSE_NO : GTK_RESPONSE_YES);
    }
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);

    if (yesNo) return response == GTK_RESPONSE_YES ? IdYes : IdNo;
    return IdOk;
}
