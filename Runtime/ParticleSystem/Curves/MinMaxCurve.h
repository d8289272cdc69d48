// The value type of every animatable number of a particle module: a constant, a curve over
// normalised time, or a random choice between two curves or two constants (minMaxState). Only
// the curve modes allocate: each curve lives in one block, allocated under the owner's label on
// first need, that holds the AnimationCurve and its two-segment fast form. The optimized flag
// says that every curve the mode uses fits the fast form, whose coefficients already include
// scalar; the kernels then evaluate that instead of the keys.
//
// Serialized as "MinMaxCurve" version 2; version 1 kept the constants of mode 3 in the first
// keys of the curves. Every reader rebuilds the fast forms.
//
// Written by the main thread (after the system's update job completed); the update job and the
// render jobs only evaluate.
#pragma once
#include <cmath>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/ParticleSystem/Curves/PolynomialCurve.h"
#include "Runtime/Serialize/SerializeTraits.h"

enum MinMaxCurveState : uint16_t
{
    kMinMaxCurveScalar = 0,     // scalar
    kMinMaxCurveCurve = 1,      // maxCurve x scalar
    kMinMaxCurveTwoCurves = 2,  // between minCurve and maxCurve, both x scalar
    kMinMaxCurveTwoScalars = 3, // between minScalar and scalar
};

// One curve of a MinMaxCurve and its fast form.
struct MinMaxCurveStorage
{
    explicit MinMaxCurveStorage(MemLabelId label) : curve(label) {}

    AnimationCurve curve;
    TwoSegmentCubic polynomial;
};

class MinMaxCurve
{
public:
    // Mode 0, both scalars 1, no curves.
    explicit MinMaxCurve(MemLabelId label = MemLabelIdentifier::Particles);
    // Deep copies; the copy allocates under the source's label.
    MinMaxCurve(const MinMaxCurve& other);
    // Deep copy into this curve's own label.
    MinMaxCurve& operator=(const MinMaxCurve& other);
    ~MinMaxCurve();

    static const char* GetTypeString() { return "MinMaxCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MemLabelId GetMemLabel() const { return m_Label; }

    // The value at normalised time t with the random value r in [0, 1). A curve the mode uses
    // that was never made evaluates as its flat default line; modes above 3 give scalar.
    float Evaluate(float t, float r) const;

    // Made on first use (under the label) as the flat default line of scalar (of minScalar for
    // the min curve): keys (0, v) and (1, v), v 1 unless the scalar is within 1e-6 of 0. A
    // constant switched to a curve mode so keeps its value.
    AnimationCurve& GetOrCreateMaxCurve();
    AnimationCurve& GetOrCreateMinCurve();
    // Null until made.
    const AnimationCurve* FindMaxCurve() const { return m_MaxCurve != nullptr ? &m_MaxCurve->curve : nullptr; }
    const AnimationCurve* FindMinCurve() const { return m_MinCurve != nullptr ? &m_MinCurve->curve : nullptr; }
    // The fast forms as last built; a curve never made gives its flat default line's.
    TwoSegmentCubic GetMaxPolynomial() const;
    TwoSegmentCubic GetMinPolynomial() const;

    // Mode and one value for both scalars; existing curves become flat default lines, and the
    // curve modes get the ramp (0, 0) to (1, 1). Rebuilds the fast forms.
    void Initialize(uint16_t mode, float value);
    // Builds the fast forms of the curves the mode uses (making them when missing); true when
    // the mode is 1 or 2 and every used curve fits. The caller stores the result (SetOptimized).
    bool UpdateOptimizedCurves();
    bool IsOptimized() const { return (m_Flags & kOptimizedBit) != 0; }
    // Bit 0 of the flag byte; the other bits stay.
    void SetOptimized(bool optimized) { m_Flags = uint8_t(optimized ? (m_Flags | kOptimizedBit) : (m_Flags & ~kOptimizedBit)); }

    // Ranges over normalised time [0, 1] of the value's integral and double integral. False when
    // a curve needs more segments than the general form holds (it changed after the system's
    // integrability check): the range then covers the segments that fit.
    bool FindIntegralRange(Vector2f& range) const;
    bool FindDoubleIntegralRange(Vector2f& range) const;

    // The keys of the flat default line for a curve of that scalar.
    static void SetFlatLine(AnimationCurve& curve, float lineScalar);

    uint16_t minMaxState;
    float minScalar;
    float scalar;

private:
    static constexpr uint8_t kOptimizedBit = 1;

    static bool UsesMaxCurve(uint16_t mode) { return mode == kMinMaxCurveCurve || mode == kMinMaxCurveTwoCurves; }
    static bool UsesMinCurve(uint16_t mode) { return mode == kMinMaxCurveTwoCurves; }
    // A storage's value at t: the fast form (which includes the multiplier) or the keys times
    // it; a missing storage is its flat default line of lineScalar.
    static float EvaluateStorage(const MinMaxCurveStorage* storage, bool optimized, float lineScalar, float multiplier, float t);
    MinMaxCurveStorage& GetOrCreate(MinMaxCurveStorage*& storage, float lineScalar);
    MinMaxCurveStorage* CopyStorage(const MinMaxCurveStorage* source) const;
    void FreeStorage();
    template<class TransferFunction>
    void TransferCurve(TransferFunction& transfer, bool used, MinMaxCurveStorage*& storage, float lineScalar, const char* name);

    MemLabelId m_Label;
    uint8_t m_Flags;
    MinMaxCurveStorage* m_MinCurve;
    MinMaxCurveStorage* m_MaxCurve;
};

// Clamp scalar into [low, high], rebuild the fast forms into the optimized flag, then clamp
// minScalar the same way; returns the flag. A NaN passes unchanged. Called after an animated or
// scripted write and after reading a module.
bool ClampMinMaxCurveScalarsToRange(MinMaxCurve& curve, float low, float high);
inline bool ClampMinMaxCurveScalars(MinMaxCurve& curve) { return ClampMinMaxCurveScalarsToRange(curve, -100000.0f, 100000.0f); }
inline bool ClampMinMaxCurveScalarsPositive(MinMaxCurve& curve) { return ClampMinMaxCurveScalarsToRange(curve, 0.0f, 100000.0f); }
inline bool ClampMinMaxCurveScalars01(MinMaxCurve& curve) { return ClampMinMaxCurveScalarsToRange(curve, 0.0f, 1.0f); }
// 100000 degrees in radians.
inline bool ClampMinMaxCurveScalarsAngle(MinMaxCurve& curve) { return ClampMinMaxCurveScalarsToRange(curve, -1745.3292f, 1745.3292f); }
inline bool ClampMinMaxCurveScalarsLarge(MinMaxCurve& curve) { return ClampMinMaxCurveScalarsToRange(curve, 0.0f, 10000000.0f); }
inline bool ClampMinMaxCurveScalars02(MinMaxCurve& curve) { return ClampMinMaxCurveScalarsToRange(curve, 0.0f, 2.0f); }
inline bool ClampMinMaxCurveScalarsBelowOne(MinMaxCurve& curve) { return ClampMinMaxCurveScalarsToRange(curve, 0.0f, 0.9999f); }
// A stored scalar or minScalar that is not finite becomes fallback (before the range clamps,
// which let NaN through).
inline void ReplaceNonFiniteScalars(MinMaxCurve& curve, float fallback)
{
    if (!std::isfinite(curve.scalar))
        curve.scalar = fallback;
    if (!std::isfinite(curve.minScalar))
        curve.minScalar = fallback;
}

inline float MinMaxCurve::EvaluateStorage(const MinMaxCurveStorage* storage, bool optimized, float lineScalar, float multiplier, float t)
{
    if (storage == nullptr)
        return (lineScalar > 0.000001f || lineScalar < -0.000001f) ? multiplier : 0.0f;
    if (optimized)
        return storage->polynomial.Evaluate(t);
    return storage->curve.EvaluateWithoutCache(t) * multiplier;
}

inline float MinMaxCurve::Evaluate(float t, float r) const
{
    switch (minMaxState)
    {
        case kMinMaxCurveCurve:
            return EvaluateStorage(m_MaxCurve, IsOptimized(), scalar, scalar, t);
        case kMinMaxCurveTwoCurves:
        {
            const float low = EvaluateStorage(m_MinCurve, IsOptimized(), minScalar, scalar, t);
            const float high = EvaluateStorage(m_MaxCurve, IsOptimized(), scalar, scalar, t);
            return low + r * (high - low);
        }
        case kMinMaxCurveTwoScalars:
            return minScalar + r * (scalar - minScalar);
        default:
            return scalar;
    }
}

template<class TransferFunction>
void MinMaxCurve::TransferCurve(TransferFunction& transfer, bool used, MinMaxCurveStorage*& storage, float lineScalar, const char* name)
{
    if (used)
    {
        transfer.Transfer(GetOrCreate(storage, lineScalar).curve, name);
        return;
    }
    // Written as an empty curve; read into one and dropped.
    AnimationCurve unused(m_Label);
    transfer.Transfer(unused, name);
}

template<class TransferFunction>
void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    transfer.Transfer(scalar, "scalar");
    transfer.Transfer(minScalar, "minScalar");
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersionSmallerOrEqual(1) && minMaxState == kMinMaxCurveTwoScalars)
        {
            // The old form's constants: the first keys of the curves times scalar.
            const float storedScalar = scalar;
            AnimationCurve oldMin(m_Label);
            transfer.Transfer(oldMin, "minCurve");
            minScalar = oldMin.GetKeyCount() != 0 ? oldMin.GetKey(0).value * storedScalar : 0.0f;
            AnimationCurve oldMax(m_Label);
            transfer.Transfer(oldMax, "maxCurve");
            scalar = oldMax.GetKeyCount() != 0 ? oldMax.GetKey(0).value * storedScalar : 0.0f;
        }
    }
    TransferCurve(transfer, UsesMaxCurve(minMaxState), m_MaxCurve, scalar, "maxCurve");
    TransferCurve(transfer, UsesMinCurve(minMaxState), m_MinCurve, minScalar, "minCurve");
    if constexpr (TransferFunction::IsReading())
        SetOptimized(UpdateOptimizedCurves());
}
