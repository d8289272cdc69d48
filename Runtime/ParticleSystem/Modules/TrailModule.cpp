#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include <algorithm>
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Logging/LogAssert.h"

TrailModule::TrailModule(MemLabelId label)
    : ParticleSystemModule(false)
    , lifetime(label)
    , colorOverLifetime(label)
    , widthOverTrail(label)
    , colorOverTrail(label)
    , needsReset(false)
    , trailTime(0.0f)
    , reachedPointBound(false)
{
    Reset();
}

void TrailModule::Reset()
{
    enabled = false;
    mode = kTrailModePerParticle;
    ratio = 1.0f;
    lifetime.Initialize(kMinMaxCurveScalar, 1.0f);
    minVertexDistance = 0.2f;
    textureMode = 0;
    ribbonCount = 1;
    shadowBias = 0.5f;
    worldSpace = false;
    dieWithParticles = true;
    sizeAffectsWidth = true;
    sizeAffectsLifetime = false;
    inheritParticleColor = true;
    generateLightingData = false;
    splitSubEmitterRibbons = false;
    attachRibbonsToTransform = false;
    colorOverLifetime.SetDefaults(kMinMaxGradientColor);
    widthOverTrail.Initialize(kMinMaxCurveScalar, 1.0f);
    colorOverTrail.SetDefaults(kMinMaxGradientColor);
    needsReset = false;
    trailTime = 0.0f;
}

template<class TransferFunction>
void TrailModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    const int32_t modeBefore = mode;
    ParticleSystemModule::WriteAndClampRange(transfer, mode, 0, 1, "mode");
    ParticleSystemModule::WriteAndClamp01(transfer, ratio, "ratio");
    transfer.Transfer(lifetime, "lifetime");
    ClampMinMaxCurveScalars01(lifetime);
    ParticleSystemModule::WriteAndClampNonNegativeFloat(transfer, minVertexDistance, "minVertexDistance");
    ParticleSystemModule::WriteAndClampRange(transfer, textureMode, 0, 3, "textureMode");
    transfer.Transfer(ribbonCount, "ribbonCount");
    if (ribbonCount <= 0)
        ribbonCount = 1;
    ParticleSystemModule::WriteAndClampNonNegativeFloat(transfer, shadowBias, "shadowBias");
    const bool worldSpaceBefore = worldSpace;
    transfer.Transfer(worldSpace, "worldSpace");
    transfer.Transfer(dieWithParticles, "dieWithParticles");
    transfer.Transfer(sizeAffectsWidth, "sizeAffectsWidth");
    transfer.Transfer(sizeAffectsLifetime, "sizeAffectsLifetime");
    transfer.Transfer(inheritParticleColor, "inheritParticleColor");
    transfer.Transfer(generateLightingData, "generateLightingData");
    transfer.Transfer(splitSubEmitterRibbons, "splitSubEmitterRibbons");
    transfer.Transfer(attachRibbonsToTransform, "attachRibbonsToTransform");
    transfer.Align();
    transfer.Transfer(colorOverLifetime, "colorOverLifetime");
    transfer.Transfer(widthOverTrail, "widthOverTrail");
    ClampMinMaxCurveScalarsToRange(widthOverTrail, 0.0f, ParticleSystemModule::kNoUpperBound);
    transfer.Transfer(colorOverTrail, "colorOverTrail");
    if constexpr (TransferFunction::IsReading())
    {
        if (mode != modeBefore || worldSpace != worldSpaceBefore)
            needsReset = true;
    }
}
KESTU_PARTICLE_TRANSFER_INSTANCES(TrailModule)

namespace
{
const ModulePropertyInfo kTrailModuleProperties[] = {
    {"TrailModule.enabled", &NonObjectTypes::Bool, 0},
    {"TrailModule.ratio", &NonObjectTypes::Float, 1},
    {"TrailModule.lifetime.scalar", &NonObjectTypes::Float, 2},
    {"TrailModule.lifetime.minScalar", &NonObjectTypes::Float, 3},
    {"TrailModule.minVertexDistance", &NonObjectTypes::Float, 4},
    {"TrailModule.dieWithParticles", &NonObjectTypes::Bool, 5},
    {"TrailModule.sizeAffectsWidth", &NonObjectTypes::Bool, 6},
    {"TrailModule.sizeAffectsLifetime", &NonObjectTypes::Bool, 7},
    {"TrailModule.inheritParticleColor", &NonObjectTypes::Bool, 8},
    {"TrailModule.colorOverLifetime.minColor.r", &NonObjectTypes::Float, 9},
    {"TrailModule.colorOverLifetime.minColor.g", &NonObjectTypes::Float, 10},
    {"TrailModule.colorOverLifetime.minColor.b", &NonObjectTypes::Float, 11},
    {"TrailModule.colorOverLifetime.minColor.a", &NonObjectTypes::Float, 12},
    {"TrailModule.colorOverLifetime.maxColor.r", &NonObjectTypes::Float, 13},
    {"TrailModule.colorOverLifetime.maxColor.g", &NonObjectTypes::Float, 14},
    {"TrailModule.colorOverLifetime.maxColor.b", &NonObjectTypes::Float, 15},
    {"TrailModule.colorOverLifetime.maxColor.a", &NonObjectTypes::Float, 16},
    {"TrailModule.widthOverTrail.scalar", &NonObjectTypes::Float, 17},
    {"TrailModule.widthOverTrail.minScalar", &NonObjectTypes::Float, 18},
    {"TrailModule.colorOverTrail.minColor.r", &NonObjectTypes::Float, 19},
    {"TrailModule.colorOverTrail.minColor.g", &NonObjectTypes::Float, 20},
    {"TrailModule.colorOverTrail.minColor.b", &NonObjectTypes::Float, 21},
    {"TrailModule.colorOverTrail.minColor.a", &NonObjectTypes::Float, 22},
    {"TrailModule.colorOverTrail.maxColor.r", &NonObjectTypes::Float, 23},
    {"TrailModule.colorOverTrail.maxColor.g", &NonObjectTypes::Float, 24},
    {"TrailModule.colorOverTrail.maxColor.b", &NonObjectTypes::Float, 25},
    {"TrailModule.colorOverTrail.maxColor.a", &NonObjectTypes::Float, 26},
    {"TrailModule.shadowBias", &NonObjectTypes::Float, 27},
};

}

void TrailModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kTrailModuleProperties, ModulePropertyCount(kTrailModuleProperties));
}

float TrailModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const TrailModule& module = system.GetModules().trail;
    if (index >= 9 && index <= 16)
        return MinMaxGradientChannel(module.colorOverLifetime, index - 9);
    if (index >= 19 && index <= 26)
        return MinMaxGradientChannel(module.colorOverTrail, index - 19);
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(module.enabled);
        case 1: return module.ratio;
        case 2: return module.lifetime.scalar;
        case 3: return module.lifetime.minScalar;
        case 4: return module.minVertexDistance;
        case 5: return ModulePropertyFlagValue(module.dieWithParticles);
        case 6: return ModulePropertyFlagValue(module.sizeAffectsWidth);
        case 7: return ModulePropertyFlagValue(module.sizeAffectsLifetime);
        case 8: return ModulePropertyFlagValue(module.inheritParticleColor);
        case 17: return module.widthOverTrail.scalar;
        case 18: return module.widthOverTrail.minScalar;
        case 27: return module.shadowBias;
        default: return 0.0f;
    }
}

void TrailModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    // The renderer reads the trail settings while it builds trail geometry.
    if (!BeginModulePropertyWrite(system, kTrailModuleProperties, ModulePropertyCount(kTrailModuleProperties), index, value, true))
        return;
    TrailModule& module = system.GetModules().trail;
    if (index >= 9 && index <= 16)
    {
        MinMaxGradientChannel(module.colorOverLifetime, index - 9) = value;
        return;
    }
    if (index >= 19 && index <= 26)
    {
        MinMaxGradientChannel(module.colorOverTrail, index - 19) = value;
        return;
    }
    const float kNoUpperBound = ParticleSystemModule::kNoUpperBound;
    switch (index)
    {
        case 0: module.enabled = ModulePropertyFlag(value); break;
        case 1: module.ratio = ParticleSystemModule::ClampToRange(value, 0.0f, 1.0f); break;
        case 2:
        case 3: WriteMinMaxCurveScalarClamped(module.lifetime, index == 3, value, 0.0f, 1.0f); break;
        case 4: module.minVertexDistance = ParticleSystemModule::ClampToRange(value, 0.0f, kNoUpperBound); break;
        case 5: module.dieWithParticles = ModulePropertyFlag(value); break;
        case 6: module.sizeAffectsWidth = ModulePropertyFlag(value); break;
        case 7: module.sizeAffectsLifetime = ModulePropertyFlag(value); break;
        case 8: module.inheritParticleColor = ModulePropertyFlag(value); break;
        case 17:
        case 18: WriteMinMaxCurveScalarClamped(module.widthOverTrail, index == 18, value, 0.0f, kNoUpperBound); break;
        default: module.shadowBias = ParticleSystemModule::ClampToRange(value, 0.0f, kNoUpperBound); break;
    }
}

float TrailModule::GetTrailLifetime(const ParticleSystemParticles& particles, size_t index) const
{
    float v = lifetime.Evaluate(particles.agePercent[index] * 0.01f, ParticleRandom01(particles.randomSeed[index], kTrailLifetimeStream));
    if (sizeAffectsLifetime)
    {
        float size = particles.size[0][index];
        if (particles.Uses3DSize())
            size = std::max(size, std::max(particles.size[1][index], particles.size[2][index]));
        v *= size;
    }
    const float q = particles.invStartLifetime[index];
    return q > 0.0f ? v / q : 0.0f;
}

void TrailModule::UpdateTrails(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end, float dt)
{
    if (!particles.UsesTrailHistory())
        return;
    if (needsReset)
    {
        for (size_t i = 0; i < particles.GetParticleCount(); ++i)
            particles.ResetTrailHistory(i);
        needsReset = false;
    }
    trailTime += dt;
    end = std::min(end, particles.GetParticleCount());
    const bool toWorld = worldSpace && data.readOnlyState->moveWithTransform != kSimulationSpaceWorld;
    const Matrix4x4f& m = data.state->localToWorld;
    const float minDistance2 = minVertexDistance * minVertexDistance;
    for (size_t i = first; i < end; ++i)
    {
        int64_t entries = particles.trailEntriesPerParticle;
        if (particles.trailCount[i] > 0)
        {
            const float life = GetTrailLifetime(particles, i);
            const ParticleTrailPoint* ring = particles.trailPoints + i * size_t(entries);
            // The oldest expired point stays until the second-oldest expires too.
            while (particles.trailCount[i] >= 2 && trailTime > life + ring[(particles.trailStart[i] + 1) % entries].time)
            {
                particles.trailStart[i] = (particles.trailStart[i] + 1) % entries;
                --particles.trailCount[i];
            }
            if (particles.trailCount[i] == 1 && trailTime > life + ring[particles.trailStart[i]].time)
                particles.ResetTrailHistory(i);
        }
        if (!(ratio > 0.0f) || ParticleRandom01(particles.randomSeed[i], kTrailRatioStream) > ratio || !(particles.agePercent[i] < 100.0f))
            continue;
        Vector3f p(particles.position[0][i], particles.position[1][i], particles.position[2][i]);
        if (toWorld)
            p = Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3), m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
                m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3));
        if (particles.trailCount[i] > 0)
        {
            const Vector3f& newest = particles.trailPoints[i * size_t(entries) + size_t(particles.trailWriteIndex[i])].position;
            const Vector3f d = p - newest;
            if (Dot(d, d) <= minDistance2)
                continue;
        }
        if (particles.trailCount[i] == entries)
        {
            if (entries < kMaxTrailPointsPerParticle && particles.SetTrailHistoryLayout(particles.GetCapacity(), int(std::min<int64_t>(entries * 2, kMaxTrailPointsPerParticle))))
            {
                entries = particles.trailEntriesPerParticle;
            }
            else
            {
                // Full at the bound: the oldest point gives way.
                if (!reachedPointBound)
                {
                    reachedPointBound = true;
                    WarningString(kTrailPointBoundWarning);
                }
                particles.trailStart[i] = (particles.trailStart[i] + 1) % entries;
                --particles.trailCount[i];
            }
        }
        const int64_t head = (particles.trailWriteIndex[i] + 1) % entries;
        particles.trailWriteIndex[i] = head;
        particles.trailPoints[i * size_t(entries) + size_t(head)] = ParticleTrailPoint{p, trailTime};
        ++particles.trailCount[i];
    }
}
