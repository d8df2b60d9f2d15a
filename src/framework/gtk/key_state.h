// GetKeyState on Linux: the Shift, Ctrl and Alt keys as of the last key or
// button event taken from the queue. GDK gives the modifiers from before an
// event; Windows' key state already counts the message being handled, so a
// modifier's own press or release is applied on top. Plain values, checked
// without a display.
#pragma once

struct HeldModifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
};

// The modifiers once a key event has been taken: the event's own key, when it
// is Shift, Ctrl or Alt (by virtual-key code), is down after a press and up
// after a release.
HeldModifiers ModifiersAfterKey(HeldModifiers before, bool press, unsigned virtualKey);

// GetKeyState's answer: the 0x8000 bit (a negative short) while VK_SHIFT,
// VK_CONTROL or VK_MENU is held; 0 for those keys when up and for every other key.
short KeyStateOf(int virtualKey, HeldModifiers held);
