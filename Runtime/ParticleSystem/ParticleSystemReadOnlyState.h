// A particle system's main settings, kept outside its modules: duration, speed, looping, the
// start delay, the simulation space and scaling, culling, the ring buffer, the stop action and
// the random seed.
//
// Stored directly at the system's level (no node of its own), in this order: "lengthInSec"
// ([0.05, 100000]), "simulationSpeed" ([0, 100]), "stopAction" ([0, 3]), "cullingMode"
// ([0, 3]), "ringBufferMode" ([0, 2]), "ringBufferLoopRange" (each [0, 1]), "looping",
// "prewarm", "playOnAwake", "useUnscaledTime", "autoRandomSeed", "useRigidbodyForVelocity",
// align, "startDelay" (scalars >= 0), align, "moveWithTransform" ([0, 2]), align,
// "moveWithCustomTransform", "scalingMode" ([0, 2]), "randomSeed". Every kind clamps after each
// value (the writer after writing it). With autoRandomSeed the seed is neither kept from stored
// data nor written (0 is written in its place). A stored value that is not finite becomes the
// field's default before the clamp.
//
// Older data, read by the type-tree reader (the system's stored version): up to version 3 the
// seed is always stored and decides the automatic flag (on for 0 or no seed); up to version 4 the
// simulation space is the bool "moveWithTransform" (true: local, false: world); version 1 keeps
// the start delay as a plain number and no scaling mode (read as 2, the shape only).
//
// Main thread; the update job reads.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class Transform;

enum ParticleSystemStopAction : int32_t
{
    kStopActionNone = 0,
    kStopActionDisable = 1,
    kStopActionDestroy = 2,
    kStopActionCallback = 3,
};

enum ParticleSystemCullingMode : int32_t
{
    kCullingAutomatic = 0,
    kCullingPauseAndCatchup = 1,
    kCullingPause = 2,
    kCullingAlwaysSimulate = 3,
};

enum ParticleSystemSimulationSpace : int32_t
{
    kSimulationSpaceLocal = 0,
    kSimulationSpaceWorld = 1,
    kSimulationSpaceCustom = 2,
};

enum ParticleSystemScalingMode : int32_t
{
    kScalingModeHierarchy = 0,
    kScalingModeLocal = 1,
    kScalingModeShape = 2,
};

class ParticleSystemReadOnlyState : public IParticleSystemProperties
{
public:
    // The start delay the constant 1 under the label, no custom transform, then Reset.
    explicit ParticleSystemReadOnlyState(MemLabelId label);
    // Five seconds, looping at normal speed from the first frame, played on awake with a fresh
    // seed each time, local space scaled by the local scale. The custom transform is kept.
    void Reset() override;
    // Not looping turns prewarm off; looping with prewarm makes the start delay the constant 0.
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float lengthInSec;     // the duration, [0.05, 100000]
    float simulationSpeed; // [0, 100]
    int32_t stopAction;    // ParticleSystemStopAction
    int32_t cullingMode;   // ParticleSystemCullingMode
    int32_t ringBufferMode; // 0 off, 1 pause until replaced, 2 loop until replaced
    Vector2f ringBufferLoopRange; // each [0, 1]
    bool looping;
    bool prewarm;
    bool playOnAwake;
    bool useUnscaledTime;
    bool autoRandomSeed;
    bool useRigidbodyForVelocity;
    MinMaxCurve startDelay; // scalars >= 0
    int32_t moveWithTransform; // ParticleSystemSimulationSpace
    PPtr<Transform> moveWithCustomTransform;
    int32_t scalingMode; // ParticleSystemScalingMode
    uint32_t randomSeed;
};
