// GetKeyState on Linux: Shift, Ctrl and Alt from the last input event.
#ifndef _WIN32

#include <gtest/gtest.h>

#include "framework/gtk/key_state.h"
#include "framework/window_messages.h"

namespace {

constexpr short kDown = static_cast<short>(0x8000);

TEST(GtkKeyState, HeldModifiersAnswerWithTheDownBit)
{
    const struct {
        HeldModifiers held;
        short shift, control, alt;
    } cases[] = {
        {{false, false, false}, 0, 0, 0},
        {{true, false, false}, kDown, 0, 0},
        {{false, true, false}, 0, kDown, 0},
        {{false, false, true}, 0, 0, kDown},
        {{true, true, true}, kDown, kDown, kDown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.held.shift << c.held.control << c.held.alt);
        EXPECT_EQ(KeyStateOf(VK_SHIFT, c.held), c.shift);
        EXPECT_EQ(KeyStateOf(VK_CONTROL, c.held), c.control);
        EXPECT_EQ(KeyStateOf(VK_MENU, c.held), c.alt);
        EXPECT_EQ(KeyStateOf(VK_CONTROL, c.held) < 0, c.held.control);  // how callers test it
        // Keys the backend does not follow read as up.
        EXPECT_EQ(KeyStateOf('P', c.held), 0);
        EXPECT_EQ(KeyStateOf(VK_RETURN, c.held), 0);
    }
}

TEST(GtkKeyState, AModifiersOwnEventCountsForItsMessage)
{
    const HeldModifiers none;
    // GDK's state for the Ctrl press does not have Ctrl yet; its release still has it.
    EXPECT_TRUE(ModifiersAfterKey(none, true, VK_CONTROL).control);
    EXPECT_FALSE(ModifiersAfterKey({false, true, false}, false, VK_CONTROL).control);
    EXPECT_TRUE(ModifiersAfterKey(none, true, VK_SHIFT).shift);
    EXPECT_TRUE(ModifiersAfterKey(none, true, VK_MENU).alt);
    EXPECT_FALSE(ModifiersAfterKey({false, false, true}, false, VK_MENU).alt);

    // Other keys keep what GDK reported.
    const HeldModifiers ctrl{false, true, false};
    const HeldModifiers afterP = ModifiersAfterKey(ctrl, true, 'P');
    EXPECT_TRUE(afterP.control);
    EXPECT_FALSE(afterP.shift);
    EXPECT_FALSE(afterP.alt);
    EXPECT_FALSE(ModifiersAfterKey(none, false, 'P').control);
    // Releasing Shift leaves Ctrl held.
    const HeldModifiers both = ModifiersAfterKey({true, true, false}, false, VK_SHIFT);
    EXPECT_FALSE(both.shift);
    EXPECT_TRUE(both.control);
}

}  // namespace

#endif
