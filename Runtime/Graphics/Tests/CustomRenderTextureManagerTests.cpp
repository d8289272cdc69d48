// The custom render texture manager over test-double textures on the recording device: which
// faces and slices each pass activates (read from the device's render-target calls), the frame
// guard, repeated requests, the period, the restored target and the dependency order.
#include <gtest/gtest.h>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/CustomRenderTextureManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
class TestCustomTexture : public ICustomRenderTexture
{
public:
    RenderTexture& GetTexture() override { return *texture; }
    RenderTexture& GetCurrentTarget() override { return state.doubleBuffered ? *second : *texture; }
    CustomRenderTextureState& GetState() override { return state; }
    void FrameStep(float deltaTime) override
    {
        ++frameSteps;
        state.timeSinceLastUpdate += deltaTime + stepSeconds;
    }
    void RefreshMaterials() override { ++refreshes; }
    void CopySecondBufferToTexture() override { ++copies; }

    RenderTexture* texture = nullptr;
    RenderTexture* second = nullptr;
    CustomRenderTextureState state;
    float stepSeconds = 0.0f;
    int frameSteps = 0, refreshes = 0, copies = 0;
};

class CustomRenderTextures : public texturetest::RenderTextureTest
{
protected:
    static void SetUpTestSuite()
    {
        // The blit material needs the material class.
        SetUpTestModules({.modules = {"Graphics", "Misc", "Shaders"}});
        Texture::InitializeClass();
    }
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        m_Scope.caps.hasRenderToSlices = true;
    }

    RenderTexture* Make(int32_t dimension, int32_t depth = 1)
    {
        RenderTextureDesc desc;
        desc.width = 8;
        desc.height = 8;
        desc.dimension = dimension;
        desc.volumeDepth = depth;
        desc.depthFormat = 0;
        RenderTexture* texture = NewRenderTexture(desc);
        EXPECT_TRUE(texture->Create());
        return texture;
    }

    TestCustomTexture& Custom(int32_t dimension, int32_t depth = 1)
    {
        m_Custom.emplace_back(new TestCustomTexture);
        TestCustomTexture& custom = *m_Custom.back();
        custom.texture = Make(dimension, depth);
        custom.second = Make(dimension, depth);
        return custom;
    }

    // (face, slice) of each activation of the texture's colour surface since the last clear.
    std::vector<std::pair<int, int>> Activations(RenderTexture& texture)
    {
        const std::string surface = m_Scope.device.HandleOf(texture.GetColorSurface(), 'S');
        std::vector<std::pair<int, int>> targets;
        for (const std::string& line : texturetest::LinesOf(m_Scope.device, "SetRenderTargets"))
        {
            if (line.find("({" + surface + " ") == std::string::npos)
                continue;
            int face = 0, slice = 0;
            const size_t at = line.find(" face ");
            if (at != std::string::npos && std::sscanf(line.c_str() + at, " face %d slice %d", &face, &slice) == 2)
                targets.emplace_back(face, slice);
        }
        return targets;
    }

    texturetest::TextureDeviceScope m_Scope;
    CustomRenderTextureManager m_Manager;
    std::vector<std::unique_ptr<TestCustomTexture>> m_Custom;
};

TEST_F(CustomRenderTextures, TheFirstFrameStepMakesTheBlitMaterialAndASecondStepInTheFrameDoesNothing)
{
    // Without a time manager every step is in frame -1, the frame before the first.
    TestCustomTexture& custom = Custom(kTexDim2D);
    m_Manager.AddTexture(custom);
    m_Manager.UpdateAll(false);
    EXPECT_EQ(0, custom.frameSteps) << "frame -1 is the last frame at creation";
    EXPECT_FALSE(m_Manager.IsInitialized());
    m_Manager.UpdateAll(true);
    ASSERT_TRUE(m_Manager.IsInitialized());
    ASSERT_NE(nullptr, m_Manager.GetBlitMaterial());
    EXPECT_EQ(61u, m_Manager.GetBlitMaterial()->GetHideFlags());
    EXPECT_EQ(1u, m_Scope.device.CountCalls("CreateDepthState"));
    EXPECT_EQ(1, custom.frameSteps);
    m_Manager.RequestUpdate(custom, 1);
    m_Manager.UpdateAll(false);
    EXPECT_EQ(1, custom.frameSteps) << "same frame, not forced";
    EXPECT_EQ(0, custom.state.updateCount);
    m_Manager.UpdateAll(true);
    EXPECT_EQ(2, custom.frameSteps);
    EXPECT_EQ(1, custom.state.updateCount);
}

TEST_F(CustomRenderTextures, UpdatesActivateTheSlicesTheirShapeAsksFor)
{
    struct Case
    {
        int32_t dimension;
        int32_t depth;
        uint32_t faceMask;
        std::vector<CustomRenderTextureZone> zones;
        std::vector<std::pair<int, int>> targets;
    };
    CustomRenderTextureZone middle;
    middle.center = Vector4f(0.5f, 0.5f, 0.5f, 0);
    middle.size = Vector4f(1, 1, 0.5f, 0);
    const Case cases[] = {
        {kTexDim2D, 1, 0x3F, {}, {{-1, 0}}},
        {kTexDimCUBE, 1, 0x05, {}, {{0, 0}, {2, 0}}},
        {kTexDim3D, 4, 0x3F, {}, {{-1, 0}, {-1, 1}, {-1, 2}, {-1, 3}}},
        {kTexDim3D, 8, 0x3F, {middle}, {{-1, 2}, {-1, 3}, {-1, 4}, {-1, 5}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dimension * 100 + c.depth);
        TestCustomTexture& custom = Custom(c.dimension, c.depth);
        custom.state.cubeFaceMask = c.faceMask;
        for (const CustomRenderTextureZone& zone : c.zones)
            custom.state.zones.push_back(zone);
        m_Scope.device.ClearLines();
        m_Manager.RequestUpdate(custom, 1);
        m_Manager.UpdateAll(true);
        EXPECT_EQ(c.targets, Activations(*custom.texture));
        EXPECT_EQ(1, custom.state.updateCount);
    }
}

TEST_F(CustomRenderTextures, InitialisationDrawsEveryFaceIntoBothBuffers)
{
    TestCustomTexture& custom = Custom(kTexDimCUBE);
    custom.state.doubleBuffered = true;
    m_Manager.RequestInitialize(custom);
    m_Manager.RequestInitialize(custom);
    m_Manager.UpdateAll(true);
    const std::vector<std::pair<int, int>> faces = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
    EXPECT_EQ(faces, Activations(*custom.second)) << "the current target first";
    EXPECT_EQ(faces, Activations(*custom.texture)) << "then the texture itself, once per request";
}

TEST_F(CustomRenderTextures, EachRequestUpdatesOnceWithItsSecondBufferCopiedFirst)
{
    TestCustomTexture& custom = Custom(kTexDim2D);
    custom.state.doubleBuffered = true;
    m_Manager.RequestUpdate(custom, 3);
    m_Manager.UpdateAll(true);
    EXPECT_EQ(3, custom.state.updateCount);
    EXPECT_EQ(3, custom.copies);
    m_Manager.UpdateAll(true);
    EXPECT_EQ(3, custom.state.updateCount) << "requests are used up";

    custom.state.updateMode = 1;
    m_Manager.RequestUpdate(custom, 2);
    m_Manager.UpdateAll(true);
    EXPECT_EQ(3, custom.state.updateCount) << "a texture updated every frame takes no requests";
}

TEST_F(CustomRenderTextures, ATextureWithAPeriodWaitsUntilItHasPassed)
{
    TestCustomTexture& custom = Custom(kTexDim2D);
    custom.state.updateMode = 1;
    custom.state.updatePeriod = 0.5f;
    custom.stepSeconds = 0.2f;
    m_Manager.AddTexture(custom);
    m_Manager.AddUpdateEveryFrame(custom);
    std::vector<int> counts;
    for (int frame = 0; frame < 6; ++frame)
    {
        m_Manager.UpdateAll(true);
        counts.push_back(custom.state.updateCount);
    }
    // 0.2, 0.4, 0.6 (update), 0.2, 0.4, 0.6 (update).
    EXPECT_EQ((std::vector<int>{0, 0, 1, 1, 1, 2}), counts);
}

TEST_F(CustomRenderTextures, TheTargetActiveBeforeAPassIsActiveAgain)
{
    RenderTexture* outer = Make(kTexDim2D);
    for (RenderTexture* before : {outer, static_cast<RenderTexture*>(nullptr)})
    {
        TestCustomTexture& custom = Custom(kTexDimCUBE);
        ASSERT_TRUE(RenderTexture::SetActive(before));
        m_Manager.RequestInitialize(custom);
        m_Manager.RequestUpdate(custom, 1);
        m_Manager.UpdateAll(true);
        EXPECT_EQ(before, RenderTexture::GetActive());
    }
}

TEST_F(CustomRenderTextures, MaterialRefreshesRunOnceAtTheNextFrameStep)
{
    TestCustomTexture& custom = Custom(kTexDim2D);
    m_Manager.AddMaterialChanged(custom);
    m_Manager.UpdateAll(true);
    EXPECT_EQ(1, custom.refreshes);
    m_Manager.UpdateAll(true);
    EXPECT_EQ(1, custom.refreshes);
}

TEST_F(CustomRenderTextures, TheDependencyOrderPutsTexturesAfterWhatTheyRead)
{
    TestCustomTexture& a = Custom(kTexDim2D);
    TestCustomTexture& b = Custom(kTexDim2D);
    TestCustomTexture& c = Custom(kTexDim2D);
    TestCustomTexture& d = Custom(kTexDim2D);
    // a reads b, b reads c, d reads nothing.
    a.state.dependencies.push_back(b.texture->GetInstanceID());
    b.state.dependencies.push_back(c.texture->GetInstanceID());
    c.state.dependencies.push_back(999999);
    dynamic_array<ICustomRenderTexture*> list(MemLabelIdentifier::DynamicArray);
    for (ICustomRenderTexture* texture : {static_cast<ICustomRenderTexture*>(&a), static_cast<ICustomRenderTexture*>(&b),
             static_cast<ICustomRenderTexture*>(&c), static_cast<ICustomRenderTexture*>(&d)})
        list.push_back(texture);
    SortCustomRenderTexturesByDependency(list);
    ASSERT_EQ(4u, list.size());
    EXPECT_EQ(&d, list[0]) << "no dependencies first";
    EXPECT_EQ(&c, list[1]);
    EXPECT_EQ(&b, list[2]);
    EXPECT_EQ(&a, list[3]);

    // A cycle still keeps every texture.
    c.state.dependencies.push_back(a.texture->GetInstanceID());
    SortCustomRenderTexturesByDependency(list);
    EXPECT_EQ(4u, list.size());
}
} // namespace
