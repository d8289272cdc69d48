#include "Runtime/Logging/LogAssert.h"
#include <gtest/gtest.h>

TEST(LogSystem, LogTypeFromModePrecedence)
{
    struct Case { int32_t mode; LogType type; };
    const Case cases[] = {
        {0x20001, LogTypeException}, {0x1, LogTypeError}, {0x11, LogTypeError}, {0x8011, LogTypeError},
        {0x2, LogTypeAssert}, {0x200000, LogTypeAssert}, {0x201, LogTypeError}, {0x200, LogTypeWarning},
        {0x80, LogTypeWarning}, {0x1000, LogTypeWarning}, {0x4, LogTypeLog}, {0, LogTypeLog},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.type, LogTypeFromMode(c.mode)) << "mode " << std::hex << c.mode;
}
