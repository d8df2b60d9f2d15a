// A GTK module the end-to-end tests load into the real stub with
// GTK_MODULES=/path/liblarkspan_gtk_probe.so. The stub itself is unchanged.
//
// It appends one line per event to $LARKSPAN_PROBE_LOG:
//   map title=T menubar=0|1 menu=ITEM|... webview=0|1       a toplevel window appears
//   dialog title=T type=question|error|info|other buttons=A,B default=B text=TEXT
//   window title=T visible=0|1 maximized=0|1 menubar=0|1 webview=0|1
//                                 (every other toplevel, when a dialog appears)
//   load-finished uri=URI          a web view finished a load, then a window
//                                 line for its toplevel
//   answer RESPONSE
// Texts are escaped: a line break as \n, a backslash as \\.
//
// With $LARKSPAN_PROBE_REPORT_LOAD_FINISHED=1 it also writes
//   load-finished <CLOCK_MONOTONIC nanoseconds>
// to standard error when the first load of the process has finished, for the
// start-up benchmark (bench/timed_launch), for the stub and the bare window
// alike.
//
// Message dialogs are answered with the word in $LARKSPAN_PROBE_ANSWER (yes,
// no, ok), or, when $LARKSPAN_PROBE_ANSWER_FILE names a file, with the word
// the test writes there once it has looked at the screen. With neither, the
// dialog waits for a real user.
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

// ---- answering ---------------------------------------------------------------

bool Respond(GtkDialog* dialog, const std::string& word)
{
    GtkResponseType response;
    if (word == "yes") response = GTK_RESPONSE_YES;
    else if (word == "no") response = GTK_RESPONSE_NO;
    else if (word == "ok") response = GTK_RESPONSE_OK;
    else return false;
    Log("answer " + word);
    gtk_dialog_response(dialog, response);
    return true;
}

std::string FirstWord(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_first_of(" \t\r\n", begin) - begin);
}

gboolean AnswerNow(gpointer user)
{
    auto* dialog = static_cast<GtkDialog*>(user);
    if (const char* word = std::getenv("LARKSPAN_PROBE_ANSWER")) Respond(dialog, FirstWord(word));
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
    }
    if (!GTK_IS_WINDOW(widget) || gtk_window_get_window_type(GTK_WINDOW(widget)) != GTK_WINDOW_TOPLEVEL) return TRUE;

    if (GTK_IS_MESSAGE_DIALOG(widget)) {
        LogDialog(GTK_MESSAGE_DIALOG(widget));
        LogOtherWindows(GTK_WINDOW(widget));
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
