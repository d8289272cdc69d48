#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/Modules/SubModule.h"
#include "Runtime/ParticleSystem/ParticleEvents.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemSimulate.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateAll.h"
#include "Runtime/Utilities/Random.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/ParticleSystem/Tests/ParticleUpdateTestSupport.h"

namespace particletest
{
namespace
{
class ParticleEvents : public ParticleUpdateTest
{
protected:
    void SetUp() override
    {
        ParticleUpdateTest::SetUp();
        ParticleEventRecorder::collisions.clear();
    }
    // A recorder on the game object; it also stands in for the collider hit.
    static ParticleEventRecorder& Listen(GameObject& gameObject)
    {
        return *static_cast<ParticleEventRecorder*>(AddComponentNoChecks(gameObject, TypeOf<ParticleEventRecorder>()));
    }
    static void Collide(ParticleSystemParticles& particles, int32_t collider)
    {
        ParticleCollisionEventRecord event = {};
        event.colliderInstanceID = collider;
        particles.collisionEvents.push_back(event);
    }
};

TEST_F(ParticleEvents, EachColliderGetsOnePairInAscendingIDOrder)
{
    ParticleSystem& system = MakeSystem();
    Listen(system.GetGameObject());
    ParticleEventRecorder& first = Listen(MakeEmpty("First").GetGameObject());
    ParticleEventRecorder& second = Listen(MakeEmpty("Second").GetGameObject());
    const int32_t high = std::max(first.GetInstanceID(), second.GetInstanceID());
    const int32_t low = std::min(first.GetInstanceID(), second.GetInstanceID());
    ParticleSystemParticles& particles = system.GetParticleStorage();
    for (int32_t id : {high, high, low, high})
        Collide(particles, id);
    SendCollisionMessages(system, particles);
    const int32_t self = system.GetGameObjectInstanceID();
    const bool firstIsLow = low == first.GetInstanceID();
    const int32_t lowObject = (firstIsLow ? first : second).GetGameObjectInstanceID();
    const int32_t highObject = (firstIsLow ? second : first).GetGameObjectInstanceID();
    const std::vector<std::pair<int32_t, int32_t>> expected = {{self, lowObject}, {lowObject, self}, {self, highObject}, {highObject, self}};
    EXPECT_EQ(expected, ParticleEventRecorder::collisions);
}

TEST_F(ParticleEvents, NoColliderOrAGoneOneSendsNothing)
{
    ParticleSystem& system = MakeSystem();
    Listen(system.GetGameObject());
    Transform& gone = MakeEmpty("Gone");
    const int32_t goneID = gone.GetInstanceID();
    DestroyObjectHighLevel(&gone.GetGameObject());
    ParticleSystemParticles& particles = system.GetParticleStorage();
    Collide(particles, 0);
    Collide(particles, goneID);
    SendCollisionMessages(system, particles);
    EXPECT_TRUE(ParticleEventRecorder::collisions.empty());
}

// What the collision and trigger steps would have left for the post-update.
int32_t s_Wall = 0;
void LeaveEvents(const ParticleSystem& system)
{
    ParticleSystemParticles& particles = const_cast<ParticleSystem&>(system).GetParticleStorage();
    ParticleCollisionEventRecord event = {};
    event.colliderInstanceID = s_Wall;
    particles.collisionEvents.push_back(event);
    particles.triggerInsideList.push_back(1);
}

TEST_F(ParticleEvents, ThePostUpdateSendsTheEnabledModulesMessagesAndEndsTheLists)
{
    ParticleSystem& system = MakeSystem();
    system.StopAndClear();
    ParticleEventRecorder& self = Listen(system.GetGameObject());
    s_Wall = Listen(MakeEmpty("Wall").GetGameObject()).GetInstanceID();
    ParticleSystem::SetPostUpdateObserverForTesting(&LeaveEvents);
    UpdateSynchronous(system, 0, 0, 0.0f);
    EXPECT_TRUE(ParticleEventRecorder::collisions.empty()) << "the collision module is off";
    EXPECT_EQ(0, self.triggers);
    EXPECT_TRUE(system.GetParticleStorage().triggerInsideList.empty());

    system.GetModules().collision.enabled = true;
    system.GetModules().collision.collisionMessages = true;
    system.GetModules().trigger.enabled = true;
    UpdateSynchronous(system, 0, 0, 0.0f);
    ParticleSystem::SetPostUpdateObserverForTesting(nullptr);
    EXPECT_EQ(2u, ParticleEventRecorder::collisions.size());
    EXPECT_EQ(1, self.triggers);
    EXPECT_TRUE(system.GetParticleStorage().triggerInsideList.empty());
    // The next update starts with no collision events.
    UpdateSynchronous(system, 0, 0, 0.0f);
    EXPECT_EQ(2u, ParticleEventRecorder::collisions.size());
}

TEST_F(ParticleEvents, TheTriggerMessageClampsAgePercents)
{
    ParticleSystem& system = MakeSystem();
    ParticleEventRecorder& self = Listen(system.GetGameObject());
    GiveParticles(system, 2, Vector3f(0.0f, 0.0f, 0.0f));
    ParticleSystemParticles& particles = system.GetParticleStorage();
    particles.agePercent[0] = 250.0f;
    particles.agePercent[1] = 40.0f;
    SendTriggerMessage(system, particles);
    EXPECT_EQ(1, self.triggers);
    EXPECT_FLOAT_EQ(kParticleAgePercentDead, particles.agePercent[0]);
    EXPECT_FLOAT_EQ(40.0f, particles.agePercent[1]);
}

TEST_F(ParticleEvents, EmitProbabilityBoundsTheSpawns)
{
    for (uint32_t seed = 0; seed < 64; ++seed)
    {
        EXPECT_TRUE(SubEmitterSpawns(1.0f, seed));
        EXPECT_FALSE(SubEmitterSpawns(0.0f, seed));
        EXPECT_EQ(0.5f >= ParticleRandom01(seed, kSubEmitterProbabilityStream), SubEmitterSpawns(0.5f, seed));
    }
    EXPECT_FALSE(SubEmitterSpawns(std::nanf(""), 3));
}

TEST_F(ParticleEvents, InheritanceTakesOnlyTheChosenValues)
{
    ParticleSystem& system = MakeSystem();
    ParticleSystemParticle parent = {};
    parent.color = ColorRGBA32(200, 100, 50, 255);
    parent.startSize = Vector3f(2.0f, 7.0f, 9.0f);
    parent.rotation = Vector3f(0.1f, 0.2f, 0.3f);
    parent.axisOfRotation = Vector3f(0.0f, 1.0f, 0.0f);
    parent.remainingLifetime = 1.5f;
    parent.startLifetime = 3.0f;
    const SubEmitterInheritedValues untouched = {ColorRGBA32(1, 2, 3, 4), Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(-2.0f, -2.0f, -2.0f), Vector3f(-3.0f, -3.0f, -3.0f), -4.0f, -5.0f};
    SubEmitterInheritedValues values = untouched;
    ApplySubEmitterInheritance(values, 0, parent, system, 1.0f);
    EXPECT_EQ(0, memcmp(&values, &untouched, sizeof(values)));

    ApplySubEmitterInheritance(values, kSubEmitterInheritSize | kSubEmitterInheritLifetime | kSubEmitterInheritDuration, parent, system, 0.25f);
    EXPECT_EQ(Vector3f(2.0f, 2.0f, 2.0f), values.size) << "without 3D size y and z follow x";
    EXPECT_FLOAT_EQ(1.5f, values.lifetime);
    EXPECT_FLOAT_EQ(0.25f, values.age);
    EXPECT_EQ(untouched.color, values.color);
    EXPECT_EQ(untouched.rotation, values.rotation);

    // Colour over lifetime halves green at the parent's age; rotation comes with its axis.
    ColorModule& color = system.GetModules().color;
    color.enabled = true;
    color.gradient.SetMode(kMinMaxGradientColor);
    color.gradient.maxColor = ColorRGBAf(1.0f, 0.5f, 1.0f, 1.0f);
    parent.flags = kParticleFlag3DSize;
    ApplySubEmitterInheritance(values, kSubEmitterInheritColor | kSubEmitterInheritSize | kSubEmitterInheritRotation, parent, system, 1.0f);
    EXPECT_EQ(ColorRGBA32(200, 50, 50, 255), values.color);
    EXPECT_EQ(parent.startSize, values.size);
    EXPECT_EQ(parent.rotation, values.rotation);
    EXPECT_EQ(parent.axisOfRotation, values.axisOfRotation);
}

TEST_F(ParticleEvents, DyingParentsSpawnTheFirstBurstOfTheirDeathSubEmitter)
{
    struct Case
    {
        int32_t bursts;
        float probability;
        size_t perParent;
        int32_t properties;
        uint32_t colour; // of every child
    };
    const uint32_t white = 0xFFFFFFFFu, parentColour = 0xFF3264C8u;
    const Case cases[] = {
        {0, 1.0f, 0, 0, white},                                 // a child without bursts emits nothing
        {1, 1.0f, 4, 0, white},                                 // its first burst of 4 for every parent that dies
        {1, 0.0f, 0, 0, white},                                 // never at probability 0
        {1, 1.0f, 4, kSubEmitterInheritColor, parentColour},    // white start colour times the parent's
    };
    StartClock(0.1f);
    for (const Case& c : cases)
    {
        ParticleSystem& parent = MakeSystem("Parent");
        parent.GetReadOnlyState().cullingMode = kCullingAlwaysSimulate;
        parent.GetModules().emission.enabled = false;
        ParticleSystem& child = MakeSystem("Child", parent.GetGameObject().QueryTransform());
        child.GetReadOnlyState().cullingMode = kCullingAlwaysSimulate;
        child.GetModules().shape.enabled = false; // children born where their parents died
        ParticleSystemEmissionData& emission = child.GetModules().emission.GetData();
        emission.rateOverTime.Initialize(kMinMaxCurveScalar, 0.0f);
        emission.burstCount = c.bursts;
        emission.bursts[0].countCurve.Initialize(kMinMaxCurveScalar, 4.0f);
        SubModule& sub = parent.GetModules().sub;
        sub.enabled = true;
        SubEmitterData entry;
        entry.emitter = &child;
        entry.type = kSubEmitterDeath;
        entry.emitProbability = c.probability;
        entry.properties = c.properties;
        sub.subEmitters.push_back(entry);
        parent.Play(false);
        // Three parents at x 0, 1 and 2 rising along y, gone within the frame.
        GiveParticles(parent, 3, Vector3f(0.0f, 1.0f, 0.0f), 0.05f);
        for (size_t i = 0; i < 3; ++i)
            parent.GetParticleStorage().color[i] = parentColour;
        NextFrame();
        ParticleSystemUpdateAllNow();
        EXPECT_EQ(0, parent.GetParticleCount()) << c.bursts << " " << c.probability;
        const ParticleSystemParticles& children = child.GetParticleStorage();
        ASSERT_EQ(3 * c.perParent, children.GetParticleCount()) << c.bursts << " " << c.probability;
        // Born where their parent died, heading along its velocity.
        int born[3] = {};
        for (size_t i = 0; i < children.GetParticleCount(); ++i)
        {
            const float x = children.position[0][i];
            ASSERT_TRUE(x == 0.0f || x == 1.0f || x == 2.0f) << x;
            ++born[int(x)];
            EXPECT_GT(children.velocity[1][i], 0.0f) << i;
            EXPECT_EQ(c.colour, children.color[i]) << c.properties;
        }
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(int(c.perParent), born[k]) << k;
        parent.StopAndClear();
        child.StopAndClear();
    }
}

TEST_F(ParticleEvents, ABirthSpawnEmitsTheChildsRateOverTheSpan)
{
    ParticleSystem& parent = MakeSystem("Parent");
    ParticleSystem& child = MakeSystem("Child", parent.GetGameObject().QueryTransform());
    child.GetModules().emission.GetData().rateOverTime.Initialize(kMinMaxCurveScalar, 10.0f);
    child.GetModules().initial.startLifetime.Initialize(kMinMaxCurveScalar, 100.0f);
    SubModule& sub = parent.GetModules().sub;
    sub.enabled = true;
    SubEmitterData entry;
    entry.emitter = &child;
    entry.type = kSubEmitterBirth;
    sub.subEmitters.push_back(entry);
    GiveParticles(parent, 1, Vector3f(0.0f, 2.0f, 0.0f));
    ParticleSystemUpdateData data(parent, parent.GetReadOnlyState(), parent.GetState(), 1.0f);
    data.GatherSubEmitters();
    // The first fifth of a 5 s cycle: one second at 10 a second, spread over that second.
    Rand generator(7);
    SpawnSubEmitterParticles(generator, data, parent.GetParticleStorage(), kSubEmitterBirth, 0, 0, 0.0f, 0.2f, 0.0f, 5.0f);
    const ParticleSystemParticles& children = child.GetParticleStorage();
    ASSERT_EQ(10u, children.GetParticleCount());
    float youngest = 100.0f, oldest = 0.0f;
    for (size_t i = 0; i < children.GetParticleCount(); ++i)
    {
        youngest = std::min(youngest, children.agePercent[i]);
        oldest = std::max(oldest, children.agePercent[i]);
    }
    // Ages between none and the whole second, of a lifetime of 100 s.
    EXPECT_LT(youngest, 0.11f);
    EXPECT_GT(oldest, 0.89f);
    EXPECT_LE(oldest, 1.0f);
}

using SubEmitters = ParticleEvents;

TEST_F(SubEmitters, GatheringDropsRepeatsAndInactiveChildrenAndSortsByTypeThenID)
{
    ParticleSystem& parent = MakeSystem("Parent");
    ParticleSystem& first = MakeSystem("First", parent.GetGameObject().QueryTransform());
    ParticleSystem& second = MakeSystem("Second", parent.GetGameObject().QueryTransform());
    ParticleSystem& asleep = MakeSystem("Asleep", parent.GetGameObject().QueryTransform());
    asleep.GetGameObject().Deactivate(0);
    SubModule& sub = parent.GetModules().sub;
    const struct
    {
        ParticleSystem* child;
        int32_t type;
    } listed[] = {{&second, kSubEmitterDeath}, {&first, kSubEmitterDeath}, {&second, kSubEmitterBirth}, {&first, kSubEmitterDeath}, {&asleep, kSubEmitterBirth}};
    for (const auto& item : listed)
    {
        SubEmitterData entry;
        entry.emitter = item.child;
        entry.type = item.type;
        sub.subEmitters.push_back(entry);
    }
    ParticleSystem* systems[5] = {};
    uint64_t counts[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(0u, sub.GetSubEmitters(systems, nullptr, nullptr, counts)) << "disabled";
    EXPECT_EQ(0u, counts[kSubEmitterDeath]);
    sub.enabled = true;
    ASSERT_EQ(3u, sub.GetSubEmitters(systems, nullptr, nullptr, counts));
    EXPECT_EQ(1u, counts[kSubEmitterBirth]);
    EXPECT_EQ(2u, counts[kSubEmitterDeath]);
    EXPECT_EQ(&second, systems[0]);
    const bool firstIsLower = first.GetInstanceID() < second.GetInstanceID();
    EXPECT_EQ(firstIsLower ? &first : &second, systems[1]);
    EXPECT_EQ(firstIsLower ? &second : &first, systems[2]);
}

TEST_F(SubEmitters, TheCountSizesTheListsAndALoneEmptySlotCountsNothing)
{
    ParticleSystem& parent = MakeSystem("Parent");
    ParticleSystem& child = MakeSystem("Child");
    const struct
    {
        const char* what;
        std::vector<ParticleSystem*> listed;
        bool enabled;
        size_t count;
    } cases[] = {
        {"empty", {}, true, 0},
        {"one slot naming nothing", {nullptr}, true, 0},
        {"one slot naming a child, module off", {&child}, false, 1},
        {"two slots naming nothing", {nullptr, nullptr}, true, 2},
        {"a child twice", {&child, &child}, true, 2},
    };
    for (const auto& c : cases)
    {
        SubModule& sub = parent.GetModules().sub;
        sub.subEmitters.clear();
        sub.enabled = c.enabled;
        for (ParticleSystem* listed : c.listed)
        {
            SubEmitterData entry;
            entry.emitter = listed;
            sub.subEmitters.push_back(entry);
        }
        EXPECT_EQ(c.count, sub.GetSubEmitterCount()) << c.what;
    }
}

TEST_F(SubEmitters, GatheringLeavesOutTheSystemItselfAndItsAncestorsWithOneError)
{
    LogCollector log;
    ParticleSystem& above = MakeSystem("Above");
    ParticleSystem& parent = MakeSystem("Parent");
    ParticleSystem& a = MakeSystem("A");
    ParticleSystem& b = MakeSystem("B");
    ParticleSystem& c = MakeSystem("C");
    ParticleSystem& d = MakeSystem("D");
    SubModule& sub = parent.GetModules().sub;
    sub.enabled = true;
    const struct
    {
        ParticleSystem* child;
        int32_t type;
    } listed[] = {{&parent, kSubEmitterBirth}, {&a, kSubEmitterBirth}, {&b, kSubEmitterBirth}, {&above, kSubEmitterCollision}, {&c, kSubEmitterBirth}, {&d, kSubEmitterDeath}, {&parent, kSubEmitterDeath}};
    for (const auto& item : listed)
    {
        SubEmitterData entry;
        entry.emitter = item.child;
        entry.type = item.type;
        sub.subEmitters.push_back(entry);
    }
    const ParticleSystem* ancestors[] = {&above};
    ParticleSystemUpdateData data(parent, parent.GetReadOnlyState(), parent.GetState(), 0.1f);
    data.Prepare(ancestors, 1);
    EXPECT_EQ(1, log.Count("Sub-emitters must be children of the system that spawns them"));
    ASSERT_EQ(4u, data.subEmitterCount);
    const uint64_t byType[] = {3, 0, 1, 0, 0};
    for (int type = 0; type < ParticleSystemUpdateData::kSubEmitterTypes; ++type)
    {
        EXPECT_EQ(byType[type], data.subEmitterCountByType[type]) << type;
        const SubEmitterEntry* expected = type == 0 ? data.subEmitters : data.subEmittersByType[type - 1] + byType[type - 1];
        EXPECT_EQ(expected, data.subEmittersByType[type]) << type;
        for (uint64_t k = 0; k < data.subEmitterCountByType[type]; ++k)
        {
            EXPECT_NE(&parent, data.subEmittersByType[type][k].system) << type;
            EXPECT_NE(&above, data.subEmittersByType[type][k].system) << type;
        }
    }
    EXPECT_EQ(&d, data.subEmittersByType[kSubEmitterDeath][0].system);
    // Three birth sub-emitters: the first two keep a carry per particle.
    EXPECT_EQ(2, parent.GetParticleStorage().GetExtraFloatStreamCount());
    // The refused ones are left as they were: the parent keeps emitting on its own.
    EXPECT_FALSE(parent.GetState().isSubEmitter);
    EXPECT_FALSE(parent.GetState().stopEmitting);
    EXPECT_FALSE(above.GetState().isSubEmitter);
    EXPECT_TRUE(c.GetState().isSubEmitter);

    // Without refusals no error.
    sub.subEmitters.clear();
    for (const auto& item : listed)
    {
        if (item.child == &parent || item.child == &above)
            continue;
        SubEmitterData entry;
        entry.emitter = item.child;
        entry.type = item.type;
        sub.subEmitters.push_back(entry);
    }
    ParticleSystemUpdateData clean(parent, parent.GetReadOnlyState(), parent.GetState(), 0.1f);
    clean.Prepare(ancestors, 1);
    EXPECT_EQ(4u, clean.subEmitterCount);
    EXPECT_EQ(1, log.Count("Sub-emitters must be children of the system that spawns them"));
}

TEST_F(SubEmitters, LivingParentsEmitThroughTheirBirthSubEmittersFromTheUpdate)
{
    struct Case
    {
        const char* what;
        float parentLifetime;
        bool childLoops;
        float childDuration;
        float childDelay;
        int entries;    // birth entries, each its own child
        int frames;     // of 0.025 s
        size_t least;   // children per entry
        size_t most;
    };
    const Case cases[] = {
        {"looping child, parent alive 1.05 s at 10 a second", 1.05f, true, 5.0f, 0.0f, 1, 60, 10, 10},
        {"a non-looping child stops 2.05 s after it started", 5.0f, false, 2.05f, 0.0f, 1, 120, 20, 20},
        {"a start delay of 0.3 s leaves 0.75 s", 1.05f, true, 5.0f, 0.3f, 1, 60, 7, 7},
        {"a start delay beyond the parent's life: never", 0.4f, true, 5.0f, 0.5f, 1, 40, 0, 0},
        {"the third entry rebuilds its fraction from time and rate", 1.05f, true, 5.0f, 0.0f, 3, 60, 9, 11},
    };
    StartClock(0.025f);
    for (const Case& c : cases)
    {
        ParticleSystem& parent = MakeSystem("Parent");
        parent.GetReadOnlyState().cullingMode = kCullingAlwaysSimulate;
        parent.GetModules().emission.enabled = false;
        SubModule& sub = parent.GetModules().sub;
        sub.enabled = true;
        std::vector<ParticleSystem*> children;
        for (int e = 0; e < c.entries; ++e)
        {
            ParticleSystem& child = MakeSystem("Child", parent.GetGameObject().QueryTransform());
            child.GetReadOnlyState().cullingMode = kCullingAlwaysSimulate;
            child.GetReadOnlyState().looping = c.childLoops;
            child.GetReadOnlyState().lengthInSec = c.childDuration;
            child.GetReadOnlyState().startDelay.Initialize(kMinMaxCurveScalar, c.childDelay);
            child.GetModules().emission.GetData().rateOverTime.Initialize(kMinMaxCurveScalar, 10.0f);
            child.GetModules().initial.startLifetime.Initialize(kMinMaxCurveScalar, 100.0f);
            SubEmitterData entry;
            entry.emitter = &child;
            entry.type = kSubEmitterBirth;
            sub.subEmitters.push_back(entry);
            children.push_back(&child);
        }
        parent.Play(false);
        GiveParticles(parent, 1, Vector3f(0.0f, 0.0f, 0.0f), c.parentLifetime);
        for (int frame = 0; frame < c.frames; ++frame)
        {
            NextFrame();
            ParticleSystemUpdateAllNow();
        }
        EXPECT_EQ(std::min(c.entries, 2), parent.GetParticleStorage().GetExtraFloatStreamCount()) << c.what;
        for (ParticleSystem* child : children)
        {
            EXPECT_GE(child->GetParticleCount(), c.least) << c.what;
            EXPECT_LE(child->GetParticleCount(), c.most) << c.what;
            child->StopAndClear();
        }
        parent.StopAndClear();
    }
}

Vector3f Translation(const Matrix4x4f& m)
{
    return Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
}

TEST_F(ParticleEvents, ModuleSpaceTransformsPairWhenTheSpacesDiffer)
{
    Matrix4x4f localToWorld, worldToLocal, toModule, back;
    localToWorld.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    worldToLocal.SetTranslate(Vector3f(-1.0f, -2.0f, -3.0f));
    EXPECT_FALSE(GetModuleSpaceTransforms(true, true, localToWorld, worldToLocal, toModule, back));
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), Translation(toModule));
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), Translation(back));
    EXPECT_EQ(1.0f, toModule.Get(0, 0));
    // A world simulation with a local module: into the module through world-to-local.
    EXPECT_TRUE(GetModuleSpaceTransforms(true, false, localToWorld, worldToLocal, toModule, back));
    EXPECT_EQ(Vector3f(-1.0f, -2.0f, -3.0f), Translation(toModule));
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), Translation(back));
    EXPECT_TRUE(GetModuleSpaceTransforms(false, true, localToWorld, worldToLocal, toModule, back));
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), Translation(toModule));
    EXPECT_EQ(Vector3f(-1.0f, -2.0f, -3.0f), Translation(back));
}
} // namespace
} // namespace particletest
