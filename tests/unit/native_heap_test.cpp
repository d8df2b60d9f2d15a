#include <gtest/gtest.h>

#include <cstring>

#include "platform/platform.h"

// Blocks of every size come zero-filled, can be written to their last byte and
// go back to the system, small ones and the program file's large image alike.
TEST(NativeHeap, ZeroFilledWritableBlocksOfEverySize)
{
    Platform& native = NativePlatform();
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(4096), std::size_t(4) << 20,
                             (std::size_t(24) << 20) + 4}) {
        auto* block = static_cast<unsigned char*>(native.HeapAlloc(size));
        ASSERT_NE(block, nullptr) << size;
        const std::size_t used = size ? size : 1;
        EXPECT_EQ(block[0], 0) << size;
        EXPECT_EQ(block[used / 2], 0) << size;
        EXPECT_EQ(block[used - 1], 0) << size;
        std::memset(block, 0xA5, used);
        native.HeapFree(block);
    }
    native.HeapFree(nullptr);
}

TEST(NativeHeap, ImpossibleSizeIsRefused)
{
    EXPECT_EQ(NativePlatform().HeapAlloc(SIZE_MAX), nullptr);
}
