// The trees' wind: curve sampling, the gust generator's draws (worked out from its xorshift128
// steps), gust targets, easing toward a new wind, the first advance, trees not asked for, and the
// manager asking the wind zones once per update.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Allocator/PoolAllocator.h"
#include "Runtime/GI/TreeWind.h"
#include "Runtime/GI/WindManager.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
TreeWindCurve Ramp()
{
    TreeWindCurve curve;
    for (int i = 0; i < 10; ++i)
        curve.samples[i] = float(i) * 10.0f;
    return curve;
}

TEST(TreeWind, CurvesAreSampledBetweenNeighbouringSamples)
{
    const struct
    {
        float strength;
        int32_t i, j;
        float fraction;
    } cases[] = {{0.55f, 4, 5, 0.95f}, {1.0f, 9, 9, 0.0f}, {0.0f, 0, 1, 0.0f}, {-0.5f, 0, 0, 0.0f}, {2.0f, 9, 9, 0.0f}};
    for (const auto& c : cases)
    {
        const TreeWindCurvePoint point = GetTreeWindCurvePoint(c.strength);
        EXPECT_EQ(c.i, point.i) << c.strength;
        EXPECT_EQ(c.j, point.j) << c.strength;
        EXPECT_NEAR(c.fraction, point.fraction, 1e-5f) << c.strength;
    }
    EXPECT_NEAR(49.5f, SampleTreeWindCurve(Ramp(), GetTreeWindCurvePoint(0.55f)), 1e-4f);
    EXPECT_EQ(90.0f, SampleTreeWindCurve(Ramp(), GetTreeWindCurvePoint(1.0f)));
}

TEST(TreeWind, TheGustGeneratorStartsFromItsFixedSeed)
{
    ResetTreeWindGustRandom();
    EXPECT_NEAR(0.5841397f, NextTreeWindGustRandom(), 1e-7f);
    EXPECT_NEAR(0.5840824f, NextTreeWindGustRandom(), 1e-7f);
    EXPECT_NEAR(0.6736070f, NextTreeWindGustRandom(), 1e-7f);
    ResetTreeWindGustRandom();
    EXPECT_NEAR(0.5841397f, NextTreeWindGustRandom(), 1e-7f);
}

TEST(TreeWind, AGustTargetIsNeverAboveWhatTheStrengthLeaves)
{
    TreeWindParameters parameters;
    parameters.strengthResponseTime = 1.0f;
    parameters.gustFrequency = 1.0e6f; // every chance starts a gust
    parameters.gustStrengthMin = 0.9f;
    parameters.gustStrengthMax = 1.0f;
    parameters.gustDurationMin = parameters.gustDurationMax = 0.1f;
    parameters.gustRiseFactor = parameters.gustFallFactor = 0.1f;
    ResetTreeWindGustRandom();
    TreeWind wind(parameters);
    wind.SetDirectionAndStrength(Vector3f(1.0f, 0.0f, 0.0f), 0.7f);
    wind.Advance(0.0);
    bool gusted = false;
    for (int frame = 1; frame < 400; ++frame)
    {
        wind.Advance(frame * 0.05);
        if (wind.GetGustTarget() > 0.0f)
            gusted = true;
        EXPECT_LE(wind.GetGustTarget(), 1.0f - wind.GetStrength() + 1e-6f) << frame;
        EXPECT_LE(wind.GetResult(TreeWind::kWindVector).w, 1.0f);
    }
    EXPECT_TRUE(gusted);
}

TEST(TreeWind, AChangeEasesOverTheResponseTimes)
{
    TreeWindParameters parameters;
    parameters.strengthResponseTime = 2.0f;
    parameters.directionResponseTime = 2.0f;
    TreeWind wind(parameters);
    wind.SetGustingEnabled(false);
    wind.SetTime(0.0);
    wind.SetDirectionAndStrength(Vector3f(0.0f, 0.0f, 1.0f), 1.0f);
    // Strength from 0 to 1: e = 1, the change takes the whole response time; halfway the
    // smooth step is at 0.5.
    wind.Advance(1.0);
    EXPECT_NEAR(0.5f, wind.GetStrength(), 1e-6f);
    wind.Advance(2.0);
    EXPECT_EQ(1.0f, wind.GetStrength());
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), wind.GetDirection());
    const Vector4f vector = wind.GetResult(TreeWind::kWindVector);
    EXPECT_EQ(1.0f, vector.z);
    EXPECT_EQ(1.0f, vector.w);
}

TEST(TreeWind, TheFirstAdvanceTakesNoTimeAndTheOscillationsFollowTheCurves)
{
    TreeWindParameters parameters;
    for (TreeWindCurve& curve : parameters.oscillationSpeeds)
        curve = Ramp();
    parameters.globalHeightSource = 4.0f;
    parameters.globalHeightExponent = 0.5f;
    TreeWind wind(parameters);
    wind.SetGustingEnabled(false);
    wind.SetDirectionAndStrength(Vector3f(1.0f, 0.0f, 0.0f), 1.0f);
    wind.Advance(5.0);
    EXPECT_EQ(5.0, wind.GetLastTime());
    EXPECT_EQ(0.0f, wind.GetOscillationClock(0));
    const Vector4f global = wind.GetResult(TreeWind::kWindGlobal);
    EXPECT_EQ(0.25f, global.z);
    EXPECT_EQ(0.5f, global.w);
    // Strength 1 reads the last sample (90) of each speed curve: 0.5 s adds 45.
    wind.Advance(5.5);
    EXPECT_FLOAT_EQ(45.0f, wind.GetOscillationClock(0));
    EXPECT_FLOAT_EQ(45.0f, wind.GetResult(TreeWind::kWindGlobal).x);
    EXPECT_FLOAT_EQ(45.0f, wind.GetResult(TreeWind::kWindFrondRipple).x);
}

class CountingWind : public IWind
{
public:
    Vector4f ComputeWindForce(const AABB&) override { return Vector4f(0, 0, 0, 0); }
    Vector3f ComputeWindDirection(const AABB&, int32_t mode) override
    {
        ++queries[mode == 0 ? 0 : 1];
        return mode == 0 ? global : Vector3f(0, 0, 0);
    }
    List<WindSource>& GetWindSources() override { return sources; }
    WindSource* GetWindSource(const GameObject&) override { return nullptr; }

    Vector3f global = Vector3f(0, 0, 0);
    int queries[2] = {};
    List<WindSource> sources;
};

class WindInterfaceScope
{
public:
    explicit WindInterfaceScope(IWind* wind) : m_Previous(GetIWind()) { SetIWind(wind); }
    ~WindInterfaceScope() { SetIWind(m_Previous); }

private:
    IWind* m_Previous;
};

TEST(TreeWind, UnderNoWindARequestedTreeKeepsItsDirectionAndCalms)
{
    CountingWind zones;
    WindInterfaceScope scope(&zones);
    TreeWindParameters parameters;
    parameters.strengthResponseTime = 1.0f;
    TreeWind requested(parameters);
    requested.SetGustingEnabled(false);
    TreeWind idle(parameters);
    TreeWindManager manager;
    manager.GetTreeWinds().push_back(TreeWindManager::TreeWindEntry{&requested, true});
    manager.GetTreeWinds().push_back(TreeWindManager::TreeWindEntry{&idle, false});

    zones.global = Vector3f(0.0f, 0.0f, 2.0f);
    manager.Update(1.0);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), requested.GetTargetDirection());
    EXPECT_EQ(2.0f, requested.GetTargetStrength());
    EXPECT_FALSE(manager.GetTreeWinds()[0].requested);
    EXPECT_EQ(1.0, idle.GetLastTime()) << "a tree not asked for only takes the time";
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), idle.GetTargetDirection());

    zones.global = Vector3f(0.0f, 0.0f, 0.0f);
    manager.GetTreeWinds()[0].requested = true;
    manager.Update(2.0);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), requested.GetTargetDirection());
    EXPECT_EQ(0.0f, requested.GetTargetStrength());
    manager.GetTreeWinds()[0].requested = true;
    manager.Update(10.0);
    EXPECT_EQ(0.0f, requested.GetStrength());
    EXPECT_EQ(3u, manager.GetGlobalWindQueryCount());
    EXPECT_EQ(3, zones.queries[0]);
    // In one update time the cached answer serves every caller; only a new time asks again.
    manager.GetGlobalWind();
    EXPECT_EQ(3u, manager.GetGlobalWindQueryCount());
    manager.Update(10.0);
    EXPECT_EQ(3u, manager.GetGlobalWindQueryCount());
    manager.Update(10.5);
    EXPECT_EQ(4u, manager.GetGlobalWindQueryCount());
}

TEST(TreeWind, LocalWindsAddTheZonesAtTheirBounds)
{
    CountingWind zones;
    WindInterfaceScope scope(&zones);
    TreeWindParameters parameters;
    TreeWind wind(parameters);
    wind.SetGustingEnabled(false);
    TreeLocalWind local{AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), &wind, true};
    TreeWindManager manager;
    manager.GetLocalWinds().push_back(&local);
    zones.global = Vector3f(3.0f, 0.0f, 0.0f);
    manager.Update(1.0);
    EXPECT_EQ(1, zones.queries[1]);
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.0f), wind.GetTargetDirection());
    EXPECT_EQ(3.0f, wind.GetTargetStrength());
    EXPECT_FALSE(local.requested);
}

TEST(TreeWind, StartUpMadeTheManagerAndThePool)
{
    ASSERT_NE(nullptr, GetTreeWindManager());
    ASSERT_NE(nullptr, GetTreeLocalWindPool());
    EXPECT_EQ(uint32_t(sizeof(TreeLocalWind)), GetTreeLocalWindPool()->GetBlockSize());
    EXPECT_EQ(MemLabelIdentifier::Terrain, GetTreeLocalWindPool()->GetLabel());
}
} // namespace
