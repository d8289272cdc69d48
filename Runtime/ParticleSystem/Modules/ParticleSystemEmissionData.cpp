#include "Runtime/ParticleSystem/Modules/ParticleSystemEmissionData.h"
#include <type_traits>
#include "Runtime/Serialize/SerializeUtility.h"

ParticleSystemEmissionBurst::ParticleSystemEmissionBurst(MemLabelId label)
    : time(0.0f)
    , countCurve(label)
    , cycleCount(1)
    , repeatInterval(0.01f)
    , probability(1.0f)
{
}

void ParticleSystemEmissionBurst::Reset()
{
    countCurve.Initialize(kMinMaxCurveScalar, 30.0f);
    time = 0.0f;
    cycleCount = 1;
    repeatInterval = 0.01f;
    probability = 1.0f;
}

void ParticleSystemEmissionBurst::SetUnused()
{
    time = 0.0f;
    countCurve.Initialize(kMinMaxCurveScalar, 1.0f);
    cycleCount = 0;
    repeatInterval = 0.0f;
    probability = 0.0f;
}

template<class TransferFunction>
void ParticleSystemEmissionBurst::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    ParticleSystemModule::WriteAndClampNonNegativeFloat(transfer, time, "time");
    time = ParticleSystemModule::FiniteOr(time, 0.0f);
    transfer.Transfer(countCurve, "countCurve");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBinaryReader>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            uint32_t minCount = 0, maxCount = 0;
            transfer.Transfer(minCount, "minCount");
            transfer.Transfer(maxCount, "maxCount");
            countCurve.Initialize(minCount == maxCount ? kMinMaxCurveScalar : kMinMaxCurveTwoScalars, float(minCount));
            countCurve.scalar = float(maxCount);
        }
    }
    // The counts are truncated to integers when a burst fires: bounded like the rates.
    ReplaceNonFiniteScalars(countCurve, 0.0f);
    ClampMinMaxCurveScalarsLarge(countCurve);
    ParticleSystemModule::WriteAndClampNonNegative(transfer, cycleCount, "cycleCount");
    ParticleSystemModule::WriteAndClampMinimum(transfer, repeatInterval, "repeatInterval");
    repeatInterval = ParticleSystemModule::FiniteOr(repeatInterval, 0.01f);
    ParticleSystemModule::WriteAndClamp01(transfer, probability, "probability");
    probability = ParticleSystemModule::FiniteOr(probability, 1.0f);
}
KESTU_PARTICLE_TRANSFER_INSTANCES(ParticleSystemEmissionBurst)

ParticleSystemEmissionData::ParticleSystemEmissionData(MemLabelId label)
    : rateOverTime(label)
    , rateOverDistance(label)
    , burstCount(0)
    , bursts{ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label),
          ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label)}
{
}

void ParticleSystemEmissionData::Reset()
{
    rateOverTime.Initialize(kMinMaxCurveScalar, 10.0f);
    rateOverDistance.Initialize(kMinMaxCurveScalar, 0.0f);
    burstCount = 0;
    for (ParticleSystemEmissionBurst& burst : bursts)
        burst.Reset();
}
