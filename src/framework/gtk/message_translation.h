// How GDK input becomes the framework's window messages, valued as Windows
// posts them, so that the view's pre-translation reads the same on every
// target. Pure functions of plain values: they are checked without a display.
#pragma once

#include <cstdint>

#include "framework/window_messages.h"

// A key's Windows virtual-key code and whether Windows calls it an extended
// key (right-hand Ctrl and Alt, the navigation block, the keypad's Enter and
// divide, ...). Code 0 when the key has no virtual-key code.
struct VirtualKey {
    unsigned code = 0;
    bool extended = false;
};

// The virtual key of a GDK keyval. Pass the keyval of the key's unshifted
// level: Windows names the key, not the character (Shift+1 is still '1').
VirtualKey VirtualKeyOf(unsigned keyval);

// WM_KEYDOWN or WM_KEYUP; WM_SYSKEYDOWN or WM_SYSKEYUP for the Alt key, keys
// pressed while Alt is held, and F10, unless Ctrl is held as well.
unsigned KeyMessageOf(bool press, unsigned virtualKey, bool altHeld, bool ctrlHeld);

// The lParam of a key message: repeat count 1, scan code, extended-key flag,
// context code (Alt held), and for a release the previous-state and
// transition bits.
std::intptr_t KeyMessageParam(bool press, unsigned scanCode, bool extended, bool altHeld);

enum class ButtonAction { Press, DoublePress, Release };

// The message of a mouse button's press, double press or release (GDK
// buttons 1, 2, 3: left, middle, right); 0 for other buttons.
unsigned MouseMessageOf(unsigned button, ButtonAction action);

// The MK_ flags of a mouse message's wParam.
struct MouseKeys {
    bool left = false;
    bool right = false;
    bool middle = false;
    bool shift = false;
    bool control = false;
};
std::uintptr_t MouseKeyFlags(const MouseKeys& keys);

// Two 16-bit coordinates packed as MAKELPARAM does.
std::intptr_t PointParam(int x, int y);

// The wParam of WM_MOUSEWHEEL and WM_MOUSEHWHEEL: the distance in 1/120ths
// of a notch in the high word, the MK_ flags in the low word.
std::uintptr_t WheelParam(int delta, std::uintptr_t keyFlags);
