// Internal calls: managed methods without a managed body whose native function is found by
// name ("KestuEngine.Transform::get_position_Injected", nested classes joined by "/").
//
// The engine keeps its own table of every registration and pushes it into the managed runtime
// right after the runtime starts (the runtime drops registrations made before it exists);
// registrations after that go straight through. A later registration of a name replaces the
// earlier function. Observers see every registration, in the order they were added.
// Registration runs on the main thread during start-up; names are literals that live for the
// whole process.
#pragma once
#include <cstddef>
#include <cstdint>

typedef void (*ScriptingInternalCallObserver)(const char* name, const void* function);

void ScriptingAddInternalCall(const char* name, const void* function);
// Observers added later see only later registrations.
void ScriptingAddInternalCallObserver(ScriptingInternalCallObserver observer);

// The function registered under exactly this name, or null.
const void* FindScriptingInternalCall(const char* name);
// The runtime's resolution order: the full signature text, then the text before its "(".
const void* ResolveScriptingInternalCall(const char* signature);
size_t GetScriptingInternalCallCount();

// Called by the runtime start-up once the runtime exists: pushes every registration into it;
// from then on until ScriptingInternalCallsRuntimeStopped, registrations go straight through.
void ScriptingInternalCallsRuntimeStarted();
void ScriptingInternalCallsRuntimeStopped();

// Hands one registration to the running runtime. Implemented with the runtime (Runtime/Mono).
void ScriptingRuntimeAddInternalCall(const char* name, const void* function);
