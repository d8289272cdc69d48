#include "Runtime/ParticleSystem/Modules/SubModule.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <type_traits>
#include "Runtime/Allocator/TempAllocScope.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/ParticleSystem/ParticleEvents.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Utilities/Random.h"
#include "Runtime/Serialize/SerializeUtility.h"

template<class TransferFunction>
void SubEmitterData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(emitter, "emitter");
    ParticleSystemModule::WriteAndClampRange(transfer, type, 0, 4, "type");
    transfer.Transfer(properties, "properties");
    ParticleSystemModule::WriteAndClamp01(transfer, emitProbability, "emitProbability");
    // Records older than the inherit bits 8 and 16 may hold stray values there.
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersionSmallerOrEqual(1))
            properties &= ~8;
        if (transfer.IsVersionSmallerOrEqual(2))
            properties &= ~16;
    }
}
KESTU_PARTICLE_TRANSFER_INSTANCES(SubEmitterData)

SubModule::SubModule(MemLabelId label)
    : ParticleSystemModule(false)
    , subEmitters(label)
{
    Reset();
}

void SubModule::Reset()
{
    enabled = false;
    subEmitters.clear();
}

template<class TransferFunction>
void SubModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(subEmitters, "subEmitters");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBinaryReader>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            static const struct
            {
                const char* name;
                int32_t type;
            } kOldReferences[] = {
                {"subEmitterBirth", kSubEmitterBirth}, {"subEmitterBirth1", kSubEmitterBirth},
                {"subEmitterCollision", kSubEmitterCollision}, {"subEmitterCollision1", kSubEmitterCollision},
                {"subEmitterDeath", kSubEmitterDeath}, {"subEmitterDeath1", kSubEmitterDeath},
            };
            subEmitters.clear();
            for (const auto& old : kOldReferences)
            {
                PPtr<ParticleSystem> emitter;
                transfer.Transfer(emitter, old.name);
                if (emitter.IsNull())
                    continue;
                SubEmitterData entry;
                entry.emitter = emitter;
                entry.type = old.type;
                subEmitters.push_back(entry);
            }
            // No reference at all: the old empty slot, as one entry without emitter.
            if (subEmitters.empty())
                subEmitters.push_back(SubEmitterData());
        }
    }
}
KESTU_PARTICLE_TRANSFER_INSTANCES(SubModule)

namespace
{
ParticleSystem* ResolveEmitter(const SubEmitterData& entry)
{
    // A damaged reference may name another kind of object.
    Object* emitter = DereferenceInstanceID(entry.emitter.GetInstanceID());
    return emitter != nullptr && emitter->Is<ParticleSystem>() ? static_cast<ParticleSystem*>(emitter) : nullptr;
}
}

size_t SubModule::GetSubEmitterCount() const
{
    // The single empty slot of a new or converted module names nothing.
    if (subEmitters.size() == 1 && ResolveEmitter(subEmitters[0]) == nullptr)
        return 0;
    return subEmitters.size();
}

size_t SubModule::GetSubEmitters(ParticleSystem** systems, int32_t* properties, float* probabilities, uint64_t countsByType[5]) const
{
    for (int type = 0; type < 5; ++type)
        countsByType[type] = 0;
    if (!enabled)
        return 0;
    struct Found
    {
        int32_t type;
        int32_t instanceID;
        const SubEmitterData* entry;
        ParticleSystem* system;
    };
    KESTU_ALLOC_TEMP(found, Found, subEmitters.size());
    size_t foundCount = 0;
    for (const SubEmitterData& entry : subEmitters)
    {
        ParticleSystem* system = ResolveEmitter(entry);
        if (system == nullptr)
            continue;
        const GameObject* gameObject = system->GetGameObjectPtr();
        if (gameObject == nullptr || !gameObject->IsSelfActive())
            continue;
        found[foundCount++] = Found{entry.type, system->GetInstanceID(), &entry, system};
    }
    std::sort(found, found + foundCount, [](const Found& a, const Found& b) { return a.type != b.type ? a.type < b.type : a.instanceID < b.instanceID; });
    size_t written = 0;
    for (size_t i = 0; i < foundCount; ++i)
    {
        // The same child under the same type emits once.
        if (i > 0 && found[i].system == found[i - 1].system && found[i].type == found[i - 1].type)
            continue;
        systems[written] = found[i].system;
        if (properties != nullptr)
            properties[written] = found[i].entry->properties;
        if (probabilities != nullptr)
            probabilities[written] = found[i].entry->emitProbability;
        ++written;
        ++countsByType[found[i].type];
    }
    return written;
}

namespace
{
// The start delay of a child at time 0 as the two ends its random value mixes.
void DelayRange(const MinMaxCurve& delay, float& low, float& high)
{
    if (delay.minMaxState == kMinMaxCurveTwoScalars)
    {
        low = delay.minScalar;
        high = delay.scalar;
        return;
    }
    low = delay.Evaluate(0.0f, 0.0f);
    high = delay.minMaxState == kMinMaxCurveTwoCurves ? delay.Evaluate(0.0f, 1.0f) : low;
}

// Four lanes of a stream from index, lanes past end read as fill.
template<class T>
void LoadLanes(const T* stream, size_t index, size_t end, T fill, T out[4])
{
    for (size_t k = 0; k < 4; ++k)
        out[k] = index + k < end ? stream[index + k] : fill;
}
}

void SubModule::UpdateBirth(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end, math::float4 dt)
{
    const uint64_t births = data.subEmitterCountByType[kSubEmitterBirth];
    end = std::min(end, particles.GetParticleCount());
    if (first >= end || births == 0)
        return;
    const uint32_t word = data.state->emission.random.x;
    const int stored = particles.GetExtraFloatStreamCount();
    const math::float4 hundredths = math::Splat(0.01f);
    const math::float4 previousAge = math::Mul(dt, math::Splat(100.0f));
    for (uint64_t entry = 0; entry < births; ++entry)
    {
        const ParticleSystem* child = data.subEmittersByType[kSubEmitterBirth][entry].system;
        if (child == nullptr)
            continue;
        const ParticleSystemReadOnlyState& settings = child->GetReadOnlyState();
        const float duration = settings.looping ? FLT_MAX : settings.lengthInSec;
        const ParticleSystemEmissionData& emission = child->GetModules().emission.GetData();
        float* accumulators = int(entry) < stored ? particles.subEmitterAccumulator[entry].data() : nullptr;
        float delayLow, delayHigh;
        DelayRange(settings.startDelay, delayLow, delayHigh);
        const math::float4 low = math::Splat(delayLow), high = math::Splat(delayHigh), limit = math::Splat(duration);
        for (size_t group = first; group < end; group += 4)
        {
            alignas(16) uint32_t seeds[4];
            alignas(16) float ages[4], inverse[4];
            LoadLanes(particles.randomSeed.data(), group, end, 0u, seeds);
            LoadLanes(particles.agePercent.data(), group, end, 0.0f, ages);
            LoadLanes(particles.invStartLifetime.data(), group, end, 0.0f, inverse);
            const math::float4 q = math::Load(inverse), a = math::Load(ages);
            const math::float4 delay = math::Lerp(low, high, ParticleRandom01x4(seeds, kSubEmitterDelayStream));
            const math::float4 started = math::Mul(delay, q);
            const math::float4 tn = math::Sub(math::Mul(a, hundredths), started);
            const math::float4 ts = _mm_div_ps(tn, q);
            // Lanes past the end and particles without a lifetime (q 0) fail the time test.
            const math::float4 active = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(q, math::Zero()), _mm_cmpge_ps(tn, math::Zero())),
                _mm_and_ps(_mm_cmplt_ps(tn, math::Splat(1.0f)), _mm_cmplt_ps(ts, limit)));
            const int mask = _mm_movemask_ps(active);
            if (mask == 0)
                continue;
            const math::float4 tnBefore = math::Sub(math::Mul(math::Sub(a, math::Mul(previousAge, q)), hundredths), started);
            const math::float4 tsBefore = _mm_div_ps(tnBefore, q);
            alignas(16) float lanes[4][4];
            math::Store(lanes[0], tn);
            math::Store(lanes[1], ts);
            math::Store(lanes[2], tnBefore);
            math::Store(lanes[3], tsBefore);
            for (size_t k = 0; k < 4; ++k)
            {
                if ((mask & (1 << k)) == 0)
                    continue;
                const size_t i = group + k;
                SubEmitterWindow window;
                window.normalized = lanes[0][k];
                window.seconds = lanes[1][k];
                window.normalizedBefore = lanes[2][k];
                window.secondsBefore = lanes[3][k];
                window.duration = duration;
                float reconstructed = 0.0f;
                float* accumulator = accumulators != nullptr ? &accumulators[i] : &reconstructed;
                if (accumulators == nullptr)
                {
                    // Beyond the two stored ones the fraction is rebuilt from time and rate.
                    float speed = 0.0f;
                    for (int axis = 0; axis < 3; ++axis)
                    {
                        const float v = particles.velocity[axis][i] + particles.animatedVelocity[axis][i];
                        speed += v * v;
                    }
                    const float x = window.seconds * (emission.rateOverTime.scalar + std::sqrt(speed) * emission.rateOverDistance.scalar);
                    reconstructed = x - std::floor(x);
                }
                Rand generator(seeds[k] + word);
                SpawnSubEmitterParticles(generator, data, particles, kSubEmitterBirth, size_t(entry), i, window, window.normalized, accumulator);
            }
        }
    }
}
