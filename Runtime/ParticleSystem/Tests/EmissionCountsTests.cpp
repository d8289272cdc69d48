#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <limits>
#include "Runtime/ParticleSystem/Modules/EmissionModule.h"

namespace
{
bool SameGenerator(const Rand& a, const Rand& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// The engine generator's float of a state's next output, from plain 64-bit arithmetic.
struct ReferenceFloats
{
    explicit ReferenceFloats(uint32_t seed)
    {
        x = seed;
        y = (x * 1812433253ull + 1) & 0xFFFFFFFFull;
        z = (y * 1812433253ull + 1) & 0xFFFFFFFFull;
        w = (z * 1812433253ull + 1) & 0xFFFFFFFFull;
    }
    float Next()
    {
        const uint64_t t = (x ^ (x << 11)) & 0xFFFFFFFFull;
        x = y;
        y = z;
        z = w;
        w = (w ^ (w >> 19) ^ t ^ (t >> 8)) & 0xFFFFFFFFull;
        uint32_t bits = 0x34000001u;
        float multiplier;
        std::memcpy(&multiplier, &bits, sizeof(multiplier));
        return float(uint32_t(w & 0x7FFFFF)) * multiplier;
    }
    uint64_t x, y, z, w;
};

class EmissionCounts : public testing::Test
{
protected:
    EmissionCounts() : m_Module(MemLabelIdentifier::Particles) {}
    ParticleSystemEmissionData& Data() { return m_Module.GetData(); }
    ParticleSystemEmissionBurst& Burst(int i, float time, int32_t cycles, float interval)
    {
        ParticleSystemEmissionBurst& burst = Data().bursts[i];
        burst.time = time;
        burst.cycleCount = cycles;
        burst.repeatInterval = interval;
        burst.countCurve.Initialize(kMinMaxCurveScalar, 1.0f);
        if (Data().burstCount <= i)
            Data().burstCount = i + 1;
        return burst;
    }

    EmissionModule m_Module;
    ParticleSystemEmissionState m_State;
};
}

TEST_F(EmissionCounts, ANewModuleEmitsTenASecondAndHasEightIdleBursts)
{
    EXPECT_TRUE(m_Module.enabled);
    EXPECT_EQ(0, Data().burstCount);
    for (const ParticleSystemEmissionBurst& burst : Data().bursts)
    {
        EXPECT_EQ(30.0f, burst.countCurve.scalar);
        EXPECT_EQ(1, burst.cycleCount);
        EXPECT_EQ(0.0f, burst.time);
        EXPECT_EQ(MemLabelIdentifier::Particles, burst.countCurve.GetMemLabel());
    }
    uint32_t rate = 0;
    EXPECT_EQ(10u, EmissionModule::GetTimeEmissionCount(m_State, Data(), 0.0f, 1.0f, 5.0f, rate));
    EXPECT_EQ(0u, EmissionModule::GetDistanceEmissionCount(m_State, Data(), 0.0f, 1.0f, 5.0f, Vector3f(100, 0, 0)));

    // Raising the count brings in the reset bursts: 30 each at time 0, once.
    Data().burstCount = 3;
    m_State = ParticleSystemEmissionState();
    EXPECT_EQ(1u + 90u, EmissionModule::GetTimeEmissionCount(m_State, Data(), 0.0f, 0.1f, 5.0f, rate));
    EXPECT_EQ(1u, rate);
    EXPECT_EQ(0u, EmissionModule::GetTimeEmissionCount(m_State, Data(), 0.1f, 4.9f, 5.0f, rate) - rate);
}

TEST_F(EmissionCounts, TheRateCarriesFractionsBetweenIntervals)
{
    uint32_t rate = 0;
    EXPECT_EQ(2u, EmissionModule::GetTimeEmissionCount(m_State, Data(), 0.25f, 0.5f, 5.0f, rate));
    EXPECT_EQ(2u, rate);
    EXPECT_EQ(0.5f, m_State.carry);
    EXPECT_EQ(0.4f, m_State.reciprocal);
    EXPECT_EQ(3u, EmissionModule::GetTimeEmissionCount(m_State, Data(), 0.5f, 0.75f, 5.0f, rate));
    EXPECT_EQ(0.0f, m_State.carry);

    // A wrapped interval takes the end of the cycle and its start: 0.1 x 10 + 0.1 x 10 (in float
    // arithmetic just below 2).
    m_State = ParticleSystemEmissionState();
    EmissionModule::GetTimeEmissionCount(m_State, Data(), 4.9f, 0.1f, 5.0f, rate);
    EXPECT_NEAR(2.0f, float(rate) + m_State.carry, 1e-5f);
    EXPECT_NEAR(0.5f, m_State.reciprocal, 1e-6f);

    // Nothing expected: the reciprocal is 1 and the carry stays.
    Data().rateOverTime.Initialize(kMinMaxCurveScalar, 0.0f);
    m_State.carry = 0.25f;
    EXPECT_EQ(0u, EmissionModule::GetTimeEmissionCount(m_State, Data(), 1.0f, 2.0f, 5.0f, rate));
    EXPECT_EQ(1.0f, m_State.reciprocal);
    EXPECT_EQ(0.25f, m_State.carry);

    // By distance: 2 a unit at speed 5 for 0.25 s.
    Data().rateOverDistance.Initialize(kMinMaxCurveScalar, 2.0f);
    m_State = ParticleSystemEmissionState();
    EXPECT_EQ(2u, EmissionModule::GetDistanceEmissionCount(m_State, Data(), 1.0f, 0.25f, 5.0f, Vector3f(3, 4, 0)));
    EXPECT_EQ(0.5f, m_State.carry);
}

TEST_F(EmissionCounts, BurstsFireOnTheirTimesAndRepeatBoundaries)
{
    Burst(0, 1.0f, 0, 0.5f);
    const struct
    {
        float t0, t1;
        uint32_t bursts;
    } cases[] = {
        {0.9f, 1.05f, 1}, // the first firing
        {2.0f, 2.1f, 0},  // k0 = 2, floor(1.1 / 0.5) = 2
        {2.4f, 2.6f, 1},  // the boundary at 2.5
        {1.2f, 3.3f, 1},  // several boundaries, one firing
    };
    for (const auto& c : cases)
    {
        uint32_t rate = 0;
        const uint32_t total = EmissionModule::GetTimeEmissionCount(m_State, Data(), c.t0, c.t1, 5.0f, rate);
        EXPECT_EQ(c.bursts, total - rate) << c.t0 << " to " << c.t1;
    }

    // Three firings in all: at 1, 1.5 and 2, none at 2.5.
    Data().bursts[0].cycleCount = 3;
    uint32_t rate = 0;
    EXPECT_EQ(1u, EmissionModule::GetTimeEmissionCount(m_State, Data(), 1.9f, 2.1f, 5.0f, rate) - rate);
    EXPECT_EQ(0u, EmissionModule::GetTimeEmissionCount(m_State, Data(), 2.4f, 2.6f, 5.0f, rate) - rate);

    // A wrapped interval: repeats only in the part after the wrap.
    Burst(1, 4.95f, 1, 0.01f);
    EXPECT_EQ(1u + 1u, EmissionModule::GetTimeEmissionCount(m_State, Data(), 4.9f, 1.1f, 5.0f, rate) - rate);
}

TEST_F(EmissionCounts, ProbabilityOneDrawsNothingAndAHalfFiresHalfTheTime)
{
    ParticleSystemEmissionBurst& burst = Burst(0, 0.0f, 1, 0.01f);
    burst.countCurve.Initialize(kMinMaxCurveScalar, 4.0f);
    const Rand before = m_State.random;
    EXPECT_EQ(4u, EmissionModule::GetBurstCount(m_State, burst, 0.0f));
    EXPECT_TRUE(SameGenerator(before, m_State.random));

    burst.probability = 0.0f;
    EXPECT_EQ(0u, EmissionModule::GetBurstCount(m_State, burst, 0.0f));
    EXPECT_TRUE(SameGenerator(before, m_State.random));

    burst.probability = 0.5f;
    m_State.random.SetSeed(77);
    ReferenceFloats reference(77);
    int fired = 0, expected = 0;
    for (int i = 0; i < 10000; ++i)
    {
        fired += EmissionModule::GetBurstCount(m_State, burst, 0.0f) != 0 ? 1 : 0;
        expected += 0.5f > reference.Next() ? 1 : 0;
    }
    EXPECT_EQ(expected, fired);
    EXPECT_GE(fired, 4900);
    EXPECT_LE(fired, 5100);
}

TEST_F(EmissionCounts, TwoConstantCountsDrawFromTheInclusiveRange)
{
    ParticleSystemEmissionBurst& burst = Burst(0, 0.0f, 1, 0.01f);
    burst.countCurve.Initialize(kMinMaxCurveTwoScalars, 5.0f);
    burst.countCurve.scalar = 3.0f; // the ends in either order
    bool seen[6] = {};
    for (int i = 0; i < 400; ++i)
    {
        const uint32_t count = EmissionModule::GetBurstCount(m_State, burst, 0.0f);
        ASSERT_GE(count, 3u);
        ASSERT_LE(count, 5u);
        seen[count] = true;
    }
    EXPECT_TRUE(seen[3] && seen[4] && seen[5]);

    // A curve count at normalised time 0.5 of the ramp times 8.
    burst.countCurve.Initialize(kMinMaxCurveCurve, 8.0f);
    EXPECT_EQ(4u, EmissionModule::GetBurstCount(m_State, burst, 0.5f));
}

TEST_F(EmissionCounts, HugeOrBrokenValuesSaturateInsteadOfOverflowing)
{
    ParticleSystemEmissionBurst& burst = Burst(0, 0.0f, 1, 0.01f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        uint16_t mode;
        float minScalar, scalar;
        uint32_t low, high;
    } cases[] = {
        {kMinMaxCurveScalar, 0.0f, 1e30f, 10000000u, 10000000u},
        {kMinMaxCurveScalar, 0.0f, nan, 0u, 0u},
        {kMinMaxCurveScalar, 0.0f, -5.0f, 0u, 0u},
        {kMinMaxCurveTwoScalars, 2147483647.0f, 4e9f, 10000000u, 10000000u},
        {kMinMaxCurveTwoScalars, nan, 2.0f, 0u, 2u},
        {kMinMaxCurveCurve, 0.0f, 1e30f, 10000000u, 10000000u},
    };
    for (const auto& c : cases)
    {
        burst.countCurve.Initialize(c.mode, c.minScalar);
        burst.countCurve.scalar = c.scalar;
        burst.countCurve.SetOptimized(burst.countCurve.UpdateOptimizedCurves());
        const uint32_t count = EmissionModule::GetBurstCount(m_State, burst, 1.0f);
        EXPECT_GE(count, c.low) << c.scalar;
        EXPECT_LE(count, c.high) << c.scalar;
    }

    // Rates: the amount saturates; a NaN rate or time emits nothing.
    Data().burstCount = 0;
    Data().rateOverTime.Initialize(kMinMaxCurveScalar, 3e38f);
    uint32_t rate = 0;
    EXPECT_EQ(1000000000u, EmissionModule::GetTimeEmissionCount(m_State, Data(), 0.0f, 100000.0f, 100000.0f, rate));
    Data().rateOverTime.Initialize(kMinMaxCurveScalar, nan);
    m_State = ParticleSystemEmissionState();
    EXPECT_EQ(0u, EmissionModule::GetTimeEmissionCount(m_State, Data(), 0.0f, 1.0f, 5.0f, rate));
    Data().rateOverTime.Initialize(kMinMaxCurveScalar, 10.0f);
    EXPECT_EQ(0u, EmissionModule::GetTimeEmissionCount(m_State, Data(), nan, nan, 5.0f, rate));
    EXPECT_EQ(10u, EmissionModule::GetTimeEmissionCount(m_State, Data(), 0.0f, 1.0f, 0.0f, rate)) << "no cycle length";
    Data().rateOverDistance.Initialize(kMinMaxCurveScalar, 10.0f);
    EXPECT_EQ(1000000000u, EmissionModule::GetDistanceEmissionCount(m_State, Data(), 0.0f, 1.0f, 5.0f, Vector3f(3e38f, 3e38f, 0)));
}
