#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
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
    ParticleSystemModule::WriteAndClampRange(transfer, lengthInSec, 0.05f, 100000.0f, "lengthInSec");
    ParticleSystemModule::WriteAndClampRange(transfer, simulationSpeed, 0.0f, 100.0f, "simulationSpeed");
    ParticleSystemModule::WriteAndClampRange(transfer, stopAction, 0, 3, "stopAction");
    ParticleSystemModule::WriteAndClampRange(transfer, cullingMode, 0, 3, "cullingMode");
    ParticleSystemModule::WriteAndClampRange(transfer, ringBufferMode, 0, 2, "ringBufferMode");
    transfer.Transfer(ringBufferLoopRange, "ringBufferLoopRange");
    ringBufferLoopRange.x = ParticleSystemModule::ClampToRange(ringBufferLoopRange.x, 0.0f, 1.0f);
    ringBufferLoopRange.y = ParticleSystemModule::ClampToRange(ringBufferLoopRange.y, 0.0f, 1.0f);
    transfer.Transfer(looping, "looping");
    transfer.Transfer(prewarm, "prewarm");
    transfer.Transfer(playOnAwake, "playOnAwake");
    transfer.Transfer(useUnscaledTime, "useUnscaledTime");
    transfer.Transfer(autoRandomSeed, "autoRandomSeed");
    transfer.Transfer(useRigidbodyForVelocity, "useRigidbodyForVelocity");
    transfer.Align();
    transfer.Transfer(startDelay, "startDelay");
    ClampMinMaxCurveScalarsToRange(startDelay, 0.0f, ParticleSystemModule::kNoUpperBound);
    transfer.Align();
    ParticleSystemModule::WriteAndClampRange(transfer, moveWithTransform, 0, 2, "moveWithTransform");
    transfer.Align();
    transfer.Transfer(moveWithCustomTransform, "moveWithCustomTransform");
    ParticleSystemModule::WriteAndClampRange(transfer, scalingMode, 0, 2, "scalingMode");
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
