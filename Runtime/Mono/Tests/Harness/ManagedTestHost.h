// The managed test host (kestu_test_managed, and every host made by kestu_managed_test_host): one
// process that starts the engine (ManagedEngine.h) with its C# test assembly (the build names
// it: KESTU_MANAGED_TEST_ASSEMBLY), and registers each C# test that KestuTest.Runner lists as a
// test of its own ("<Class>.<Method>[_<case>]"), beside the binary's native tests, which find the host
// running. Each C# test runs with a log recorder, and the game objects and detached components
// it leaves are destroyed after it.
//
// Test-only internal calls (namespace KestuTest, registered by this binary only):
//   Log::Drain()                 the engine log entries of the running test since the last drain
//   Engine::StepFrames(Int32)    the player loop for N frames of 1/60 s of virtual time
//   Engine::NewDetachedComponent a Transform made by the object factory, without game object
//   Engine::SetRandomState(UInt32 x4) the global random generator's four words
//   Engine::AssertsEnabled()     whether the build compiles the engine's assertions in
//   Alloc::Count()               managed objects allocated on the main thread so far
//   Fake::Calls()                what the fakes of native bodies recorded (ManagedFakes.h)
//   Binding::AddOne(Int32)       value + 1, registered under its short name only
#pragma once
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

constexpr const char* kManagedTestAssemblyName = KESTU_MANAGED_TEST_ASSEMBLY;

// Before the tests are listed: the engine, the runtime, the scripting manager and the C# tests.
bool StartManagedTestHost();
void StopManagedTestHost();

// A class of the test assembly (null when missing).
ScriptingClassPtr ManagedTestClass(const char* nameSpace, const char* name);
