// The native side of the managed KestuEngine.Event: each managed event owns (or, for the master
// event the dispatch binds, shares) one native InputEvent, whose address sits in its first
// field. The bodies raise ArgumentNullException "_kestu_self" for an event without one.
//
// Main thread, except Internal_Destroy, which finalizers call: the release then waits for the
// main thread.
#pragma once
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

struct InputEvent;

struct GUIEvent
{
    // A new event of type Ignore for the display (clamped to 0 to 7).
    static InputEvent* Internal_Create(int32_t displayIndex);
    // Null is accepted. A state whose current event it was gets a fresh one of its own.
    static void Internal_Destroy(InputEvent* event);
    // The type as controls see it, on the state of the event's own display.
    static int32_t GetType(const InputEvent& event);
    static int32_t GetTypeForControl(const InputEvent& event, int32_t controlID);
    // Moves the oldest queued input event into event; false (event unchanged) on an empty queue.
    static bool PopEvent(InputEvent& event);
    // Makes event the current event of its display's state, not owned by the state.
    static void Internal_SetNativeEvent(InputEvent& event);
};

void RegisterEventBindings();
