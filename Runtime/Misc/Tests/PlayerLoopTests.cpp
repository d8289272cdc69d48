#include <gtest/gtest.h>
#include <array>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/StartupClock.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Testing/LogMessages.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
std::vector<int32_t> s_Recorded;

template<int32_t System>
void RecordSystem()
{
    s_Recorded.push_back(System);
}

template<int32_t... Systems>
constexpr std::array<PlayerLoopCallback, sizeof...(Systems)> MakeRecorders(std::integer_sequence<int32_t, Systems...>)
{
    return {&RecordSystem<Systems>...};
}
const std::array<PlayerLoopCallback, kPlayerLoopSystemCount> kRecorders = MakeRecorders(std::make_integer_sequence<int32_t, kPlayerLoopSystemCount>());

double s_Now = 0.0;
double ScriptedNow() { return s_Now; }

// An empty callback table and no loop before each test; the table comes back afterwards.
class PlayerLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::copy(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), m_Saved.begin());
        std::fill(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), nullptr);
        CleanupPlayerLoop();
        s_Recorded.clear();
    }
    void TearDown() override
    {
        CleanupPlayerLoop();
        if (m_Time != nullptr)
        {
            SetManagerPtrInContext(kTimeManager, nullptr);
            DestroySingleObject(m_Time);
            SetStartupClock(nullptr);
        }
        std::copy(m_Saved.begin(), m_Saved.end(), std::begin(g_PlayerLoopCallbacks));
    }

    // A reset time manager in its slot, on a scripted clock at 0.
    TimeManager& MakeTimeManager()
    {
        startuptest::RegisterStartupTestClasses();
        s_Now = 0.0;
        SetStartupClock(&ScriptedNow);
        m_Time = ProduceObject<TimeManager>();
        m_Time->Reset();
        m_Time->ResetTime(true);
        SetManagerPtrInContext(kTimeManager, m_Time);
        return *m_Time;
    }

    std::array<PlayerLoopCallback, kPlayerLoopSystemCount> m_Saved;
    TimeManager* m_Time = nullptr;
};

int s_FixedRuns = 0;
void CountFixedRun() { ++s_FixedRuns; }

void ReenterPlayerLoop()
{
    s_Recorded.push_back(-1);
    PlayerLoop();
}
}

TEST_F(PlayerLoopTest, DefaultLoopHasSevenPhasesOf112Systems)
{
    PlayerLoop();
    const dynamic_array<PlayerLoopRecord>& loop = GetDefaultPlayerLoop();
    ASSERT_EQ(120u, loop.size());
    EXPECT_EQ(119u, loop[0].subtreeSize);
    EXPECT_EQ(nullptr, loop[0].callbackSlot);

    const uint64_t phaseSizes[] = {5, 32, 12, 9, 4, 10, 40};
    size_t at = 1;
    int32_t system = 0;
    for (int32_t phase = 0; phase < kPlayerLoopPhaseCount; ++phase)
    {
        SCOPED_TRACE(GetPlayerLoopPhaseInfo(PlayerLoopPhase(phase)).name);
        const PlayerLoopRecord& phaseRecord = loop[at++];
        EXPECT_EQ(phaseSizes[phase], phaseRecord.subtreeSize);
        EXPECT_EQ(nullptr, phaseRecord.callbackSlot);
        EXPECT_EQ(phase == kPlayerLoopPhase_FixedUpdate, phaseRecord.loopCondition != nullptr);
        for (uint64_t i = 0; i < phaseRecord.subtreeSize; ++i, ++system)
        {
            const PlayerLoopRecord& systemRecord = loop[at++];
            EXPECT_EQ(&g_PlayerLoopCallbacks[system], systemRecord.callbackSlot);
            EXPECT_EQ(0u, systemRecord.subtreeSize);
            EXPECT_TRUE(systemRecord.name.empty());
            EXPECT_EQ(nullptr, systemRecord.loopCondition);
            // No scripting manager here: the types stay null.
            EXPECT_EQ(nullptr, systemRecord.type);
        }
    }
    EXPECT_EQ(kPlayerLoopSystemCount, system);
}

TEST_F(PlayerLoopTest, EverySlotRunsInTableOrderAndFixedUpdateFollowsTheClock)
{
    std::copy(kRecorders.begin(), kRecorders.end(), std::begin(g_PlayerLoopCallbacks));
    // Without a time manager the fixed phase does not run.
    PlayerLoop();
    std::vector<int32_t> expected;
    for (int32_t system = 0; system < kPlayerLoopSystemCount; ++system)
        if (GetPlayerLoopSystemPhase(system) != kPlayerLoopPhase_FixedUpdate)
            expected.push_back(system);
    EXPECT_EQ(expected, s_Recorded);

    // The first frame after a reset runs one fixed step: every system exactly once, in order.
    TimeManager& time = MakeTimeManager();
    s_Recorded.clear();
    PlayerLoop();
    expected.clear();
    for (int32_t system = 0; system < kPlayerLoopSystemCount; ++system)
        expected.push_back(system);
    EXPECT_EQ(expected, s_Recorded);
    EXPECT_EQ(0.0, time.GetFixedTime());
    EXPECT_EQ(time.GetCurTime(), time.GetActiveTime().curFrameTime) << "the frame clock is active again";
}

TEST_F(PlayerLoopTest, FixedUpdateRepeatsWhileFixedTimeLags)
{
    TimeManager& time = MakeTimeManager();
    g_PlayerLoopCallbacks[PlayerLoopSystem::FixedUpdate_ScriptRunBehaviourFixedUpdate] = &CountFixedRun;
    g_PlayerLoopCallbacks[PlayerLoopSystem::Initialization_PlayerUpdateTime] = [] { GetTimeManager().Update(); };

    // Frame lengths after the two frames that follow a reset (one step each), and the fixed
    // runs of each with a step of 0.02 s: 0.05 s runs it twice and carries 0.01 s; a frame
    // shorter than the step may run it not at all; the carried remainder then counts.
    struct Frame
    {
        double seconds;
        int fixedRuns;
    };
    const Frame frames[] = {{0.0, 1}, {0.0, 1}, {0.05, 2}, {0.005, 0}, {0.01, 1}, {0.1, 5}};
    for (size_t i = 0; i < sizeof(frames) / sizeof(frames[0]); ++i)
    {
        SCOPED_TRACE(i);
        s_Now += frames[i].seconds;
        s_FixedRuns = 0;
        PlayerLoop();
        EXPECT_EQ(frames[i].fixedRuns, s_FixedRuns);
        EXPECT_LE(time.GetFixedTime(), time.GetCurTime());
        EXPECT_GT(time.GetFixedTime() + time.GetFixedDeltaTime(), time.GetCurTime());
    }
}

TEST_F(PlayerLoopTest, ReenteringLogsAndTheOuterFrameGoesOn)
{
    std::copy(kRecorders.begin(), kRecorders.end(), std::begin(g_PlayerLoopCallbacks));
    g_PlayerLoopCallbacks[PlayerLoopSystem::Update_ScriptRunBehaviourUpdate] = &ReenterPlayerLoop;
    LogMessages log;
    PlayerLoop();
    ASSERT_EQ(1u, log.messages.size());
    EXPECT_EQ("An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. Please contact Customer "
              "Support with a sample project so that we can reproduce the problem and troubleshoot it.",
        log.messages[0]);
    // Every later system still ran, once.
    EXPECT_EQ(kPlayerLoopSystemCount - 12, int32_t(s_Recorded.size()));
    EXPECT_EQ(PlayerLoopSystem::PostLateUpdate_ProfilerEndFrame, s_Recorded.back());

    // The flag is cleared: the next frame runs normally.
    g_PlayerLoopCallbacks[PlayerLoopSystem::Update_ScriptRunBehaviourUpdate] = kRecorders[PlayerLoopSystem::Update_ScriptRunBehaviourUpdate];
    s_Recorded.clear();
    PlayerLoop();
    EXPECT_EQ(1u, log.messages.size());
    EXPECT_EQ(kPlayerLoopSystemCount - 12, int32_t(s_Recorded.size()));
}

TEST_F(PlayerLoopTest, InstalledLoopStartsNextFrameAndCleanupHookRestoresTheDefault)
{
    std::copy(kRecorders.begin(), kRecorders.end(), std::begin(g_PlayerLoopCallbacks));
    PlayerLoop();

    // A loop of one phase with one system, installed from inside a frame.
    auto install = [] {
        dynamic_array<PlayerLoopRecord> records(MemLabelIdentifier::DynamicArray);
        records.push_back().subtreeSize = 2;
        records.push_back().subtreeSize = 1;
        records.push_back().callbackSlot = &g_PlayerLoopCallbacks[PlayerLoopSystem::Update_DirectorUpdate];
        InstallPlayerLoop(records);
        EXPECT_TRUE(records.empty());
    };
    static void (*s_Install)() = +install;
    g_PlayerLoopCallbacks[PlayerLoopSystem::Update_ScriptRunBehaviourUpdate] = [] { s_Install(); };
    s_Recorded.clear();
    PlayerLoop();
    EXPECT_EQ(kPlayerLoopSystemCount - 12 - 1, int32_t(s_Recorded.size())) << "the running frame keeps its loop";

    s_Recorded.clear();
    PlayerLoop();
    EXPECT_EQ(std::vector<int32_t>{PlayerLoopSystem::Update_DirectorUpdate}, s_Recorded);

    // Installing twice more switches arrays without freeing the running one.
    install();
    PlayerLoop();
    install();
    s_Recorded.clear();
    PlayerLoop();
    EXPECT_EQ(std::vector<int32_t>{PlayerLoopSystem::Update_DirectorUpdate}, s_Recorded);

    GlobalCallbacks::Get().beforePlayerCleanup.Invoke();
    s_Recorded.clear();
    g_PlayerLoopCallbacks[PlayerLoopSystem::Update_ScriptRunBehaviourUpdate] = nullptr;
    PlayerLoop();
    EXPECT_EQ(kPlayerLoopSystemCount - 12 - 1, int32_t(s_Recorded.size())) << "the default loop again";
}

TEST_F(PlayerLoopTest, CleanupFreesTheLoopAndTheHookIsRegisteredOnce)
{
    const uint32_t hooks = GlobalCallbacks::Get().beforePlayerCleanup.GetNumRegistered();
    PlayerLoop();
    EXPECT_EQ(hooks + 1, GlobalCallbacks::Get().beforePlayerCleanup.GetNumRegistered());
    CleanupPlayerLoop();
    EXPECT_TRUE(GetDefaultPlayerLoop().empty());
    EXPECT_EQ(hooks, GlobalCallbacks::Get().beforePlayerCleanup.GetNumRegistered());

    // The next frame builds it again.
    g_PlayerLoopCallbacks[PlayerLoopSystem::PostLateUpdate_ProfilerEndFrame] = kRecorders[PlayerLoopSystem::PostLateUpdate_ProfilerEndFrame];
    PlayerLoop();
    EXPECT_EQ(120u, GetDefaultPlayerLoop().size());
    EXPECT_EQ(std::vector<int32_t>{PlayerLoopSystem::PostLateUpdate_ProfilerEndFrame}, s_Recorded);
    EXPECT_EQ(hooks + 1, GlobalCallbacks::Get().beforePlayerCleanup.GetNumRegistered());
}
