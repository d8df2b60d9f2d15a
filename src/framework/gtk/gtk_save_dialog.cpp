// The save dialog on Linux: a modal GTK file chooser in save mode, owned by
// the program's window, with the program's filters, default name and
// overwrite confirmation, and the default extension added as the Windows
// dialog adds it.
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_windows.h"
#include "framework/gtk/save_file_name.h"
#include "platform/posix/utf8_text.h"

namespace {

// The Windows dialog's title when the program gives none.
constexpr char kDefaultTitle[] = "Save As";

struct SaveDialogState {
    const SaveFileRequest* request;
    bool confirmOverwrite;
};

// The same question, in the same words, as GTK asks about a name as typed,
// for the name the default extension makes of it.
bool ConfirmReplace(GtkWindow* chooser, const std::string& path)
{
    const GCharPtr name(g_path_get_basename(path.c_str()));
    const GCharPtr displayName(g_filename_display_name(name.get()));
    const GCharPtr folder(g_path_get_dirname(path.c_str()));
    const GCharPtr folderName(g_filename_display_basename(folder.get()));
    const OwnedToplevel dialog(gtk_message_dialog_new(chooser, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                                      GTK_BUTTONS_NONE,
                                                      "A file named \xe2\x80\x9c%s\xe2\x80\x9d already exists.  Do "
                                                      "you want to replace it?",
                                                      displayName.get()));
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(dialog.get()),
        "The file already exists in \xe2\x80\x9c%s\xe2\x80\x9d.  Replacing it will overwrite its contents.",
        folderName.get());
    gtk_dialog_add_button(GTK_DIALOG(dialog.get()), "_Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog.get()), "_Replace", GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_ACCEPT);
    return RunModalDialog(GTK_DIALOG(dialog.get()), GTK_RESPONSE_CANCEL) == GTK_RESPONSE_ACCEPT;
}

// Runs after the chooser's own checks (its overwrite question for the name as
// typed); stopping the response keeps the chooser open, as GTK itself does.
void OnResponse(GtkDialog* dialog, gint response, gpointer user)
{
    const auto* state = static_cast<const SaveDialogState*>(user);
    if (response != GTK_RESPONSE_ACCEPT || !state->confirmOverwrite) return;
    const GCharPtr chosen(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (!chosen) return;
    const std::string path = WithDefaultExtension(chosen.get(), state->request->defaultExtension);
    if (path == chosen.get() || !g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return;
    if (!ConfirmReplace(GTK_WINDOW(dialog), path)) g_signal_stop_emission_by_name(dialog, "response");
}

void AddFilters(GtkFileChooser* chooser, const std::vector<SaveFileRequest::FileType>& types)
{
    for (const SaveFileRequest::FileType& type : types) {
        GtkFileFilter* filter = gtk_file_filter_new();  // floating: the chooser takes it
        gtk_file_filter_set_name(filter, ToUtf8(type.label).c_str());
        for (const std::string& pattern : FilterPatterns(type.pattern)) {
            gtk_file_filter_add_pattern(filter, ToUtf8(pattern).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

}  // namespace

bool GtkBackend::GetSaveFileName(CWnd* owner, const SaveFileRequest& request, std::string& path)
{
    // No display: nothing can be asked, so nothing is chosen.
    if (!GtkAvailable()) return false;

    GtkWindow* parent = owner ? OwnerWindow(*owner) : nullptr;
    const std::string title = request.title.empty() ? kDefaultTitle : ToUtf8(request.title);
    const OwnedToplevel dialog(gtk_file_chooser_dialog_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                           "_Cancel", GTK_RESPONSE_CANCEL, "_Save",
                                                           GTK_RESPONSE_ACCEPT, nullptr));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_window_set_modal(GTK_WINDOW(dialog.get()), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_ACCEPT);
    const bool confirmOverwrite = (request.flags & OFN_OVERWRITEPROMPT) != 0;
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, confirmOverwrite);
    AddFilters(chooser, request.fileTypes);
    if (!request.defaultFileName.empty()) {
        gtk_file_chooser_set_current_name(chooser, ToUtf8(request.defaultFileName).c_str());
    }

    SaveDialogState state{&request, confirmOverwrite};
    g_signal_connect(dialog.get(), "response", G_CALLBACK(OnResponse), &state);
    // Runs a loop of its own until the user saves or cancels; an end from
    // outside cancels it.
    if (RunModalDialog(GTK_DIALOG(dialog.get()), GTK_RESPONSE_CANCEL) != GTK_RESPONSE_ACCEPT) return false;

    // The path in the file system's own bytes, as GLib gives it.
    const GCharPtr chosen(gtk_file_chooser_get_filename(chooser));
    if (!chosen) return false;  // not a local file
    path = WithDefaultExtension(chosen.get(), request.defaultExtension);
    return true;
}
