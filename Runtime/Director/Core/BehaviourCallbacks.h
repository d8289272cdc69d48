// What the graph calls on a playable's managed behaviour: the ten methods of a behaviour class
// (found once per class and cached by the director) and the frame record they receive.
#pragma once
#include <cstdint>
#include "Runtime/Director/Core/DirectorHandles.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// The methods of a callbacks record, in record order.
enum BehaviourMethod : int32_t
{
    kBehaviourPrepareData,
    kBehaviourPrepareFrame,
    kBehaviourProcessFrame,
    kBehaviourOnPlayableDestroy,
    kBehaviourOnPlayableCreate,
    kBehaviourOnBehaviourDelay,
    kBehaviourOnBehaviourPlay,
    kBehaviourOnBehaviourPause,
    kBehaviourOnGraphStart,
    kBehaviourOnGraphStop,
    kBehaviourMethodCount
};

// The managed names, in record order.
extern const char* const kBehaviourMethodNames[kBehaviourMethodCount];

// Null where the class has no such method.
struct BehaviourCallbacks
{
    ScriptingMethodPtr methods[kBehaviourMethodCount];
};

enum BehaviourFrameFlags : uint32_t
{
    kBehaviourFrameManualEvaluation = 0x1,
    kBehaviourFrameTimeSetExplicitly = 0x2,
    kBehaviourFrameLooped = 0x4,
    kBehaviourFrameReachedDuration = 0x8,
    kBehaviourFrameDelayed = 0x10,
    kBehaviourFramePlaying = 0x20,
};

// The managed KestuEngine.Playables.BehaviourFrameInfo, passed by address; the managed layout
// guard checks the same 64 bytes on the script side.
struct BehaviourFrameInfo
{
    uint64_t frameId;
    double deltaTime;
    float weight;
    float effectiveWeight;
    double effectiveParentDelay;
    float effectiveParentSpeed;
    float effectiveSpeed;
    uint32_t flags;
    HPlayableOutput output; // the null handle when the traversal names no output
};
static_assert(sizeof(BehaviourFrameInfo) == 64, "BehaviourFrameInfo is 64 bytes on the script side");
