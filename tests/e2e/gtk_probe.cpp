// A GTK module the end-to-end tests load into the real stub with
// GTK_MODULES=/path/liblarkspan_gtk_probe.so. The stub itself is unchanged.
//
// It appends one line per event to $LARKSPAN_PROBE_LOG:
//   map title=T menubar=0|1 menu=ITEM|... webview=0|1       a toplevel window appears
//   dialog title=T type=question|error|info|other buttons=A,B default=B text=TEXT
//   window title=T visible=0|1 maximized=0|1 menubar=0|1 webview=0|1
//                                 (every other toplevel, when a dialog appears)
//   dialog-owner title=T modal=0|1   the window the dialog is transient for
//                                 (title "(none)" without one), after those
//   chooser title=T owner=T modal=0|1 overwrite=0|1 filters=NAME=PATTERN,...|...
//           current=NAME          a file chooser appears
//   chooser open=0|1              after its overwrite question was declined
//   load-finished uri=URI          a web view finished a load, then a window
//                                 line for its toplevel
//   answer RESPONSE
//   page-title TEXT                a web view's page changed its title (a test
//                                 page can log what it sees there)
//   popup widget=TYPE             a popup window appears (a menu, a drop-down
//                                 list, a tooltip): the type of its child
//   popup-gone widget=TYPE        it goes again
// Texts are escaped: a line break as \n, a backslash as \\.
//
// With $LARKSPAN_PROBE_REPORT_LOAD_FINISHED=1 it also writes
//   load-finished <CLOCK_MONOTONIC nanoseconds>
// to standard error when the first load of the process has finished, for the
// start-up benchmark (bench/timed_launch), for the stub and the bare window
// alike.
//
// Message dialogs are answered with the words in $LARKSPAN_PROBE_ANSWER (yes,
// no, ok, cancel, replace), one per dialog in the order they appear, the last
// word for any further ones; or, when $LARKSPAN_PROBE_ANSWER_FILE names a
// file, with the word the test writes there once it has looked at the screen.
// With neither, the dialog waits for a real user.
//
// A file chooser is answered as $LARKSPAN_PROBE_SAVE says: "cancel", or a
// name or absolute path typed into it (gtk_file_chooser_set_current_name,
// which goes through the chooser's own checks) and then Save. When the
// chooser's overwrite question is declined, the chooser stays open: the probe
// logs that and cancels it.
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr guint kAnswerPollMs = 50;
constexpr int kLoadFinished = 3;  // WEBKIT_LOAD_FINISHED

std::string Escape(const char* text)
{
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\n') out += "\\n";
        else if (*p == '\\') out += "\\\\";
        else out += *p;
    }
    return out;
}

void Log(const std::string& line)
{
    const char* path = std::getenv("LARKSPAN_PROBE_LOG");
    if (!path || !*path) return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

bool IsWebView(GtkWidget* widget)
{
    // WebKit's type is looked up by name: the probe links GTK only.
    for (GType type = G_OBJECT_TYPE(widget); type; type = g_type_parent(type)) {
        if (std::strcmp(g_type_name(type), "WebKitWebView") == 0) return true;
    }
    return false;
}

struct Tree {
    bool menuBar = false;
    bool webView = false;
    std::string menu;
};

void Walk(GtkWidget* widget, Tree& tree)
{
    if (GTK_IS_MENU_BAR(widget)) {
        tree.menuBar = true;
        GList* items = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* item = items; item; item = item->next) {
            if (!tree.menu.empty()) tree.menu += "|";
            const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item->data));
            tree.menu += label ? label : "";
        }
        g_list_free(items);
        return;
    }
    if (IsWebView(widget)) tree.webView = true;
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child; child = child->next) Walk(GTK_WIDGET(child->data), tree);
        g_list_free(children);
    }
}

std::string WindowLine(const char* kind, GtkWindow* window)
{
    Tree tree;
    Walk(GTK_WIDGET(window), tree);
    std::string line = std::string(kind) + " title=" + Escape(gtk_window_get_title(window));
    if (std::strcmp(kind, "window") == 0) {
        line += std::string(" visible=") + (gtk_widget_get_mapped(GTK_WIDGET(window)) ? "1" : "0");
        line += std::string(" maximized=") + (gtk_window_is_maximized(window) ? "1" : "0");
    }
    line += std::string(" menubar=") + (tree.menuBar ? "1" : "0");
    if (std::strcmp(kind, "map") == 0) line += " menu=" + Escape(tree.menu.c_str());
    line += std::string(" webview=") + (tree.webView ? "1" : "0");
    return line;
}

void LogOtherWindows(GtkWindow* except)
{
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        auto* window = GTK_WINDOW(w->data);
        if (window == except || gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL) continue;
        if (!gtk_widget_get_visible(GTK_WIDGET(window))) continue;
        Log(WindowLine("window", window));
    }
    g_list_free(windows);
}

const char* TypeName(GtkMessageType type)
{
    switch (type) {
    case GTK_MESSAGE_QUESTION: return "question";
    case GTK_MESSAGE_ERROR: return "error";
    case GTK_MESSAGE_INFO: return "info";
    case GTK_MESSAGE_WARNING: return "warning";
    default: return "other";
    }
}

std::string ButtonLabel(GtkWidget* button)
{
    const char* label = gtk_button_get_label(GTK_BUTTON(button));
    std::string text = label ? label : "";
    std::string plain;
    for (char c : text) {
        if (c != '_') plain += c;  // mnemonics
    }
    return plain;
}

// A message dialog's only buttons are its answers, in the order shown.
void CollectButtons(GtkWidget* widget, std::string& buttons)
{
    if (GTK_IS_BUTTON(widget)) {
        if (!buttons.empty()) buttons += ",";
        buttons += ButtonLabel(widget);
        return;
    }
    if (!GTK_IS_CONTAINER(widget)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next) CollectButtons(GTK_WIDGET(child->data), buttons);
    g_list_free(children);
}

void LogDialog(GtkMessageDialog* dialog)
{
    GtkMessageType type = GTK_MESSAGE_OTHER;
    gchar* text = nullptr;
    g_object_get(dialog, "message-type", &type, "text", &text, nullptr);
    std::string buttons;
    CollectButtons(GTK_WIDGET(dialog), buttons);
    GtkWidget* defaultWidget = gtk_window_get_default_widget(GTK_WINDOW(dialog));
    const std::string defaultButton =
        defaultWidget && GTK_IS_BUTTON(defaultWidget) ? ButtonLabel(defaultWidget) : std::string();
    Log("dialog title=" + Escape(gtk_window_get_title(GTK_WINDOW(dialog))) + " type=" + TypeName(type) +
        " buttons=" + buttons + " default=" + defaultButton + " text=" + Escape(text));
    g_free(text);
}

void LogDialogOwner(GtkWindow* dialog)
{
    GtkWindow* owner = gtk_window_get_transient_for(dialog);
    const char* title = owner ? gtk_window_get_title(owner) : "(none)";
    Log("dialog-owner title=" + Escape(title) + " modal=" + (gtk_window_get_modal(dialog) ? "1" : "0"));
}

std::string FilterText(GtkFileFilter* filter)
{
    GVariant* description = g_variant_ref_sink(gtk_file_filter_to_gvariant(filter));
    const char* name = nullptr;
    GVariantIter* rules = nullptr;
    g_variant_get(description, "(&sa(us))", &name, &rules);
    std::string text = Escape(name) + "=";
    guint32 kind = 0;
    const char* rule = nullptr;
    bool first = true;
    while (g_variant_iter_loop(rules, "(u&s)", &kind, &rule)) {
        if (!first) text += ",";
        first = false;
        text += kind == 0 ? Escape(rule) : "mime:" + Escape(rule);
    }
    g_variant_iter_free(rules);
    g_variant_unref(description);
    return text;
}

void LogChooser(GtkFileChooserDialog* dialog)
{
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(dialog));
    std::string filters;
    GSList* list = gtk_file_chooser_list_filters(chooser);
    for (GSList* f = list; f; f = f->next) {
        if (!filters.empty()) filters += "|";
        filters += FilterText(GTK_FILE_FILTER(f->data));
    }
    g_slist_free(list);
    gchar* current = gtk_file_chooser_get_current_name(chooser);
    Log("chooser title=" + Escape(gtk_window_get_title(GTK_WINDOW(dialog))) +
        " owner=" + Escape(owner ? gtk_window_get_title(owner) : "(none)") +
        " modal=" + (gtk_window_get_modal(GTK_WINDOW(dialog)) ? "1" : "0") +
        " overwrite=" + (gtk_file_chooser_get_do_overwrite_confirmation(chooser) ? "1" : "0") +
        " filters=" + filters + " current=" + Escape(current));
    g_free(current);
}

// ---- answering ---------------------------------------------------------------

gboolean CheckChooserOpen(gpointer user)
{
    auto* chooser = static_cast<GtkWidget*>(user);
    const bool open = gtk_widget_get_visible(chooser) && !g_object_get_data(G_OBJECT(chooser), "larkspan-probe-gone");
    Log(std::string("chooser open=") + (open ? "1" : "0"));
    if (open) {
        Log("answer cancel");
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    }
    return G_SOURCE_REMOVE;
}

void OnChooserDestroyed(GtkWidget* chooser, gpointer)
{
    g_object_set_data(G_OBJECT(chooser), "larkspan-probe-gone", GINT_TO_POINTER(1));
}

gboolean AnswerChooser(gpointer user)
{
    auto* dialog = static_cast<GtkDialog*>(user);
    const char* answer = std::getenv("LARKSPAN_PROBE_SAVE");
    if (answer && std::strcmp(answer, "cancel") == 0) {
        Log("answer cancel");
        gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
    } else if (answer && *answer) {
        Log("answer save " + Escape(answer));
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), answer);
        gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT);
    }
    return G_SOURCE_REMOVE;
}

bool Respond(GtkDialog* dialog, const std::string& word)
{
    GtkResponseType response;
    if (word == "yes") response = GTK_RESPONSE_YES;
    else if (word == "no") response = GTK_RESPONSE_NO;
    else if (word == "ok") response = GTK_RESPONSE_OK;
    else if (word == "cancel") response = GTK_RESPONSE_CANCEL;
    else if (word == "replace") response = GTK_RESPONSE_ACCEPT;  // the overwrite question's yes
    else return false;
    Log("answer " + word);
    GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(dialog));
    const bool declinedOverwrite = owner && GTK_IS_FILE_CHOOSER_DIALOG(owner) && response == GTK_RESPONSE_CANCEL;
    gtk_dialog_response(dialog, response);
    // The question's own loop ends with this answer; what the chooser does
    // about it has happened by the time the next idle call runs.
    if (declinedOverwrite) g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, CheckChooserOpen, g_object_ref(owner), g_object_unref);
    return true;
}

// Word n of a text (0: the first); the last word when it has fewer.
std::string Word(const std::string& text, int n)
{
    std::string word;
    std::string::size_type at = 0;
    for (int i = 0; i <= n; ++i) {
        const auto begin = text.find_first_not_of(" \t\r\n", at);
        if (begin == std::string::npos) break;
        at = text.find_first_of(" \t\r\n", begin);
        word = text.substr(begin, at == std::string::npos ? std::string::npos : at - begin);
        if (at == std::string::npos) break;
    }
    return word;
}

std::string FirstWord(const std::string& text)
{
    return Word(text, 0);
}

int dialogsAnswered = 0;

gboolean AnswerNow(gpointer user)
{
    auto* dialog = static_cast<GtkDialog*>(user);
    if (const char* words = std::getenv("LARKSPAN_PROBE_ANSWER")) Respond(dialog, Word(words, dialogsAnswered++));
    g_object_unref(dialog);
    return G_SOURCE_REMOVE;
}

gboolean AnswerFromFile(gpointer user)
{
    auto* dialog = static_cast<GtkDialog*>(user);
    const char* path = std::getenv("LARKSPAN_PROBE_ANSWER_FILE");
    gchar* contents = nullptr;
    if (!path || !g_file_get_contents(path, &contents, nullptr, nullptr)) return G_SOURCE_CONTINUE;
    const std::string word = FirstWord(contents);
    g_free(contents);
    if (word.empty()) return G_SOURCE_CONTINUE;  // still being written
    // One answer per dialog: the next dialog waits for a new file.
    g_remove(path);
    Respond(dialog, word);
    g_object_unref(dialog);
    return G_SOURCE_REMOVE;
}

// ---- what the probe watches ---------------------------------------------------

bool ReportLoadFinished()
{
    const char* value = std::getenv("LARKSPAN_PROBE_REPORT_LOAD_FINISHED");
    return value && std::strcmp(value, "1") == 0;
}

void OnTitleChanged(GtkWidget* webView, GParamSpec*, gpointer)
{
    gchar* title = nullptr;
    g_object_get(webView, "title", &title, nullptr);
    Log("page-title " + Escape(title));
    g_free(title);
}

std::string PopupLine(const char* kind, GtkWidget* popup)
{
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(popup));
    return std::string(kind) + " widget=" + (child ? G_OBJECT_TYPE_NAME(child) : "(none)");
}

void OnPopupUnmap(GtkWidget* popup, gpointer)
{
    Log(PopupLine("popup-gone", popup));
}

void LogPopup(GtkWidget* popup)
{
    Log(PopupLine("popup", popup));
    // A popup window may be shown again and again: watched once.
    if (!g_object_get_data(G_OBJECT(popup), "larkspan-probe")) {
        g_object_set_data(G_OBJECT(popup), "larkspan-probe", GINT_TO_POINTER(1));
        g_signal_connect(popup, "unmap", G_CALLBACK(OnPopupUnmap), nullptr);
    }
}

void OnLoadChanged(GtkWidget* webView, int event, gpointer)
{
    if (event != kLoadFinished) return;
    static bool reported = false;
    if (!reported && ReportLoadFinished()) {
        reported = true;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::fprintf(stderr, "load-finished %lld\n",
                     static_cast<long long>(now.tv_sec) * 1000000000LL + static_cast<long long>(now.tv_nsec));
        std::fflush(stderr);
    }
    gchar* uri = nullptr;
    g_object_get(webView, "uri", &uri, nullptr);
    Log("load-finished uri=" + Escape(uri));
    g_free(uri);
    if (GtkWidget* toplevel = gtk_widget_get_toplevel(webView); GTK_IS_WINDOW(toplevel)) {
        Log(WindowLine("window", GTK_WINDOW(toplevel)));
    }
}

gboolean OnMap(GSignalInvocationHint*, guint, const GValue* params, gpointer)
{
    GObject* object = static_cast<GObject*>(g_value_get_object(&params[0]));
    if (!GTK_IS_WIDGET(object)) return TRUE;
    GtkWidget* widget = GTK_WIDGET(object);

    if (IsWebView(widget) && !g_object_get_data(object, "larkspan-probe")) {
        g_object_set_data(object, "larkspan-probe", GINT_TO_POINTER(1));
        g_signal_connect(widget, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
        g_signal_connect(widget, "notify::title", G_CALLBACK(OnTitleChanged), nullptr);
    }
    if (!GTK_IS_WINDOW(widget)) return TRUE;
    if (gtk_window_get_window_type(GTK_WINDOW(widget)) == GTK_WINDOW_POPUP) {
        LogPopup(widget);
        return TRUE;
    }

    if (GTK_IS_FILE_CHOOSER_DIALOG(widget)) {
        LogChooser(GTK_FILE_CHOOSER_DIALOG(widget));
        g_signal_connect(widget, "destroy", G_CALLBACK(OnChooserDestroyed), nullptr);
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, AnswerChooser, g_object_ref(widget), g_object_unref);
    } else if (GTK_IS_MESSAGE_DIALOG(widget)) {
        LogDialog(GTK_MESSAGE_DIALOG(widget));
        LogOtherWindows(GTK_WINDOW(widget));
        LogDialogOwner(GTK_WINDOW(widget));
        g_object_ref(widget);
        if (std::getenv("LARKSPAN_PROBE_ANSWER_FILE")) g_timeout_add(kAnswerPollMs, AnswerFromFile, widget);
        else g_idle_add(AnswerNow, widget);
    } else {
        Log(WindowLine("map", GTK_WINDOW(widget)));
    }
    return TRUE;  // stay installed
}

}  // namespace

extern "C" {

G_MODULE_EXPORT void gtk_module_init(gint*, gchar***)
{
    // Modules load before any widget exists: the class must be there for its
    // signals to be found. The reference is kept for the process's life.
    g_type_class_ref(GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, OnMap, nullptr, nullptr);
}

}  // extern "C"
