/*
 * Turns GDK key and button data into the codes, message numbers and parameters Windows would post,
 * keeping nothing between calls. VirtualKeyOf yields the key code that KeyMessageOf and
 * KeyMessageParam build a key message from, while MouseMessageOf, MouseKeyFlags, PointParam and
 * WheelParam build the parts of a mouse message.
 */
#include "framework/gtk/message_translation.h"

#include <gdk/gdkkeysyms.h>

namespace {

// Virtual-key codes beyond the few the framework names, as Windows values them.
constexpr unsigned kVkBack = 0x08;
constexpr unsigned kVkPause = 0x13;
constexpr unsigned kVkCapital = 0x14;
constexpr unsigned kVkSpace = 0x20;
constexpr unsigned kVkPrior = 0x21;
constexpr unsigned kVkNext = 0x22;
constexpr unsigned kVkEnd = 0x23;
constexpr unsigned kVkHome = 0x24;
constexpr unsigned kVkLeft = 0x25;
constexpr unsigned kVkUp = 0x26;
constexpr unsigned kVkRight = 0x27;
constexpr unsigned kVkDown = 0x28;
constexpr unsigned kVkSnapshot = 0x2C;
constexpr unsigned kVkInsert = 0x2D;
constexpr unsigned kVkDelete = 0x2E;
constexpr unsigned kVkLWin = 0x5B;
constexpr unsigned kVkRWin = 0x5C;
constexpr unsigned kVkNumpad0 = 0x60;
constexpr unsigned kVkMultiply = 0x6A;
constexpr unsigned kVkAdd = 0x6B;
constexpr unsigned kVkSeparator = 0x6C;
constexpr unsigned kVkSubtract = 0x6D;
constexpr unsigned kVkDecimal = 0x6E;
constexpr unsigned kVkDivide = 0x6F;
constexpr unsigned kVkF1 = 0x70;
constexpr unsigned kVkNumLock = 0x90;
constexpr unsigned kVkScroll = 0x91;
constexpr unsigned kVkOem1 = 0xBA;       // ;:
constexpr unsigned kVkOemPlus = 0xBB;    // =+
constexpr unsigned kVkOemComma = 0xBC;   // ,<
constexpr unsigned kVkOemMinus = 0xBD;   // -_
constexpr unsigned kVkOemPeriod = 0xBE;  // .>
constexpr unsigned kVkOem2 = 0xBF;       // /?
constexpr unsigned kVkOem3 = 0xC0;       // `~
constexpr unsigned kVkOem4 = 0xDB;       // [{
constexpr unsigned kVkOem5 = 0xDC;       // \|
constexpr unsigned kVkOem6 = 0xDD;       // ]}
constexpr unsigned kVkOem7 = 0xDE;       // '"

// Several keyvals may share a code, and then the extended flag alone tells them apart: left Ctrl
// gives VK_CONTROL unextended, right Ctrl gives it extended.
struct KeyRow {
    unsigned keyval;
    unsigned code;
    bool extended;
};

// Keys whose code is not a letter, digit, function key or keypad digit.
constexpr KeyRow kKeyTable[] = {
    {GDK_KEY_BackSpace, kVkBack, false},
    {GDK_KEY_Tab, VK_TAB, false},
    {GDK_KEY_ISO_Left_Tab, VK_TAB, false},  // Shift+Tab
    {GDK_KEY_Return, VK_RETURN, false},
    {GDK_KEY_KP_Enter, VK_RETURN, true},
    {GDK_KEY_Pause, kVkPause, false},
    {GDK_KEY_Caps_Lock, kVkCapital, false},
    {GDK_KEY_Escape, VK_ESCAPE, false},
    {GDK_KEY_space, kVkSpace, false},
    {GDK_KEY_Shift_L, VK_SHIFT, false},
    {GDK_KEY_Shift_R, VK_SHIFT, false},
    {GDK_KEY_Control_L, VK_CONTROL, false},
    {GDK_KEY_Control_R, VK_CONTROL, true},
    {GDK_KEY_Alt_L, VK_MENU, false},
    {GDK_KEY_Alt_R, VK_MENU, true},
    {GDK_KEY_Meta_L, VK_MENU, false},
    {GDK_KEY_Meta_R, VK_MENU, true},
    {GDK_KEY_ISO_Level3_Shift, VK_MENU, true},  // AltGr
    {GDK_KEY_Super_L, kVkLWin, true},
    {GDK_KEY_Super_R, kVkRWin, true},
    {GDK_KEY_Menu, VK_APPS, true},
    // The navigation block is extended; the same keys on the keypad (Num
    // Lock off) are not.
    {GDK_KEY_Prior, kVkPrior, true},
    {GDK_KEY_Next, kVkNext, true},
    {GDK_KEY_End, kVkEnd, true},
    {GDK_KEY_Home, kVkHome, true},
    {GDK_KEY_Left, kVkLeft, true},
    {GDK_KEY_Up, kVkUp, true},
    {GDK_KEY_Right, kVkRight, true},
    {GDK_KEY_Down, kVkDown, true},
    {GDK_KEY_Insert, kVkInsert, true},
    {GDK_KEY_Delete, kVkDelete, true},
    {GDK_KEY_Print, kVkSnapshot, true},
    {GDK_KEY_KP_Prior, kVkPrior, false},
    {GDK_KEY_KP_Next, kVkNext, false},
    {GDK_KEY_KP_End, kVkEnd, false},
    {GDK_KEY_KP_Home, kVkHome, false},
    {GDK_KEY_KP_Left, kVkLeft, false},
    {GDK_KEY_KP_Up, kVkUp, false},
    {GDK_KEY_KP_Right, kVkRight, false},
    {GDK_KEY_KP_Down, kVkDown, false},
    {GDK_KEY_KP_Insert, kVkInsert, false},
    {GDK_KEY_KP_Delete, kVkDelete, false},
    {GDK_KEY_KP_Multiply, kVkMultiply, false},
    {GDK_KEY_KP_Add, kVkAdd, false},
    {GDK_KEY_KP_Separator, kVkSeparator, false},
    {GDK_KEY_KP_Subtract, kVkSubtract, false},
    {GDK_KEY_KP_Decimal, kVkDecimal, false},
    {GDK_KEY_KP_Divide, kVkDivide, true},
    {GDK_KEY_Num_Lock, kVkNumLock, true},
    {GDK_KEY_Scroll_Lock, kVkScroll, false},
    {GDK_KEY_semicolon, kVkOem1, false},
    {GDK_KEY_equal, kVkOemPlus, false},
    {GDK_KEY_comma, kVkOemComma, false},
    {GDK_KEY_minus, kVkOemMinus, false},
    {GDK_KEY_period, kVkOemPeriod, false},
    {GDK_KEY_slash, kVkOem2, false},
    {GDK_KEY_grave, kVkOem3, false},
    {GDK_KEY_bracketleft, kVkOem4, false},
    {GDK_KEY_backslash, kVkOem5, false},
    {GDK_KEY_bracketright, kVkOem6, false},
    {GDK_KEY_apostrophe, kVkOem7, false},
};

// Bit positions within a key message's lParam; bits 16 to 23 carry the scan code and the low word
// carries the repeat count.
constexpr std::uint32_t kExtendedBit = 1u << 24;
constexpr std::uint32_t kContextBit = 1u << 29;
constexpr std::uint32_t kPreviousStateBit = 1u << 30;
constexpr std::uint32_t kTransitionBit = 1u << 31;

// Each MK_ value is its own bit, so MouseKeyFlags can OR any mix of them.
constexpr std::uintptr_t kMkLButton = 0x0001;
constexpr std::uintptr_t kMkRButton = 0x0002;
constexpr std::uintptr_t kMkShift = 0x0004;
constexpr std::uintptr_t kMkControl = 0x0008;
constexpr std::uintptr_t kMkMButton = 0x0010;

}  // namespace

// The ranges are tried before the table, so the table never needs letters or digits. Both cases of
// a letter give the upper-case code: GDK_KEY_q and GDK_KEY_Q both give 'Q' (0x51). GDK_KEY_KP_7
// gives kVkNumpad0 + 7 = 0x67, and GDK_KEY_F5 gives kVkF1 + 4 = 0x74. A keyval found nowhere falls
// through to {0, false}.
VirtualKey VirtualKeyOf(unsigned keyval)
{
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return {keyval - GDK_KEY_a + 'A', false};
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return {keyval - GDK_KEY_A + 'A', false};
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return {keyval - GDK_KEY_0 + '0', false};
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return {keyval - GDK_KEY_KP_0 + kVkNumpad0, false};
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return {keyval - GDK_KEY_F1 + kVkF1, false};
    for (const KeyRow& row : kKeyTable) {
        if (row.keyval == keyval) return {row.code, row.extended};
    }
    return {};
}

unsigned KeyMessageOf(bool press, unsigned virtualKey, bool altHeld, bool ctrlHeld)
{
    // Windows treats Ctrl+Alt as an ordinary combination (it is AltGr on
    // many layouts), and the Alt key's own press as a system key.
    const bool alt = altHeld || virtualKey == VK_MENU;
    // A key that is itself Ctrl counts as Ctrl held, so pressing Ctrl while Alt is down gives
    // WM_KEYDOWN rather than WM_SYSKEYDOWN.
    const bool ctrl = ctrlHeld || virtualKey == VK_CONTROL;
    // F10 is a system key even without Alt, unless Ctrl is held: F10 gives WM_SYSKEYDOWN and
    // Ctrl+F10 gives WM_KEYDOWN.
    const bool system = (alt || virtualKey == VK_F10) && !ctrl;
    if (system) return press ? WM_SYSKEYDOWN : WM_SYSKEYUP;
    return press ? WM_KEYDOWN : WM_KEYUP;
}

// Example: the release of an unextended key with scan code 0x1E while Alt is up gives 1 | 0x1E <<
// 16 = 0x001E0001, and bits 30 and 31 then make it 0xC01E0001.
std::intptr_t KeyMessageParam(bool press, unsigned scanCode, bool extended, bool altHeld)
{
    // Only the low 8 bits of the scan code are kept, so a larger code cannot spill into the
    // extended or context bits.
    std::uint32_t param = 1 | ((scanCode & 0xFF) << 16);
    if (extended) param |= kExtendedBit;
    if (altHeld) param |= kContextBit;
    if (!press) param |= kPreviousStateBit | kTransitionBit;
    // Where intptr_t is 64 bits the value stays positive, so a release's bit 31 is not
    // sign-extended.
    return static_cast<std::intptr_t>(param);
}

// Rows follow GDK's button numbers and columns follow ButtonAction's order, so button 3 with
// DoublePress picks kMessages[2][1], WM_RBUTTONDBLCLK.
unsigned MouseMessageOf(unsigned button, ButtonAction action)
{
    static constexpr unsigned kMessages[3][3] = {
        {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONUP},
        {WM_MBUTTONDOWN, WM_MBUTTONDBLCLK, WM_MBUTTONUP},
        {WM_RBUTTONDOWN, WM_RBUTTONDBLCLK, WM_RBUTTONUP},
    };
    // This is checked before indexing, so button 0 or 4 and above returns 0 instead of reading
    // outside the table.
    if (button < 1 || button > 3) return 0;
    return kMessages[button - 1][static_cast<int>(action)];
}

// For example, the left button held with Shift gives 0x0001 | 0x0004 = 0x0005.
std::uintptr_t MouseKeyFlags(const MouseKeys& keys)
{
    std::uintptr_t flags = 0;
    if (keys.left) flags |= kMkLButton;
    if (keys.right) flags |= kMkRButton;
    if (keys.shift) flags |= kMkShift;
    if (keys.control) flags |= kMkControl;
    if (keys.middle) flags |= kMkMButton;
    return flags;
}

// Each coordinate is cut to its low 16 bits, so a negative one survives as two's complement: x =
// -1, y = 2 packs to 0x0002FFFF, and reading the low word as a signed 16-bit value gives -1 back.
std::intptr_t PointParam(int x, int y)
{
    const std::uint32_t packed =
        (static_cast<std::uint32_t>(y) & 0xFFFF) << 16 | (static_cast<std::uint32_t>(x) & 0xFFFF);
    return static_cast<std::intptr_t>(packed);
}

// A delta of -120 becomes 0xFF88 in the high word, so with kMkControl the result is 0xFF880008;
// any flag bits above the low word are dropped.
std::uintptr_t WheelParam(int delta, std::uintptr_t keyFlags)
{
    return (static_cast<std::uintptr_t>(static_cast<std::uint32_t>(delta) & 0xFFFF) << 16) | (keyFlags & 0xFFFF);
}
