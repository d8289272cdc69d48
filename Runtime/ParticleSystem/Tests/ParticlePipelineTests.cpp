#include <cstring>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateAll.h"
#include "Runtime/ParticleSystem/Tests/ParticleUpdateTestSupport.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Testing/LogCollector.h"

namespace particletest
{
namespace
{
constexpr float kFrame = 0.1f;

class ParticlePipeline : public ParticleUpdateTest
{
protected:
    void SetUp() override
    {
        ParticleUpdateTest::SetUp();
        StartClock(kFrame);
    }
    void TearDown() override
    {
        ParticleSystem::SetPostUpdateObserverForTesting(nullptr);
        ParticleUpdateTest::TearDown();
    }
    // No camera looks at these systems: they always simulate rather than being culled.
    ParticleSystem& MakeSystem(const char* name = "Sparks")
    {
        ParticleSystem& system = ParticleUpdateTest::MakeSystem(name);
        system.GetReadOnlyState().cullingMode = kCullingAlwaysSimulate;
        return system;
    }
    // A playing system emitting nothing of its own, with one particle moving along x at 1 m/s.
    ParticleSystem& Mover(const char* name = "Mover", float lifetime = 1000.0f)
    {
        ParticleSystem& system = MakeSystem(name);
        system.GetModules().emission.enabled = false;
        system.Play(false);
        GiveParticles(system, 1, Vector3f(1.0f, 0.0f, 0.0f), lifetime);
        return system;
    }
    void Frame()
    {
        NextFrame();
        ParticleSystemBeginUpdateAll();
        ParticleSystemEndUpdateAll();
    }
    static float X(const ParticleSystem& system) { return system.GetParticleStorage().position[0][0]; }
    static void NameSubEmitter(ParticleSystem& parent, ParticleSystem& sub)
    {
        SubModule& module = parent.GetModules().sub;
        module.enabled = true;
        SubEmitterData entry;
        entry.emitter = &sub;
        module.subEmitters.push_back(entry);
    }
};

TEST_F(ParticlePipeline, APausedSystemIsScheduledWithNoTime)
{
    ParticleSystem& playing = Mover("Playing");
    ParticleSystem& paused = Mover("Paused");
    paused.GetState().playState = kParticleSystemPaused;
    Frame();
    EXPECT_NEAR(m_Time->GetDeltaTime(), X(playing), 1e-6f);
    EXPECT_EQ(0.0f, X(paused));
    EXPECT_FALSE(playing.IsUpdatePending());
    EXPECT_TRUE(Listed(paused));
}

TEST_F(ParticlePipeline, TheCallbackStopActionSendsItsMessageOnceWhenTheLastParticleDies)
{
    ParticleSystem& system = Mover("Stopping", 0.25f);
    StopRecorder* recorder = static_cast<StopRecorder*>(AddComponent(system.GetGameObject(), TypeOf<StopRecorder>()));
    ASSERT_NE(nullptr, recorder);
    system.GetReadOnlyState().stopAction = kStopActionCallback;
    system.Stop(true);
    std::vector<int> sent;
    std::vector<bool> listed;
    for (int frame = 0; frame < 4; ++frame)
    {
        Frame();
        sent.push_back(recorder->stopped);
        listed.push_back(Listed(system));
    }
    EXPECT_EQ((std::vector<int>{0, 0, 1, 1}), sent);
    EXPECT_EQ((std::vector<bool>{true, true, false, false}), listed);
    EXPECT_EQ(kParticleSystemStopped, system.GetState().playState);
}

TEST_F(ParticlePipeline, TwoSystemsEndingInOnePassAreBothUnlisted)
{
    ParticleSystem& first = MakeSystem("First");
    ParticleSystem& second = MakeSystem("Second");
    ParticleSystem& alive = Mover("Alive");
    first.Play(false);
    second.Play(false);
    first.GetState().stopEmitting = second.GetState().stopEmitting = true;
    ASSERT_EQ(3u, Manager().GetPlayingList().size());
    ParticleSystemEndUpdateAll();
    EXPECT_FALSE(Listed(first));
    EXPECT_FALSE(Listed(second));
    EXPECT_TRUE(Listed(alive));
    EXPECT_EQ(1u, Manager().GetPlayingList().size());
}

TEST_F(ParticlePipeline, StopActionsDisableOrDestroyTheGameObject)
{
    static std::vector<std::pair<int32_t, float>> s_Requests;
    s_Requests.clear();
    const ParticleDestroyRequest installed =
        SetParticleDestroyRequest([](Object* object, float delay) { s_Requests.emplace_back(object->GetInstanceID(), delay); });
    ParticleSystem& disabled = MakeSystem("Disabled");
    ParticleSystem& destroyed = MakeSystem("Destroyed");
    ParticleSystem& none = MakeSystem("None");
    disabled.GetReadOnlyState().stopAction = kStopActionDisable;
    destroyed.GetReadOnlyState().stopAction = kStopActionDestroy;
    for (ParticleSystem* system : {&disabled, &destroyed, &none})
        system->Stop(true);
    ParticleSystemEndUpdateAll();
    SetParticleDestroyRequest(installed);
    EXPECT_FALSE(disabled.GetGameObject().IsActive());
    EXPECT_TRUE(none.GetGameObject().IsActive());
    ASSERT_EQ(1u, s_Requests.size());
    EXPECT_EQ(destroyed.GetGameObject().GetInstanceID(), s_Requests[0].first);
    EXPECT_EQ(-100.0f, s_Requests[0].second);
}

TEST_F(ParticlePipeline, AnUnexpectedStopActionIsLoggedAndTheSystemStops)
{
    LogCollector log;
    ParticleSystem& system = MakeSystem();
    system.Play(false);
    system.GetReadOnlyState().stopAction = 7;
    system.Stop(true);
    ParticleSystemEndUpdateAll();
    EXPECT_EQ(1, log.Count("Unexpected ParticleSystemStopAction"));
    EXPECT_FALSE(Listed(system));
}

TEST_F(ParticlePipeline, LowCollisionQualityGetsABudgetEveryFifthFrame)
{
    ParticleSystem& system = Mover();
    CollisionModule& collision = system.GetModules().collision;
    collision.enabled = true;
    collision.type = 1;
    collision.quality = 0;
    // High quality: every particle every frame (one, rounded up to four lanes).
    Frame();
    EXPECT_EQ(4, system.GetState().raycastBudget);
    collision.quality = 2;
    // Medium and low quality share the quality level's budget (the default level's 4 here).
    std::vector<int> framesWithBudget;
    for (int frame = 1; frame <= 10; ++frame)
    {
        Frame();
        if (system.GetState().raycastBudget > 0)
            framesWithBudget.push_back(frame);
    }
    EXPECT_EQ((std::vector<int>{5, 10}), framesWithBudget);
}

TEST(ParticleRaycastBudget, ASharedBudgetIsDealtOutInTwoPasses)
{
    struct Case
    {
        int64_t budget;
        std::vector<int32_t> counts, expected;
    };
    const Case cases[] = {
        {10, {2, 10, 10}, {2, 5, 3}}, // share 3: 2, 3, 3 with 2 left for the second
        {4, {10, 10, 10}, {2, 1, 1}}, // share 1, then the one left to the first
        {-5, {3, 3}, {0, 0}},         // a negative budget shares nothing
        {100, {3, 4}, {3, 4}},        // never more than the particles
    };
    for (const Case& c : cases)
    {
        std::vector<int32_t> budgets(c.counts.size(), -1);
        ShareRaycastBudget(c.budget, c.counts.data(), budgets.data(), c.counts.size());
        EXPECT_EQ(c.expected, budgets) << c.budget;
    }
}

TEST_F(ParticlePipeline, NoTimeMeansNoPostUpdate)
{
    static int s_PostUpdates;
    s_PostUpdates = 0;
    ParticleSystem::SetPostUpdateObserverForTesting([](const ParticleSystem&) { ++s_PostUpdates; });
    Mover();
    Frame();
    EXPECT_EQ(1, s_PostUpdates);
    m_Time->SetTimeScale(0.0f);
    Frame();
    ASSERT_EQ(0.0f, m_Time->GetDeltaTime());
    EXPECT_EQ(1, s_PostUpdates);
}

TEST_F(ParticlePipeline, ASubEmitterOfTwoParentsIsReportedAndUpdatedOnce)
{
    LogCollector log;
    ParticleSystem& first = Mover("First");
    ParticleSystem& second = Mover("Second");
    ParticleSystem& sub = Mover("Sub");
    NameSubEmitter(first, sub);
    NameSubEmitter(second, sub);
    Frame();
    EXPECT_EQ(1, log.Count("Sub-emitters must be children of the system that spawns them"));
    EXPECT_NEAR(m_Time->GetDeltaTime(), X(sub), 1e-6f);
    EXPECT_TRUE(sub.GetState().isSubEmitter);
}

TEST_F(ParticlePipeline, SubEmitterCyclesEndWithAnError)
{
    LogCollector log;
    ParticleSystem& self = Mover("Self");
    NameSubEmitter(self, self);
    ParticleSystem& a = Mover("A");
    // B is not listed: only A marks its sub-emitters.
    ParticleSystem& b = MakeSystem("B");
    b.Stop(false);
    b.RemoveFromPlayingList();
    GiveParticles(b, 1, Vector3f(1.0f, 0.0f, 0.0f));
    NameSubEmitter(a, b);
    NameSubEmitter(b, a);
    NextFrame();
    ParticleSystemBeginUpdateAll();
    // B runs after A, as its sub-emitter (with no time: it was not playing when scheduled).
    EXPECT_TRUE(b.IsUpdatePending());
    EXPECT_TRUE(b.GetState().isSubEmitter);
    ParticleSystemEndUpdateAll();
    EXPECT_EQ(2, log.Count("Sub-emitters must be children of the system that spawns them"));
    EXPECT_NEAR(m_Time->GetDeltaTime(), X(self), 1e-6f);
    EXPECT_NEAR(m_Time->GetDeltaTime(), X(a), 1e-6f);
    EXPECT_EQ(0.0f, X(b));
}

TEST_F(ParticlePipeline, ARendererLeavesTheSceneWhileItsSystemIsStoppedAndEmpty)
{
    // The last particle dies with emission stopped: the system stops and its renderer no longer
    // renders; played again, the first update has it render again.
    ParticleSystem& system = Mover("Short", 0.25f);
    GameObject& gameObject = system.GetGameObject();
    if (gameObject.QueryComponent<ParticleSystemRenderer>() == nullptr)
        AddComponent(gameObject, TypeOf<ParticleSystemRenderer>(), nullptr, nullptr);
    ParticleSystemRenderer& renderer = *gameObject.QueryComponent<ParticleSystemRenderer>();
    system.Stop(true);
    Frame();
    EXPECT_TRUE(renderer.GetVisibleInScene());
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    ASSERT_EQ(0, system.GetParticleCount());
    EXPECT_FALSE(system.IsPlaying());
    EXPECT_FALSE(renderer.GetVisibleInScene());
    system.Play(false);
    Frame();
    EXPECT_TRUE(renderer.GetVisibleInScene());
}

TEST_F(ParticlePipeline, ASystemNamingItselfIsReportedOnceWhileItDoes)
{
    LogCollector log;
    ParticleSystem& self = Mover("Self");
    NameSubEmitter(self, self);
    for (int frame = 0; frame < 5; ++frame)
        Frame();
    EXPECT_EQ(1, log.Count("Sub-emitters must be children of the system that spawns them"));
    EXPECT_NEAR(5.0f * m_Time->GetDeltaTime(), X(self), 1e-5f) << "the system still updates";
    // Mended, then named again: reported anew.
    self.GetModules().sub.enabled = false;
    Frame();
    self.GetModules().sub.enabled = true;
    Frame();
    Frame();
    EXPECT_EQ(2, log.Count("Sub-emitters must be children of the system that spawns them"));
}

// The same content updated by 200 jobs on the workers and one by one on this thread.
TEST_F(ParticlePipeline, WorkersGiveTheSameParticlesAsTheMainThread)
{
    constexpr int kSystems = 200;
    constexpr int kFrames = 6;
    std::vector<ParticleSystem*> systems;
    for (int i = 0; i < kSystems; ++i)
    {
        ParticleSystem& system = MakeSystem("Jet");
        ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
        settings.autoRandomSeed = false;
        settings.randomSeed = uint32_t(7919 * (i + 1));
        system.GetModules().emission.GetData().rateOverTime.Initialize(kMinMaxCurveScalar, 30.0f + float(i % 7));
        system.GetInitialModule().startSpeed.Initialize(kMinMaxCurveTwoScalars, 3.0f);
        system.GetInitialModule().startSpeed.minScalar = 1.0f;
        system.GetModules().rotationBySpeed.enabled = (i % 3) == 0;
        TransformOf(system).SetPosition(Vector3f(float(i), 0.0f, 0.0f));
        system.Play(false);
        systems.push_back(&system);
    }
    std::vector<float> steps;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        Frame();
        steps.push_back(m_Time->GetDeltaTime());
    }
    std::vector<std::vector<float>> onWorkers;
    for (ParticleSystem* system : systems)
    {
        const ParticleSystemParticles& particles = system->GetParticleStorage();
        onWorkers.emplace_back(particles.position[2].begin(), particles.position[2].begin() + particles.GetParticleCount());
        system->Stop(false);
        system->Play(false);
    }
    for (float dt : steps)
        for (ParticleSystem* system : systems)
        {
            ParticleSystemUpdateData* data = CreateUpdateData(*system, dt);
            UpdateSystem(*data, 0, 0);
            DestroyUpdateData(data);
        }
    size_t particleCount = 0;
    for (int i = 0; i < kSystems; ++i)
    {
        const ParticleSystemParticles& particles = systems[i]->GetParticleStorage();
        ASSERT_EQ(onWorkers[i].size(), particles.GetParticleCount()) << i;
        EXPECT_EQ(0, std::memcmp(onWorkers[i].data(), particles.position[2].data(), onWorkers[i].size() * sizeof(float))) << i;
        particleCount += onWorkers[i].size();
    }
    EXPECT_GT(particleCount, size_t(kSystems) * 10);
}
} // namespace
} // namespace particletest
