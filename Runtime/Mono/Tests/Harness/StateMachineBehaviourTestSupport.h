// Shared pieces of the state-machine behaviours' method-table tests for real C# classes.
#pragma once
#include <gtest/gtest.h>
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/Harness/ManagedTestHost.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace statebehaviourtest
{
// The method slots the animation module registers the state-machine behaviours' messages in.
enum StateSlot : int32_t
{
    kOnStateEnter = 21,
    kOnStateExit = 22,
    kOnStateUpdate = 23,
    kOnStateMove = 24,
    kOnStateIK = 25,
    kOnStateMachineEnter = 26,
    kOnStateMachineExit = 27,
};

// The method table of a class of the test assembly's "KestuTest" namespace; null when it is missing.
inline MonoScriptCache* CacheOf(const char* className)
{
    ScriptingClassPtr klass = ManagedTestClass("KestuTest", className);
    EXPECT_NE(nullptr, klass) << className;
    return klass != nullptr ? BuildMonoScriptCache(klass, nullptr, 0) : nullptr;
}
} // namespace statebehaviourtest
