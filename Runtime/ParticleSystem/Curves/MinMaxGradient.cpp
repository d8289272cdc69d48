#include "Runtime/ParticleSystem/Curves/MinMaxGradient.h"
#include "Runtime/Math/SimdMath.h"

namespace
{
const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// A gradient's colour at t by its own mode; the default white one when it was never made.
ColorRGBAf GradientColor(const Gradient* gradient, float t)
{
    if (gradient == nullptr)
        return kWhite;
    const math::float4 times = math::Splat(t);
    const ColorRGBAf4 c = gradient->m_Mode != kGradientModeBlend ? gradient->Evaluate4Fixed(times) : gradient->Evaluate4(times);
    return ColorRGBAf(math::Lane<0>(c.r), math::Lane<0>(c.g), math::Lane<0>(c.b), math::Lane<0>(c.a));
}

ColorRGBAf Lerp(const ColorRGBAf& a, const ColorRGBAf& b, float r)
{
    return ColorRGBAf(a.r + r * (b.r - a.r), a.g + r * (b.g - a.g), a.b + r * (b.b - a.b), a.a + r * (b.a - a.a));
}
}

MinMaxGradient::MinMaxGradient(MemLabelId label)
    : minColor(kWhite)
    , maxColor(kWhite)
    , minMaxState(kMinMaxGradientColor)
    , m_Label(label)
    , m_MinGradient(nullptr)
    , m_MaxGradient(nullptr)
{
}

MinMaxGradient::MinMaxGradient(const MinMaxGradient& other)
    : minColor(other.minColor)
    , maxColor(other.maxColor)
    , minMaxState(other.minMaxState)
    , m_Label(other.m_Label)
    , m_MinGradient(nullptr)
    , m_MaxGradient(nullptr)
{
    m_MinGradient = CopyGradient(other.m_MinGradient);
    m_MaxGradient = CopyGradient(other.m_MaxGradient);
}

MinMaxGradient& MinMaxGradient::operator=(const MinMaxGradient& other)
{
    if (this == &other)
        return *this;
    Gradient* minGradient = CopyGradient(other.m_MinGradient);
    Gradient* maxGradient = CopyGradient(other.m_MaxGradient);
    FreeGradients();
    m_MinGradient = minGradient;
    m_MaxGradient = maxGradient;
    minColor = other.minColor;
    maxColor = other.maxColor;
    minMaxState = other.minMaxState;
    return *this;
}

MinMaxGradient::~MinMaxGradient()
{
    FreeGradients();
}

Gradient* MinMaxGradient::CopyGradient(const Gradient* source) const
{
    return source != nullptr ? KESTU_NEW(Gradient, m_Label, *source) : nullptr;
}

void MinMaxGradient::FreeGradients()
{
    KESTU_DELETE(m_MinGradient, m_Label);
    m_MinGradient = nullptr;
    KESTU_DELETE(m_MaxGradient, m_Label);
    m_MaxGradient = nullptr;
}

ColorRGBAf MinMaxGradient::Evaluate(float t, float r) const
{
    switch (minMaxState)
    {
        case kMinMaxGradientGradient:
            return GradientColor(m_MaxGradient, t);
        case kMinMaxGradientTwoColors:
            return Lerp(minColor, maxColor, r);
        case kMinMaxGradientTwoGradients:
            return Lerp(GradientColor(m_MinGradient, t), GradientColor(m_MaxGradient, t), r);
        case kMinMaxGradientRandomColor:
            return GradientColor(m_MaxGradient, r);
        default:
            return maxColor;
    }
}

Gradient& MinMaxGradient::GetOrCreateMaxGradient()
{
    if (m_MaxGradient == nullptr)
        m_MaxGradient = KESTU_NEW(Gradient, m_Label);
    return *m_MaxGradient;
}

Gradient& MinMaxGradient::GetOrCreateMinGradient()
{
    if (m_MinGradient == nullptr)
        m_MinGradient = KESTU_NEW(Gradient, m_Label);
    return *m_MinGradient;
}

void MinMaxGradient::SetDefaults(uint16_t mode)
{
    minColor = kWhite;
    maxColor = kWhite;
    if (m_MinGradient != nullptr)
        *m_MinGradient = Gradient();
    if (m_MaxGradient != nullptr)
        *m_MaxGradient = Gradient();
    SetMode(mode);
}

void MinMaxGradient::SetMode(uint16_t mode)
{
    minMaxState = mode;
    if (UsesMaxGradient(mode))
        GetOrCreateMaxGradient();
    if (UsesMinGradient(mode))
        GetOrCreateMinGradient();
}

void MinMaxGradient::BuildOptimizedGradients(OptimizedGradient& max, OptimizedGradient& min) const
{
    if (!UsesMaxGradient(minMaxState))
        return;
    (m_MaxGradient != nullptr ? *m_MaxGradient : Gradient()).BuildOptimized(max);
    if (UsesMinGradient(minMaxState))
        (m_MinGradient != nullptr ? *m_MinGradient : Gradient()).BuildOptimized(min);
}
