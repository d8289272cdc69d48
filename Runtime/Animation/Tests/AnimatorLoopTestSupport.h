// Animator frames through the player loop: the time, the scripts' start, Update and FixedUpdate
// and the director's systems in their slots (the other systems need a graphics device and input),
// on a clock the test moves. Scripts write to the fixtures' journal.
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Application/PlayerCoreCallbacks.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Input/StartupClock.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/Tests/Scripting/ScriptComponentTestSupport.h"
#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptCalls.h"

// A line in the fixtures' journal, written from native code.
inline void JournalLine(const std::string& line)
{
    ScriptingInvocation invocation(ScriptingClassGetMethod(FixtureClass("Journal"), "Add", 1));
    invocation.Arguments().AddString(line.c_str());
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    EXPECT_EQ(nullptr, exception);
}

// The value of a managed field of the script component's instance.
template<class T>
T ManagedField(Kestu::Component& component, const char* field)
{
    ScriptingObjectPtr instance = component.GetScriptingHandle().Resolve();
    T value;
    std::memcpy(&value, reinterpret_cast<uint8_t*>(instance) + ScriptingFieldGetOffset(ScriptingClassGetFieldFromName(ScriptingObjectGetClass(instance), field)),
        sizeof(value));
    return value;
}

// The instance ID of the object a managed reference field holds, 0 for null.
inline int32_t ManagedReferenceID(Kestu::Component& component, const char* field)
{
    ScriptingObjectPtr value = ManagedField<ScriptingObjectPtr>(component, field);
    return value != nullptr ? ScriptingObjectGetInstanceID(value) : 0;
}

// The world of script components, whose scripts hear messages as at engine start.
inline void PrepareAnimatorScriptWorld()
{
    // The messages are numbered as at engine start, before any script class is cached.
    if (kOnAnimatorMove.messageIndex < 0)
        GetMessageHandler().Initialize(TypeOf<Object>());
    startuptest::PrepareScriptComponentWorld();
    // The script handler, then the bit table.
    static bool s_ScriptsHearMessages = false;
    if (!s_ScriptsHearMessages)
    {
        GetMessageHandler().SetMessageCallbackForAllMessages(TypeOf<MonoBehaviour>(), &ScriptMessageDispatch, &ScriptHandlesMessage);
        GetMessageHandler().ResolveCallbacks();
        s_ScriptsHearMessages = true;
    }
}

class DirectorLoop
{
public:
    DirectorLoop()
    {
        Clock() = 0.0;
        SetStartupClock(&Now);
        m_Previous = GetTimeManagerPtr();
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
        using namespace PlayerLoopSystem;
        for (int32_t system : {EarlyUpdate_ScriptRunDelayedStartupFrame, FixedUpdate_ScriptRunBehaviourFixedUpdate, Update_ScriptRunBehaviourUpdate})
            g_PlayerLoopCallbacks[system] = core[system];
        g_PlayerLoopCallbacks[Initialization_PlayerUpdateTime] = [] { GetTimeManager().Update(); };
        g_PlayerLoopCallbacks[EarlyUpdate_DirectorSampleTime] = &DirectorSampleTime;
        g_PlayerLoopCallbacks[FixedUpdate_DirectorFixedSampleTime] = &DirectorFixedSampleTime;
        g_PlayerLoopCallbacks[FixedUpdate_DirectorFixedUpdate] = &DirectorFixedUpdate;
        g_PlayerLoopCallbacks[FixedUpdate_DirectorFixedUpdatePostPhysics] = &DirectorFixedUpdatePostPhysics;
        g_PlayerLoopCallbacks[Update_DirectorUpdate] = &DirectorUpdate;
        g_PlayerLoopCallbacks[PreLateUpdate_DirectorUpdateAnimationBegin] = &DirectorUpdateAnimationBegin;
        g_PlayerLoopCallbacks[PreLateUpdate_DirectorUpdateAnimationEnd] = &DirectorUpdateAnimationEnd;
        CleanupPlayerLoop();
    }
    ~DirectorLoop()
    {
        CleanupPlayerLoop();
        std::copy(m_Saved.begin(), m_Saved.end(), std::begin(g_PlayerLoopCallbacks));
        SetManagerPtrInContext(kDelayedCallManager, nullptr);
        DestroySingleObject(m_Delayed);
        SetManagerPtrInContext(kTimeManager, m_Previous);
        DestroySingleObject(m_Time);
        SetStartupClock(nullptr);
    }
    DirectorLoop(const DirectorLoop&) = delete;
    DirectorLoop& operator=(const DirectorLoop&) = delete;

    void Frame(double seconds)
    {
        Clock() += seconds;
        PlayerLoop();
    }

private:
    static double& Clock()
    {
        static double s_Clock = 0.0;
        return s_Clock;
    }
    static double Now() { return Clock(); }

    TimeManager* m_Time;
    TimeManager* m_Previous;
    DelayedCallManager* m_Delayed;
    std::array<PlayerLoopCallback, kPlayerLoopSystemCount> m_Saved;
};
