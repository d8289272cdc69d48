#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

using transfertest::Bytes;

namespace mainsettingstest
{
namespace
{
const MemLabelId kLabel = MemLabelIdentifier::Particles;

// The main settings at the level of the system's node, as the system stores them.
struct SettingsNode
{
    ParticleSystemReadOnlyState settings{kLabel};
    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(6);
        settings.Transfer(transfer);
    }
};

// Stored main settings written field by field with plain values, so that values outside the
// ranges reach the reader; only the fields a case sets are stored.
struct StoredSettings
{
    int32_t version = 6;
    std::vector<std::function<void(TypeTreeBuilder&)>> describe;
    std::vector<std::function<void(LayoutBinaryWriter&)>> write;

    template<class T>
    StoredSettings& Field(const char* name, T value)
    {
        describe.push_back([name, value](TypeTreeBuilder& t) mutable { t.Transfer(value, name); });
        write.push_back([name, value](LayoutBinaryWriter& t) mutable { t.Transfer(value, name); });
        return *this;
    }

    static const char* GetTypeString() { return "ParticleSystem"; }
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

// A start delay curve stored with raw scalars.
MinMaxCurve RawCurve(uint16_t mode, float minScalar, float scalar)
{
    MinMaxCurve curve(kLabel);
    curve.Initialize(mode, scalar);
    curve.minScalar = minScalar;
    return curve;
}

void ReadStored(StoredSettings& stored, SettingsNode& node)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = transfertest::WriteWithTree(stored, tree);
    transfertest::ReadTolerant(tree, bytes, node);
}
}

TEST(MainSettings, TypeTreeReadsClampEveryFieldIntoItsRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        std::function<void(StoredSettings&)> store;
        std::function<void(const ParticleSystemReadOnlyState&)> check;
    } kCases[] = {
        {"duration 0", [](StoredSettings& s) { s.Field("lengthInSec", 0.0f); }, [](const ParticleSystemReadOnlyState& r) { EXPECT_EQ(0.05f, r.lengthInSec); }},
        {"duration 200000", [](StoredSettings& s) { s.Field("lengthInSec", 200000.0f); }, [](const ParticleSystemReadOnlyState& r) { EXPECT_EQ(100000.0f, r.lengthInSec); }},
        {"duration NaN", [nan](StoredSettings& s) { s.Field("lengthInSec", nan); }, [](const ParticleSystemReadOnlyState& r) { EXPECT_EQ(5.0f, r.lengthInSec); }},
        {"speed 250", [](StoredSettings& s) { s.Field("simulationSpeed", 250.0f); }, [](const ParticleSystemReadOnlyState& r) { EXPECT_EQ(100.0f, r.simulationSpeed); }},
        {"stop action 7", [](StoredSettings& s) { s.Field("stopAction", int32_t(7)); }, [](const ParticleSystemReadOnlyState& r) { EXPECT_EQ(3, r.stopAction); }},
        {"stop action -1", [](StoredSettings& s) { s.Field("stopAction", int32_t(-1)); }, [](const ParticleSystemReadOnlyState& r) { EXPECT_EQ(0, r.stopAction); }},
        {"culling 9", [](StoredSettings& s) { s.Field("cullingMode", int32_t(9)); }, [](const ParticleSystemReadOnlyState& r) { EXPECT_EQ(3, r.cullingMode); }},
        {"ring buffer 5", [](StoredSettings& s) { s.Field("ringBufferMode", int32_t(5)); }, [](const ParticleSystemReadOnlyState& r) { EXPECT_EQ(2, r.ringBufferMode); }},
        {"loop range", [](StoredSettings& s) { s.Field("ringBufferLoopRange", Vector2f(-0.5f, 1.5f)); },
            [](const ParticleSystemReadOnlyState& r) {
                EXPECT_EQ(0.0f, r.ringBufferLoopRange.x);
                EXPECT_EQ(1.0f, r.ringBufferLoopRange.y);
            }},
        {"start delay below 0", [](StoredSettings& s) { s.Field("startDelay", RawCurve(kMinMaxCurveTwoScalars, -2.0f, -1.0f)); },
            [](const ParticleSystemReadOnlyState& r) {
                EXPECT_EQ(kMinMaxCurveTwoScalars, r.startDelay.minMaxState);
                EXPECT_EQ(0.0f, r.startDelay.scalar);
                EXPECT_EQ(0.0f, r.startDelay.minScalar);
            }},
        {"start delay curve", [](StoredSettings& s) { s.Field("startDelay", RawCurve(kMinMaxCurveCurve, -3.0f, 2.0f)); },
            [](const ParticleSystemReadOnlyState& r) {
                EXPECT_EQ(0.0f, r.startDelay.minScalar);
                EXPECT_TRUE(r.startDelay.IsOptimized()) << "the fast form is rebuilt after the read";
            }},
        {"space 4", [](StoredSettings& s) { s.Field("moveWithTransform", int32_t(4)); }, [](const ParticleSystemReadOnlyState& r) { EXPECT_EQ(2, r.moveWithTransform); }},
        {"scaling -3", [](StoredSettings& s) { s.Field("scalingMode", int32_t(-3)); }, [](const ParticleSystemReadOnlyState& r) { EXPECT_EQ(0, r.scalingMode); }},
    };
    for (const auto& c : kCases)
    {
        StoredSettings stored;
        c.store(stored);
        SettingsNode node;
        ReadStored(stored, node);
        SCOPED_TRACE(c.what);
        c.check(node.settings);
    }
}

TEST(MainSettings, TheWriterWritesWhatItHoldsThenClampsAndTheVisitClampsToo)
{
    SettingsNode node;
    node.settings.lengthInSec = 0.0f;
    const Bytes bytes = transfertest::Write(node);
    EXPECT_EQ(Bytes({0, 0, 0, 0}), Bytes(bytes.begin(), bytes.begin() + 4));
    EXPECT_EQ(0.05f, node.settings.lengthInSec);

    node.settings.stopAction = 12;
    node.settings.ringBufferLoopRange = Vector2f(2.0f, -1.0f);
    PPtrVisitTransfer visit([](void*, int32_t id, uint32_t) { return id; }, nullptr, false);
    visit.Transfer(node, "Base");
    EXPECT_EQ(3, node.settings.stopAction);
    EXPECT_EQ(1.0f, node.settings.ringBufferLoopRange.x);
    EXPECT_EQ(0.0f, node.settings.ringBufferLoopRange.y);
}

TEST(MainSettings, AnAutomaticSeedIsNeitherReadNorWritten)
{
    StoredSettings stored;
    stored.Field("autoRandomSeed", true).Field("randomSeed", int32_t(1234));
    SettingsNode node;
    node.settings.randomSeed = 77;
    ReadStored(stored, node);
    EXPECT_TRUE(node.settings.autoRandomSeed);
    EXPECT_EQ(77u, node.settings.randomSeed) << "the stored seed is discarded";

    const Bytes bytes = transfertest::Write(node);
    int32_t written = -1;
    std::memcpy(&written, bytes.data() + bytes.size() - 4, 4);
    EXPECT_EQ(0, written);
    TypeTree tree(MemLabelIdentifier::TypeTree);
    transfertest::BuildTree(node, tree);
    EXPECT_FALSE(transfertest::FindChild(tree.Root(), "randomSeed").IsNull()) << "the tree still declares the seed";

    node.settings.autoRandomSeed = false;
    node.settings.randomSeed = 5;
    SettingsNode read;
    transfertest::ReadLayout(transfertest::Write(node), read);
    EXPECT_FALSE(read.settings.autoRandomSeed);
    EXPECT_EQ(5u, read.settings.randomSeed);
}

TEST(MainSettings, OlderVersionsUpgradeTheirFields)
{
    const struct
    {
        const char* what;
        int32_t version;
        std::function<void(StoredSettings&)> store;
        std::function<void(const ParticleSystemReadOnlyState&)> check;
    } kCases[] = {
        {"v3 seed 0", 3, [](StoredSettings& s) { s.Field("autoRandomSeed", false).Field("randomSeed", int32_t(0)); },
            [](const ParticleSystemReadOnlyState& r) {
                EXPECT_TRUE(r.autoRandomSeed);
                EXPECT_EQ(0u, r.randomSeed);
            }},
        {"v3 seed 5", 3, [](StoredSettings& s) { s.Field("autoRandomSeed", true).Field("randomSeed", int32_t(5)); },
            [](const ParticleSystemReadOnlyState& r) {
                EXPECT_FALSE(r.autoRandomSeed);
                EXPECT_EQ(5u, r.randomSeed);
            }},
        {"v3 no seed", 3, [](StoredSettings& s) { s.Field("autoRandomSeed", false); },
            [](const ParticleSystemReadOnlyState& r) {
                EXPECT_TRUE(r.autoRandomSeed);
                EXPECT_EQ(0u, r.randomSeed);
            }},
        {"v4 seed kept with the flag", 4, [](StoredSettings& s) { s.Field("autoRandomSeed", false).Field("randomSeed", int32_t(0)); },
            [](const ParticleSystemReadOnlyState& r) {
                EXPECT_FALSE(r.autoRandomSeed);
                EXPECT_EQ(0u, r.randomSeed);
            }},
        {"v4 moved with the transform", 4, [](StoredSettings& s) { s.Field("moveWithTransform", true); },
            [](const ParticleSystemReadOnlyState& r) { EXPECT_EQ(kSimulationSpaceLocal, r.moveWithTransform); }},
        {"v4 world space", 4, [](StoredSettings& s) { s.Field("moveWithTransform", false); },
            [](const ParticleSystemReadOnlyState& r) { EXPECT_EQ(kSimulationSpaceWorld, r.moveWithTransform); }},
        {"v1 plain start delay", 1, [](StoredSettings& s) { s.Field("startDelay", 2.5f); },
            [](const ParticleSystemReadOnlyState& r) {
                EXPECT_EQ(kMinMaxCurveScalar, r.startDelay.minMaxState);
                EXPECT_EQ(2.5f, r.startDelay.scalar);
                EXPECT_EQ(2.5f, r.startDelay.minScalar);
            }},
        {"v1 negative start delay", 1, [](StoredSettings& s) { s.Field("startDelay", -1.0f); },
            [](const ParticleSystemReadOnlyState& r) { EXPECT_EQ(0.0f, r.startDelay.scalar); }},
        {"v1 no scaling mode", 1, [](StoredSettings& s) { s.Field("scalingMode", int32_t(0)); },
            [](const ParticleSystemReadOnlyState& r) { EXPECT_EQ(kScalingModeShape, r.scalingMode) << "version 1 never stored one"; }},
        {"v2 scaling mode", 2, [](StoredSettings& s) { s.Field("scalingMode", int32_t(0)); },
            [](const ParticleSystemReadOnlyState& r) { EXPECT_EQ(kScalingModeHierarchy, r.scalingMode); }},
    };
    for (const auto& c : kCases)
    {
        StoredSettings stored;
        stored.version = c.version;
        c.store(stored);
        SettingsNode node;
        ReadStored(stored, node);
        SCOPED_TRACE(c.what);
        c.check(node.settings);
    }
}

TEST(MainSettings, ConstructionResetAndConsistency)
{
    ParticleSystemReadOnlyState settings(kLabel);
    EXPECT_EQ(kMinMaxCurveScalar, settings.startDelay.minMaxState);
    EXPECT_EQ(0.0f, settings.startDelay.scalar) << "the constructor's constant 1 is reset away";
    EXPECT_EQ(5.0f, settings.lengthInSec);
    EXPECT_EQ(kScalingModeLocal, settings.scalingMode);
    EXPECT_TRUE(settings.autoRandomSeed);

    settings.moveWithCustomTransform.SetInstanceID(42);
    settings.lengthInSec = 9.0f;
    settings.Reset();
    EXPECT_EQ(42, settings.moveWithCustomTransform.GetInstanceID()) << "reset keeps the custom transform";
    EXPECT_EQ(5.0f, settings.lengthInSec);

    settings.looping = false;
    settings.prewarm = true;
    settings.CheckConsistency();
    EXPECT_FALSE(settings.prewarm);

    settings.looping = true;
    settings.prewarm = true;
    settings.startDelay.Initialize(kMinMaxCurveScalar, 3.0f);
    settings.CheckConsistency();
    EXPECT_TRUE(settings.prewarm);
    EXPECT_EQ(0.0f, settings.startDelay.scalar);
}

TEST(RuntimeState, ANewStateStartsAtTheOriginWithGeneratorSeedZero)
{
    const ParticleSystemState state;
    const Rand& random = state.emission.random;
    EXPECT_EQ(0u, random.x);
    EXPECT_EQ(1u, random.y);
    EXPECT_EQ(1812433254u, random.z);
    EXPECT_EQ(0x714ACB3Fu, random.w);
    for (int i = 0; i < 16; ++i)
    {
        const float identity = (i % 5 == 0) ? 1.0f : 0.0f;
        EXPECT_EQ(identity, state.localToWorld[i]) << i;
        EXPECT_EQ(identity, state.emitterMatrix[i]) << i;
        EXPECT_EQ(identity, state.worldToLocal[i]) << i;
    }
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 1.0f), state.shapeScale);
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 1.0f), state.particleScale);
    EXPECT_EQ(0u, state.loopCount);
    EXPECT_EQ(0.0f, state.time);
}

TEST(RuntimeState, TheClockWrapsLoopingSystemsAndStopsOthersAtTheirDuration)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        bool looping;
        float length, from, dt;
        float time;
        uint32_t loops;
    } kCases[] = {
        {true, 5.0f, 4.5f, 1.0f, 4.5f + 1.0f - 5.0f, 1},
        {false, 5.0f, 4.5f, 1.0f, 5.0f, 0},
        {true, 5.0f, 4.0f, 1.0f, 5.0f, 0}, // reaching the duration exactly is no loop
        {true, 5.0f, 1.0f, 0.5f, 1.5f, 0},
        // A step longer than the duration subtracts it as often as it fits.
        {true, 0.05f, 0.0f, 0.12f, float(0.12f - 2.0 * double(0.05f)), 2},
        {true, 5.0f, 0.0f, 10.0f, 0.0f, 2},
        {true, 5.0f, 2.0f, nan, 2.0f, 0},
    };
    for (const auto& c : kCases)
    {
        ParticleSystemReadOnlyState settings(kLabel);
        settings.looping = c.looping;
        settings.lengthInSec = c.length;
        ParticleSystemState state;
        state.time = c.from;
        AdvanceTime(state, settings, c.dt);
        EXPECT_EQ(c.time, state.time) << c.from << " + " << c.dt;
        EXPECT_EQ(c.loops, state.loopCount) << c.from << " + " << c.dt;
        EXPECT_LE(state.time, c.length);
        EXPECT_GE(state.time, 0.0f);
    }
}
}
