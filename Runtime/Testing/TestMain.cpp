#include "Runtime/Application/RuntimeInitialize.h"
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    RuntimeInitialize();
    const int result = RUN_ALL_TESTS();
    RuntimeCleanup();
    return result;
}
