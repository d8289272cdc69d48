#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>
#include <glm/glm.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using transfertest::Bytes;

namespace initialmoduletest
{
namespace
{
const MemLabelId kLabel = MemLabelIdentifier::Particles;
const char kGravityWarning[] =
    "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value  of 9.81m/sec/sec for gravity. "
    "Disable stripping in Player Settings to fix this.";

// The module's stored fields with plain values, so that values outside the ranges reach the
// reader; fields a case leaves out are not stored.
struct StoredInitial
{
    int32_t version = 3;
    std::vector<std::function<void(TypeTreeBuilder&)>> describe;
    std::vector<std::function<void(LayoutBinaryWriter&)>> write;

    template<class T>
    StoredInitial& Field(const char* name, T value)
    {
        describe.push_back([name, value](TypeTreeBuilder& t) mutable { t.Transfer(value, name); });
        write.push_back([name, value](LayoutBinaryWriter& t) mutable { t.Transfer(value, name); });
        return *this;
    }
    static const char* GetTypeString() { return "InitialModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        if constexpr (std::is_same_v<TransferFunction, TypeTreeBuilder>)
        {
            for (auto& field : describe)
            {
                field(transfer);
                transfer.Align();
            }
        }
        else if constexpr (std::is_same_v<TransferFunction, LayoutBinaryWriter>)
        {
            for (auto& field : write)
            {
                field(transfer);
                transfer.Align();
            }
        }
    }
};

MinMaxCurve Constant(float value)
{
    MinMaxCurve curve(kLabel);
    curve.Initialize(kMinMaxCurveScalar, value);
    return curve;
}

void ReadStored(StoredInitial& stored, InitialModule& module)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = transfertest::WriteWithTree(stored, tree);
    transfertest::ReadTolerant(tree, bytes, module);
}

// The words of a generator seeded with s, computed as the seeding rule states.
void SeedWords(uint32_t s, uint32_t words[4])
{
    words[0] = s;
    for (int i = 1; i < 4; ++i)
        words[i] = words[i - 1] * 1812433253u + 1u;
}

// The first float of a generator seeded with seed + salt, as a plain 32-bit loop.
float ReferenceRandom01(uint32_t seed, uint32_t salt)
{
    uint32_t words[4];
    SeedWords(seed + salt, words);
    const uint32_t t = words[0] ^ (words[0] << 11);
    const uint32_t w = words[3] ^ (words[3] >> 19) ^ t ^ (t >> 8);
    return float(w & 0x7FFFFFu) * (1.0f / 8388607.0f);
}
}

TEST(InitialModuleData, ResetDefaultsAndTheRandomLanes)
{
    InitialModule module(kLabel);
    module.enabled = false;
    module.maxNumParticles = 3;
    module.random.SetSeedPerLane(99);
    const RandomLanes before = module.random;
    module.Reset();
    EXPECT_TRUE(module.enabled);
    EXPECT_EQ(5.0f, module.startLifetime.scalar);
    EXPECT_EQ(5.0f, module.startSpeed.scalar);
    EXPECT_EQ(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), module.startColor.maxColor);
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_EQ(1.0f, module.startSize[axis].scalar) << axis;
        EXPECT_EQ(0.0f, module.startRotation[axis].scalar) << axis;
    }
    EXPECT_EQ(kMinMaxCurveScalar, module.gravityModifier.minMaxState);
    EXPECT_EQ(0.0f, module.gravityModifier.scalar);
    EXPECT_EQ(0.0f, module.randomizeRotationDirection);
    EXPECT_EQ(1000, module.maxNumParticles);
    EXPECT_FALSE(module.size3D);
    EXPECT_FALSE(module.rotation3D);
    EXPECT_EQ(0.0f, module.legacyInheritVelocity);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(before.words[i], module.random.words[i]) << "Reset leaves the lanes, word " << i;

    ParticleSystemReadOnlyState settings(kLabel);
    settings.randomSeed = 7;
    module.ReseedRandom(settings);
    for (uint32_t lane = 0; lane < 4; ++lane)
    {
        uint32_t words[4];
        SeedWords(7u + 367u * lane, words);
        EXPECT_EQ(words[0], module.random.words[RandomLanes::kX + lane]) << lane;
        EXPECT_EQ(words[1], module.random.words[RandomLanes::kY + lane]) << lane;
        EXPECT_EQ(words[2], module.random.words[RandomLanes::kZ + lane]) << lane;
        EXPECT_EQ(words[3], module.random.words[RandomLanes::kW + lane]) << lane;
    }
    const InitialModule fresh(kLabel);
    EXPECT_EQ(0u, fresh.random.words[RandomLanes::kX + 3]);
    EXPECT_EQ(1900727103u, fresh.random.words[RandomLanes::kW + 2]) << "every lane starts seeded with 0";
}

TEST(InitialModuleData, StoredValuesAreClampedIntoTheirRanges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        std::function<void(StoredInitial&)> store;
        std::function<void(const InitialModule&)> check;
    } kCases[] = {
        {"lifetime 0", [](StoredInitial& s) { s.Field("startLifetime", Constant(0.0f)); },
            [](const InitialModule& m) {
                EXPECT_EQ(0.0001f, m.startLifetime.scalar);
                EXPECT_EQ(0.0001f, m.startLifetime.minScalar);
            }},
        {"lifetime NaN", [nan](StoredInitial& s) { s.Field("startLifetime", Constant(nan)); },
            [](const InitialModule& m) { EXPECT_EQ(5.0f, m.startLifetime.scalar); }},
        {"max particles -5", [](StoredInitial& s) { s.Field("maxNumParticles", int32_t(-5)); }, [](const InitialModule& m) { EXPECT_EQ(0, m.maxNumParticles); }},
        {"rotation direction 1.5", [](StoredInitial& s) { s.Field("randomizeRotationDirection", 1.5f); },
            [](const InitialModule& m) { EXPECT_EQ(1.0f, m.randomizeRotationDirection); }},
        {"rotation 2000", [](StoredInitial& s) { s.Field("startRotation", Constant(2000.0f)); },
            [](const InitialModule& m) { EXPECT_EQ(1745.3292f, m.startRotation[2].scalar); }},
        {"rotation x -2000", [](StoredInitial& s) { s.Field("startRotationX", Constant(-2000.0f)); },
            [](const InitialModule& m) { EXPECT_EQ(-1745.3292f, m.startRotation[0].minScalar); }},
        {"size -1", [](StoredInitial& s) { s.Field("startSize", Constant(-1.0f)); }, [](const InitialModule& m) { EXPECT_EQ(0.0f, m.startSize[0].scalar); }},
        {"speed 2e5", [](StoredInitial& s) { s.Field("startSpeed", Constant(2e5f)); }, [](const InitialModule& m) { EXPECT_EQ(1e5f, m.startSpeed.scalar); }},
        {"gravity -2e5", [](StoredInitial& s) { s.Field("gravityModifier", Constant(-2e5f)); },
            [](const InitialModule& m) { EXPECT_EQ(-1e5f, m.gravityModifier.scalar); }},
        {"v2 plain gravity", [](StoredInitial& s) { s.version = 2; s.Field("gravityModifier", 0.5f); },
            [](const InitialModule& m) {
                EXPECT_EQ(kMinMaxCurveScalar, m.gravityModifier.minMaxState);
                EXPECT_EQ(0.5f, m.gravityModifier.scalar);
                EXPECT_EQ(0.5f, m.gravityModifier.minScalar);
            }},
        {"v2 plain gravity is not clamped", [](StoredInitial& s) { s.version = 2; s.Field("gravityModifier", 2e5f); },
            [](const InitialModule& m) { EXPECT_EQ(2e5f, m.gravityModifier.scalar); }},
        {"v2 without gravity", [](StoredInitial& s) { s.version = 2; s.Field("maxNumParticles", int32_t(7)); },
            [](const InitialModule& m) { EXPECT_EQ(0.0f, m.gravityModifier.scalar) << "the reset value stays"; }},
        {"v1 inherit velocity", [](StoredInitial& s) { s.version = 1; s.Field("inheritVelocity", 0.3f); },
            [](const InitialModule& m) { EXPECT_EQ(0.3f, m.legacyInheritVelocity); }},
        {"v3 ignores the old key", [](StoredInitial& s) { s.Field("inheritVelocity", 0.3f); },
            [](const InitialModule& m) { EXPECT_EQ(0.0f, m.legacyInheritVelocity); }},
    };
    for (const auto& c : kCases)
    {
        StoredInitial stored;
        c.store(stored);
        InitialModule module(kLabel);
        ReadStored(stored, module);
        SCOPED_TRACE(c.what);
        c.check(module);
    }
}

TEST(InitialModuleData, TheWriterAlwaysWritesTheModuleEnabledAndClampsAfterWriting)
{
    InitialModule module(kLabel);
    module.enabled = false;
    module.randomizeRotationDirection = 1.5f;
    const Bytes bytes = transfertest::Write(module);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(1, bytes[0]);
    EXPECT_TRUE(module.enabled);
    EXPECT_EQ(1.0f, module.randomizeRotationDirection);
    InitialModule read(kLabel);
    read.maxNumParticles = 1;
    EXPECT_EQ(bytes.size(), transfertest::ReadLayout(bytes, read));
    EXPECT_EQ(1000, read.maxNumParticles);
}

TEST(InitialModuleData, InheritedValuesDefaultToTakingNothingOver)
{
    const SubEmitterInheritValues defaults;
    EXPECT_EQ(0xFFFFFFFFu, defaults.color);
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 1.0f), defaults.size);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), defaults.rotation);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), defaults.axisOfRotation);
    EXPECT_EQ(1.0f, defaults.lifetimeMultiplier);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), defaults.inheritTime);
    EXPECT_EQ(0u, defaults.emissionSourceTag);

    InitialModule module(kLabel);
    SubEmitterInheritValues parent;
    parent.color = 0x80FF0000u;
    parent.inheritTime = 0.25f;
    parent.emissionSourceTag = 692788716u;
    module.SetInheritValues(parent);
    EXPECT_EQ(0x80FF0000u, module.inherited.color);
    EXPECT_EQ(0.25f, module.inherited.inheritTime);
    EXPECT_EQ(692788716u, module.inherited.emissionSourceTag);
    module.Reset();
    EXPECT_EQ(std::numeric_limits<float>::infinity(), module.inherited.inheritTime);
}

namespace
{
const uint32_t kSeeds[4] = {692788716u, 601952211u, 495557956u, 337019225u};
constexpr size_t kParticles = 6; // the kernel also writes lanes 6 and 7
const float kDt = 1.0f / 60.0f;

struct GravityFixture
{
    GravityFixture()
    {
        particles.SetParticleCount(kParticles);
        for (size_t i = 0; i < kParticles; ++i)
        {
            particles.randomSeed[i] = kSeeds[i % 4];
            particles.agePercent[i] = 10.0f * float(i);
            for (int axis = 0; axis < 3; ++axis)
            {
                particles.velocity[axis][i] = float(axis) + 0.5f * float(i);
                particles.animatedVelocity[axis][i] = 3.0f;
            }
        }
        settings.moveWithTransform = kSimulationSpaceWorld;
    }
    void Step(bool rotationModules = false)
    {
        module.UpdateGravityAndClear(settings, state, particles, 0, kParticles, math::Splat(kDt), rotationModules);
    }
    float StartVelocity(int axis, size_t i) const { return float(axis) + 0.5f * float(i); }

    ParticleSystemParticles particles{kLabel};
    InitialModule module{kLabel};
    ParticleSystemReadOnlyState settings{kLabel};
    ParticleSystemState state;
};

// A rotation of angle about z as the engine's matrix and glm's.
glm::mat4 RotationAboutZ(float angle, Matrix4x4f& out)
{
    const glm::mat4 m = glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0.0f, 0.0f, 1.0f));
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            out.Get(row, column) = m[column][row];
    return m;
}
}

TEST(GravityStep, TheParticleRandomValuesOfTheGravitySalt)
{
    const float kPython[4] = {0.025233034f, 0.305107623f, 0.625183880f, 0.026448969f};
    const math::float4 lanes = ParticleRandom01x4(kSeeds, 0xE2B7C3C3u);
    float got[4];
    math::Store(got, lanes);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(ReferenceRandom01(kSeeds[i], 0xE2B7C3C3u), got[i]) << i;
        EXPECT_FLOAT_EQ(kPython[i], got[i]) << i;
    }
}

TEST(GravityStep, ModesAndSpacesAddGravityAndClearTheModuleVelocity)
{
    InitialModule::ResetGravityWarningForTesting();
    LogCollector log(LogCollector::kQuietConsole | LogCollector::kForgetLoggedOnce);
    Matrix4x4f turned;
    const glm::mat4 turnedGlm = RotationAboutZ(glm::half_pi<float>(), turned);
    const glm::mat4 towardsLocal = glm::inverse(turnedGlm);
    Matrix4x4f worldToLocal;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            worldToLocal.Get(row, column) = towardsLocal[column][row];
    const glm::vec3 localChange = glm::mat3(towardsLocal) * glm::vec3(0.0f, -9.81f * 1.0f * kDt, 0.0f);

    const struct
    {
        const char* what;
        std::function<void(GravityFixture&)> set;
        // The expected velocity change of particle i.
        std::function<Vector3f(size_t)> change;
        float tolerance;
    } kCases[] = {
        {"mode 3, scalar 0", [](GravityFixture& f) {
             f.module.gravityModifier.Initialize(kMinMaxCurveTwoScalars, 0.0f);
             f.module.gravityModifier.minScalar = 2.0f;
         },
            [](size_t) { return Vector3f(0.0f, 0.0f, 0.0f); }, 0.0f},
        {"mode 0 world", [](GravityFixture& f) { f.module.gravityModifier.Initialize(kMinMaxCurveScalar, 1.0f); },
            [](size_t) { return Vector3f(0.0f, -9.81f * 1.0f * kDt, 0.0f); }, 0.0f},
        {"mode 0 local, turned 90 degrees about z", [&worldToLocal](GravityFixture& f) {
             f.module.gravityModifier.Initialize(kMinMaxCurveScalar, 1.0f);
             f.settings.moveWithTransform = kSimulationSpaceLocal;
             f.state.worldToLocal = worldToLocal;
         },
            [&localChange](size_t) { return Vector3f(localChange.x, localChange.y, localChange.z); }, 3e-8f},
        {"mode 0 custom space", [&worldToLocal](GravityFixture& f) {
             f.module.gravityModifier.Initialize(kMinMaxCurveScalar, 1.0f);
             f.settings.moveWithTransform = kSimulationSpaceCustom;
             f.state.worldToLocal = worldToLocal;
         },
            [&localChange](size_t) { return Vector3f(localChange.x, localChange.y, localChange.z); }, 3e-8f},
        {"mode 3 between 0 and 2", [](GravityFixture& f) {
             f.module.gravityModifier.Initialize(kMinMaxCurveTwoScalars, 2.0f);
             f.module.gravityModifier.minScalar = 0.0f;
         },
            [](size_t i) {
                const float m = 0.0f + ReferenceRandom01(kSeeds[i % 4], 0xE2B7C3C3u) * (2.0f - 0.0f);
                return Vector3f(0.0f, (-9.81f * kDt) * m, 0.0f);
            },
            0.0f},
        {"mode 1 at the system's time", [](GravityFixture& f) {
             f.module.gravityModifier.Initialize(kMinMaxCurveCurve, 2.0f); // the ramp 0 to 2
             f.settings.lengthInSec = 5.0f;
             f.state.time = 2.5f;
         },
            [](size_t) { return Vector3f(0.0f, -9.81f * 1.0f * kDt, 0.0f); }, 1e-6f},
    };
    for (const auto& c : kCases)
    {
        GravityFixture f;
        c.set(f);
        f.Step();
        for (size_t i = 0; i < kParticles; ++i)
        {
            const Vector3f d = c.change(i);
            const float expected[3] = {d.x, d.y, d.z};
            for (int axis = 0; axis < 3; ++axis)
            {
                const float want = f.StartVelocity(axis, i) + expected[axis];
                if (c.tolerance == 0.0f)
                    EXPECT_EQ(want, f.particles.velocity[axis][i]) << c.what << ", particle " << i << " axis " << axis;
                else
                    EXPECT_NEAR(want, f.particles.velocity[axis][i], c.tolerance) << c.what << ", particle " << i << " axis " << axis;
                EXPECT_EQ(0.0f, f.particles.animatedVelocity[axis][i]) << c.what;
            }
        }
        EXPECT_EQ(0.0f, f.particles.animatedVelocity[1].data()[7]) << c.what << ": the padding lanes are written too";
        if (std::string(c.what) == "mode 3, scalar 0")
            EXPECT_TRUE(log.Messages().empty()) << "no gravity, no warning: " << ::testing::PrintToString(log.Messages());
    }
    EXPECT_NEAR(-9.81f / 60.0f, localChange.x, 3e-8f);
    EXPECT_NEAR(0.0f, localChange.y, 3e-8f);
    EXPECT_EQ(1u, log.Messages().size()) << ::testing::PrintToString(log.Messages());
}

// New particles each fall for the part of the step since their birth: one step per lane of
// every group of four, in the constant and the per-particle modes.
TEST(GravityStep, EachLaneTakesItsOwnStep)
{
    const float kLaneSteps[4] = {1e-6f * kDt, 0.25f * kDt, 0.5f * kDt, kDt};
    for (const uint16_t mode : {uint16_t(kMinMaxCurveScalar), uint16_t(kMinMaxCurveTwoScalars)})
    {
        GravityFixture f;
        f.module.gravityModifier.Initialize(mode, 2.0f);
        f.module.gravityModifier.minScalar = 0.5f;
        f.module.UpdateGravityAndClear(f.settings, f.state, f.particles, 0, kParticles, math::Load(kLaneSteps), false);
        for (size_t i = 0; i < kParticles; ++i)
        {
            const double m = mode == kMinMaxCurveScalar ? 2.0 : 0.5 + double(ReferenceRandom01(kSeeds[i % 4], 0xE2B7C3C3u)) * 1.5;
            const double want = double(f.StartVelocity(1, i)) - 9.81 * m * double(kLaneSteps[i % 4]);
            EXPECT_NEAR(want, f.particles.velocity[1][i], 2e-7) << "mode " << mode << ", particle " << i;
            EXPECT_EQ(f.StartVelocity(0, i), f.particles.velocity[0][i]);
            EXPECT_EQ(0.0f, f.particles.animatedVelocity[1][i]);
        }
    }
}

TEST(GravityStep, TheAngularVelocityIsClearedOnlyForARotationModule)
{
    for (const bool threeD : {false, true})
    {
        for (const bool rotationModules : {false, true})
        {
            GravityFixture f;
            if (threeD)
                f.particles.Add3DRotation();
            f.particles.AddAngularVelocity();
            for (int axis = 0; axis < 3; ++axis)
                for (size_t i = 0; i < f.particles.angularVelocity[axis].size(); ++i)
                    f.particles.angularVelocity[axis][i] = 4.0f;
            f.Step(rotationModules);
            for (int axis = 0; axis < 3; ++axis)
            {
                const bool cleared = rotationModules && (axis == 2 || threeD);
                for (size_t i = 0; i < f.particles.angularVelocity[axis].size(); ++i)
                    EXPECT_EQ(cleared ? 0.0f : 4.0f, f.particles.angularVelocity[axis][i])
                        << "3D " << threeD << " modules " << rotationModules << " axis " << axis;
            }
        }
    }
}

TEST(GravityStep, TheFallbackWarningIsLoggedOncePerProcessAcrossThreads)
{
    InitialModule::ResetGravityWarningForTesting();
    LogCollector log(LogCollector::kQuietConsole | LogCollector::kForgetLoggedOnce);
    InitialModule first(kLabel), second(kLabel);
    first.gravityModifier.Initialize(kMinMaxCurveScalar, 1.0f);
    second.gravityModifier.Initialize(kMinMaxCurveTwoScalars, 0.5f);
    std::atomic<int> fallbacks{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w)
    {
        workers.emplace_back([&, w] {
            const Vector3f g = (w % 2 == 0 ? first : second).GetGravity();
            if (g == Vector3f(0.0f, -9.81f, 0.0f))
                ++fallbacks;
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(8, fallbacks.load());
    const std::vector<LogCollector::Entry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(kGravityWarning, entries[0].message);
    EXPECT_EQ(LogTypeWarning, entries[0].type);
    EXPECT_EQ(0, entries[0].instanceID);
    first.GetGravity();
    EXPECT_EQ(1u, log.Entries().size());
}
}
