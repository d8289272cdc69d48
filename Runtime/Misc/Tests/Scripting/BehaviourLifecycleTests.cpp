// A script behaviour on a game object through its whole life cycle, driven by the player loop
// with the player core's script systems in their slots.
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <string>
#include <vector>
#include "Runtime/Application/ModuleRegistration.h"
#include "Runtime/Application/PlayerCoreCallbacks.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/StartupClock.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/Tests/Scripting/ScriptComponentTestSupport.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
constexpr const char* kLifecycleAssembly = "KestuTests.Lifecycle.dll";
ManagedTestAssembly s_LifecycleAssembly(kLifecycleAssembly);

std::vector<std::string> s_LifecycleCalls;
// The recorded text on which the probe destroys s_LifecycleDestroyTarget, unchecked.
std::string s_LifecycleDestroyOn;
Object* s_LifecycleDestroyTarget = nullptr;

void LifecycleProbeRecord(ScriptingStringPtr text)
{
    std::string value;
    const uint16_t* chars = ScriptingStringGetChars(text);
    for (int32_t i = 0; i < ScriptingStringGetLength(text); ++i)
        value.push_back(char(chars[i]));
    s_LifecycleCalls.push_back(value);
    if (s_LifecycleDestroyTarget != nullptr && value == s_LifecycleDestroyOn)
        DestroyObjectHighLevelInternal(s_LifecycleDestroyTarget);
}
ManagedTestStartupHook s_RegisterLifecycleProbe(
    [] { ScriptingAddInternalCall("KestuTest.Probe::Record", reinterpret_cast<const void*>(&LifecycleProbeRecord)); });

double s_LifecycleNow = 0.0;
double LifecycleNow() { return s_LifecycleNow; }

// The script systems of the player core; the other systems need a graphics device and input.
constexpr int32_t kLifecycleScriptSystems[] = {
    PlayerLoopSystem::EarlyUpdate_ScriptRunDelayedStartupFrame,
    PlayerLoopSystem::FixedUpdate_ScriptRunBehaviourFixedUpdate,
    PlayerLoopSystem::FixedUpdate_ScriptRunDelayedFixedFrameRate,
    PlayerLoopSystem::Update_ScriptRunBehaviourUpdate,
    PlayerLoopSystem::Update_ScriptRunDelayedDynamicFrameRate,
    PlayerLoopSystem::PreLateUpdate_ScriptRunBehaviourLateUpdate,
    PlayerLoopSystem::PostLateUpdate_ScriptRunDelayedDynamicFrameRate,
};

class BehaviourLifecycle : public testing::Test
{
protected:
    void SetUp() override
    {
        startuptest::PrepareScriptComponentWorld();

        s_LifecycleNow = 0.0;
        SetStartupClock(&LifecycleNow);
        m_Time = ProduceObject<TimeManager>();
        m_Time->Reset();
        m_Time->ResetTime(true);
        SetManagerPtrInContext(kTimeManager, m_Time);
        m_Delayed = ProduceObject<DelayedCallManager>();
        SetManagerPtrInContext(kDelayedCallManager, m_Delayed);

        std::copy(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), m_Saved.begin());
        RegisterPlayerCoreCallbacks();
        std::array<PlayerLoopCallback, kPlayerLoopSystemCount> core;
        std::copy(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), core.begin());
        std::fill(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), nullptr);
        for (int32_t system : kLifecycleScriptSystems)
            g_PlayerLoopCallbacks[system] = core[system];
        g_PlayerLoopCallbacks[PlayerLoopSystem::Initialization_PlayerUpdateTime] = [] { GetTimeManager().Update(); };
        CleanupPlayerLoop();

        static const char* const kTransform[] = {"Transform", nullptr};
        go = CreateGameObjectWithComponents("Go", kTransform);
        s_LifecycleCalls.clear();
        s_LifecycleDestroyOn.clear();
        s_LifecycleDestroyTarget = nullptr;
    }
    void TearDown() override
    {
        s_LifecycleDestroyTarget = nullptr;
        if (go != nullptr)
            DestroyObjectHighLevelInternal(go);
        CleanupPlayerLoop();
        std::copy(m_Saved.begin(), m_Saved.end(), std::begin(g_PlayerLoopCallbacks));
        SetManagerPtrInContext(kDelayedCallManager, nullptr);
        DestroySingleObject(m_Delayed);
        SetManagerPtrInContext(kTimeManager, nullptr);
        DestroySingleObject(m_Time);
        SetStartupClock(nullptr);
    }

    MonoBehaviour* Add(const char* className)
    {
        ScriptingClassPtr klass = FindScriptingClass(kLifecycleAssembly, "KestuTests.Lifecycle", className);
        EXPECT_NE(nullptr, klass) << className;
        if (FindMonoScriptForClass(GetScriptingManager().GetScripts(), klass) == nullptr)
            CreateMonoScriptForClass(klass)->SetName(className);
        Kestu::Component* component = AddComponent(*go, TypeOf<MonoBehaviour>(), klass, nullptr);
        return component != nullptr ? static_cast<MonoBehaviour*>(component) : nullptr;
    }
    // One frame; the first two frames after the reset run one fixed step each.
    std::vector<std::string> Frame(double seconds)
    {
        s_LifecycleCalls.clear();
        s_LifecycleNow += seconds;
        PlayerLoop();
        return std::move(s_LifecycleCalls);
    }
    std::vector<std::string> TakeCalls() { return std::move(s_LifecycleCalls); }

    GameObject* go = nullptr;
    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Delayed = nullptr;
    std::array<PlayerLoopCallback, kPlayerLoopSystemCount> m_Saved;
};

typedef std::vector<std::string> Calls;
}

TEST_F(BehaviourLifecycle, UpdateRunsAndLogs)
{
    MonoBehaviour* behaviour = Add("Lifecycle");
    ASSERT_NE(nullptr, behaviour);
    EXPECT_EQ(Calls({"Awake", "OnEnable"}), TakeCalls()) << "at once, when added";
    EXPECT_EQ(Calls({"Start", "FixedUpdate", "Update", "LateUpdate"}), Frame(0.0)) << "Start at the start-up frame's delayed calls";
    EXPECT_EQ(Calls({"FixedUpdate", "Update", "LateUpdate"}), Frame(0.0));
    EXPECT_EQ(Calls({"FixedUpdate", "FixedUpdate", "Update", "LateUpdate"}), Frame(0.05));

    // Disabling leaves the managers; enabling again runs OnEnable only.
    behaviour->SetEnabled(false);
    EXPECT_EQ(Calls({"OnDisable"}), TakeCalls());
    EXPECT_EQ(Calls(), Frame(0.02));
    behaviour->SetEnabled(true);
    EXPECT_EQ(Calls({"OnEnable"}), TakeCalls());

    DestroyObjectHighLevel(behaviour);
    EXPECT_EQ(Calls({"OnDisable", "OnDestroy"}), TakeCalls());
    EXPECT_EQ(Calls(), Frame(0.02));
}

TEST_F(BehaviourLifecycle, StartRunsOnceBeforeTheFirstUpdateOrIsCancelled)
{
    // A per-frame call before the delayed calls ran: Start first, and only once.
    Add("Lifecycle");
    TakeCalls();
    GetBehaviourManager().Update();
    EXPECT_EQ(Calls({"Start", "Update"}), TakeCalls());
    EXPECT_EQ(Calls({"FixedUpdate", "Update", "LateUpdate"}), Frame(0.0));

    // Start without Update runs at the next delayed-call pass; disabling first cancels it.
    MonoBehaviour* startOnly = Add("StartOnly");
    ASSERT_NE(nullptr, startOnly);
    const int32_t id = startOnly->GetInstanceID();
    EXPECT_EQ(1u, m_Delayed->GetCallCount()) << "the start call of " << id;
    startOnly->SetEnabled(false);
    EXPECT_EQ(0u, m_Delayed->GetCallCount());
    Frame(0.02);
    EXPECT_FALSE(startOnly->DidStart());
    startOnly->SetEnabled(true);
    const Calls calls = Frame(0.02);
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "Start"));
}

TEST_F(BehaviourLifecycle, Failures)
{
    {
        SCOPED_TRACE("an exception in Awake disables the behaviour");
        startuptest::LogCapture log;
        MonoBehaviour* throwing = Add("ThrowingAwake");
        ASSERT_NE(nullptr, throwing);
        std::vector<LogCollector::Entry> exceptions;
        for (const LogCollector::Entry& entry : log.Entries())
            if (entry.type == LogTypeException)
                exceptions.push_back(entry);
        ASSERT_EQ(1u, exceptions.size());
        EXPECT_EQ(throwing->GetInstanceID(), exceptions[0].instanceID);
        EXPECT_NE(std::string::npos, exceptions[0].message.find("awake failed"));
        EXPECT_FALSE(throwing->GetEnabled());
        EXPECT_EQ(Calls(), Frame(0.0)) << "no OnEnable, no Update";
        DestroyObjectHighLevel(throwing);
    }
    {
        SCOPED_TRACE("destroyed again inside its own OnDestroy");
        MonoBehaviour* behaviour = Add("Lifecycle");
        ASSERT_NE(nullptr, behaviour);
        const int32_t id = behaviour->GetInstanceID();
        s_LifecycleDestroyOn = "OnDestroy";
        s_LifecycleDestroyTarget = behaviour;
        startuptest::LogCapture log;
        DestroyObjectHighLevel(behaviour);
        EXPECT_EQ(Calls({"Awake", "OnEnable", "OnDisable", "OnDestroy"}), TakeCalls());
        EXPECT_EQ(std::vector<std::string>({"DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour"}),
            log.Errors());
        EXPECT_EQ(nullptr, InstanceIDMapFind(id));
        s_LifecycleDestroyTarget = nullptr;
    }
    {
        SCOPED_TRACE("Awake destroys the game object while the behaviour joins its managers");
        s_LifecycleDestroyOn = "Awake";
        s_LifecycleDestroyTarget = go;
        const int32_t goID = go->GetInstanceID();
        EXPECT_EQ(nullptr, Add("Lifecycle"));
        go = nullptr;
        s_LifecycleDestroyTarget = nullptr;
        EXPECT_EQ(nullptr, InstanceIDMapFind(goID));
        EXPECT_EQ(Calls({"Awake", "OnDisable", "OnDestroy"}), TakeCalls()) << "no OnEnable after the object died";
        EXPECT_EQ(Calls(), Frame(0.0));
        static const char* const kTransform[] = {"Transform", nullptr};
        go = CreateGameObjectWithComponents("Go", kTransform);
    }
    {
        SCOPED_TRACE("OnGUI without the immediate-mode GUI module");
        testing::internal::CaptureStdout();
        MonoBehaviour* gui = Add("WithGUI");
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_NE(nullptr, gui);
        EXPECT_NE(std::string::npos, printed.find("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n"));
        EXPECT_EQ(Calls({"Update"}), Frame(0.02)) << "the behaviour still runs";
    }
}
