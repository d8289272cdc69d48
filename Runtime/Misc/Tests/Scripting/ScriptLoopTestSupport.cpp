#include "Runtime/Misc/Tests/Scripting/ScriptLoopTestSupport.h"
#include <algorithm>
#include "Runtime/Application/PlayerCoreCallbacks.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/StartupClock.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Tests/Scripting/ScriptComponentTestSupport.h"
#include "Runtime/Mono/MonoBehaviourBindings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"

namespace scriptloop
{
namespace
{
constexpr const char* kLifecycleAssembly = "KestuTests.Lifecycle.dll";
ManagedTestAssembly s_LifecycleAssembly(kLifecycleAssembly);

Calls s_RecordedCalls;
std::string s_DestroyOn;
Object* s_DestroyTarget = nullptr;

void ProbeRecord(ScriptingStringPtr text)
{
    std::string value;
    const uint16_t* chars = ScriptingStringGetChars(text);
    for (int32_t i = 0; i < ScriptingStringGetLength(text); ++i)
        value.push_back(char(chars[i]));
    s_RecordedCalls.push_back(value);
    if (s_DestroyTarget != nullptr && value == s_DestroyOn)
        DestroyObjectHighLevelInternal(s_DestroyTarget);
}
ManagedTestStartupHook s_RegisterProbe([] {
    ScriptingAddInternalCall("KestuTest.Probe::Record", reinterpret_cast<const void*>(&ProbeRecord));
    RegisterMonoBehaviourBindings();
});

double s_Now = 0.0;
double ScriptLoopNow() { return s_Now; }

constexpr int32_t kScriptLoopSystems[] = {
    PlayerLoopSystem::EarlyUpdate_ScriptRunDelayedStartupFrame,
    PlayerLoopSystem::FixedUpdate_ScriptRunBehaviourFixedUpdate,
    PlayerLoopSystem::FixedUpdate_ScriptRunDelayedFixedFrameRate,
    PlayerLoopSystem::Update_ScriptRunBehaviourUpdate,
    PlayerLoopSystem::Update_ScriptRunDelayedDynamicFrameRate,
    PlayerLoopSystem::PreLateUpdate_ScriptRunBehaviourLateUpdate,
    PlayerLoopSystem::PostLateUpdate_ScriptRunDelayedDynamicFrameRate,
    PlayerLoopSystem::PostLateUpdate_PlayerSendFrameComplete,
};
}

Calls TakeRecordedCalls()
{
    return std::move(s_RecordedCalls);
}

void DestroyWhenRecorded(const char* text, Object* target)
{
    s_DestroyOn = text != nullptr ? text : "";
    s_DestroyTarget = target;
}

void ScriptLoopTest::SetUp()
{
    startuptest::PrepareScriptComponentWorld();

    s_Now = 0.0;
    SetStartupClock(&ScriptLoopNow);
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
    for (int32_t system : kScriptLoopSystems)
        g_PlayerLoopCallbacks[system] = core[system];
    g_PlayerLoopCallbacks[PlayerLoopSystem::Initialization_PlayerUpdateTime] = [] { GetTimeManager().Update(); };
    CleanupPlayerLoop();

    static const char* const kTransform[] = {"Transform", nullptr};
    go = CreateGameObjectWithComponents("Go", kTransform);
    s_RecordedCalls.clear();
    DestroyWhenRecorded(nullptr, nullptr);
}

void ScriptLoopTest::TearDown()
{
    DestroyWhenRecorded(nullptr, nullptr);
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

MonoBehaviour* ScriptLoopTest::Add(const char* className)
{
    ScriptingClassPtr klass = FindScriptingClass(kLifecycleAssembly, "KestuTests.Lifecycle", className);
    EXPECT_NE(nullptr, klass) << className;
    if (FindMonoScriptForClass(GetScriptingManager().GetScripts(), klass) == nullptr)
        CreateMonoScriptForClass(klass)->SetName(className);
    Kestu::Component* component = AddComponent(*go, TypeOf<MonoBehaviour>(), klass, nullptr);
    return component != nullptr ? static_cast<MonoBehaviour*>(component) : nullptr;
}

Calls ScriptLoopTest::Frame(double seconds)
{
    s_RecordedCalls.clear();
    s_Now += seconds;
    PlayerLoop();
    return std::move(s_RecordedCalls);
}
}
