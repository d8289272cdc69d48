// The GI's change hashes and its real-time light list: quantisation, the ambient environment by
// mode, materials whatever their order of properties, lights' content, and which listed lights
// take part (lights made from shared light data; this system has no light class).
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/GI/Enlighten/GIChangeHashes.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/SpookyV2.h"

namespace
{
Hash128 Chain(std::initializer_list<std::pair<const void*, size_t>> pieces)
{
    Hash128 hash;
    for (const auto& [bytes, size] : pieces)
        SpookyHash128(bytes, size, &hash.hashData.u64[0], &hash.hashData.u64[1]);
    return hash;
}

class GIChangeHashes : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
    }
    template<class T>
    T* Make()
    {
        T* object = ProduceObject<T>();
        m_Objects.push_back(object);
        return object;
    }

    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(GIChangeHashes, FloatsQuantiseToThousandthsAndSaturate)
{
    struct Case
    {
        float value;
        int32_t quantised;
    };
    for (const Case& c : {Case{1.0f, 1000}, Case{1.0004f, 1000}, Case{1.0006f, 1001}, Case{-1.0f, -999}, Case{0.0f, 0}, Case{1e10f, INT32_MAX},
             Case{-1e10f, INT32_MIN}, Case{INFINITY, INT32_MAX}, Case{NAN, 0}})
        EXPECT_EQ(c.quantised, QuantizeForHash(c.value)) << c.value;

    Matrix4x4f matrix = Matrix4x4f::identity;
    const int32_t identity[16] = {1000, 0, 0, 0, 0, 1000, 0, 0, 0, 0, 1000, 0, 0, 0, 0, 1000};
    EXPECT_EQ(Chain({{identity, sizeof(identity)}}), HashMatrixQuantized(matrix));
    matrix.Get(1, 1) = 1.0004f;
    EXPECT_EQ(HashMatrixQuantized(Matrix4x4f::identity), HashMatrixQuantized(matrix)) << "equal integers, equal hashes";
    matrix.Get(1, 1) = 1.002f;
    EXPECT_NE(HashMatrixQuantized(Matrix4x4f::identity), HashMatrixQuantized(matrix));
    const int32_t vector[3] = {500, -1499, 2000};
    EXPECT_EQ(Chain({{vector, sizeof(vector)}}), HashVector3Quantized(Vector3f(0.5f, -1.5f, 2.0f)));
}

TEST_F(GIChangeHashes, TheEnvironmentHashFollowsTheAmbientMode)
{
    RenderSettings* settings = Make<RenderSettings>();
    settings->Reset();
    const GIHashInputs inputs;
    const uint32_t version = 0x0C02D526;

    // Flat with a black sky: the mode and the version word alone, whatever the other colours.
    settings->m_AmbientMode = kAmbientFlat;
    settings->m_AmbientSkyColor = ColorRGBAf(0, 0, 0, 1);
    const int32_t flat = kAmbientFlat;
    const Hash128 black = ComputeEnvironmentHash(*settings, inputs);
    EXPECT_EQ(Chain({{&flat, 4}, {&version, 4}}), black);
    settings->m_AmbientEquatorColor = ColorRGBAf(1, 0, 0, 1);
    settings->m_AmbientGroundColor = ColorRGBAf(0, 1, 0, 1);
    EXPECT_EQ(black, ComputeEnvironmentHash(*settings, inputs));
    settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    const float linearSky[4] = {0.21404114f, 0.21404114f, 0.21404114f, 1.0f};
    const Hash128 grey = ComputeEnvironmentHash(*settings, inputs);
    EXPECT_EQ(Chain({{linearSky, 16}, {&flat, 4}, {&version, 4}}), grey) << "the sky linearised";

    // Trilight: every colour counts.
    settings->m_AmbientMode = kAmbientTrilight;
    const Hash128 trilight = ComputeEnvironmentHash(*settings, inputs);
    EXPECT_NE(grey, trilight);
    settings->m_AmbientGroundColor = ColorRGBAf(0, 0.5f, 0, 1);
    EXPECT_NE(trilight, ComputeEnvironmentHash(*settings, inputs));

    // Skybox: with a skybox material its hash, with the ambient intensity; without one the sky colour.
    settings->m_AmbientMode = kAmbientSkybox;
    const Hash128 noSkybox = ComputeEnvironmentHash(*settings, inputs);
    Material* skybox = Make<Material>();
    settings->m_SkyboxMaterial = skybox;
    const Hash128 withSkybox = ComputeEnvironmentHash(*settings, inputs);
    EXPECT_NE(noSkybox, withSkybox);
    const int32_t skyboxMode = kAmbientSkybox;
    // The skybox's environment hash is the running hash the mode and the version go into.
    Hash128 running = ComputeSkyboxEnvironmentHash(*settings, inputs);
    SpookyHash128(&skyboxMode, 4, &running.hashData.u64[0], &running.hashData.u64[1]);
    SpookyHash128(&version, 4, &running.hashData.u64[0], &running.hashData.u64[1]);
    EXPECT_EQ(running, withSkybox);
    settings->m_AmbientIntensity = 2.0f;
    EXPECT_NE(withSkybox, ComputeEnvironmentHash(*settings, inputs));
    const Hash128 skyboxHash = ComputeSkyboxHash(skybox, *settings, inputs);
    const Hash128 sunDown = HashVector3Quantized(Vector3f(0, 0, -1));
    const Hash128 material = ComputeMaterialHash(skybox, inputs);
    Hash128 expected = material;
    SpookyHash128(&sunDown, 16, &expected.hashData.u64[0], &expected.hashData.u64[1]);
    EXPECT_EQ(expected, skyboxHash) << "no sun: the direction (0, 0, -1)";
}

TEST_F(GIChangeHashes, MaterialsHashTheirPropertiesInAnyOrderAndTheirTexturesModes)
{
    const GIHashInputs inputs;
    EXPECT_EQ(Hash128(), ComputeMaterialHash(nullptr, inputs));
    Texture2D* texture = CreateTexture2DFromCode(4, MemLabelIdentifier::BaseObject);
    m_Objects.push_back(texture);
    Material* first = Make<Material>();
    Material* second = Make<Material>();
    KestuPropertySheet& a = first->GetWritableSavedProperties();
    a.GetOrAddFloat(FastPropertyName("_Glossiness"), 0.5f);
    a.GetOrAddColor(FastPropertyName("_Color"), ColorRGBAf(1, 0.5f, 0.25f, 1));
    a.GetOrAddTexEnv(FastPropertyName("_MainTex")).m_Texture = PPtr<Object>(texture->GetInstanceID());
    a.GetOrAddFloat(FastPropertyName("_Metallic"), 0.0f);
    KestuPropertySheet& b = second->GetWritableSavedProperties();
    b.GetOrAddFloat(FastPropertyName("_Metallic"), 0.0f);
    b.GetOrAddTexEnv(FastPropertyName("_MainTex")).m_Texture = PPtr<Object>(texture->GetInstanceID());
    b.GetOrAddColor(FastPropertyName("_Color"), ColorRGBAf(1, 0.5f, 0.25f, 1));
    b.GetOrAddFloat(FastPropertyName("_Glossiness"), 0.5f);
    const Hash128 hash = ComputeMaterialHash(first, inputs);
    EXPECT_EQ(hash, ComputeMaterialHash(second, inputs));

    texture->GetSettings().m_WrapU = kTexWrapClamp;
    const Hash128 clamped = ComputeMaterialHash(first, inputs);
    EXPECT_NE(hash, clamped) << "the texture's wrap mode";
    texture->GetSettings().m_FilterMode = kTexFilterNearest;
    EXPECT_NE(clamped, ComputeMaterialHash(first, inputs));
    *b.FindFloat(FastPropertyName("_Metallic")) = 0.25f;
    EXPECT_NE(ComputeMaterialHash(first, inputs), ComputeMaterialHash(second, inputs));

    // The settings that change a material's meta output.
    GIHashInputs boosted = inputs;
    boosted.albedoBoost = 2.0f;
    EXPECT_NE(ComputeMaterialHash(first, inputs), ComputeMaterialHash(first, boosted));
    GIHashInputs linear = inputs;
    linear.activeColorSpace = 1;
    EXPECT_NE(ComputeMaterialHash(first, inputs), ComputeMaterialHash(first, linear));
    const Hash128 plain = ComputeMaterialHash(first, inputs);
    first->EnableKeyword("_EMISSION");
    EXPECT_NE(plain, ComputeMaterialHash(first, inputs));
}

TEST_F(GIChangeHashes, ALightsContentHashSeesWhatLightsTheGIButNotWhereADirectionalLightIs)
{
    const GIHashInputs inputs;
    auto light = std::unique_ptr<SharedLightData, void (*)(SharedLightData*)>(
        KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer), [](SharedLightData* d) { d->Release(); });
    light->m_Type = kLightDirectional;
    light->m_LocalToWorld = Matrix4x4f::identity;
    light->m_LightRecord.color = ColorRGBAf(1, 1, 1, 1);
    const Hash128 hash = ComputeLightContentHash(*light, inputs);
    light->m_LocalToWorld.Get(0, 3) = 5.0f;
    light->m_LocalToWorld.Get(2, 3) = -3.0f;
    EXPECT_EQ(hash, ComputeLightContentHash(*light, inputs)) << "moved without rotation";
    // A quarter turn about y.
    light->m_LocalToWorld.Get(0, 0) = 0.0f;
    light->m_LocalToWorld.Get(0, 2) = 1.0f;
    light->m_LocalToWorld.Get(2, 0) = -1.0f;
    light->m_LocalToWorld.Get(2, 2) = 0.0f;
    const Hash128 turned = ComputeLightContentHash(*light, inputs);
    EXPECT_NE(hash, turned);
    light->m_LightRecord.color = ColorRGBAf(1, 0.5f, 1, 1);
    const Hash128 coloured = ComputeLightContentHash(*light, inputs);
    EXPECT_NE(turned, coloured);
    GIHashInputs linear = inputs;
    linear.lightsUseLinearIntensity = true;
    EXPECT_NE(coloured, ComputeLightContentHash(*light, linear));
    light->m_BounceIntensity = 2.0f;
    EXPECT_NE(coloured, ComputeLightContentHash(*light, inputs));

    // A point light's position counts.
    light->m_Type = kLightPoint;
    const Hash128 point = ComputeLightContentHash(*light, inputs);
    light->m_LocalToWorld.Get(0, 3) = 6.0f;
    EXPECT_NE(point, ComputeLightContentHash(*light, inputs));
}

TEST_F(GIChangeHashes, TheRealtimeLightListHoldsTheEnabledActiveRealtimeLightsInOrder)
{
    struct LightCase
    {
        const char* what;
        float intensity;
        bool persistent;
        bool enabled;
        bool active;
        bool hasBakeOutput;
        int32_t bakeType;
        bool collected;
    };
    const LightCase cases[] = {
        {"real-time", 1.0f, false, true, true, true, 4, true},
        {"intensity 0", 0.0f, false, true, true, true, 4, false},
        {"an asset's", 1.0f, true, true, true, true, 4, false},
        {"disabled", 1.0f, false, false, true, true, 4, false},
        {"inactive game object", 1.0f, false, true, false, true, 4, false},
        {"baked", 1.0f, false, true, true, true, 2, false},
        {"mixed", 1.0f, false, true, true, true, 1, false},
        {"no bake output", 2.0f, false, true, true, false, 2, true},
    };
    const char* const components[] = {"Transform", nullptr};
    std::vector<std::unique_ptr<Light>> lights;
    std::vector<GameObject*> gameObjects;
    std::vector<Light*> expected;
    for (const LightCase& c : cases)
    {
        SharedLightData* data = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
        data->m_Intensity = c.intensity;
        data->m_HasBakeOutput = c.hasBakeOutput;
        data->m_LightmapBakeType = c.bakeType;
        lights.push_back(std::make_unique<Light>(data));
        GameObject* gameObject = CreateGameObjectWithComponents(c.what, components);
        gameObjects.push_back(gameObject);
        if (!c.active)
            gameObject->Deactivate(kNormalDeactivate);
        gameObject->SetIsPersistent(c.persistent);
        lights.back()->SetTransform(gameObject->QueryComponent<Transform>());
        lights.back()->SetEnabled(c.enabled);
        GetLightManager()->AddLight(*lights.back());
        if (c.collected)
            expected.push_back(lights.back().get());
    }
    dynamic_array<Light*> collected(MemLabelIdentifier::TempAlloc);
    collected.push_back(nullptr); // appended after what is there
    EXPECT_EQ(2, CollectRealtimeGILights(*GetLightManager(), collected));
    ASSERT_EQ(3u, collected.size());
    EXPECT_EQ(expected, std::vector<Light*>(collected.begin() + 1, collected.end()));
    lights.clear();
    for (GameObject* gameObject : gameObjects)
    {
        gameObject->SetIsPersistent(false);
        DestroyObjectHighLevel(gameObject);
    }
}

TEST_F(GIChangeHashes, AreaLightsBakeAndMixedLightsAreRealtimeWhenThePipelineRejectsMixed)
{
    struct Case
    {
        int32_t type;
        bool hasBakeOutput;
        int32_t bakeType;
        int32_t forGI;
    };
    // No managed pipeline answers here: mixed lighting counts as unsupported.
    for (const Case& c : {Case{kLightRectangle, true, 4, 2}, Case{kLightDisc, false, 4, 2}, Case{kLightSpot, true, 1, 4}, Case{kLightPoint, true, 2, 2},
             Case{kLightDirectional, false, 2, 4}, Case{kLightDirectional, true, 4, 4}})
    {
        SharedLightData* data = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
        data->m_Type = c.type;
        data->m_HasBakeOutput = c.hasBakeOutput;
        data->m_LightmapBakeType = c.bakeType;
        EXPECT_EQ(c.forGI, GetLightBakeTypeForGI(*data)) << c.type << " " << c.bakeType;
        data->Release();
    }
}
