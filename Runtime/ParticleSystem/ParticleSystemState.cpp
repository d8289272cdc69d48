#include "Runtime/ParticleSystem/ParticleSystemState.h"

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
