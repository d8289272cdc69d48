#include "Runtime/ParticleSystem/Modules/SubModule.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <type_traits>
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
    dynamic_array<Found> found(MemLabelIdentifier::TempAlloc);
    found.reserve(subEmitters.size());
    for (const SubEmitterData& entry : subEmitters)
    {
        // A damaged reference may name another kind of object.
        Object* emitter = DereferenceInstanceID(entry.emitter.GetInstanceID());
        if (emitter == nullptr || !emitter->Is<ParticleSystem>())
            continue;
        ParticleSystem* system = static_cast<ParticleSystem*>(emitter);
        const GameObject* gameObject = system->GetGameObjectPtr();
        if (gameObject == nullptr || !gameObject->IsSelfActive())
            continue;
        found.push_back(Found{entry.type, system->GetInstanceID(), &entry, system});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.type != b.type ? a.type < b.type : a.instanceID < b.instanceID; });
    size_t written = 0;
    for (size_t i = 0; i < found.size(); ++i)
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

void SubModule::UpdateBirth(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t first, size_t end, math::float4 dt)
{
    const uint64_t births = data.subEmitterCountByType[kSubEmitterBirth];
    end = std::min(end, particles.GetParticleCount());
    if (first >= end || births == 0)
        return;
    float steps[4];
    _mm_storeu_ps(steps, dt);
    const uint32_t word = data.state->emission.random.x;
    const int stored = particles.GetExtraFloatStreamCount();
    for (uint64_t entry = 0; entry < births; ++entry)
    {
        const ParticleSystem* child = data.subEmittersByType[kSubEmitterBirth][entry].system;
        if (child == nullptr)
            continue;
        const ParticleSystemReadOnlyState& settings = child->GetReadOnlyState();
        const float duration = settings.looping ? FLT_MAX : settings.lengthInSec;
        const ParticleSystemEmissionData& emission = child->GetModules().emission.GetData();
        float* accumulators = int(entry) < stored ? particles.extraFloats[entry].data() : nullptr;
        for (size_t i = first; i < end; ++i)
        {
            const float q = particles.inverseStartLifetime[i];
            if (!(q > 0.0f))
                continue;
            const uint32_t seed = particles.randomSeed[i];
            const float delay = settings.startDelay.Evaluate(0.0f, ParticleRandom01(seed, kSubEmitterDelayStream));
            const float a = particles.agePercent[i];
            SubEmitterWindow window;
            window.normalized = a * 0.01f - delay * q;
            window.seconds = window.normalized / q;
            if (!(window.normalized >= 0.0f && window.normalized < 1.0f && window.seconds < duration))
                continue;
            window.normalizedBefore = (a - steps[(i - first) & 3] * 100.0f * q) * 0.01f - delay * q;
            window.secondsBefore = window.normalizedBefore / q;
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
            Rand generator(seed + word);
            SpawnSubEmitterParticles(generator, data, particles, kSubEmitterBirth, size_t(entry), i, window, window.normalized, accumulator);
        }
    }
}
