// The run-time shader's rules that need no drawing: variant scoring, queue texts, state
// conversion (shadow-caster bias, stencil faces, clamps) and the state key, on the recording
// device.
#include <gtest/gtest.h>
#include <xxhash.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Serialized/SerializedPass.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"

namespace
{
ShaderKeywordSet Keywords(std::initializer_list<ShaderKeyword> keywords)
{
    ShaderKeywordSet set;
    for (ShaderKeyword keyword : keywords)
        set.Enable(keyword);
    return set;
}
} // namespace

TEST(VariantSelection, BestVariantScoresMatchesAgainstSixteenTimesTheExtras)
{
    constexpr ShaderKeyword A = 40, B = 41, C = 42;
    struct Case
    {
        ShaderKeywordSet requested;
        std::vector<ShaderKeywordSet> variants;
        std::vector<ShaderKeywordSet> excluded;
        int32_t expected;
    };
    const Case cases[] = {
        {Keywords({A, B}), {Keywords({A}), Keywords({A, B}), Keywords({A, B, C})}, {}, 1}, // scores 1, 2, -14
        {Keywords({}), {Keywords({A}), Keywords({})}, {}, 1},                             // -16, 0
        {Keywords({A}), {Keywords({B}), Keywords({C})}, {}, 0},                           // ties keep the first
        {Keywords({A, B}), {Keywords({A}), Keywords({A, B})}, {Keywords({A, B})}, 0},     // the best one excluded
        {Keywords({A}), {Keywords({A})}, {Keywords({A})}, -1},                            // everything excluded
        {Keywords({A}), {}, {}, -1},
        {Keywords({200}), {Keywords({}), Keywords({200})}, {}, 1},                        // the last word counts too
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ShaderLab::FindBestVariant(c.requested, c.variants.data(), int32_t(c.variants.size()), c.excluded.data(),
                                  int32_t(c.excluded.size())));
}

TEST(RuntimeShaderBuild, QueueTextsNameABaseAndAnOffset)
{
    struct Case
    {
        const char* text;
        bool defined;
        int32_t queue;
    };
    const Case cases[] = {
        {"Transparent+10", true, 3010}, {"geometry-20", true, 1980}, {"Overlay", true, 4000}, {"AlphaTest 5", true, 2455},
        {"Background", true, 1000},     {"Overlay+", false, 0},      {"Opaque", false, 0},    {"Geometry+x", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases)
    {
        int32_t queue = -7;
        EXPECT_EQ(c.defined, ShaderLab::ParseRenderQueue(c.text, queue)) << c.text;
        if (c.defined)
            EXPECT_EQ(c.queue, queue) << c.text;
    }
}

class PassRenderState : public testing::Test
{
protected:
    PassRenderState() : m_Device(kGfxRendererOpenGLES3x) { SetGfxDevice(&m_Device); }
    ~PassRenderState() override { SetGfxDevice(nullptr); }
    GfxDeviceRecorder& Device() { return m_Device; }

    GfxDeviceRecorder m_Device;
};

TEST_F(PassRenderState, ShadowCasterBiasOfOneIsDroppedOnlyInShadowCasterPasses)
{
    const BuiltinShaderTags& tags = GetBuiltinShaderTags();
    for (const bool shadowCaster : {true, false})
    {
        SerializedShaderState serialized;
        serialized.offsetFactor = SerializedShaderFloatValue(1.0f);
        serialized.offsetUnits = SerializedShaderFloatValue(1.0f);
        if (shadowCaster)
            serialized.m_Tags.Set(tags.lightMode, tags.shadowCaster);
        ShaderLab::ShaderState state;
        dynamic_array<FastPropertyName> names(MemLabelIdentifier::TempAlloc);
        ShaderLab::ConvertShaderState(serialized, state, names);
        EXPECT_EQ(shadowCaster ? 0.0f : 1.0f, state.offsetFactor.value);
        EXPECT_EQ(shadowCaster ? 0.0f : 1.0f, state.offsetUnits.value);
        // The global values' objects exist from the start.
        EXPECT_EQ(1, state.GetStateObjectCount());
    }
}

TEST_F(PassRenderState, StencilFacesFollowTheCullModeAndValuesAreClamped)
{
    ShaderLab::ShaderState state;
    state.cull = ShaderLab::FloatValue(2.0f);
    state.stencilOp.compare = ShaderLab::FloatValue(3.0f); // general: equal, replace
    state.stencilOp.pass = ShaderLab::FloatValue(2.0f);
    state.stencilOpBack.compare = ShaderLab::FloatValue(5.0f);
    state.stencilOpBack.pass = ShaderLab::FloatValue(1.0f);
    state.depthTest = ShaderLab::FloatValue(12.0f);
    state.blend[0].colorMask.name = FastPropertyName("_TestMask");
    ShaderPropertySheet sheet;
    sheet.SetFloat(FastPropertyName("_TestMask"), std::numeric_limits<float>::quiet_NaN());
    const PassStateObjects objects = state.CreateStateObjects(Device(), &sheet, nullptr);
    ASSERT_NE(nullptr, objects.stencilState);
    const GfxStencilState& stencil = objects.stencilState->sourceState;
    EXPECT_TRUE(stencil.stencilEnabled);
    EXPECT_EQ(CompareFunction(3), stencil.stencilFunction[0]);
    EXPECT_EQ(2, stencil.stencilPassOperation[0]);
    EXPECT_EQ(CompareFunction(5), stencil.stencilFunction[1]);
    EXPECT_EQ(1, stencil.stencilPassOperation[1]);
    EXPECT_EQ(CompareFunction(8), objects.depthState->sourceState.depthFunction);
    EXPECT_EQ(0, objects.blendState->sourceState.renderTarget[0].renderTargetWriteMask);
    EXPECT_EQ(kCullBack, objects.rasterState->sourceState.cullMode);
}

TEST_F(PassRenderState, StateKeyHashesTheUsedFloatsBitPatterns)
{
    dynamic_array<FastPropertyName> names(MemLabelIdentifier::TempAlloc);
    EXPECT_EQ(0, ShaderLab::ComputeStateKey(names, nullptr, nullptr));
    names.push_back(FastPropertyName("_TestSrc"));
    names.push_back(FastPropertyName("_TestDst"));
    ShaderPropertySheet sheet;
    sheet.SetFloat(names[0], 5.0f);
    sheet.SetFloat(names[1], 10.0f);
    const float values[2] = {5.0f, 10.0f};
    EXPECT_EQ(int32_t(XXH32(values, sizeof(values), 0x8F37154Bu)), ShaderLab::ComputeStateKey(names, &sheet, nullptr));
}
