// The browser control of a view: a WebKitWebView whose navigations pass the
// view's before-navigate hook, and which opens the page's new windows as a
// browser would.
#include <webkit2/webkit2.h>

#include "framework/gtk/gtk_windows.h"
#include "framework/gtk/navigation_uri.h"

namespace {

// A new window the page asks for without a size.
constexpr int kPopupWidth = 800;
constexpr int kPopupHeight = 600;

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer user)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* data = static_cast<NativeView*>(user);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const char* frameName = webkit_navigation_action_get_frame_name(action);

    // Held across the hook, which may wait for the user in a message box.
    const GObjectPtr<WebKitPolicyDecision> held = RefObject(decision);
    bool cancel = false;
    data->view->OnBeforeNavigate2(uri ? uri : "", 0, frameName ? frameName : "", {}, {}, cancel);
    if (cancel) webkit_policy_decision_ignore(held.get());
    else webkit_policy_decision_use(held.get());
    return TRUE;
}

void OnWebViewDestroyed(GtkWidget*, gpointer user)
{
    auto* data = static_cast<NativeView*>(user);
    UnregisterInputView(*data);
    data->webView.reset();
    // Gone with its frame's window, whose record may go first.
    data->frame = nullptr;
}

// ---- the page's new windows -------------------------------------------------

GtkWidget* OnCreate(WebKitWebView* opener, WebKitNavigationAction*, gpointer);

void OnPopupReady(WebKitWebView* popup, gpointer user)
{
    auto* window = static_cast<GtkWidget*>(user);
    GdkRectangle geometry{};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(popup), &geometry);
    if (geometry.width > 0 && geometry.height > 0) {
        gtk_window_set_default_size(GTK_WINDOW(window), geometry.width, geometry.height);
    }
    gtk_widget_show_all(window);
}

void OnPopupClose(WebKitWebView*, gpointer user)
{
    gtk_widget_destroy(static_cast<GtkWidget*>(user));
}

void OnPopupTitle(WebKitWebView* popup, GParamSpec*, gpointer user)
{
    const char* title = webkit_web_view_get_title(popup);
    gtk_window_set_title(GTK_WINDOW(user), title ? title : "");
}

// A window of its own for window.open and target=_blank, shown once the page
// says it is ready; it lives until the page or the user closes it. It is no
// part of the program's view: its navigations and input are the page's own.
GtkWidget* OnCreate(WebKitWebView* opener, WebKitNavigationAction*, gpointer)
{
    // The opener's settings too: its pages read in the same character set.
    GtkWidget* popup = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings",
                                               webkit_web_view_get_settings(opener), nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), kPopupWidth, kPopupHeight);
    gtk_container_add(GTK_CONTAINER(window), popup);
    g_signal_connect(popup, "ready-to-show", G_CALLBACK(OnPopupReady), window);
    g_signal_connect(popup, "close", G_CALLBACK(OnPopupClose), window);
    g_signal_connect(popup, "notify::title", G_CALLBACK(OnPopupTitle), window);
    g_signal_connect(popup, "create", G_CALLBACK(OnCreate), nullptr);
    return popup;
}

}  // namespace

GObjectPtr<GtkWidget> CreateWebView(NativeView& data)
{
    // An ephemeral context: caches, cookies and storage stay in memory, so a
    // run leaves nothing in the user's home folder (the page's windows share
    // it through their related view). The view keeps the context alive.
    GObjectPtr<WebKitWebContext> context(webkit_web_context_new_ephemeral());
    GObjectPtr<GtkWidget> webView = RefObject(webkit_web_view_new_with_context(context.get()));
    // Names and branding are UTF-8 on Linux, and a page that does not say
    // otherwise must show them as such; a page's own declaration still wins.
    webkit_settings_set_default_charset(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(webView.get())), "UTF-8");
    g_signal_connect(webView.get(), "decide-policy", G_CALLBACK(OnDecidePolicy), &data);
    g_signal_connect(webView.get(), "create", G_CALLBACK(OnCreate), nullptr);
    g_signal_connect(webView.get(), "destroy", G_CALLBACK(OnWebViewDestroyed), &data);
    return webView;
}

void LoadAddress(NativeView& data, const std::string& address)
{
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(data.webView.get()), NavigationUri(address).c_str());
}

NativeView::~NativeView()
{
    UnregisterInputView(*this);
    if (!webView) return;
    g_signal_handlers_disconnect_by_data(webView.get(), this);
    gtk_widget_destroy(webView.get());
}
