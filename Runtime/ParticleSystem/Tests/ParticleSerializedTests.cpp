#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/ParticleSystem/Tests/ParticleComponentSupport.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"
#include "Tools/ContentBuild/ParticleSystemStoredForms.h"

namespace
{
using particletest::ParticleComponentTest;
using transfertest::ByteLayout;
using transfertest::Bytes;

class ParticleSerialized : public ParticleComponentTest
{
protected:
    // The system's data with its tree in the versions given.
    static Bytes WriteStored(ParticleSystem& system, const particleforms::StoredVersions& versions, TypeTree& tree)
    {
        dynamic_array<uint8_t> data(MemLabelIdentifier::TempAlloc);
        std::string problem;
        EXPECT_TRUE(particleforms::DescribeStoredParticleSystem(system, versions, tree, data, kNoTransferFlags, kNoTransferFlags, problem)) << problem;
        return Bytes(data.begin(), data.end());
    }
    // Reads with the stored tree; the reader's system keeps its own game object.
    static void ReadStored(const TypeTree& tree, const Bytes& bytes, ParticleSystem& system)
    {
        GameObject* own = system.GetGameObjectPtr();
        transfertest::MemoryData data(bytes);
        TypeTreeBinaryReader reader(tree.Root(), kNoTransferFlags);
        reader.BeginReading(data.Cacher(), 0, bytes.size());
        reader.TransferObject(system);
        reader.EndReading();
        system.SetGameObjectInternal(own);
    }
    static Bytes WriteLayout(ParticleSystem& system)
    {
        dynamic_array<uint8_t> written(MemLabelIdentifier::TempAlloc);
        WriteObjectLayout(system, written);
        return Bytes(written.begin(), written.end());
    }
    static void ReadLayout(const Bytes& bytes, ParticleSystem& system)
    {
        GameObject* own = system.GetGameObjectPtr();
        transfertest::MemoryData data(bytes);
        LayoutBinaryReader reader(kNoTransferFlags);
        reader.BeginReading(data.Cacher(), 0, bytes.size());
        reader.TransferObject(system);
        reader.EndReading();
        system.SetGameObjectInternal(own);
    }
};

// The empty curve of a constant's stored form: no keys, then the wrap modes and rotation order.
ByteLayout& PutEmptyCurve(ByteLayout& layout)
{
    return layout.Put<int32_t>(0).Put<int32_t>(2).Put<int32_t>(2).Put<int32_t>(4);
}

TEST_F(ParticleSerialized, TheMainSettingsLeadTheLayoutAndReadClamped)
{
    ParticleSystem& system = MakeSystem();
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    settings.lengthInSec = 2.5f;
    settings.stopAction = kStopActionCallback;
    settings.ringBufferLoopRange = Vector2f(0.25f, 0.75f);
    settings.prewarm = true;
    settings.autoRandomSeed = true;
    settings.randomSeed = 1234;
    settings.startDelay.Initialize(kMinMaxCurveTwoScalars, 0.5f);
    settings.startDelay.scalar = 1.5f;
    settings.moveWithTransform = kSimulationSpaceWorld;
    settings.scalingMode = kScalingModeShape;
    const Bytes written = WriteLayout(system);

    // m_GameObject (file ID and path ID), then the main settings as laid out field by field.
    ByteLayout expected;
    expected.Reference(system.GetGameObjectInstanceID());
    expected.Put(2.5f).Put(1.0f).Put<int32_t>(3).Put<int32_t>(0).Put<int32_t>(0).Put(0.25f).Put(0.75f);
    expected.Put<uint8_t>(1).Put<uint8_t>(1).Put<uint8_t>(1).Put<uint8_t>(0).Put<uint8_t>(1).Put<uint8_t>(1).Pad(2);
    expected.Put<uint16_t>(3).Pad(2).Put(1.5f).Put(0.5f);
    PutEmptyCurve(expected);
    PutEmptyCurve(expected);
    expected.Put<int32_t>(1).Reference(0).Put<int32_t>(2).Put<int32_t>(0);
    const Bytes& prefix = expected.Bytes();
    ASSERT_GT(written.size(), prefix.size());
    EXPECT_EQ(prefix, Bytes(written.begin(), written.begin() + std::ptrdiff_t(prefix.size()))) << "an automatic seed is written as 0";

    // The same bytes with values out of range, read back.
    Bytes damaged = written;
    const float longDuration = 200000.0f, fastSpeed = 250.0f;
    const int32_t badAction = 7, badCulling = -1;
    std::memcpy(damaged.data() + 12, &longDuration, 4);
    std::memcpy(damaged.data() + 16, &fastSpeed, 4);
    std::memcpy(damaged.data() + 20, &badAction, 4);
    std::memcpy(damaged.data() + 24, &badCulling, 4);
    ParticleSystem& read = MakeSystem("Read");
    ReadLayout(damaged, read);
    const ParticleSystemReadOnlyState& got = read.GetReadOnlyState();
    EXPECT_EQ(100000.0f, got.lengthInSec);
    EXPECT_EQ(100.0f, got.simulationSpeed);
    EXPECT_EQ(3, got.stopAction);
    EXPECT_EQ(0, got.cullingMode);
    EXPECT_EQ(kMinMaxCurveTwoScalars, got.startDelay.minMaxState);
    EXPECT_EQ(1.5f, got.startDelay.scalar);
    EXPECT_EQ(kScalingModeShape, got.scalingMode);
    EXPECT_TRUE(read.GetState().explicitParticles) << "reading suspends procedural handling";
}

TEST_F(ParticleSerialized, AMissingModuleNodeKeepsItsDefaultsWhateverTheNodeOrder)
{
    ParticleSystem& source = MakeSystem("Source");
    ParticleSystemModules& modules = source.GetModules();
    modules.emission.GetData().rateOverTime.Initialize(kMinMaxCurveScalar, 7.0f);
    modules.collision.enabled = true;
    modules.customData.modes[1] = 2;
    modules.trail.enabled = true;
    modules.trail.ratio = 0.3f;
    modules.colorBySpeed.range = Vector2f(2.0f, 4.0f);
    particleforms::StoredVersions versions;
    versions.omitted = {"TrailModule"};
    versions.reversedModules = true;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = WriteStored(source, versions, tree);
    EXPECT_TRUE(transfertest::FindChild(tree.Root(), "TrailModule").IsNull());

    ParticleSystem& read = MakeSystem("Read");
    ReadStored(tree, bytes, read);
    const ParticleSystemModules& got = read.GetModules();
    EXPECT_EQ(7.0f, got.emission.GetData().rateOverTime.scalar);
    EXPECT_TRUE(got.collision.enabled);
    EXPECT_EQ(2, got.customData.modes[1]);
    EXPECT_EQ(4.0f, got.colorBySpeed.range.y);
    EXPECT_FALSE(got.trail.enabled) << "the trail keeps its defaults";
    EXPECT_EQ(1.0f, got.trail.ratio);
}

TEST_F(ParticleSerialized, AVersionOneStartInheritVelocityEnablesTheModule)
{
    for (const float start : {0.5f, 0.0f})
    {
        ParticleSystem& source = MakeSystem("Source");
        source.GetModules().initial.legacyInheritVelocity = start;
        // Stored as the module was: off, with a curve of its own.
        source.GetModules().inheritVelocity.curve.Initialize(kMinMaxCurveScalar, 3.0f);
        particleforms::StoredVersions versions;
        versions.system = 1;
        versions.initial = 1;
        TypeTree tree(MemLabelIdentifier::TypeTree);
        const Bytes bytes = WriteStored(source, versions, tree);
        ParticleSystem& read = MakeSystem("Read");
        ReadStored(tree, bytes, read);
        const InheritVelocityModule& inherit = read.GetModules().inheritVelocity;
        EXPECT_EQ(start > 0.0f, inherit.enabled) << start;
        EXPECT_EQ(kMinMaxCurveScalar, inherit.curve.minMaxState) << start;
        EXPECT_EQ(start > 0.0f ? 0.5f : 3.0f, inherit.curve.scalar) << start;
    }
}

TEST_F(ParticleSerialized, OldSystemsCullByWhetherTheyAreProcedural)
{
    const struct
    {
        int32_t version;
        bool procedural;
        int32_t culling;
    } cases[] = {{5, true, kCullingPauseAndCatchup}, {5, false, kCullingAlwaysSimulate}, {6, true, kCullingPause}, {6, false, kCullingPause}};
    for (const auto& c : cases)
    {
        ParticleSystem& source = MakeSystem("Source");
        source.GetReadOnlyState().cullingMode = kCullingPause;
        // Colliding particles are simulated one by one.
        source.GetModules().collision.enabled = !c.procedural;
        particleforms::StoredVersions versions;
        versions.system = c.version;
        TypeTree tree(MemLabelIdentifier::TypeTree);
        const Bytes bytes = WriteStored(source, versions, tree);
        ParticleSystem& read = MakeSystem("Read");
        ReadStored(tree, bytes, read);
        const std::string what = "version " + std::to_string(c.version) + (c.procedural ? " procedural" : "");
        EXPECT_EQ(c.procedural, read.GetState().procedural) << what;
        EXPECT_EQ(c.culling, read.GetReadOnlyState().cullingMode) << what;
    }
}

TEST_F(ParticleSerialized, ANewScalingModeMarksTheTransformSettingsChanged)
{
    ParticleSystem& system = MakeSystem();
    const Bytes same = WriteLayout(system);
    ParticleSystemState& state = system.GetState();
    for (const bool before : {false, true})
    {
        state.transformSettingsChanged = before;
        ReadLayout(same, system);
        EXPECT_EQ(before, state.transformSettingsChanged) << "identical data leaves the flag";
    }
    ParticleSystem& other = MakeSystem("Other");
    other.GetReadOnlyState().scalingMode = kScalingModeHierarchy;
    const Bytes changed = WriteLayout(other);
    state.transformSettingsChanged = false;
    ReadLayout(changed, system);
    EXPECT_TRUE(state.transformSettingsChanged);
    EXPECT_EQ(kScalingModeHierarchy, system.GetReadOnlyState().scalingMode);
}

TEST_F(ParticleSerialized, ACulledSystemReadAsAlwaysSimulatingLeavesItsCulledState)
{
    ParticleSystem& always = MakeSystem("Always");
    always.GetReadOnlyState().cullingMode = kCullingAlwaysSimulate;
    const Bytes simulating = WriteLayout(always);
    ParticleSystem& system = MakeSystem();
    system.GetReadOnlyState().cullingMode = kCullingPause;
    system.Play(true);
    system.GetState().culled = true;
    system.RemoveFromPlayingList();
    ReadLayout(simulating, system);
    EXPECT_FALSE(system.GetState().culled);
    EXPECT_GE(system.GetPlayingIndex(), 0) << "back in the playing list";
    // Already always simulating before the read: nothing to leave.
    system.GetState().culled = true;
    system.RemoveFromPlayingList();
    ReadLayout(simulating, system);
    EXPECT_TRUE(system.GetState().culled);
}

TEST_F(ParticleSerialized, TheOldSpeedFieldReadsIntoTheSimulationSpeedClamped)
{
    const struct
    {
        float stored, read;
    } cases[] = {{250.0f, 100.0f}, {-1.0f, 0.0f}, {2.5f, 2.5f}};
    for (const auto& c : cases)
    {
        ParticleSystem& source = MakeSystem("Source");
        source.GetReadOnlyState().simulationSpeed = c.stored;
        TypeTree tree(MemLabelIdentifier::TypeTree);
        const Bytes bytes = WriteStored(source, particleforms::StoredVersions(), tree);
        TypeTreeIterator speed = transfertest::FindChild(tree.Root(), "simulationSpeed");
        ASSERT_FALSE(speed.IsNull());
        tree.SetName(speed, "speed");
        ParticleSystem& read = MakeSystem("Read");
        ReadStored(tree, bytes, read);
        EXPECT_EQ(c.read, read.GetSimulationSpeed()) << c.stored;
    }
    ParticleSystem& system = MakeSystem();
    system.SetSimulationSpeed(250.0f);
    EXPECT_EQ(100.0f, system.GetSimulationSpeed());
    system.SetSimulationSpeed(-1.0f);
    EXPECT_EQ(0.0f, system.GetSimulationSpeed());
}

TEST_F(ParticleSerialized, OldModuleFormsUpgradeThroughTheSystem)
{
    ParticleSystem& source = MakeSystem("Source");
    ParticleSystemModules& modules = source.GetModules();
    modules.initial.gravityModifier.Initialize(kMinMaxCurveScalar, 0.5f);
    modules.emission.GetData().rateOverTime.Initialize(kMinMaxCurveScalar, 12.0f);
    modules.collision.enabled = true;
    modules.collision.bounce.Initialize(kMinMaxCurveScalar, 0.25f);
    particleforms::StoredVersions versions;
    versions.initial = 2;
    versions.emission = 2;
    versions.collision = 1;
    versions.sub = 1;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const Bytes bytes = WriteStored(source, versions, tree);
    EXPECT_EQ(2, transfertest::FindChild(tree.Root(), "EmissionModule").GetNode().m_Version);
    ParticleSystem& read = MakeSystem("Read");
    ReadStored(tree, bytes, read);
    const ParticleSystemModules& got = read.GetModules();
    EXPECT_EQ(kMinMaxCurveScalar, got.initial.gravityModifier.minMaxState);
    EXPECT_EQ(0.5f, got.initial.gravityModifier.scalar);
    EXPECT_EQ(12.0f, got.emission.GetData().rateOverTime.scalar);
    EXPECT_EQ(0.25f, got.collision.bounce.scalar);
}

TEST_F(ParticleSerialized, OldMainSettingsAndBurstsUpgradeThroughTheSystem)
{
    const struct
    {
        const char* what;
        std::function<void(ParticleSystem&, particleforms::StoredVersions&)> set;
        std::function<void(const ParticleSystem&)> check;
    } kCases[] = {
        {"version 3 with an automatic seed",
            [](ParticleSystem& s, particleforms::StoredVersions& v) {
                v.system = 3;
                s.GetReadOnlyState().autoRandomSeed = true;
                s.GetReadOnlyState().randomSeed = 99;
            },
            [](const ParticleSystem& s) { EXPECT_TRUE(s.GetReadOnlyState().autoRandomSeed); }},
        {"version 3 with seed 5",
            [](ParticleSystem& s, particleforms::StoredVersions& v) {
                v.system = 3;
                s.GetReadOnlyState().autoRandomSeed = false;
                s.GetReadOnlyState().randomSeed = 5;
            },
            [](const ParticleSystem& s) {
                EXPECT_FALSE(s.GetReadOnlyState().autoRandomSeed);
                EXPECT_EQ(5u, s.GetReadOnlyState().randomSeed);
            }},
        {"version 4 in world space",
            [](ParticleSystem& s, particleforms::StoredVersions& v) {
                v.system = 4;
                s.GetReadOnlyState().moveWithTransform = kSimulationSpaceWorld;
            },
            [](const ParticleSystem& s) { EXPECT_EQ(kSimulationSpaceWorld, s.GetReadOnlyState().moveWithTransform); }},
        {"version 1 with a start delay",
            [](ParticleSystem& s, particleforms::StoredVersions& v) {
                v.system = 1;
                v.initial = 1;
                v.emission = 1;
                v.omitted = {"InheritVelocityModule"};
                s.GetReadOnlyState().startDelay.Initialize(kMinMaxCurveScalar, 2.5f);
                s.GetReadOnlyState().scalingMode = kScalingModeLocal;
            },
            [](const ParticleSystem& s) {
                EXPECT_EQ(2.5f, s.GetReadOnlyState().startDelay.scalar);
                EXPECT_EQ(kScalingModeShape, s.GetReadOnlyState().scalingMode);
            }},
        {"bursts of version 1",
            [](ParticleSystem& s, particleforms::StoredVersions& v) {
                v.burst = 1;
                ParticleSystemEmissionData& data = s.GetModules().emission.GetData();
                data.burstCount = 2;
                data.bursts[0].countCurve.Initialize(kMinMaxCurveTwoScalars, 10.0f);
                data.bursts[0].countCurve.minScalar = 2.0f;
                data.bursts[1].countCurve.Initialize(kMinMaxCurveScalar, 5.0f);
                data.bursts[1].time = 1.5f;
            },
            [](const ParticleSystem& s) {
                const ParticleSystemEmissionData& data = s.GetModules().emission.GetData();
                ASSERT_EQ(2, data.burstCount);
                EXPECT_EQ(kMinMaxCurveTwoScalars, data.bursts[0].countCurve.minMaxState);
                EXPECT_EQ(2.0f, data.bursts[0].countCurve.minScalar);
                EXPECT_EQ(10.0f, data.bursts[0].countCurve.scalar);
                EXPECT_EQ(kMinMaxCurveScalar, data.bursts[1].countCurve.minMaxState);
                EXPECT_EQ(5.0f, data.bursts[1].countCurve.scalar);
                EXPECT_EQ(1.5f, data.bursts[1].time);
                EXPECT_EQ(1.0f, data.bursts[1].probability) << "an old burst fires";
                EXPECT_EQ(1, data.bursts[1].cycleCount);
            }},
        {"main module of version 2",
            [](ParticleSystem& s, particleforms::StoredVersions& v) {
                v.initial = 2;
                s.GetModules().initial.gravityModifier.Initialize(kMinMaxCurveScalar, 0.5f);
            },
            [](const ParticleSystem& s) {
                EXPECT_EQ(kMinMaxCurveScalar, s.GetModules().initial.gravityModifier.minMaxState);
                EXPECT_EQ(0.5f, s.GetModules().initial.gravityModifier.scalar);
            }},
        {"shape module of version 1: a box of size (2, 3, 4), radius and arc as numbers, a random direction flag",
            [](ParticleSystem& s, particleforms::StoredVersions& v) {
                v.shape = 1;
                ShapeModule& shape = s.GetModules().shape;
                shape.type = ShapeType::Box;
                shape.m_Scale = Vector3f(2.0f, 3.0f, 4.0f);
                shape.radius.value = 0.5f;
                shape.arc.value = 90.0f;
                shape.randomDirectionAmount = 1.0f;
            },
            [](const ParticleSystem& s) {
                const ShapeModule& shape = s.GetModules().shape;
                EXPECT_EQ(ShapeType::Box, shape.type);
                EXPECT_EQ(Vector3f(2.0f, 3.0f, 4.0f), shape.m_Scale);
                EXPECT_EQ(0.5f, shape.radius.value);
                EXPECT_EQ(90.0f, shape.arc.value);
                EXPECT_EQ(1.0f, shape.randomDirectionAmount);
            }},
        {"shape module of version 4: a mesh scaled 1.5, a looping arc",
            [](ParticleSystem& s, particleforms::StoredVersions& v) {
                v.shape = 4;
                ShapeModule& shape = s.GetModules().shape;
                shape.type = ShapeType::Mesh;
                shape.m_Scale = Vector3f(1.5f, 1.5f, 1.5f);
                shape.arc.mode = 1;
                shape.randomDirectionAmount = 0.25f;
            },
            [](const ParticleSystem& s) {
                const ShapeModule& shape = s.GetModules().shape;
                EXPECT_EQ(Vector3f(1.5f, 1.5f, 1.5f), shape.m_Scale);
                EXPECT_EQ(1, shape.arc.mode);
                EXPECT_EQ(0.25f, shape.randomDirectionAmount);
            }},
        {"shape module of version 5: a stretched cone on a quarter circle",
            [](ParticleSystem& s, particleforms::StoredVersions& v) {
                v.shape = 5;
                ShapeModule& shape = s.GetModules().shape;
                shape.m_Scale = Vector3f(1.0f, 2.0f, 1.0f);
                shape.arc.value = 90.0f;
            },
            [](const ParticleSystem& s) {
                const ShapeModule& shape = s.GetModules().shape;
                EXPECT_EQ(ShapeType::Cone, shape.type);
                EXPECT_EQ(Vector3f(1.0f, 2.0f, 1.0f), shape.m_Scale);
                EXPECT_EQ(90.0f, shape.arc.value);
            }},
    };
    for (const auto& c : kCases)
    {
        ParticleSystem& source = MakeSystem("Source");
        particleforms::StoredVersions versions;
        c.set(source, versions);
        TypeTree tree(MemLabelIdentifier::TypeTree);
        const Bytes bytes = WriteStored(source, versions, tree);
        ParticleSystem& read = MakeSystem("Read");
        ReadStored(tree, bytes, read);
        SCOPED_TRACE(c.what);
        c.check(read);
        // Written again, the system is at the current version with the upgraded values.
        ParticleSystem& again = MakeSystem("Again");
        ReadLayout(WriteLayout(read), again);
        c.check(again);
    }
}

TEST_F(ParticleSerialized, StoredFormsTheOldVersionsCannotHoldAreRefused)
{
    ParticleSystem& system = MakeSystem();
    system.GetReadOnlyState().moveWithTransform = kSimulationSpaceCustom;
    particleforms::StoredVersions versions;
    versions.system = 4;
    std::string problem;
    EXPECT_FALSE(particleforms::CheckStoredVersions(system, versions, problem));
    EXPECT_EQ("a custom simulation space is stored from version 5 on", problem);
    versions = particleforms::StoredVersions();
    versions.emission = 9;
    problem.clear();
    EXPECT_FALSE(particleforms::CheckStoredVersions(system, versions, problem));
    EXPECT_EQ("EmissionModule is stored at versions 1 to 4", problem);

    // What the shape module's older versions cannot hold.
    const struct
    {
        int32_t version;
        std::function<void(ShapeModule&)> set;
        const char* problem;
    } kShapes[] = {
        {7, [](ShapeModule&) {}, "ShapeModule is stored at versions 1 to 6"},
        {5, [](ShapeModule& m) { m.type = ShapeType::Hemisphere; m.arc.value = 180.0f; },
            "the shape module's versions 1 to 5 give spheres and hemispheres the whole circle"},
        {4, [](ShapeModule& m) { m.m_Scale = Vector3f(1.0f, 1.0f, 2.0f); },
            "the shape module's versions 1 to 4 store a size of the box kinds and one scale of the mesh kinds, no other scale"},
        {4, [](ShapeModule& m) { m.type = ShapeType::MeshRenderer; m.m_Scale = Vector3f(2.0f, 2.0f, 1.0f); },
            "the shape module's versions 1 to 4 store a size of the box kinds and one scale of the mesh kinds, no other scale"},
        {3, [](ShapeModule& m) { m.radius.speed.scalar = 2.0f; }, "the shape module's versions 1 to 3 store the radius and the arc as numbers"},
        {2, [](ShapeModule& m) { m.randomDirectionAmount = 0.5f; }, "the shape module's versions 1 and 2 store the random direction as a flag"},
    };
    for (const auto& c : kShapes)
    {
        ParticleSystem& shaped = MakeSystem("Shaped");
        c.set(shaped.GetModules().shape);
        versions = particleforms::StoredVersions();
        versions.shape = c.version;
        problem.clear();
        EXPECT_FALSE(particleforms::CheckStoredVersions(shaped, versions, problem)) << c.problem;
        EXPECT_EQ(c.problem, problem);
    }
}

// The block's journal: +index when a module was built, -(index + 1) when destroyed.
std::vector<int> s_Journal;
int s_FailAt = -1;

bool FailConstruction(int index)
{
    return index != s_FailAt;
}

void RecordLifetime(int index, bool built)
{
    s_Journal.push_back(built ? index : -(index + 1));
}

TEST_F(ParticleSerialized, ABlockThatFailsPartWayDestroysExactlyWhatItBuilt)
{
    ParticleSystemModules::SetHooksForTesting(&FailConstruction, &RecordLifetime);
    s_Journal.clear();
    s_FailAt = 6; // the seventh module, the texture sheet
    EXPECT_EQ(nullptr, ParticleSystemModules::Create(MemLabelIdentifier::Particles));
    const std::vector<int> failed = {0, 1, 2, 3, 4, 5, -6, -5, -4, -3, -2, -1};
    EXPECT_EQ(failed, s_Journal);

    s_Journal.clear();
    s_FailAt = -1;
    ParticleSystemModules* modules = ParticleSystemModules::Create(MemLabelIdentifier::Particles);
    ASSERT_NE(nullptr, modules);
    ParticleSystemModules::Destroy(modules, MemLabelIdentifier::Particles);
    ParticleSystemModules::SetHooksForTesting(nullptr, nullptr);
    ASSERT_EQ(44u, s_Journal.size());
    for (int i = 0; i < 22; ++i)
    {
        EXPECT_EQ(i, s_Journal[size_t(i)]) << "built in order";
        EXPECT_EQ(-(22 - i), s_Journal[size_t(22 + i)]) << "destroyed in reverse, custom data first";
    }
}
} // namespace
