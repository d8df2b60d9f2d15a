// Input for a view goes through its PreTranslateMessage before GTK dispatches
// it, as every queued message does in a Windows message loop. Hooking GDK's
// event handler, rather than widget signals, sees the event before any
// widget: WebKit's view takes mouse buttons for itself and never lets them
// bubble to the window, and it hands unhandled keys back to the window a
// second time, which a signal would count twice.
#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/gtk/gtk_windows.h"
#include "framework/gtk/key_state.h"
#include "framework/gtk/message_translation.h"

namespace {

constexpr int kWheelNotch = 120;

std::vector<NativeView*> inputViews;
HeldModifiers heldModifiers;

// Keys arrive at the toplevel window: they are the focused view's.
NativeView* ViewOfKeyWindow(GdkWindow* window)
{
    if (!window) return nullptr;
    GdkWindow* toplevel = gdk_window_get_toplevel(window);
    for (NativeView* view : inputViews) {
        if (view->webView && view->frame->window && gtk_widget_get_window(view->frame->window.get()) == toplevel)
            return view;
    }
    return nullptr;
}

// Pointer events arrive at the window under the pointer: the view's only when
// that is the browser control or inside it (not the menu bar).
NativeView* ViewOfPointerWindow(GdkWindow* window)
{
    if (!window) return nullptr;
    gpointer owner = nullptr;
    gdk_window_get_user_data(window, &owner);
    if (!owner || !GTK_IS_WIDGET(owner)) return nullptr;
    auto* widget = static_cast<GtkWidget*>(owner);
    for (NativeView* view : inputViews) {
        GtkWidget* webView = view->webView.get();
        if (webView && (widget == webView || gtk_widget_is_ancestor(widget, webView)))
            return view;
    }
    return nullptr;
}

// While a modal dialog holds the input, GTK drops what goes to other windows;
// the view is not asked about it either.
bool InputHeldElsewhere(const NativeView& view)
{
    GtkWidget* grab = gtk_grab_get_current();
    return grab && gtk_widget_get_toplevel(grab) != view.frame->window.get();
}

// Windows names the key, not the character it types: take the keyval of the
// key without Shift (Num Lock kept, which chooses the keypad's digits).
VirtualKey VirtualKeyOfEvent(const GdkEventKey& key)
{
    guint keyval = key.keyval;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(key.window));
    guint unshifted = 0;
    if (gdk_keymap_translate_keyboard_state(keymap, key.hardware_keycode,
                                            static_cast<GdkModifierType>(key.state & GDK_MOD2_MASK), key.group,
                                            &unshifted, nullptr, nullptr, nullptr)) {
        keyval = unshifted;
    }
    return VirtualKeyOf(keyval);
}

void TranslateKey(const GdkEventKey& key, WindowMessage& msg)
{
    const VirtualKey virtualKey = VirtualKeyOfEvent(key);
    const bool press = key.type == GDK_KEY_PRESS;
    const bool alt = (key.state & GDK_MOD1_MASK) != 0;
    const bool ctrl = (key.state & GDK_CONTROL_MASK) != 0;
    msg.message = KeyMessageOf(press, virtualKey.code, alt, ctrl);
    msg.wParam = virtualKey.code;
    // X key codes are the kernel's input codes plus 8; for the main block
    // those are the PC scan codes Windows reports.
    const unsigned scanCode = key.hardware_keycode >= 8 ? key.hardware_keycode - 8u : 0u;
    msg.lParam = KeyMessageParam(press, scanCode, virtualKey.extended, alt || (press && virtualKey.code == VK_MENU));
}

MouseKeys MouseKeysOf(guint state)
{
    MouseKeys keys;
    keys.left = (state & GDK_BUTTON1_MASK) != 0;
    keys.middle = (state & GDK_BUTTON2_MASK) != 0;
    keys.right = (state & GDK_BUTTON3_MASK) != 0;
    keys.shift = (state & GDK_SHIFT_MASK) != 0;
    keys.control = (state & GDK_CONTROL_MASK) != 0;
    return keys;
}

bool TranslateButton(const GdkEventButton& button, WindowMessage& msg)
{
    ButtonAction action = ButtonAction::Press;
    switch (button.type) {
    case GDK_BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:  // a third click starts over, as on Windows
        action = ButtonAction::Press;
        break;
    case GDK_2BUTTON_PRESS: action = ButtonAction::DoublePress; break;
    case GDK_BUTTON_RELEASE: action = ButtonAction::Release; break;
    default: return false;
    }
    msg.message = MouseMessageOf(button.button, action);
    if (msg.message == 0) return false;
    // GDK's state is from before the event; Windows' flags are from after it.
    MouseKeys keys = MouseKeysOf(button.state);
    const bool down = action != ButtonAction::Release;
    if (button.button == 1) keys.left = down;
    if (button.button == 2) keys.middle = down;
    if (button.button == 3) keys.right = down;
    msg.wParam = MouseKeyFlags(keys);
    msg.lParam = PointParam(static_cast<int>(button.x), static_cast<int>(button.y));
    return true;
}

bool TranslateScroll(const GdkEventScroll& scroll, WindowMessage& msg)
{
    int vertical = 0;
    int horizontal = 0;
    switch (scroll.direction) {
    case GDK_SCROLL_UP: vertical = kWheelNotch; break;
    case GDK_SCROLL_DOWN: vertical = -kWheelNotch; break;
    case GDK_SCROLL_LEFT: horizontal = -kWheelNotch; break;
    case GDK_SCROLL_RIGHT: horizontal = kWheelNotch; break;
    case GDK_SCROLL_SMOOTH:
        vertical = static_cast<int>(std::lround(-scroll.delta_y * kWheelNotch));
        horizontal = static_cast<int>(std::lround(scroll.delta_x * kWheelNotch));
        break;
    }
    if (vertical == 0 && horizontal == 0) return false;  // the end of a smooth scroll
    msg.message = vertical != 0 ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL;
    msg.wParam = WheelParam(vertical != 0 ? vertical : horizontal, MouseKeyFlags(MouseKeysOf(scroll.state)));
    // Wheel messages carry screen coordinates.
    msg.lParam = PointParam(static_cast<int>(scroll.x_root), static_cast<int>(scroll.y_root));
    return true;
}

// True when the view swallowed the event.
bool PreTranslate(GdkEvent* event)
{
    WindowMessage msg;
    NativeView* view = nullptr;
    switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
        view = ViewOfKeyWindow(event->key.window);
        if (!view) return false;
        TranslateKey(event->key, msg);
        break;
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
        view = ViewOfPointerWindow(event->button.window);
        if (!view || !TranslateButton(event->button, msg)) return false;
        break;
    case GDK_SCROLL:
        view = ViewOfPointerWindow(event->scroll.window);
        if (!view || !TranslateScroll(event->scroll, msg)) return false;
        break;
    default: return false;
    }
    if (InputHeldElsewhere(*view)) return false;
    return view->view->PreTranslateMessage(msg);
}

HeldModifiers ModifiersOf(guint state)
{
    HeldModifiers held;
    held.shift = (state & GDK_SHIFT_MASK) != 0;
    held.control = (state & GDK_CONTROL_MASK) != 0;
    held.alt = (state & GDK_MOD1_MASK) != 0;
    return held;
}

// Every input event of the program's windows counts, whichever window it is
// for, as a thread's key state does on Windows.
void NoteModifiers(const GdkEvent& event)
{
    switch (event.type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
        heldModifiers = ModifiersAfterKey(ModifiersOf(event.key.state), event.type == GDK_KEY_PRESS,
                                          VirtualKeyOfEvent(event.key).code);
        break;
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE: heldModifiers = ModifiersOf(event.button.state); break;
    case GDK_SCROLL: heldModifiers = ModifiersOf(event.scroll.state); break;
    default: break;
    }
}

void FilterEvent(GdkEvent* event, gpointer)
{
    // Before the view's pre-translation, which may ask about the keys.
    NoteModifiers(*event);
    if (!PreTranslate(event)) gtk_main_do_event(event);
}

}  // namespace

void InstallInputFilter()
{
    gdk_event_handler_set(FilterEvent, nullptr, nullptr);
}

short ModifierKeyState(int virtualKey)
{
    return KeyStateOf(virtualKey, heldModifiers);
}

void RegisterInputView(NativeView& data)
{
    if (std::find(inputViews.begin(), inputViews.end(), &data) == inputViews.end()) inputViews.push_back(&data);
}

void UnregisterInputView(NativeView& data)
{
    inputViews.erase(std::remove(inputViews.begin(), inputViews.end(), &data), inputViews.end());
}
