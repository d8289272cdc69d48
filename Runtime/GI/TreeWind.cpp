#include "Runtime/GI/TreeWind.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/PoolAllocator.h"
#include "Runtime/GI/WindManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/ModuleInterface.h"

const char* const TreeWind::kResultNames[TreeWind::kResultCount] = {"_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch",
    "_ST_WindBranchTwitch", "_ST_WindBranchWhip", "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences",
    "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble", "_ST_WindLeaf1Twitch", "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch",
    "_ST_WindFrondRipple"};

namespace
{
constexpr uint32_t kLocalWindChunkBytes = 38080;
constexpr float kMinimumWind = 0.000001f;

struct GustRandom
{
    uint32_t x = 0, y = 1, z = 0x6C078966u, w = 0x714ACB3Fu;
};
GustRandom s_GustRandom;

TreeWindManager* s_Manager = nullptr;
PoolAllocator* s_LocalWindPool = nullptr;

double Clamp01(double value)
{
    return std::min(std::max(value, 0.0), 1.0);
}

// Zero stays zero.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

double Sigmoid(double p)
{
    return 1.0 / (std::exp(-(6.0 * p - 6.0 * (1.0 - p))) + 1.0);
}

void DirectionAndStrengthOf(const Vector3f& wind, const TreeWind& tree, Vector3f& direction, float& strength)
{
    strength = Magnitude(wind);
    if (strength <= kMinimumWind)
    {
        direction = tree.GetTargetDirection();
        strength = 0.0f;
    }
    else
        direction = wind / strength;
}

// The shader names the tree and grass passes read, interned at start-up.
void InternWindPropertyNames()
{
    for (const char* name : {"_Cutoff", "_MainTex", "_maxDistanceSqr", "_CameraPosition", "_WaveAndDistance", "_WavingTint", "_CameraRight",
             "_CameraUp", "_ST_WindAnimation", "_WindEnabled"})
        static_cast<void>(FastPropertyName(name));
    for (const char* name : TreeWind::kResultNames)
        static_cast<void>(FastPropertyName(name));
}

void CreateTreeWindManager(void*)
{
    InternWindPropertyNames();
    s_LocalWindPool = KESTU_NEW(PoolAllocator, MemLabelIdentifier::Terrain, MemLabelIdentifier::Terrain, false, "SpeedTreeLocalWind",
        uint32_t(sizeof(TreeLocalWind)), kLocalWindChunkBytes, 16u);
    RegisterPoolAllocator(s_LocalWindPool);
    s_Manager = KESTU_NEW(TreeWindManager, MemLabelIdentifier::Terrain);
}

void DestroyTreeWindManager(void*)
{
    KESTU_DELETE(s_Manager, MemLabelIdentifier::Terrain);
    s_Manager = nullptr;
    KESTU_DELETE(s_LocalWindPool, MemLabelIdentifier::Terrain);
    s_LocalWindPool = nullptr;
}

InitCleanupCallback s_TreeWindNode(&CreateTreeWindManager, &DestroyTreeWindManager, 1);
} // namespace

TreeWindCurvePoint GetTreeWindCurvePoint(float strength)
{
    const float s = 9.0f * strength;
    const int32_t i = int32_t(s);
    if (i >= 9 || !(s == s))
        return TreeWindCurvePoint{9, 9, 0.0f};
    if (i < 0 || s < 0.0f)
        return TreeWindCurvePoint{0, 0, 0.0f};
    return TreeWindCurvePoint{i, i + 1, s - float(i)};
}

float SampleTreeWindCurve(const TreeWindCurve& curve, const TreeWindCurvePoint& point)
{
    return curve.samples[point.i] * (1.0f - point.fraction) + curve.samples[point.j] * point.fraction;
}

float NextTreeWindGustRandom()
{
    // Shared by every tree: job code must not draw from it.
    Assert(Thread::CurrentThreadIsMainThread());
    GustRandom& r = s_GustRandom;
    const uint32_t t = r.x ^ (r.x << 11);
    r.x = r.y;
    r.y = r.z;
    r.z = r.w;
    r.w = r.w ^ (r.w >> 19) ^ t ^ (t >> 8);
    return float(r.w & 0x7FFFFFu) * 1.1920930376e-7f;
}

void ResetTreeWindGustRandom()
{
    s_GustRandom = GustRandom();
}

TreeWind::TreeWind(const TreeWindParameters& parameters)
    : m_Parameters(parameters)
{
    for (Vector4f& result : m_Results)
        result = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

void TreeWind::SetDirectionAndStrength(const Vector3f& direction, float strength)
{
    if (!(direction == m_TargetDirection))
    {
        const double responseTime = m_Parameters.directionResponseTime;
        m_TargetDirection = direction;
        m_DirectionAtChangeStart = m_Direction;
        m_DirectionChangeStart = m_LastTime;
        const double e = 1.0 - (double(Dot(m_Direction, direction)) + 1.0) * 0.5;
        m_DirectionChangeEnd = m_LastTime + (responseTime * e + 0.5 * responseTime * (1.0 - e));
        m_HalfwayDirection = NormalizeOrZero((m_Direction + direction) * 0.5f);
    }
    if (strength != m_TargetStrength)
    {
        const double responseTime = m_Parameters.strengthResponseTime;
        m_StrengthChangeStart = m_LastTime;
        const double e = std::fabs(double(strength) - double(m_Strength));
        m_StrengthChangeEnd = m_LastTime + (responseTime * e + 0.5 * responseTime * (1.0 - e));
        m_StrengthAtChangeStart = m_Strength;
        m_TargetStrength = strength;
    }
}

void TreeWind::AdvanceGust(double time, double dt)
{
    const TreeWindParameters& p = m_Parameters;
    if (time > m_NextGustTime || (m_GustRiseEnd < time && time < m_GustFallStart))
    {
        const double r = NextTreeWindGustRandom();
        if (r * 0.0 + dt * (1.0 - r) < double(p.gustFrequency) * dt * 0.01)
        {
            m_GustStart = time;
            m_GustStartValue = m_GustValue;
            const double r2 = NextTreeWindGustRandom();
            double target = double(p.gustStrengthMin) * r2 + double(p.gustStrengthMax) * (1.0 - r2);
            target = std::min(target, 1.0 - double(m_Strength));
            m_GustTarget = float(target);
            const double change = std::fabs(target - double(m_Strength));
            const double d = double(p.strengthResponseTime) * change + 0.5 * double(p.strengthResponseTime) * (1.0 - change);
            const double factor = target > double(m_GustValue) ? p.gustRiseFactor : p.gustFallFactor;
            const double r3 = NextTreeWindGustRandom();
            m_GustRiseEnd = time + factor * (d * r3 + 2.0 * d * (1.0 - r3));
            const double r4 = NextTreeWindGustRandom();
            m_GustFallStart = m_GustRiseEnd + (double(p.gustDurationMin) * r4 + double(p.gustDurationMax) * (1.0 - r4));
            const double r5 = NextTreeWindGustRandom();
            m_NextGustTime = m_GustFallStart + double(p.gustFallFactor) * (2.0 * d * r5 + 3.0 * d * (1.0 - r5));
        }
    }
    if (time < m_GustRiseEnd)
    {
        const double q = Sigmoid((time - m_GustStart) / (m_GustRiseEnd - m_GustStart));
        m_GustValue = float(double(m_GustTarget) * q + double(m_GustStartValue) * (1.0 - q));
    }
    else if (m_GustFallStart < time && m_NextGustTime > 0.0 && m_NextGustTime > m_GustFallStart)
    {
        const double fall = (time - m_GustFallStart) / (m_NextGustTime - m_GustFallStart);
        const double q = 0.5 * fall + 0.5 * Sigmoid(fall);
        m_GustValue = float(double(m_GustTarget) * (1.0 - q));
    }
    m_GustValue = float(Clamp01(m_GustValue));
}

void TreeWind::Advance(double time)
{
    const TreeWindParameters& p = m_Parameters;
    const double dt = m_LastTime == -1.0 ? 0.0 : time - m_LastTime;
    m_LastTime = time;
    if (m_GustingEnabled)
        AdvanceGust(time, dt);

    const double e = m_DirectionChangeEnd == m_DirectionChangeStart
        ? 1.0
        : Clamp01((time - m_DirectionChangeStart) / (m_DirectionChangeEnd - m_DirectionChangeStart));
    const double f = 0.5 * e + 0.5 * e * e * (3.0 - 2.0 * e);
    Vector3f direction;
    if (f < 0.5)
    {
        const float h = float(2.0 * f);
        direction = m_DirectionAtChangeStart * (1.0f - h) + m_HalfwayDirection * h;
    }
    else
    {
        const float h = float(2.0 * (f - 0.5));
        direction = m_HalfwayDirection * (1.0f - h) + m_TargetDirection * h;
    }
    m_Direction = NormalizeOrZero(direction);

    // A change without duration is done at once, as a direction change is.
    const double u = m_StrengthChangeEnd == m_StrengthChangeStart
        ? 1.0
        : Clamp01((time - m_StrengthChangeStart) / (m_StrengthChangeEnd - m_StrengthChangeStart));
    const double v = u * u * (3.0 - 2.0 * u);
    m_Strength = float(double(m_TargetStrength) * v + double(m_StrengthAtChangeStart) * (1.0 - v));
    const float a = std::min(std::max(m_Strength + m_GustValue, 0.0f), 1.0f);

    m_TravelClocks[0] += float(dt * double(p.travelSpeed) * double(m_Direction.x) * double(a));
    m_TravelClocks[1] += float(dt * double(p.travelSpeed) * double(m_Direction.y) * double(a));

    const TreeWindCurvePoint point = GetTreeWindCurvePoint(a);
    const auto curve = [&point](const TreeWindCurve& c) { return SampleTreeWindCurve(c, point); };
    for (int k = 0; k < 10; ++k)
    {
        m_OscillationIncrements[k] = float(dt * double(curve(p.oscillationSpeeds[k])));
        m_OscillationClocks[k] += m_OscillationIncrements[k];
    }
    const float* c = m_OscillationClocks;

    Vector4f* r = m_Results;
    r[kWindVector] = Vector4f(m_Direction.x, m_Direction.y, m_Direction.z, a);
    r[kWindGlobal] = Vector4f(c[0], curve(p.global), p.globalHeightSource == 0.0f ? 1.0f : 1.0f / p.globalHeightSource, p.globalHeightExponent);
    r[kWindBranch] = Vector4f(c[1], curve(p.branch1), c[2], curve(p.branch2));
    r[kWindBranchTwitch] = Vector4f(p.branchTwitch1, p.branchTwitch2, p.branchTwitch3, p.branchTwitch4);
    r[kWindBranchWhip].x = curve(p.branchWhip1);
    r[kWindBranchWhip].y = curve(p.branchWhip2);

    const Vector3f m = NormalizeOrZero(Vector3f(m_Direction.x, m_Direction.y + p.anchorVerticalOffset, m_Direction.z));
    const Vector3f anchor = p.anchorBase + m * (p.treeScale * p.anchorLengthScale);
    const float anchorLength = Magnitude(anchor);
    const Vector3f n = anchorLength > 0.0f ? anchor / anchorLength : Vector3f(0.0f, 0.0f, 0.0f);
    r[kWindBranchAnchor] = Vector4f(n.x, n.y, n.z, anchorLength);

    r[kWindBranchAdherences].x = curve(p.branchAdherence0);
    r[kWindBranchAdherences].y = curve(p.branchAdherence1) * (p.scaleBranchAdherence1 ? p.treeScale : 1.0f);
    r[kWindBranchAdherences].z = curve(p.branchAdherence2) * (p.scaleBranchAdherence2 ? p.treeScale : 1.0f);
    r[kWindTurbulences].x = p.turbulence1;
    r[kWindTurbulences].y = p.turbulence2;

    const int32_t oscillationOfLeaf[2] = {5, 8};
    const int32_t clocksOfLeaf[2][3] = {{3, 4, 5}, {6, 7, 8}};
    const Result resultsOfLeaf[2][3] = {{kWindLeaf1Ripple, kWindLeaf1Tumble, kWindLeaf1Twitch}, {kWindLeaf2Ripple, kWindLeaf2Tumble, kWindLeaf2Twitch}};
    for (int g = 0; g < 2; ++g)
    {
        const TreeWindLeafParameters& leaf = p.leaves[g];
        Vector4f& ripple = r[resultsOfLeaf[g][0]];
        ripple.x = c[clocksOfLeaf[g][0]];
        ripple.y = curve(leaf.ripple);
        ripple.z = leaf.rippleValue;
        r[resultsOfLeaf[g][1]] = Vector4f(c[clocksOfLeaf[g][1]], curve(leaf.tumble1), curve(leaf.tumble2), curve(leaf.tumble3));
        Vector4f& twitch = r[resultsOfLeaf[g][2]];
        const float speed = curve(p.oscillationSpeeds[oscillationOfLeaf[g]]);
        twitch.x = curve(leaf.twitch);
        twitch.y = speed < 1.1920929e-7f ? 0.0f : leaf.twitchFactor * 10.0f / speed;
        twitch.z = c[clocksOfLeaf[g][2]];
    }
    r[kWindFrondRipple] = Vector4f(c[9], curve(p.frondRipple), p.frondRipple1, p.frondRipple2);
}

TreeWindManager::TreeWindManager()
    : m_TreeWinds(MemLabelIdentifier::Terrain)
    , m_LocalWinds(MemLabelIdentifier::Terrain)
{
}

Vector3f TreeWindManager::GetGlobalWind()
{
    if (!m_HasCachedWind || m_CachedTime != m_LastUpdateTime)
    {
        IWind* wind = GetIWind();
        // Directional zones reach everywhere: the box does not matter to them.
        m_CachedGlobalWind = wind != nullptr ? wind->ComputeWindDirection(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)), 0)
                                             : Vector3f(0.0f, 0.0f, 0.0f);
        m_CachedTime = m_LastUpdateTime;
        m_HasCachedWind = true;
        ++m_GlobalWindQueries;
    }
    return m_CachedGlobalWind;
}

void TreeWindManager::Update(double time)
{
    // The cached wind belongs to the time being updated: keyed on the previous update's time it
    // would be one frame late and skip the frame after a repeated time.
    m_LastUpdateTime = time;
    const Vector3f global = GetGlobalWind();
    for (TreeWindEntry& entry : m_TreeWinds)
    {
        if (!entry.requested)
        {
            entry.wind->SetTime(time);
            continue;
        }
        Vector3f direction;
        float strength;
        DirectionAndStrengthOf(global, *entry.wind, direction, strength);
        entry.wind->SetDirectionAndStrength(direction, strength);
        entry.wind->Advance(time);
        entry.requested = false;
    }
    IWind* zones = GetIWind();
    for (TreeLocalWind* local : m_LocalWinds)
    {
        if (!local->requested)
        {
            local->wind->SetTime(time);
            continue;
        }
        const Vector3f wind = global + (zones != nullptr ? zones->ComputeWindDirection(local->bounds, 1) : Vector3f(0.0f, 0.0f, 0.0f));
        Vector3f direction;
        float strength;
        DirectionAndStrengthOf(wind, *local->wind, direction, strength);
        local->wind->SetDirectionAndStrength(direction, strength);
        local->wind->Advance(time);
        local->requested = false;
    }
}

TreeWindManager* GetTreeWindManager()
{
    return s_Manager;
}

PoolAllocator* GetTreeLocalWindPool()
{
    return s_LocalWindPool;
}

void UpdateTreeWind()
{
    if (s_Manager != nullptr)
        s_Manager->Update(GetTimeManager().GetCurTime());
}
