#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Utilities/SystemInfo.h"

TEST(DeviceIdentifier, FetchedOnceAndCached)
{
    const char* first = GetDeviceUniqueIdentifier();
    EXPECT_EQ(first, GetDeviceUniqueIdentifier());
    if (first != nullptr) // a machine without an identifier gives none
    {
        EXPECT_EQ(36u, strlen(first));
    }
}
