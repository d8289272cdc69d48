#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/Allocator/MemoryMacros.h"

MinMaxCurve::MinMaxCurve(MemLabelId label)
    : minMaxState(kMinMaxCurveScalar)
    , minScalar(1.0f)
    , scalar(1.0f)
    , m_Label(label)
    , m_Flags(0)
    , m_MinCurve(nullptr)
    , m_MaxCurve(nullptr)
{
}

MinMaxCurve::MinMaxCurve(const MinMaxCurve& other)
    : minMaxState(other.minMaxState)
    , minScalar(other.minScalar)
    , scalar(other.scalar)
    , m_Label(other.m_Label)
    , m_Flags(other.m_Flags)
    , m_MinCurve(nullptr)
    , m_MaxCurve(nullptr)
{
    m_MinCurve = CopyStorage(other.m_MinCurve);
    m_MaxCurve = CopyStorage(other.m_MaxCurve);
}

MinMaxCurve& MinMaxCurve::operator=(const MinMaxCurve& other)
{
    if (this == &other)
        return *this;
    MinMaxCurveStorage* minCurve = CopyStorage(other.m_MinCurve);
    MinMaxCurveStorage* maxCurve = CopyStorage(other.m_MaxCurve);
    FreeStorage();
    m_MinCurve = minCurve;
    m_MaxCurve = maxCurve;
    minMaxState = other.minMaxState;
    minScalar = other.minScalar;
    scalar = other.scalar;
    m_Flags = other.m_Flags;
    return *this;
}

MinMaxCurve::~MinMaxCurve()
{
    FreeStorage();
}

MinMaxCurveStorage* MinMaxCurve::CopyStorage(const MinMaxCurveStorage* source) const
{
    if (source == nullptr)
        return nullptr;
    MinMaxCurveStorage* copy = KESTU_NEW(MinMaxCurveStorage, m_Label, m_Label);
    copy->curve = source->curve;
    copy->polynomial = source->polynomial;
    return copy;
}

void MinMaxCurve::FreeStorage()
{
    KESTU_DELETE(m_MinCurve, m_Label);
    m_MinCurve = nullptr;
    KESTU_DELETE(m_MaxCurve, m_Label);
    m_MaxCurve = nullptr;
}

void MinMaxCurve::SetFlatLine(AnimationCurve& curve, float lineScalar)
{
    const float v = (lineScalar > 0.000001f || lineScalar < -0.000001f) ? 1.0f : 0.0f;
    curve.m_Curve.clear();
    curve.m_Curve.push_back(Keyframe(0.0f, v));
    curve.m_Curve.push_back(Keyframe(1.0f, v));
    curve.RemoveInvalidKeys();
    curve.InvalidateCache();
}

MinMaxCurveStorage& MinMaxCurve::GetOrCreate(MinMaxCurveStorage*& storage, float lineScalar)
{
    if (storage == nullptr)
    {
        storage = KESTU_NEW(MinMaxCurveStorage, m_Label, m_Label);
        SetFlatLine(storage->curve, lineScalar);
    }
    return *storage;
}

AnimationCurve& MinMaxCurve::GetOrCreateMaxCurve()
{
    return GetOrCreate(m_MaxCurve, scalar).curve;
}

AnimationCurve& MinMaxCurve::GetOrCreateMinCurve()
{
    return GetOrCreate(m_MinCurve, minScalar).curve;
}

namespace
{
TwoSegmentCubic PolynomialOf(const MinMaxCurveStorage* storage, float lineScalar, float multiplier, MemLabelId label)
{
    if (storage != nullptr)
        return storage->polynomial;
    AnimationCurve flat(label);
    MinMaxCurve::SetFlatLine(flat, lineScalar);
    TwoSegmentCubic polynomial;
    polynomial.Build(flat, multiplier);
    return polynomial;
}

// The ramp from (0, 0) to (1, 1): slope 1 inside, 0 outside.
void SetRamp(AnimationCurve& curve)
{
    Keyframe start(0.0f, 0.0f);
    start.outSlope = 1.0f;
    Keyframe end(1.0f, 1.0f);
    end.inSlope = 1.0f;
    curve.m_Curve.clear();
    curve.m_Curve.push_back(start);
    curve.m_Curve.push_back(end);
    curve.RemoveInvalidKeys();
    curve.InvalidateCache();
}
}

TwoSegmentCubic MinMaxCurve::GetMaxPolynomial() const
{
    return PolynomialOf(m_MaxCurve, scalar, scalar, m_Label);
}

TwoSegmentCubic MinMaxCurve::GetMinPolynomial() const
{
    return PolynomialOf(m_MinCurve, minScalar, scalar, m_Label);
}

void MinMaxCurve::Initialize(uint16_t mode, float value)
{
    minMaxState = mode;
    SetOptimized(false);
    minScalar = scalar = value;
    if (m_MinCurve != nullptr)
        SetFlatLine(m_MinCurve->curve, minScalar);
    if (m_MaxCurve != nullptr)
        SetFlatLine(m_MaxCurve->curve, scalar);
    if (UsesMaxCurve(mode))
        SetRamp(GetOrCreateMaxCurve());
    if (UsesMinCurve(mode))
        SetRamp(GetOrCreateMinCurve());
    SetOptimized(UpdateOptimizedCurves());
}

bool MinMaxCurve::UpdateOptimizedCurves()
{
    if (!UsesMaxCurve(minMaxState))
        return false;
    MinMaxCurveStorage& maxCurve = GetOrCreate(m_MaxCurve, scalar);
    bool result = maxCurve.polynomial.Build(maxCurve.curve, scalar);
    if (UsesMinCurve(minMaxState))
    {
        MinMaxCurveStorage& minCurve = GetOrCreate(m_MinCurve, minScalar);
        if (result)
            result = minCurve.polynomial.Build(minCurve.curve, scalar);
    }
    return result;
}

bool MinMaxCurve::FindIntegralRange(Vector2f& range) const
{
    switch (minMaxState)
    {
        case kMinMaxCurveTwoScalars:
            range = Vector2f(minScalar < scalar ? minScalar : scalar, minScalar < scalar ? scalar : minScalar);
            return true;
        case kMinMaxCurveCurve:
        case kMinMaxCurveTwoCurves:
            break;
        default:
            range = scalar > 0.0f ? Vector2f(0.0f, scalar) : Vector2f(scalar, 0.0f);
            return true;
    }
    if (IsOptimized())
    {
        MinMaxTwoSegmentCubics forms;
        forms.Build(*this);
        forms.Integrate();
        range = CombineRanges(forms.min.FindIntegralRange(), forms.max.FindIntegralRange());
        return true;
    }
    MinMaxSegmentedCubics forms;
    const bool fits = forms.Build(*this);
    forms.Integrate();
    range = forms.FindIntegralRange();
    return fits;
}

bool MinMaxCurve::FindDoubleIntegralRange(Vector2f& range) const
{
    switch (minMaxState)
    {
        case kMinMaxCurveTwoScalars:
        {
            const float low = minScalar * 0.5f, high = scalar * 0.5f;
            range = Vector2f(low < high ? low : high, low < high ? high : low);
            return true;
        }
        case kMinMaxCurveCurve:
        case kMinMaxCurveTwoCurves:
            break;
        default:
            range = scalar > 0.0f ? Vector2f(0.0f, scalar * 0.5f) : Vector2f(scalar * 0.5f, 0.0f);
            return true;
    }
    if (IsOptimized())
    {
        MinMaxTwoSegmentCubics forms;
        forms.Build(*this);
        forms.DoubleIntegrate();
        range = CombineRanges(forms.min.FindDoubleIntegralRange(), forms.max.FindDoubleIntegralRange());
        return true;
    }
    MinMaxSegmentedCubics forms;
    const bool fits = forms.Build(*this);
    forms.DoubleIntegrate();
    range = forms.FindDoubleIntegralRange();
    return fits;
}

bool ClampMinMaxCurveScalarsToRange(MinMaxCurve& curve, float low, float high)
{
    const auto clamp = [low, high](float& value) {
        if (value > high)
            value = high;
        if (value < low)
            value = low;
    };
    clamp(curve.scalar);
    const bool optimized = curve.UpdateOptimizedCurves();
    curve.SetOptimized(optimized);
    clamp(curve.minScalar);
    return optimized;
}
