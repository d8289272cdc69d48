// The player loop: the native update steps ("systems") the engine runs once per frame on the
// main thread, seven phases of them in a fixed order (PlayerLoopSystems.h). The loop is a tree
// stored depth first in one array of records; each system record points at its slot of the
// engine-wide callback table, which the modules fill at start. The FixedUpdate phase repeats
// while the time manager's fixed clock lags behind the frame clock.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Misc/PlayerLoopSystems.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/BasicString.h"

typedef void (*PlayerLoopCallback)();
typedef bool (*PlayerLoopCondition)();

// The system callback table, indexed by system (PlayerLoopSystem::Index); an empty slot makes
// its system do nothing. Filled by the modules' initialisation, main thread only.
extern PlayerLoopCallback g_PlayerLoopCallbacks[kPlayerLoopSystemCount];

// The player core's hook slots beside the system slots, through which other modules join its
// frame steps; null when no module set them. Main thread only.
struct PlayerCoreHooks
{
    // The canvas module: "PostLateUpdate/PlayerUpdateCanvases" (A then B) and the camera
    // renderer before it renders; "PostLateUpdate/PlayerEmitCanvasGeometry" (B then A); after
    // the cameras of a display.
    void (*canvasUpdateA)();
    void (*canvasUpdateB)();
    void (*canvasGeometryA)();
    void (*canvasGeometryB)();
    void (*afterDisplayCameras)(int32_t displayIndex);
    // The immediate-mode GUI: the overlay of a display.
    void (*displayOverlay)(int32_t displayIndex);
    // The XR update hooks.
    void (*frameStarted)();
    void (*frameComplete)();
    void (*afterPresent)();
    // The player core's own: the scripts' before-render event.
    void (*beforeRender)();
    // The text rendering module: "EarlyUpdate/PlayerCleanupCachedData".
    void (*cachedDataCleanup)();
};
extern PlayerCoreHooks g_PlayerCoreHooks;

struct PlayerLoopRecord
{
    PlayerLoopRecord();
    // A copy holds a handle of its own on the same delegate target.
    PlayerLoopRecord(const PlayerLoopRecord& other);
    PlayerLoopRecord& operator=(const PlayerLoopRecord& other);

    basic_string name;
    uint64_t subtreeSize;               // records below this one
    ScriptingClassPtr type;             // the phase's or system's managed class
    ScriptingGCHandle delegateTarget;   // target of a managed update method
    ScriptingMethodPtr method;          // managed update method, or null
    PlayerLoopCallback* callbackSlot;   // a slot of g_PlayerLoopCallbacks; null for phases
    PlayerLoopCondition loopCondition;  // only FixedUpdate has one
};

// Runs the current loop once; the first call builds the default loop. Re-entering it from a
// system logs an error and returns at once; the outer run goes on.
void PlayerLoop();
// Whether the world was playing when the running (or last) frame started.
bool WasWorldPlayingAtPlayerLoopStart();

// The default loop: 120 records, empty until the first PlayerLoop.
const dynamic_array<PlayerLoopRecord>& GetDefaultPlayerLoop();
// A loop built at run time (its records are taken, the argument is left empty): it becomes
// current when the next frame starts, so a running loop is never freed under itself.
void InstallPlayerLoop(dynamic_array<PlayerLoopRecord>& records);
// Engine clean-up: frees the default and the installed loops; the next PlayerLoop builds anew.
void CleanupPlayerLoop();

// The FixedUpdate phase's loop condition: one more fixed step runs (TimeManager::StepFixedTime);
// false without a time manager.
bool PlayerLoopFixedUpdateCondition();
// What the condition asks; the time manager, above this layer, installs it. False until then.
typedef bool (*FixedStepQuery)();
void SetPlayerLoopFixedStepQuery(FixedStepQuery query);
