// The runtime reflection system: the managed object that decides when real-time reflection probes
// update. Scripts install a system through ScriptableRuntimeReflectionSystemSettings; the engine
// keeps the managed instance it last read and reads it again after scripts mark it dirty. The
// built-in system, made when scripts load, runs the reflection probes manager's own update.
//
// Main thread.
#pragma once
#include "Runtime/Scripting/ScriptingTypes.h"

// Hooks the built-in system's creation to the scripting manager's load and the domain's reload,
// and the instance's refresh to the player's graphics start; the unregistration removes the
// three and lets go of the instance.
void RegisterRuntimeReflectionSystemCallbacks();
void UnregisterRuntimeReflectionSystemCallbacks();

// With a scripting manager: the managed built-in system, installed as the current one (a managed
// exception of either call is logged and the next call still runs).
void CreateBuiltinRuntimeReflectionSystem();
// Reads the managed instance again (null without a scripting manager).
void RefreshRuntimeReflectionSystemInstance();
// The instance, read again first when scripts marked it dirty.
ScriptingObjectPtr GetRuntimeReflectionSystemInstance();
// The next GetRuntimeReflectionSystemInstance reads the managed instance again.
void MarkRuntimeReflectionSystemDirty();
// Ticks the instance's real-time probes: its answer, false for null or a managed exception.
bool TickRealtimeReflectionProbes(ScriptingObjectPtr instance);

// The frame's tick of the current system's real-time probes (the off-screen camera pass).
bool TickRuntimeReflectionSystem();

void RegisterRuntimeReflectionSystemBindings();
