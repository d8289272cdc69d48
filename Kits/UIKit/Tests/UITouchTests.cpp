#include <gtest/gtest.h>
#include "Kits/UIKit/UITouch.h"

// Input code keys touches by serial number: every touch object gets a new one, also one that
// takes the memory of a touch already gone.
TEST(UITouch, EveryTouchObjectHasItsOwnIncreasingSerialNumber)
{
    kits::Ref<UITouch> first = kits::New<UITouch>();
    const uint64_t firstSerial = first->serialNumber();
    EXPECT_GT(firstSerial, 0u);
    first = nullptr;
    kits::Ref<UITouch> second = kits::New<UITouch>();
    kits::Ref<UITouch> third = kits::New<UITouch>();
    EXPECT_GT(second->serialNumber(), firstSerial);
    EXPECT_GT(third->serialNumber(), second->serialNumber());
}
