#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include <algorithm>
#include <cmath>
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"

ParticleSystemState::ParticleSystemState()
    : shapeScale(1.0f, 1.0f, 1.0f)
    , particleScale(1.0f, 1.0f, 1.0f)
{
    localToWorld.SetIdentity();
    emitterMatrix.SetIdentity();
    worldToLocal.SetIdentity();
    rotation.SetIdentity();
    emission.random.SetSeed(0);
}

void AdvanceTime(ParticleSystemState& state, const ParticleSystemReadOnlyState& readOnlyState, float dt)
{
    const float duration = readOnlyState.lengthInSec;
    state.time += dt;
    if (!readOnlyState.looping)
    {
        state.time = std::min(state.time, duration);
        return;
    }
    if (!(state.time > duration) || !(duration > 0.0f))
        return;
    const float loops = std::floor(state.time / duration);
    state.time -= loops * duration;
    state.loopCount += int32_t(loops);
}
