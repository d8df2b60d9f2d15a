#include "framework/gtk/gtk_backend.h"

#include <algorithm>

#include "framework/gtk/gtk_windows.h"
#include "platform/posix/utf8_text.h"

#ifdef GDK_WINDOWING_X11  // from gtk.h
#include <gdk/gdkx.h>
#endif

namespace {

// The window size before the program maximises it, as a default-sized
// overlapped window would come up.
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

// Pending draws and the window manager's first answers; a bound, because a
// busy web view always has something pending.
constexpr int kUpdateIterations = 200;
// How long a repaint waits at most for the window manager to carry out a
// maximise or minimise, which Windows does at once: generous, as a loaded
// machine may keep the manager from answering for a while. Without a window
// manager that can, nothing is waited for.
constexpr guint kStateSettleMs = 5000;

// Marks a frame's window that GTK has destroyed while a posted close still
// holds a reference to it.
constexpr char kDestroyedKey[] = "larkspan-destroyed";

// The message loop runs until this frame has gone (both null outside the loop).
GMainLoop* messageLoop = nullptr;
NativeFrame* loopFrame = nullptr;

NativeFrame* FrameOf(CWnd& wnd)
{
    auto* native = static_cast<NativeWindow*>(wnd.native);
    return native && native->kind == NativeWindow::Kind::Frame ? static_cast<NativeFrame*>(native) : nullptr;
}

NativeView* ViewOf(CWnd& wnd)
{
    auto* native = static_cast<NativeWindow*>(wnd.native);
    return native && native->kind == NativeWindow::Kind::View ? static_cast<NativeView*>(native) : nullptr;
}

void OnFrameDestroyed(GtkWidget*, gpointer user)
{
    auto* data = static_cast<NativeFrame*>(user);
    g_object_set_data(G_OBJECT(data->window.get()), kDestroyedKey, GINT_TO_POINTER(1));
    // GTK keeps the object alive to the end of its destruction.
    data->window.reset();
    data->layout = nullptr;
    data->menuBar = nullptr;
    if (messageLoop && data == loopFrame) g_main_loop_quit(messageLoop);
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer user)
{
    auto* data = static_cast<NativeFrame*>(user);
    const GdkWindowState state = event->new_window_state;
    ReportShowState(data->showStates, (state & GDK_WINDOW_STATE_ICONIFIED) != 0,
                    (state & GDK_WINDOW_STATE_MAXIMIZED) != 0);
    return FALSE;
}

// The idle source holds a reference to the window until it has run.
gboolean CloseFrame(gpointer user)
{
    auto* window = static_cast<GtkWidget*>(user);
    if (!g_object_get_data(G_OBJECT(window), kDestroyedKey)) {
        // The same road as the user's close: delete-event, then destruction.
        // A window that was never shown has no close to go through.
        if (gtk_widget_get_realized(window)) gtk_window_close(GTK_WINDOW(window));
        else gtk_widget_destroy(window);
    }
    return G_SOURCE_REMOVE;
}

GtkWidget* CreateMenuBar(const std::vector<std::string>& items)
{
    // Nothing handles the items: a program that wants them removes the bar
    // before any input is taken.
    GtkWidget* bar = gtk_menu_bar_new();
    for (const std::string& item : items) {
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), gtk_menu_item_new_with_label(ToUtf8(item).c_str()));
    }
    return bar;
}

bool WindowManagerSetsStates(GtkWidget* window)
{
#ifdef GDK_WINDOWING_X11
    GdkScreen* screen = gtk_widget_get_screen(window);
    if (GDK_IS_X11_SCREEN(screen)) {
        return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT"));
    }
#endif
    (void)window;
    return true;
}

gboolean SetFlag(gpointer flag)
{
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
}

// The window is shown in the state asked for before the program goes on, so
// that what follows (a message box, the first page) finds it there. A window
// manager that refuses costs the timeout once.
void AwaitRequestedState(NativeFrame& data)
{
    if (!AwaitingShowState(data.showStates) || !gtk_widget_get_visible(data.window.get()) ||
        !WindowManagerSetsStates(data.window.get()))
        return;
    bool timedOut = false;
    const guint timer = g_timeout_add(kStateSettleMs, SetFlag, &timedOut);
    while (data.window && AwaitingShowState(data.showStates) && !timedOut) g_main_context_iteration(nullptr, TRUE);
    if (!timedOut) g_source_remove(timer);
}

void RequestState(NativeFrame& data, int state)
{
    RequestShowState(data.showStates, state, gtk_widget_get_mapped(data.window.get()));
}

void ApplyShowCommand(NativeFrame& data, int showCommand)
{
    GtkWindow* window = GTK_WINDOW(data.window.get());
    switch (showCommand) {
    case SW_HIDE: gtk_widget_hide(data.window.get()); return;
    case SW_SHOWNORMAL:
        RequestState(data, SW_SHOWNORMAL);
        gtk_window_deiconify(window);
        gtk_window_unmaximize(window);
        break;
    case SW_SHOWMAXIMIZED:
        RequestState(data, SW_SHOWMAXIMIZED);
        gtk_window_deiconify(window);
        gtk_window_maximize(window);
        break;
    case SW_SHOWMINIMIZED:
        RequestState(data, SW_SHOWMINIMIZED);
        gtk_window_iconify(window);
        break;
    default: break;  // SW_SHOW and the like keep the state
    }
    gtk_widget_show(data.window.get());
}

}  // namespace

NativeFrame::~NativeFrame()
{
    if (loopFrame == this) loopFrame = nullptr;
    // Runs OnFrameDestroyed, which lets our reference go.
    if (window) gtk_widget_destroy(window.get());
}

bool GtkAvailable()
{
    // Message boxes may have brought GTK up already; a second call is harmless.
    static const bool available = [] {
        if (!gtk_init_check(nullptr, nullptr)) return false;
        InstallInputFilter();
        WatchForEndFromOutside();
        return true;
    }();
    return available;
}

void CloseMainFrameForEnd()
{
    if (!messageLoop || !loopFrame || !loopFrame->window) return;
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, CloseFrame, g_object_ref(loopFrame->window.get()), g_object_unref);
}

GtkWindow* OwnerWindow(CWnd& window)
{
    if (NativeFrame* frame = FrameOf(window)) return frame->window ? GTK_WINDOW(frame->window.get()) : nullptr;
    if (NativeView* view = ViewOf(window)) {
        return view->frame && view->frame->window ? GTK_WINDOW(view->frame->window.get()) : nullptr;
    }
    return nullptr;
}

GtkBackend::GtkBackend()
{
    AfxInstallBackend(this);
}

GtkBackend::~GtkBackend()
{
    AfxInstallBackend(nullptr);
    // Windows the program still has: the newest (a view inside its frame) first.
    while (!windows_.empty()) windows_.pop_back();
}

void GtkBackend::Keep(CWnd& window, std::unique_ptr<NativeWindow> record)
{
    window.native = record.get();
    windows_.push_back(std::move(record));
}

bool GtkBackend::CreateFrame(CFrameWnd& frame, const CREATESTRUCT& cs)
{
    if (!GtkAvailable()) return false;
    auto data = std::make_unique<NativeFrame>();
    data->window = RefObject(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWindow* window = GTK_WINDOW(data->window.get());
    gtk_window_set_default_size(window, kDefaultWidth, kDefaultHeight);
    gtk_window_set_resizable(window, cs.overlapped);
    data->title = cs.caption;
    gtk_window_set_title(window, ToUtf8(cs.caption).c_str());
    if (cs.resourceId != 0) {
        if (const ObjectList icons = LoadIconSet(cs.resourceId)) {
            gtk_window_set_icon_list(window, icons.get());
            // Message boxes and the page's own windows carry it as well.
            gtk_window_set_default_icon_list(icons.get());
        }
    }

    data->layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), data->layout);
    if (!cs.menuItems.empty()) {
        data->menuBar = CreateMenuBar(cs.menuItems);
        gtk_box_pack_start(GTK_BOX(data->layout), data->menuBar, FALSE, FALSE, 0);
    }
    gtk_widget_show_all(data->layout);

    g_signal_connect(window, "destroy", G_CALLBACK(OnFrameDestroyed), data.get());
    g_signal_connect(window, "window-state-event", G_CALLBACK(OnWindowState), data.get());
    Keep(frame, std::move(data));
    return true;
}

bool GtkBackend::CreateView(CHtmlView& view, CFrameWnd& frame)
{
    NativeFrame* frameData = FrameOf(frame);
    if (!frameData || !frameData->window) return false;
    auto data = std::make_unique<NativeView>();
    data->view = &view;
    data->frame = frameData;
    data->webView = CreateWebView(*data);
    if (!data->webView) return false;
    GtkWidget* webView = data->webView.get();
    gtk_box_pack_start(GTK_BOX(frameData->layout), webView, TRUE, TRUE, 0);
    gtk_widget_show(webView);
    gtk_widget_grab_focus(webView);
    RegisterInputView(*data);
    Keep(view, std::move(data));
    return true;
}

bool GtkBackend::GetWindowPlacement(CFrameWnd& frame, FramePlacement& placement)
{
    NativeFrame* data = FrameOf(frame);
    if (!data || !data->window) return false;
    placement.showCmd = PlacementShowState(data->showStates);
    return true;
}

bool GtkBackend::SetWindowPlacement(CFrameWnd& frame, const FramePlacement& placement)
{
    NativeFrame* data = FrameOf(frame);
    if (!data || !data->window) return false;
    ApplyShowCommand(*data, placement.showCmd);
    return true;
}

void GtkBackend::ShowWindow(CFrameWnd& frame, int showCommand)
{
    NativeFrame* data = FrameOf(frame);
    if (data && data->window) ApplyShowCommand(*data, showCommand);
}

void GtkBackend::UpdateWindow(CFrameWnd& frame)
{
    NativeFrame* data = FrameOf(frame);
    if (!data || !data->window) return;
    AwaitRequestedState(*data);
    if (!data->window) return;
    gdk_display_flush(gtk_widget_get_display(data->window.get()));
    for (int i = 0; i < kUpdateIterations && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

void GtkBackend::RemoveMenu(CFrameWnd& frame)
{
    NativeFrame* data = FrameOf(frame);
    if (!data || !data->menuBar) return;
    gtk_widget_destroy(data->menuBar);
    data->menuBar = nullptr;
}

void GtkBackend::SetWindowText(CFrameWnd& frame, const std::string& text)
{
    NativeFrame* data = FrameOf(frame);
    if (!data || !data->window) return;
    data->title = text;
    gtk_window_set_title(GTK_WINDOW(data->window.get()), ToUtf8(text).c_str());
}

std::string GtkBackend::GetWindowText(CFrameWnd& frame)
{
    NativeFrame* data = FrameOf(frame);
    return data && data->window ? data->title : std::string();
}

void GtkBackend::DestroyWindow(CWnd& window)
{
    const auto found = std::find_if(windows_.begin(), windows_.end(),
                                     [&](const std::unique_ptr<NativeWindow>& record) {
                                         return record.get() == window.native;
                                     });
    window.native = nullptr;
    if (found == windows_.end()) return;
    // The record leaves the list before its widgets go, which may call back here.
    const std::unique_ptr<NativeWindow> record = std::move(*found);
    windows_.erase(found);
}

void GtkBackend::PostClose(CFrameWnd& frame)
{
    NativeFrame* data = FrameOf(frame);
    if (!data || !data->window) return;
    // Posted, as WM_CLOSE is: the caller returns before the window goes.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, CloseFrame, g_object_ref(data->window.get()), g_object_unref);
}

bool GtkBackend::SleepUnlessEnded(std::uint32_t ms)
{
    return SleepUntilEnded(ms);
}

void GtkBackend::Navigate2(CHtmlView& view, const std::string& url)
{
    NativeView* data = ViewOf(view);
    if (data && data->webView) LoadAddress(*data, url);
}

bool GtkBackend::PreTranslateDefault(CHtmlView&, WindowMessage&)
{
    // Nothing of the framework's own to do: the message goes on to the page.
    return false;
}

int GtkBackend::RunMessageLoop(CWinApp& app)
{
    NativeFrame* frame = app.m_pMainWnd ? FrameOf(*app.m_pMainWnd) : nullptr;
    if (!frame || !frame->window) return 0;
    const MainLoopPtr loop(g_main_loop_new(nullptr, FALSE));
    loopFrame = frame;
    messageLoop = loop.get();
    // Told to end during start-up: the window goes as soon as the loop runs.
    if (EndRequestedFromOutside()) CloseMainFrameForEnd();
    g_main_loop_run(loop.get());
    messageLoop = nullptr;
    loopFrame = nullptr;
    // The window is gone in this process only: the requests that take it off
    // the screen still wait in the display connection's buffer, which no
    // event round sends while the program waits for its products to end.
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
    WatchForEndDuringExit();
    return 0;
}

short GtkBackend::GetKeyState(int virtualKey)
{
    return ModifierKeyState(virtualKey);
}
