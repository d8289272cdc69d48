#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/Shaders/RenderStateOverride.h"
#include "Runtime/Shaders/ShaderBindings.h"

namespace
{
// Distinct fake state objects: only their addresses matter to the override.
char s_FakeStates[16];

template<typename T>
const T* Fake(int n)
{
    return reinterpret_cast<const T*>(&s_FakeStates[n]);
}

PassStateObjects PassStates()
{
    PassStateObjects states;
    states.key = 77;
    states.blendState = Fake<DeviceBlendState>(0);
    states.depthState = Fake<DeviceDepthState>(1);
    states.rasterState = Fake<DeviceRasterState>(2);
    states.stencilState = Fake<DeviceStencilState>(3);
    return states;
}

RenderStateOverride OverrideWithMask(uint32_t mask)
{
    RenderStateOverride o;
    o.blendState = Fake<DeviceBlendState>(10);
    o.depthState = Fake<DeviceDepthState>(11);
    o.rasterState = Fake<DeviceRasterState>(12);
    o.stencilState = Fake<DeviceStencilState>(13);
    o.stencilRef = 9;
    o.mask = mask;
    return o;
}

class RecordingDevice : public GfxDeviceRecorder
{
public:
    void SetBlendState(const DeviceBlendState* s) override { calls.push_back("blend " + Name(s)); }
    void SetRasterState(const DeviceRasterState* s) override { calls.push_back("raster " + Name(s)); }
    void SetDepthState(const DeviceDepthState* s) override { calls.push_back("depth " + Name(s)); }
    void SetStencilState(const DeviceStencilState* s, int32_t ref) override { calls.push_back("stencil " + Name(s) + " " + std::to_string(ref)); }
    void SetStencilRef(int32_t ref) override
    {
        calls.push_back("ref " + std::to_string(ref));
        GfxDevice::SetStencilRef(ref);
    }

    std::vector<std::string> calls;

private:
    static std::string Name(const void* p) { return std::to_string(static_cast<const char*>(p) - s_FakeStates); }
};
}

TEST(RenderStateOverride, EachMaskBitReplacesItsState)
{
    const struct
    {
        uint32_t mask;
        int blend, depth, raster, stencil, ref;
    } rows[] = {
        {0, 0, 1, 2, 3, 5},
        {1, 10, 1, 2, 3, 5},
        {2, 0, 1, 12, 3, 5},
        {4, 0, 11, 2, 3, 5},
        {8, 0, 1, 2, 13, 9},
        {9, 10, 1, 2, 13, 9},
        {15, 10, 11, 12, 13, 9},
        {16, 0, 1, 2, 3, 5},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.mask);
        PassStateObjects states = PassStates();
        int32_t ref = 5;
        ApplyRenderStateOverride(OverrideWithMask(row.mask), states, ref);
        EXPECT_EQ(77, states.key) << "the leading value is never touched";
        EXPECT_EQ(Fake<DeviceBlendState>(row.blend), states.blendState);
        EXPECT_EQ(Fake<DeviceDepthState>(row.depth), states.depthState);
        EXPECT_EQ(Fake<DeviceRasterState>(row.raster), states.rasterState);
        EXPECT_EQ(Fake<DeviceStencilState>(row.stencil), states.stencilState);
        EXPECT_EQ(row.ref, ref);
    }
}

TEST(RenderStateOverride, PassApplicationBindsTheStatesInOrder)
{
    RecordingDevice device;
    ApplyPassRenderState(device, PassStates(), 5, true, nullptr);
    EXPECT_EQ((std::vector<std::string>{"blend 0", "depth 1", "raster 2", "stencil 3 5"}), device.calls);

    device.calls.clear();
    const RenderStateOverride o = OverrideWithMask(9);
    ApplyPassRenderState(device, PassStates(), 5, false, &o);
    EXPECT_EQ((std::vector<std::string>{"blend 10", "depth 1", "raster 2", "ref 9"}), device.calls) << "without a stencil state only the reference";
    EXPECT_EQ(9, device.GetStencilRef());
}

TEST(ShaderPropertyToID, ManagedNamesGiveTheInternedIdAndNullGivesMinusOne)
{
    EXPECT_EQ(-1, PropertyToIdFromScriptingString(nullptr));
    const FastPropertyName mainTex("_MainTex");
    EXPECT_EQ(mainTex.index, PropertyToIdFromScriptingString(ScriptingStringNew("_MainTex")));
    const int32_t other = PropertyToIdFromScriptingString(ScriptingStringNew("_Tint\xC3\xA9"));
    EXPECT_NE(mainTex.index, other);
    EXPECT_EQ(FastPropertyName("_Tint\xC3\xA9").index, other) << "non-ASCII names go through UTF-8";
    EXPECT_EQ(reinterpret_cast<const void*>(&PropertyToIdFromScriptingString), FindScriptingInternalCall("KestuEngine.Shader::PropertyToID"));
}
