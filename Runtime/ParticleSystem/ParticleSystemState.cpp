#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include <algorithm>
#include <cmath>
#include <limits>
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

void AdvanceTime(ParticleSystemState& state, const ParticleSystemReadOnlyState& settings, float dt)
{
    if (!std::isfinite(dt))
        return;
    const float length = settings.lengthInSec;
    float time = state.time + dt;
    if (!settings.looping)
    {
        state.time = std::min(time, length);
        return;
    }
    if (!(length > 0.0f))
    {
        state.time = 0.0f;
        return;
    }
    if (time > length)
    {
        // One subtraction for every step shorter than the duration, as many as fit otherwise.
        double loops = std::floor(double(time) / double(length));
        if (loops < 1.0)
            loops = 1.0;
        float left = float(double(time) - loops * double(length));
        if (loops == 1.0)
            left = time - length;
        else if (left < 0.0f)
        {
            loops -= 1.0;
            left += length;
        }
        time = left;
        const double total = double(state.loopCount) + loops;
        constexpr double kMaxLoops = double(std::numeric_limits<uint32_t>::max());
        state.loopCount = uint32_t(total < kMaxLoops ? total : kMaxLoops);
    }
    state.time = time;
}
