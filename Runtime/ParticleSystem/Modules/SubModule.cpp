#include "Runtime/ParticleSystem/Modules/SubModule.h"
#include <type_traits>
#include "Runtime/ParticleSystem/ParticleSystem.h"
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
    size_t written = 0;
    for (int32_t type = kSubEmitterBirth; type <= kSubEmitterManual; ++type)
    {
        countsByType[type] = 0;
        for (const SubEmitterData& entry : subEmitters)
        {
            if (entry.type != type)
                continue;
            // A damaged reference may name another kind of object.
            Object* emitter = DereferenceInstanceID(entry.emitter.GetInstanceID());
            if (emitter == nullptr || !emitter->Is<ParticleSystem>())
                continue;
            systems[written] = static_cast<ParticleSystem*>(emitter);
            properties[written] = entry.properties;
            probabilities[written] = entry.emitProbability;
            ++written;
            ++countsByType[type];
        }
    }
    return written;
}
