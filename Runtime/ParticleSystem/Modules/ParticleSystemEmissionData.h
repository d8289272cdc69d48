// How many particles a system emits: a rate over time (per second), a rate over the distance the
// emitter travels (per unit) and up to eight bursts, each firing a count of particles at a time
// of the system's cycle, optionally repeating. Eight bursts always exist, so the burst count can
// grow without allocating; only the first burstCount take part.
//
// Written by the main thread; the update job reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystemEmissionBurst : public IParticleSystemProperties
{
public:
    // A burst as an array of bursts grows by, until Reset: time 0, the count the constant 1
    // under the label, firing once, always (0.01 s apart when repeated).
    explicit ParticleSystemEmissionBurst(MemLabelId label = MemLabelIdentifier::Particles);

    static const char* GetTypeString() { return "ParticleSystemEmissionBurst"; }
    // "ParticleSystemEmissionBurst" version 2: "time" (>= 0), "countCurve" (scalars in
    // [0, 10000000]), "cycleCount" (>= 0), "repeatInterval" (>= 0.0001), "probability" ([0, 1]).
    // Version 1 held the count as the unsigned ints "minCount" and "maxCount".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // 30 particles at time 0, firing once; repeats 0.01 s apart; always emitting.
    void Reset() override;
    // The state of a burst past the burst count after it was written out: nothing fires (count
    // 1, probability 0, no repeats, time 0).
    void SetUnused();

    float time;              // seconds into the cycle
    MinMaxCurve countCurve;  // particles per firing
    int32_t cycleCount;      // firings; 0 repeats for ever
    float repeatInterval;    // seconds between firings
    float probability;       // chance that a firing emits
};

class ParticleSystemEmissionData : public IParticleSystemProperties
{
public:
    static constexpr int32_t kMaxBursts = 8;

    // Every curve constant 1 under the label; no Reset runs.
    explicit ParticleSystemEmissionData(MemLabelId label);

    // Rate over time the constant 10, over distance the constant 0, no bursts, each burst reset.
    void Reset() override;

    MinMaxCurve rateOverTime;
    MinMaxCurve rateOverDistance;
    int32_t burstCount;
    ParticleSystemEmissionBurst bursts[kMaxBursts];
};

// The stored burst array as it reads and writes: a view of the first count bursts, which grows
// and shrinks as an array of bursts (dynamic_array<ParticleSystemEmissionBurst>) does, without
// allocating: grown bursts start as new ones, the bursts past a shorter list are reset by the
// module. A reader fills the bursts in place; a stored list longer than the eight bursts is not taken (the
// readers then leave the bursts as they are, the layout reader reading past the list).
struct EmissionBurstList
{
    ParticleSystemEmissionBurst* bursts;
    size_t count;
    bool stored = false;      // a reader found the list
    int64_t rejectedSize = -1; // the stored size when it was too long

    size_t size() const { return count; }
    ParticleSystemEmissionBurst* begin() { return bursts; }
    ParticleSystemEmissionBurst* end() { return bursts + count; }
    ParticleSystemEmissionBurst& operator[](size_t i) { return bursts[i]; }
    void resize_initialized(size_t size, const ParticleSystemEmissionBurst& = ParticleSystemEmissionBurst())
    {
        stored = true;
        if (size > size_t(ParticleSystemEmissionData::kMaxBursts))
        {
            rejectedSize = int64_t(size);
            return;
        }
        // Grown bursts start as new ones, so that fields the data lacks keep those values.
        for (size_t i = count; i < size; ++i)
            bursts[i] = ParticleSystemEmissionBurst(bursts[i].countCurve.GetMemLabel());
        count = size;
    }
};

template<>
struct SerializeArrayType<EmissionBurstList>
{
    static constexpr bool kIsArray = true;
    typedef ParticleSystemEmissionBurst Element;
};
