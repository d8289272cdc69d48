#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/Tests/CurveTestSupport.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using transfertest::ByteLayout;
using transfertest::Bytes;
using curvetest::PutConstant;

namespace
{
const MemLabelId kLabel = MemLabelIdentifier::Particles;

// A module block for one test.
struct ModuleBlock
{
    ParticleSystemModules* modules = ParticleSystemModules::Create(kLabel);
    ~ModuleBlock() { ParticleSystemModules::Destroy(modules, kLabel); }
};

// Old stored forms as the content builder's writer lays them out from these descriptions.
struct StoredEmissionV2
{
    bool enabled = true;
    int32_t type = 1;
    MinMaxCurve rate{kLabel};
    static const char* GetTypeString() { return "EmissionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(rate, "rate");
    }
};

struct StoredEmissionV3
{
    int32_t burstCount = 2;
    int32_t counts[4] = {10, 7, 0, 0};
    int32_t maxCounts[4] = {20, 7, 0, 0};
    float times[4] = {-1.0f, 2.5f, 0.0f, 0.0f};
    static const char* GetTypeString() { return "EmissionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(burstCount, "m_BurstCount");
        for (int i = 0; i < 4; ++i)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "cnt%d", i);
            transfer.Transfer(counts[i], name);
            std::snprintf(name, sizeof(name), "cntmax%d", i);
            transfer.Transfer(maxCounts[i], name);
            std::snprintf(name, sizeof(name), "time%d", i);
            transfer.Transfer(times[i], name);
        }
    }
};

struct StoredEmissionV1
{
    int32_t counts[2] = {6, 9};
    static const char* GetTypeString() { return "EmissionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(counts[0], "cnt0");
        transfer.Transfer(counts[1], "cnt1");
    }
};

// A burst of version 1: its count as two unsigned ints.
struct StoredBurstV1
{
    float time = 0.5f;
    uint32_t minCount = 2, maxCount = 10;
    static const char* GetTypeString() { return "ParticleSystemEmissionBurst"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(time, "time");
        transfer.Transfer(minCount, "minCount");
        transfer.Transfer(maxCount, "maxCount");
    }
};

// The current form with any burst count and list.
struct StoredEmissionV4
{
    int32_t burstCount = 0;
    dynamic_array<ParticleSystemEmissionBurst> bursts{kLabel};
    static const char* GetTypeString() { return "EmissionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(burstCount, "m_BurstCount");
        transfer.Transfer(bursts, "m_Bursts");
    }
};

template<class Burst>
struct StoredBurstList
{
    dynamic_array<Burst> bursts{kLabel};
    static const char* GetTypeString() { return "EmissionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(bursts, "m_Bursts");
    }
};

struct StoredCollision
{
    int version = 2;
    int32_t type = 1, collisionMode = 0;
    float radiusScale = 0.5f;
    float dampen = 0.3f, bounce = 0.8f, energyLossOnCollision = 0.1f;
    bool withBounce = true;
    static const char* GetTypeString() { return "CollisionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(type, "type");
        transfer.Transfer(collisionMode, "collisionMode");
        transfer.Transfer(radiusScale, "radiusScale");
        if (version <= 1)
        {
            transfer.Transfer(dampen, "dampen");
            if (withBounce)
                transfer.Transfer(bounce, "bounce");
            transfer.Transfer(energyLossOnCollision, "energyLossOnCollision");
        }
    }
};

struct StoredSubModuleV1
{
    int32_t birth = 0, death1 = 0;
    static const char* GetTypeString() { return "SubModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        PPtr<ParticleSystem> birthReference(birth), deathReference(death1);
        transfer.Transfer(birthReference, "subEmitterBirth");
        transfer.Transfer(deathReference, "subEmitterDeath1");
    }
};

// The stored value read back through the type-tree reader.
template<class Stored, class Module>
void ReadOld(Stored& stored, Module& module)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = transfertest::WriteWithTree(stored, tree);
    transfertest::ReadTolerant(tree, bytes, module);
}

// The module written, then read into a fresh one with each reader; both must write the same
// bytes again.
template<class Module>
void ExpectRoundTrip(Module& module, const char* what)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = transfertest::WriteWithTree(module, tree);
    Module tolerant(kLabel);
    transfertest::ReadTolerant(tree, bytes, tolerant);
    EXPECT_EQ(bytes, transfertest::Write(tolerant)) << what << " through the type tree";
    Module layout(kLabel);
    EXPECT_EQ(bytes.size(), transfertest::ReadLayout(bytes, layout)) << what;
    EXPECT_EQ(bytes, transfertest::Write(layout)) << what << " through the layout";
}

ByteLayout& PutBurst(ByteLayout& layout, float time, float count, int32_t cycles, float interval, float probability)
{
    layout.Put(time);
    PutConstant(layout, count);
    return layout.Put(cycles).Put(interval).Put(probability);
}
}

TEST(ModuleForms, TheEmissionLayoutReadsFromBytesLaidOutByHand)
{
    ByteLayout layout;
    layout.Put<uint8_t>(1).Pad(3);
    PutConstant(layout, 12.0f);
    PutConstant(layout, -4.0f); // clamped to 0
    layout.Put<int32_t>(2);
    layout.Put<int32_t>(2);
    PutBurst(layout, 1.5f, 7.0f, 3, 0.25f, 0.5f);
    PutBurst(layout, -1.0f, 2.0f, -2, 0.0f, 4.0f);
    EmissionModule module(kLabel);
    module.enabled = false;
    EXPECT_EQ(layout.Bytes().size(), transfertest::ReadLayout(layout.Bytes(), module));
    const ParticleSystemEmissionData& data = module.GetData();
    EXPECT_TRUE(module.enabled);
    EXPECT_EQ(12.0f, data.rateOverTime.scalar);
    EXPECT_EQ(0.0f, data.rateOverDistance.scalar);
    EXPECT_EQ(2, data.burstCount);
    EXPECT_EQ(1.5f, data.bursts[0].time);
    EXPECT_EQ(7.0f, data.bursts[0].countCurve.scalar);
    EXPECT_EQ(3, data.bursts[0].cycleCount);
    EXPECT_EQ(0.25f, data.bursts[0].repeatInterval);
    EXPECT_EQ(0.5f, data.bursts[0].probability);
    EXPECT_EQ(0.0f, data.bursts[1].time);
    EXPECT_EQ(0, data.bursts[1].cycleCount);
    EXPECT_EQ(0.0001f, data.bursts[1].repeatInterval);
    EXPECT_EQ(1.0f, data.bursts[1].probability);

    // The writer lays out the same fields (the clamped values now).
    EmissionModule written(kLabel);
    written.GetData().rateOverTime.Initialize(kMinMaxCurveScalar, 12.0f);
    written.GetData().rateOverDistance.Initialize(kMinMaxCurveScalar, 0.0f);
    written.GetData().burstCount = 1;
    ParticleSystemEmissionBurst& burst = written.GetData().bursts[0];
    burst.time = 1.5f;
    burst.countCurve.Initialize(kMinMaxCurveScalar, 7.0f);
    burst.cycleCount = 3;
    burst.repeatInterval = 0.25f;
    burst.probability = 0.5f;
    ByteLayout expected;
    expected.Put<uint8_t>(1).Pad(3);
    PutConstant(expected, 12.0f);
    PutConstant(expected, 0.0f);
    expected.Put<int32_t>(1).Put<int32_t>(1);
    PutBurst(expected, 1.5f, 7.0f, 3, 0.25f, 0.5f);
    EXPECT_EQ(expected.Bytes(), transfertest::Write(written));
}

TEST(ModuleForms, OldEmissionDataIsUpgraded)
{
    // Version 2: one rate, here over distance.
    StoredEmissionV2 v2;
    v2.rate.Initialize(kMinMaxCurveScalar, 5.0f);
    EmissionModule byDistance(kLabel);
    byDistance.GetData().burstCount = 2;
    ReadOld(v2, byDistance);
    EXPECT_EQ(5.0f, byDistance.GetData().rateOverDistance.scalar);
    EXPECT_EQ(0.0f, byDistance.GetData().rateOverTime.scalar);
    EXPECT_EQ(0, byDistance.GetData().burstCount);
    v2.type = 0;
    EmissionModule byTime(kLabel);
    ReadOld(v2, byTime);
    EXPECT_EQ(5.0f, byTime.GetData().rateOverTime.scalar);
    EXPECT_EQ(0.0f, byTime.GetData().rateOverDistance.scalar);

    // Version 3: four bursts as counts, maximum counts and times.
    StoredEmissionV3 v3;
    EmissionModule fromCounts(kLabel);
    ReadOld(v3, fromCounts);
    const ParticleSystemEmissionData& data = fromCounts.GetData();
    EXPECT_EQ(2, data.burstCount);
    EXPECT_EQ(kMinMaxCurveTwoScalars, data.bursts[0].countCurve.minMaxState);
    EXPECT_EQ(10.0f, data.bursts[0].countCurve.minScalar);
    EXPECT_EQ(20.0f, data.bursts[0].countCurve.scalar);
    EXPECT_FALSE(data.bursts[0].countCurve.IsOptimized());
    EXPECT_EQ(kMinMaxCurveScalar, data.bursts[1].countCurve.minMaxState);
    EXPECT_EQ(7.0f, data.bursts[1].countCurve.scalar);
    EXPECT_EQ(0.0f, data.bursts[0].time);
    EXPECT_EQ(2.5f, data.bursts[1].time);

    // Version 1: the counts alone, as constants; the missing ones as 0.
    StoredEmissionV1 v1;
    EmissionModule oldest(kLabel);
    ReadOld(v1, oldest);
    EXPECT_EQ(6.0f, oldest.GetData().bursts[0].countCurve.scalar);
    EXPECT_EQ(9.0f, oldest.GetData().bursts[1].countCurve.minScalar);
    EXPECT_EQ(0.0f, oldest.GetData().bursts[3].countCurve.scalar);

    // A burst of version 1.
    StoredBurstList<StoredBurstV1> oldBursts;
    oldBursts.bursts.push_back(StoredBurstV1());
    StoredBurstV1 equal;
    equal.minCount = equal.maxCount = 4;
    oldBursts.bursts.push_back(equal);
    EmissionModule withOldBursts(kLabel);
    withOldBursts.GetData().burstCount = 2;
    ReadOld(oldBursts, withOldBursts);
    const MinMaxCurve& range = withOldBursts.GetData().bursts[0].countCurve;
    EXPECT_EQ(kMinMaxCurveTwoScalars, range.minMaxState);
    EXPECT_EQ(2.0f, range.minScalar);
    EXPECT_EQ(10.0f, range.scalar);
    EXPECT_EQ(kMinMaxCurveScalar, withOldBursts.GetData().bursts[1].countCurve.minMaxState);
    EXPECT_EQ(4.0f, withOldBursts.GetData().bursts[1].countCurve.scalar);
    EXPECT_EQ(0.5f, withOldBursts.GetData().bursts[0].time);
}

TEST(ModuleForms, StoredBurstCountsAndListsAreBounded)
{
    const struct
    {
        int32_t storedCount;
        size_t listLength;
        int32_t burstCount;
    } cases[] = {{12, 8, 8}, {-3, 0, 0}, {5, 2, 2}, {1, 3, 1}};
    for (const auto& c : cases)
    {
        StoredEmissionV4 stored;
        stored.burstCount = c.storedCount;
        for (size_t i = 0; i < c.listLength; ++i)
        {
            ParticleSystemEmissionBurst burst(kLabel);
            burst.Reset();
            burst.time = float(i);
            stored.bursts.push_back(burst);
        }
        EmissionModule module(kLabel);
        module.GetData().bursts[7].countCurve.Initialize(kMinMaxCurveCurve, 3.0f);
        ReadOld(stored, module);
        EXPECT_EQ(c.burstCount, module.GetData().burstCount) << c.storedCount << " with " << c.listLength;
        if (c.listLength < 8)
        {
            // Past the list: default bursts without curve storage.
            const ParticleSystemEmissionBurst& past = module.GetData().bursts[7];
            EXPECT_EQ(kMinMaxCurveScalar, past.countCurve.minMaxState);
            EXPECT_EQ(30.0f, past.countCurve.scalar);
            EXPECT_EQ(nullptr, past.countCurve.FindMaxCurve());
        }
    }

    // More than eight stored bursts: the module keeps its own, with an error; the layout reader
    // reads past the list.
    StoredEmissionV4 tooMany;
    tooMany.burstCount = 8;
    for (int i = 0; i < 9; ++i)
    {
        ParticleSystemEmissionBurst burst(kLabel);
        burst.time = 4.0f;
        tooMany.bursts.push_back(burst);
    }
    for (bool tolerant : {true, false})
    {
        LogCollector log(LogCollector::kQuietConsole);
        EmissionModule module(kLabel);
        module.GetData().bursts[0].time = 1.0f;
        if (tolerant)
            ReadOld(tooMany, module);
        else
        {
            ByteLayout layout;
            layout.Put<uint8_t>(1).Pad(3);
            PutConstant(layout, 10.0f);
            PutConstant(layout, 0.0f);
            layout.Put<int32_t>(8).Put<int32_t>(9);
            for (int i = 0; i < 9; ++i)
                PutBurst(layout, 4.0f, 30.0f, 1, 0.01f, 1.0f);
            layout.Put<int32_t>(0x5A5A5A5A); // whatever follows the module
            EXPECT_EQ(layout.Bytes().size() - 4, transfertest::ReadLayout(layout.Bytes(), module));
        }
        EXPECT_EQ(1.0f, module.GetData().bursts[0].time) << tolerant;
        EXPECT_EQ(1, log.Count("The emission module's data lists 9 bursts, more than the 8 a module holds; its bursts are left as they were.")) << tolerant;
    }
}

TEST(ModuleForms, WritingLeavesTheBurstsPastTheCountUnused)
{
    EmissionModule module(kLabel);
    ParticleSystemEmissionData& data = module.GetData();
    data.burstCount = 2;
    data.bursts[5].probability = 0.3f;
    data.bursts[5].countCurve.Initialize(kMinMaxCurveScalar, 9.0f);
    data.bursts[1].probability = 0.3f;
    ExpectRoundTrip(module, "two bursts");
    const ParticleSystemEmissionBurst& unused = data.bursts[5];
    EXPECT_EQ(0.0f, unused.probability);
    EXPECT_EQ(1.0f, unused.countCurve.scalar);
    EXPECT_EQ(0, unused.cycleCount);
    EXPECT_EQ(0.0f, unused.repeatInterval);
    EXPECT_EQ(kLabel, unused.countCurve.GetMemLabel());
    EXPECT_EQ(0.3f, data.bursts[1].probability) << "bursts in use keep their values";

    // The reference visit does the same.
    data.bursts[6].probability = 0.7f;
    PPtrVisitTransfer visit([](void*, int32_t id, uint32_t) { return id; }, nullptr, false);
    visit.Transfer(module, "Base");
    EXPECT_EQ(0.0f, data.bursts[6].probability);
}

TEST(ModuleForms, ConsistencyKeepsBurstsInsideTheCycle)
{
    EmissionModule module(kLabel);
    ParticleSystemEmissionBurst* bursts = module.GetData().bursts;
    bursts[0].time = 7.0f;
    bursts[0].repeatInterval = 0.001f;
    bursts[1].time = std::numeric_limits<float>::quiet_NaN();
    bursts[1].repeatInterval = std::numeric_limits<float>::quiet_NaN();
    bursts[2].time = 3.0f;
    bursts[2].repeatInterval = 0.5f;
    module.CheckConsistency(5.0f);
    EXPECT_EQ(5.0f, bursts[0].time);
    EXPECT_EQ(0.01f, bursts[0].repeatInterval);
    EXPECT_EQ(0.0f, bursts[1].time);
    EXPECT_EQ(0.01f, bursts[1].repeatInterval);
    EXPECT_EQ(3.0f, bursts[2].time);
    EXPECT_EQ(0.5f, bursts[2].repeatInterval);
}

TEST(ModuleForms, OldCollisionDataIsUpgraded)
{
    const struct
    {
        int version;
        int32_t type, mode;
        bool withBounce;
        float radiusScale, dampen, bounce, energyLoss;
    } cases[] = {
        {2, 1, 0, true, 0.01f, 0.0f, 1.0f, 0.0f},  // world collisions in 3D
        {2, 1, 1, true, 0.5f, 0.0f, 1.0f, 0.0f},   // in 2D
        {2, 0, 0, true, 0.5f, 0.0f, 1.0f, 0.0f},   // planes
        {3, 1, 0, true, 0.5f, 0.0f, 1.0f, 0.0f},   // the current version
        {1, 0, 0, true, 0.5f, 0.3f, 0.8f, 0.1f},   // plain numbers
        {1, 0, 0, false, 0.5f, 0.3f, 1.0f, 0.1f},  // bounce missing
    };
    for (const auto& c : cases)
    {
        StoredCollision stored;
        stored.version = c.version;
        stored.type = c.type;
        stored.collisionMode = c.mode;
        stored.withBounce = c.withBounce;
        CollisionModule module(kLabel);
        ReadOld(stored, module);
        EXPECT_EQ(c.radiusScale, module.radiusScale) << c.version << " " << c.type << " " << c.mode;
        EXPECT_EQ(kMinMaxCurveScalar, module.bounce.minMaxState);
        EXPECT_EQ(c.dampen, module.dampen.scalar) << c.version;
        EXPECT_EQ(c.bounce, module.bounce.scalar) << c.version;
        EXPECT_EQ(c.bounce, module.bounce.minScalar) << c.version;
        EXPECT_EQ(c.energyLoss, module.energyLossOnCollision.scalar) << c.version;
    }
}

TEST(ModuleForms, StoredValuesOutsideTheirRangesAreClamped)
{
    ModuleBlock writtenBlock;
    ParticleSystemModules& written = *writtenBlock.modules;
    CollisionModule& collision = written.collision;
    collision.quality = 5;
    collision.maxCollisionShapes = -1;
    collision.voxelSize = 0.0f;
    collision.bounce.Initialize(kMinMaxCurveScalar, 3.0f);
    collision.type = 4;
    written.externalForces.influenceFilter = 7;
    written.inheritVelocity.mode = -1;
    written.inheritVelocity.curve.Initialize(kMinMaxCurveScalar, 300000.0f);
    written.trail.ribbonCount = 0;
    written.trail.ratio = 2.0f;
    written.uv.tilesX = -3;
    written.uv.cycles = 0.5f;
    written.uv.fps = 0.0f;
    written.uv.speedRange = Vector2f(-1.0f, 5.0f);
    written.lights.maxLights = -4;
    written.lights.ratio = 1.5f;
    written.clampVelocity.dampen = 1.5f;
    written.clampVelocity.x.Initialize(kMinMaxCurveScalar, -2.0f);
    written.sub.subEmitters.push_back(SubEmitterData());
    written.sub.subEmitters[0].type = 9;
    written.sub.subEmitters[0].emitProbability = -1.0f;
    written.trigger.inside = 5;
    written.trigger.outside = -1;
    written.trigger.enter = 3;
    written.trigger.exit = 2;
    written.trigger.radiusScale = 0.0f;

    // What the writer stores is what it held; the reader clamps.
    const Bytes collisionBytes = transfertest::Write(collision);
    EXPECT_EQ(0.0001f, collision.voxelSize) << "the writer clamps after writing";
    CollisionModule readCollision(kLabel);
    transfertest::ReadLayout(collisionBytes, readCollision);
    EXPECT_EQ(2, readCollision.quality);
    EXPECT_EQ(0, readCollision.maxCollisionShapes);
    EXPECT_EQ(0.0001f, readCollision.voxelSize);
    EXPECT_EQ(2.0f, readCollision.bounce.scalar);
    EXPECT_EQ(1, readCollision.type);

    ModuleBlock readBlock;
    ParticleSystemModules& read = *readBlock.modules;
    transfertest::ReadLayout(transfertest::Write(written.externalForces), read.externalForces);
    EXPECT_EQ(2, read.externalForces.influenceFilter);
    transfertest::ReadLayout(transfertest::Write(written.inheritVelocity), read.inheritVelocity);
    EXPECT_EQ(0, read.inheritVelocity.mode);
    EXPECT_EQ(100000.0f, read.inheritVelocity.curve.scalar);
    transfertest::ReadLayout(transfertest::Write(written.trail), read.trail);
    EXPECT_EQ(1, read.trail.ribbonCount);
    EXPECT_EQ(1.0f, read.trail.ratio);
    transfertest::ReadLayout(transfertest::Write(written.uv), read.uv);
    EXPECT_EQ(1, read.uv.tilesX);
    EXPECT_EQ(1.0f, read.uv.cycles);
    EXPECT_EQ(0.0001f, read.uv.fps);
    EXPECT_EQ(0.0f, read.uv.speedRange.x);
    EXPECT_EQ(5.0f, read.uv.speedRange.y);
    transfertest::ReadLayout(transfertest::Write(written.lights), read.lights);
    EXPECT_EQ(0, read.lights.maxLights);
    EXPECT_EQ(1.0f, read.lights.ratio);
    EXPECT_EQ(0, written.lights.maxLights) << "the writer clamps after writing";
    written.lights.ratio = std::numeric_limits<float>::quiet_NaN();
    transfertest::ReadLayout(transfertest::Write(written.lights), read.lights);
    EXPECT_EQ(0.0f, read.lights.ratio) << "no number lights nothing";
    transfertest::ReadLayout(transfertest::Write(written.clampVelocity), read.clampVelocity);
    EXPECT_EQ(1.0f, read.clampVelocity.dampen);
    EXPECT_EQ(0.0f, read.clampVelocity.x.scalar);
    transfertest::ReadLayout(transfertest::Write(written.sub), read.sub);
    ASSERT_EQ(1u, read.sub.subEmitters.size());
    EXPECT_EQ(4, read.sub.subEmitters[0].type);
    EXPECT_EQ(0.0f, read.sub.subEmitters[0].emitProbability);
    transfertest::ReadLayout(transfertest::Write(written.trigger), read.trigger);
    EXPECT_EQ(2, read.trigger.inside);
    EXPECT_EQ(0, read.trigger.outside);
    EXPECT_EQ(2, read.trigger.enter);
    EXPECT_EQ(2, read.trigger.exit);
    EXPECT_EQ(0.0001f, read.trigger.radiusScale);
}

TEST(ModuleForms, ModulesRoundTripThroughBothReaders)
{
    ModuleBlock modulesBlock;
    ParticleSystemModules& modules = *modulesBlock.modules;
    EmissionModule& emission = modules.emission;
    emission.enabled = false;
    emission.GetData().rateOverTime.Initialize(kMinMaxCurveCurve, 40.0f);
    emission.GetData().burstCount = 3;
    emission.GetData().bursts[2].countCurve.Initialize(kMinMaxCurveTwoScalars, 4.0f);
    emission.GetData().bursts[2].cycleCount = 0;
    ExpectRoundTrip(emission, "emission");

    CollisionModule& collision = modules.collision;
    collision.enabled = true;
    collision.type = kCollisionTypeWorld;
    collision.planes[3] = PPtr<Transform>(1234);
    collision.dampen.Initialize(kMinMaxCurveTwoCurves, 0.5f);
    collision.collidesWith.m_Bits = 0x00F0u;
    collision.multiplyColliderForceByParticleSize = true;
    collision.collisionMessages = true;
    ExpectRoundTrip(collision, "collision");

    modules.velocity.orbitalZ.Initialize(kMinMaxCurveCurve, -3.0f);
    modules.velocity.inWorldSpace = true;
    ExpectRoundTrip(modules.velocity, "velocity");
    modules.inheritVelocity.mode = kInheritVelocityCurrent;
    modules.inheritVelocity.curve.Initialize(kMinMaxCurveTwoScalars, 0.25f);
    ExpectRoundTrip(modules.inheritVelocity, "inherit velocity");
    modules.clampVelocity.separateAxis = true;
    modules.clampVelocity.dampen = 0.75f;
    modules.clampVelocity.drag.Initialize(kMinMaxCurveCurve, 2.0f);
    ExpectRoundTrip(modules.clampVelocity, "clamp velocity");
    modules.externalForces.multiplier = -2.0f;
    modules.externalForces.influenceList.push_back(PPtr<ParticleSystemForceField>(77));
    ExpectRoundTrip(modules.externalForces, "external forces");
    modules.trail.mode = kTrailModeRibbon;
    modules.trail.ribbonCount = 3;
    modules.trail.attachRibbonsToTransform = true;
    modules.trail.colorOverTrail.SetDefaults(kMinMaxGradientTwoGradients);
    ExpectRoundTrip(modules.trail, "trail");
    modules.sub.subEmitters.push_back(SubEmitterData());
    modules.sub.subEmitters[0].emitter = PPtr<ParticleSystem>(42);
    modules.sub.subEmitters[0].type = kSubEmitterTrigger;
    modules.sub.subEmitters[0].properties = kSubEmitterInheritColor | kSubEmitterInheritDuration;
    ExpectRoundTrip(modules.sub, "sub-emitters");
    modules.lights.light = PPtr<Light>(5);
    modules.lights.ratio = 0.5f;
    modules.lights.sizeAffectsRange = false;
    modules.lights.maxLights = 3;
    ExpectRoundTrip(modules.lights, "lights");
    modules.uv.mode = 1;
    modules.uv.tilesY = 4;
    modules.uv.sprites.push_back(SpriteData());
    modules.uv.sprites[1].sprite = PPtr<Object>(9);
    modules.uv.flipV = 1.0f;
    ExpectRoundTrip(modules.uv, "texture sheet");
}

TEST(ModuleForms, DataWithoutEnabledKeepsTheResetValue)
{
    StoredEmissionV4 emissionData;
    EmissionModule emission(kLabel);
    ReadOld(emissionData, emission);
    EXPECT_TRUE(emission.enabled);
    StoredCollision collisionData;
    collisionData.version = 3;
    CollisionModule collision(kLabel);
    ReadOld(collisionData, collision);
    EXPECT_FALSE(collision.enabled);
}

TEST(ModuleForms, ResetsRestoreTheirDefaults)
{
    ModuleBlock modulesBlock;
    ParticleSystemModules& modules = *modulesBlock.modules;
    CollisionModule& collision = modules.collision;
    EXPECT_EQ(0xFFFFFFFFu, collision.collidesWith.m_Bits);
    EXPECT_TRUE(collision.multiplyColliderForceByCollisionAngle);
    EXPECT_FALSE(collision.multiplyColliderForceByParticleSpeed);
    EXPECT_FALSE(collision.multiplyColliderForceByParticleSize);
    EXPECT_EQ(256, collision.maxCollisionShapes);
    EXPECT_EQ(10000.0f, collision.maxKillSpeed);

    // The clamp-velocity limits survive a reset; the drag does not.
    ClampVelocityModule& clamp = modules.clampVelocity;
    EXPECT_EQ(1.0f, clamp.x.scalar);
    clamp.x.Initialize(kMinMaxCurveScalar, 5.0f);
    clamp.drag.Initialize(kMinMaxCurveScalar, 3.0f);
    clamp.Reset();
    EXPECT_EQ(5.0f, clamp.x.scalar);
    EXPECT_EQ(0.0f, clamp.drag.scalar);
    EXPECT_TRUE(clamp.multiplyDragByParticleSize);

    EXPECT_TRUE(modules.initial.enabled && modules.shape.enabled && modules.emission.enabled);
    EXPECT_FALSE(modules.trail.enabled || modules.lights.enabled || modules.uv.enabled || modules.sub.enabled);
    EXPECT_EQ(kMinMaxCurveCurve, modules.uv.frameOverTime.minMaxState);
    EXPECT_FLOAT_EQ(0.9999f * 0.5f, modules.uv.frameOverTime.Evaluate(0.5f, 0.0f));
    ASSERT_EQ(1u, modules.uv.sprites.size());
    EXPECT_TRUE(modules.uv.sprites[0].sprite.IsNull());
    EXPECT_EQ(-1, modules.uv.uvChannelMask);
    EXPECT_EQ(20, modules.lights.maxLights);
    EXPECT_EQ(1900727103u, modules.lights.random.w);
    EXPECT_EQ(1900727103u, modules.collision.random.words[RandomLanes::kW + 3]);
    EXPECT_FLOAT_EQ(-1.0f, modules.noise.remapY.Evaluate(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(0.5f, modules.noise.remapY.Evaluate(0.75f, 0.0f));

    // Streams the modules ask the particle storage for.
    VelocityModule& velocity = modules.velocity;
    EXPECT_FALSE(velocity.NeedsSpeedModifierStream());
    velocity.speedModifier.Initialize(kMinMaxCurveScalar, 2.0f);
    EXPECT_TRUE(velocity.NeedsSpeedModifierStream());
    EXPECT_FALSE(modules.inheritVelocity.NeedsEmitterVelocityStream());
    modules.inheritVelocity.curve.Initialize(kMinMaxCurveCurve, 1.0f);
    EXPECT_TRUE(modules.inheritVelocity.NeedsEmitterVelocityStream());
}

TEST(ModuleForms, ATrailModeChangeMarksTheTrailsForAReset)
{
    const struct
    {
        int32_t storedMode;
        bool storedWorldSpace;
        bool needsReset;
    } cases[] = {{0, false, false}, {1, false, true}, {0, true, true}, {5, false, true}};
    for (const auto& c : cases)
    {
        TrailModule stored(kLabel);
        stored.mode = c.storedMode;
        stored.worldSpace = c.storedWorldSpace;
        const Bytes bytes = transfertest::Write(stored);
        TrailModule module(kLabel);
        transfertest::ReadLayout(bytes, module);
        EXPECT_EQ(c.needsReset, module.needsReset) << c.storedMode << " " << c.storedWorldSpace;
    }
}

TEST(ModuleForms, OldSubEmitterReferencesBecomeEntries)
{
    StoredSubModuleV1 onlyDeath;
    onlyDeath.death1 = 17;
    SubModule module(kLabel);
    module.subEmitters.push_back(SubEmitterData());
    module.subEmitters.push_back(SubEmitterData());
    ReadOld(onlyDeath, module);
    ASSERT_EQ(1u, module.subEmitters.size());
    EXPECT_EQ(17, module.subEmitters[0].emitter.GetInstanceID());
    EXPECT_EQ(kSubEmitterDeath, module.subEmitters[0].type);
    EXPECT_EQ(0, module.subEmitters[0].properties);
    EXPECT_EQ(1.0f, module.subEmitters[0].emitProbability);

    StoredSubModuleV1 both;
    both.birth = 3;
    both.death1 = 4;
    ReadOld(both, module);
    ASSERT_EQ(2u, module.subEmitters.size());
    EXPECT_EQ(kSubEmitterBirth, module.subEmitters[0].type);
    EXPECT_EQ(kSubEmitterDeath, module.subEmitters[1].type);

    StoredSubModuleV1 none;
    ReadOld(none, module);
    ASSERT_EQ(1u, module.subEmitters.size());
    EXPECT_TRUE(module.subEmitters[0].emitter.IsNull());
}

TEST(ModuleForms, TheForceFieldRegistryLivesWithTheParticleClass)
{
    // The class is process-wide: the suites that run next find it as this test found it.
    struct RestoreClass
    {
        bool initialised = GetParticleSystemManagerPtr() != nullptr;
        ~RestoreClass()
        {
            if (initialised)
                ParticleSystem::InitializeClass();
        }
    } restore;
    ParticleSystem::CleanupClass();
    EXPECT_EQ(nullptr, GetForceFieldRegistry());
    ParticleSystem::InitializeClass();
    ForceFieldRegistry* registry = GetForceFieldRegistry();
    ASSERT_NE(nullptr, registry);
    EXPECT_TRUE(registry->fields.empty());
    EXPECT_EQ(MemLabelIdentifier::Particles, registry->fields.get_label());
    ParticleSystem::InitializeClass();
    EXPECT_EQ(registry, GetForceFieldRegistry());
    ParticleSystem::CleanupClass();
    EXPECT_EQ(nullptr, GetForceFieldRegistry());
}
