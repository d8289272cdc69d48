#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/Tests/ParticleComponentSupport.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
using particletest::ParticleComponentTest;

// The engine's generator written out with 64-bit integers: x = seed, each next word the last
// times 1812433253 plus 1; one step; the 23 low bits over 2^23 - 1.
double ReferenceFirstFloat(uint64_t seed)
{
    const uint64_t mask = 0xFFFFFFFFull;
    uint64_t x = seed & mask;
    uint64_t y = (x * 1812433253ull + 1) & mask;
    uint64_t z = (y * 1812433253ull + 1) & mask;
    uint64_t w = (z * 1812433253ull + 1) & mask;
    const uint64_t t = (x ^ (x << 11)) & mask;
    w = (w ^ (w >> 19) ^ t ^ (t >> 8)) & mask;
    return double(w & 0x7FFFFF) / 8388607.0;
}

std::vector<const ParticleSystem*> s_ScriptPlayed;
std::vector<const ParticleSystem*> s_ScriptStopped;

void RecordScriptPlayback(const ParticleSystem& system, bool play)
{
    (play ? s_ScriptPlayed : s_ScriptStopped).push_back(&system);
}

class ParticlePlayback : public ParticleComponentTest
{
protected:
    void SetUp() override
    {
        ParticleComponentTest::SetUp();
        s_ScriptPlayed.clear();
        s_ScriptStopped.clear();
        ParticleSystem::SetScriptPlaybackObserverForTesting(&RecordScriptPlayback);
    }
    void TearDown() override
    {
        ParticleSystem::SetScriptPlaybackObserverForTesting(nullptr);
        ParticleComponentTest::TearDown();
    }
    // A system that does not play on awake, so each test starts it itself.
    ParticleSystem& MakeIdle(const char* name = "Idle", Transform* parent = nullptr)
    {
        ParticleSystem& system = MakeSystem(name, parent);
        system.Stop(false);
        system.RemoveFromPlayingList();
        system.GetReadOnlyState().playOnAwake = false;
        return system;
    }
};

TEST_F(ParticlePlayback, ANewComponentIsStoppedAndRestartsOnItsFirstPlay)
{
    ParticleSystem* system = ProduceObject<ParticleSystem>();
    const ParticleSystemState& state = system->GetState();
    EXPECT_EQ(kParticleSystemStopped, state.playState);
    EXPECT_TRUE(state.restartOnPlay);
    EXPECT_TRUE(state.procedural);
    EXPECT_TRUE(state.resetEmitterPosition);
    EXPECT_EQ(Vector3f(0, 0, 0), state.boundsMin);
    EXPECT_EQ(Vector3f(0, 0, 0), state.boundsMax);
    const Rand seededWithZero(0);
    EXPECT_EQ(seededWithZero.w, state.emission.random.w);
    EXPECT_EQ(1900727103u, state.emission.random.w);
    EXPECT_EQ(-1, system->GetPlayingIndex());
    EXPECT_EQ(MemLabelIdentifier::Particles, system->GetModules().initial.startLifetime.GetMemLabel());
    DestroySingleObject(system);
}

TEST_F(ParticlePlayback, AddedToAnActiveObjectItPlaysOnAwakeWithARenderer)
{
    ParticleSystem& system = MakeSystem();
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_TRUE(Listed(system));
    EXPECT_NE(nullptr, system.GetGameObject().QueryComponent<ParticleSystemRenderer>()) << "the reset adds the renderer";
}

TEST_F(ParticlePlayback, PlayingAPlayingSystemRestartsItAndKeepsItsParticles)
{
    ParticleSystem& system = MakeIdle();
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    settings.startDelay.Initialize(kMinMaxCurveTwoScalars, 0.0f);
    settings.startDelay.scalar = 4.0f;
    system.Play();
    system.Emit(3);
    ParticleSystemState& state = system.GetState();
    state.time = 2.0f;
    state.loopCount = 3;
    Rand generator = Manager().GetSeedGenerator();
    const uint32_t expectedSeed = generator.Get();
    system.Play();
    EXPECT_EQ(0.0f, state.time);
    EXPECT_EQ(0u, state.loopCount);
    EXPECT_EQ(expectedSeed, settings.randomSeed) << "the next word of the manager's generator";
    EXPECT_FLOAT_EQ(float(4.0 * ReferenceFirstFloat(expectedSeed)), state.startDelayLeft);
    EXPECT_EQ(3, system.GetParticleCount());
    EXPECT_TRUE(state.restartOnPlay) << "every later play restarts again";
    EXPECT_EQ(Rand(expectedSeed).w, state.emission.random.w);
}

TEST_F(ParticlePlayback, TheStartDelayBetweenTwoConstantsTakesTheSeedsFirstValue)
{
    ParticleSystem& system = MakeIdle();
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    settings.autoRandomSeed = false;
    settings.randomSeed = 12345;
    settings.startDelay.Initialize(kMinMaxCurveTwoScalars, 1.0f);
    settings.startDelay.scalar = 3.0f;
    system.ComputeStartDelay();
    // The first float of seed 12345 (0.586850643157959 with the factor 2^-23), in single precision.
    EXPECT_EQ(0.5868507027626038f, float(ReferenceFirstFloat(12345)));
    EXPECT_FLOAT_EQ(1.0f + 0.5868507027626038f * 2.0f, system.GetState().startDelayLeft);
    // A curve is taken at time 0 times its multiplier.
    settings.startDelay.Initialize(kMinMaxCurveCurve, 2.0f);
    system.ComputeStartDelay();
    EXPECT_FLOAT_EQ(0.0f, system.GetState().startDelayLeft) << "the default line starts at 0";
}

TEST_F(ParticlePlayback, TheStartDelayIsUsedUpBeforeTheStep)
{
    ParticleSystem& system = MakeIdle();
    const struct
    {
        float delay, step, left, delayAfter;
    } cases[] = {{1.0f, 0.4f, 0.0f, 0.6f}, {0.6f, 0.8f, 0.2f, 0.0f}, {0.0f, 0.5f, 0.5f, 0.0f}, {-1.0f, 0.5f, 0.5f, -1.0f}};
    for (const auto& c : cases)
    {
        system.GetState().startDelayLeft = c.delay;
        EXPECT_FLOAT_EQ(c.left, system.ConsumeStartDelay(c.step)) << c.delay << " " << c.step;
        EXPECT_FLOAT_EQ(c.delayAfter, system.GetState().startDelayLeft) << c.delay << " " << c.step;
    }
}

TEST_F(ParticlePlayback, StopEmittingKeepsTheParticlesAndClearingEmptiesTheBuffer)
{
    ParticleSystem& system = MakeIdle();
    system.Play();
    system.Emit(5);
    system.Stop(true);
    EXPECT_TRUE(system.IsPlaying()) << "it ends with its last particle";
    EXPECT_TRUE(Listed(system));
    EXPECT_EQ(5, system.GetParticleCount());
    EXPECT_TRUE(system.GetState().stopEmitting);
    system.Stop(false);
    EXPECT_EQ(0, system.GetParticleCount());
    EXPECT_EQ(kParticleSystemStopped, system.GetState().playState);
    EXPECT_FALSE(system.IsAlive());
    // Without particles even a stop that only stops emitting ends the system at once.
    system.Play();
    system.Stop(true);
    EXPECT_EQ(kParticleSystemStopped, system.GetState().playState);
}

TEST_F(ParticlePlayback, SubEmittersMetEarlierInTheWalkAreLeftToTheirParent)
{
    ParticleSystem& parent = MakeIdle("Parent");
    ParticleSystem& child = MakeIdle("Child", &TransformOf(parent));
    ParticleSystem& other = MakeIdle("Other", &TransformOf(parent));
    SubModule& sub = parent.GetModules().sub;
    sub.enabled = true;
    SubEmitterData entry;
    entry.emitter = &child;
    sub.subEmitters.push_back(entry);

    ParticleSystem::PlayHierarchy(TransformOf(parent), true);
    EXPECT_TRUE(parent.IsPlaying());
    EXPECT_FALSE(child.IsPlaying()) << "its parent plays it";
    EXPECT_TRUE(other.IsPlaying());
    const std::vector<const ParticleSystem*> played = {&parent, &other};
    EXPECT_EQ(played, s_ScriptPlayed);
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    ASSERT_NE(nullptr, dispatch);
    const TransformAccess access = TransformOf(child).GetTransformAccess();
    EXPECT_TRUE(dispatch->GetSystemInterested(*access.hierarchy, access.index, ParticleSystem::GetTransformInterestSystem()))
        << "the sub-emitter follows its transform";

    child.Play();
    child.Emit(2);
    other.Emit(2);
    ParticleSystem::StopHierarchy(TransformOf(parent), true, kStopEmittingAndClear);
    const std::vector<const ParticleSystem*> stopped = {&parent, &other};
    EXPECT_EQ(stopped, s_ScriptStopped);
    EXPECT_EQ(0, child.GetParticleCount()) << "cleared through its parent";
    EXPECT_FALSE(child.IsPlaying());
    EXPECT_EQ(0, other.GetParticleCount());

    // Without children only the system itself.
    s_ScriptPlayed.clear();
    ParticleSystem::PlayHierarchy(TransformOf(parent), false);
    EXPECT_EQ(std::vector<const ParticleSystem*>{&parent}, s_ScriptPlayed);
    EXPECT_FALSE(other.IsPlaying());
}

TEST_F(ParticlePlayback, ADeepHierarchyIsWalkedWithoutRecursion)
{
    ParticleSystem& root = MakeIdle("Root");
    Transform* parent = &TransformOf(root);
    for (int i = 0; i < 2000; ++i)
        parent = &MakeEmpty("Link", parent);
    ParticleSystem& leaf = MakeIdle("Leaf", parent);
    ParticleSystem::PlayHierarchy(TransformOf(root), true);
    EXPECT_TRUE(leaf.IsPlaying());
}

TEST_F(ParticlePlayback, DeactivatingClearsAndUnlists)
{
    ParticleSystem& system = MakeIdle();
    system.Play();
    system.Emit(4);
    ASSERT_TRUE(Listed(system));
    system.GetGameObject().Deactivate(0);
    EXPECT_EQ(0, system.GetParticleCount());
    EXPECT_EQ(kParticleSystemStopped, system.GetState().playState);
    EXPECT_EQ(-1, system.GetPlayingIndex());
    EXPECT_TRUE(system.GetState().restartOnPlay);
    system.Play();
    EXPECT_FALSE(system.IsPlaying()) << "nothing plays without an active game object";
}

TEST_F(ParticlePlayback, ThePlayingListMovesItsLastEntryIntoAFreedSlot)
{
    ParticleSystem* systems[4] = {&MakeIdle("A"), &MakeIdle("B"), &MakeIdle("C"), &MakeIdle("D")};
    const size_t before = Manager().GetPlayingList().size();
    const struct
    {
        int system;
        bool add;
    } steps[] = {{0, true}, {1, true}, {2, true}, {1, false}, {3, true}, {0, false}, {1, true}, {1, true}, {3, false}, {3, false}, {2, false}};
    std::vector<ParticleSystem*> model;
    for (const auto& step : steps)
    {
        ParticleSystem* system = systems[step.system];
        if (step.add)
        {
            system->AddToPlayingList();
            if (std::find(model.begin(), model.end(), system) == model.end())
                model.push_back(system);
        }
        else
        {
            system->RemoveFromPlayingList();
            auto it = std::find(model.begin(), model.end(), system);
            if (it != model.end())
            {
                *it = model.back();
                model.pop_back();
            }
        }
        const dynamic_array<ParticleSystem*>& playing = Manager().GetPlayingList();
        ASSERT_EQ(before + model.size(), playing.size());
        for (size_t i = 0; i < model.size(); ++i)
        {
            EXPECT_EQ(model[i], playing[before + i]);
            EXPECT_EQ(int32_t(before + i), model[i]->GetPlayingIndex());
        }
    }
    EXPECT_EQ(-1, systems[2]->GetPlayingIndex());
}

TEST_F(ParticlePlayback, DestroyingAListedSystemUnlistsIt)
{
    ParticleSystem& system = MakeIdle();
    system.Play();
    const size_t listed = Manager().GetPlayingList().size();
    DestroyObjectHighLevel(&system);
    EXPECT_EQ(listed - 1, Manager().GetPlayingList().size());
}

TEST_F(ParticlePlayback, PlayOnAwakeReachesTheSystemsBelowAParent)
{
    ParticleSystem& parent = MakeIdle("Parent");
    Transform& plain = MakeEmpty("Plain");
    ParticleSystem& underPlain = MakeSystem("UnderPlain", &plain);
    ParticleSystem& child = MakeSystem("Child");
    ParticleSystem& grandchild = MakeSystem("Grandchild", &TransformOf(child));
    ASSERT_TRUE(child.GetReadOnlyState().playOnAwake);
    // Adding children below the system tells the hierarchy system.
    TransformOf(child).SetParent(&TransformOf(parent));
    plain.SetParent(&TransformOf(parent));
    EXPECT_FALSE(child.GetReadOnlyState().playOnAwake);
    EXPECT_FALSE(grandchild.GetReadOnlyState().playOnAwake);
    EXPECT_TRUE(underPlain.GetReadOnlyState().playOnAwake) << "a child without a system ends its branch";
    parent.GetReadOnlyState().playOnAwake = true;
    ParticleSystem::PropagatePlayOnAwake(TransformOf(parent));
    EXPECT_TRUE(grandchild.GetReadOnlyState().playOnAwake);
}

TEST_F(ParticlePlayback, EnsurePlayingShowsOnlyWhatIsEmittedIntoIt)
{
    ParticleSystem& system = MakeIdle();
    system.EnsurePlaying();
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_TRUE(system.GetState().stopEmitting);
    EXPECT_TRUE(Listed(system));
    EXPECT_TRUE(system.IsAlive());
}
} // namespace
