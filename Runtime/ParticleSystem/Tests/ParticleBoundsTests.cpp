#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/ParticleSystem/ParticleSystemBounds.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateAll.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/ParticleSystem/Tests/ParticleUpdateTestSupport.h"

namespace particletest
{
namespace
{
class ParticleBounds : public ParticleUpdateTest
{
protected:
    void SetUp() override
    {
        ParticleUpdateTest::SetUp();
        StartClock(0.02f);
    }
    // A stopped system without a renderer, start size 1.
    ParticleSystem& Bare()
    {
        ParticleSystem& system = MakeSystem();
        system.StopAndClear();
        return system;
    }
    static void ExpectBox(const ParticleSystem& system, const Vector3f& low, const Vector3f& high)
    {
        const ParticleSystemState& state = system.GetState();
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR((&low.x)[axis], (&state.boundsMin.x)[axis], 1e-5f) << axis;
            EXPECT_NEAR((&high.x)[axis], (&state.boundsMax.x)[axis], 1e-5f) << axis;
        }
    }
    void AdvanceClock(double seconds)
    {
        const int frames = int(std::lround(seconds / 0.02));
        for (int i = 0; i < frames; ++i)
            NextFrame();
    }
};

TEST_F(ParticleBounds, AProceduralSystemTravelsAlongZForItsLongestLifetime)
{
    ParticleSystem& system = Bare();
    // Without a shape the start direction is +z.
    system.GetModules().shape.enabled = false;
    InitialModule& initial = system.GetModules().initial;
    initial.startSpeed.Initialize(kMinMaxCurveScalar, 5.0f);
    initial.startLifetime.Initialize(kMinMaxCurveScalar, 2.0f);
    initial.startSize[0].Initialize(kMinMaxCurveScalar, 0.0f);
    system.GetState().procedural = true;
    system.GetState().explicitParticles = false;
    UpdateBounds(system);
    ExpectBox(system, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 10.0f));
    // Size 2 widens every side by 2 x 0.71; a force of 2 on x over 2 s adds 2 x 2^2 / 2.
    initial.startSize[0].Initialize(kMinMaxCurveScalar, 2.0f);
    system.GetModules().force.enabled = true;
    system.GetModules().force.x.Initialize(kMinMaxCurveScalar, 2.0f);
    UpdateBounds(system);
    const float m = 2.0f * 0.71f;
    ExpectBox(system, Vector3f(-m, -m, -m), Vector3f(4.0f + m, m, 10.0f + m));
}

TEST_F(ParticleBounds, SimulatedBoundsCoverTheParticlesOrATinyBoxWithout)
{
    ParticleSystem& system = Bare();
    system.GetState().procedural = false;
    UpdateBounds(system);
    // No particles in local space: half-size 1e-5 at the origin, no size margin.
    ExpectBox(system, Vector3f(-1e-5f, -1e-5f, -1e-5f), Vector3f(1e-5f, 1e-5f, 1e-5f));
    GiveParticles(system, 3, Vector3f(0.0f, 0.0f, 0.0f));
    system.GetParticleStorage().position[1][2] = -4.0f;
    UpdateBounds(system);
    // Particles at x 0, 1, 2 (the last at y -4), start size 1.
    ExpectBox(system, Vector3f(-0.71f, -4.71f, -0.71f), Vector3f(2.71f, 0.71f, 0.71f));
}

TEST_F(ParticleBounds, CullingFollowsTheMode)
{
    struct Case
    {
        int32_t mode;
        bool looping, culled;
    };
    const Case cases[] = {
        {kCullingAutomatic, false, false},   // a non-looping system is never culled automatically
        {kCullingAutomatic, true, true},     // a looping procedural one is
        {kCullingAlwaysSimulate, true, false},
        {kCullingPause, false, true},
        {kCullingPauseAndCatchup, false, true},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = Bare();
        system.GetReadOnlyState().cullingMode = c.mode;
        system.GetReadOnlyState().looping = c.looping;
        system.Play(true);
        system.GetState().procedural = true;
        system.GetState().explicitParticles = false;
        ParticleSystemRenderer* renderer = system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
        if (renderer == nullptr)
        {
            AddComponent(system.GetGameObject(), TypeOf<ParticleSystemRenderer>(), nullptr, nullptr);
            renderer = system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
        }
        ASSERT_NE(nullptr, renderer);
        renderer->UpdateSceneMembership();
        ASSERT_TRUE(renderer->IsInScene());
        OnBecameInvisible(system);
        EXPECT_EQ(c.culled, system.GetState().culled) << c.mode << " " << c.looping;
        EXPECT_EQ(!c.culled, Listed(system)) << c.mode;
    }
}

TEST_F(ParticleBounds, TheRendererScenesVisibilityPausesAndResumesTheSystem)
{
    ParticleSystem& system = Bare();
    system.GetReadOnlyState().looping = true;
    system.GetModules().emission.GetData().rateOverTime.Initialize(kMinMaxCurveScalar, 200.0f);
    ParticleSystemRenderer& renderer = *system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
    renderer.UpdateSceneMembership();
    ASSERT_TRUE(renderer.IsInScene());
    system.Play(true);
    ASSERT_TRUE(system.GetState().procedural);
    RendererScene& scene = GetRendererScene();
    const int32_t node = renderer.GetSceneHandle();

    // No camera has seen it yet: the update's end pauses the looping procedural system.
    NextFrame();
    ParticleSystemUpdateAllNow();
    EXPECT_TRUE(system.GetState().culled);
    EXPECT_FALSE(Listed(system));
    // A camera sees it: it plays again, and stays while it is seen.
    scene.NotifyVisibility(&node, 1, nullptr, 0);
    EXPECT_FALSE(system.GetState().culled);
    EXPECT_TRUE(Listed(system));
    NextFrame();
    ParticleSystemUpdateAllNow();
    EXPECT_TRUE(Listed(system));
    EXPECT_GT(system.GetParticleCount(), 0);
    // Two frames without it: out of sight, paused again.
    scene.NotifyInvisible();
    scene.NotifyInvisible();
    EXPECT_FALSE(renderer.IsVisible());
    EXPECT_TRUE(system.GetState().culled);
    EXPECT_FALSE(Listed(system));
}

TEST_F(ParticleBounds, BackFromCullingCatchesUpPausesOrClears)
{
    struct Case
    {
        int32_t mode;
        bool stopped;
        float clock; // system time afterwards
        bool cleared;
    };
    const Case cases[] = {
        {kCullingPauseAndCatchup, false, 3.5f, false},  // 3 s culled are simulated
        {kCullingPause, false, 0.5f, false},            // resumes where it stopped
        {kCullingPause, true, 0.5f, true},              // stopped and every particle dead meanwhile: cleared
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = Bare();
        system.GetReadOnlyState().cullingMode = c.mode;
        system.GetReadOnlyState().lengthInSec = 10.0f;
        system.GetModules().initial.startLifetime.Initialize(kMinMaxCurveScalar, 1.0f);
        system.Play(true);
        system.GetState().time = 0.5f;
        GiveParticles(system, 2, Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
        if (c.stopped)
            system.Stop(true);
        PauseForCulling(system);
        ASSERT_TRUE(system.GetState().culled);
        AdvanceClock(3.0);
        EXPECT_EQ(c.cleared, IsDead(system)) << c.mode;
        // As a camera's culling tells it.
        system.GetGameObject().QueryComponent<ParticleSystemRenderer>()->BecameVisible();
        EXPECT_FALSE(system.GetState().culled);
        EXPECT_NEAR(c.clock, system.GetState().time, 0.03f) << c.mode << " " << c.stopped;
        EXPECT_EQ(c.cleared, system.GetParticleCount() == 0) << c.mode;
        EXPECT_EQ(!c.cleared, Listed(system)) << c.mode;
    }
}

TEST_F(ParticleBounds, RenderColoursTurnLinearPerChannelKeepingAlpha)
{
    for (int value : {0, 1, 10, 11, 128, 200, 254, 255})
    {
        const double c = value / 255.0;
        const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        const int expected = int(std::clamp(linear, 0.0, 1.0) * 255.0 + 0.5);
        EXPECT_NEAR(expected, LinearByteFromSRGB(uint8_t(value)), value == 128 ? 0 : 1) << value;
    }
    EXPECT_EQ(55, LinearByteFromSRGB(128));
    ParticleSystemModules& modules = Bare().GetModules();
    ParticleSystemParticles particles(MemLabelIdentifier::Particles);
    particles.SetParticleCount(1);
    ParticleSystemParticle record = {};
    record.color = ColorRGBA32(128, 255, 0, 128);
    record.startLifetime = record.remainingLifetime = 1.0f;
    particles.SetParticles(&record, 1, 0);
    ColorRGBA32 out[1];
    GetRenderColors(modules, particles, out, false);
    EXPECT_EQ(ColorRGBA32(128, 255, 0, 128), out[0]);
    GetRenderColors(modules, particles, out, true);
    EXPECT_EQ(ColorRGBA32(55, 255, 0, 128), out[0]);
}

// A looping system whose colour over lifetime blends black to white, after 40 updates: each
// particle's render colour is the baked lookup's byte for its own age, the stored colours white.
TEST_F(ParticleBounds, RenderColoursFollowTheColourOverLifetimeOfEachAge)
{
    ParticleSystem& system = Bare();
    ParticleSystemModules& modules = system.GetModules();
    modules.initial.startLifetime.Initialize(kMinMaxCurveScalar, 1.0f);
    modules.initial.startSpeed.Initialize(kMinMaxCurveScalar, 0.0f);
    modules.emission.GetData().rateOverTime.Initialize(kMinMaxCurveScalar, 10.0f);
    modules.color.enabled = true;
    modules.color.gradient.SetDefaults(kMinMaxGradientGradient);
    Gradient& gradient = modules.color.gradient.GetOrCreateMaxGradient();
    const GradientColorKey keys[2] = {{ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 0.0f}, {ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f}};
    gradient.SetColorKeys(keys, 2);
    system.Play(false);
    for (int frame = 0; frame < 40; ++frame)
        Update(system, 1.0f / 30.0f);
    const ParticleSystemParticles& particles = system.GetParticleStorage();
    const size_t count = particles.GetParticleCount();
    ASSERT_GE(count, 9u);
    std::vector<ColorRGBA32> out(count);
    GetRenderColors(modules, particles, out.data(), false);
    for (size_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        // Baked times {0, 1, 1}: w = t x 255 truncated, the byte 0 + (w x 255 + 128) / 256.
        const int w = std::clamp(int(particles.agePercent[i] * 0.01f * 255.0f), 0, 255);
        const uint8_t level = uint8_t((w * 255 + 128) >> 8);
        EXPECT_EQ(ColorRGBA32(level, level, level, 255), out[i]);
        EXPECT_EQ(0xFFFFFFFFu, particles.color[i]);
    }
}
} // namespace
} // namespace particletest
