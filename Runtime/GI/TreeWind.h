// The wind of trees: each tree's TreeWind turns a wind direction and strength into the fifteen
// vectors its shaders read ("_ST_WindVector" to "_ST_WindFrondRipple"), easing direction and
// strength changes over the response times and adding gusts. The TreeWindManager asks the wind
// zones (IWind) for the global wind once per frame ("PreUpdate/WindUpdate") and advances every
// tree that asked for wind in that frame. No tree of this system registers, so the lists stay
// empty; the manager still asks for the global wind every frame.
//
// Main thread only; the gust generator is shared by all trees.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class PoolAllocator;

// Ten samples over wind strength 0 to 1.
struct TreeWindCurve
{
    float samples[10] = {};
};

struct TreeWindLeafParameters
{
    TreeWindCurve ripple, tumble1, tumble2, tumble3, twitch;
    float twitchFactor = 0.0f;
    float rippleValue = 0.0f;
};

struct TreeWindParameters
{
    float strengthResponseTime = 0.0f;
    float directionResponseTime = 0.0f;
    float anchorVerticalOffset = 0.0f;
    float anchorLengthScale = 0.0f;
    TreeWindCurve oscillationSpeeds[10];
    float globalHeightSource = 0.0f; // its reciprocal is _ST_WindGlobal z
    float globalHeightExponent = 0.0f;
    TreeWindCurve global, branchAdherence0, branch1, branchAdherence1, branchWhip1;
    float turbulence1 = 0.0f, branchTwitch1 = 0.0f, branchTwitch2 = 0.0f;
    TreeWindCurve branch2, branchAdherence2, branchWhip2;
    float turbulence2 = 0.0f, branchTwitch3 = 0.0f, branchTwitch4 = 0.0f;
    TreeWindLeafParameters leaves[2];
    TreeWindCurve frondRipple;
    float frondRipple1 = 0.0f, frondRipple2 = 0.0f;
    float travelSpeed = 0.0f;
    float gustFrequency = 0.0f;
    float gustStrengthMin = 0.0f, gustStrengthMax = 0.0f;
    float gustDurationMin = 0.0f, gustDurationMax = 0.0f;
    float gustRiseFactor = 0.0f, gustFallFactor = 0.0f;
    Vector3f anchorBase = Vector3f(0.0f, 0.0f, 0.0f);
    float treeScale = 1.0f;
    bool scaleBranchAdherence1 = false;
    bool scaleBranchAdherence2 = false;
};

// Where a strength falls on a curve: samples i and j and the fraction between them.
struct TreeWindCurvePoint
{
    int32_t i;
    int32_t j;
    float fraction;
};
TreeWindCurvePoint GetTreeWindCurvePoint(float strength);
float SampleTreeWindCurve(const TreeWindCurve& curve, const TreeWindCurvePoint& point);
// The next value of the gust generator shared by all trees (main thread).
float NextTreeWindGustRandom();
// Starts the generator over from its fixed seed.
void ResetTreeWindGustRandom();

class TreeWind
{
public:
    enum Result
    {
        kWindVector,
        kWindGlobal,
        kWindBranch,
        kWindBranchTwitch,
        kWindBranchWhip,
        kWindBranchAnchor,
        kWindBranchAdherences,
        kWindTurbulences,
        kWindLeaf1Ripple,
        kWindLeaf1Tumble,
        kWindLeaf1Twitch,
        kWindLeaf2Ripple,
        kWindLeaf2Tumble,
        kWindLeaf2Twitch,
        kWindFrondRipple,
        kResultCount
    };
    // The shader names of the results, in their order.
    static const char* const kResultNames[kResultCount];

    explicit TreeWind(const TreeWindParameters& parameters);

    // Starts easing toward the direction and the strength when they are new targets.
    void SetDirectionAndStrength(const Vector3f& direction, float strength);
    // The state and the results at the time; the first advance takes no time.
    void Advance(double time);
    // Only the time: the next advance does not see the interval up to it.
    void SetTime(double time) { m_LastTime = time; }

    void SetGustingEnabled(bool enabled) { m_GustingEnabled = enabled; }
    const TreeWindParameters& GetParameters() const { return m_Parameters; }
    const Vector4f& GetResult(Result result) const { return m_Results[result]; }
    float GetStrength() const { return m_Strength; }
    const Vector3f& GetDirection() const { return m_Direction; }
    const Vector3f& GetTargetDirection() const { return m_TargetDirection; }
    float GetTargetStrength() const { return m_TargetStrength; }
    float GetGustValue() const { return m_GustValue; }
    float GetGustTarget() const { return m_GustTarget; }
    double GetLastTime() const { return m_LastTime; }
    float GetOscillationClock(int32_t index) const { return m_OscillationClocks[index]; }

private:
    void AdvanceGust(double time, double dt);

    TreeWindParameters m_Parameters;
    float m_Strength = 0.0f;
    Vector3f m_Direction = Vector3f(0.0f, 0.0f, 0.0f);
    double m_LastTime = -1.0;
    bool m_GustingEnabled = true;
    float m_GustValue = 0.0f;
    float m_GustTarget = 0.0f;
    double m_GustStart = 0.0;
    float m_GustStartValue = 0.0f;
    double m_GustRiseEnd = 0.0;
    double m_GustFallStart = 0.0;
    double m_NextGustTime = 0.0;
    float m_TargetStrength = 0.0f;
    double m_StrengthChangeStart = 0.0;
    double m_StrengthChangeEnd = 0.0;
    float m_StrengthAtChangeStart = 0.0f;
    Vector3f m_TargetDirection = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_HalfwayDirection = Vector3f(0.0f, 0.0f, 0.0f);
    double m_DirectionChangeStart = 0.0;
    double m_DirectionChangeEnd = 0.0;
    Vector3f m_DirectionAtChangeStart = Vector3f(0.0f, 0.0f, 0.0f);
    float m_TravelClocks[2] = {};
    float m_OscillationIncrements[10] = {};
    float m_OscillationClocks[10] = {};
    Vector4f m_Results[kResultCount];
};

// A tree that also takes the local wind zones at its bounds (a block of the manager's pool).
struct TreeLocalWind
{
    AABB bounds;
    TreeWind* wind;
    bool requested;
};

class TreeWindManager
{
public:
    struct TreeWindEntry
    {
        TreeWind* wind;
        bool requested;
    };

    TreeWindManager();

    // The frame step at the time: every requested tree advanced under the wind, the others take
    // the time only.
    void Update(double time);
    // The directional zones' wind, asked of IWind at most once per update time.
    Vector3f GetGlobalWind();

    dynamic_array<TreeWindEntry>& GetTreeWinds() { return m_TreeWinds; }
    dynamic_array<TreeLocalWind*>& GetLocalWinds() { return m_LocalWinds; }
    // How often the global wind was asked of IWind.
    uint64_t GetGlobalWindQueryCount() const { return m_GlobalWindQueries; }

private:
    dynamic_array<TreeWindEntry> m_TreeWinds;
    dynamic_array<TreeLocalWind*> m_LocalWinds;
    Vector3f m_CachedGlobalWind = Vector3f(0.0f, 0.0f, 0.0f);
    bool m_HasCachedWind = false;
    double m_CachedTime = 0.0;
    double m_LastUpdateTime = 0.0;
    uint64_t m_GlobalWindQueries = 0;
};

// The manager and the "SpeedTreeLocalWind" pool from start-up to shutdown; null outside.
TreeWindManager* GetTreeWindManager();
PoolAllocator* GetTreeLocalWindPool();
// The player-loop step of "PreUpdate/WindUpdate": the manager's update at the current time.
void UpdateTreeWind();
