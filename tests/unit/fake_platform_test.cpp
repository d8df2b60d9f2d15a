// The fake's simulated clock: tests of timed behaviour rely on it.
#include <gtest/gtest.h>

#include "fake/fake_platform.h"

TEST(FakeClock, SleepMovesTheCalendarClockByWholeSeconds)
{
    FakePlatform fake;
    const std::int64_t start = Sys().GetCalendarTime();
    // Each step's seconds count whole seconds of all sleep so far. Three 400 ms sleeps reach 1200
    // ms, which is one second; 6200 ms gives 6, 6999 ms is still 6, and one more millisecond gives
    // 7.
    struct Step {
        std::uint32_t sleepMs;
        std::int64_t secondsSinceStart;
    } steps[] = {{0, 0}, {400, 0}, {400, 0}, {400, 1}, {5000, 6}, {799, 6}, {1, 7}};
    std::uint64_t slept = 0;
    for (const Step& s : steps) {
        Sys().Sleep(s.sleepMs);
        slept += s.sleepMs;
        EXPECT_EQ(Sys().GetCalendarTime() - start, s.secondsSinceStart) << "after " << slept << " ms";
    }
    EXPECT_EQ(fake.sleptMs.load(), slept);
}
