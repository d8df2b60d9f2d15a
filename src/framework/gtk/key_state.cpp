/*
 * ModifiersAfterKey folds one key event into a HeldModifiers value and KeyStateOf reads that value
 * back as GetKeyState's short; both are pure, so the caller keeps the record between events.
 */
#include "framework/gtk/key_state.h"

#include "framework/window_messages.h"

namespace {
constexpr short kKeyDown = static_cast<short>(0x8000);
}  // namespace

// before is taken by value, so the caller's record changes only if it stores the result; any other
// key returns it unchanged.
HeldModifiers ModifiersAfterKey(HeldModifiers before, bool press, unsigned virtualKey)
{
    switch (virtualKey) {
    case VK_SHIFT: before.shift = press; break;
    case VK_CONTROL: before.control = press; break;
    case VK_MENU: before.alt = press; break;
    default: break;
    }
    return before;
}

short KeyStateOf(int virtualKey, HeldModifiers held)
{
    bool down = false;
    switch (virtualKey) {
    case VK_SHIFT: down = held.shift; break;
    case VK_CONTROL: down = held.control; break;
    case VK_MENU: down = held.alt; break;
    default: break;
    }
    return down ? kKeyDown : 0;
}
