// The emission module: how many particles a playing system emits per step, by time, by the
// distance its emitter moves and in bursts. Its data is a ParticleSystemEmissionData; the counts
// read it with the emission state (the accumulators and generator the component keeps) and are
// what the system's step and its sub-emitters call.
//
// Stored as "EmissionModule" version 4: the base part, "rateOverTime" and "rateOverDistance"
// (scalars in [0, 10000000]), "m_BurstCount" ([0, 8]), align, "m_Bursts" (the first
// m_BurstCount bursts). Older data: version 2 and lower kept one "rate" with "m_Type" (0 time,
// otherwise distance); version 3 and lower kept four bursts in "cnt0".."cnt3", "cntmax0".."cntmax3"
// and "time0".."time3"; version 1 and lower only "cnt0".."cnt3".
//
// The counts run on the update job of the system; the rest on the main thread.
#pragma once
#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemEmissionData.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"
#include "Runtime/Utilities/Random.h"

// Kept by the component between steps.
struct ParticleSystemEmissionState
{
    // 1 / the particles the last rate computation expected (1 when that was below 0.0001).
    float reciprocal = 1.0f;
    // The fraction of a particle left over.
    float carry = 0.0f;
    Rand random;
};

class EmissionModule : public ParticleSystemModule
{
public:
    // Enabled, the data's defaults.
    explicit EmissionModule(MemLabelId label);

    static const char* GetTypeString() { return "EmissionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    // Burst times inside [0, duration] (a NaN time 0), repeat intervals at least 0.01.
    void CheckConsistency(float duration);

    ParticleSystemEmissionData& GetData() { return m_Data; }
    const ParticleSystemEmissionData& GetData() const { return m_Data; }

    // The particles to emit for the interval [t0, t1) of a cycle of duration seconds (t1 < t0
    // when the cycle wrapped): the rate's share (also in rateCount, with the state's carry and
    // reciprocal updated) plus the bursts that fire. Draws one random value for the rate.
    static uint32_t GetTimeEmissionCount(ParticleSystemEmissionState& state, const ParticleSystemEmissionData& data, float t0, float t1, float duration, uint32_t& rateCount);
    // The particles for a step of dt seconds at system time time while the emitter moves with
    // emitterVelocity; none (and no random value) while the rate over distance is 0.
    static uint32_t GetDistanceEmissionCount(ParticleSystemEmissionState& state, const ParticleSystemEmissionData& data, float time, float dt, float duration, const Vector3f& emitterVelocity);
    // The particles of one firing of the burst at normalised time t: none when its probability
    // says so (a random value only below probability 1); between two constants a random integer
    // of the inclusive range.
    static uint32_t GetBurstCount(ParticleSystemEmissionState& state, const ParticleSystemEmissionBurst& burst, float normalizedTime);

private:
    template<class TransferFunction>
    void TransferBursts(TransferFunction& transfer);
    template<class TransferFunction>
    void UpgradeOldData(TransferFunction& transfer);

    ParticleSystemEmissionData m_Data;
};

class EmissionModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
