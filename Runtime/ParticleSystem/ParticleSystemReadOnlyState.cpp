#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include <type_traits>
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Transform/Transform.h"

ParticleSystemReadOnlyState::ParticleSystemReadOnlyState(MemLabelId label)
    : startDelay(label)
{
    startDelay.Initialize(kMinMaxCurveScalar, 1.0f);
    moveWithCustomTransform = PPtr<Transform>();
    Reset();
}

void ParticleSystemReadOnlyState::Reset()
{
    lengthInSec = 5.0f;
    simulationSpeed = 1.0f;
    stopAction = kStopActionNone;
    cullingMode = kCullingAutomatic;
    ringBufferMode = 0;
    ringBufferLoopRange = Vector2f(0.0f, 1.0f);
    looping = true;
    prewarm = false;
    playOnAwake = true;
    useUnscaledTime = false;
    autoRandomSeed = true;
    useRigidbodyForVelocity = true;
    startDelay.Initialize(kMinMaxCurveScalar, 0.0f);
    moveWithTransform = kSimulationSpaceLocal;
    scalingMode = kScalingModeLocal;
    randomSeed = 0;
}

void ParticleSystemReadOnlyState::CheckConsistency()
{
    if (!looping)
        prewarm = false;
    else if (prewarm)
        startDelay.Initialize(kMinMaxCurveScalar, 0.0f);
}

template<class TransferFunction>
void ParticleSystemReadOnlyState::Transfer(TransferFunction& transfer)
{
    // Only the type-tree reader meets older data: the other kinds read and write version 6.
    constexpr bool kTolerant = std::is_same_v<TransferFunction, TypeTreeBinaryReader>;
    ParticleSystemModule::WriteAndClampRange(transfer, lengthInSec, 0.05f, 100000.0f, "lengthInSec");
    // A stored NaN would stop the clock's comparisons for good.
    lengthInSec = ParticleSystemModule::FiniteOr(lengthInSec, 5.0f);
    ParticleSystemModule::WriteAndClampRange(transfer, simulationSpeed, 0.0f, 100.0f, "simulationSpeed");
    simulationSpeed = ParticleSystemModule::FiniteOr(simulationSpeed, 1.0f);
    ParticleSystemModule::WriteAndClampRange(transfer, stopAction, 0, 3, "stopAction");
    ParticleSystemModule::WriteAndClampRange(transfer, cullingMode, 0, 3, "cullingMode");
    ParticleSystemModule::WriteAndClampRange(transfer, ringBufferMode, 0, 2, "ringBufferMode");
    transfer.Transfer(ringBufferLoopRange, "ringBufferLoopRange");
    ringBufferLoopRange.x = ParticleSystemModule::ClampToRange(ParticleSystemModule::FiniteOr(ringBufferLoopRange.x, 0.0f), 0.0f, 1.0f);
    ringBufferLoopRange.y = ParticleSystemModule::ClampToRange(ParticleSystemModule::FiniteOr(ringBufferLoopRange.y, 1.0f), 0.0f, 1.0f);
    transfer.Transfer(looping, "looping");
    transfer.Transfer(prewarm, "prewarm");
    transfer.Transfer(playOnAwake, "playOnAwake");
    transfer.Transfer(useUnscaledTime, "useUnscaledTime");
    transfer.Transfer(autoRandomSeed, "autoRandomSeed");
    transfer.Transfer(useRigidbodyForVelocity, "useRigidbodyForVelocity");
    transfer.Align();
    bool plainStartDelay = false;
    if constexpr (kTolerant)
        plainStartDelay = transfer.IsVersionSmallerOrEqual(1);
    if (plainStartDelay)
    {
        float delay = 0.0f;
        transfer.Transfer(delay, "startDelay");
        if constexpr (kTolerant)
        {
            if (transfer.DidReadLastProperty())
                startDelay.Initialize(kMinMaxCurveScalar, delay);
        }
    }
    else
        transfer.Transfer(startDelay, "startDelay");
    ReplaceNonFiniteScalars(startDelay, 0.0f);
    ClampMinMaxCurveScalarsToRange(startDelay, 0.0f, ParticleSystemModule::kNoUpperBound);
    transfer.Align();
    bool boolSpace = false;
    if constexpr (kTolerant)
        boolSpace = transfer.IsVersionSmallerOrEqual(4);
    if (boolSpace)
    {
        bool local = moveWithTransform == kSimulationSpaceLocal;
        transfer.Transfer(local, "moveWithTransform");
        if constexpr (kTolerant)
        {
            if (transfer.DidReadLastProperty())
                moveWithTransform = local ? kSimulationSpaceLocal : kSimulationSpaceWorld;
        }
    }
    else
        ParticleSystemModule::WriteAndClampRange(transfer, moveWithTransform, 0, 2, "moveWithTransform");
    transfer.Align();
    transfer.Transfer(moveWithCustomTransform, "moveWithCustomTransform");
    bool noScalingMode = false;
    if constexpr (kTolerant)
        noScalingMode = transfer.IsVersionSmallerOrEqual(1);
    if (noScalingMode)
        scalingMode = kScalingModeShape;
    else
        ParticleSystemModule::WriteAndClampRange(transfer, scalingMode, 0, 2, "scalingMode");
    bool seedDecidesAutomatic = false;
    if constexpr (kTolerant)
        seedDecidesAutomatic = transfer.IsVersionSmallerOrEqual(3);
    if (seedDecidesAutomatic)
    {
        // Before the automatic flag was stored, a seed of 0 (or none) meant a fresh one each time.
        int32_t stored = 0;
        transfer.Transfer(stored, "randomSeed");
        randomSeed = uint32_t(stored);
        autoRandomSeed = stored == 0;
        return;
    }
    // An automatic seed is drawn anew at every restart: what is stored is never used.
    int32_t seed = autoRandomSeed ? 0 : int32_t(randomSeed);
    transfer.Transfer(seed, "randomSeed");
    if constexpr (TransferFunction::IsReading())
    {
        if (!autoRandomSeed)
            randomSeed = uint32_t(seed);
    }
}
KESTU_PARTICLE_TRANSFER_INSTANCES(ParticleSystemReadOnlyState)
