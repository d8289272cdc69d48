#include "Runtime/ParticleSystem/Modules/EmissionModule.h"
#include <algorithm>
#include <cmath>
#include <type_traits>
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

namespace
{
// Rates are at most 10,000,000 a second over at most 100,000 seconds; anything above this (or
// not finite) is saturated, so the counts convert to integers without overflow.
constexpr float kMaxEmissionAmount = 1000000000.0f;
constexpr float kMaxBurstParticles = 10000000.0f;

float SaturatedEmissionAmount(float amount)
{
    if (!(amount > 0.0f))
        return 0.0f;
    return amount < kMaxEmissionAmount ? amount : kMaxEmissionAmount;
}

// t / duration; 0 for a duration that is not positive.
float NormalizedCycleTime(float t, float duration)
{
    return duration > 0.0f ? t / duration : 0.0f;
}

// A rate at normalised time u with the random value r; a negative rate counts as none.
float EvaluateEmissionRate(const MinMaxCurve& rate, float u, float r)
{
    const float value = rate.Evaluate(u, r);
    return value > 0.0f ? value : 0.0f;
}

uint32_t BurstParticles(float count)
{
    if (!(count > 0.0f))
        return 0;
    return uint32_t(count < kMaxBurstParticles ? count : kMaxBurstParticles);
}

// Whether the burst fires in [start, end): its first firing lies there or, with repeats, a
// repeat boundary does; at most once per call.
bool BurstFires(const ParticleSystemEmissionBurst& burst, bool allowRepeats, float start, float end)
{
    if (start <= burst.time && burst.time < end)
        return true;
    if (!allowRepeats || burst.cycleCount == 1 || !(burst.time < start))
        return false;
    const float k0 = (start - burst.time) / burst.repeatInterval;
    if (burst.cycleCount != 0 && !(k0 < float(burst.cycleCount) - 1.0f))
        return false;
    return std::floor((end - burst.time) / burst.repeatInterval) > std::floor(k0);
}

uint32_t BurstsBetween(ParticleSystemEmissionState& state, const ParticleSystemEmissionData& data, bool allowRepeats, float start, float end, float duration)
{
    uint32_t total = 0;
    const int32_t count = data.burstCount < ParticleSystemEmissionData::kMaxBursts ? data.burstCount : ParticleSystemEmissionData::kMaxBursts;
    for (int32_t i = 0; i < count; ++i)
    {
        if (BurstFires(data.bursts[i], allowRepeats, start, end))
            total += EmissionModule::GetBurstCount(state, data.bursts[i], NormalizedCycleTime(end, duration));
    }
    return total;
}

// Adds amount to the state's carry; the whole particles.
uint32_t TakeWholeParticles(ParticleSystemEmissionState& state, float amount)
{
    amount = SaturatedEmissionAmount(amount);
    const float total = SaturatedEmissionAmount(amount + state.carry);
    const float whole = std::floor(total);
    state.carry = total - whole;
    state.reciprocal = amount >= 0.0001f ? 1.0f / amount : 1.0f;
    return uint32_t(whole);
}
}

EmissionModule::EmissionModule(MemLabelId label)
    : ParticleSystemModule(false)
    , m_Data(label)
{
    Reset();
}

void EmissionModule::Reset()
{
    enabled = true;
    m_Data.Reset();
}

void EmissionModule::CheckConsistency(float duration)
{
    for (ParticleSystemEmissionBurst& burst : m_Data.bursts)
    {
        if (burst.time > duration)
            burst.time = duration;
        else if (!(burst.time >= 0.0f))
            burst.time = 0.0f;
        if (!(burst.repeatInterval >= 0.01f))
            burst.repeatInterval = 0.01f;
    }
}

template<class TransferFunction>
void EmissionModule::TransferBursts(TransferFunction& transfer)
{
    ParticleSystemEmissionData& data = m_Data;
    EmissionBurstList list{data.bursts, size_t(std::clamp(data.burstCount, 0, ParticleSystemEmissionData::kMaxBursts))};
    transfer.Transfer(list, "m_Bursts");
    if constexpr (TransferFunction::IsReading())
    {
        if (!list.stored)
            return;
        if (list.rejectedSize >= 0)
        {
            ErrorStringMsg("The emission module's data lists %lld bursts, more than the %d a module holds; its bursts are left as they were.",
                (long long)list.rejectedSize, int(ParticleSystemEmissionData::kMaxBursts));
            return;
        }
        // Past the list, the bursts give up their curve storage and become default bursts; the
        // burst count never reaches beyond what was read.
        for (size_t i = list.count; i < size_t(ParticleSystemEmissionData::kMaxBursts); ++i)
        {
            ParticleSystemEmissionBurst fresh(data.bursts[i].countCurve.GetMemLabel());
            fresh.Reset();
            data.bursts[i] = fresh;
        }
        if (data.burstCount > int32_t(list.count))
            data.burstCount = int32_t(list.count);
    }
    else
    {
        for (int32_t i = data.burstCount; i < ParticleSystemEmissionData::kMaxBursts; ++i)
            data.bursts[i].SetUnused();
    }
}

template<class TransferFunction>
void EmissionModule::UpgradeOldData(TransferFunction& transfer)
{
    static const char* const kCounts[4] = {"cnt0", "cnt1", "cnt2", "cnt3"};
    static const char* const kMaxCounts[4] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
    static const char* const kTimes[4] = {"time0", "time1", "time2", "time3"};
    ParticleSystemEmissionData& data = m_Data;
    if (transfer.IsVersionSmallerOrEqual(2))
    {
        // One rate; the type said whether it ran over time or over distance.
        int32_t type = 0;
        transfer.Transfer(type, "m_Type");
        MinMaxCurve& target = type != 0 ? data.rateOverDistance : data.rateOverTime;
        MinMaxCurve rate(target);
        transfer.Transfer(rate, "rate");
        target = rate;
        if (type != 0)
        {
            data.rateOverTime.Initialize(kMinMaxCurveScalar, 0.0f);
            data.burstCount = 0;
        }
        else
            data.rateOverDistance.Initialize(kMinMaxCurveScalar, 0.0f);
        ClampMinMaxCurveScalarsLarge(data.rateOverTime);
        ClampMinMaxCurveScalarsLarge(data.rateOverDistance);
    }
    if (transfer.IsVersionSmallerOrEqual(3))
    {
        // Four bursts as counts, maximum counts and times; a burst the data lacks stays.
        for (int i = 0; i < 4; ++i)
        {
            ParticleSystemEmissionBurst& burst = data.bursts[i];
            int32_t count = 0, maxCount = 0;
            transfer.Transfer(count, kCounts[i]);
            const bool hasCount = transfer.DidReadLastProperty();
            transfer.Transfer(maxCount, kMaxCounts[i]);
            const bool hasMaxCount = transfer.DidReadLastProperty();
            if (hasCount || hasMaxCount)
            {
                if (!hasCount)
                    count = maxCount;
                if (!hasMaxCount)
                    maxCount = count;
                burst.countCurve.Initialize(count == maxCount ? kMinMaxCurveScalar : kMinMaxCurveTwoScalars, float(count));
                burst.countCurve.scalar = float(maxCount);
                ClampMinMaxCurveScalarsLarge(burst.countCurve);
            }
            ParticleSystemModule::WriteAndClampNonNegativeFloat(transfer, burst.time, kTimes[i]);
        }
    }
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        for (int i = 0; i < 4; ++i)
        {
            int32_t count = 0;
            transfer.Transfer(count, kCounts[i]);
            data.bursts[i].countCurve.Initialize(kMinMaxCurveScalar, float(count));
            ClampMinMaxCurveScalarsLarge(data.bursts[i].countCurve);
        }
    }
}

template<class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(4);
    ParticleSystemEmissionData& data = m_Data;
    transfer.Transfer(data.rateOverTime, "rateOverTime");
    ClampMinMaxCurveScalarsLarge(data.rateOverTime);
    transfer.Transfer(data.rateOverDistance, "rateOverDistance");
    ClampMinMaxCurveScalarsLarge(data.rateOverDistance);
    ParticleSystemModule::WriteAndClampRange(transfer, data.burstCount, 0, ParticleSystemEmissionData::kMaxBursts, "m_BurstCount");
    transfer.Align();
    TransferBursts(transfer);
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBinaryReader>)
        UpgradeOldData(transfer);
}
KESTU_PARTICLE_TRANSFER_INSTANCES(EmissionModule)

uint32_t EmissionModule::GetTimeEmissionCount(ParticleSystemEmissionState& state, const ParticleSystemEmissionData& data, float t0, float t1, float duration, uint32_t& rateCount)
{
    const float r = state.random.GetFloat();
    if (!(t0 >= 0.0f))
        t0 = 0.0f;
    if (!(t1 >= 0.0f))
        t1 = 0.0f;
    const bool wrapped = t1 < t0;
    float amount = 0.0f;
    if (data.rateOverTime.scalar > 0.0f)
    {
        if (wrapped)
            amount = t1 * EvaluateEmissionRate(data.rateOverTime, NormalizedCycleTime(t1, duration), r) + (duration - t0) * EvaluateEmissionRate(data.rateOverTime, 1.0f, r);
        else
            amount = (t1 - t0) * EvaluateEmissionRate(data.rateOverTime, NormalizedCycleTime(t1, duration), r);
    }
    uint32_t bursts;
    if (wrapped)
        bursts = BurstsBetween(state, data, true, 0.0f, t1, duration) + BurstsBetween(state, data, false, t0, duration + 0.0001f, duration);
    else
        bursts = BurstsBetween(state, data, true, t0, t1, duration);
    rateCount = TakeWholeParticles(state, amount);
    return rateCount + bursts;
}

uint32_t EmissionModule::GetDistanceEmissionCount(ParticleSystemEmissionState& state, const ParticleSystemEmissionData& data, float time, float dt, float duration, const Vector3f& emitterVelocity)
{
    if (data.rateOverDistance.scalar == 0.0f)
        return 0;
    const float r = state.random.GetFloat();
    const float speed = std::sqrt(emitterVelocity.x * emitterVelocity.x + emitterVelocity.y * emitterVelocity.y + emitterVelocity.z * emitterVelocity.z);
    return TakeWholeParticles(state, EvaluateEmissionRate(data.rateOverDistance, NormalizedCycleTime(time, duration), r) * dt * speed);
}

uint32_t EmissionModule::GetBurstCount(ParticleSystemEmissionState& state, const ParticleSystemEmissionBurst& burst, float normalizedTime)
{
    const float probability = burst.probability;
    if (!(probability > 0.0f))
        return 0;
    if (probability < 1.0f && !(probability > state.random.GetFloat()))
        return 0;
    const MinMaxCurve& count = burst.countCurve;
    switch (count.minMaxState)
    {
        case kMinMaxCurveTwoScalars:
        {
            const uint32_t a = BurstParticles(count.minScalar), b = BurstParticles(count.scalar);
            const int32_t low = int32_t(a < b ? a : b), high = int32_t(a < b ? b : a);
            return uint32_t(state.random.RangeInt(low, high + 1));
        }
        case kMinMaxCurveCurve:
        case kMinMaxCurveTwoCurves:
            return BurstParticles(count.Evaluate(normalizedTime, state.random.GetFloat()));
        default:
            return BurstParticles(count.scalar);
    }
}

namespace
{
const ModulePropertyInfo kEmissionModuleProperties[] = {
    {"EmissionModule.enabled", &NonObjectTypes::Bool, 0},
    {"EmissionModule.rateOverTime.scalar", &NonObjectTypes::Float, 1},
    {"EmissionModule.rateOverTime.minScalar", &NonObjectTypes::Float, 2},
    {"EmissionModule.rateOverDistance.scalar", &NonObjectTypes::Float, 3},
    {"EmissionModule.rateOverDistance.minScalar", &NonObjectTypes::Float, 4},
    {"EmissionModule.m_Bursts.Array.data[0].countCurve.scalar", &NonObjectTypes::Float, 5},
    {"EmissionModule.m_Bursts.Array.data[0].countCurve.minScalar", &NonObjectTypes::Float, 6},
    {"EmissionModule.m_Bursts.Array.data[1].countCurve.scalar", &NonObjectTypes::Float, 7},
    {"EmissionModule.m_Bursts.Array.data[1].countCurve.minScalar", &NonObjectTypes::Float, 8},
    {"EmissionModule.m_Bursts.Array.data[2].countCurve.scalar", &NonObjectTypes::Float, 9},
    {"EmissionModule.m_Bursts.Array.data[2].countCurve.minScalar", &NonObjectTypes::Float, 10},
    {"EmissionModule.m_Bursts.Array.data[3].countCurve.scalar", &NonObjectTypes::Float, 11},
    {"EmissionModule.m_Bursts.Array.data[3].countCurve.minScalar", &NonObjectTypes::Float, 12},
    {"EmissionModule.m_Bursts.Array.data[4].countCurve.scalar", &NonObjectTypes::Float, 13},
    {"EmissionModule.m_Bursts.Array.data[4].countCurve.minScalar", &NonObjectTypes::Float, 14},
    {"EmissionModule.m_Bursts.Array.data[5].countCurve.scalar", &NonObjectTypes::Float, 15},
    {"EmissionModule.m_Bursts.Array.data[5].countCurve.minScalar", &NonObjectTypes::Float, 16},
    {"EmissionModule.m_Bursts.Array.data[6].countCurve.scalar", &NonObjectTypes::Float, 17},
    {"EmissionModule.m_Bursts.Array.data[6].countCurve.minScalar", &NonObjectTypes::Float, 18},
    {"EmissionModule.m_Bursts.Array.data[7].countCurve.scalar", &NonObjectTypes::Float, 19},
    {"EmissionModule.m_Bursts.Array.data[7].countCurve.minScalar", &NonObjectTypes::Float, 20},
    {"EmissionModule.m_Bursts.Array.data[0].time", &NonObjectTypes::Float, 21},
    {"EmissionModule.m_Bursts.Array.data[1].time", &NonObjectTypes::Float, 22},
    {"EmissionModule.m_Bursts.Array.data[2].time", &NonObjectTypes::Float, 23},
    {"EmissionModule.m_Bursts.Array.data[3].time", &NonObjectTypes::Float, 24},
    {"EmissionModule.m_Bursts.Array.data[4].time", &NonObjectTypes::Float, 25},
    {"EmissionModule.m_Bursts.Array.data[5].time", &NonObjectTypes::Float, 26},
    {"EmissionModule.m_Bursts.Array.data[6].time", &NonObjectTypes::Float, 27},
    {"EmissionModule.m_Bursts.Array.data[7].time", &NonObjectTypes::Float, 28},
    {"EmissionModule.m_Bursts.Array.data[0].cycleCount", &NonObjectTypes::Float, 29},
    {"EmissionModule.m_Bursts.Array.data[1].cycleCount", &NonObjectTypes::Float, 30},
    {"EmissionModule.m_Bursts.Array.data[2].cycleCount", &NonObjectTypes::Float, 31},
    {"EmissionModule.m_Bursts.Array.data[3].cycleCount", &NonObjectTypes::Float, 32},
    {"EmissionModule.m_Bursts.Array.data[4].cycleCount", &NonObjectTypes::Float, 33},
    {"EmissionModule.m_Bursts.Array.data[5].cycleCount", &NonObjectTypes::Float, 34},
    {"EmissionModule.m_Bursts.Array.data[6].cycleCount", &NonObjectTypes::Float, 35},
    {"EmissionModule.m_Bursts.Array.data[7].cycleCount", &NonObjectTypes::Float, 36},
    {"EmissionModule.m_Bursts.Array.data[0].repeatInterval", &NonObjectTypes::Float, 37},
    {"EmissionModule.m_Bursts.Array.data[1].repeatInterval", &NonObjectTypes::Float, 38},
    {"EmissionModule.m_Bursts.Array.data[2].repeatInterval", &NonObjectTypes::Float, 39},
    {"EmissionModule.m_Bursts.Array.data[3].repeatInterval", &NonObjectTypes::Float, 40},
    {"EmissionModule.m_Bursts.Array.data[4].repeatInterval", &NonObjectTypes::Float, 41},
    {"EmissionModule.m_Bursts.Array.data[5].repeatInterval", &NonObjectTypes::Float, 42},
    {"EmissionModule.m_Bursts.Array.data[6].repeatInterval", &NonObjectTypes::Float, 43},
    {"EmissionModule.m_Bursts.Array.data[7].repeatInterval", &NonObjectTypes::Float, 44},
    {"EmissionModule.m_Bursts.Array.data[0].probability", &NonObjectTypes::Float, 45},
    {"EmissionModule.m_Bursts.Array.data[1].probability", &NonObjectTypes::Float, 46},
    {"EmissionModule.m_Bursts.Array.data[2].probability", &NonObjectTypes::Float, 47},
    {"EmissionModule.m_Bursts.Array.data[3].probability", &NonObjectTypes::Float, 48},
    {"EmissionModule.m_Bursts.Array.data[4].probability", &NonObjectTypes::Float, 49},
    {"EmissionModule.m_Bursts.Array.data[5].probability", &NonObjectTypes::Float, 50},
    {"EmissionModule.m_Bursts.Array.data[6].probability", &NonObjectTypes::Float, 51},
    {"EmissionModule.m_Bursts.Array.data[7].probability", &NonObjectTypes::Float, 52},
    {"EmissionModule.m_BurstCount", &NonObjectTypes::Float, 53},
};

enum : int32_t
{
    kFirstBurstCount = 5,
    kFirstBurstTime = 21,
    kFirstBurstCycleCount = 29,
    kFirstBurstRepeatInterval = 37,
    kFirstBurstProbability = 45,
    kBurstCountRow = 53,
};
}

void EmissionModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kEmissionModuleProperties, ModulePropertyCount(kEmissionModuleProperties));
}

float EmissionModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const EmissionModule& module = system.GetModules().emission;
    const ParticleSystemEmissionData& data = module.GetData();
    if (index < 0 || index >= ModulePropertyCount(kEmissionModuleProperties))
        return 0.0f;
    if (index >= kFirstBurstCount && index < kFirstBurstTime)
    {
        const MinMaxCurve& count = data.bursts[(index - kFirstBurstCount) / 2].countCurve;
        return (index - kFirstBurstCount) % 2 == 0 ? count.scalar : count.minScalar;
    }
    if (index >= kFirstBurstTime && index < kBurstCountRow)
    {
        const ParticleSystemEmissionBurst& burst = data.bursts[(index - kFirstBurstTime) % 8];
        switch ((index - kFirstBurstTime) / 8)
        {
            case 0: return burst.time;
            case 1: return float(burst.cycleCount);
            case 2: return burst.repeatInterval;
            default: return burst.probability;
        }
    }
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(module.enabled);
        case 1: return data.rateOverTime.scalar;
        case 2: return data.rateOverTime.minScalar;
        case 3: return data.rateOverDistance.scalar;
        case 4: return data.rateOverDistance.minScalar;
        default: return float(data.burstCount);
    }
}

void EmissionModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    if (!BeginModulePropertyWrite(system, kEmissionModuleProperties, ModulePropertyCount(kEmissionModuleProperties), index, value, false))
        return;
    EmissionModule& module = system.GetModules().emission;
    ParticleSystemEmissionData& data = module.GetData();
    if (index >= kFirstBurstCount && index < kFirstBurstTime)
    {
        WriteMinMaxCurveScalarClamped(data.bursts[(index - kFirstBurstCount) / 2].countCurve, (index - kFirstBurstCount) % 2 != 0, value, 0.0f, kMaxBurstParticles);
        return;
    }
    if (index >= kFirstBurstTime && index < kBurstCountRow)
    {
        ParticleSystemEmissionBurst& burst = data.bursts[(index - kFirstBurstTime) % 8];
        switch ((index - kFirstBurstTime) / 8)
        {
            case 0: burst.time = ParticleSystemModule::ClampToRange(value, 0.0f, ParticleSystemModule::kNoUpperBound); break;
            case 1: burst.cycleCount = std::max(TruncateModulePropertyValue(value), 0); break;
            case 2: burst.repeatInterval = ParticleSystemModule::ClampToRange(value, 0.0001f, ParticleSystemModule::kNoUpperBound); break;
            default: burst.probability = ParticleSystemModule::ClampToRange(value, 0.0f, 1.0f); break;
        }
        return;
    }
    switch (index)
    {
        case 0: module.enabled = ModulePropertyFlag(value); break;
        case 1:
        case 2: WriteMinMaxCurveScalarClamped(data.rateOverTime, index == 2, value, 0.0f, 10000000.0f); break;
        case 3:
        case 4: WriteMinMaxCurveScalarClamped(data.rateOverDistance, index == 4, value, 0.0f, 10000000.0f); break;
        default: data.burstCount = std::clamp(TruncateModulePropertyValue(value), 0, ParticleSystemEmissionData::kMaxBursts); break;
    }
}
