#include <gtest/gtest.h>
#include <cstdint>
#include <ctime>
#include "Runtime/Utilities/DateTime.h"

TEST(DateTime, FromUnixSeconds)
{
    struct Case
    {
        int64_t seconds;
        int64_t ticks;
    };
    const Case cases[] = {
        {0, 621355968000000000LL},
        {86400, 621355968000000000LL + 864000000000LL},
        {-62135596800LL, 0},                 // 0001-01-01
        {INT64_MAX / 1000, INT64_MAX},       // saturates instead of wrapping
        {INT64_MIN / 1000, INT64_MIN},
    };
    for (const Case& c : cases)
    {
        DateTime out;
        DateTime::FromUnixSeconds(c.seconds, out);
        EXPECT_EQ(c.ticks, out.ticks) << c.seconds;
    }
    EXPECT_EQ(0, DateTime().ticks);
}

TEST(DateTime, NowIsTheWallClock)
{
    DateTime expected;
    DateTime::FromUnixSeconds(int64_t(time(nullptr)), expected);
    const int64_t difference = DateTime::Now().ticks - expected.ticks;
    EXPECT_GE(difference, -DateTime::kTicksPerSecond);
    EXPECT_LE(difference, 5 * DateTime::kTicksPerSecond);
}
