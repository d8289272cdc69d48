// The managed test host (kestu_test_managed, and every host made by kestu_managed_test_host): one
// process that starts the engine (ManagedEngine.h) with its C# test assembly (the build names
// it: KESTU_MANAGED_TEST_ASSEMBLY), and registers each C# test that KestuTest.Runner lists as a
// test of its own ("<Class>.<Method>[_<case>]"), beside the binary's native tests, which find the host
// running. Each C# test runs with a log recorder, and after it, pass or fail, the host puts the
// process back as it started: the game objects and detached components the test leaves are
// destroyed, other scenes than the start's unloaded, the 2D physics settings, the tags, layers
// and sorting layers and the screen restored, messages logged once forgotten, and each
// extension's afterTest run. So the tests pass alone, whole and in any order.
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
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Testing/LogCollector.h"

// Each host's own (its build names it); the fakes, shared by every host, do not use it.
#ifdef KESTU_MANAGED_TEST_ASSEMBLY
constexpr const char* kManagedTestAssemblyName = KESTU_MANAGED_TEST_ASSEMBLY;
#endif

// Before the tests are listed: the engine, the runtime, the scripting manager and the C# tests.
bool StartManagedTestHost();
void StopManagedTestHost();

// A class of the test assembly (null when missing).
ScriptingClassPtr ManagedTestClass(const char* nameSpace, const char* name);

// A host's own additions, made from a static initialiser of its sources: internal calls
// registered with the host's (before the engine starts), tests of its own kind registered once
// the engine and the C# tests are up (false when they could not be listed), and what puts back
// the state its tests may leave (after every test, pass or fail, once its objects are gone), so
// that each test finds the process as the host started it, in any order.
struct ManagedTestHostExtension
{
    void (*registerCalls)() = nullptr;
    bool (*registerTests)() = nullptr;
    void (*afterTest)() = nullptr;
};
bool AddManagedTestHostExtension(const ManagedTestHostExtension& extension);

// Runs body as one managed test: with the test's log recorder (Log.Drain) and console capture
// on, and the game objects and detached components it leaves destroyed after it. body answers
// what failed, empty when it passed.
std::string RunManagedTestBody(const std::function<std::string()>& body);
// The sorting layers after "Default", in order, with their unique IDs (tags and layers stay);
// nothing when the lists differ in length. The host puts the layers of its start back after
// each test.
void SetManagedTestSortingLayers(const std::vector<std::string>& names, const std::vector<uint32_t>& uniqueIDs);
// Runs the test ("<Suite>.<Name>") alone in a new process of this binary, with this process's
// environment and folder, and passes its output on; what failed, empty when it passed. C# tests
// marked InFreshProcess run so when another test ran before them in this process.
std::string RunTestInChildProcess(const std::string& testName);
// The log entries of the running test so far (empty outside one).
std::vector<LogCollector::Entry> ManagedTestLogEntries();
