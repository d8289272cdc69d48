#include <gtest/gtest.h>
#include "Runtime/GfxDevice/MaskInteractionStencil.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"

TEST(MaskInteractionStencil, StatesOfTheThreeInteractions)
{
    GfxDeviceRecorder device;
    GfxDevice* previous = IsGfxDeviceCreated() ? GetGfxDevice() : nullptr;
    SetGfxDevice(&device);

    const struct
    {
        int32_t interaction;
        bool enabled;
        CompareFunction compare;
    } rows[] = {
        {kSpriteMaskInteractionVisibleInside, true, kFuncLEqual},
        {kSpriteMaskInteractionVisibleOutside, true, kFuncGreater},
    };
    for (const auto& row : rows)
    {
        const DeviceStencilState* state = CreateMaskInteractionStencilState(row.interaction);
        ASSERT_NE(nullptr, state) << row.interaction;
        const GfxStencilState& s = state->sourceState;
        EXPECT_TRUE(s.stencilEnabled);
        EXPECT_EQ(255, s.readMask);
        EXPECT_EQ(0, s.writeMask);
        for (int face = 0; face < 2; ++face)
        {
            EXPECT_EQ(row.compare, s.stencilFunction[face]);
            EXPECT_EQ(0, s.stencilPassOperation[face]);
            EXPECT_EQ(0, s.stencilFailOperation[face]);
            EXPECT_EQ(0, s.stencilZFailOperation[face]);
        }
    }
    const DeviceStencilState* none = CreateMaskInteractionStencilState(kSpriteMaskInteractionNone);
    ASSERT_NE(nullptr, none);
    EXPECT_FALSE(none->sourceState.stencilEnabled);
    EXPECT_EQ(3u, device.CountCalls("CreateStencilState"));

    for (int32_t other : {3, -1, 1000})
        EXPECT_EQ(nullptr, CreateMaskInteractionStencilState(other)) << other;
    EXPECT_EQ(3u, device.CountCalls("CreateStencilState")) << "no state is made for other values";

    const DeviceStencilState* inside = CreateMaskInteractionStencilState(kSpriteMaskInteractionVisibleInside);
    SetMaskInteractionStencilState(device, inside);
    EXPECT_EQ(inside, device.stored.stencil);
    EXPECT_EQ(1, device.GetStencilRef());
    SetGfxDevice(previous);
}
