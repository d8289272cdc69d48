// The lights module over code-made templates (this build resolves no light reference): which
// particles are lit, what each light record takes from its particle, how records are pooled
// while rendering holds them, and what the light culling receives through the module's callback.
#include <cmath>
#include <vector>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/ParticleSystem/Modules/LightsModule.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/ParticleSystem/Tests/ParticleUpdateTestSupport.h"

namespace particletest
{
namespace
{
class ParticleLights : public ParticleUpdateTest
{
protected:
    void SetUp() override
    {
        ParticleUpdateTest::SetUp();
        m_Template = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
        m_Template->m_Type = kLightPoint;
        m_Template->m_Range = 10.0f;
        m_Template->m_Intensity = 3.0f;
        m_Template->m_Color = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
        m_Template->m_CullingMask = 0xFFFFFFFFu;
    }
    void TearDown() override
    {
        m_Template->Release();
        ParticleUpdateTest::TearDown();
    }

    // A world-space system of count particles (particle i at (i, 0, 0)) with the lights module on
    // and every particle lit.
    ParticleSystem& LitSystem(size_t count, const Vector3f& velocity = Vector3f(0, 0, 0))
    {
        ParticleSystem& system = MakeSystem();
        system.GetReadOnlyState().moveWithTransform = kSimulationSpaceWorld;
        LightsModule& lights = system.GetModules().lights;
        lights.enabled = true;
        lights.ratio = 1.0f;
        system.GetModules().emission.enabled = false;
        // Listed as playing, as the light culling's callback asks.
        system.Play(false);
        GiveParticles(system, count, velocity);
        ParticleSystemParticles& particles = system.GetParticleStorage();
        particles.AddLightFlags();
        for (size_t i = 0; i < count; ++i)
        {
            particles.lightFlags.set(i, true);
            particles.color[i] = 0xFFFFFFFFu;
        }
        return system;
    }
    void UpdateLights(ParticleSystem& system)
    {
        ParticleSystemUpdateData data(system, system.GetReadOnlyState(), system.GetState(), 0.0f);
        system.GetModules().lights.Update(data, system.GetParticleStorage(), 0, system.GetParticleCount());
    }
    static std::vector<int> Lit(const ParticleSystemParticles& particles)
    {
        std::vector<int> lit;
        for (size_t i = 0; i < particles.GetParticleCount(); ++i)
            if (particles.lightFlags.test(i))
                lit.push_back(int(i));
        return lit;
    }

    SharedLightData* m_Template = nullptr;
};

TEST_F(ParticleLights, ParticlesAreLitAtRandomOrEvenly)
{
    const struct
    {
        bool random;
        float ratio;
        std::vector<int> lit;
    } cases[] = {
        {false, 0.5f, {1, 3, 5}}, // the accumulator reaches 1 on the second
        {true, 0.0f, {}},
        {true, 1.0f, {0, 1, 2, 3, 4, 5}},
        {false, 1.0f, {0, 1, 2, 3, 4, 5}},
        // Seed 7 draws 0.4902, 0.6753, 0.6952, 0.3318, 0.5354, 0.6509.
        {true, 0.5f, {0, 3}},
    };
    for (const auto& c : cases)
    {
        ParticleSystem& system = LitSystem(6);
        LightsModule& lights = system.GetModules().lights;
        lights.randomDistribution = c.random;
        lights.ratio = c.ratio;
        lights.Seed(7);
        const Rand before = lights.random;
        ParticleSystemParticles& particles = system.GetParticleStorage();
        lights.AssignLights(particles, 0, 6);
        EXPECT_EQ(c.lit, Lit(particles)) << c.random << " " << c.ratio;
        if (c.random && c.ratio == 0.0f)
            EXPECT_TRUE(before.x == lights.random.x && before.y == lights.random.y && before.z == lights.random.z && before.w == lights.random.w)
                << "ratio 0 draws nothing";
    }
    // Evenly, only the participating particles take part; the accumulator carries over.
    ParticleSystem& system = LitSystem(6);
    LightsModule& lights = system.GetModules().lights;
    lights.randomDistribution = false;
    lights.ratio = 0.5f;
    lights.Seed(1);
    lights.AssignLights(system.GetParticleStorage(), 0, 3);
    EXPECT_EQ(std::vector<int>({1}), Lit(system.GetParticleStorage()));
    lights.AssignLights(system.GetParticleStorage(), 4, 2);
    EXPECT_EQ(std::vector<int>({1, 4}), Lit(system.GetParticleStorage())) << "0.5 left over from the first emission";
}

TEST_F(ParticleLights, RecordsFollowTheirParticles)
{
    struct Case
    {
        int32_t type;
        Vector3f velocity;
        Vector3f direction;
        const char* what;
    };
    const Case cases[] = {
        {kLightPoint, Vector3f(0, 0, 3), Vector3f(0, 0, 1), "point"},
        {kLightSpot, Vector3f(0, 0, 0), Vector3f(1, 0, 0), "spot at rest"},
        {kLightSpot, Vector3f(0, 3, 0), Vector3f(0, 1, 0), "spot moving"},
    };
    for (const Case& c : cases)
    {
        m_Template->m_Type = c.type;
        ParticleSystem& system = LitSystem(2, c.velocity);
        ParticleSystemParticles& particles = system.GetParticleStorage();
        particles.size[0][1] = 2.0f;
        particles.color[1] = 0x80402010u; // r 16, g 32, b 64, a 128
        LightsModule& lights = system.GetModules().lights;
        lights.PrepareTemplate(m_Template, 1, false);
        UpdateLights(system);
        ASSERT_EQ(2u, lights.GetAssignedLights().size()) << c.what;
        const SharedLightData& light = *lights.GetAssignedLights()[1];
        EXPECT_EQ(Vector3f(1, 0, 0), light.GetPosition()) << c.what;
        if (c.type == kLightSpot)
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(c.direction[axis], light.GetDirection()[axis], 1e-6f) << c.what;
        EXPECT_FLOAT_EQ(20.0f, light.m_Range) << c.what << ": template 10 x size 2";
        EXPECT_FLOAT_EQ(3.0f * 128.0f / 255.0f, light.m_Intensity) << c.what;
        EXPECT_EQ(ColorRGBAf(16 / 255.0f, 32 / 255.0f, 64 / 255.0f, 128 / 255.0f), light.m_Color) << c.what;
        EXPECT_EQ(c.type, light.m_Type);
        Matrix4x4f product;
        MultiplyMatrices4x4f(light.m_WorldToLocal, light.m_LocalToWorld, product);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(Matrix4x4f::identity.m_Data[k], product.m_Data[k], 1e-5f) << c.what;
    }
}

TEST_F(ParticleLights, RangeAndIntensityTakeSizesCurvesAndSettings)
{
    EXPECT_NEAR(0.5721763968f, ParticleRandom01(0, uint32_t(-1432315862)), 1e-7f);
    EXPECT_NEAR(0.0657235458f, ParticleRandom01(0, 1532700938u), 1e-7f);
    struct Case
    {
        Vector3f size;
        bool sizes3D, meshes, sizeAffectsRange, alphaAffectsIntensity, useColour, curves;
        float frameSize; // kept by the size modules; 0 for none
        float range, intensity;
        const char* what;
    };
    const float sqrt6 = std::sqrt(6.0f), cbrt24 = std::cbrt(24.0f);
    // Two-constants curves 0..1 evaluate at their draws (r x max + (1 - r) x min).
    const float rangeDraw = 0.5721763968f, intensityDraw = 0.0657235458f;
    const Case cases[] = {
        {Vector3f(2, 3, 4), true, false, true, true, true, false, 0.0f, 10.0f * sqrt6, 3.0f * 0.5f, "area"},
        {Vector3f(2, 3, 4), true, true, true, true, true, false, 0.0f, 10.0f * cbrt24, 3.0f * 0.5f, "volume"},
        {Vector3f(2, 3, 4), false, false, false, false, false, false, 0.0f, 10.0f, 3.0f, "no size, no alpha"},
        {Vector3f(1, 1, 1), false, false, true, false, true, true, 0.0f, 10.0f * rangeDraw, 3.0f * intensityDraw, "curves"},
        {Vector3f(2, 2, 2), false, false, true, false, true, false, 4.0f, 40.0f, 3.0f, "the frame's size"},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = LitSystem(1);
        ParticleSystemParticles& particles = system.GetParticleStorage();
        particles.randomSeed[0] = 0;
        particles.color[0] = 0x7F0000FFu; // alpha 127 / 255 ~ 0.5
        if (c.sizes3D)
            particles.Add3DSize();
        for (int axis = 0; axis < (c.sizes3D ? 3 : 1); ++axis)
            particles.size[axis][0] = c.size[axis];
        if (c.frameSize > 0.0f)
        {
            particles.AddNoiseSize();
            particles.noiseSize[0][0] = c.frameSize;
        }
        LightsModule& lights = system.GetModules().lights;
        lights.sizeAffectsRange = c.sizeAffectsRange;
        lights.alphaAffectsIntensity = c.alphaAffectsIntensity;
        lights.useParticleColor = c.useColour;
        if (c.curves)
        {
            lights.rangeCurve.Initialize(kMinMaxCurveTwoScalars, 1.0f);
            lights.rangeCurve.minScalar = 0.0f;
            lights.intensityCurve.Initialize(kMinMaxCurveTwoScalars, 1.0f);
            lights.intensityCurve.minScalar = 0.0f;
        }
        lights.PrepareTemplate(m_Template, 1, c.meshes);
        UpdateLights(system);
        ASSERT_EQ(1u, lights.GetAssignedLights().size()) << c.what;
        const SharedLightData& light = *lights.GetAssignedLights()[0];
        EXPECT_NEAR(c.range, light.m_Range, 1e-4f) << c.what;
        EXPECT_NEAR(c.alphaAffectsIntensity ? c.intensity * 127.0f / 127.5f : c.intensity, light.m_Intensity, 1e-5f) << c.what;
        EXPECT_EQ(c.useColour ? ColorRGBAf(1, 0, 0, 127 / 255.0f) : m_Template->m_Color, light.m_Color) << c.what;
    }
}

TEST_F(ParticleLights, HeldRecordsAreNotReusedAndTemplateChangesReleaseAll)
{
    ParticleSystem& system = LitSystem(2);
    LightsModule& lights = system.GetModules().lights;
    lights.PrepareTemplate(m_Template, 1, false);
    UpdateLights(system);
    ASSERT_EQ(2u, lights.GetRecordCount());
    SharedLightData* held = lights.GetAssignedLights()[0];
    held->AddRef(); // as rendering holds it
    UpdateLights(system);
    EXPECT_EQ(3u, lights.GetRecordCount()) << "a new record instead of the held one";
    for (const SharedLightData* record : lights.GetAssignedLights())
        EXPECT_NE(held, record);
    held->Release();
    UpdateLights(system);
    EXPECT_EQ(3u, lights.GetRecordCount()) << "the released one came back to the free list";

    SharedLightData* kept = lights.GetAssignedLights()[1];
    kept->AddRef();
    lights.PrepareTemplate(m_Template, 1, false);
    EXPECT_EQ(3u, lights.GetRecordCount()) << "the same light object keeps its records";
    lights.PrepareTemplate(m_Template, 2, false);
    EXPECT_EQ(0u, lights.GetRecordCount()) << "another light object releases them";
    EXPECT_EQ(1, kept->GetRefCount()) << "the holder's reference alone";
    kept->Release();

    UpdateLights(system);
    EXPECT_EQ(2u, lights.GetRecordCount());
    lights.ReleaseAll();
    EXPECT_EQ(0u, lights.GetRecordCount());
    EXPECT_EQ(nullptr, lights.GetTemplate());
    lights.PrepareTemplate(m_Template, 2, false);
    UpdateLights(system);
    lights.Reset();
    EXPECT_EQ(0u, lights.GetRecordCount());
    EXPECT_EQ(1, m_Template->GetRefCount()) << "the template's references dropped";

    // No template: the update makes nothing and the bits stay.
    lights.enabled = true;
    lights.PrepareTemplate(nullptr, 0, false);
    UpdateLights(system);
    EXPECT_EQ(0u, lights.GetRecordCount());
    EXPECT_TRUE(system.GetParticleStorage().lightFlags.test(0));
}

// The camera at the origin looking along -z through a 90 degree frustum.
void CullCamera(CullResults& results, uint32_t cullingMask)
{
    const float root2 = std::sqrt(2.0f);
    const Plane planes[6] = {
        Plane(Vector3f(1.0f, 0.0f, -1.0f) / root2, 0.0f),
        Plane(Vector3f(-1.0f, 0.0f, -1.0f) / root2, 0.0f),
        Plane(Vector3f(0.0f, 1.0f, -1.0f) / root2, 0.0f),
        Plane(Vector3f(0.0f, -1.0f, -1.0f) / root2, 0.0f),
        Plane(Vector3f(0.0f, 0.0f, -1.0f), -0.5f),
        Plane(Vector3f(0.0f, 0.0f, 1.0f), 100.0f),
    };
    SceneCullingParameters& parameters = results.GetSceneCullingParameters();
    SetCullingPlanes(parameters, LODParameters(), cullingMask, SceneCullingParameters::kDefaultSceneCullingMask, planes, 6);
    parameters.cullLights = 1;
    parameters.cullingMatrix.SetPerspective(90.0f, 1.0f, 0.5f, 100.0f);
    CullLights(results);
    WaitForCullingJobs(results);
}

TEST_F(ParticleLights, CamerasReceiveAtMostMaxLightsThroughLightCulling)
{
    struct Case
    {
        int32_t maxLights;
        int32_t type;
        uint32_t templateMask, cameraMask;
        float templateIntensity;
        bool firstDark;
        size_t handed;
        const char* what;
    };
    const Case cases[] = {
        {20, kLightPoint, ~0u, ~0u, 3.0f, false, 4, "every record"},
        {0, kLightPoint, ~0u, ~0u, 3.0f, false, 0, "maxLights 0"},
        {2, kLightPoint, ~0u, ~0u, 3.0f, false, 2, "two"},
        {2, kLightPoint, ~0u, ~0u, 3.0f, true, 1, "a skipped record counts"},
        {20, kLightSpot, ~0u, ~0u, 3.0f, false, 4, "spot"},
        {20, kLightPoint, 1u << 3, 1u << 4, 3.0f, false, 0, "culling masks miss"},
        {20, kLightPoint, ~0u, ~0u, 0.0009f, false, 0, "too dim"},
    };
    for (const Case& c : cases)
    {
        m_Template->m_Type = c.type;
        m_Template->m_SpotAngle = 30.0f;
        m_Template->m_CullingMask = c.templateMask;
        m_Template->m_Intensity = c.templateIntensity;
        // Four lit particles in front of the camera, a fifth behind it.
        ParticleSystem& system = LitSystem(5, Vector3f(0, 0, -1));
        ParticleSystemParticles& particles = system.GetParticleStorage();
        for (size_t i = 0; i < 5; ++i)
        {
            particles.position[0][i] = 0.0f;
            particles.position[2][i] = i < 4 ? -5.0f - float(i) : 50.0f;
        }
        if (c.firstDark)
            particles.size[0][0] = 0.0f;
        LightsModule& lights = system.GetModules().lights;
        lights.maxLights = 20;
        lights.PrepareTemplate(m_Template, 1, false);
        UpdateLights(system);
        ASSERT_EQ(5u, lights.GetAssignedLights().size()) << c.what;
        lights.maxLights = c.maxLights;
        {
            CullResults results;
            CullCamera(results, c.cameraMask);
            const ActiveLights& active = results.activeLights;
            ASSERT_EQ(c.handed, active.lights.size()) << c.what;
            EXPECT_EQ(c.handed, c.type == kLightPoint ? active.pointCount : active.spotCount) << c.what;
            for (size_t k = 0; k < active.lights.size(); ++k)
            {
                const size_t index = k + (c.firstDark ? 1 : 0);
                const SharedLightData* record = lights.GetAssignedLights()[index];
                EXPECT_EQ(record, active.lights[k].light) << c.what;
                EXPECT_EQ(Vector3f(0, 0, -5.0f - float(index)), active.lights[k].position) << c.what;
                EXPECT_FLOAT_EQ(10.0f, active.lights[k].range) << c.what;
                EXPECT_EQ(2, record->GetRefCount()) << c.what << ": the results hold one";
            }
        }
        for (const SharedLightData* record : lights.GetAssignedLights())
            EXPECT_EQ(1, record->GetRefCount()) << c.what << ": released with the results";
        system.Stop(false);
    }
}

TEST_F(ParticleLights, RecordsAreMadeForTheFirstMaxLightsOnly)
{
    ParticleSystem& system = LitSystem(1000, Vector3f(0, 0, -1));
    ParticleSystemParticles& particles = system.GetParticleStorage();
    for (size_t i = 0; i < 1000; ++i)
    {
        particles.position[0][i] = 0.0f;
        particles.position[2][i] = -5.0f - 0.01f * float(i);
    }
    LightsModule& lights = system.GetModules().lights;
    lights.PrepareTemplate(m_Template, 1, false);
    UpdateLights(system);
    EXPECT_EQ(20u, lights.GetRecordCount());
    CullResults results;
    CullCamera(results, ~0u);
    ASSERT_EQ(20u, results.activeLights.lights.size());
    for (size_t k = 0; k < 20; ++k)
        EXPECT_FLOAT_EQ(-5.0f - 0.01f * float(k), results.activeLights.lights[k].position.z) << "the first twenty in index order";
    system.Stop(false);
}
} // namespace
} // namespace particletest
