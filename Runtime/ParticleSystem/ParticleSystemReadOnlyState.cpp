#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"

ParticleSystemReadOnlyState::ParticleSystemReadOnlyState(MemLabelId label)
    : startDelay(label)
{
    startDelay.Initialize(kMinMaxCurveScalar, 1.0f);
    Reset();
}

void ParticleSystemReadOnlyState::Reset()
{
    simulationSpeed = 1.0f;
    looping = true;
    startDelay.Initialize(kMinMaxCurveScalar, 0.0f);
}
