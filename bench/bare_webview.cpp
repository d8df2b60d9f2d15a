// The yardstick of the start-up benchmark: the least a program can do to show
// a local page, a maximised GTK window with a WebKitWebView and nothing else.
// It runs until its window is closed; the benchmark learns when the page has
// loaded from the test probe module, as it does for the stub.
//
// Usage: bare_webview PAGE
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // The same renderer choice as the stub makes.
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_webview PAGE\n");
        return 2;
    }
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "bare_webview: no display\n");
        return 1;
    }
    gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
    if (!uri) {
        std::fprintf(stderr, "bare_webview: %s is not an absolute path\n", argv[1]);
        return 2;
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare_webview");
    gtk_window_maximize(GTK_WINDOW(window));
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    g_free(uri);
    gtk_main();
    return 0;
}
