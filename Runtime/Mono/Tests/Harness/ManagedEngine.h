// The engine as the managed test host and the managed benchmarks run it: the managed runtime
// started the player's way (with the allocation profiler enabled first), then the engine
// without graphics, the time, input and tag managers, the delayed calls, an empty active scene
// and the scripting manager with the engine's assemblies and the caller's. Time is virtual:
// each frame of StepManagedFrames takes 1/60 s. Once per process.
#pragma once
#include <cstdint>
#include <initializer_list>
#include "Runtime/Scripting/ScriptingTypes.h"

// registerCalls runs once the runtime exists, before the engine starts: the caller's own
// internal calls. False when the runtime or an assembly did not load.
bool StartManagedEngine(std::initializer_list<const char*> assemblies, void (*registerCalls)());
void StopManagedEngine();

// The player loop for this many frames.
void StepManagedFrames(int32_t frames);
// Moves the virtual clock forward without running a frame (negative steps are ignored).
void AdvanceManagedClock(double seconds);
// The virtual clock back at 0 and the engine's time restarted from it with its default
// settings, as the engine started.
void ResetManagedClock();
// Managed objects allocated on the main thread since the runtime started.
int64_t ManagedAllocationCount();
// Their size in bytes.
int64_t ManagedAllocatedBytes();

// Before StartManagedEngine (from a static initialiser): calls of the method ("Namespace.Class:
// Method", "Class:Method" without a namespace; a literal) are counted from the start. False when
// the table of counted methods is full.
bool CountManagedCalls(const char* method);
// The calls counted so far, or -1 for a method not counted.
int64_t ManagedCallCount(const char* method);
// Of those, the calls made on a thread other than the main thread.
int64_t ManagedCallCountOffMainThread(const char* method);

// A static managed method int32 M(int32) called directly through the runtime's unmanaged thunk
// (no invocation record); a raised exception is stored into *exception.
typedef int32_t (*ManagedInt32Thunk)(int32_t value, void** exception);
ManagedInt32Thunk GetManagedInt32Thunk(ScriptingMethodPtr method);

// From now on a P/Invoke of function in library (not yet bound) calls targetFunction, found the
// same way in targetLibrary ("__Internal": the executable). Tests put counting stand-ins in.
void MapManagedNativeImport(const char* library, const char* function, const char* targetLibrary, const char* targetFunction);
