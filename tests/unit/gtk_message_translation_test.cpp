// The Linux backend's translation of GDK input into window messages.
#ifndef _WIN32

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include "framework/gtk/message_translation.h"

namespace {

// One keyval and the virtual key it must map to, with the expected extended flag: right Ctrl and
// Alt, Menu, keypad Enter and Divide, and the Delete and arrow keys off the keypad.
struct KeyCase {
    unsigned keyval;
    unsigned code;
    bool extended;
};

// Lower and upper case letters share one code, F1 to F24 run from 0x70 to 0x87, and keypad digits
// from 0x60 to 0x69. A keyval with no code gives 0 and no extended flag.
TEST(GtkMessageTranslation, VirtualKeysAreTheWindowsCodes)
{
    const KeyCase cases[] = {
        {GDK_KEY_a, 'A', false},
        {GDK_KEY_Z, 'Z', false},  // Caps Lock or not, the key is the same
        {GDK_KEY_p, 'P', false},
        {GDK_KEY_0, '0', false},
        {GDK_KEY_9, '9', false},
        {GDK_KEY_F1, 0x70, false},
        {GDK_KEY_F10, VK_F10, false},
        {GDK_KEY_F24, 0x87, false},
        {GDK_KEY_Control_L, VK_CONTROL, false},
        {GDK_KEY_Control_R, VK_CONTROL, true},
        {GDK_KEY_Shift_L, VK_SHIFT, false},
        {GDK_KEY_Shift_R, VK_SHIFT, false},
        {GDK_KEY_Alt_L, VK_MENU, false},
        {GDK_KEY_Alt_R, VK_MENU, true},
        {GDK_KEY_ISO_Level3_Shift, VK_MENU, true},
        {GDK_KEY_Menu, VK_APPS, true},
        {GDK_KEY_Return, VK_RETURN, false},
        {GDK_KEY_KP_Enter, VK_RETURN, true},
        {GDK_KEY_Tab, VK_TAB, false},
        {GDK_KEY_ISO_Left_Tab, VK_TAB, false},
        {GDK_KEY_Escape, VK_ESCAPE, false},
        {GDK_KEY_space, 0x20, false},
        {GDK_KEY_BackSpace, 0x08, false},
        {GDK_KEY_Delete, 0x2E, true},
        {GDK_KEY_KP_Delete, 0x2E, false},
        {GDK_KEY_Left, 0x25, true},
        {GDK_KEY_KP_Left, 0x25, false},
        {GDK_KEY_KP_0, 0x60, false},
        {GDK_KEY_KP_9, 0x69, false},
        {GDK_KEY_KP_Divide, 0x6F, true},
        {GDK_KEY_minus, 0xBD, false},
        {GDK_KEY_bracketleft, 0xDB, false},
        {GDK_KEY_apostrophe, 0xDE, false},
        {GDK_KEY_eacute, 0, false},  // no code of its own
        {GDK_KEY_VoidSymbol, 0, false},
    };
    for (const KeyCase& c : cases) {
        const VirtualKey key = VirtualKeyOf(c.keyval);
        EXPECT_EQ(key.code, c.code) << "keyval 0x" << std::hex << c.keyval;
        EXPECT_EQ(key.extended, c.extended) << "keyval 0x" << std::hex << c.keyval;
    }
}

// alt and ctrl say whether those modifiers are held as the key moves; message is the expected WM_
// value.
struct KeyMessageCase {
    bool press;
    unsigned virtualKey;
    bool alt;
    bool ctrl;
    unsigned message;
};

// Alt without Ctrl gives WM_SYSKEYDOWN or WM_SYSKEYUP, and so do F10 alone and the Alt key's own
// press even with alt false. Every case with ctrl true gives a plain key message.
TEST(GtkMessageTranslation, AltCombinationsAreSystemKeysUnlessCtrlIsHeld)
{
    const KeyMessageCase cases[] = {
        {true, 'P', false, false, WM_KEYDOWN},
        {false, 'P', false, false, WM_KEYUP},
        {true, 'P', false, true, WM_KEYDOWN},  // Ctrl+P: what the input guard looks for
        {true, VK_CONTROL, false, false, WM_KEYDOWN},
        {false, VK_CONTROL, false, true, WM_KEYUP},
        {true, VK_MENU, false, false, WM_SYSKEYDOWN},  // the Alt key itself
        {false, VK_MENU, true, false, WM_SYSKEYUP},
        {true, 'F', true, false, WM_SYSKEYDOWN},
        {false, 'F', true, false, WM_SYSKEYUP},
        {true, 'F', true, true, WM_KEYDOWN},  // Ctrl+Alt, AltGr on many layouts
        {true, VK_MENU, false, true, WM_KEYDOWN},
        {true, VK_F10, false, false, WM_SYSKEYDOWN},
        {true, VK_F10, false, true, WM_KEYDOWN},
        {true, VK_APPS, false, false, WM_KEYDOWN},
    };
    for (const KeyMessageCase& c : cases) {
        EXPECT_EQ(KeyMessageOf(c.press, c.virtualKey, c.alt, c.ctrl), c.message)
            << "key 0x" << std::hex << c.virtualKey << " press " << c.press << " alt " << c.alt << " ctrl " << c.ctrl;
    }
}

TEST(GtkMessageTranslation, KeyParamCarriesScanCodeAndTransitionBits)
{
    // The expected values follow the Windows key lParam: a repeat count of 1 in the low word and
    // the scan code in bits 16 to 23. The third argument sets bit 24, 0x01000000, and the fourth
    // sets bit 29, 0x20000000.
    EXPECT_EQ(KeyMessageParam(true, 0x1E, false, false), 0x001E0001);
    EXPECT_EQ(KeyMessageParam(true, 0x1D, true, false), 0x011D0001);
    EXPECT_EQ(KeyMessageParam(true, 0x21, false, true), 0x20210001);
    // A release adds bits 30 and 31, 0xC0000000, so both sides are compared as unsigned 32-bit
    // values.
    EXPECT_EQ(static_cast<std::uint32_t>(KeyMessageParam(false, 0x1E, false, false)), 0xC01E0001u);
    // Only the low byte of a scan code fits.
    EXPECT_EQ(KeyMessageParam(true, 0x17E, false, false), 0x007E0001);
}

// GDK numbers its buttons 1, 2 and 3 as left, middle and right; a double press maps to the DBLCLK
// message.
TEST(GtkMessageTranslation, MouseButtonsBecomeTheirMessages)
{
    EXPECT_EQ(MouseMessageOf(1, ButtonAction::Press), WM_LBUTTONDOWN);
    EXPECT_EQ(MouseMessageOf(1, ButtonAction::DoublePress), WM_LBUTTONDBLCLK);
    EXPECT_EQ(MouseMessageOf(1, ButtonAction::Release), WM_LBUTTONUP);
    EXPECT_EQ(MouseMessageOf(2, ButtonAction::Press), WM_MBUTTONDOWN);
    EXPECT_EQ(MouseMessageOf(3, ButtonAction::Press), WM_RBUTTONDOWN);
    EXPECT_EQ(MouseMessageOf(3, ButtonAction::DoublePress), WM_RBUTTONDBLCLK);
    EXPECT_EQ(MouseMessageOf(3, ButtonAction::Release), WM_RBUTTONUP);
    // Back and forward buttons, and nonsense, have none.
    EXPECT_EQ(MouseMessageOf(0, ButtonAction::Press), 0u);
    EXPECT_EQ(MouseMessageOf(8, ButtonAction::Press), 0u);
}

TEST(GtkMessageTranslation, MouseParamsArePackedAsWindowsPacksThem)
{
    // Right plus control gives 0x0002 + 0x0008 = 0x000A. The aggregate on the next line sets its
    // first, third and fourth members, giving 0x01 + 0x04 + 0x10 = 0x0015.
    MouseKeys keys;
    keys.right = true;
    keys.control = true;
    EXPECT_EQ(MouseKeyFlags(keys), 0x000Au);
    EXPECT_EQ(MouseKeyFlags(MouseKeys{true, false, true, true, false}), 0x0015u);
    // x goes in the low word and y in the high word: 10 is 0x000A and 20 is 0x0014.
    EXPECT_EQ(PointParam(10, 20), 0x0014000A);
    // Negative coordinates (a pointer left of a window) keep their 16 bits.
    EXPECT_EQ(PointParam(-1, 5), 0x0005FFFF);
    // The wheel delta fills the high word and the key flags the low word; -120 as 16 bits is
    // 0xFF88.
    EXPECT_EQ(WheelParam(120, 0x0008), (std::uintptr_t{120} << 16) | 0x0008);
    EXPECT_EQ(WheelParam(-120, 0), std::uintptr_t{0xFF88} << 16);
}

}  // namespace

#endif  // _WIN32
