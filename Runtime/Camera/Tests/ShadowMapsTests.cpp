// Lights' shadows on the recording device: the shared light data's derived values and copies,
// the shadow map's size, splits and tiling, the planning job's projections and split masks, the
// map's drawing (render jobs, light events, scissor, caster order and biases), the screen-space
// cascade constants and filter choice, and the forward loop's shadow records and shader values.
// Expected values come from the maths (projections, decode curve, fractions), not from earlier
// runs.
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/CubemapFaceBasis.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Camera/Lighting/ShadowCulling.h"
#include "Runtime/Camera/Lighting/ShadowMapCache.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Camera/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/Camera/RenderLoops/ShadowMapRendering.h"
#include "Runtime/Camera/RenderLoops/ShadowMaps.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/DrawBatcherTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace shadowmapstest
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// "<event>:<bit>" for each light-event buffer that ran, in order.
std::vector<std::string>& EventLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

class EventBuffer : public RenderingCommandBuffer
{
public:
    explicit EventBuffer(std::string name) : RenderingCommandBuffer(MemLabelIdentifier::Renderer, name.c_str()), m_Name(std::move(name)) {}
    void Execute(ShaderPassContext& passContext, RenderNodeQueue&, uint32_t, int32_t) override
    {
        EventLog().push_back(m_Name);
        EXPECT_EQ(1, passContext.applyStencil);
    }

private:
    std::string m_Name;
};

// One buffer per light event and mask bit 0 to 10: a call with a mask runs the buffers of its
// bits, so the log spells out every call's mask.
void AttachEventBuffers(SharedLightData& light)
{
    for (int32_t event = 0; event < kLightEventCount; ++event)
        for (int32_t bit = 0; bit <= 10; ++bit)
        {
            EventBuffer* buffer = KESTU_NEW(EventBuffer, MemLabelIdentifier::Renderer, std::to_string(event) + ":" + std::to_string(bit));
            light.m_CommandBuffers.AddCommandBuffer(event, buffer, 1 << bit);
            buffer->Release();
        }
}

std::vector<std::string> Calls(std::initializer_list<std::pair<int32_t, int32_t>> events)
{
    std::vector<std::string> out;
    for (const auto& e : events)
        for (int32_t bit = 0; bit <= 10; ++bit)
            if ((e.second >> bit) & 1)
                out.push_back(std::to_string(e.first) + ":" + std::to_string(bit));
    return out;
}

Vector4f BuiltinVector(const char* name)
{
    int32_t index = -1;
    EXPECT_TRUE(BuiltinPropertyNameIndex::FindVector(name, &index)) << name;
    return GetGfxDevice()->GetBuiltinParamValues().vectors[index];
}

void SetBuiltinVector(const char* name, const Vector4f& value)
{
    int32_t index = -1;
    ASSERT_TRUE(BuiltinPropertyNameIndex::FindVector(name, &index)) << name;
    GetGfxDevice()->GetBuiltinParamValues().vectors[index] = value;
}

// The light's forward axis along forward (unit length), at the position.
void PlaceLight(SharedLightData& light, const Vector3f& position, const Vector3f& forward)
{
    const Vector3f up = std::fabs(forward.y) > 0.99f ? Vector3f(1, 0, 0) : Vector3f(0, 1, 0);
    const Vector3f right = Normalize(Cross(up, forward));
    light.m_LocalToWorld.SetAxesAndPosition(position, right, Cross(forward, right), forward);
    InvertMatrix4x4Full(light.m_LocalToWorld, light.m_WorldToLocal);
}

Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& p)
{
    Vector3f out;
    for (int r = 0; r < 3; ++r)
        (&out.x)[r] = m.Get(r, 0) * p.x + m.Get(r, 1) * p.y + m.Get(r, 2) * p.z + m.Get(r, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    return out / w;
}

// The recorder as the device, a temporary pool, caster shaders and nodes, and lights, over the
// camera module.
const TestModules kShadowTestModules = {.modules = {"Camera", "Transform", "GI", "Shaders"}, .gameObjects = true, .activeScene = true, .registerModules = true};

class ShadowTest : public cameratest::CameraTest
{
protected:
    const TestModules& Modules() const override { return kShadowTestModules; }
    void SetUp() override
    {
        CameraTest::SetUp();
        m_SavedCaps = GetGraphicsCaps();
        // Depth and shadow-map render textures, as the OpenGL ES 3 device has them.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasDepthTextures = caps.hasNativeShadowMaps = caps.hasShadowSamplers = true;
        caps.formatUsages[GetGraphicsFormatForRenderTextureFormat(kRTFormatShadowmap, false)] |= 1u << kFormatUsageRender;
        SetGfxDevice(&m_Device);
        m_MadePool = !RenderBufferManagerExists();
        if (m_MadePool)
            CreateRenderBufferManager();
        EventLog().clear();
        batchertest::DrawLog().clear();
        m_Saved = GetQualitySettings().GetCurrent();
    }
    void TearDown() override
    {
        GetQualitySettings().GetCurrent() = m_Saved;
        m_Headers.clear();
        for (SharedLightData* light : m_Lights)
            light->Release();
        for (SharedMaterialData* material : m_Materials)
            material->Release();
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        if (m_MadePool)
            DestroyRenderBufferManager();
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
        CameraTest::TearDown();
    }

    SharedLightData& MakeLight(int32_t type, const Vector3f& position, const Vector3f& forward)
    {
        SharedLightData* light = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
        light->m_Type = type;
        light->m_ShadowType = 1;
        PlaceLight(*light, position, forward);
        light->Precalc();
        m_Lights.push_back(light);
        return *light;
    }

    // A shader whose sub-shaders have the light modes; a material of it.
    SharedMaterialData* MakeMaterial(std::initializer_list<const char*> lightModes)
    {
        const SerializedShader base = batchertest::OnePassShader(std::string(), 0x1);
        SerializedShader form;
        form.m_Name.assign("Test/Shadows");
        form.m_PropInfo = base.m_PropInfo;
        SerializedSubShader subShader;
        for (const char* mode : lightModes)
        {
            SerializedPass pass = base.m_SubShaders[0].m_Passes[0];
            pass.m_State.m_Tags.Set(GetBuiltinShaderTags().lightMode, GetShaderTagID(mode));
            subShader.m_Passes.push_back(pass);
        }
        form.m_SubShaders.push_back(subShader);
        Shader* shader = batchertest::BuildShader(form);
        m_Objects.push_back(shader);
        SharedMaterialData* material = KESTU_NEW(SharedMaterialData, MemLabelIdentifier::Material, MemLabelIdentifier::Material);
        material->shader = shader;
        material->materialInstanceID = int32_t(m_Materials.size()) + 1;
        m_Materials.push_back(material);
        return material;
    }

    // A planned header for the light with the camera's shadow view, holding its own reference.
    ShadowMapJobHeader& MakeHeader(SharedLightData& light, const ShadowCullData& camera)
    {
        const MinMaxAABB bounds(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
        ShadowMapJobHeader* header = KESTU_NEW(ShadowMapJobHeader, MemLabelIdentifier::TempJobAlloc, MemLabelIdentifier::TempJobAlloc, light, bounds);
        header->cameraData = camera;
        const ShadowSplits splits = ComputeShadowSplits(light.m_Type, camera.orthographic, false, GetQualitySettings().GetCurrent(), camera.nearClip, camera.shadowDistance);
        std::copy(std::begin(splits.distances), std::end(splits.distances), header->splitDistances);
        std::copy(std::begin(splits.fractions), std::end(splits.fractions), header->splitFractions);
        header->cascadeCount = splits.cascadeCount;
        m_Headers.emplace_back(header);
        return *header;
    }

    // A logging caster node of the queue with the material in each slot.
    RenderNode& AddNode(RenderNodeQueue& queue, const AABB& bounds, std::initializer_list<SharedMaterialData*> materials, RendererType type = RendererType(1))
    {
        const int32_t index = int32_t(queue.GetNodes().size());
        RenderNode& node = queue.GetNodes().push_back();
        batchertest::MakeLoggingNode(node, index + 1);
        node.rendererData.Init(type);
        node.rendererData.worldAABB = bounds;
        node.runFlags = 0;
        m_Slots.emplace_back();
        for (SharedMaterialData* material : materials)
        {
            material->AddRef();
            m_Slots.back().push_back(RenderNodeMaterial{material, -1});
        }
        node.materials = m_Slots.back().data();
        node.materialCount = int32_t(materials.size());
        node.probeVolumeIndex = RenderNode::kNoProbe;
        return node;
    }

    // The shadow view of a camera at the position looking along +z (orthographic of size 5 when
    // asked), culled with the current quality level.
    ShadowCullData CameraView(const Vector3f& position, bool orthographic)
    {
        Camera& camera = MakeCamera("Shadow", position);
        camera.SetOrthographic(orthographic);
        CullResults results;
        GetRenderManager().SetCurrentCameraAndStack(&camera, nullptr);
        camera.Cull(results);
        WaitForCullingJobs(results);
        EXPECT_NE(nullptr, results.shadowCullingData);
        return results.shadowCullingData != nullptr ? *results.shadowCullingData : ShadowCullData();
    }

    struct HeaderRelease
    {
        void operator()(ShadowMapJobHeader* header) const { header->Release(); }
    };

    GfxDeviceRecorder m_Device;
    GraphicsCaps m_SavedCaps;
    QualitySetting m_Saved;
    bool m_MadePool = false;
    std::vector<SharedLightData*> m_Lights;
    std::vector<SharedMaterialData*> m_Materials;
    std::vector<Object*> m_Objects;
    std::vector<std::vector<RenderNodeMaterial>> m_Slots;
    std::vector<std::unique_ptr<ShadowMapJobHeader, HeaderRelease>> m_Headers;
};

// The suites hold the fixture under their own names.
#define SHADOW_TEST(suite, name) GTEST_TEST_(suite, name, ShadowTest, ::testing::internal::GetTypeId<ShadowTest>())

// --- shared light data ---

// Linear intensity decodes each channel (1 exactly to 1, 2 to 2^2.2) and multiplies; gamma
// intensity decodes the product, so 0.5 x 2 is exactly 1 and the colour temperature is left out.
SHADOW_TEST(SharedLightData, FinalColourDecodesTheChannelsOrTheProduct)
{
    SharedLightData light(MemLabelIdentifier::Renderer);
    light.m_Color = ColorRGBAf(1.0f, 2.0f, 0.5f, 0.25f);
    light.m_Intensity = 1.0f;
    light.ComputeFinalColor(1);
    EXPECT_EQ(1.0f, light.m_FinalColor.r);
    EXPECT_NEAR(4.5947934f, light.m_FinalColor.g, 2e-6f);
    EXPECT_NEAR(std::pow((0.5 + 0.055) / 1.055, 2.4), light.m_FinalColor.b, 1e-6);
    EXPECT_EQ(0.25f, light.m_FinalColor.a);

    light.m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    light.m_Intensity = 2.0f;
    light.m_UseColorTemperature = true;
    light.m_ColorTemperature = 1500.0f;
    light.ComputeFinalColor(0);
    EXPECT_EQ(1.0f, light.m_FinalColor.r);
    EXPECT_EQ(1.0f, light.m_FinalColor.a);
    // Under linear intensity the temperature tints the light.
    light.ComputeFinalColor(1);
    EXPECT_NE(light.m_FinalColor.r, light.m_FinalColor.b);
}

SHADOW_TEST(SharedLightData, PrecalcDerivesTheSpotTermsAndTheAreaRange)
{
    SharedLightData light(MemLabelIdentifier::Renderer);
    light.m_SpotAngle = 90.0f;
    const struct
    {
        float intensity;
        Vector2f size;
        float range;
    } cases[] = {{0.005f, Vector2f(2, 1), 0.0f}, {0.001f, Vector2f(2, 1), 0.0f}, {1.0f, Vector2f(2, 1), std::sqrt(199.0f)}, {1.0f, Vector2f(1, 4), 2.0f * std::sqrt(199.0f)}};
    for (const auto& c : cases)
    {
        light.m_Intensity = c.intensity;
        light.m_AreaSize = c.size;
        light.Precalc();
        EXPECT_NEAR(1.0f, light.m_CotanHalfSpotAngle, 1e-6f);
        EXPECT_NEAR(1.4142136f, light.m_InvCosHalfSpotAngle, 1e-6f);
        EXPECT_NEAR(c.range, light.m_AreaRange, 1e-4f) << c.intensity;
    }
}

// A copy holds one reference of its own, a reference to the falloff table, copies of the
// command buffers and of the optional block; a record without the block copies none.
SHADOW_TEST(SharedLightData, ACopyOwnsItsBlockBuffersAndTableReference)
{
    SharedLightData* source = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
    KestuInputLightFalloffTable* table = KESTU_NEW(KestuInputLightFalloffTable, MemLabelIdentifier::GI);
    source->m_GIInput.SetFalloffTable(table);
    source->m_ShadowBias = 0.125f;
    source->AddRef();
    {
        SharedLightData* copy = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, *source);
        EXPECT_EQ(1, copy->GetRefCount());
        EXPECT_EQ(nullptr, copy->GetOptionalBlock());
        EXPECT_EQ(0.125f, copy->m_ShadowBias);
        EXPECT_EQ(3, table->GetRefCount());
        copy->Release();
        EXPECT_EQ(2, table->GetRefCount());
    }
    uint8_t* block = static_cast<uint8_t*>(source->GetOrCreateOptionalBlock());
    for (size_t i = 0; i < SharedLightData::kOptionalBlockSize; ++i)
        block[i] = uint8_t(i * 3);
    RenderingCommandBuffer* buffer = KESTU_NEW(RenderingCommandBuffer, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer, "Shadow");
    source->m_CommandBuffers.AddCommandBuffer(kLightEventBeforeShadowMap, buffer, kShadowMapPassAll);
    SharedLightData* copy = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, *source);
    const uint8_t* copied = static_cast<const uint8_t*>(copy->GetOptionalBlock());
    ASSERT_NE(nullptr, copied);
    EXPECT_NE(block, copied);
    EXPECT_EQ(0, std::memcmp(block, copied, SharedLightData::kOptionalBlockSize));
    ASSERT_EQ(1u, copy->m_CommandBuffers.GetCommandBufferCount());
    EXPECT_NE(buffer, copy->m_CommandBuffers.GetCommandBuffers(kLightEventBeforeShadowMap)[0]);
    copy->Release();
    buffer->Release();
    table->Release();
    source->Release();
    source->Release();
}

// A light following a scaled transform takes its rotation and position without the scale, and
// its derived values with them.
SHADOW_TEST(SharedLightData, ALightsMoveSetsTheTransformWithoutScaleAndPrecalculates)
{
    const char* const components[] = {"Transform", nullptr};
    GameObject* object = CreateGameObjectWithComponents("Light", components);
    Transform& transform = *object->QueryTransform();
    transform.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    transform.SetRotation(Quaternionf(0.0f, std::sin(0.5f), 0.0f, std::cos(0.5f)));
    transform.SetLocalScale(Vector3f(4.0f, 4.0f, 4.0f));
    SharedLightData* data = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
    data->m_SpotAngle = 60.0f;
    {
        Light light(data);
        light.SetTransform(&transform);
        light.UpdateTransformData();
        const SharedLightData& moved = light.GetLightData();
        const Matrix4x4f expected = transform.GetLocalToWorldMatrixNoScale();
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(expected.m_Data[i], moved.m_LocalToWorld.m_Data[i], 1e-6f) << i;
        EXPECT_NEAR(1.0f, Magnitude(moved.GetDirection()), 1e-5f);
        EXPECT_NEAR(1.0f / std::tan(0.5236f), moved.m_CotanHalfSpotAngle, 1e-3f);
        EXPECT_EQ(moved.m_Range, moved.m_LightRecord.range);
    }
    DestroyObjectHighLevel(object);
}

// --- shadow map sizes, splits and tiling ---

SHADOW_TEST(ShadowMapSize, SidesFollowTheViewportTheLightsShareAndTheLimits)
{
    const struct
    {
        const char* name;
        float memory;
        uint32_t maxCube;
        int32_t type;
        float width, height;
        Vector2f share;
        int32_t shift, custom, expected;
    } cases[] = {
        // nextPow2(int(1136 x 3.8) = 4316) = 8192 before the shift and the limit.
        {"directional, small memory", 256, 2048, kLightDirectional, 1136, 640, {}, 0, 0, 2048},
        {"directional", 1024, 2048, kLightDirectional, 1136, 640, {}, 0, 0, 4096},
        {"directional shifted", 1024, 2048, kLightDirectional, 1136, 640, {}, 3, 0, 1024},
        {"directional minimum", 1024, 2048, kLightDirectional, 4, 4, {}, 0, 0, 32},
        {"spot on a tenth", 1024, 2048, kLightSpot, 1000, 1000, {0.1f, 0.1f}, 0, 0, 256},
        {"point on a tenth", 1024, 2048, kLightPoint, 1000, 1000, {0.1f, 0.1f}, 0, 0, 128},
        {"point minimum", 1024, 2048, kLightPoint, 10, 10, {0.1f, 0.1f}, 0, 0, 16},
        {"minimum over a small cube limit", 1024, 8, kLightPoint, 1000, 1000, {1, 1}, 0, 0, 16},
        {"custom", 256, 2048, kLightDirectional, 1136, 640, {}, 3, 700, 1024},
        // A custom side takes its power of two whatever the memory or the usual limits, up to
        // what the device makes (16384 render textures, the cube limit for point lights).
        {"custom above 16384", 256, 2048, kLightSpot, 1136, 640, {}, 0, 16385, 16384},
        {"custom at the device's side", 256, 2048, kLightDirectional, 1136, 640, {}, 0, 16384, 16384},
        {"custom point", 1024, 2048, kLightPoint, 1000, 1000, {1, 1}, 0, 3000, 2048},
        {"custom point, cube limit not a power of two", 1024, 3000, kLightPoint, 1000, 1000, {1, 1}, 0, 3000, 2048},
        {"area", 1024, 2048, kLightRectangle, 1136, 640, {}, 0, 0, 128},
        {"no number", 1024, 2048, kLightSpot, std::numeric_limits<float>::quiet_NaN(), 10, {1, 1}, 0, 0, 16},
    };
    for (const auto& c : cases)
    {
        GraphicsCaps caps;
        caps.videoMemoryMB = c.memory;
        caps.maxRenderTextureSize = 16384;
        caps.maxCubeMapSize = c.maxCube;
        EXPECT_EQ(c.expected, CalculateShadowMapSize(caps, c.width, c.height, c.type, c.share, c.shift, c.custom)) << c.name;
    }
    // A device whose render textures reach 32768 gets the next power of two of a custom 16385.
    GraphicsCaps large;
    large.maxRenderTextureSize = 32768;
    EXPECT_EQ(32768, CalculateShadowMapSize(large, 1136, 640, kLightDirectional, Vector2f(), 0, 16385));
}

SHADOW_TEST(ShadowMapSize, MaximumsByLightTypeMemoryAndCustomResolution)
{
    GraphicsCaps caps;
    caps.maxRenderTextureSize = 8192;
    caps.maxCubeMapSize = 32768;
    const struct
    {
        float memory;
        int32_t type, custom, shift, expected;
    } cases[] = {
        {480, kLightSpot, 0, 0, 2048},     {479, kLightSpot, 0, 0, 1024},        {256, kLightSpot, 1, 0, 8192},
        {480, kLightDirectional, 0, 0, 4096}, {480, kLightDirectional, 0, 1, 2048}, {256, kLightDirectional, 0, 0, 2048},
        {256, kLightDirectional, 0, 2, 1024}, {256, kLightDirectional, 5, 2, 8192}, {480, kLightPoint, 0, 0, 1024},
        {256, kLightPoint, 0, 0, 512},     {256, kLightPoint, 9, 0, 16384},      {256, kLightDisc, 0, 0, 16384},
    };
    for (const auto& c : cases)
    {
        caps.videoMemoryMB = c.memory;
        EXPECT_EQ(c.expected, GetShadowMapMaxSize(caps, c.type, c.custom, c.shift)) << c.type << " " << c.memory << " " << c.shift;
    }
}

SHADOW_TEST(ShadowMapSize, SplitsLieAtTheCascadeFractionsOfTheShadowedRange)
{
    QualitySetting quality;
    quality.shadowCascade4Split = Vector3f(0.067f, 0.2f, 0.467f);
    quality.shadowCascades = 4;
    const ShadowSplits four = ComputeShadowSplits(kLightDirectional, false, true, quality, 0.3f, 150.0f);
    ASSERT_EQ(4, four.cascadeCount);
    const float expected[5] = {0.3f, 10.33f, 30.24f, 70.21f, 150.0f};
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(expected[k], four.distances[k], 0.005f) << k;

    quality.shadowCascades = 2;
    const ShadowSplits two = ComputeShadowSplits(kLightDirectional, false, true, quality, 0.3f, 150.0f);
    ASSERT_EQ(2, two.cascadeCount);
    EXPECT_FLOAT_EQ(quality.shadowCascade2Split, two.fractions[1]);
    EXPECT_FLOAT_EQ(two.distances[2] * 1.01f, two.distances[3]);
    EXPECT_FLOAT_EQ(two.distances[3] * 1.01f, two.distances[4]);
    EXPECT_FLOAT_EQ(1.01f, two.fractions[3]);
    EXPECT_FLOAT_EQ(1.01f * 1.01f, two.fractions[4]);

    // One split: without the tier's cascades, for an orthographic camera, for other lights.
    quality.shadowCascades = 4;
    for (const auto& c : {std::make_pair(kLightDirectional, std::make_pair(false, false)), std::make_pair(kLightDirectional, std::make_pair(true, true)),
             std::make_pair(kLightSpot, std::make_pair(false, true))})
    {
        const ShadowSplits one = ComputeShadowSplits(c.first, c.second.first, c.second.second, quality, 0.3f, 150.0f);
        EXPECT_EQ(1, one.cascadeCount);
        EXPECT_FLOAT_EQ(150.0f, one.distances[1]);
        EXPECT_FLOAT_EQ(150.0f * 1.01f, one.distances[2]);
    }
}

SHADOW_TEST(ShadowMapSize, CascadesTileTheMap)
{
    const int32_t expected[6][2] = {{1, 1}, {1, 1}, {2, 1}, {1, 1}, {2, 2}, {1, 1}};
    for (int32_t count = 0; count < 6; ++count)
    {
        const ShadowCascadeTiling tiling = GetShadowCascadeTiling(count);
        EXPECT_EQ(expected[count][0], tiling.columns) << count;
        EXPECT_EQ(expected[count][1], tiling.rows) << count;
    }
}

// --- the planning job ---

// A caster above the view's ground, a light shining down at 45 degrees: the caster lies inside
// the map, and a ground point on the same light ray maps to the same texel, deeper.
SHADOW_TEST(ShadowMapJob, ADirectionalCastersShadowFallsAlongTheLight)
{
    GetQualitySettings().GetCurrent().shadows = 1;
    GetQualitySettings().GetCurrent().shadowDistance = 40.0f;
    const ShadowCullData camera = CameraView(Vector3f(0.0f, 0.0f, -10.0f), false);
    SharedMaterialData* caster = MakeMaterial({"FORWARDBASE", "SHADOWCASTER"});
    const Vector3f down = Normalize(Vector3f(1.0f, -1.0f, 0.0f));
    for (int32_t projection : {0, 1})
    {
        SCOPED_TRACE(projection);
        SharedLightData& light = MakeLight(kLightDirectional, Vector3f(), down);
        ShadowMapJobHeader& header = MakeHeader(light, camera);
        header.shadowProjection = projection;
        header.stableProjection = camera.projection;
        header.width = header.height = 512;
        const AABB box(Vector3f(0.0f, 2.0f, 5.0f), Vector3f(1.0f, 0.1f, 1.0f));
        AddNode(header.nodes, box, {caster});
        FitShadowMapProjections(header);
        ASSERT_EQ(1u, header.parts.size());
        ASSERT_EQ(1, header.cascadesLaidOut);
        EXPECT_TRUE(header.cascades[0].enabled);
        const Matrix4x4f& toShadow = header.worldToShadow[0];
        for (int corner = 0; corner < 8; ++corner)
        {
            const Vector3f p(box.m_Center.x + ((corner & 1) ? 1.0f : -1.0f) * box.m_Extent.x, box.m_Center.y + ((corner & 2) ? 1.0f : -1.0f) * box.m_Extent.y,
                box.m_Center.z + ((corner & 4) ? 1.0f : -1.0f) * box.m_Extent.z);
            const Vector3f t = TransformPoint(toShadow, p);
            // Within the map, up to the texel the fit's snapping may move it by.
            const float texel = 1.0f / 512.0f;
            for (int a = 0; a < 3; ++a)
            {
                EXPECT_GT((&t.x)[a], -texel) << corner;
                EXPECT_LT((&t.x)[a], 1.0f + texel) << corner;
            }
        }
        const Vector3f top = box.m_Center;
        const Vector3f ground = top + down * 2.0f;
        const Vector3f a = TransformPoint(toShadow, top);
        const Vector3f b = TransformPoint(toShadow, ground);
        EXPECT_NEAR(a.x, b.x, 1e-4f);
        EXPECT_NEAR(a.y, b.y, 1e-4f);
        EXPECT_GT(b.z, a.z);
        EXPECT_EQ(1, header.partMasks[0]);
    }
}

// Casters outside the camera's frustum still shadow into it when none is inside.
SHADOW_TEST(ShadowMapJob, CastersOutsideTheViewCastWhenNoneIsInside)
{
    GetQualitySettings().GetCurrent().shadows = 1;
    const ShadowCullData camera = CameraView(Vector3f(0.0f, 0.0f, -10.0f), true);
    SharedMaterialData* caster = MakeMaterial({"SHADOWCASTER"});
    ShadowMapJobHeader& header = MakeHeader(MakeLight(kLightDirectional, Vector3f(), Vector3f(0, -1, 0)), camera);
    header.width = header.height = 256;
    // The receivers on the view's floor; the caster above the orthographic view (size 5), out of
    // its frustum.
    header.receiverBounds = MinMaxAABB(Vector3f(-4, -5, 0), Vector3f(4, -4, 10));
    AddNode(header.nodes, AABB(Vector3f(0.0f, 8.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)), {caster});
    FitShadowMapProjections(header);
    ASSERT_EQ(1u, header.parts.size());
    EXPECT_TRUE(header.cascades[0].enabled);
    const Vector3f t = TransformPoint(header.worldToShadow[0], Vector3f(0.0f, 8.0f, 0.0f));
    const Vector3f below = TransformPoint(header.worldToShadow[0], Vector3f(0.0f, -4.5f, 0.0f));
    EXPECT_GT(t.z, 0.0f);
    EXPECT_LT(t.z, below.z);
    EXPECT_LT(below.z, 1.0f);
    EXPECT_NEAR(t.x, below.x, 1e-4f);
}

// Without caster passes there are no parts and no cascade: the maps stay "empty" (every point at
// the unshadowed depth; on reversed-depth devices element (2, 3) is 1).
SHADOW_TEST(ShadowMapJob, WithoutCasterPassesTheMatricesStayEmpty)
{
    const ShadowCullData camera = CameraView(Vector3f(0.0f, 0.0f, -10.0f), false);
    SharedMaterialData* plain = MakeMaterial({"FORWARDBASE"});
    for (bool reversed : {false, true})
    {
        ShadowMapJobHeader& header = MakeHeader(MakeLight(kLightDirectional, Vector3f(), Vector3f(0, 0, 1)), camera);
        header.reversedDepth = reversed;
        AddNode(header.nodes, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), {plain});
        FitShadowMapProjections(header);
        EXPECT_TRUE(header.parts.empty());
        EXPECT_EQ(0, header.cascadesLaidOut);
        for (const Matrix4x4f& m : header.worldToShadow)
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(r == 3 && c == 3 ? 1.0f : (reversed && r == 2 && c == 3 ? 1.0f : 0.0f), m.Get(r, c)) << r << c;
    }
}

// A point light's six faces see 90 degrees each from its position, near max(near plane,
// min(1% of the range, 0.1)), far 1.01 ranges; a caster on +x falls into face 0 alone.
SHADOW_TEST(ShadowMapJob, APointLightFitsSixFacesAndMasksItsCasters)
{
    const ShadowCullData camera = CameraView(Vector3f(0.0f, 0.0f, -10.0f), false);
    SharedMaterialData* caster = MakeMaterial({"SHADOWCASTER"});
    SharedLightData& light = MakeLight(kLightPoint, Vector3f(1, 2, 3), Vector3f(0, 0, 1));
    light.m_Range = 10.0f;
    light.m_ShadowNearPlane = 0.05f;
    ShadowMapJobHeader& header = MakeHeader(light, camera);
    AddNode(header.nodes, AABB(Vector3f(5, 2, 3), Vector3f(0.5f, 0.5f, 0.5f)), {caster});
    FitShadowMapProjections(header);
    ASSERT_EQ(1u, header.partMasks.size());
    EXPECT_EQ(1, header.partMasks[0]);
    const float nearPlane = 0.1f, farPlane = 10.1f;
    for (int f = 0; f < 6; ++f)
    {
        SCOPED_TRACE(f);
        const Matrix4x4f& p = header.faceProjections[f];
        EXPECT_NEAR(-(farPlane + nearPlane) / (farPlane - nearPlane), p.Get(2, 2), 1e-5f);
        EXPECT_NEAR(1.0f, p.Get(0, 0), 1e-6f);
        // The face looks away from its back vector: a point ahead of the light on that side
        // lands in the middle of the face.
        const Vector3f ahead = Vector3f(1, 2, 3) - CubemapFaceBases[f].back * 4.0f;
        Matrix4x4f viewProjection;
        MultiplyMatrices4x4f(p, header.faceViews[f], viewProjection);
        const Vector3f clip = TransformPoint(viewProjection, ahead);
        EXPECT_NEAR(0.0f, clip.x, 1e-5f);
        EXPECT_NEAR(0.0f, clip.y, 1e-5f);
    }
}

// A spot light looking along +z with a 90 degree cone: its axis maps to the map's centre, a point
// on the cone's edge to the map's edge.
SHADOW_TEST(ShadowMapJob, ASpotLightProjectsThroughItsCone)
{
    const ShadowCullData camera = CameraView(Vector3f(0.0f, 0.0f, -10.0f), false);
    SharedMaterialData* caster = MakeMaterial({"SHADOWCASTER"});
    SharedLightData& light = MakeLight(kLightSpot, Vector3f(), Vector3f(0, 0, 1));
    light.m_SpotAngle = 90.0f;
    light.m_Range = 10.0f;
    light.Precalc();
    ShadowMapJobHeader& header = MakeHeader(light, camera);
    AddNode(header.nodes, AABB(Vector3f(0, 0, 5), Vector3f(0.5f, 0.5f, 0.5f)), {caster});
    FitShadowMapProjections(header);
    const Vector3f centre = TransformPoint(header.worldToShadow[0], Vector3f(0, 0, 5));
    EXPECT_NEAR(0.5f, centre.x, 1e-5f);
    EXPECT_NEAR(0.5f, centre.y, 1e-5f);
    const Vector3f edge = TransformPoint(header.worldToShadow[0], Vector3f(5, 0, 5));
    EXPECT_NEAR(1.0f, std::max(edge.x, 1.0f - edge.x), 1e-5f);
}

// A camera's cull with a registered shadow-casting directional light and a mesh renderer plans
// the light's map on a job worker: two cascades (the tier's) halve the map's height and tile it
// side by side; the caster draws into the first. Empty receivers, or a light without a caster
// record, plan nothing.
SHADOW_TEST(ShadowMapJob, ACameraCullPlansTheMapOnAWorker)
{
    static bool s_MeshRenderers = false;
    if (!s_MeshRenderers)
    {
        MeshRenderer::InitializeClass();
        s_MeshRenderers = true;
    }
    // Everything the test makes goes again even when a check stops it early.
    std::vector<std::function<void()>> undo;
    struct Undo
    {
        std::vector<std::function<void()>>& steps;
        ~Undo()
        {
            for (auto step = steps.rbegin(); step != steps.rend(); ++step)
                (*step)();
        }
    } undoScope{undo};
    if (!IsJobQueueCreated())
    {
        CreateJobQueue("Job", "Job.Worker", 2);
        undo.push_back([] { DestroyJobQueue(); });
    }
    GraphicsSettings* graphics = ProduceObject<GraphicsSettings>();
    Object* previousGraphics = GetManagerPtrFromContext(kGraphicsSettings);
    SetManagerPtrInContext(kGraphicsSettings, graphics);
    undo.push_back([graphics, previousGraphics] {
        SetManagerPtrInContext(kGraphicsSettings, previousGraphics);
        DestroySingleObject(graphics);
    });
    graphics->m_TierSettings[GetGraphicsCaps().activeTier].useCascadedShadowMaps = true;
    QualitySetting& quality = GetQualitySettings().GetCurrent();
    quality.shadows = 1;
    quality.shadowDistance = 20.0f;
    quality.shadowCascades = 2;
    quality.shadowResolution = 3;

    SharedMaterialData* casterData = MakeMaterial({"FORWARDBASE", "SHADOWCASTER"});
    Material* material = Material::CreateMaterial(casterData->shader, 0);
    m_Objects.push_back(material);
    Mesh* mesh = ProduceObject<Mesh>(MemLabelIdentifier::BaseObject);
    m_Objects.push_back(mesh);
    const Vector3f corners[4] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    mesh->SetVertices(corners, 4);
    mesh->SetSubMeshCount(1, false);
    const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles, 0, 0);
    const char* const components[] = {"Transform", "MeshFilter", "MeshRenderer", nullptr};
    GameObject* casterObject = CreateGameObjectWithComponents("Caster", components);
    undo.push_back([casterObject] { DestroyObjectHighLevel(casterObject); });
    casterObject->QueryTransform()->SetPosition(Vector3f(0.0f, 1.0f, 2.5f));
    casterObject->QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    MeshRenderer& renderer = *casterObject->QueryComponent<MeshRenderer>();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(material->GetInstanceID(), 0);

    SharedLightData& data = MakeLight(kLightDirectional, Vector3f(), Normalize(Vector3f(0.0f, -1.0f, 0.2f)));
    data.AddRef();
    Light light(&data);
    // Leaves the manager when it goes, before the steps above are undone.
    GetLightManager()->AddLight(light);

    Camera& camera = MakeCamera("Shadow", Vector3f(0.0f, 2.0f, 0.0f));
    camera.m_RenderingPath = 1;
    {
        CullResults results;
        GetRenderManager().SetCurrentCameraAndStack(&camera, nullptr);
        // The frame's renderer update, as the player loop runs it before the cameras.
        UpdateAllRenderers();
        camera.Cull(results);
        WaitForCullingJobs(results);
        ASSERT_EQ(1u, results.activeLights.lights.size());
        const ActiveLight& active = results.activeLights.lights[0];
        ASSERT_GE(active.shadowCasterIndex, 0);
        ShadowJobContext context;
        context.cullResults = &results;
        context.cullData = results.shadowCullingData;
        const MinMaxAABB receivers(Vector3f(-3, -1, 0), Vector3f(3, 0, 10));
        const MinMaxAABB none(Vector3f(kInfinity, kInfinity, kInfinity), Vector3f(-kInfinity, -kInfinity, -kInfinity));
        EXPECT_EQ(nullptr, ScheduleShadowMapJob(context, active, none));
        ActiveLight unrecorded = active;
        unrecorded.shadowCasterIndex = -1;
        EXPECT_EQ(nullptr, ScheduleShadowMapJob(context, unrecorded, receivers));

        ShadowMapJobHeader* header = ScheduleShadowMapJob(context, active, receivers);
        ASSERT_NE(nullptr, header);
        ShaderPassContext passContext;
        RenderTexture* map = RenderShadowMap(*header, passContext, 0);
        ASSERT_NE(nullptr, map);
        EXPECT_EQ(2, header->cascadeCount);
        EXPECT_EQ(header->width / 2, header->height);
        EXPECT_EQ(header->width / 2, header->tileWidth);
        EXPECT_EQ(1u, header->parts.size());
        EXPECT_TRUE(header->cascades[0].enabled);
        const Vector3f inMap = TransformPoint(header->worldToShadow[0], Vector3f(0.0f, 1.0f, 2.5f));
        EXPECT_GT(inMap.x, 0.0f);
        EXPECT_LT(inMap.x, 0.5f);
        GetRenderBufferManager().ReleaseTempBuffer(map);
        header->Release();
    }
}

// --- drawing the map ---

SHADOW_TEST(ShadowMapRender, RenderJobsShareASplitsParts)
{
    const struct
    {
        int32_t parts, deviceJobs, jobs, perJob, last;
    } cases[] = {{300, 8, 3, 100, 100}, {301, 8, 3, 100, 101}, {128, 8, 1, 128, 128}, {1000, 2, 2, 500, 500}, {0, 8, 0, 0, 0}, {5, 0, 1, 5, 5}};
    for (const auto& c : cases)
    {
        const ShadowCasterJobSplit split = ComputeShadowCasterJobSplit(c.parts, c.deviceJobs);
        EXPECT_EQ(c.jobs, split.jobCount) << c.parts;
        EXPECT_EQ(c.perJob, split.partsPerJob) << c.parts;
        // The last job takes the rest.
        EXPECT_EQ(c.last, split.jobCount > 0 ? c.parts - (split.jobCount - 1) * split.partsPerJob : 0) << c.parts;
    }
}

// A point light clears and draws six faces; event 0 runs once with every face's bit, events 4
// and 5 around each face with its own bit, event 1 after the map.
SHADOW_TEST(ShadowMapRender, APointLightDrawsSixFacesBetweenItsEvents)
{
    const ShadowCullData camera = CameraView(Vector3f(0.0f, 0.0f, -10.0f), false);
    SharedLightData& light = MakeLight(kLightPoint, Vector3f(), Vector3f(0, 0, 1));
    light.m_Range = 5.0f;
    AttachEventBuffers(light);
    ShadowMapJobHeader& header = MakeHeader(light, camera);
    header.width = header.height = 64;
    header.cube = true;
    header.colorFormat = kRTFormatShadowmap;
    FitShadowMapProjections(header);
    m_Device.ClearLines();
    ShaderPassContext passContext;
    RenderTexture* map = RenderShadowMap(header, passContext, 0);
    ASSERT_NE(nullptr, map);
    EXPECT_STREQ("Shadowmap", map->GetName());
    EXPECT_EQ(6u, m_Device.CountCalls("Clear"));
    std::vector<std::string> expected = Calls({{0, 63}});
    for (int f = 0; f < 6; ++f)
        for (const std::string& call : Calls({{4, 1 << f}, {5, 1 << f}}))
            expected.push_back(call);
    for (const std::string& call : Calls({{1, 63}}))
        expected.push_back(call);
    EXPECT_EQ(expected, EventLog());
    GetRenderBufferManager().ReleaseTempBuffer(map);
}

// Two cascades run their pass events with 64 and 128; a single cascade draws inside a scissor one
// pixel in from its tile, several without.
SHADOW_TEST(ShadowMapRender, CascadesRunTheirPassEventsAndOneCascadeIsScissored)
{
    const ShadowCullData camera = CameraView(Vector3f(0.0f, 0.0f, -10.0f), false);
    SharedLightData& light = MakeLight(kLightDirectional, Vector3f(), Vector3f(0, -1, 0));
    AttachEventBuffers(light);
    for (int32_t count : {2, 1})
    {
        SCOPED_TRACE(count);
        EventLog().clear();
        ShadowMapJobHeader& header = MakeHeader(light, camera);
        header.lightType = kLightDirectional;
        header.width = 128;
        header.height = count == 2 ? 64 : 128;
        header.cascadeCount = header.cascadesLaidOut = count;
        header.columns = count;
        header.tileWidth = 128 / count;
        header.tileHeight = header.height;
        for (int k = 0; k < count; ++k)
            header.cascades[k].enabled = true;
        m_Device.ClearLines();
        ShaderPassContext passContext;
        RenderTexture* map = RenderShadowMap(header, passContext, 0);
        ASSERT_NE(nullptr, map);
        std::vector<std::string> expected = Calls({{0, 960}, {4, 64}, {5, 64}});
        if (count == 2)
            for (const std::string& call : Calls({{4, 128}, {5, 128}}))
                expected.push_back(call);
        for (const std::string& call : Calls({{1, 960}}))
            expected.push_back(call);
        EXPECT_EQ(expected, EventLog());
        EXPECT_EQ(count == 1 ? 1u : 0u, m_Device.CountCalls("SetScissorRect"));
        for (const std::string& line : m_Device.GetLines())
            if (line.rfind("SetScissorRect", 0) == 0)
                EXPECT_EQ("SetScissorRect({1 1 126 126})", line);
        GetRenderBufferManager().ReleaseTempBuffer(map);
    }
}

// The casters draw in key order with the pass's state; trails, lines and particles (types 5 to 7)
// draw without the normal bias, the others with it.
SHADOW_TEST(ShadowMapRender, TrailsLinesAndParticlesDrawWithoutNormalBias)
{
    SharedMaterialData* caster = MakeMaterial({"SHADOWCASTER"});
    RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
    const int32_t types[4] = {1, 5, 6, 7};
    for (int32_t i = 0; i < 4; ++i)
    {
        RenderNode& node = AddNode(queue, AABB(Vector3f(0.0f, 0.0f, float(i)), Vector3f(0.5f, 0.5f, 0.5f)), {caster}, RendererType(types[i]));
        node.drawCallback = [](const RenderNode& drawn, int32_t) {
            batchertest::DrawLog().push_back(std::to_string(drawn.instanceID) + " bias " + std::to_string(int(BuiltinVector("kestu_LightShadowBias").z * 10)));
        };
    }
    dynamic_array<ShadowCasterPart> parts(MemLabelIdentifier::TempAlloc);
    dynamic_array<ShadowCasterPass> passes(MemLabelIdentifier::TempAlloc);
    const ReplacementShaderRequest none;
    for (int32_t i = 0; i < 4; ++i)
        ASSERT_TRUE(CollectShadowCasterPasses(parts, passes, queue.GetNodes()[size_t(i)], i, none));
    const uint8_t masks[4] = {1, 1, 1, 1};
    SetBuiltinVector("kestu_LightShadowBias", Vector4f(0.1f, 1.0f, 0.3f, 0.0f));
    // A light view looking down -z: the node farthest along +z is nearest and draws first.
    m_Device.SetProjectionMatrix(Matrix4x4f().SetOrtho(-5, 5, -5, 5, -10, 10));
    m_Device.SetViewMatrix(Matrix4x4f::identity);
    ShaderPassContext passContext;
    const uint32_t before = m_Device.GetFrameStats().counters.shadowCasters;
    RenderShadowCasters(m_Device, 0, passContext, parts.data(), masks, 4, nullptr, 0, passes, queue, false);
    EXPECT_EQ(4u, m_Device.GetFrameStats().counters.shadowCasters - before);
    EXPECT_EQ((std::vector<std::string>{"4 bias 0", "3 bias 0", "2 bias 0", "1 bias 3"}), batchertest::DrawLog());
    EXPECT_NEAR(0.3f, BuiltinVector("kestu_LightShadowBias").z, 1e-6f);
    float bias = 0, slope = 0;
    m_Device.GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(0.0f, bias);
}

// A pass per slot whose sub-shader has a shadow-caster pass, on the node's first static submesh
// plus the slot (the last static submesh beyond the count); nothing for a node without one.
SHADOW_TEST(ShadowMapRender, CasterPassesPerMaterialSlot)
{
    SharedMaterialData* caster = MakeMaterial({"FORWARDBASE", "SHADOWCASTER"});
    SharedMaterialData* plain = MakeMaterial({"FORWARDBASE"});
    RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
    RenderNode& batched = AddNode(queue, AABB(Vector3f(), Vector3f()), {caster, plain, caster});
    batched.rendererData.staticBatchFirstSubMesh = 4;
    batched.rendererData.staticBatchSubMeshCount = 2;
    AddNode(queue, AABB(Vector3f(), Vector3f()), {plain});
    dynamic_array<ShadowCasterPart> parts(MemLabelIdentifier::TempAlloc);
    dynamic_array<ShadowCasterPass> passes(MemLabelIdentifier::TempAlloc);
    const ReplacementShaderRequest none;
    EXPECT_TRUE(CollectShadowCasterPasses(parts, passes, queue.GetNodes()[0], 0, none));
    EXPECT_FALSE(CollectShadowCasterPasses(parts, passes, queue.GetNodes()[1], 1, none));
    ASSERT_EQ(1u, parts.size());
    EXPECT_EQ(0, parts[0].firstPass);
    EXPECT_EQ(2, parts[0].endPass);
    ASSERT_EQ(2u, passes.size());
    EXPECT_EQ(4, passes[0].subMeshIndex);
    EXPECT_EQ(5, passes[1].subMeshIndex);
    EXPECT_EQ(caster, passes[1].material);
}

SHADOW_TEST(ShadowMapRender, TheCasterKeyOrdersByStateThenDepth)
{
    SharedMaterialData* caster = MakeMaterial({"SHADOWCASTER"});
    RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
    RenderNode& node = AddNode(queue, AABB(Vector3f(), Vector3f()), {caster});
    node.rendererKindValue = 0x12345;
    node.runFlags = kNodeDynamicBatching;
    const ShadowCasterPass pass = {7, 0, caster->shader, caster};
    const uint64_t plain = ComputeShadowCasterSortKey(node, pass, false, 0.5f);
    EXPECT_EQ(uint64_t(8191), plain & 0xFFFF);
    EXPECT_EQ(uint64_t(7), (plain >> 16) & 0xFF);
    EXPECT_EQ(uint64_t(0x2345), (plain >> 24) & 0x7FFF);
    EXPECT_EQ(uint64_t(0), plain >> 62);
    EXPECT_EQ(uint64_t(1) << 62, ComputeShadowCasterSortKey(node, pass, true, 0.5f) & (uint64_t(3) << 62));
    node.rendererData.flags = (node.rendererData.flags & ~BaseRendererData::kCastShadowsMask) | (2u << BaseRendererData::kCastShadowsShift);
    node.rendererData.transformType = kOddNegativeScaleTransform;
    const uint64_t twoSided = ComputeShadowCasterSortKey(node, pass, false, 2.0f);
    EXPECT_EQ(uint64_t(1), twoSided >> 63);
    EXPECT_EQ(uint64_t(1), (twoSided >> 39) & 1);
    EXPECT_EQ(uint64_t(16383), twoSided & 0xFFFF);
}

// --- screen-space cascades ---

SHADOW_TEST(ScreenSpaceShadows, CascadeConstantsSplitsSpheresAndScales)
{
    Matrix4x4f matrices[4];
    for (Matrix4x4f& m : matrices)
        m = Matrix4x4f::identity;
    matrices[2].SetScale(Vector3f(0.5f, 0.5f, 0.5f));
    const float splits[5] = {0.3f, 10.0f, 30.0f, 70.0f, 150.0f};
    const Vector4f spheres[4] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8), Vector4f(0, 0, 0, 9), Vector4f(0, 0, 0, 16)};
    ShaderPassContext passContext;
    const ShaderKeyword singleCascade = 10;
    SetupShadowCascadeConstants(matrices, 1, splits, spheres, passContext);
    EXPECT_TRUE(passContext.keywords.IsEnabled(singleCascade));
    SetupShadowCascadeConstants(matrices, 4, splits, spheres, passContext);
    EXPECT_FALSE(passContext.keywords.IsEnabled(singleCascade));
    const Vector4f near = BuiltinVector("_LightSplitsNear");
    const Vector4f far = BuiltinVector("_LightSplitsFar");
    EXPECT_EQ(Vector4f(0.3f, 10.0f, 30.0f, 70.0f), near);
    EXPECT_EQ(Vector4f(10.0f, 30.0f, 70.0f, 150.0f), far);
    EXPECT_EQ(Vector4f(4, 8, 9, 16), BuiltinVector("kestu_ShadowSplitSqRadii"));
    EXPECT_EQ(Vector4f(5, 6, 7, 8), BuiltinVector("kestu_ShadowSplitSpheres1"));
    const Vector4f scales = BuiltinVector("kestu_ShadowCascadeScales");
    EXPECT_EQ(1.0f, scales.x);
    EXPECT_NEAR(1.0f, scales.y, 1e-6f);
    EXPECT_NEAR(1.000001f / 0.500001f, scales.z, 1e-5f);
    EXPECT_NEAR(1.0f, scales.w, 1e-6f);
}

// The "ShadowmapFilter" sub-shader for soft filtering and the inverse projection; sub-shader 0
// when none has the value asked for.
SHADOW_TEST(ScreenSpaceShadows, TheFilterTagChoosesTheSubShader)
{
    const SerializedShader base = batchertest::OnePassShader(std::string(), 0x1);
    SerializedShader form;
    form.m_Name.assign("Test/ScreenSpace");
    form.m_PropInfo = base.m_PropInfo;
    const char* const values[] = {"Other", "PCF_SOFT", "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS", "HardShadow_FORCE_INV_PROJECTION_IN_PS"};
    for (const char* value : values)
    {
        SerializedSubShader subShader = base.m_SubShaders[0];
        subShader.m_Tags.Set(GetShaderTagID("ShadowmapFilter"), GetShaderTagID(value));
        form.m_SubShaders.push_back(subShader);
    }
    Shader* tagged = batchertest::BuildShader(form);
    m_Objects.push_back(tagged);
    Shader* untagged = batchertest::BuildShader(base);
    m_Objects.push_back(untagged);
    const struct
    {
        bool soft, inverse;
        int32_t expected, untaggedExpected;
    } cases[] = {{true, true, 2, 0}, {true, false, 1, 0}, {false, true, 3, 0}, {false, false, 0, 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.expected, SelectScreenSpaceShadowSubShader(*tagged, c.soft, c.inverse)) << c.soft << c.inverse;
        EXPECT_EQ(c.untaggedExpected, SelectScreenSpaceShadowSubShader(*untagged, c.soft, c.inverse));
    }
}

// With the setting off (no graphics settings here) the collection warns once, gives the map back
// to the pool and makes nothing.
SHADOW_TEST(ScreenSpaceShadows, WithoutTheSettingTheMapGoesBackAndAWarningIsLoggedOnce)
{
    Camera& camera = MakeCamera("Screen", Vector3f());
    SharedLightData& light = MakeLight(kLightDirectional, Vector3f(), Vector3f(0, 0, 1));
    ClearLogMessageOnceSet();
    LogCollector log(LogCollector::kQuietConsole);
    RenderBufferManager& pool = GetRenderBufferManager();
    for (int i = 0; i < 2; ++i)
    {
        RenderTexture* map = pool.GetTempBuffer(64, 64, 1, kRTFormatShadowmap, 1, 0, 1);
        ASSERT_NE(nullptr, map);
        const size_t inUse = pool.GetInUseTextureCount();
        ShaderPassContext passContext;
        EXPECT_EQ(nullptr, CollectScreenSpaceShadows(camera, light, map, 2, 1, passContext, 32));
        EXPECT_EQ(inUse - 1, pool.GetInUseTextureCount());
    }
    EXPECT_EQ(std::vector<std::string>{"Screenspace cascaded shadow map support is disabled in graphics settings"}, log.Messages());
}

// --- the forward loop's records and values ---

// No shadow distance gives the fade vector (1 - s, +infinity, 0, 1); a distance fades over its
// last fifth; a 1024 x 512 map has half-texel offsets of 1/2048 and 1/1024, their w kept.
SHADOW_TEST(ForwardShadows, ShadowValuesFadeAndHalfTexelOffsets)
{
    SharedLightData& data = MakeLight(kLightPoint, Vector3f(1, 2, 3), Vector3f(0, 0, 1));
    data.m_ShadowStrength = 0.75f;
    data.m_Range = 8.0f;
    data.m_ShadowNearPlane = 0.2f;
    data.m_ShadowBias = 0.05f;
    ActiveLight light;
    light.light = &data;
    light.type = kLightPoint;
    TexEnvData map = {};
    map.textureID = 77;
    map.dimension = 2;
    map.width = 1024;
    map.height = 512;
    ShaderPassContext passContext;
    EXPECT_FALSE(SetLightShadowParams(light, TexEnvData(), Matrix4x4f::identity, 100.0f, 0.0f, 0.0f, passContext));
    SetBuiltinVector("_ShadowOffsets0", Vector4f(9, 9, 9, 7));
    Matrix4x4f toShadow;
    toShadow.SetScale(Vector3f(2, 3, 4));
    ASSERT_TRUE(SetLightShadowParams(light, map, toShadow, 100.0f, 0.0f, 0.0f, passContext));
    const Vector4f unfaded(0.25f, kInfinity, 0.0f, 1.0f);
    EXPECT_EQ(unfaded, BuiltinVector("_LightShadowData"));
    EXPECT_EQ(unfaded, BuiltinVector("kestu_LightmapFade"));
    EXPECT_EQ(Vector4f(-1.0f / 2048, -1.0f / 1024, 0, 7), BuiltinVector("_ShadowOffsets0"));
    EXPECT_EQ(Vector4f(1.0f / 2048, 1.0f / 1024, 0, BuiltinVector("_ShadowOffsets3").w), BuiltinVector("_ShadowOffsets3"));
    EXPECT_EQ(map.textureID, passContext.properties.FindTextureID(FastPropertyName("_ShadowMapTexture")));
    int32_t matrix = -1;
    ASSERT_TRUE(BuiltinPropertyNameIndex::FindMatrix("kestu_WorldToShadow0", &matrix));
    EXPECT_EQ(4.0f, m_Device.GetBuiltinParamValues().matrices[matrix].Get(2, 2));
    // A point light's position and range, and its faces' depth terms.
    EXPECT_EQ(Vector4f(1, 2, 3, 1.0f / 8), BuiltinVector("_LightPositionRange"));
    const float n = 0.2f, f = 8.08f;
    const Vector4f projection = BuiltinVector("_LightProjectionParams");
    EXPECT_FLOAT_EQ(f / (n - f), projection.x);
    EXPECT_FLOAT_EQ(f * n / (n - f), projection.y);
    EXPECT_EQ(0.05f, projection.z);
    EXPECT_EQ(0.97f, projection.w);

    ASSERT_TRUE(SetLightShadowParams(light, map, toShadow, 100.0f, 50.0f, 50.0f, passContext));
    const Vector4f faded = BuiltinVector("_LightShadowData");
    EXPECT_FLOAT_EQ(2.0f, faded.y);
    EXPECT_FLOAT_EQ(1.0f / 10.0f, faded.z);
    EXPECT_FLOAT_EQ(-4.0f, faded.w);
}

// A spot or point light whose reach ends before the shadow distance (in view depth) gets no
// record; the first bounds make a record, later ones grow it.
SHADOW_TEST(ForwardShadows, ALocalLightBeyondTheShadowDistanceGetsNoRecord)
{
    SharedLightData& far = MakeLight(kLightPoint, Vector3f(0, 0, 50), Vector3f(0, 0, 1));
    far.m_Range = 5.0f;
    ActiveLight point;
    point.light = &far;
    point.type = kLightPoint;
    ActiveLight sun;
    SharedLightData& sunData = MakeLight(kLightDirectional, Vector3f(0, 0, 500), Vector3f(0, 0, 1));
    sun.light = &sunData;
    sun.type = kLightDirectional;
    Matrix4x4f view = Matrix4x4f::identity;
    view.Get(2, 2) = -1.0f; // looking along +z
    ForwardShaderRenderLoop& loop = *KESTU_NEW(ForwardShaderRenderLoop, MemLabelIdentifier::TempJobAlloc, MemLabelIdentifier::TempJobAlloc);
    loop.AddShadowReceiverBounds(AABB(Vector3f(), Vector3f(1, 1, 1)), point, view, 40.0f);
    EXPECT_TRUE(loop.shadowedLights.empty());
    loop.AddShadowReceiverBounds(AABB(Vector3f(), Vector3f(1, 1, 1)), point, view, 46.0f);
    loop.AddShadowReceiverBounds(AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1)), point, view, 10.0f);
    loop.AddShadowReceiverBounds(AABB(Vector3f(), Vector3f(1, 1, 1)), sun, view, 0.0f);
    ASSERT_EQ(2u, loop.shadowedLights.size());
    EXPECT_EQ(Vector3f(3, 1, 1), loop.shadowedLights[0].receiverMax);
    EXPECT_EQ(&sun, loop.shadowedLights[1].light);
    loop.Release();
}

// A light already in the camera's shadow cache this render takes the cached map: no job.
SHADOW_TEST(ForwardShadows, ACachedLightPlansNoJob)
{
    SharedLightData& data = MakeLight(kLightDirectional, Vector3f(), Vector3f(0, 0, 1));
    data.m_LightInstanceID = 31;
    ActiveLight light;
    light.light = &data;
    light.type = kLightDirectional;
    light.shadowCasterIndex = 0;
    ShadowMapCache* cache = ShadowMapCache::Create();
    CachedShadowMap cached;
    ShadowMapCache::Insert(cache, cached, 31);
    ShadowJobContext context;
    ForwardShadowLight record;
    record.AddReceiver(AABB(Vector3f(), Vector3f(1, 1, 1)));
    record.Init(light, context, cache);
    EXPECT_EQ(ShadowMapCache::Find(cache, 31), record.cachedShadow);
    EXPECT_EQ(nullptr, record.shadowJob);
    EXPECT_EQ(Vector3f(1, 1, 1), record.receiverMax);
    // Not cached: the box grows by 0.01 and a job is asked for (none without culling results).
    ForwardShadowLight other;
    other.AddReceiver(AABB(Vector3f(), Vector3f(1, 1, 1)));
    data.m_LightInstanceID = 32;
    other.Init(light, context, cache);
    EXPECT_EQ(nullptr, other.cachedShadow);
    EXPECT_EQ(nullptr, other.shadowJob);
    EXPECT_FLOAT_EQ(1.01f, other.receiverMax.x);
    ShadowMapCache::Destroy(cache);
}

// The draw job's shadow keywords for a light with a map: screen for directional, cube for point,
// depth for spot; soft where allowed, split spheres for a stable-fit directional light. Without a
// map every shadow keyword goes.
SHADOW_TEST(ForwardShadows, ALightsShadowStateSetsItsKeywords)
{
    const ShaderKeyword depth = 5, screen = 6, cube = 7, soft = 8, spheres = 9;
    ForwardShaderRenderLoop& loop = *KESTU_NEW(ForwardShaderRenderLoop, MemLabelIdentifier::TempJobAlloc, MemLabelIdentifier::TempJobAlloc);
    loop.shadowProjection = 1;
    loop.flags = ForwardShaderRenderLoop::kSoftShadows;
    ForwardShadowLight record;
    record.shadowTexture.textureID = 5;
    record.shadowTexture.width = record.shadowTexture.height = 256;
    const struct
    {
        int32_t type, shadowType;
        ShaderKeyword on;
        bool soft, spheres;
    } cases[] = {{kLightDirectional, 2, screen, true, true}, {kLightPoint, 1, cube, false, false}, {kLightSpot, 2, depth, true, false}};
    for (const auto& c : cases)
    {
        SharedLightData& data = MakeLight(c.type, Vector3f(), Vector3f(0, 0, 1));
        data.m_ShadowType = c.shadowType;
        ActiveLight light;
        light.light = &data;
        light.type = c.type;
        ShaderPassContext passContext;
        ForwardShadowKeywordState state;
        state.passContext = &passContext;
        state.loop = &loop;
        ForwardShaderRenderLoop::SetLightShadowState(state, light, record, c.type == kLightDirectional);
        EXPECT_TRUE(state.keywordsSet);
        for (ShaderKeyword k : {depth, screen, cube})
            EXPECT_EQ(k == c.on, passContext.keywords.IsEnabled(k)) << c.type << " " << k;
        EXPECT_EQ(c.soft, passContext.keywords.IsEnabled(soft)) << c.type;
        EXPECT_EQ(c.spheres, passContext.keywords.IsEnabled(spheres)) << c.type;
        ForwardShadowLight unmapped;
        ForwardShaderRenderLoop::SetLightShadowState(state, light, unmapped, false);
        EXPECT_FALSE(state.keywordsSet);
        for (ShaderKeyword k : {depth, screen, cube, soft, spheres})
            EXPECT_FALSE(passContext.keywords.IsEnabled(k));
    }
    loop.Release();
}
} // namespace shadowmapstest
