// The Metal device's render-state objects over the software Metal: one object per distinct
// description from any thread, tables that grow under held pointers, the dirty flags binding
// sets, and the codes' Metal values.
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/Tests/MetalTestSupport.h"
#include "Runtime/GfxDevice/metal/StatesMetal.h"

namespace
{
class MetalStateCaches : public metaltest::MetalDeviceTest
{
};

TEST_F(MetalStateCaches, EqualDescriptionsFromEightThreadsGiveOneObjectAndASpareByteAnother)
{
    GfxBlendState blend;
    blend.renderTarget[0].sourceColor = 5;
    blend.renderTarget[0].destinationColor = 10;
    std::vector<const DeviceBlendState*> results(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = Device().CreateBlendState(blend); });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_NE(nullptr, results[0]);
    for (const DeviceBlendState* result : results)
        EXPECT_EQ(results[0], result);
    EXPECT_EQ(0, std::memcmp(&results[0]->sourceState, &blend, sizeof(blend)));

    GfxBlendState spare = blend;
    spare.padding[1] = 1;
    const DeviceBlendState* other = Device().CreateBlendState(spare);
    EXPECT_NE(results[0], other);
    EXPECT_EQ(1, other->sourceState.padding[1]);
    EXPECT_EQ(results[0], Device().CreateBlendState(blend));
}

TEST_F(MetalStateCaches, TheSeventeenthStateGrowsTheTableAndEarlierObjectsStay)
{
    const auto& raster = Device().GetStateCaches().raster;
    const size_t before = raster.GetEntryCount();
    ASSERT_EQ(0u, before);
    std::vector<const DeviceRasterState*> made;
    for (int32_t i = 0; i < 17; ++i)
    {
        GfxRasterState state;
        state.depthBias = i;
        made.push_back(Device().CreateRasterState(state));
        EXPECT_EQ(i < 16 ? 32u : 64u, raster.GetBucketCount()) << i;
    }
    for (int32_t i = 0; i < 17; ++i)
    {
        GfxRasterState state;
        state.depthBias = i;
        EXPECT_EQ(made[i], Device().CreateRasterState(state));
        EXPECT_EQ(i, made[i]->sourceState.depthBias);
    }
    EXPECT_EQ(17u, raster.GetEntryCount());
}

TEST_F(MetalStateCaches, BindingAnotherStateMarksItsFlagAndTheSameOneDoesNot)
{
    GfxDeviceMetalBase& device = Device();
    GfxRasterState rasterDescription;
    const DeviceRasterState* raster = device.CreateRasterState(rasterDescription);
    const DeviceDepthState* depth = device.CreateDepthState(GfxDepthState());
    const DeviceStencilState* stencil = device.CreateStencilState(GfxStencilState());
    device.SetRasterState(raster);
    device.SetDepthState(depth);
    device.SetStencilState(stencil, 3);
    device.SetUserBackfaceMode(false);
    device.SetForceCullMode(-1);
    device.SetWireframe(false);
    device.SetNormalizationBackface(false);

    struct Case
    {
        const char* name;
        void (*change)(GfxDeviceMetalBase& device, const DeviceRasterState* raster, const DeviceDepthState* depth, const DeviceStencilState* stencil);
        bool raster;
        bool depthStencil;
    };
    const Case cases[] = {
        {"same raster", [](GfxDeviceMetalBase& d, const DeviceRasterState* r, const DeviceDepthState*, const DeviceStencilState*) { d.SetRasterState(r); }, false, false},
        {"same depth", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState* z, const DeviceStencilState*) { d.SetDepthState(z); }, false, false},
        {"same stencil and reference", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState* s) { d.SetStencilState(s, 3); }, false, false},
        {"stencil reference", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState* s) { d.SetStencilState(s, 4); }, false, true},
        {"no raster", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState*) { d.SetRasterState(nullptr); }, true, false},
        {"no depth", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState*) { d.SetDepthState(nullptr); }, false, true},
        {"same backface", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState*) { d.SetUserBackfaceMode(false); }, false, false},
        {"user backface", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState*) { d.SetUserBackfaceMode(true); }, true, true},
        {"forced cull", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState*) { d.SetForceCullMode(kCullFront); }, true, false},
        {"same forced cull", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState*) { d.SetForceCullMode(kCullFront); }, false, false},
        {"wireframe", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState*) { d.SetWireframe(true); }, true, false},
        {"normalization backface", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState*) { d.SetNormalizationBackface(true); }, true, true},
        {"unchanged depth bias", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState*) { d.SetGlobalDepthBias(0.0f, 0.0f); }, true, false},
    };
    for (const Case& c : cases)
    {
        device.TakeRasterStateDirty();
        device.TakeDepthStencilStateDirty();
        c.change(device, raster, depth, stencil);
        EXPECT_EQ(c.raster, device.IsRasterStateDirty()) << c.name;
        EXPECT_EQ(c.depthStencil, device.IsDepthStencilStateDirty()) << c.name;
    }
}

TEST(MetalStateCodes, DepthTurnsRoundOnTheReversedRangeWhileStencilDoesNot)
{
    // Metal: 0 never, 1 less, 2 equal, 3 less-equal, 4 greater, 5 not-equal, 6 greater-equal, 7 always.
    const uint32_t depth[9] = {7, 0, 4, 2, 6, 1, 5, 3, 7};
    const uint32_t stencil[9] = {7, 0, 1, 2, 3, 4, 5, 6, 7};
    for (int32_t code = 0; code < 9; ++code)
    {
        EXPECT_EQ(depth[code], GetDepthCompareFunctionMetal(code)) << code;
        EXPECT_EQ(stencil[code], GetStencilCompareFunctionMetal(code)) << code;
    }
    EXPECT_EQ(7u, GetDepthCompareFunctionMetal(-3));
    EXPECT_EQ(7u, GetStencilCompareFunctionMetal(42));
}

TEST(MetalStateCodes, BlendFactorsCullModesAndWhichRecordsBlend)
{
    // Engine codes: destination colour (2), source alpha (5), one minus source alpha (10).
    EXPECT_EQ(6u, GetBlendFactorMetal(2));
    EXPECT_EQ(4u, GetBlendFactorMetal(5));
    EXPECT_EQ(5u, GetBlendFactorMetal(10));
    EXPECT_EQ(1u, GetBlendFactorMetal(11));
    EXPECT_EQ(0u, GetCullModeMetal(kCullOff));
    EXPECT_EQ(1u, GetCullModeMetal(kCullFront));
    EXPECT_EQ(2u, GetCullModeMetal(kCullBack));
    EXPECT_EQ(0u, GetCullModeMetal(7));

    GfxRenderTargetBlendState record;
    EXPECT_FALSE(IsBlendingRecordMetal(record));
    record.renderTargetWriteMask = 0x8;
    EXPECT_TRUE(IsBlendingRecordMetal(record));
    record = GfxRenderTargetBlendState();
    record.alphaOperation = 4;
    EXPECT_TRUE(IsBlendingRecordMetal(record));
}
} // namespace
